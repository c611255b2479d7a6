// The in-car camera: a set height above the followed car along its up
// axis, looking one unit along the car's forward axis (turned by the base's
// angles), with the track's up under the car as its up vector.
#pragma once

#include "game/Camera/CZMPluginCamera.h"

class CZMPluginFirstPersonCam : public CZMPluginCamera {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CZMPluginFirstPersonCam(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);

  // The base's update, then the camera step (again during a smooth
  // transition); without a car the view stays.
  int Update(u32 argument) override;
  void GetPosition(NiPoint3* result) override;
  void GetLookPoint(NiPoint3* look) override;
  // At from the look point, up the track's up at the car (not made
  // perpendicular to at), right at x up; the given up vector is not used.
  void BuildLookFrame(const NiPoint3& from, const NiPoint3& look, const NiPoint3& upVector) override;

  static int ScriptHeight(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  f32 height = 5.0f;
};
