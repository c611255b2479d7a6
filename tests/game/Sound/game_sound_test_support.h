// Shared fixture of the game's sound tests: the front end's classes (the
// racing model, the race context, the cameras, the pick-ups and the game's
// sounds), the engine sound's recorder in place of the sound library, a
// sound-name table of the test's own, a listener at the origin, a race
// context whose phase the test sets, and a holder for what a test makes.
// Producers are read through their fields; the frames run the stage-1 walk
// with the phase as its argument, the cars' and context's own steps off.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/Sound/MAVOPluginSFXListener.h"
#include "engine/Sound/MAVOPluginSFXProducer.h"
#include "engine/Sound/MAVOSFXChannelConsole.h"
#include "engine/Sound/MAVOSoundLibrary.h"
#include "engine/System/mavokelsystem.h"
#include "game/Race/ZMContextGame.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/cars/zmcar.h"
#include "platform/os/OSRandom.h"
#include "tests/engine/Sound/sound_test_support.h"
#include "tests/game/FrontEnd/frontend_test_support.h"

namespace gamesoundtest {

// The effects by number: line N of the table is effect N.
enum : s32 {
  kBeep,
  kGo,
  kEngine,
  kRumble,
  kMagnetic,
  kBoostLane,
  kSlowLane,
  kShield,
  kLaneLockLoop,
  kPickUp1,
  kDiscard,
  kUseLaneLock,
  kCrashOut,
  kLanding,
  kHitBarrier,
  kMissile,
  kBoost,
  kSpike,
  kJump,
  kBarge1,
  kBarge2,
  kBarge3,
  kLaneSwitch,
  kSlide,
  kPass,
  kHum,
};
constexpr char kSoundNames[] =
    "zarminstart01_\nzarminstart02_\nengine_\nrumble_\nmagnetic_\nboostlane_\nslowlane_\nshield_\nlanelock_\npickup1_\n"
    "discardpickup_\nuselanelock_\ncrashout_\nlanding_\nhitbarrier_\nmissile_\nboost_\nspike_\njump_\nbarge1_\nbarge2_"
    "\n"
    "barge3_\nlaneswitch_\nslide_\npass_\nhum_\n|";

// A test's own sequence of draws in place of the random stream.
inline std::vector<s32> Draws;
inline std::size_t DrawAt = 0;
inline s32 NextDraw() { return DrawAt < Draws.size() ? Draws[DrawAt++] : 0; }

class GameSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frontendtest::Root();
    soundtest::InstallRecorder();
    MAVOSFXChannelConsole::ms_soundStarted = false;
    MAVOSFXChannelConsole::ClearSoundNames();
    MAVOSFXChannelConsole::LoadSoundNames(kSoundNames, sizeof kSoundNames - 1);
    holder = CMAVOKelScript::Create(frontendtest::Root());
    Read(R"(class CMAVOKelGame{ name "ear" node update class CMAVOPluginSFXListener{ } })");
    race = static_cast<CZMContextGame*>(CMAVOKelSystem::Get()->CreateObject(CZMContextGame::ms_classId, holder));
    race->enablestage = 0;
    race->phase = CZMContextGame::StateRacing();
    soundtest::Recorder::calls.clear();
  }
  void TearDown() override {
    OSSetRandomSource(nullptr);
    delete holder;
    MAVOSFXChannelConsole::ClearSoundNames();
    gMAVOSoundLib = MAVOSoundLibraryDefaults();
  }

  void Read(const std::string& text, CMAVOKel* current = nullptr) {
    zmtest::ReadScript(text, current != nullptr ? current : holder);
  }
  // One stage-1 walk with the phase; the race context reports it too.
  void Frame(u32 phase) {
    race->phase = phase;
    holder->RunStage1(MAVO_ALLSTAGES, phase);
  }
  void Racing(int frames = 1) {
    for (int i = 0; i < frames; ++i) Frame(CZMContextGame::StateRacing());
  }
  // A car at the origin with its own step off, read from the script.
  CZMCar* MakeCar(const std::string& script) {
    Read("class CZMCar{ node update " + script + " }");
    auto* car = static_cast<CZMCar*>(holder->Last());
    car->enablestage = 0;
    car->id = ++carIds;
    return car;
  }
  // Starts the draws of the test's sequence.
  static void UseDraws(std::vector<s32> draws) {
    Draws = std::move(draws);
    DrawAt = 0;
    OSSetRandomSource(NextDraw);
  }
  // The library's starts of an effect since the calls were last cleared.
  static std::size_t Starts(s32 effect) {
    std::size_t n = 0;
    for (const std::string& call : soundtest::CallsStarting("start ")) {
      if (call.rfind("start " + std::to_string(effect) + " ", 0) == 0) ++n;
    }
    return n;
  }
  // The effects started since the calls were last cleared, in order.
  static std::vector<s32> StartedEffects() {
    std::vector<s32> effects;
    for (const std::string& call : soundtest::CallsStarting("start ")) effects.push_back(std::stoi(call.substr(6)));
    return effects;
  }
  // A placed piece of a four-lane type, not under a track.
  CZMTrackPieceInstance* MakePiece() {
    Read(
        "class CZMTrackPiece{ id 300 numberoflanes 4 numberofslices 2 tracklength 0, 32, 0 }"
        "class CZMTrackPieceInstance{ id 1 trackpieceid 300 }");
    return static_cast<CZMTrackPieceInstance*>(holder->Last());
  }

  CMAVOKel* holder = nullptr;
  CZMContextGame* race = nullptr;
  s32 carIds = 0;
};

}  // namespace gamesoundtest
