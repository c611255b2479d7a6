// A whole race for one car driven by a scripted pad: a pad manager and a
// mapping group read the pad, the player controller under the car turns it
// into throttle and lane changes, and the car runs the idle reset, the
// countdown, the start signal and its laps round a generated closed loop,
// walked frame by frame as the race context walks its objects, in the race
// context's phases. A time-trial ghost, set up as the race build makes it,
// replays the best lap.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/Controller/MAVOPadManagerConsole.h"
#include "engine/Game/mavogameworld.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "game/CarAI/czmplugincarai.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/cars/CZMPluginCarRecorder.h"
#include "game/cars/czmplugincarpcont.h"
#include "game/cars/zmcar.h"
#include "platform/pad/PADHost.h"
#include "tests/engine/Controller/pad_test_support.h"
#include "tests/game/TrackManager/track_test_support.h"
#include "tests/game/cars/player/player_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

using tracktest::ErrorLog;

constexpr u32 kPadRaceLaps = 3;
constexpr s32 kPadRaceCountdownFrames = 90;
constexpr f32 kPadRaceHalfPi = 1.57079633f;

std::vector<f32> g_padRaceLapTimes;  // the lap time at each lap event

// The pad of player one: accelerate, brake and the two lane buttons.
const char* const kPadRaceGroup =
    "class CMAVOVirtualControllerMappingGroup{ id 1\n"
    "  class CMAVOPadMapper{ name \"digaccel\" device pad padnumber 1 digital pad_button_a }\n"
    "  class CMAVOPadMapper{ name \"digdeccel\" device pad padnumber 1 digital pad_button_b }\n"
    "  class CMAVOPadMapper{ name \"digleft\" device pad padnumber 1 digital pad_button_lleft }\n"
    "  class CMAVOPadMapper{ name \"digright\" device pad padnumber 1 digital pad_button_lright }\n"
    "}\n";

// Handling for a car that reaches its top speed of 2 units a frame quickly.
const char* const kPadRaceCar =
    "carhandlingparam carh_acceleration, 0.5 carhandlingparam carh_drag, 0 carhandlingparam carh_dragc, 0 "
    "carhandlingparam carh_topspeed, 2";

// What one race gave.
struct PadRaceResult {
  std::vector<f32> lapTimes;
  std::vector<s32> lapFrames;  // racing frames of the lap events
  f32 bestLap = 0.0f;
  s32 lapCount = 0;
  s32 wantedLane = 0;
  bool handedOver = false;
  bool ghostShownBeforeFirstLap = false;
  bool ghostShownAfterFirstLap = false;
  // The ghost's largest distance from the lap it replays, at the frames of
  // its samples and between them.
  f32 worstGhostErrorOnSamples = 0.0f;
  f32 worstGhostError = 0.0f;
  s32 ghostSamplesChecked = 0;
  s32 ghostFramesChecked = 0;
};

class CZMCarPadRaceTest : public playertest::WithRaceFlow<tracktest::TrackWorldTest> {
 protected:
  void SetUp() override {
    WithRaceFlow::SetUp();
    CMAVONDLInterface* ndl = CMAVONDLInterface::Get();
    ndl->scaledFrameSteps = 1.0f;
    ndl->frameTime = 1.0f / 60.0f;
    ndl->frameStartTime = 0.0f;
    ndl->paused = 0;

    // The race context with a race of type 1 over three laps: the car and
    // the controller see its phases, its type and its laps.
    race = static_cast<CZMContextGame*>(CZMContextGame::Create(top));
    auto* definition = static_cast<CZMGameDef*>(CZMGameDef::Create(race));
    definition->SetRaceType(1);
    definition->SetLaps(kPadRaceLaps);
    race->raceDefinition = definition;
    carHooks.emplace(ZMGetCarHooks());
    ZMGetCarHooks().lapCompleted = [](CZMCar* car) { g_padRaceLapTimes.push_back(car->lapTime); };
    CZMCar::ms_secondStagger = 0.0f;
    CZMPluginCarAI::ResetDriverCount();

    HostPadResetForTest();
    HostPadSetSource(&pads);
    pads.Connect(0);
    while (CAMAVOPadManager* old = CAMAVOPadManager::Find()) delete old;
    padManager = CMAVOPadManagerConsole::Create(tracktest::Root());
    groups = CMAVOKelScript::Create(top);
    CMAVOCacheKelScriptCreator reader(kPadRaceGroup, groups, CMAVOTokenCache::kSourceText, 1000, 1);

    // A closed oval: two straights of 32, each followed by two left
    // quarter turns of radius 10.
    ReadTrack(FourLaneType(300, {0, 0, 0}, {0, 32, 0}, {0, 0, 0}) +
              FourLaneType(301, {0, 0, kPadRaceHalfPi}, {0, 0, 0}, {0, 0, 10}));
    ReadChain({300, 301, 301, 300, 301, 301}, true);
    manager->UpdateLaneStartDistances();
    manager->Number();
    ASSERT_TRUE(ErrorLog.empty()) << Errors();
    ASSERT_NEAR(manager->GetTrackLength(), 64.0f + 75.398f, 1e-3f);
  }
  void TearDown() override {
    carHooks.reset();
    TrackWorldTest::TearDown();
    delete padManager;
    HostPadResetForTest();
    CMAVONDLInterface::Get()->frameStartTime = 0.0f;
  }

