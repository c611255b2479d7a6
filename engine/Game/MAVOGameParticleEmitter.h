// The point emitter: writes new particles at a steady rate into a point
// particle system's ring, each born and launched by the spawn sampling of
// its base from the point emitters' generator word.
#pragma once

#include "engine/Game/amavogameparticleemitter.h"

class CMAVOGameParticleEmitter : public CAMAVOGameParticleEmitter {
 public:
  static inline u32 ms_classId = 0;
  // The generator word of every point emitter: process-wide, never
  // reseeded by the program (tests set it).
  static inline u32 ms_generator = 0x26726727u;

  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CMAVOGameParticleEmitter(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOGameParticleEmitter() override;

  // The whole particles due from the time gathered before this frame (the
  // fraction dropped), at most the ring's count, written at the system's
  // next slot. A rate that is not finite or not above 0 emits nothing; a
  // system of another layout is reported once and gets nothing.
  void Emit(CAMAVOGameParticleSys* system) override;
};
