// The registrations of a whole race with its effects: what race builds,
// the car effects and the test drive reach, started once per process (the
// collision loaders first).
#pragma once

#include "NiMain/NiCollisionRegistration.h"
#include "tests/support/TestSubsystems.h"

namespace zmtest {

inline CMAVOKel* RaceRoot() {
  if (!RegistryStarted()) NiRegisterCollisionClasses();
  return StartUp<ZMSubsystem::Scripts, ZMSubsystem::Pads, ZMSubsystem::Objects, ZMSubsystem::Scene,
                 ZMSubsystem::Geometry, ZMSubsystem::Storage, ZMSubsystem::Resources, ZMSubsystem::Game,
                 ZMSubsystem::Racing, ZMSubsystem::RaceFlow, ZMSubsystem::Effects, ZMSubsystem::Cameras,
                 ZMSubsystem::Particles, ZMSubsystem::ParticleEffects, ZMSubsystem::SceneEffects,
                 ZMSubsystem::CarEffects>();
}

}  // namespace zmtest
