// The look-at camera: starts at the car (plus a distance) and then drifts:
// per axis it follows a share of the car's movement and moves on at a set
// velocity in the car's frame, always looking at the car. Its up vector is
// the track's up under the car, and its frame is turned by the base's
// angles.
#pragma once

#include "game/Camera/CZMPluginCamera.h"

class CZMPluginLookatCam : public CZMPluginCamera {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CZMPluginLookatCam(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);

  // The base's update, then the camera step (again during a smooth
  // transition); without a car the view stays.
  int Update(u32 argument) override;
  // Anchor + distance + the offset, which takes the velocity's share of
  // the car's movement since the last call and the absolute velocity.
  void GetPosition(NiPoint3* result) override;
  void GetLookPoint(NiPoint3* look) override;
  void BuildLookFrame(const NiPoint3& from, const NiPoint3& look, const NiPoint3& upVector) override;
  // Anchored at the car, the offset the object-space distance in the car's
  // frame; then the base's activation.
  void Activate(CZMPluginCamera* previous) override;

  static int ScriptAbsVelocity(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptVelocity(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptDistance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptObjectSpaceDistance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptAttach(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptNoTarget(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  NiPoint3 anchor{0.0f, 0.0f, 0.0f};
  NiPoint3 absoluteVelocity{0.0f, 0.0f, 0.0f};
  NiPoint3 velocity{0.0f, 0.0f, 0.0f};
  NiPoint3 distance{0.0f, 0.0f, 0.0f};
  NiPoint3 lastCarPosition{0.0f, 0.0f, 0.0f};
  NiPoint3 offset{0.0f, 0.0f, 0.0f};
  NiPoint3 objectSpaceDistance{0.0f, 0.0f, 0.0f};
  s32 attach = -1;   // stored; nothing reads it
  u32 noTarget = 0;  // stored; nothing reads it
};
