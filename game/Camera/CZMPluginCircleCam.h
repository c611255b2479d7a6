// The orbiting camera (the end-of-race camera): circles the followed car at
// a radius and height in the car's frame, turning about the car's up axis by
// a set angle every frame, and looks at the car. While the car is out of
// its slot it stays where it was.
#pragma once

#include "game/Camera/CZMPluginCamera.h"

class CZMPluginCircleCam : public CZMPluginCamera {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CZMPluginCircleCam(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);

  // The base's update, then the camera step unless a smooth transition
  // runs (the base's update has run it then).
  int Update(u32 argument) override;
  // Turns the angle on by the frame's share of the angular velocity.
  void GetPosition(NiPoint3* result) override;
  void GetLookPoint(NiPoint3* look) override;
  // Back to the start angle, then the base's activation.
  void Activate(CZMPluginCamera* previous) override;

  static int ScriptAngle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptAngularVelocity(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptRadius(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptHeight(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  NiPoint3 startAngle{0.0f, 0.0f, 0.0f};       // radians
  NiPoint3 orbitAngle{0.0f, 0.0f, 0.0f};       // radians; only z turns the camera
  NiPoint3 angularVelocity{0.0f, 0.0f, 0.0f};  // radians per frame
  f32 radius = 10.0f;
  f32 height = 0.0f;
};