  // The player's pad in racing frame f (negative in the countdown):
  // accelerate held from the countdown on, right pressed twice in the first
  // lap, half a second apart (no barge).
  static u16 PadRaceButtons(s32 frame) {
    u16 buttons = PAD_BUTTON_A;
    if ((frame >= 20 && frame < 25) || (frame >= 50 && frame < 55)) buttons |= PAD_BUTTON_RIGHT;
    return buttons;
  }

  // One frame as the race runs it: the clock, the pads read, the mapping
  // groups sampled, then the walk of the car (its step, then its controller
  // and recorder) and of the ghost.
  void PadRaceFrame(CMAVOKel* car, CMAVOKel* ghostRoot, u32 phase, s32 frame, f32 clock) {
    CMAVONDLInterface::Get()->frameStartTime = clock;
    pads.Connect(0, PadRaceButtons(frame));
    padManager->RunStage1(MAVO_ALLSTAGES, 0);
    groups->RunStage1(MAVO_ALLSTAGES, 0);
    car->RunStage1(MAVO_ALLSTAGES, phase);
    if (ghostRoot != nullptr) ghostRoot->RunStage1(MAVO_ALLSTAGES, phase);
  }

  // Builds the car with its controller (and the time trial's ghost), runs
  // the idle state, the countdown, the start signal and racing frames until
  // the third lap is done; deletes what it built.
  PadRaceResult RunRace(bool withGhost) {
    g_padRaceLapTimes.clear();
    Read(std::string("class CZMCar{ node ") + kPadRaceCar + " }");
    auto* car = static_cast<CZMCar*>(top->Last());
    car->id = 1;
    car->initialTrackPiece = 1;
    car->initialLane = 0.0f;
    car->initialTrackFraction = 0.5f;
    auto* controller = static_cast<CZMPluginCarPCont*>(CZMPluginCarPCont::Create(car));
    controller->controllerId = 1;

    // The ghost as the race build makes it: a hidden world object
    // "ghost_car" under "Light_Dummy", a recorder under it and one under
    // the car, both sampling at most every 0.05 s, the car's recording.
    CMAVOKel* lightDummy = nullptr;
    CZMPluginCarRecorder* ghostRecorder = nullptr;
    NiAVObject* ghostNode = nullptr;
    if (withGhost) {
      auto* dummy = static_cast<CMAVOGameWorld*>(CMAVOKelSystem::Get()->CreateObject(CMAVOGameWorld::ms_classId, top));
      dummy->name = "Light_Dummy";
      auto* ghost =
          static_cast<CMAVOGameWorld*>(CMAVOKelSystem::Get()->CreateObject(CMAVOGameWorld::ms_classId, dummy));
      ghost->name = "ghost_car";
      ghost->CreateNode();
      ghostNode = ghost->GetNode();
      ghostNode->SetAppCulled(true);
      ghostRecorder = static_cast<CZMPluginCarRecorder*>(CZMPluginCarRecorder::Create(ghost));
      ghostRecorder->minimumInterval = 0.05f;
      auto* carRecorder = static_cast<CZMPluginCarRecorder*>(CZMPluginCarRecorder::Create(car));
      carRecorder->minimumInterval = 0.05f;
      carRecorder->StartRecording(car);
      lightDummy = dummy;
    }

    PadRaceResult result;
    // Each lap's path: the car's position by lap time, every frame.
    struct PathPoint {
      f32 time;
      NiPoint3 position;
    };
    std::vector<std::vector<PathPoint>> laps(1);
    s32 frame = -kPadRaceCountdownFrames - 1;
    f32 clock = 1.0f;
    const f32 dt = CMAVONDLInterface::Get()->frameTime;
    PadRaceFrame(car, lightDummy, CMAVOKel::StateIdB(), frame++, clock);
    for (; frame < 0; ++frame) PadRaceFrame(car, lightDummy, CZMContextGame::StateCountdown(), frame, clock += dt);
    PadRaceFrame(car, lightDummy, CZMContextGame::StateGo(), frame, clock += dt);
    laps[0].push_back({car->lapTime, car->GetNode()->GetTranslate()});

    for (; frame < 2000 && g_padRaceLapTimes.size() < kPadRaceLaps; ++frame) {
      const std::size_t before = g_padRaceLapTimes.size();
      PadRaceFrame(car, lightDummy, CZMContextGame::StateRacing(), frame, clock += dt);
      if (g_padRaceLapTimes.size() != before) {
        result.lapFrames.push_back(frame);
        laps.emplace_back();
        if (before == 0 && ghostNode != nullptr) result.ghostShownAfterFirstLap = !ghostNode->GetAppCulled();
      } else if (before == 0 && ghostNode != nullptr && !ghostNode->GetAppCulled()) {
        result.ghostShownBeforeFirstLap = true;
      }
      laps.back().push_back({car->lapTime, car->GetNode()->GetTranslate()});
      // From the second lap on the ghost replays the quickest lap so far
      // at the car's current lap time.
      if (ghostNode != nullptr && before > 0 && g_padRaceLapTimes.size() == before) {
        const auto quickest = std::min_element(g_padRaceLapTimes.begin(), g_padRaceLapTimes.end());
        const std::vector<PathPoint>& path = laps[std::size_t(quickest - g_padRaceLapTimes.begin())];
        auto at = std::find_if(path.begin(), path.end(),
                               [&](const PathPoint& p) { return std::fabs(p.time - car->lapTime) < dt * 0.5f; });
        const f32 lastTime = ghostRecorder->GetLastSampleTime();
        if (car->lapTime > lastTime) {
          // Past the recorded lap the ghost holds its last pose.
          at = std::find_if(path.begin(), path.end(), [&](const PathPoint& p) { return p.time == lastTime; });
        }
        if (at != path.end()) {
          const NiPoint3 d = ghostNode->GetTranslate() - at->position;
          const f32 error = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
          // At a sample's own time the ghost stands exactly where the car
          // stood; between samples it runs along their chord.
          bool onSample = false;
          for (u32 i = 0; i < ghostRecorder->GetSampleCount() && !onSample; ++i) {
            onSample = ghostRecorder->GetSample(i).time == std::min(car->lapTime, lastTime);
          }
          f32& worst = onSample ? result.worstGhostErrorOnSamples : result.worstGhostError;
          worst = std::max(worst, error);
          ++(onSample ? result.ghostSamplesChecked : result.ghostFramesChecked);
        }
      }
    }
    result.lapTimes = g_padRaceLapTimes;
    result.bestLap = car->bestLapTime;
    result.lapCount = car->GetLapCount();
    result.wantedLane = car->wantedLane;
    result.handedOver = !car->IsHumanDriven();
    delete car;
    delete lightDummy;
    return result;
  }

