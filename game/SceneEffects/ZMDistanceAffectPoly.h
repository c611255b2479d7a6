// A translucent polygon of the room (a light shaft, a window pane) that
// fades out as the camera comes near. Made from a script as a child of a
// game camera, it takes over the room's object that `PolyName` names (the
// object stays where it is in the room's scene): its material becomes
// white at alpha 0.59, and each frame, within 300 units of the camera, the
// alpha falls with the squared distance, to 0 within about 192 units.
//
// Without a node (no `PolyName`, or a name the room lacks) it removes
// itself in its first frame and the room's material stays as the file
// gives it. An object without a material is taken but never changed; a
// parent that is not a game camera leaves the alpha as it is. Destroying it
// takes the object out of the room's scene.
#pragma once

#include "engine/Game/mavokelgame.h"

class CMAVOCacheKelScriptCreator;
struct MAVOKelScriptMethod;

class ZMDistanceAffectPoly : public CMAVOKelGame {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  ZMDistanceAffectPoly(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~ZMDistanceAffectPoly() override;

  // The `PolyName` steps: only while there is no node.
  void TakePolygon(const char* objectName);
  // Answers 1 (removed) without a node, else 0.
  int PreStage1(u32 argument) override;

  static int ScriptPolyName(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  // 300 units, squared.
  f32 fadeRangeSquared = 90000.0f;
};
