#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/System/mavokelregistrationmanager.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/TrackObject/CZMCharge.h"
#include "game/TrackObject/CZMPickUpGlobalSetup.h"
#include "game/cars/CZMPluginCarRecorder.h"
#include "game/cars/czmplugincarpcont.h"
#include "game/cars/zmcar.h"
#include "tests/game/TrackManager/track_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

using tracktest::ErrorLog;

constexpr u32 kRaceTestRacing = 0x7A000011u;
constexpr u32 kRaceTestGo = 0x7A000012u;
constexpr u32 kRaceTestCountdown = 0x7A000013u;
constexpr f32 kRaceTestHalfPi = 1.57079633f;

// Records the events its car sends (through the car-event trace).
class RaceTestSink : public CMAVOKelScript {
 public:
  RaceTestSink(CMAVOKelChildList* parent, CMAVOKelRegistration* registration) : CMAVOKelScript(parent, registration) {}
  s32 Count(s32 id) const { return static_cast<s32>(std::count(events.begin(), events.end(), id)); }
  std::vector<s32> events;
};

// The race around the cars, as the tests set it.
s32 g_raceTestType = 0;
s32 g_raceTestSpecial = 0;
s32 g_raceTestSpecialHits = -1;  // -1: no special race
s32 g_raceTestFreeHits = -1;     // -1: no free-for-all
int g_raceTestCheat5 = 0;
std::vector<u32> g_raceTestPlaces;
std::vector<s32> g_raceTestLaps;  // car ids of the lap events

// Generated tracks with cars read from car scripts, driven through the race
// phases.
class CZMCarRaceTest : public tracktest::TrackWorldTest {
 protected:
  void SetUp() override {
    TrackWorldTest::SetUp();
    CMAVONDLInterface* ndl = CMAVONDLInterface::Get();
    ndl->scaledFrameSteps = 1.0f;
    ndl->frameTime = 1.0f / 60.0f;
    ndl->paused = 0;
    carHooks.emplace(ZMGetCarHooks());
    ZMCarHooks::Race& race = ZMGetCarHooks().race;
    race = ZMCarHooks::Race{};
    race.racingPhase = [] { return kRaceTestRacing; };
    race.goPhase = [] { return kRaceTestGo; };
    race.countdownPhase = [] { return kRaceTestCountdown; };
    race.raceType = [] { return g_raceTestType; };
    race.specialRaceNumber = [] { return g_raceTestSpecial; };
    race.freeForAll = [] { return g_raceTestType == 11 ? 1 : 0; };
    race.cheat = [](u32 number) { return number == 5 ? static_cast<u32>(g_raceTestCheat5) : 0u; };
    race.specialRaceHits = [](s32* hits) {
      if (g_raceTestSpecialHits < 0) return 0;
      *hits = g_raceTestSpecialHits;
      return 1;
    };
    race.freeForAllHits = [](s32* hits) {
      if (g_raceTestFreeHits < 0) return 0;
      *hits = g_raceTestFreeHits;
      return 1;
    };
    race.rankedCarCount = [] { return static_cast<u32>(g_raceTestPlaces.size()); };
    race.positionOfCar = [](u32 carId) {
      return carId >= 1 && carId <= g_raceTestPlaces.size() ? g_raceTestPlaces[carId - 1] : 0u;
    };
    g_raceTestType = g_raceTestSpecial = g_raceTestCheat5 = 0;
    g_raceTestSpecialHits = g_raceTestFreeHits = -1;
    g_raceTestPlaces.clear();
    g_raceTestLaps.clear();
    ZMGetCarHooks().traceCarEvent = [](CZMCar* car, s32 eventId) {
      if (RaceTestSink* sink = Sink(car)) sink->events.push_back(eventId);
    };
    ZMGetCarHooks().lapCompleted = [](CZMCar* car) { g_raceTestLaps.push_back(car->id); };
    CZMCar::ms_secondStagger = 0.0f;
  }
  void TearDown() override {
    carHooks.reset();
    TrackWorldTest::TearDown();
  }

