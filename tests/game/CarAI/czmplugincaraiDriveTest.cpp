#include <cmath>
#include <string>
#include <vector>

#include "engine/NDL/MAVONDLInterface.h"
#include "game/CarAI/czmplugincarai.h"
#include "platform/os/OSRandom.h"
#include "tests/game/TrackObject/charge_test_support.h"

namespace {

constexpr u32 kDriveCountdown = 0x7C01;
constexpr u32 kDriveRacing = 0x7C02;
constexpr u32 kDrivePreview = 0x7C03;

// The random draws a test hands out, in order, over and over.
std::vector<s32> g_driveDraws{1};
std::size_t g_driveNext = 0;
s32 DriveDraw() { return g_driveDraws[g_driveNext++ % g_driveDraws.size()]; }
void DriveDraws(std::vector<s32> draws) {
  g_driveDraws = std::move(draws);
  g_driveNext = 0;
}

// The running order: cars ranked, and each car's place.
u32 g_driveCarCount = 0;
u32 g_drivePlace = 0;

// Straight four-lane pieces of 100 (piece 1 lane l runs into lane 3 - l of
// piece 2, piece 3 ends open), cars with drivers on them, the race's
// phases and the random draws set by the test; frame step 1.0.
class CarAIDriveTest : public chargetest::ChargeTrackTest {
 protected:
  void SetUp() override {
    ChargeTrackTest::SetUp();
    CZMPluginCarAI::ResetDriverCount();
    ZMCarHooks::Race& race = ZMGetCarHooks().race;
    race.countdownPhase = [] { return kDriveCountdown; };
    race.racingPhase = [] { return kDriveRacing; };
    race.previewPhase = [] { return kDrivePreview; };
    race.rankedCarCount = [] { return g_driveCarCount; };
    race.positionOfCar = [](u32) { return g_drivePlace; };
    g_driveCarCount = 0;
    g_drivePlace = 0;
    DriveDraws({1});
    OSSetRandomSource(DriveDraw);
    CMAVONDLInterface* ndl = CMAVONDLInterface::Get();
    ndl->scaledFrameSteps = 1.0f;
    ndl->paused = 0;
    ndl->frameCounter = 0;
  }
  void TearDown() override {
    OSSetRandomSource(nullptr);
    ChargeTrackTest::TearDown();
    CZMPluginCarAI::ResetDriverCount();
  }

