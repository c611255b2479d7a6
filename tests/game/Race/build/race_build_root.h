// The race build tests' program: the subsystems a race build reaches,
// started once per process (the collision loaders first).
#pragma once

#include "NiMain/NiCollisionRegistration.h"
#include "tests/support/TestSubsystems.h"

namespace racefixture {

inline CMAVOKel* RaceBuildRoot() {
  if (!zmtest::RegistryStarted()) NiRegisterCollisionClasses();
  return zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Pads, ZMSubsystem::Objects, ZMSubsystem::Scene,
                         ZMSubsystem::Geometry, ZMSubsystem::Storage, ZMSubsystem::Resources, ZMSubsystem::Game,
                         ZMSubsystem::Racing, ZMSubsystem::RaceFlow, ZMSubsystem::Effects, ZMSubsystem::Cameras,
                         ZMSubsystem::Particles, ZMSubsystem::ParticleEffects, ZMSubsystem::SceneEffects,
                         ZMSubsystem::CarEffects>();
}

}  // namespace racefixture