  // 300 a straight of 32, 301 a left quarter turn of radius 10; pieces
  // 1..n of them in a closed loop.
  void Loop(s32 type, s32 pieces) {
    ReadTrack(FourLaneType(300, {0, 0, 0}, {0, 32, 0}, {0, 0, 0}) +
              FourLaneType(301, {0, 0, kRaceTestHalfPi}, {0, 0, 0}, {0, 0, 10}));
    ReadChain(std::vector<s32>(std::size_t(pieces), type), true);
    manager->UpdateLaneStartDistances();
    manager->Number();
    ASSERT_TRUE(ErrorLog.empty()) << Errors();
  }
  // A car read from its script with an event sink, its grid on piece 1 at
  // 0.5 in lane 0.
  CZMCar* MakeCar(const std::string& script = "") {
    Read("class CZMCar{ node " + script + " }");
    auto* car = static_cast<CZMCar*>(top->Last());
    car->id = ++carIds;
    car->initialTrackPiece = 1;
    car->initialLane = 0.0f;
    car->initialTrackFraction = 0.5f;
    MAVO_NEW RaceTestSink(car, CMAVOKelRegistrationManager::Get()->GetRegistration(CMAVOKelScript::ms_classId));
    return car;
  }
  static void GivePlayer(CZMCar* car) { CMAVOKelSystem::Get()->CreateObject(CZMPluginCarPCont::ms_classId, car); }
  static RaceTestSink* Sink(CZMCar* car) {
    return static_cast<RaceTestSink*>(car->FindChildByClass(CMAVOKelScript::ms_classId));
  }
  static void Idle(CZMCar* car) { car->Update(CMAVOKel::StateIdB()); }
  static void Racing(CZMCar* car) { car->Update(kRaceTestRacing); }

  std::optional<zmtest::HooksGuard<ZMCarHooks>> carHooks;
  s32 carIds = 0;
};

// Handling for a car that reaches a steady speed in a few frames.
const char* const kRaceTestQuickCar =
    "carhandlingparam carh_acceleration, 0.5 carhandlingparam carh_drag, 0 carhandlingparam carh_dragc, 0 "
    "carhandlingparam carh_topspeed, 2";