  // A car with drag and its driver on piece 1 (the driver's keywords as
  // given), its lane settled.
  CZMPluginCarAI* Driver(f32 where, f32 lane, const std::string& driverLines = "",
                         const std::string& handling =
                             "carhandlingparam carh_drag, 0.01 "
                             "carhandlingparam carh_dragc, 0.01") {
    zmtest::ReadScript("class CZMCar{ node " + handling + " class CZMPluginCarAI{ " + driverLines + " } }", world);
    auto* car = static_cast<CZMCar*>(world->Last());
    car->topSpeed = car->handling[CZMCar::kTopSpeed];
    car->PlaceOnTrack(Piece(1), lane, where);
    return static_cast<CZMPluginCarAI*>(car->FindChildByClass(CZMPluginCarAI::ms_classId));
  }
  static CZMCar* CarOf(CZMPluginCarAI* driver) { return static_cast<CZMCar*>(driver->GetParent()); }
  // One evaluation with dt 1; answers the best lane.
  static s32 Evaluate(CZMPluginCarAI* driver) {
    CZMPluginCarAI::Context context;
    EXPECT_TRUE(driver->MakeContext(CarOf(driver), 1.0f, &context));
    return driver->EvaluateLanes(context);
  }
  static f32 Score(s32 lane) { return CZMPluginCarAI::GetLanes().score[std::size_t(lane)]; }
  // The think of a frame: the counter set, the driver's handler.
  static void ThinkAt(CZMPluginCarAI* driver, u32 frame, u32 phase = kDriveRacing) {
    CMAVONDLInterface::Get()->frameCounter = frame;
    driver->Think(phase);
  }
};

TEST_F(CarAIDriveTest, DriversTakeTurnsAndCloseUpWhenOneGoes) {
  CZMPluginCarAI* first = Driver(0.1f, 0.0f);
  CZMCar* car = CarOf(first);
  std::vector<CZMPluginCarAI*> drivers{first};
  for (s32 i = 0; i < 2; ++i) {
    drivers.push_back(static_cast<CZMPluginCarAI*>(CZMPluginCarAI::Create(car)));
  }
  // Each driver's action timer shows whether it thought: it runs down by
  // the frames since the driver's last think.
  const auto check = [&](u32 frame, f32 dt) {
    for (CZMPluginCarAI* driver : drivers) driver->actionTimer = 100.0f;
    CMAVONDLInterface::Get()->frameCounter = frame;
    for (CZMPluginCarAI* driver : drivers) driver->Think(kDriveRacing);
    for (std::size_t i = 0; i < drivers.size(); ++i) {
      const bool turn = frame % drivers.size() == drivers[i]->GetIndex();
      EXPECT_EQ(drivers[i]->actionTimer, turn ? 100.0f - dt : 100.0f) << "frame " << frame << " driver " << i;
    }
  };
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(drivers[i]->GetIndex(), i);
  for (u32 frame = 30; frame < 36; ++frame) check(frame, 3.0f);

  // A fourth, made mid-race (a player's car handed over).
  drivers.push_back(static_cast<CZMPluginCarAI*>(CZMPluginCarAI::Create(car)));
  EXPECT_EQ(drivers[3]->GetIndex(), 3u);
  for (u32 frame = 40; frame < 48; ++frame) check(frame, 4.0f);

  // Driver 1 goes: the others close up and keep thinking every 3rd frame.
  delete drivers[1];
  drivers.erase(drivers.begin() + 1);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(drivers[i]->GetIndex(), i);
  for (u32 frame = 50; frame < 56; ++frame) check(frame, 3.0f);
}

TEST_F(CarAIDriveTest, PhasesGateTheDecisions) {
  CZMPluginCarAI* driver = Driver(0.1f, 1.0f);
  CZMCar* car = CarOf(driver);
  // Idle: the start delay from the draw.
  for (const auto& [draw, timer] : {std::pair{0, 150.0f}, std::pair{59, 209.0f}}) {
    DriveDraws({draw});
    ThinkAt(driver, 1, CMAVOKel::StateIdB());
    EXPECT_EQ(driver->actionTimer, timer);
  }
  // Preview: nothing runs down.
  driver->actionTimer = 10.0f;
  car->throttle = 0.5f;
  ThinkAt(driver, 2, kDrivePreview);
  EXPECT_EQ(driver->actionTimer, 10.0f);
  // Countdown, dt 3: the timer runs down, no decision.
  CMAVONDLInterface::Get()->scaledFrameSteps = 3.0f;
  DriveDraws({30});
  ThinkAt(driver, 3, kDriveCountdown);
  EXPECT_EQ(driver->actionTimer, 7.0f);
  EXPECT_EQ(car->throttle, 0.5f);
  // Racing with the timer below dt: it ends and the driver decides (full
  // throttle on the open straight).
  driver->actionTimer = 2.0f;
  ThinkAt(driver, 4);
  EXPECT_EQ(car->throttle, 1.0f);
  EXPECT_EQ(driver->actionTimer, driver->actionDelay);
}

TEST_F(CarAIDriveTest, AStandingCarIsUnstuckAndNoDecisionMidChangeOrOffTheSlot) {
  CZMPluginCarAI* driver = Driver(0.1f, 1.0f);
  CZMCar* car = CarOf(driver);
  DriveDraws({30});
  // A lane change under way: no decision, but the stopped time counts.
  car->wantedLane = 2;
  for (u32 frame = 1; frame <= 4; ++frame) ThinkAt(driver, frame);
  EXPECT_EQ(car->throttle, 0.0f);
  EXPECT_EQ(driver->stoppedTime, 4.0f);
  ThinkAt(driver, 5);
  EXPECT_EQ(car->throttle, 1.0f);
  EXPECT_EQ(driver->actionTimer, 2.0f);

  const struct {
    const char* what;
    s32 wanted, state;
  } cases[] = {{"changing lane", 2, CZMCar::kStateOnSlot}, {"off the slot", 1, CZMCar::kStateCrashed}};
  for (const auto& c : cases) {
    car->wantedLane = c.wanted;
    car->carState = c.state;
    car->throttle = 0.5f;
    driver->actionTimer = 0.0f;
    ThinkAt(driver, 10);
    EXPECT_EQ(car->throttle, 0.5f) << c.what;
    EXPECT_EQ(driver->actionTimer, 0.0f) << c.what;
  }
}

TEST_F(CarAIDriveTest, AverageSpeedConfidenceAndLookAhead) {
  const struct {
    f32 speed, aim, a, k, frames, expected;
  } table[] = {
      {6.0f, 5.0f, 0.1f, 0.01f, 10.0f, 6.0f},      // already at the aim
      {2.0f, 5.0f, 0.1f, 0.01f, 1.0f, 2.0f},       // T 1: the speed itself
      {1.0f, 5.0f, 0.1f, 0.01f, 3.0f, 1.03f},      // (2 u + w) / 3
      {4.95f, 5.0f, 0.1f, 0.0f, 3.0f, 4.966667f},  // capped at the aim
  };
  for (const auto& row : table) {
    EXPECT_NEAR(CZMPluginCarAI::GetAverageSpeed(row.speed, row.aim, row.a, row.k, row.frames), row.expected, 1e-5f)
        << row.speed << " " << row.frames;
  }
  // An endless look-ahead is cut at 600 frames.
  EXPECT_NEAR(CZMPluginCarAI::GetAverageSpeed(0.0f, 5.0f, 1.0f, 0.0f, INFINITY), (599.0f * 5.0f - 15.0f) / 600.0f,
              1e-3f);

  CZMPluginCarAI* driver = Driver(0.1f, 0.0f);
  CZMCar* car = CarOf(driver);
  const struct {
    u32 cars;
    s32 places;
    f32 confidence, expected;
  } handicaps[] = {
      {4, 3, 0.925f, 0.855625f},
      {4, -2, 0.925f, 0.97125f},
      {0, 3, 0.925f, 0.925f},
      {4, 0, 0.0f, 0.01f},
  };
  CZMPickUpGlobalSetup::raceHandicapFactor = 0.1f;
  for (const auto& row : handicaps) {
    g_driveCarCount = row.cars;
    car->handicapPlaces = row.places;
    driver->confidence = row.confidence;
    EXPECT_NEAR(driver->GetEffectiveConfidence(car), row.expected, 1e-6f) << row.cars << " " << row.places;
  }
  // Four drivers: dt 4 and T = 4 + (reaction + delay) / confidence.
  for (s32 i = 0; i < 3; ++i) CZMPluginCarAI::Create(car);
  g_driveCarCount = 0;
  driver->confidence = 0.925f;
  CZMPluginCarAI::Context context;
  ASSERT_TRUE(driver->MakeContext(car, 4.0f, &context));
  EXPECT_NEAR(context.lookAhead, 4.0f + 2.0f / 0.925f, 1e-5f);
  EXPECT_EQ(context.carLength, 4.0f);
}

TEST_F(CarAIDriveTest, DominantLaneAttribute) {
  // Piece 1 lane 0 runs into piece 2 lane 3; piece 3 ends open.
  const struct {
    const char* what;
    s32 first, second;  // piece 1 lane 0, piece 2 lane 3
    s32 piece;
    f32 where, distance;
    s32 expected;
  } table[] = {
      {"6 boost, 4 none", 3, 2, 1, 0.94f, 10.0f, 3},          {"5 and 5: the lower", 3, 2, 1, 0.9375f, 12.5f, 2},
      {"into an end lane", 3, 1, 1, 0.95f, 10.0f, 1},         {"on an end lane", 1, 2, 1, 0.5f, 1.0f, 1},
      {"within the piece", 4, 1, 1, 0.5f, 10.0f, 4},          {"behind: a lane lock", 5, 2, 2, 0.01f, -3.0f, 5},
      {"not finite: nothing counted", 6, 2, 1, 0.5f, NAN, 0},
  };
  for (const auto& row : table) {
    Piece(1)->SetLaneAttribute(0, row.first);
    Piece(2)->SetLaneAttribute(3, row.second);
    const s32 lane = row.piece == 1 ? 0 : 3;
    EXPECT_EQ(CZMPluginCarAI::GetDominantLaneAttribute(Piece(row.piece), lane, row.where, row.distance), row.expected)
        << row.what;
  }
  // Off the open end of piece 3.
  EXPECT_EQ(CZMPluginCarAI::GetDominantLaneAttribute(Piece(3), 0, 0.9f, 20.0f), 1);
}

TEST_F(CarAIDriveTest, ObjectsAheadAndAlongsideChangeTheScores) {
  CZMPluginCarAI* driver = Driver(0.1f, 1.0f);
  CZMCar* car = CarOf(driver);
  car->speed = 2.0f;
  driver->aggression = 50.0f;
  Evaluate(driver);
  const std::vector<f32> plain = CZMPluginCarAI::GetLanes().score;
  EXPECT_FALSE(CZMPluginCarAI::GetLanes().shieldWish);

  // A present pick-up 20 ahead on the car's lane: 500 x 4 / 20, nothing
  // held; holding a shield: (100 + 50) x 4 / 20 and the wish for it.
  CZMPickUp* pickUp = MakePickUp(CZMPickUp::kPickUp, 0.3f, 1.0f);
  Evaluate(driver);
  EXPECT_NEAR(Score(1) - plain[1], 100.0f, 1e-3f);
  EXPECT_EQ(Score(0), plain[0]);
  driver->noticedPickUp = 5;
  Evaluate(driver);
  EXPECT_NEAR(Score(1) - plain[1], 30.0f, 1e-3f);
  EXPECT_TRUE(CZMPluginCarAI::GetLanes().shieldWish);
  driver->noticedPickUp = 0;
  delete pickUp;

  // A car alongside within one car length, unshielded, with the meter
  // charged: + aggression, the barge flag on an even draw only.
  CZMCar* other = MakeCar(0.12f, 2.0f);
  car->meter = 45.0f;
  for (const auto& [draw, barge] : {std::pair{0, 1}, std::pair{1, 0}}) {
    DriveDraws({draw});
    Evaluate(driver);
    EXPECT_NEAR(Score(2) - plain[2], 50.0f, 1e-3f) << draw;
    EXPECT_EQ(CZMPluginCarAI::GetLanes().barge[2], barge) << draw;
  }
  // Shielded, it is only something to close in on.
  other->shieldTimer = 100.0f;
  Evaluate(driver);
  EXPECT_EQ(CZMPluginCarAI::GetLanes().barge[2], 0);
  EXPECT_LT(Score(2), plain[2]);
}

TEST_F(CarAIDriveTest, EndLanesEqualScoresAndASlowLane) {
  // Piece 1 lane 1 runs into piece 2 lane 2, an end lane 3 units ahead.
  CZMPluginCarAI* driver = Driver(0.97f, 1.0f);
  CZMCar* car = CarOf(driver);
  car->speed = 2.0f;
  Piece(2)->SetLaneAttribute(2, CZMCar::kLaneEnd);
  const s32 best = Evaluate(driver);

  EXPECT_EQ(Score(1), -1.0f);
  // Lanes 0 and 2 are one lane away on a straight: equal, the lower best.
  EXPECT_EQ(Score(0), Score(2));
  EXPECT_GT(Score(0), Score(3));
  EXPECT_EQ(best, 0);

  // A slow lane 0 halves the average speed for lane 1: an end at 0.75 of
  // lane 1's window is then out of reach.
  car->speed = car->topSpeed;  // the average speed is the speed
  CZMPluginCarAI::Context context;
  ASSERT_TRUE(driver->MakeContext(car, 1.0f, &context));
  const f32 window = context.averageSpeed * context.lookAhead;
  car->PlaceOnTrack(Piece(1), 1.0f, 1.0f - 0.75f * window / 100.0f);
  car->speed = car->topSpeed;  // placing stops the car
  Evaluate(driver);

  EXPECT_EQ(Score(1), -1.0f);
  Piece(1)->SetLaneAttribute(0, CZMCar::kLaneSlow);
  Evaluate(driver);
  EXPECT_NE(Score(1), -1.0f);
}

// The lane choice and the throttle over scores the test puts in.
TEST_F(CarAIDriveTest, LaneChoice) {
  CZMPluginCarAI* driver = Driver(0.1f, 0.0f, "actionDelay 2");
  CZMCar* car = CarOf(driver);
  const struct {
    std::vector<f32> scores;
    s32 current;
    f32 throttle, laneLock;
    s32 bargeLane, draw;
    s32 wanted;
    bool blocked;
    f32 timer;
    f32 throttleAfter;
    s32 bargeRequest;
  } table[] = {
      {{900, 800, 1200}, 0, 0.5f, 0, -1, 1, 0, false, 0, 0.5f, 0},
      {{900, 950, 1200}, 0, 0.5f, 0, -1, 1, 1, false, 2, 0.5f, 0},
      {{-1, 500, 200}, 0, 0.5f, 0, -1, 1, 1, false, 2, 0.5f, 0},
      {{-1, -1, -1}, 0, 0.5f, 0, -1, 1, 0, true, 2, 0.0f, 0},
      {{900, 950, 1200}, 0, 0.5f, 10, -1, 1, 0, false, 0, 0.5f, 0},
      {{-1, 950, 1200}, 0, 0.5f, 10, -1, 1, 0, true, 2, 0.0f, 0},
      {{900, 950, 1200}, 0, 0.0f, 0, -1, 1, 0, false, 0, 0.0f, 0},
      {{950, 900, 800, 1200}, 1, 0.5f, 0, -1, 1, 0, false, 2, 0.5f, 0},
      {{900, 950, 1200}, 0, 0.5f, 0, 1, 0, 1, false, 4, 0.5f, 1},
      {{900, 950, 1200}, 0, 0.5f, 0, 1, 1, 1, false, 4, 0.5f, 0},
  };
  for (std::size_t row = 0; row < std::size(table); ++row) {
    const auto& c = table[row];
    const s32 count = static_cast<s32>(c.scores.size());
    CZMPluginCarAI::Lanes& lanes = CZMPluginCarAI::GetLanes();
    lanes.Reset(count, 10.0f);
    // Every lane's target is the throttle the car has, so that the
    // throttle step changes it only when the car is blocked.
    for (s32 i = 0; i < count; ++i) {
      lanes.score[std::size_t(i)] = c.scores[std::size_t(i)];
      lanes.target[std::size_t(i)] = c.throttle * car->topSpeed;
    }
    if (c.bargeLane >= 0) lanes.barge[std::size_t(c.bargeLane)] = 1;
    s32 best = 0;
    for (s32 i = 1; i < count; ++i) {
      if (c.scores[std::size_t(i)] > c.scores[std::size_t(best)]) best = i;
    }
    car->PlaceOnTrack(Piece(1), f32(c.current), 0.1f);
    car->wantedLane = c.current;
    car->throttle = c.throttle;
    car->laneLockTimer = c.laneLock;
    car->bargeRequest = 0;
    driver->actionTimer = 0.0f;
    DriveDraws({c.draw, 50});
    const bool blocked = driver->ChooseLane(car, c.current, count, best);
    driver->SetThrottle(car, blocked, c.current, car->topSpeed, car->topSpeed);
    EXPECT_EQ(car->wantedLane, c.wanted) << "row " << row;
    EXPECT_EQ(blocked, c.blocked) << "row " << row;
    EXPECT_EQ(driver->actionTimer, c.timer) << "row " << row;
    EXPECT_NEAR(car->throttle, c.throttleAfter, 1e-6f) << "row " << row;
    EXPECT_EQ(car->bargeRequest, c.bargeRequest) << "row " << row;
  }
  // A lane-lock lane under the car holds it as the timer does.
  car->PlaceOnTrack(Piece(1), 0.0f, 0.1f);
  car->wantedLane = 0;
  car->laneLockTimer = 0.0f;
  Piece(1)->SetLaneAttribute(0, CZMCar::kLaneLock);
  CZMPluginCarAI::GetLanes().Reset(3, 10.0f);
  CZMPluginCarAI::GetLanes().score = {900, 950, 1200};
  EXPECT_FALSE(driver->ChooseLane(car, 0, 3, 2));
  EXPECT_EQ(car->wantedLane, 0);
}

TEST_F(CarAIDriveTest, ThrottleForTheLowerTarget) {
  CZMPluginCarAI* driver = Driver(0.1f, 0.0f);
  CZMCar* car = CarOf(driver);
  car->wantedLane = 1;
  const struct {
    f32 current, wanted;
    bool slow;
    f32 shake;
    s32 draw;
    f32 expected;
  } table[] = {
      {3.0f, 2.0f, false, 0.0f, 7, 0.4f}, {3.0f, 2.0f, true, 0.0f, 7, 0.8f},  {3.0f, 2.0f, false, 0.2f, 99, 0.498f},
      {3.0f, 2.0f, false, 0.2f, 0, 0.3f}, {6.0f, 6.0f, false, 0.0f, 7, 0.9f}, {0.0f, 6.0f, false, 0.2f, 0, 0.0f},
  };
  for (const auto& row : table) {
    CZMPluginCarAI::Lanes& lanes = CZMPluginCarAI::GetLanes();
    lanes.Reset(4, 7.5f);
    lanes.target[0] = row.current;
    lanes.target[1] = row.wanted;
    Piece(1)->SetLaneAttribute(0, row.slow ? CZMCar::kLaneSlow : 2);
    driver->throttleFingerShake = row.shake;
    driver->actionTimer = 0.0f;
    car->throttle = -1.0f;
    DriveDraws({row.draw});
    driver->SetThrottle(car, false, 0, 4.5f, 5.0f);
    EXPECT_NEAR(car->throttle, row.expected, 1e-6f) << row.current << " " << row.shake << " " << row.draw;
    EXPECT_EQ(driver->actionTimer, driver->actionDelay);
  }
}

TEST_F(CarAIDriveTest, PickUpUse) {
  CZMPluginCarAI* driver = Driver(0.5f, 1.0f, "reactionTime 10 actionDelay 3");
  CZMCar* car = CarOf(driver);
  CZMCharge* charge = MakeCharge();
  const struct {
    const char* what;
    s32 kind;
    s32 fire, use, place;
    f32 throttle;
    bool wish;
    f32 shieldTimer;
    s32 draw;
    bool used;
    const char* event;  // the car event told, or ""
  } table[] = {
      {"charge at a target", 1, 1, 0, 1, 0.5f, false, 0, 30, true, "Missile"},
      {"charge behind, leading, standing", 1, 0, 1, 0, 0.0f, false, 0, 30, true, "Missile"},
      {"charge behind, not leading", 1, 0, 1, 1, 0.0f, false, 0, 30, false, ""},
      {"charge behind, moving", 1, 0, 1, 0, 0.5f, false, 0, 30, false, ""},
      {"lane lock, roll passes", 2, 0, 0, 0, 0.5f, false, 0, 30, true, "LaneLockUsed"},
      {"lane lock, roll fails", 2, 0, 0, 0, 0.5f, false, 0, 9, false, ""},
      {"spike with a reason", 4, 0, 1, 0, 0.5f, false, 0, 30, true, ""},
      {"spike, roll fails", 4, 0, 1, 0, 0.5f, false, 0, 9, false, ""},
      {"spike without a reason", 4, 0, 0, 0, 0.5f, false, 0, 30, false, ""},
      {"shield wished", 5, 0, 0, 0, 0.5f, true, 0, 30, true, ""},
      {"shield still up", 5, 0, 0, 0, 0.5f, true, 5, 30, false, ""},
      {"shield not wished", 5, 0, 0, 0, 0.5f, false, 0, 30, false, ""},
      {"jump: thrown away", 6, 0, 0, 0, 0.5f, false, 0, 30, true, "PickUpDiscarded"},
      {"boost on the open straight", 3, 0, 0, 0, 0.5f, false, 0, 30, true, "Boost"},
  };
  for (const auto& row : table) {
    CZMPluginCarAI::Context context;
    ASSERT_TRUE(driver->MakeContext(car, 1.0f, &context));
    CZMPluginCarAI::Lanes& lanes = CZMPluginCarAI::GetLanes();
    lanes.Reset(4, context.boostCap);
    lanes.fire[1] = row.fire;
    lanes.use[1] = row.use;
    lanes.shieldWish = row.wish;
    g_drivePlace = static_cast<u32>(row.place);
    g_driveCarCount = 4;
    car->throttle = row.throttle;
    car->shieldTimer = row.shieldTimer;
    car->boostTimer = 0;
    car->heldPickUp = row.kind;
    driver->noticedPickUp = row.kind;
    driver->actionTimer = 0.0f;
    chargetest::g_events.clear();
    DriveDraws({row.draw});
    driver->HandlePickUp(context);
    EXPECT_EQ(car->heldPickUp, row.used ? 0 : row.kind) << row.what;
    EXPECT_EQ(driver->noticedPickUp, row.used ? 0 : row.kind) << row.what;
    EXPECT_EQ(driver->actionTimer, row.used ? 3.0f : 0.0f) << row.what;
    const std::string told = chargetest::g_events.empty() ? "" : chargetest::g_events.front();
    EXPECT_EQ(told, row.event) << row.what;
    if (row.kind == 1 && row.used) {
      // Forward at a target, backward from the lead.
      EXPECT_EQ(charge->speed > 0.0f, row.fire == 1) << row.what;
      charge->Finish();
    }
  }
}

TEST_F(CarAIDriveTest, ANewPickUpIsActedOnAfterTheNoticingDelay) {
  CZMPluginCarAI* driver = Driver(0.1f, 1.0f, "reactionTime 2 actionDelay 3");
  CZMCar* car = CarOf(driver);
  car->throttle = 1.0f;  // what the driver sets on the open straight
  car->heldPickUp = 6;
  DriveDraws({30});
  // Noticed at the first think: 2 x 2 + 3 frames, then thrown away.
  ThinkAt(driver, 1);
  EXPECT_EQ(driver->noticedPickUp, 6);
  EXPECT_EQ(driver->actionTimer, 7.0f);
  for (u32 frame = 2; frame <= 7; ++frame) ThinkAt(driver, frame);
  EXPECT_EQ(car->heldPickUp, 6);
  ThinkAt(driver, 8);
  EXPECT_EQ(car->heldPickUp, 0);
  EXPECT_EQ(driver->noticedPickUp, 0);
}

// Scenes that would divide by zero, walk for ever or index past the lane
// results: each think ends, and no score that is not finite is chosen.
TEST_F(CarAIDriveTest, FaultsEndTheThink) {
  const struct {
    const char* what;
    std::string driver, handling;
    f32 lane, where;
    bool pickUpAtTheCar;
    bool decides;
  } table[] = {
      {"confidence 0", "confidence 0", "carhandlingparam carh_drag, 0.01", 1.0f, 0.1f, false, true},
      {"no drag", "", "carhandlingparam carh_drag, 0 carhandlingparam carh_dragc, 0", 1.0f, 0.1f, false, true},
      {"lane coordinate 5.2", "", "carhandlingparam carh_drag, 0.01", 5.2f, 0.1f, false, false},
      {"lane 5 of four", "", "carhandlingparam carh_drag, 0.01", 5.0f, 0.1f, false, false},
      {"pick-up at distance 0", "", "carhandlingparam carh_drag, 0.01", 1.0f, 0.3f, true, true},
  };
  for (const auto& row : table) {
    CZMPluginCarAI* driver = Driver(row.where, 1.0f, row.driver, row.handling);
    CZMCar* car = CarOf(driver);
    car->laneCoord = row.lane;
    car->wantedLane = static_cast<s32>(row.lane);
    car->speed = 2.0f;
    car->throttle = 0.25f;
    CZMPickUp* pickUp = row.pickUpAtTheCar ? MakePickUp(CZMPickUp::kPickUp, row.where, row.lane) : nullptr;
    CZMPluginCarAI::GetLanes().Reset(0, 0.0f);
    DriveDraws({30});
    ThinkAt(driver, 0);
    const CZMPluginCarAI::Lanes& lanes = CZMPluginCarAI::GetLanes();
    for (f32 score : lanes.score) EXPECT_TRUE(std::isfinite(score)) << row.what;
    for (f32 target : lanes.target) EXPECT_FALSE(std::isnan(target)) << row.what;
    EXPECT_EQ(car->throttle != 0.25f, row.decides) << row.what;
    EXPECT_TRUE(std::isfinite(car->throttle)) << row.what;
    delete pickUp;
    delete car;
  }
}

}  // namespace

