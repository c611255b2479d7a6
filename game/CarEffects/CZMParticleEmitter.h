// The barge emitter: a point particle emitter placed under a car, with a
// script-set emission angle, that feeds the particle system of its name
// under its own car when the car has one (so that each car's emitter feeds
// its own car's system), else the first point particle system of that
// name. The car moves it to the side of a barge and opens its ejection
// window there.
//
// In the class registry its parent class is the ray emitter: an is-a test
// on the ray emitter counts it in, one on the point emitter does not. Code
// that finds it that way treats it only as a game particle emitter.
//
// Script: angle degrees, x, y, z turns the emitter's node by degrees x 3.14
// / 180 about the axis (x, y, z); the other keywords are the emitter
// base's.
#pragma once

#include "engine/Game/MAVOGameParticleEmitter.h"

class CMAVOCacheKelScriptCreator;
struct MAVOKelScriptMethod;

class CZMParticleEmitter : public CMAVOGameParticleEmitter {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CZMParticleEmitter(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMParticleEmitter() override;

  // The node's rotation by the angle in degrees (times 3.14 / 180) about
  // the axis; an axis of length 0 leaves the rotation as it is.
  void SetAngle(f32 degrees, const NiPoint3& axis);
  // Finds the system (under the parent first, then any point particle
  // system of the name) and emits into it; a system that has gone is
  // forgotten and looked for again.
  void EmitIntoSystem() override;

  static int ReadAngle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
};