  std::optional<zmtest::HooksGuard<ZMCarHooks>> carHooks;
  CZMContextGame* race = nullptr;
  padtest::TestPads pads;
  CMAVOKel* padManager = nullptr;
  CMAVOKel* groups = nullptr;
};

TEST_F(CZMCarPadRaceTest, APadDrivenCarRacesThreeLapsTheSameWayTwice) {
  const PadRaceResult first = RunRace(false);
  ASSERT_EQ(first.lapTimes.size(), std::size_t(kPadRaceLaps));
  EXPECT_EQ(first.lapCount, 4);
  EXPECT_EQ(first.wantedLane, 2);  // two lane changes
  // Done with its laps: the computer drives the car.
  EXPECT_TRUE(first.handedOver);
  // Lap times in seconds: the first from the start signal's frame, each
  // later one from the last crossing, the crossing frame counted twice.
  // The two laps driven wholly in lane 2 at the same speeds take the same
  // time; the best lap is the quickest of the three.
  EXPECT_NEAR(first.lapTimes[0], static_cast<f32>(first.lapFrames[0] + 2) / 60.0f, 1e-4f);
  EXPECT_EQ(first.lapTimes[1], first.lapTimes[2]);
  EXPECT_EQ(first.bestLap, *std::min_element(first.lapTimes.begin(), first.lapTimes.end()));
  for (std::size_t lap = 1; lap < first.lapFrames.size(); ++lap) {
    EXPECT_NEAR(first.lapTimes[lap], static_cast<f32>(first.lapFrames[lap] - first.lapFrames[lap - 1] + 1) / 60.0f,
                1e-4f)
        << lap;
  }

  // The same pad gives the same race, to the bit.
  const PadRaceResult second = RunRace(false);
  EXPECT_EQ(second.lapTimes, first.lapTimes);
  EXPECT_EQ(second.lapFrames, first.lapFrames);
  EXPECT_EQ(second.bestLap, first.bestLap);
}

TEST_F(CZMCarPadRaceTest, TheTimeTrialGhostReplaysTheBestLap) {
  const PadRaceResult plain = RunRace(false);
  const PadRaceResult trial = RunRace(true);
  // The recorders change nothing of the race.
  EXPECT_EQ(trial.lapTimes, plain.lapTimes);
  EXPECT_EQ(trial.lapCount, 4);
  EXPECT_FALSE(trial.ghostShownBeforeFirstLap);
  EXPECT_TRUE(trial.ghostShownAfterFirstLap);
  // Over the second and third laps the ghost drives the quickest lap so
  // far, in step with the car's lap time (samples 0.05 s apart, the pose
  // between them interpolated).
  EXPECT_GT(trial.ghostSamplesChecked, 30);
  EXPECT_GT(trial.ghostFramesChecked, 60);
  EXPECT_LT(trial.worstGhostErrorOnSamples, 1e-4f);
  EXPECT_LT(trial.worstGhostError, 1.0f);
}

}  // namespace
