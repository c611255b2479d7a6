// One particle's motion and life. Its position is not kept here: it is the
// particle's vertex in the owning system's position array.
#pragma once

#include "NiMain/NiPoint3.h"
#include "engine/Game/amavoparticle.h"
#include "platform/os/types.h"

class CMAVOParticle : public CAMAVOParticle {
 public:
  CMAVOParticle() = default;
  ~CMAVOParticle() override;

  NiPoint3 velocity{0.0f, 0.0f, 0.0f};  // world units per second
  f32 life = 0.0f;                      // seconds of life left
  f32 inverseLife = 0.0f;               // 1 / life at birth
  u32 alive = 0;                        // 1 while the particle lives, 0 while the slot is free
};
