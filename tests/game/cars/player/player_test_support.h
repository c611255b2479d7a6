// Shared start of the player tests: the racing model's classes as its own
// tests register them, with the race flow beside them, since the player
// controller reads the game status (the pads' options, the cheats) and the
// race context (race type, laps, phases). The racing model's tests leave
// the race flow out (it fills the car's race hooks), so these tests are a
// program of their own. The fixtures are the track fixtures, started here.
#pragma once

#include "NiMain/NiCollisionRegistration.h"
#include "tests/game/TrackManager/track_test_support.h"
#include "tests/support/TestSubsystems.h"

namespace playertest {

inline CMAVOKel* Root() {
  if (!zmtest::RegistryStarted()) NiRegisterCollisionClasses();
  return zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Pads, ZMSubsystem::Gui, ZMSubsystem::Resources,
                         ZMSubsystem::Game, ZMSubsystem::Racing, ZMSubsystem::RaceFlow, ZMSubsystem::Cameras,
                         ZMSubsystem::Sound, ZMSubsystem::FrontEnd, ZMSubsystem::PluginActions, ZMSubsystem::PickUps,
                         ZMSubsystem::Particles, ZMSubsystem::SceneEffects, ZMSubsystem::Editor, ZMSubsystem::Charges,
                         ZMSubsystem::EditorScreen>();
}

// A track fixture (tracktest::TrackTest or TrackWorldTest) over this
// program's registrations.
template <class TrackFixture>
class WithRaceFlow : public TrackFixture {
 protected:
  void SetUp() override {
    Root();
    TrackFixture::SetUp();
  }
};

}  // namespace playertest