TEST_F(CZMCarRaceTest, RaceResetClearsTheCarAndPutsItOnItsGrid) {
  Loop(300, 4);
  CZMCar* car = MakeCar(kRaceTestQuickCar);
  Idle(car);
  car->throttle = 1.0f;
  for (s32 frame = 0; frame < 20; ++frame) Racing(car);
  // Dirty every field the reset touches.
  car->wantedLane = 2;
  car->settledLane = 1.5f;
  car->airborneTimer = car->verticalSpeed = car->reverseAngle = 1.0f;
  car->slideAngle = car->rollRate = car->shellPitchAngle = car->laneChangeRollInput = 1.0f;
  car->tilt = NiQuaternion(0.0f, 1.0f, 0.0f, 0.0f);
  car->lapCount = car->lapArmed = 3;
  car->bestLapTime = 4.0f;
  car->heldPickUp = 6;
  car->jumpCharges = 2;
  car->boostTimer = 7;
  car->laneLockTimer = car->shieldTimer = 8.0f;
  car->shieldShown = car->bargeRequest = car->bargedFlag = car->hitFlag = car->contactFlag = 1;
  car->handicapPlaces = -2;
  car->meter = 20.0f;
  car->meterStep = 3.0f;
  car->topSpeed = 9.0f;
  car->startBoostWindow = 0;
  Idle(car);

  struct Field {
    const char* name;
    f32 value;
    f32 expected;
  };
  const Field fields[] = {
      {"speed", car->speed, 0.0f},
      {"throttle", car->throttle, 0.0f},
      {"wanted lane", static_cast<f32>(car->wantedLane), 0.0f},
      {"settled lane", car->settledLane, 0.0f},
      {"state", static_cast<f32>(car->carState), 0.0f},
      {"airborne timer", car->airborneTimer, 0.0f},
      {"vertical speed", car->verticalSpeed, 0.0f},
      {"reverse angle", car->reverseAngle, 0.0f},
      {"slide angle", car->slideAngle, 0.0f},
      {"roll rate", car->rollRate, 0.0f},
      {"shell pitch", car->shellPitchAngle, 0.0f},
      {"roll input", car->laneChangeRollInput, 0.0f},
      {"tilt w", car->tilt.w, 1.0f},
      {"tilt x", car->tilt.x, 0.0f},
      {"lap count", static_cast<f32>(car->lapCount), 0.0f},
      {"lap armed", static_cast<f32>(car->lapArmed), 0.0f},
      {"lap time", car->lapTime, 1.0f / 60.0f},  // 0, then this frame's time
      {"best lap", car->bestLapTime, -1.0f},
      {"race time", car->raceTime, 1.0f / 60.0f},  // -1, then this frame's time
      {"held pick-up", static_cast<f32>(car->heldPickUp), 0.0f},
      {"jump charges", static_cast<f32>(car->jumpCharges), 0.0f},
      {"boost timer", static_cast<f32>(car->boostTimer), 0.0f},
      {"lane-lock timer", car->laneLockTimer, 0.0f},
      {"shield timer", car->shieldTimer, 0.0f},
      {"shield shown", static_cast<f32>(car->shieldShown), 0.0f},
      {"barge request", static_cast<f32>(car->bargeRequest), 0.0f},
      {"barged", static_cast<f32>(car->bargedFlag), 0.0f},
      {"hit", static_cast<f32>(car->hitFlag), 0.0f},
      {"contact", static_cast<f32>(car->contactFlag), 0.0f},
      {"handicap places", static_cast<f32>(car->handicapPlaces), 0.0f},
      {"meter", car->meter, 0.0f},
      {"meter step", car->meterStep, 15.0f},
      {"top speed", car->topSpeed, 2.0f},
      {"start-boost window", static_cast<f32>(car->startBoostWindow), 1.0f},
      {"grid piece", static_cast<f32>(car->GetTrackPiece()->id), 1.0f},
      {"grid fraction", car->fraction, 0.5f},
      {"previous distance", car->previousTrackDistance, 16.0f},
  };
  for (const Field& field : fields) EXPECT_NEAR(field.value, field.expected, 1e-4f) << field.name;

  // The start signal resets too but keeps a false start punished.
  car->throttle = 0.5f;
  car->Update(kRaceTestCountdown);
  EXPECT_EQ(car->startBoostWindow, 0);
  car->Update(kRaceTestGo);
  EXPECT_EQ(car->startBoostWindow, 0);
  EXPECT_EQ(car->throttle, 0.0f);
}

TEST_F(CZMCarRaceTest, LivesFromTheRaceRulesAndStaggeredSeconds) {
  Loop(300, 4);
  CZMCar* first = MakeCar();
  CZMCar* second = MakeCar();
  first->lives = 1;
  Idle(first);
  EXPECT_EQ(first->lives, 1);  // no special race, no free-for-all
  g_raceTestSpecialHits = 3;
  Idle(first);
  EXPECT_EQ(first->lives, 3);
  g_raceTestFreeHits = 5;
  Idle(second);
  EXPECT_EQ(second->lives, 5);  // the free-for-all wins
  EXPECT_EQ(first->secondCounter, 18.0f);
  EXPECT_EQ(second->secondCounter, 27.0f);
}

// Drives the car round its loop with the throttle held for the frames;
// answers the frames of the lap events.
std::vector<s32> RaceTestDrive(CZMCar* car, s32 frames, std::vector<s32>* counts) {
  std::vector<s32> eventFrames;
  for (s32 frame = 0; frame < frames; ++frame) {
    const std::size_t before = g_raceTestLaps.size();
    car->throttle = 1.0f;
    car->Update(kRaceTestRacing);
    if (g_raceTestLaps.size() != before) eventFrames.push_back(frame);
    if (counts != nullptr) counts->push_back(car->lapCount);
  }
  return eventFrames;
}