namespace {

constexpr f32 kRingPi = 3.14159265f;

// Closed two-lane rings: straights of 40 (type 220) and half turns of
// radius 20 (type 221), or pieces of no length (type 222); cars with
// drivers and their handling; the race's phases; frame step 1.0.
class CarAIRingTest : public tracktest::TrackWorldTest {
 protected:
  void SetUp() override {
    TrackWorldTest::SetUp();
    CZMPluginCarAI::ResetDriverCount();
    carHooks.emplace(ZMGetCarHooks());
    ZMCarHooks::Race& race = ZMGetCarHooks().race;
    race = ZMCarHooks::Race{};
    race.countdownPhase = [] { return kDriveCountdown; };
    race.racingPhase = [] { return kDriveRacing; };
    race.previewPhase = [] { return kDrivePreview; };
    CZMPickUpGlobalSetup::ResetTuning();
    OSSeedRandom(11);
    CMAVONDLInterface* ndl = CMAVONDLInterface::Get();
    ndl->scaledFrameSteps = 1.0f;
    ndl->frameTime = 1.0f / 60.0f;
    ndl->paused = 0;
    ndl->frameCounter = 0;
  }
  void TearDown() override {
    CZMPickUpGlobalSetup::ResetTuning();
    carHooks.reset();
    TrackWorldTest::TearDown();
    CZMPluginCarAI::ResetDriverCount();
  }

