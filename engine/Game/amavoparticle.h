// The base of a particle record: what a particle system keeps per slot
// besides the slot's vertices, colours and size.
#pragma once

#include "engine/Mem/MAVONew.h"

class CAMAVOParticle {
 public:
  MAVO_ALLOC_OPERATORS

  CAMAVOParticle() = default;
  virtual ~CAMAVOParticle();

  CAMAVOParticle(const CAMAVOParticle&) = delete;
  CAMAVOParticle& operator=(const CAMAVOParticle&) = delete;
};