// Drives a car round a loop of four pieces of the type for 200 frames:
// the count becomes 1 at the first crossing and grows at each later one,
// and only those send the lap event.
void RaceTestCheckLaps(CZMCar* car, f32 length) {
  car->Update(CMAVOKel::StateIdB());
  car->startBoostWindow = 0;
  const f32 startRaceTime = car->raceTime;
  std::vector<s32> counts;
  const s32 frames = 200;
  const std::vector<s32> events = RaceTestDrive(car, frames, &counts);
  const s32 first = static_cast<s32>(std::find(counts.begin(), counts.end(), 1) - counts.begin());
  ASSERT_LT(first, frames);
  ASSERT_GE(events.size(), 2u);
  EXPECT_GT(events[0], first);
  EXPECT_EQ(counts[std::size_t(events[0])], 2);
  EXPECT_EQ(counts[std::size_t(events[1])], 3);
  EXPECT_EQ(g_raceTestLaps[0], car->id);
  EXPECT_EQ(car->lapCount, static_cast<s32>(events.size()) + 1);
  // A lap: the frames between its events plus the crossing frame counted
  // once more; the best is the shortest of the steady laps at 2 units a
  // frame (the first lap also ran from the grid and sped up).
  f32 best = 1e9f;
  for (std::size_t i = 1; i < events.size(); ++i) {
    best = std::min(best, static_cast<f32>(events[i] - events[i - 1] + 1) / 60.0f);
  }
  EXPECT_NEAR(car->bestLapTime, best, 1e-4f);
  EXPECT_NEAR((best * 60.0f - 1.0f) * 2.0f, length, 2.0f);
  const f32 expectedRace = startRaceTime + static_cast<f32>(frames + static_cast<s32>(events.size())) / 60.0f;
  EXPECT_NEAR(car->raceTime, expectedRace, 1e-3f);
  EXPECT_NEAR(car->lapTime, static_cast<f32>(frames - events.back()) / 60.0f, 1e-4f);
}

TEST_F(CZMCarRaceTest, LapsCountAcrossTheStartLine) {
  Loop(300, 4);
  ASSERT_NEAR(manager->GetTrackLength(), 128.0f, 1e-3f);
  RaceTestCheckLaps(MakeCar(kRaceTestQuickCar), 128.0f);
}

TEST_F(CZMCarRaceTest, LapsCountOnALapShorterThanTheFirstLapThreshold) {
  // Four quarter turns: a lap that never reaches 100 units still counts
  // its first crossing.
  Loop(301, 4);
  ASSERT_NEAR(manager->GetTrackLength(), 75.398f, 1e-3f);
  RaceTestCheckLaps(MakeCar(kRaceTestQuickCar), 75.398f);
}

TEST_F(CZMCarRaceTest, LapsCountOnceRoundAnOpenChain) {
  // Four straights whose last one is not joined to piece 1: its open ends
  // are tied to piece 1 as a full rebuild ties them, and a lap is the
  // whole chain, not each piece.
  ReadTrack(FourLaneType(300, {0, 0, 0}, {0, 32, 0}, {0, 0, 0}));
  ReadChain(std::vector<s32>(4, 300), false);
  manager->TieLooseEnds();
  manager->UpdateLaneStartDistances();
  manager->Number();
  ASSERT_TRUE(ErrorLog.empty()) << Errors();
  ASSERT_NEAR(manager->GetTrackLength(), 128.0f, 1e-3f);
  RaceTestCheckLaps(MakeCar(kRaceTestQuickCar), 128.0f);
}

TEST_F(CZMCarRaceTest, NoLapsBackwardsOrInAFreeForAll) {
  Loop(300, 4);
  CZMCar* car = MakeCar(kRaceTestQuickCar);
  Idle(car);
  car->startBoostWindow = 0;
  // Twice round backwards: the far side of the lap counts 1, the line
  // crossed backwards never completes one.
  for (s32 frame = 0; frame < 2 * 128 / 2 + 10; ++frame) {
    car->throttle = 0.0f;
    car->speed = -2.0f;
    Racing(car);
  }
  EXPECT_EQ(car->lapCount, 1);
  EXPECT_TRUE(g_raceTestLaps.empty());
  EXPECT_EQ(car->bestLapTime, -1.0f);

  g_raceTestType = 11;
  Idle(car);
  car->startBoostWindow = 0;
  const std::vector<s32> events = RaceTestDrive(car, 200, nullptr);
  EXPECT_EQ(car->lapCount, 0);
  EXPECT_FALSE(events.empty());  // laps still end for the HUD
}