  static std::string TwoLaneType(s32 id, f32 turn, f32 length, f32 radius) {
    tracktest::PieceSpec spec;
    spec.id = id;
    spec.lanes = 2;
    spec.angle = NiPoint3(0.0f, 0.0f, turn);
    spec.length = NiPoint3(0.0f, length, 0.0f);
    spec.radius = NiPoint3(0.0f, 0.0f, radius);
    return tracktest::PieceScript(spec);
  }
  // Type 222: two lanes of no length (no model can be built for it).
  static std::string NoLengthType() {
    tracktest::PieceSpec spec;
    spec.id = 222;
    spec.lanes = 2;
    spec.length = NiPoint3(0.0f, 0.0f, 0.0f);
    spec.model = "";
    return tracktest::PieceScript(spec);
  }
  // Pieces 1..n of the types in a ring, each lane into the same lane.
  void Ring(const std::vector<s32>& types) {
    ReadTrack(TwoLaneType(220, 0.0f, 40.0f, 0.0f) + TwoLaneType(221, kRingPi, 0.0f, 20.0f) + NoLengthType());
    std::string text;
    const s32 n = static_cast<s32>(types.size());
    for (s32 i = 0; i < n; ++i) {
      text += "class CZMTrackPieceInstance{ id " + std::to_string(i + 1) + " trackpieceid " +
              std::to_string(types[std::size_t(i)]);
      for (s32 lane = 0; lane < 2; ++lane) {
        text += " tracklaneto " + std::to_string(lane) + ", " + std::to_string(i + 2 <= n ? i + 2 : 1) + ", " +
                std::to_string(lane);
      }
      text += " }\n";
    }
    ReadTrack(text);
    manager->Rebuild(0);
    manager->Number();
  }
  // The oval: straight, half turn, straight, half turn.
  void Oval() {
    Ring({220, 221, 220, 221});
    ASSERT_TRUE(tracktest::ErrorLog.empty()) << Errors();
  }
  // A car with the handling on a piece, with a driver unless told not to.
  CZMCar* Car(const std::string& handling, s32 pieceId, f32 lane, f32 where, bool driven = true) {
    zmtest::ReadScript("class CZMCar{ node " + handling + (driven ? " class CZMPluginCarAI{ }" : "") + " }", world);
    auto* car = static_cast<CZMCar*>(world->Last());
    car->id = ++carIds;
    car->topSpeed = car->handling[CZMCar::kTopSpeed];
    car->startBoostWindow = 0;
    car->PlaceOnTrack(Piece(pieceId), lane, where);
    return car;
  }
  static CZMPluginCarAI* DriverOf(CZMCar* car) {
    return static_cast<CZMPluginCarAI*>(car->FindChildByClass(CZMPluginCarAI::ms_classId));
  }
  // One race frame: every driver thinks, then every car steps.
  static void RaceFrame(const std::vector<CZMCar*>& cars, u32 frame) {
    CMAVONDLInterface::Get()->frameCounter = frame;
    for (CZMCar* car : cars) {
      if (CZMPluginCarAI* driver = DriverOf(car)) driver->Think(kDriveRacing);
    }
    for (CZMCar* car : cars) car->Update(kDriveRacing);
  }

