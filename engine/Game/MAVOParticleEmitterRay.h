// The ray emitter: writes new particles at a steady rate into a ray
// particle system, carrying the fraction of a particle from frame to frame.
// Each new ray is born with its head, top and tail at the birth point, so it
// has no area until the system's first update.
#pragma once

#include "engine/Game/amavogameparticleemitter.h"

class CMAVOParticleEmitterRay : public CAMAVOGameParticleEmitter {
 public:
  static inline u32 ms_classId = 0;
  // The generator word of every ray emitter: process-wide, never reseeded
  // by the program (tests set it).
  static inline u32 ms_generator = 0x67378468u;

  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CMAVOParticleEmitterRay(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOParticleEmitterRay() override;

  // The whole particles due from the time gathered so far, this frame's
  // included; the fraction stays for the next frame. At most the ring's
  // count a frame, written from the system's next slot. A rate that is not
  // finite or not above 0 emits nothing; a system that is not a ray system
  // is reported once and gets nothing.
  void Emit(CAMAVOGameParticleSys* system) override;
};
