// The chase camera: behind and above the followed car in the car's own
// frame (columns of its node's rotation: right, forward, up), looking at a
// point of the track a set distance ahead along the car's lane, so the view
// turns into bends before the car does. Its up vector follows the banking
// under the car; in bends it rises by amounts derived from the bend radii,
// smoothed over frames, and while the car flies high over a jump it takes
// an extra offset and looks at the car itself.
#pragma once

#include "game/Camera/CZMPluginCamera.h"

class CZMPluginCarFollowCam : public CZMPluginCamera {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The keywords (once).
  static void RegisterWords();

  CZMPluginCarFollowCam(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMPluginCarFollowCam() override;

  // The base's update, then the camera step unless a smooth transition
  // runs; without a followed car nothing happens and the view stays.
  int Update(u32 argument) override;
  void GetPosition(NiPoint3* result) override;
  void GetLookPoint(NiPoint3* look) override;
  // Snaps twice: the first snap refreshes the curve targets, which the
  // rise takes before the second. Nothing without a followed car.
  void Snap() override;
  void BuildLookFrame(const NiPoint3& from, const NiPoint3& look, const NiPoint3& upVector) override;
  void StepTowards(const NiPoint3& target, f32 rate, f32 damping) override;

  // The car is in the air (state 2) more than 5.0 above the track.
  static bool IsHighInTheAir(const CZMCar* car);

  static int ScriptCameraDistance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptCameraHeight(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTargetDistance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTargetHeight(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptFollowLane(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSlotOffset(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptCurveAddFactor(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptCurveInertia(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptJumpAdd(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptHeightAdd(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptJumpThreshold(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  NiPoint3 lookAheadPosition{0.0f, 0.0f, 0.0f};
  NiPoint3 lookAheadDirection{0.0f, 0.0f, 0.0f};
  f32 cameraDistance = 15.0f;
  f32 cameraHeight = 10.0f;
  f32 targetDistance = 4.0f;
  f32 targetHeight = 5.0f;
  u32 followLane = 0;
  NiPoint3 slotOffset{0.0f, 0.0f, 0.0f};
  f32 heightAdd = 30.0f;
  NiPoint3 curveInertia{0.0f, 0.0f, 0.0f};
  NiPoint3 curveRise{0.0f, 0.0f, 0.0f};
  NiPoint3 curveAddFactor{0.0f, 0.0f, 0.0f};
  NiPoint3 curveTarget{0.0f, 0.0f, 0.0f};
  f32 jumpThreshold = -1.0f;
  NiPoint3 jumpAdd{0.0f, 0.0f, 0.0f};

 private:
  // The car's right, forward and up axes; false without a car node.
  bool CarAxes(NiPoint3* carRight, NiPoint3* forward, NiPoint3* carUp) const;
};