  s32 carIds = 0;
  std::optional<zmtest::HooksGuard<ZMCarHooks>> carHooks;
};

// Handling whose bends are slower than the top speed. The slide is damped
// enough not to swing past its steady angle, which the cornering limit
// describes (with the default damping it overshoots by a quarter, and a
// car held just under the limit still slides off).
const std::string kRingHandling =
    "carhandlingparam carh_topspeed, 4 carhandlingparam carh_acceleration, 0.1 "
    "carhandlingparam carh_drag, 0.01 carhandlingparam carh_dragc, 0.01 carhandlingparam carh_slideamount, 30 "
    "carhandlingparam carh_slidedampening, 10";

TEST_F(CarAIRingTest, LowestSpeedLimitAhead) {
  Oval();
  CZMCar* car = Car(kRingHandling, 1, 0.0f, 0.5f, false);
  const f32 bend = car->GetSpeedLimitAt(Piece(2), 0.0f, 0.0f);
  ASSERT_LT(bend, 10000.0f);
  const f32 inBend = car->GetSpeedLimitAt(Piece(2), 0.0f, 0.5f);
  const struct {
    const char* what;
    s32 piece;
    f32 where, distance, expected;
  } table[] = {
      {"distance 0 in the bend", 2, 0.5f, 0.0f, inBend},    {"on the straight", 1, 0.1f, 12.0f, 10000.0f},
      {"short of the bend", 1, 0.5f, 19.0f, 10000.0f},      {"the bend's start counted", 1, 0.5f, 21.0f, bend},
      {"not finite: at the point", 1, 0.5f, NAN, 10000.0f},
  };
  for (const auto& row : table) {
    EXPECT_EQ(CZMPluginCarAI::GetLowestSpeedLimitAhead(car, Piece(row.piece), 0.0f, row.where, row.distance),
              row.expected)
        << row.what;
  }
  // Round and round: a huge distance ends.
  EXPECT_LE(CZMPluginCarAI::GetLowestSpeedLimitAhead(car, Piece(1), 0.0f, 0.5f, 1e30f), bend);
}

TEST_F(CarAIRingTest, BoostKeptWithABendWithinReach) {
  Oval();
  CZMCar* car = Car(kRingHandling, 1, 0.0f, 0.1f);
  CZMPluginCarAI* driver = DriverOf(car);
  CZMPluginCarAI::Context context;
  ASSERT_TRUE(driver->MakeContext(car, 1.0f, &context));
  CZMPluginCarAI::GetLanes().Reset(2, context.boostCap);
  car->heldPickUp = 3;
  driver->noticedPickUp = 3;
  driver->HandlePickUp(context);
  EXPECT_EQ(car->heldPickUp, 3);
  EXPECT_EQ(car->boostTimer, 0);
}

// A ring of lanes of no length, a car on it: every walk ends.
TEST_F(CarAIRingTest, ARingOfNoLengthEnds) {
  Ring({222, 222, 222});
  CZMCar* car = Car(kRingHandling, 1, 0.0f, 0.5f);
  EXPECT_EQ(CZMPluginCarAI::GetDominantLaneAttribute(Piece(1), 0, 0.5f, 50.0f),
            CZMPluginCarAI::GetDominantLaneAttribute(Piece(1), 0, 0.5f, 50.0f));
  EXPECT_EQ(CZMPluginCarAI::GetLowestSpeedLimitAhead(car, Piece(1), 0.0f, 0.5f, 50.0f), 10000.0f);
  car->throttle = 0.25f;
  DriverOf(car)->Think(kDriveRacing);
  for (f32 score : CZMPluginCarAI::GetLanes().score) EXPECT_TRUE(std::isfinite(score));
}

TEST_F(CarAIRingTest, DrivenCarsLapTheRingAndStayOnTheSlot) {
  Oval();
  std::vector<CZMCar*> cars;
  for (s32 i = 0; i < 4; ++i) cars.push_back(Car(kRingHandling, 1 + 2 * (i / 2), f32(i % 2), 0.2f + 0.4f * f32(i / 2)));
  std::vector<f32> standing(cars.size(), 0.0f);
  bool done = false;
  u32 frame = 0;
  for (; frame < 20000 && !done; ++frame) {
    RaceFrame(cars, frame);
    done = true;
    for (std::size_t i = 0; i < cars.size(); ++i) {
      ASSERT_EQ(cars[i]->carState, CZMCar::kStateOnSlot) << "car " << i << " frame " << frame;
      // After the start no car stands for long.
      standing[i] = cars[i]->speed < 0.01f ? standing[i] + 1.0f : 0.0f;
      EXPECT_LT(standing[i], 120.0f) << "car " << i << " frame " << frame;
      done = done && cars[i]->GetLapCount() > 3;
    }
  }
  EXPECT_TRUE(done) << "after " << frame << " frames";

  // The same handling at full throttle leaves the slot in the first bend.
  for (CZMCar* car : cars) delete car;
  CZMCar* flat = Car(kRingHandling, 3, 0.0f, 0.2f, false);
  bool off = false;
  CZMTrackPieceInstance* where = nullptr;
  for (u32 i = 0; i < 600 && !off; ++i) {
    flat->throttle = 1.0f;
    where = flat->GetTrackPiece();
    flat->Update(kDriveRacing);
    off = flat->carState != CZMCar::kStateOnSlot;
  }
  EXPECT_TRUE(off);
  EXPECT_EQ(where, Piece(4));
}

}  // namespace

