// A camera that replays a fly-through made in the modelling tool: a node of
// the race world's scene (named by `path`) with an animated camera child,
// and an optional target node named like it with ".Target" added. While it
// is current, both nodes are played at the clock time since it became
// current and the view node is placed so that the view's engine camera
// stands and looks as the animated camera does in the world; the view node
// is put back as it was when it leaves.
//
// Script keyword: path "NAME". A path that names nothing, or a node without
// a camera child, leaves the camera inert.
#pragma once

#include "NiMain/NiMatrix3.h"
#include "NiMain/NiPoint3.h"
#include "NiMain/NiRefPtr.h"
#include "game/Camera/CZMPluginCamera.h"

class NiAVObject;
class NiCamera;

class CZMPluginFreeFlightCam : public CZMPluginCamera {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CZMPluginFreeFlightCam(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPluginFreeFlightCam() override;

  // The base's update, then the path played and handed to the view's
  // camera (nothing more without a path camera). Answers 0.
  int Update(u32 argument) override;
  // Keeps the view node's transform and starts the clock.
  void Activate(CZMPluginCamera* previous) override;
  // Puts the view node back as it was kept.
  void Deactivate(CZMPluginCamera* next) override;

  // Looks the path, its target and its camera up in the first race world.
  void SetPath(const char* pathName);

  static int ScriptPath(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  // Counted: the world's scene may go first.
  NiRefPtr<NiAVObject> pathNode;
  // The clock in ticks (NiGetCurrentTicks) at activation: the path plays
  // the seconds since, counted in ticks so it plays alike whenever it starts.
  s64 startTime = 0;
  NiRefPtr<NiAVObject> targetNode;
  NiRefPtr<NiCamera> pathCamera;
  NiMatrix3 keptViewRotation = NiMatrix3::kIdentity;
  NiPoint3 keptViewTranslation{0.0f, 0.0f, 0.0f};
};