TEST_F(CZMCarRaceTest, StartBoost) {
  Loop(300, 4);
  struct Case {
    const char* name;
    s32 raceType;
    s32 special;
    bool player;
    f32 countdownThrottle;
    s32 waitFrames;  // racing frames with no throttle before
    f32 throttle;
    s32 boostTimer;
    s32 windowAfterCountdown;
    s32 windowAfter;
  };
  const Case cases[] = {
      {"throttle in the countdown", 0, 0, true, 0.1f, 0, 1.0f, 0, 0, 0},
      {"special 11 keeps the window in the countdown", 4, 11, true, 0.1f, 0, 0.0f, 0, 1, 0},
      {"quick start", 0, 0, true, 0.0f, 10, 0.8f, 150, 1, 0},
      {"gentle start", 0, 0, true, 0.0f, 10, 0.7f, 0, 1, 1},
      {"too late", 0, 0, true, 0.0f, 31, 1.0f, 0, 1, 0},
      {"computer car in special 12", 4, 12, false, 0.0f, 0, 0.0f, 150, 1, 0},
      {"player in special 12", 4, 12, true, 0.0f, 0, 1.0f, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_raceTestType = c.raceType;
    g_raceTestSpecial = c.special;
    CZMCar* car = MakeCar(kRaceTestQuickCar);
    if (c.player) GivePlayer(car);
    Idle(car);
    car->throttle = c.countdownThrottle;
    car->Update(kRaceTestCountdown);
    car->Update(kRaceTestGo);
    EXPECT_EQ(car->startBoostWindow, c.windowAfterCountdown);
    const s32 boosts = Sink(car)->Count(CZMCar::EventBoost());
    for (s32 frame = 0; frame < c.waitFrames; ++frame) {
      car->throttle = 0.0f;
      Racing(car);
    }
    car->throttle = c.throttle;
    Racing(car);
    // The timer has run one frame when the boost came with it.
    const s32 expected = c.boostTimer != 0 ? c.boostTimer - 1 : 0;
    EXPECT_EQ(car->boostTimer, expected);
    EXPECT_EQ(Sink(car)->Count(CZMCar::EventBoost()) - boosts, c.boostTimer != 0 ? 1 : 0);
    EXPECT_EQ(car->startBoostWindow, c.windowAfter);
  }
}

TEST_F(CZMCarRaceTest, TimersRunDownAndTheShieldBlinksAtTheEnd) {
  Loop(300, 4);
  CZMCar* car = MakeCar(kRaceTestQuickCar);
  Idle(car);
  car->startBoostWindow = 0;
  car->shieldShown = 1;
  car->shieldTimer = 43.0f;
  car->laneLockTimer = 2.5f;
  car->boostTimer = 5;
  std::string shown;
  for (s32 frame = 0; frame < 8; ++frame) {
    Racing(car);
    shown += static_cast<char>('0' + car->shieldShown);
  }
  // 42, 41, 40 shown; from 39 it toggles each frame.
  EXPECT_EQ(shown, "11101010");
  EXPECT_EQ(car->laneLockTimer, 0.0f);
  EXPECT_EQ(car->boostTimer, 0);
  // A step larger than the timers zeroes them.
  car->boostTimer = 3;
  car->laneLockTimer = 2.0f;
  CMAVONDLInterface::Get()->scaledFrameSteps = 40.0f;
  Racing(car);
  EXPECT_EQ(car->shieldTimer, 0.0f);
  EXPECT_EQ(car->shieldShown, 0);
  EXPECT_EQ(car->boostTimer, 0);
  EXPECT_EQ(car->laneLockTimer, 0.0f);
}

TEST_F(CZMCarRaceTest, UsingAndDumpingPickUps) {
  Loop(300, 4);
  CZMCar* user = MakeCar(kRaceTestQuickCar);
  CZMCar* other = MakeCar(kRaceTestQuickCar);
  Idle(user);
  Idle(other);
  struct Case {
    const char* name;
    s32 kind;
    s32 charges;
    s32 (*event)();
    s32 heldAfter;
  };
  const Case cases[] = {
      {"boost", 3, 0, CZMCar::EventBoost, 0},
      {"charge without a pool", 1, 0, CZMCar::EventMissile, 0},
      {"spike without a mine", 4, 0, CZMCar::EventSpike, 0},
      {"lane lock", 2, 0, CZMCar::EventLaneLockUsed, 0},
      {"shield", 5, 0, nullptr, 0},
      {"nothing held", 0, 0, nullptr, 0},
      {"jump with two charges", 6, 2, nullptr, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    user->heldPickUp = c.kind;
    user->jumpCharges = c.charges;
    const std::vector<s32> before = Sink(user)->events;
    user->UsePickUp(1);
    EXPECT_EQ(user->heldPickUp, c.heldAfter);
    const s32 sent = static_cast<s32>(Sink(user)->events.size() - before.size());
    if (c.event == CZMCar::EventMissile || c.event == CZMCar::EventSpike || c.event == nullptr) {
      if (c.kind != 6) {
        EXPECT_EQ(sent, 0);
      }
    } else {
      EXPECT_EQ(Sink(user)->Count(c.event()),
                static_cast<s32>(std::count(before.begin(), before.end(), c.event())) + 1);
    }
  }
  EXPECT_EQ(user->boostTimer, 300);
  EXPECT_EQ(user->shieldTimer, 300.0f);
  EXPECT_EQ(user->shieldShown, 1);
  EXPECT_EQ(user->laneLockTimer, 0.0f);  // never the user
  EXPECT_EQ(other->laneLockTimer, 300.0f);

  // The jump: the first charge launches, the second is spent in the air.
  EXPECT_EQ(user->carState, CZMCar::kStateAirborne);
  EXPECT_EQ(user->jumpCharges, 1);
  user->UsePickUp(0);
  EXPECT_EQ(user->jumpCharges, 0);
  EXPECT_EQ(user->heldPickUp, 0);

  // A charge from the pool goes out forward at half the car's speed plus
  // the charge speed, backward with the aft speed.
  struct Launched {
    f32 speed;
    f32 direction;
  };
  std::vector<Launched> launched;
  other->speed = 2.0f;
  for (s32 direction : {1, -1}) {
    auto* charge = static_cast<CZMCharge*>(CZMCharge::Create(top));
    charge->StartUp();
    other->heldPickUp = 1;
    other->UsePickUp(direction);
    // The charge flies at the launch speed in the direction fired.
    launched.push_back({std::fabs(charge->speed), charge->speed < 0.0f ? -1.0f : 1.0f});
  }
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_EQ(launched[0].speed, 1.0f + CZMPickUpGlobalSetup::chargeSpeed);
  EXPECT_EQ(launched[1].speed, 1.0f + CZMPickUpGlobalSetup::aftChargeSpeed);
  EXPECT_EQ(launched[1].direction, -1.0f);
  EXPECT_EQ(Sink(other)->Count(CZMCar::EventMissile()), 2);

  // Dumping a jump clears its charges.
  other->heldPickUp = 6;
  other->jumpCharges = 2;
  other->DumpPickUp();
  EXPECT_EQ(other->heldPickUp, 0);
  EXPECT_EQ(other->jumpCharges, 0);
  EXPECT_EQ(Sink(other)->Count(CZMCar::EventPickUpDiscarded()), 1);
}

TEST_F(CZMCarRaceTest, AJumpFromAnUpsideDownLaneCrashesOut) {
  Loop(300, 4);
  CZMCar* car = MakeCar(kRaceTestQuickCar);
  Idle(car);
  // Piece 1 turned over: its lanes face down.
  CZMTrackPieceInstance* p = Piece(1);
  NiMatrix3 over;
  over.MakeYRotation(3.1415927f);
  p->GetNode()->SetRotate(over);
  p->laneKeyFraction = -1.0f;
  p->frameKey = ZMSurfacePoint{-1.0f, -1.0f, -1.0f};
  car->heldPickUp = 6;
  car->jumpCharges = 1;
  car->UsePickUp(0);
  EXPECT_LT(car->verticalSpeed, 0.0f);
  EXPECT_EQ(car->carState, CZMCar::kStateCrashed);
  EXPECT_EQ(car->heldPickUp, 0);
}

TEST_F(CZMCarRaceTest, EngineRestartAndHandicapPlaces) {
  Loop(300, 4);
  CZMCar* player = MakeCar(kRaceTestQuickCar);
  GivePlayer(player);
  CZMCar* computer = MakeCar(kRaceTestQuickCar);
  Idle(player);
  Idle(computer);
  computer->startBoostWindow = 0;
  Racing(computer);
  const s32 restarts = Sink(computer)->Count(CZMCar::EventEngineRestart());
  Racing(computer);
  EXPECT_EQ(Sink(computer)->Count(CZMCar::EventEngineRestart()), restarts);
  computer->wantedLane = 1;
  Racing(computer);
  EXPECT_EQ(Sink(computer)->Count(CZMCar::EventEngineRestart()), restarts + 1);

  struct Case {
    u32 player;
    u32 computer;
    s32 places;
  };
  const Case cases[] = {{3, 1, -2}, {0, 2, 2}, {1, 1, 0}};
  for (const Case& c : cases) {
    g_raceTestPlaces = {c.player, c.computer};
    computer->UpdatePeriodic();
    EXPECT_EQ(computer->handicapPlaces, c.places) << c.player << " " << c.computer;
  }
  // The player's own car keeps none.
  player->UpdatePeriodic();
  EXPECT_EQ(player->handicapPlaces, 0);
}

TEST_F(CZMCarRaceTest, TheGhostKeepsTheBestLap) {
  using Recorder = CZMPluginCarRecorder;
  Loop(300, 4);
  CZMCar* car = MakeCar(kRaceTestQuickCar);
  auto* recorder = static_cast<Recorder*>(Recorder::Create(car));
  Read("class CZMTrackObject{ node }");
  auto* ghost = static_cast<CZMTrackObject*>(top->Last());
  ghost->name = "ghost_car";
  ghost->GetNode()->SetAppCulled(true);
  auto* ghostRecorder = static_cast<Recorder*>(Recorder::Create(ghost));
  Idle(car);
  EXPECT_EQ(recorder->mode, Recorder::kModeRecording);
  EXPECT_EQ(ghostRecorder->mode, Recorder::kModeIdle);  // nothing to replay yet
  car->startBoostWindow = 0;

  // Runs frames at the throttle (both recorders step as the walk would)
  // until the next lap event; answers the ghost's lap length then.
  auto nextLap = [&](f32 throttle) {
    for (s32 frame = 0; frame < 400; ++frame) {
      const std::size_t before = g_raceTestLaps.size();
      car->throttle = throttle;
      Racing(car);
      if (g_raceTestLaps.size() != before) {
        EXPECT_TRUE(recorder->IsEmpty());
        EXPECT_EQ(recorder->mode, Recorder::kModeRecording);
        EXPECT_EQ(ghostRecorder->mode, Recorder::kModePlaying);
        return ghostRecorder->GetLastSampleTime();
      }
      recorder->Update(0);
      ghostRecorder->Update(0);
    }
    ADD_FAILURE() << "no lap";
    return 0.0f;
  };
  // The first lap (from the grid) goes to the empty ghost, which shows.
  const f32 first = nextLap(1.0f);
  EXPECT_GT(first, 1.0f);
  EXPECT_FALSE(ghost->GetNode()->GetAppCulled());
  // A faster lap replaces it; a slower one does not.
  const f32 second = nextLap(1.0f);
  EXPECT_LT(second, first);
  EXPECT_NEAR(second, car->bestLapTime, 2.0f / 60.0f);
  const f32 third = nextLap(0.5f);
  EXPECT_EQ(third, second);
  EXPECT_GT(car->lapTime, 0.0f);
}

}  // namespace