namespace {

// A driven car standing at speed 0 a unit behind something on its lane, as
// a barrier's bump or a car stopping ahead leaves it; the driver thinks and
// the car and the objects step as in a race (the C runtime's draws).
class CarAIBlockedTest : public CarAIDriveTest {
 protected:
  void SetUp() override {
    CarAIDriveTest::SetUp();
    OSSetRandomSource(nullptr);
    OSSeedRandom(7);
  }
  // Race frames from `from`: the driver thinks, the car and the objects
  // step; the frame at which the car is past 0.55 of piece 1 (or off it),
  // or from + frames.
  static u32 RunUntilPast(CZMCar* car, const std::vector<CZMTrackObject*>& objects, u32 from, u32 frames) {
    auto* driver = static_cast<CZMPluginCarAI*>(car->FindChildByClass(CZMPluginCarAI::ms_classId));
    for (u32 frame = from; frame < from + frames; ++frame) {
      CMAVONDLInterface::Get()->frameCounter = frame;
      driver->Think(kDriveRacing);
      car->PreStage1(kDriveRacing);
      for (CZMTrackObject* object : objects) object->PreStage1(kDriveRacing);
      if (car->GetTrackPiece() != Piece(1) || car->fraction > 0.55f) return frame;
    }
    return from + frames;
  }
};

TEST_F(CarAIBlockedTest, AStandingCarLeavesABlockedLaneOrWaitsUntilOneClears) {
  enum Blocker { kBarrier, kStandingCar, kBarrierOnALaneLock };
  const struct {
    const char* what;
    Blocker blocker;
  } cases[] = {
      {"a barrier, the other lanes free", kBarrier},
      {"a standing car, the other lanes free", kStandingCar},
      {"a barrier on a lane-lock lane: no lane to take", kBarrierOnALaneLock},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Piece(1)->SetLaneAttribute(1, c.blocker == kBarrierOnALaneLock ? CZMCar::kLaneLock : 2);
    CZMTrackObject* blocker = nullptr;
    if (c.blocker == kStandingCar) {
      blocker = MakeCar(0.5f, 1.0f);
    } else {
      blocker = MakePickUp(CZMPickUp::kObstacle, 0.5f, 1.0f);
    }
    CZMCar* car = CarOf(Driver(0.45f, 1.0f));
    car->startBoostWindow = 0;
    u32 frame = 0;
    if (c.blocker == kBarrierOnALaneLock) {
      // It waits behind the barrier, on its slot, for ten seconds...
      frame = RunUntilPast(car, {blocker}, 0, 600);
      EXPECT_EQ(frame, 600u);
      EXPECT_EQ(car->GetTrackPiece(), Piece(1));
      EXPECT_LT(car->fraction, 0.5f);
      EXPECT_EQ(car->carState, CZMCar::kStateOnSlot);
      // ...and goes once the barrier is down.
      static_cast<CZMPickUp*>(blocker)->SetActive(false);
    }
    const u32 start = frame;
    frame = RunUntilPast(car, {blocker}, start, 600);
    EXPECT_LT(frame - start, 180u) << "past after " << frame - start << " frames";
    EXPECT_EQ(car->carState, CZMCar::kStateOnSlot);
    ClearObjects();
  }
}

}  // namespace
