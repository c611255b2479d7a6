#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "NiMain/NiNode.h"
#include "NiMain/NiTriShape.h"
#include "engine/Game/MAVOGameTriangleEmitter.h"
#include "engine/Game/amavogameparticleemitter.h"
#include "engine/Game/mavogameworld.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/CarAI/czmplugincarai.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/TrackObject/CZMPickUp.h"
#include "game/TrackObject/CZMPickUpGlobalSetup.h"
#include "game/cars/czmplugincarpcont.h"
#include "game/cars/zmcar.h"
#include "platform/os/OSRandom.h"
#include "tests/game/TrackManager/track_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

using tracktest::ErrorLog;
using tracktest::PieceSpec;
using tracktest::TrackTest;

constexpr f32 kMotionHalfPi = 1.57079633f;
constexpr u32 kMotionRacing = 0x7A000001u;

u32 MotionRacingPhase() { return kMotionRacing; }

// Records the events its car sends (through the car-event trace).
class MotionEventSink : public CMAVOKelScript {
 public:
  MotionEventSink(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
      : CMAVOKelScript(parent, registration) {}
  s32 Count(s32 id) const { return static_cast<s32>(std::count(events.begin(), events.end(), id)); }
  std::vector<s32> events;
};

// The running order the handicap and the re-slot read: places by car id.
std::vector<u32> g_motionPlaces;
u32 MotionRankedCount() { return static_cast<u32>(g_motionPlaces.size()); }
u32 MotionPosition(u32 carId) { return carId >= 1 && carId <= g_motionPlaces.size() ? g_motionPlaces[carId - 1] : 0; }
s32 g_motionRaceType = 0;
int g_motionFreeForAll = 0;

// Random values a test hands out in order.
std::vector<s32> g_motionRandom;
std::size_t g_motionRandomNext = 0;
s32 MotionRandom() { return g_motionRandom[g_motionRandomNext++ % g_motionRandom.size()]; }
void MotionSetRandom(std::vector<s32> values) {
  g_motionRandom = std::move(values);
  g_motionRandomNext = 0;
  OSSetRandomSource(MotionRandom);
}

// Generated tracks of four-lane pieces under a manager in a race world, and
// cars read from car scripts.
class CZMCarMotionTest : public tracktest::TrackWorldTest {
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
    race.racingPhase = MotionRacingPhase;
    race.raceType = [] { return g_motionRaceType; };
    race.freeForAll = [] { return g_motionFreeForAll; };
    g_motionPlaces.clear();
    g_motionRaceType = 0;
    g_motionFreeForAll = 0;
    ZMGetCarHooks().traceCarEvent = [](CZMCar* car, s32 eventId) {
      if (MotionEventSink* sink = Sink(car)) sink->events.push_back(eventId);
    };
    savedMagnet = CZMPickUpGlobalSetup::magnetGMod;
    savedHandicap = CZMPickUpGlobalSetup::raceHandicapFactor;
    savedPropagateVelocity = NiAVObject::ms_bPropagateVelocity;
  }
  void TearDown() override {
    NiAVObject::ms_bPropagateVelocity = savedPropagateVelocity;
    OSSetRandomSource(nullptr);
    CZMPickUpGlobalSetup::magnetGMod = savedMagnet;
    CZMPickUpGlobalSetup::raceHandicapFactor = savedHandicap;
    carHooks.reset();
    TrackWorldTest::TearDown();
  }

  // 200 a straight of 10, 201 a left quarter turn, 202 a right quarter
  // turn; then pieces 1..n of them, linked lane by lane, rebuilt.
  void Chain(const std::vector<s32>& types, bool closed) {
    ReadTrack(FourLaneType(200, {0, 0, 0}, {0, 10, 0}, {0, 0, 0}) +
              FourLaneType(201, {0, 0, kMotionHalfPi}, {0, 0, 0}, {0, 0, 20}) +
              FourLaneType(202, {0, 0, -kMotionHalfPi}, {0, 0, 0}, {0, 0, 20}));
    ReadChain(types, closed);
    ASSERT_TRUE(ErrorLog.empty()) << Errors();
  }
  // A loop of two straights and two half turns.
  void ReadLoop() { Chain({200, 201, 201, 200, 201, 201}, true); }
  // A hump: a straight of 10, a rise over 32 easing in and out (as the
  // sample pieces do), the same fall, two straights (pieces 1 to 5).
  void ReadHumpTrack(f32 rise) {
    std::string types = FourLaneType(200, {0, 0, 0}, {0, 10, 0}, {0, 0, 0});
    for (const auto& [id, z] : {std::pair{203, rise}, std::pair{204, -rise}}) {
      PieceSpec spec;
      spec.id = id;
      spec.lanes = 4;
      spec.length = NiPoint3(0.0f, 32.0f, z);
      spec.flags = 3;
      types += tracktest::PieceScript(spec);
    }
    ReadTrack(types);
    ReadChain({200, 203, 204, 200, 200}, false);
    ASSERT_TRUE(ErrorLog.empty()) << Errors();
  }
  // Turns a placed piece's model (its lane frames follow).
  static void Turn(CZMTrackPieceInstance* p, const NiMatrix3& rotation) {
    p->GetNode()->SetRotate(rotation);
    p->laneKeyFraction = -1.0f;
    p->frameKey = ZMSurfacePoint{-1.0f, -1.0f, -1.0f};
  }
  static NiMatrix3 Pitch(f32 angle) {
    NiMatrix3 m;
    m.MakeXRotation(angle);
    return m;
  }
  // A car read from its car script, with a model node and a sink for its
  // events; placed when a piece is given. Read under the test's top object,
  // or under the parent given.
  CZMCar* MakeCar(const std::string& script, CZMTrackPieceInstance* at = nullptr, f32 lane = 0.0f, f32 where = 0.5f,
                  CMAVOKel* parent = nullptr) {
    if (parent == nullptr) parent = top;
    zmtest::ReadScript("class CZMCar{ node " + script + " }", parent);
    auto* car = static_cast<CZMCar*>(parent->Last());
    car->id = ++carIds;
    car->topSpeed = car->handling[CZMCar::kTopSpeed];
    MAVO_NEW MotionEventSink(car, CMAVOKelRegistrationManager::Get()->GetRegistration(CMAVOKelScript::ms_classId));
    if (at != nullptr) car->PlaceOnTrack(at, lane, where);
    return car;
  }
  static MotionEventSink* Sink(CZMCar* car) {
    // The sink has the plain script class; world objects derive from it.
    return static_cast<MotionEventSink*>(car->FindChildByClassId(CMAVOKelScript::ms_classId));
  }
  static void Frame(CZMCar* car) { car->Update(kMotionRacing); }
  static NiPoint3 LanePoint(CZMTrackPieceInstance* p, f32 fraction, f32 lane) {
    return p->GetLanePointWorld(p->GetPiece()->GetLanePointBlended(fraction, lane));
  }

  f32 savedMagnet = 0.0f;
  f32 savedHandicap = 0.0f;
  u32 savedPropagateVelocity = 0;
  std::optional<zmtest::HooksGuard<ZMCarHooks>> carHooks;
  s32 carIds = 0;
};

TEST_F(CZMCarMotionTest, SpeedFromThrottleLaneAndSlope) {
  Chain({200, 200, 200}, false);
  // Piece 2 runs downhill (forward z -0.5), piece 3 uphill.
  Turn(Piece(2), Pitch(0.52359878f));
  Turn(Piece(3), Pitch(-0.52359878f));
  f32 zero = 0.5f;
  f32 lane0 = 0.0f;
  Piece(2)->GetLaneFrame(&zero, &lane0);
  ASSERT_NEAR(Piece(2)->laneForward.z, -0.5f, 1e-4f);
  CZMPickUpGlobalSetup::magnetGMod = 0.0f;
  const std::string quick =
      "carhandlingparam carh_acceleration, 0.1 carhandlingparam carh_drag, 0.01 carhandlingparam carh_dragc, 0.01 "
      "carhandlingparam carh_topspeed, 3";
  const std::string light = "carhandlingparam carh_dragc, 0.01 carhandlingparam carh_drag, 0.0";
  const struct {
    const char* name;
    s32 piece;
    s32 attribute;  // of the car's lane
    f32 speed, throttle;
    s32 boostTimer, barge;
    std::string script;
    f32 expected;
  } rows[] = {
      {"default handling holds 0.03 a frame from rest", 1, 2, 0.0f, 1.0f, 0, 0, "", 0.03f},
      {"and again from 0.03", 1, 2, 0.03f, 1.0f, 0, 0, "", 0.03f},
      {"full brake from 0 stays 0", 1, 2, 0.0f, -1.0f, 0, 0, "", 0.0f},
      {"full brake downhill stays 0", 2, 2, 0.0f, -1.0f, 0, 0, "", 0.0f},
      {"an uphill rolls the car back", 3, 2, 0.0f, 0.0f, 0, 0, light, -0.09f},
      {"drag stops a slow car, never reverses it", 1, 2, 0.04f, 0.0f, 0, 0, "", 0.0f},
      {"nor a slow car rolling back", 1, 2, -0.04f, 0.0f, 0, 0, "", 0.0f},
      {"boost level 1 drives without throttle", 1, 2, 0.0f, 0.0f, 10, 0, "", 0.045f},
      {"boost level 1 from a boost lane", 1, 3, 0.0f, 0.0f, 0, 0, "", 0.045f},
      {"boost level 2: boost timer on a boost lane", 1, 3, 0.0f, 0.0f, 10, 0, "", 0.09f},
      {"braking off a boost lane keeps the brake", 1, 2, 1.0f, -0.5f, 10, 0, "", 0.0f},
      {"braking on a boost lane drives", 1, 3, 1.0f, -0.5f, 10, 0, "", 0.09f},
      {"a slow lane halves the acceleration", 1, 4, 0.0f, 1.0f, 0, 0, "", 0.015f},
      {"downhill on a plain lane", 2, 2, 0.0f, 0.0f, 0, 0, light, 0.09f},
      {"a magnetic lane with magnetGMod 0 ignores the slope", 2, 6, 0.0f, 0.0f, 0, 0, light, 0.0f},
      {"the cap at half throttle: c = 3.1", 1, 2, 1.5f, 0.5f, 0, 0, quick, 1.55f},
      {"a barge request drives at 0.9", 1, 2, 0.0f, 1.0f, 0, 1, "", 0.03f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CZMTrackPieceInstance* at = Piece(row.piece);
    at->SetLaneAttribute(1, row.attribute);
    CZMCar* car = MakeCar(row.script, at, 1.0f);
    car->speed = row.speed;
    car->throttle = row.throttle;
    car->boostTimer = row.boostTimer;
    car->bargeRequest = row.barge;
    car->UpdateSpeed();
    EXPECT_NEAR(car->speed, row.expected, 1e-5f);
    EXPECT_NEAR(car->speedChange, row.expected - row.speed, 1e-5f);
    if (row.barge != 0) {
      EXPECT_FLOAT_EQ(car->throttle, row.throttle * 0.9f);
    }
    at->SetLaneAttribute(1, 2);
  }
}

TEST_F(CZMCarMotionTest, FullThrottleRoundALoop) {
  ReadLoop();
  CZMCar* car = MakeCar(
      "carhandlingparam carh_acceleration, 0.1 carhandlingparam carh_drag, 0.01 carhandlingparam carh_dragc, 0.01 "
      "carhandlingparam carh_topspeed, 3",
      Piece(1), 0.0f, 0.1f);
  // No start boost: the run measures the plain speed model.
  car->startBoostWindow = 0;
  f32 previous = 0.0f;
  f32 distance = car->GetTrackPiece()->GetTrackDistanceAt(car->fraction);
  for (s32 frame = 0; frame < 200; ++frame) {
    car->throttle = 1.0f;
    Frame(car);
    ASSERT_EQ(car->carState, CZMCar::kStateOnSlot) << frame;
    EXPECT_GT(car->speed, previous) << frame;
    EXPECT_LE(car->speed, 3.1f) << frame;
    const f32 now = car->GetTrackPiece()->GetTrackDistanceAt(car->fraction);
    // Along lane 0 the distance to the line falls by the distance driven
    // (except where the lap starts again).
    if (now < distance) {
      EXPECT_NEAR(distance - now, car->speed, 1e-3f) << frame;
    }
    distance = now;
    previous = car->speed;
  }
  EXPECT_NEAR(car->speed, 3.0f, 1e-3f);
  EXPECT_TRUE(ErrorLog.empty()) << Errors();

  // A boost lane on piece 4 drives the car past the cap; a slow lane on
  // piece 1 brakes it.
  Piece(4)->SetLaneAttribute(0, 3);
  Piece(1)->SetLaneAttribute(0, 4);
  f32 fastest = 0.0f;
  bool slowed = true;
  for (s32 frame = 0; frame < 120; ++frame) {
    const f32 before = car->speed;
    car->throttle = 1.0f;
    Frame(car);
    if (car->GetTrackPiece() == Piece(4)) fastest = std::max(fastest, car->speed);
    if (car->GetTrackPiece() == Piece(1) && car->fraction > 0.2f) slowed = slowed && car->speed < before;
  }
  EXPECT_GT(fastest, 3.01f);
  EXPECT_TRUE(slowed);
}

TEST_F(CZMCarMotionTest, HandicapOfComputerCars) {
  ZMCarHooks::Race& race = ZMGetCarHooks().race;
  race.rankedCarCount = MotionRankedCount;
  race.positionOfCar = MotionPosition;
  race.speedFactor = [](f32* factor) {
    *factor = 0.8f;
    return 1;
  };
  CZMPickUpGlobalSetup::raceHandicapFactor = 0.5f;
  // Cars 1 .. 5: two humans (ids 2 and 4), three computer cars.
  CZMCar* cars[5];
  for (s32 i = 0; i < 5; ++i) {
    cars[i] = MakeCar(i == 1 || i == 3 ? "class CZMPluginCarPCont{ }" : "class CZMPluginCarAI{ }");
  }
  const struct {
    const char* name;
    std::vector<u32> places;  // by car id
    s32 car;
    f32 handicap;
    f32 expected;
  } rows[] = {
      {"a player car", {0, 1, 2, 3, 4}, 1, 0.5f, 0.8f},
      {"a computer car ahead of the humans", {0, 2, 1, 3, 4}, 0, 0.5f, 0.8f * std::pow(5.0f / 7.0f, 0.5f)},
      {"a computer car behind the humans", {0, 1, 3, 2, 4}, 4, 0.5f, 0.8f * std::pow(8.0f / 5.0f, 0.5f)},
      {"a computer car among the humans", {0, 1, 2, 3, 4}, 2, 0.5f, 0.8f},
      {"no race status cars", {}, 0, 0.5f, 0.8f},
      {"raceHandicapFactor 0", {0, 2, 1, 3, 4}, 0, 0.0f, 0.8f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    g_motionPlaces = row.places;
    CZMPickUpGlobalSetup::raceHandicapFactor = row.handicap;
    EXPECT_NEAR(cars[row.car]->GetHandicapFactor(), row.expected, 1e-6f);
  }
  // Without human cars every car runs at the speed factor.
  g_motionPlaces = {3, 0, 4, 1, 2};
  CZMPickUpGlobalSetup::raceHandicapFactor = 0.5f;
  for (CZMCar* human : {cars[1], cars[3]}) delete human->FindChildByClass(CZMPluginCarPCont::ms_classId);
  EXPECT_NEAR(cars[0]->GetHandicapFactor(), 0.8f, 1e-6f);
  // Without a game status the factor is 1.
  race.speedFactor = nullptr;
  EXPECT_EQ(cars[2]->GetHandicapFactor(), 1.0f);
}

TEST_F(CZMCarMotionTest, SlideRollAndLaneSounds) {
  Chain({201, 201, 202, 202, 200}, false);
  // Default handling: no slide, no roll, and no lane sound event at all (the
  // stop goes out only when a slide ends).
  CZMCar* plain = MakeCar("", Piece(1), 1.0f, 0.1f);
  for (s32 frame = 0; frame < 10; ++frame) {
    plain->throttle = 1.0f;
    Frame(plain);
  }
  EXPECT_EQ(plain->slideAngle, 0.0f);
  EXPECT_EQ(plain->rollAngle, 0.0f);
  EXPECT_EQ(Sink(plain)->Count(CZMCar::EventLaneSoundStop()), 0);
  EXPECT_EQ(Sink(plain)->Count(CZMCar::EventLaneSoundStart()), 0);
  // A slide sounding when the car reaches a lane where it cannot slide: the
  // stop goes out once, on the change, not every frame after.
  plain->laneSoundOn = true;
  for (s32 frame = 0; frame < 3; ++frame) {
    plain->throttle = 1.0f;
    Frame(plain);
  }
  EXPECT_EQ(Sink(plain)->Count(CZMCar::EventLaneSoundStop()), 1);

  // A hard sliding car: the slide goes with the turn and is thrown out on
  // the sixth frame over the fall-off angle.
  const std::string slider =
      "carhandlingparam carh_slideamount, 100 carhandlingparam carh_slidethreshhold, 0 "
      "carhandlingparam carh_slideresponse, 1 carhandlingparam carh_slidedampening, 0";
  for (s32 at : {1, 3}) {
    SCOPED_TRACE(at);
    CZMCar* car = MakeCar(slider, Piece(at), 1.0f, 0.2f);
    car->speed = car->topSpeed;
    const f32 turn = Piece(at)->GetTurnAngle(car->speed, car->fraction, car->laneCoord);
    ZMSurfacePoint point;
    CZMTrackPieceInstance* lookPiece = nullptr;
    s32 frames = 0;
    while (car->carState == CZMCar::kStateOnSlot && frames < 20) {
      car->FollowLane(1.0f, &point, &lookPiece);
      ++frames;
      if (frames == 1) {
        EXPECT_GT(car->slideAngle * turn, 0.0f);
      }
    }
    EXPECT_EQ(frames, 6);
    EXPECT_EQ(car->carState, CZMCar::kStateCrashed);
    EXPECT_GE(Sink(car)->Count(CZMCar::EventLaneSoundStart()), 5);
  }

  // A car alongside on the side of the slide holds the slider in; one on
  // the other side does not.
  CZMCar* car = MakeCar(slider, Piece(1), 1.0f, 0.5f);
  car->speed = car->topSpeed;
  ZMSurfacePoint point;
  CZMTrackPieceInstance* lookPiece = nullptr;
  car->FollowLane(1.0f, &point, &lookPiece);
  ASSERT_NE(car->slideAngle, 0.0f);
  const f32 slideSide = car->slideAngle > 0.0f ? 2.0f : 0.0f;
  CZMCar* wrongSide = MakeCar("", Piece(1), 2.0f - slideSide, 0.52f);
  car->FollowLane(1.0f, &point, &lookPiece);
  EXPECT_NE(car->slideAngle, 0.0f);
  CZMCar* alongside = MakeCar("", Piece(1), slideSide, 0.52f);
  car->FollowLane(1.0f, &point, &lookPiece);
  EXPECT_EQ(car->slideAngle, 0.0f);
  EXPECT_EQ(car->laneCoord, 1.0f);
  // ... unless it is crashed out.
  alongside->carState = CZMCar::kStateCrashed;
  car->FollowLane(1.0f, &point, &lookPiece);
  EXPECT_NE(car->slideAngle, 0.0f);
  (void)wrongSide;

  // A rolling car rolls with the turn.
  CZMCar* roller =
      MakeCar("carhandlingparam carh_rollamount, 100 carhandlingparam carh_rollthreshhold, 0", Piece(1), 1.0f, 0.2f);
  roller->speed = 2.0f;
  roller->FollowLane(1.0f, &point, &lookPiece);
  EXPECT_GT(roller->rollAngle, 0.0f);
}

TEST_F(CZMCarMotionTest, SpeedLimitOnStraightsMagneticLanesAndCurves) {
  Chain({200, 201}, false);
  CZMCar* car = MakeCar(
      "carhandlingparam carh_slideamount, 2 carhandlingparam carh_rollamount, 4 "
      "carhandlingparam carh_speedmodifier, 2");
  EXPECT_EQ(car->GetSpeedLimitAt(Piece(1), 1.0f, 0.5f), 10000.0f);
  const f32 c = std::fabs(Piece(2)->GetTurnAngle(1.0f, 0.5f, 1.0f));
  ASSERT_GT(c, 0.0f);
  // Slide limit 1.5 / 2c, roll limit 1.5 / 4c: the roll decides.
  EXPECT_NEAR(car->GetSpeedLimitAt(Piece(2), 1.0f, 0.5f), 1.5f / (4.0f * c) / 2.0f, 1e-4f);
  CZMCar* slideOnly = MakeCar("carhandlingparam carh_slideamount, 2");
  EXPECT_NEAR(slideOnly->GetSpeedLimitAt(Piece(2), 1.0f, 0.5f), 1.5f / (2.0f * c), 1e-4f);
  Piece(2)->SetLaneAttribute(1, 6);
  EXPECT_EQ(car->GetSpeedLimitAt(Piece(2), 1.0f, 0.5f), 10000.0f);
}

TEST_F(CZMCarMotionTest, LeavingTheSurface) {
  Chain({200, 200, 200}, false);
  // Piece 1 climbs at 30 degrees into a flat piece 2: a crest.
  Turn(Piece(1), Pitch(-0.52359878f));
  CZMCar* jumper = MakeCar("carhandlingparam carh_drag, 0", Piece(1), 1.0f, 0.8f);
  jumper->speed = 3.0f;
  jumper->UpdatePhysics(1.0f);
  EXPECT_EQ(jumper->carState, CZMCar::kStateAirborne);
  EXPECT_EQ(jumper->heightAboveTrack, 0.2f);
  EXPECT_NEAR(jumper->verticalSpeed, jumper->velocity.z * 0.8660254f, 1e-4f);
  EXPECT_GT(jumper->verticalSpeed, 0.0f);
  EXPECT_EQ(Sink(jumper)->Count(CZMCar::EventJump()), 1);
  // Above the jump threshold's push the car stays on.
  CZMCar* holder =
      MakeCar("carhandlingparam carh_drag, 0 carhandlingparam carh_jumpthreshhold, 10", Piece(1), 1.0f, 0.8f);
  holder->speed = 3.0f;
  holder->UpdatePhysics(1.0f);
  EXPECT_EQ(holder->carState, CZMCar::kStateOnSlot);

  // A hidden piece and an end lane drop the car off at 0.1.
  const std::string steady = "carhandlingparam carh_jumpthreshhold, 10";
  Piece(2)->trackFlags = CZMTrackPieceInstance::kTrackFlagsHide;
  CZMCar* hidden = MakeCar(steady, Piece(2), 1.0f, 0.5f);
  hidden->UpdatePhysics(1.0f);
  EXPECT_EQ(hidden->carState, CZMCar::kStateAirborne);
  EXPECT_NEAR(hidden->verticalSpeed, 0.1f, 1e-6f);
  Piece(2)->trackFlags = 0;
  Piece(3)->SetLaneAttribute(2, 1);
  CZMCar* ending = MakeCar(steady, Piece(3), 2.0f, 0.5f);
  ending->UpdatePhysics(1.0f);
  EXPECT_EQ(ending->carState, CZMCar::kStateAirborne);
  EXPECT_NEAR(ending->verticalSpeed, 0.1f, 1e-6f);

  // An overhanging lane (up z -0.42) holds a car only while its push stays
  // under up z times carh_gpullofftrack.
  NiMatrix3 overhang;
  overhang.MakeYRotation(2.0f);
  Turn(Piece(3), overhang);
  CZMCar* falls = MakeCar(steady, Piece(3), 1.0f, 0.5f);
  falls->UpdatePhysics(1.0f);
  EXPECT_EQ(falls->carState, CZMCar::kStateCrashed);
  CZMCar* clings = MakeCar(steady + " carhandlingparam carh_gpullofftrack, -1", Piece(3), 1.0f, 0.5f);
  clings->UpdatePhysics(1.0f);
  EXPECT_EQ(clings->carState, CZMCar::kStateOnSlot);
}

// The sample cars' handling at 3 volts, the slowest they drive.
const char kHumpHandling[] =
    "carhandlingparam carh_acceleration, 0.05 carhandlingparam carh_drag, 0.02 "
    "carhandlingparam carh_dragc, 0.01 carhandlingparam carh_topspeed, 1.5";

// A car at full throttle (with its start boost) over a hump of 8 takes off
// where the rise starts to flatten and comes down at once; it then rides
// the rest of the hump on the slot (the lane still curving away under it
// never throws it off again): one jump and one landing, not one every
// other frame.
TEST_F(CZMCarMotionTest, AHumpThrowsACarOffOnce) {
  ReadHumpTrack(8.0f);
  CZMCar* car = MakeCar(kHumpHandling, Piece(1), 1.0f, 0.1f);
  for (s32 frame = 0; frame < 600 && car->GetTrackPiece() != Piece(5); ++frame) {
    car->throttle = 1.0f;
    Frame(car);
    ASSERT_NE(car->carState, CZMCar::kStateCrashed) << frame;
  }
  EXPECT_EQ(car->GetTrackPiece(), Piece(5));
  EXPECT_EQ(Sink(car)->Count(CZMCar::EventJump()), 1);
  EXPECT_EQ(Sink(car)->Count(CZMCar::EventLanding()), 1);
  EXPECT_EQ(car->carState, CZMCar::kStateOnSlot);
}

// The drill's hump (a rise of 4 over 32) is one a car stopped at its foot
// drives over at the sample cars' slowest handling (no start boost): on
// its steepest part the lane's pull (carh_gtrackspeed 0.2 times the slope,
// 0.037) stays below the drive less drag (0.04), so the car never stops or
// rolls back, and its crest throws it off once. (A rise of 8 pulls 0.073
// at its steepest: a car that came to it slowly stalled halfway up, rolled
// back and was held in the dip for good.)
TEST_F(CZMCarMotionTest, ACarStoppedAtTheFootOfAHumpDrivesOverIt) {
  ReadHumpTrack(4.0f);
  CZMCar* car = MakeCar(kHumpHandling, Piece(1), 1.0f, 0.99f);
  car->startBoostWindow = 0;
  s32 frame = 0;
  f32 fraction = 0.0f;
  for (; frame < 600 && car->GetTrackPiece() != Piece(5); ++frame) {
    car->throttle = 1.0f;
    Frame(car);
    ASSERT_NE(car->carState, CZMCar::kStateCrashed) << frame;
    // Up the rise it never stops or rolls back.
    if (car->GetTrackPiece() == Piece(2)) {
      ASSERT_GE(car->fraction, fraction) << frame;
      ASSERT_GT(car->speed, 0.0f) << frame;
      fraction = car->fraction;
    }
  }
  EXPECT_EQ(car->GetTrackPiece(), Piece(5));
  EXPECT_LT(frame, 150);
  EXPECT_EQ(Sink(car)->Count(CZMCar::EventJump()), 1);
  EXPECT_EQ(Sink(car)->Count(CZMCar::EventLanding()), 1);
}

TEST_F(CZMCarMotionTest, PlacementOnTheLane) {
  ReadLoop();
  CZMCar* car = MakeCar("carhandlingparam carh_drag, 0 carhandlingparam carh_dragc, 0", Piece(1), 1.0f, 0.5f);
  car->UpdatePhysics(1.0f);
  // The pin sits on the lane point.
  const NiMatrix3& r = car->GetNode()->GetRotate();
  EXPECT_LT((r.TimesVector(car->points[CZMCar::kPinPoint]) + car->GetNode()->GetTranslate() -
             LanePoint(Piece(1), car->fraction, car->laneCoord))
                .Length(),
            1e-4f);
  EXPECT_LT((car->worldPoints[CZMCar::kPinPoint] - LanePoint(Piece(1), car->fraction, car->laneCoord)).Length(), 1e-4f);

  // A car point under the surface lifts the car by its depth.
  CZMCar* low = MakeCar("carpoint 8, -2, 0, -1.5", Piece(1), 3.0f, 0.5f);
  low->UpdatePhysics(1.0f);
  EXPECT_NEAR(low->worldPoints[8].z - LanePoint(Piece(1), low->fraction, low->laneCoord).z, 0.0f, 1e-4f);
  EXPECT_NEAR(low->worldPoints[CZMCar::kPinPoint].z - LanePoint(Piece(1), low->fraction, low->laneCoord).z, 1.5f,
              1e-4f);

  // Reversing turns the car about at |speed| / (pin to cg) a frame up to
  // 3.1415, and back once it drives forwards.
  car->speed = -0.5f;
  for (s32 frame = 1; frame <= 8; ++frame) {
    car->UpdatePhysics(1.0f);
    ASSERT_EQ(car->carState, CZMCar::kStateOnSlot) << car->speed << " " << car->verticalSpeed;
    EXPECT_FLOAT_EQ(car->reverseAngle, std::min(0.5f * f32(frame), 3.1415f)) << frame;
  }
  car->speed = 1.0f;
  car->UpdatePhysics(1.0f);
  EXPECT_FLOAT_EQ(car->reverseAngle, 2.1415f);
  for (s32 frame = 0; frame < 3; ++frame) car->UpdatePhysics(1.0f);
  EXPECT_EQ(car->reverseAngle, 0.0f);
}

// ---- Moving across pieces, cars ahead, lane changes ----

s32 g_motionFixedRandom = 0;
s32 MotionFixedRandom() { return g_motionFixedRandom; }

TEST_F(CZMCarMotionTest, AdvancingMeetsTheCarAheadAndFollowsTheLinks) {
  ReadLoop();
  CZMCar* rear = MakeCar("", Piece(1), 1.0f, 0.3f);
  CZMCar* front = MakeCar("", Piece(1), 1.0f, 0.5f);
  rear->laneCoord = 1.4f;
  rear->wantedLane = 2;
  rear->settledLane = 1.0f;
  EXPECT_EQ(rear->AdvanceAlongLane(1.5f), front);
  EXPECT_EQ(rear->GetTrackPiece(), Piece(1));
  EXPECT_EQ(rear->fraction, 0.3f);
  EXPECT_EQ(rear->laneCoord, 1.4f);
  EXPECT_EQ(rear->wantedLane, 2);
  EXPECT_EQ(rear->settledLane, 1.0f);
  // Far behind the front car it moves freely.
  rear->fraction = 0.0f;
  EXPECT_EQ(rear->AdvanceAlongLane(0.5f), nullptr);
  EXPECT_NEAR(rear->fraction, 0.05f, 1e-6f);

  // The rear-end result: 0.8 of the front car's old speed, struck for one
  // frame; the front car gains the difference and is pushed on by it.
  rear->fraction = 0.3f;
  rear->speed = 2.0f;
  front->speed = 0.5f;
  rear->HitCarAhead(front, 1.0f);
  EXPECT_FLOAT_EQ(rear->speed, 0.4f);
  EXPECT_EQ(rear->carState, CZMCar::kStateStruckAhead);
  EXPECT_FLOAT_EQ(front->speed, 2.0f);
  EXPECT_NEAR(front->fraction, 0.65f, 1e-6f);
  Frame(rear);
  EXPECT_EQ(rear->carState, CZMCar::kStateOnSlot);
  EXPECT_EQ(rear->fraction, 0.3f);
}

TEST_F(CZMCarMotionTest, AdvancingOffTheEndAndAcrossRenumberedLanes) {
  Chain({200, 200}, false);
  // Piece 1's lane 0 leads into lane 2 of piece 2, which ends the track.
  Piece(1)->SetLaneLink(0, 2, 2);
  CZMCar* car = MakeCar("", Piece(1), 0.0f, 0.5f);
  EXPECT_EQ(car->AdvanceAlongLane(7.0f), nullptr);
  EXPECT_EQ(car->GetTrackPiece(), Piece(2));
  EXPECT_NEAR(car->fraction, 0.2f, 1e-6f);
  EXPECT_EQ(car->laneCoord, 2.0f);
  EXPECT_EQ(car->wantedLane, 2);
  EXPECT_EQ(car->settledLane, 2.0f);
  // Past the open end the car stops at the end of its last piece.
  EXPECT_EQ(car->AdvanceAlongLane(50.0f), nullptr);
  EXPECT_EQ(car->GetTrackPiece(), Piece(2));
  EXPECT_EQ(car->fraction, 1.0f);
  EXPECT_EQ(car->laneCoord, 2.0f);
  EXPECT_EQ(car->wantedLane, 2);
}

TEST_F(CZMCarMotionTest, LaneChangesBounceAndBarge) {
  ReadLoop();
  const struct {
    const char* name;
    bool blocker;
    s32 ghost, barge;
    f32 meter, shield, lapTime, lastBarge, blockerShield;
    f32 lane;           // after one step
    s32 blockerWanted;  // -1: not pushed
    f32 meterAfter;
  } rows[] = {
      {"a free change moves 0.2 a step", false, 0, 0, 0.0f, 0.0f, 5.0f, 0.0f, 0.0f, 1.6f, -1, 0.0f},
      {"blocked without a barge request: bounce", true, 0, 0, 20.0f, 0.0f, 5.0f, 0.0f, 0.0f, 1.4f, -1, 20.0f},
      {"a ghost never bounces", true, 1, 0, 0.0f, 0.0f, 5.0f, 0.0f, 0.0f, 1.6f, -1, 0.0f},
      {"a barge with more than one meter step", true, 0, 1, 20.0f, 0.0f, 5.0f, 0.0f, 0.0f, 1.6f, 3, 5.0f},
      {"a barge needs more than one step", true, 0, 1, 15.0f, 0.0f, 5.0f, 0.0f, 0.0f, 1.4f, -1, 15.0f},
      {"a shield barges for free", true, 0, 0, 0.0f, 50.0f, 5.0f, 0.0f, 0.0f, 1.6f, 3, 0.0f},
      {"a second barge within a second", true, 0, 1, 40.0f, 0.0f, 5.0f, 4.5f, 0.0f, 1.4f, -1, 40.0f},
      {"a shielded blocker is not moved", true, 0, 1, 40.0f, 0.0f, 5.0f, 0.0f, 50.0f, 1.4f, -1, 40.0f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CZMCar* car = MakeCar("", Piece(1), 1.0f, 0.5f);
    CZMCar* blocker = row.blocker ? MakeCar("", Piece(1), 2.0f, 0.52f) : nullptr;
    // Under way from lane 1: the next step reaches into lane 2's car.
    car->laneCoord = 1.4f;
    car->wantedLane = 2;
    car->speed = 1.0f;
    car->ghostFlag = row.ghost;
    car->bargeRequest = row.barge;
    car->meter = row.meter;
    car->shieldTimer = row.shield;
    car->lapTime = row.lapTime;
    car->lastBargeTime = row.lastBarge;
    if (blocker != nullptr) blocker->shieldTimer = row.blockerShield;
    car->UpdateLaneChange(1.0f);
    EXPECT_NEAR(car->laneCoord, row.lane, 1e-6f);
    EXPECT_EQ(car->meter, row.meterAfter);
    const bool bounced = row.lane == 1.4f;
    EXPECT_EQ(car->wantedLane, bounced ? 1 : 2);
    EXPECT_EQ(Sink(car)->Count(CZMCar::EventBarge()), bounced ? 1 : 0);
    // (The sparks and the light on the side of the attempted change are
    // tested with the real barge emitter, in the car effects' tests.)
    if (blocker != nullptr) {
      EXPECT_EQ(blocker->wantedLane, row.blockerWanted < 0 ? 2 : row.blockerWanted);
      EXPECT_EQ(blocker->crashOnBounce, row.blockerWanted < 0 ? 0 : 1);
    }
    if (row.blockerWanted >= 0 && row.shield == 0.0f) {
      EXPECT_EQ(car->bargedFlag, 1);
      EXPECT_EQ(car->lastBargeTime, row.lapTime);
    }
    // Finish the change (or stay) once a pushed car has moved over.
    if (row.blockerWanted >= 0) blocker->laneCoord = 3.0f;
    for (s32 i = 0; i < 6; ++i) car->UpdateLaneChange(1.0f);
    if (!bounced) {
      EXPECT_EQ(car->laneCoord, 2.0f);
      EXPECT_EQ(car->settledLane, 2.0f);
      EXPECT_EQ(car->bargeRequest, 0);
    }
    if (blocker != nullptr) blocker->SetTrackPiece(nullptr);
    car->SetTrackPiece(nullptr);
  }

  // A pushed car that bounces back crashes out.
  CZMCar* pushed = MakeCar("", Piece(2), 1.0f, 0.5f);
  MakeCar("", Piece(2), 2.0f, 0.52f);
  pushed->PushSideways(1);
  pushed->laneCoord = 1.4f;
  EXPECT_EQ(pushed->wantedLane, 2);
  EXPECT_EQ(pushed->crashOnBounce, 1);
  pushed->UpdateLaneChange(1.0f);
  EXPECT_EQ(pushed->carState, CZMCar::kStateCrashed);
  // Pushed past the last lane: thrown off the track.
  CZMCar* edge = MakeCar("", Piece(3), 3.0f, 0.5f);
  edge->PushSideways(1);
  EXPECT_EQ(edge->carState, CZMCar::kStateCrashed);
  EXPECT_GT(edge->velocity.z, 0.9f);
  edge->carState = CZMCar::kStateOnSlot;
  edge->PushSideways(0);
  EXPECT_EQ(edge->carState, CZMCar::kStateOnSlot);
}

TEST_F(CZMCarMotionTest, AShieldedRearEndKnocksTheCarAside) {
  ReadLoop();
  OSSetRandomSource(MotionFixedRandom);
  const struct {
    const char* name;
    s32 random;
    f32 lane;
    s32 lock;  // lane-lock timer of the front car
    s32 wanted;
    s32 state;
  } rows[] = {
      {"even: up", 4, 1.0f, 0, 2, CZMCar::kStateOnSlot},
      {"odd: down", 7, 1.0f, 0, 0, CZMCar::kStateOnSlot},
      {"odd in lane 0: out", 7, 0.0f, 0, 0, CZMCar::kStateCrashed},
      {"even in the last lane: out", 2, 3.0f, 0, 3, CZMCar::kStateCrashed},
      {"a lane lock holds the lane", 4, 1.0f, 1, 1, CZMCar::kStateOnSlot},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    g_motionFixedRandom = row.random;
    CZMCar* rear = MakeCar("", Piece(2), row.lane, 0.3f);
    CZMCar* front = MakeCar("", Piece(2), row.lane, 0.5f);
    rear->shieldTimer = 10.0f;
    rear->speed = 1.0f;
    front->laneLockTimer = f32(row.lock);
    rear->HitCarAhead(front, 1.0f);
    EXPECT_EQ(front->wantedLane, row.wanted);
    EXPECT_EQ(front->carState, row.state);
    rear->SetTrackPiece(nullptr);
    front->SetTrackPiece(nullptr);
  }
}

// ---- Leaving the slot ----

TEST_F(CZMCarMotionTest, JumpsLandingsAndBounces) {
  Chain({200, 200, 200, 200}, false);
  CZMCar* car = MakeCar("", Piece(1), 1.0f, 0.5f);
  car->bouncedFlag = 1;
  car->Launch(0.5f);
  EXPECT_EQ(car->carState, CZMCar::kStateAirborne);
  EXPECT_EQ(car->heightAboveTrack, 0.2f);
  EXPECT_NEAR(car->verticalSpeed, 0.5f, 1e-6f);
  EXPECT_EQ(car->bouncedFlag, 0);
  EXPECT_EQ(Sink(car)->Count(CZMCar::EventJump()), 1);

  // Gravity 0 in the air so that each row sets the landing speed exactly.
  const NiPoint3 forward(0.0f, 1.0f, 0.0f);
  const NiPoint3 askew(0.5f, 0.8660254f, 0.0f);  // 30 degrees off the lane
  const struct {
    const char* name;
    f32 height, vertical;
    NiPoint3 velocity;
    s32 bounced, endLane;
    s32 state;
    f32 heightAfter, verticalAfter;
  } rows[] = {
      {"just below the bounce threshold: lands", 0.2f, -0.19f, forward, 0, 0, CZMCar::kStateOnSlot, 0.0f, -0.19f},
      {"just above: bounces", 0.2f, -0.21f, forward, 0, 0, CZMCar::kStateAirborne, 0.2f, 0.0525f},
      {"a heading off the lane crashes", 1.0f, 0.0f, askew, 0, 0, CZMCar::kStateCrashed, 1.0f, 0.0f},
      {"unless the car has bounced", 1.0f, 0.0f, askew, 1, 0, CZMCar::kStateAirborne, 1.0f, 0.0f},
      {"over an end lane it falls on", 0.2f, -0.5f, forward, 0, 1, CZMCar::kStateAirborne, -0.3f, -0.5f},
      {"to -1.0, then crashes", -0.8f, -0.5f, forward, 0, 1, CZMCar::kStateCrashed, -1.3f, -0.5f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Piece(2)->SetLaneAttribute(1, row.endLane != 0 ? 1 : 2);
    CZMCar* jumper = MakeCar("carhandlingparam carh_gjumpfall, 0", Piece(2), 1.0f, 0.2f);
    jumper->speed = 1.0f;
    jumper->Launch(0.0f);
    jumper->velocity = row.velocity;
    jumper->heightAboveTrack = row.height;
    jumper->verticalSpeed = row.vertical;
    jumper->bouncedFlag = row.bounced;
    jumper->UpdateAirborne(1.0f);
    EXPECT_EQ(jumper->carState, row.state);
    if (row.state != CZMCar::kStateCrashed || row.heightAfter < -1.0f) {
      EXPECT_NEAR(jumper->heightAboveTrack, row.heightAfter, 1e-5f);
      EXPECT_NEAR(jumper->verticalSpeed, row.verticalAfter, 1e-6f);
    }
    EXPECT_EQ(Sink(jumper)->Count(CZMCar::EventLanding()), row.state == CZMCar::kStateOnSlot ? 1 : 0);
    if (row.state == CZMCar::kStateOnSlot) {
      EXPECT_FLOAT_EQ(jumper->speed, 1.0f);
    }
    if (row.name == rows[1].name) {
      EXPECT_EQ(jumper->bouncedFlag, 1);
    }
    jumper->SetTrackPiece(nullptr);
  }

  // A ramp throws the car only when the jump clears its own length (4).
  CZMCar* fast = MakeCar("", Piece(3), 1.0f, 0.5f);
  fast->speed = 2.0f;  // v 1, h 1: 10 x 1 > 4
  fast->RampLaunch(0.5f, 0.5f, 0.3f);
  EXPECT_EQ(fast->carState, CZMCar::kStateAirborne);
  EXPECT_NEAR(fast->verticalSpeed, 1.0f, 1e-6f);
  EXPECT_NEAR(fast->velocity.y, 2.0f, 1e-5f);
  EXPECT_EQ(fast->speed, 1.0f);
  CZMCar* slow = MakeCar("", Piece(4), 1.0f, 0.5f);
  slow->speed = 0.5f;  // v 0.25, h 0.25: 2.5 x 0.25 < 4
  slow->RampLaunch(0.5f, 0.5f, 0.3f);
  EXPECT_EQ(slow->carState, CZMCar::kStateOnSlot);
  EXPECT_EQ(slow->speed, 0.25f);
  fast->RampLaunch(0.5f, 0.5f, 0.3f);  // not on the slot: nothing
  EXPECT_EQ(fast->speed, 1.0f);
}

std::vector<f32> g_motionTrail;

TEST_F(CZMCarMotionTest, CrashOutCostsMeterAndLives) {
  Chain({200}, false);
  g_motionTrail.clear();
  const struct {
    f32 meter, after;
  } rows[] = {{50.0f, 50.0f}, {45.0f, 45.0f}, {37.5f, 30.0f}, {30.0f, 15.0f}, {20.0f, 15.0f}, {15.0f, 0.0f}};
  for (const auto& row : rows) {
    CZMCar* car = MakeCar("", Piece(1), 1.0f, 0.5f);
    car->meter = row.meter;
    car->boostTimer = 20;
    // The car's trail, still ejecting, stops at the crash.
    auto* trail = static_cast<CMAVOGameTriangleEmitter*>(
        CMAVOKelSystem::Get()->CreateObject(CMAVOGameTriangleEmitter::ms_classId, car));
    trail->SetEjectionLeft(5.0f);
    car->CrashOut();
    g_motionTrail.push_back(trail->GetEjectionLeft());
    EXPECT_EQ(car->meter, row.after) << row.meter;
    EXPECT_EQ(car->carState, CZMCar::kStateCrashed);
    EXPECT_EQ(car->boostTimer, 0);
  }
  EXPECT_EQ(g_motionTrail, std::vector<f32>(std::size(rows), 0.0f));
  // A free-for-all crash costs a life.
  CZMCar* car = MakeCar("", Piece(1), 1.0f, 0.5f);
  car->lives = 2;
  g_motionFreeForAll = 1;
  car->CrashOut();
  EXPECT_EQ(car->lives, 1);
}

TEST_F(CZMCarMotionTest, HitsFromChargesAndMines) {
  Chain({200}, false);
  const struct {
    const char* name;
    s32 raceType;
    s8 lives;
    f32 shield;
    s8 livesAfter;
    bool knocked;
  } rows[] = {
      {"a shield takes the hit", 3, 1, 10.0f, 1, false},
      {"special race, lives 3: a life", 3, 3, 0.0f, 2, false},
      {"special race, lives 2: a life", 3, 2, 0.0f, 1, false},
      {"special race, last life: knocked out", 3, 1, 0.0f, 1, true},
      {"free-for-all above 2: a life", 11, 3, 0.0f, 2, false},
      {"free-for-all at 2: knocked out", 11, 2, 0.0f, 2, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    g_motionRaceType = row.raceType;
    MotionSetRandom({3, 1, 6, 5});
    CZMCar* car = MakeCar("", Piece(1), 1.0f, 0.5f);
    car->lives = row.lives;
    car->shieldTimer = row.shield;
    car->TakeHit();
    EXPECT_EQ(car->lives, row.livesAfter);
    EXPECT_EQ(car->carState, row.knocked ? CZMCar::kStateCrashed : CZMCar::kStateOnSlot);
    EXPECT_EQ(car->hitFlag, row.knocked ? 1 : 0);
    EXPECT_EQ(Sink(car)->Count(CZMCar::EventHitBarrier()), row.knocked ? 1 : 0);
    if (!row.knocked) continue;
    // rand 3, 1, 6, 5: forward 0.8, up 1.0, side 0.1, spin about y 0.07.
    CZMTrackPieceInstance* p = car->GetTrackPiece();
    f32 where = car->fraction;
    f32 lane = car->laneCoord;
    p->GetLaneFrame(&where, &lane);
    const NiPoint3 expected = p->laneSide * 0.1f + p->laneUp * 1.0f + p->laneForward * 0.8f;
    EXPECT_LT((car->velocity - expected).Length(), 1e-5f);
    const NiQuaternion spin = NiQuaternion::FromAngleAxis(-0.08f, NiPoint3(1, 0, 0)) *
                              NiQuaternion::FromAngleAxis(0.005f, NiPoint3(0, 0, 1)) *
                              NiQuaternion::FromAngleAxis(0.07f, NiPoint3(0, 1, 0));
    EXPECT_NEAR(car->tilt.w, spin.w, 1e-6f);
    EXPECT_NEAR(car->tilt.x, spin.x, 1e-6f);
    EXPECT_NEAR(car->tilt.y, spin.y, 1e-6f);
    EXPECT_NEAR(car->tilt.z, spin.z, 1e-6f);
    // A second hit while out only rumbles.
    car->TakeHit();
    EXPECT_EQ(Sink(car)->Count(CZMCar::EventHitBarrier()), 1);
  }
}

// A car knocked out by an obstacle throws debris from its point emitter,
// wherever that emitter's node hangs; a slower car and the car's other
// emitters throw none.
TEST_F(CZMCarMotionTest, AnObstacleKnockOutThrowsDebrisFromThePointEmitter) {
  Chain({200}, false);
  const f32 savedThreshold = CZMPickUpGlobalSetup::obstacleCrashOutThreshold;
  CZMPickUpGlobalSetup::obstacleCrashOutThreshold = 0.75f;
  const struct {
    const char* name;
    const char* children;
    bool inWorld;
    f32 speedOfTop;
    bool debris;
  } rows[] = {
      {"point emitter under the car", "class CMAVOGameParticleEmitter{ position 1.2, -1.3, 0.2 }", false, 1.0f, true},
      {"point emitter hung in the world", "class CMAVOGameParticleEmitter{ position 1.2, -1.3, 0.2 dynamic }", true,
       1.0f, true},
      {"too slow to crash", "class CMAVOGameParticleEmitter{ position 1.2, -1.3, 0.2 }", false, 0.5f, false},
      {"dust emitter only", "class CMAVOParticleEmitterRay{ position 1.2, -1.3, 0.2 }", false, 1.0f, false},
      {"no emitter", "", false, 1.0f, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MotionSetRandom({3, 1, 6, 5});
    CZMCar* car = MakeCar(row.children, Piece(1), 1.0f, 0.5f, row.inWorld ? world : nullptr);
    car->GetNode()->Update(0.0f);
    Read("class CZMPickUp{ catagory 1 }");
    auto* obstacle = static_cast<CZMPickUp*>(top->Last());
    car->speed = car->topSpeed * row.speedOfTop;
    car->HitObstacle(obstacle);
    const bool knocked = row.speedOfTop >= 0.75f;
    EXPECT_EQ(car->carState, knocked ? CZMCar::kStateCrashed : CZMCar::kStateOnSlot);
    EXPECT_EQ(Sink(car)->Count(CZMCar::EventCrashOut()), knocked ? 1 : 0);
    auto* emitter =
        static_cast<CAMAVOGameParticleEmitter*>(car->FindChildByClass(CAMAVOGameParticleEmitter::ms_classId));
    if (emitter == nullptr) {
      EXPECT_EQ(row.children[0], '\0');
    } else if (row.debris) {
      EXPECT_EQ(emitter->GetEjectionLeft(), 0.1f);
      const NiPoint3 at = emitter->GetNode()->GetWorldTranslate();
      EXPECT_LT((at - car->GetNode()->GetWorldTranslate()).Length(), 1e-4f);
      EXPECT_GT(car->GetNode()->GetWorldTranslate().Length(), 1.0f);
    } else {
      EXPECT_EQ(emitter->GetEjectionLeft(), 0.0f);
      EXPECT_EQ(emitter->GetNode()->GetTranslate(), NiPoint3(1.2f, -1.3f, 0.2f));
    }
    delete obstacle;
    delete car;
  }
  CZMPickUpGlobalSetup::obstacleCrashOutThreshold = savedThreshold;
}

TEST_F(CZMCarMotionTest, ContactsOfATumblingCar) {
  Chain({200}, false);
  // Point 6 sits under the centre of gravity, point 4 to the side and less
  // deep: the contact is at point 6, straight below the centre, so no spin.
  const std::string script = "carpoint 6, 0, 0, -2 carpoint 4, 2, -2, -1";
  const NiPoint3 up(0.0f, 0.0f, 1.0f);
  const struct {
    const char* name;
    NiPoint3 velocity;
    NiPoint3 after;
  } rows[] = {
      {"falling at 1: J = -2n", {0, 0, -1.0f}, {0, 0, 0.5f}},
      {"falling slower than 0.5: J = -n", {0, 0, -0.2f}, {0, 0, 0.4f}},
      {"moving out of the surface: J = -n", {0, 0, 1.0f}, {0, 0, 1.0f}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CZMCar* car = MakeCar(script, Piece(1), 1.0f, 0.5f);
    car->GetNode()->SetRotate(NiMatrix3::kIdentity);
    car->ComputeWorldPoints();
    car->CrashOut();
    car->velocity = row.velocity;
    car->GetNode()->SetCollisionCallback(CZMCar::OnCollision);
    car->GetNode()->SetCollisionData(car);
    NiCollisionRecord record;
    record.m_pkObject0 = car->GetNode();
    record.m_kNormal0 = NiPoint3(0.0f, 0.0f, -1.0f);
    record.m_kNormal1 = up;
    EXPECT_EQ(CZMCar::OnCollision(&record), 1);
    EXPECT_LT((car->velocity - row.after).Length(), 1e-5f);
    EXPECT_NEAR(car->tilt.w, 1.0f, 1e-6f);
    EXPECT_EQ(Sink(car)->Count(CZMCar::EventBarge()), 1);
    // Only the first contact of a frame acts.
    record.m_kNormal1 = NiPoint3(1.0f, 0.0f, 0.0f);
    CZMCar::OnCollision(&record);
    EXPECT_LT((car->velocity - row.after).Length(), 1e-5f);
    EXPECT_EQ(Sink(car)->Count(CZMCar::EventBarge()), 1);
    car->SetTrackPiece(nullptr);
  }
  // Hitting off-centre spins the car; no point under the surface: nothing.
  CZMCar* side = MakeCar("carpoint 4, 2, -2, -1", Piece(1), 1.0f, 0.5f);
  side->GetNode()->SetRotate(NiMatrix3::kIdentity);
  side->ComputeWorldPoints();
  side->velocity = NiPoint3(0.0f, 0.0f, -1.0f);
  NiCollisionRecord record;
  record.m_kNormal1 = up;
  side->RespondToContact(record);
  EXPECT_LT(side->tilt.w, 1.0f);
  CZMCar* above = MakeCar("", Piece(1), 3.0f, 0.5f);
  above->GetNode()->SetRotate(NiMatrix3::kIdentity);
  above->ComputeWorldPoints();
  above->velocity = NiPoint3(0.0f, 0.0f, -1.0f);
  above->RespondToContact(record);
  EXPECT_EQ(above->velocity, NiPoint3(0.0f, 0.0f, -1.0f));
  EXPECT_EQ(Sink(above)->Count(CZMCar::EventBarge()), 0);
}

// A square of two triangles, side 2·half, centred on its origin in the
// plane z = 0.
NiTriShape* MotionFloorSquare(const char* name, f32 half) {
  NiPoint3* vertices = MAVO_NEW_ARRAY(NiPoint3, 4);
  vertices[0] = NiPoint3(-half, -half, 0.0f);
  vertices[1] = NiPoint3(half, -half, 0.0f);
  vertices[2] = NiPoint3(half, half, 0.0f);
  vertices[3] = NiPoint3(-half, half, 0.0f);
  u16* indices = MAVO_NEW_ARRAY(u16, 6);
  const u16 order[6] = {0, 1, 2, 0, 2, 3};
  std::memcpy(indices, order, sizeof order);
  auto* shape = MAVO_NEW NiTriShape(4, vertices, nullptr, nullptr, nullptr, 2, indices);
  shape->SetName(name);
  return shape;
}

NiNode* g_motionCollisionRoot = nullptr;

TEST_F(CZMCarMotionTest, CrashedCarBouncesOffTheCollisionFloor) {
  Chain({200}, false);
  // The world's collision root: a floor at z = -5, away from the track.
  NiRefPtr<NiNode> floor = MAVO_NEW NiNode;
  floor->AddChild(MotionFloorSquare("floor", 50.0f));
  floor->SetTranslate(NiPoint3(200.0f, 0.0f, -5.0f));
  floor->Update(0.0f, true);
  g_motionCollisionRoot = floor;
  ZMGetCarHooks().race.collisionRoot = [] { return static_cast<NiAVObject*>(g_motionCollisionRoot); };

  // The collider is a square under the car's node, so it moves only with
  // the velocity the node hands down. Point 6 lies straight under the
  // centre of gravity: the contact there bounces without spin.
  CZMCar* car = MakeCar("carpoint 6, 0, 0, -0.5 carhandlingparam carh_gfall, 0.1", Piece(1), 1.0f, 0.5f);
  static_cast<NiNode*>(car->GetNode())->AddChild(MotionFloorSquare("collider", 0.5f));
  car->CrashOut();
  car->GetNode()->SetRotate(NiMatrix3::kIdentity);
  car->GetNode()->SetTranslate(NiPoint3(200.0f, 0.0f, -3.0f));
  car->GetNode()->Update(0.0f, true);
  car->tilt = NiQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
  car->velocity = NiPoint3(0.0f, 0.0f, -0.5f);
  car->SetUpCollisions();
  ASSERT_EQ(car->collisionsSetUp, 1);

  // Falling 0.5 then 0.6: the floor is 2 below, out of reach of the first
  // two tests (a span of 1.5 frames each).
  Frame(car);
  Frame(car);
  EXPECT_EQ(Sink(car)->Count(CZMCar::EventBarge()), 0);
  EXPECT_NEAR(car->GetNode()->GetTranslate().z, -4.1f, 1e-5f);
  // The third frame's test reaches the floor: J = 2·(-0.7)·n turns -0.7
  // into 0.7, halved to 0.35, before the frame's move and fall. The two
  // triangles of each side give several contacts; only the first acts.
  Frame(car);
  EXPECT_EQ(Sink(car)->Count(CZMCar::EventBarge()), 1);
  EXPECT_NEAR(car->velocity.z, 0.25f, 1e-5f);
  EXPECT_NEAR(car->GetNode()->GetTranslate().z, -3.75f, 1e-5f);
  EXPECT_NEAR(car->tilt.w, 1.0f, 1e-6f);
  EXPECT_EQ(car->carState, CZMCar::kStateCrashed);

  // It keeps bouncing, at most one contact a frame, never through the floor.
  s32 bounces = 1;
  for (s32 frame = 0; frame < 40; ++frame) {
    const s32 before = Sink(car)->Count(CZMCar::EventBarge());
    const f32 falling = car->velocity.z;
    Frame(car);
    const s32 contacts = Sink(car)->Count(CZMCar::EventBarge()) - before;
    EXPECT_LE(contacts, 1);
    if (contacts == 1) {
      ++bounces;
      EXPECT_LT(falling, 0.0f);
      EXPECT_GT(car->velocity.z + 0.1f, 0.0f);
    }
    EXPECT_GT(car->GetNode()->GetTranslate().z, -5.0f);
  }
  EXPECT_GE(bounces, 3);
  g_motionCollisionRoot = nullptr;
}

// ---- Re-slotting ----

TEST_F(CZMCarMotionTest, ReslotAfterThreeSeconds) {
  ReadLoop();
  // Whether the car stands where a walk along lane 0 by d from (piece 4,
  // 0.5) ends.
  const auto movedBy = [&](CZMCar* car, f32 d) {
    CZMTrackPieceInstance* p = Piece(4);
    f32 where = 0.5f;
    f32 lane = 0.0f;
    p->MoveAlongLane(&p, &where, &lane, d);
    return car->GetTrackPiece() == p && std::fabs(car->fraction - where) < 1e-4f;
  };

  // Without a running order every car goes back 100, as the leader.
  CZMCar* car = MakeCar("", Piece(4), 1.0f, 0.5f);
  car->CrashOut();
  s32 frames = 0;
  while (car->carState == CZMCar::kStateCrashed && frames < 400) {
    car->UpdateCrashed(1.0f);
    ++frames;
  }
  EXPECT_GE(frames, 180);
  EXPECT_LE(frames, 181);
  EXPECT_EQ(car->carState, CZMCar::kStateAirborne);
  EXPECT_EQ(car->heightAboveTrack, 12.5f);
  EXPECT_EQ(car->shieldTimer, 120.0f);
  EXPECT_EQ(car->shieldShown, 1);
  EXPECT_TRUE(movedBy(car, -100.0f));

  // Places in the running order: the last of 4 forward 50; 2 of 2 would
  // stay put but goes back one piece length.
  ZMCarHooks::Race& race = ZMGetCarHooks().race;
  race.rankedCarCount = MotionRankedCount;
  race.positionOfCar = MotionPosition;
  const struct {
    std::vector<u32> places;
    f32 expected;
  } rows[] = {{{3, 0, 1, 2}, 50.0f}, {{1, 0}, -10.0f}, {{0, 1, 2, 3}, -100.0f}};
  for (const auto& row : rows) {
    g_motionPlaces = row.places;
    CZMCar* other = MakeCar("", Piece(4), 1.0f, 0.5f);
    other->id = 1;
    other->CrashOut();
    other->airborneTimer = 3.0f;
    other->UpdateCrashed(1.0f);
    EXPECT_TRUE(movedBy(other, row.expected)) << row.expected;
    other->SetTrackPiece(nullptr);
  }

  // A free-for-all car on its last life never comes back.
  g_motionFreeForAll = 1;
  CZMCar* out = MakeCar("", Piece(2), 1.0f, 0.5f);
  out->lives = 2;
  out->CrashOut();
  EXPECT_EQ(out->lives, 1);
  for (s32 i = 0; i < 400; ++i) out->UpdateCrashed(1.0f);
  EXPECT_EQ(out->carState, CZMCar::kStateCrashed);
}

TEST_F(CZMCarMotionTest, ReslotLaneAwayFromOtherObjects) {
  Chain({200, 200, 200, 200, 200, 200}, true);
  CZMCar* car = MakeCar("", Piece(3), 1.0f, 0.5f);
  car->CrashOut();
  // Each placed car: lane, signed distance from the spot (piece 2, 0.5).
  const struct {
    const char* name;
    std::vector<std::pair<s32, f32>> others;
    s32 lane;
  } rows[] = {
      {"all clear: the first lane", {}, 0},
      {"a car ahead on lane 0", {{0, 3.0f}}, 1},
      {"behind counts double", {{0, 3.0f}, {1, -3.0f}, {2, 1.0f}, {3, -1.5f}}, 0},
      {"the most room", {{0, 1.0f}, {1, -3.0f}, {2, 2.0f}, {3, -1.0f}}, 2},
      {"beyond 5 car lengths nothing counts", {{0, 21.0f}, {1, -25.0f}}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<CZMCar*> others;
    for (const auto& [lane, at] : row.others) {
      CZMTrackPieceInstance* p = Piece(2);
      f32 where = 0.5f;
      f32 coordinate = f32(lane);
      p->MoveAlongLane(&p, &where, &coordinate, at);
      others.push_back(MakeCar("", p, f32(lane), where));
    }
    CZMTrackPieceInstance* at = Piece(3);
    s32 lane = 1;
    f32 where = 0.5f;
    car->FindReslotSpot(&at, &lane, &where, -10.0f);
    EXPECT_EQ(at, Piece(2));
    EXPECT_NEAR(where, 0.5f, 1e-5f);
    EXPECT_EQ(lane, row.lane);
    for (CZMCar* other : others) other->SetTrackPiece(nullptr);
  }

  // Closed lanes 0 all round: the walk crosses them without using up
  // distance, stops once it comes round, and picks an open lane.
  for (s32 i = 1; i <= 6; ++i) Piece(i)->SetLaneAttribute(0, 1);
  CZMTrackPieceInstance* at = Piece(3);
  s32 lane = 0;
  f32 where = 0.5f;
  car->FindReslotSpot(&at, &lane, &where, -100.0f);
  EXPECT_NE(at, nullptr);
  EXPECT_NE(lane, 0);
}

TEST_F(CZMCarMotionTest, ReslotTiesGoToTheShorterWayRound) {
  // A ring of right turns: lane 3 runs on the inside.
  Chain({202, 202, 202, 202}, true);
  CZMCar* car = MakeCar("", Piece(3), 1.0f, 0.5f);
  car->CrashOut();
  CZMTrackPieceInstance* at = Piece(3);
  s32 lane = 0;
  f32 where = 0.5f;
  car->FindReslotSpot(&at, &lane, &where, -1.0f);
  EXPECT_EQ(at, Piece(2));
  EXPECT_EQ(lane, 3);
}

// ---- Determinism ----

TEST_F(CZMCarMotionTest, FourCarsRunTheSameTwice) {
  ReadLoop();
  Piece(2)->SetLaneAttribute(1, 3);
  Piece(5)->SetLaneAttribute(2, 4);
  struct Sample {
    CZMTrackPieceInstance* piece;
    f32 fraction, lane, speed;
    s32 state;
    bool operator==(const Sample& o) const {
      return piece == o.piece && std::memcmp(&fraction, &o.fraction, sizeof(f32)) == 0 &&
             std::memcmp(&lane, &o.lane, sizeof(f32)) == 0 && std::memcmp(&speed, &o.speed, sizeof(f32)) == 0 &&
             state == o.state;
    }
  };
  const auto run = [&]() {
    OSSeedRandom(7);
    std::vector<CZMCar*> cars;
    const f32 throttles[4] = {1.0f, 0.9f, 0.8f, 0.95f};
    for (s32 i = 0; i < 4; ++i) {
      cars.push_back(
          MakeCar("carhandlingparam carh_acceleration, 0.05 carhandlingparam carh_drag, 0.02 "
                  "carhandlingparam carh_slideamount, 0.5",
                  Piece(1), f32(i), 0.1f + 0.2f * f32(i)));
    }
    std::vector<Sample> samples;
    for (s32 frame = 0; frame < 3600; ++frame) {
      for (s32 i = 0; i < 4; ++i) {
        CZMCar* car = cars[std::size_t(i)];
        car->throttle = throttles[i];
        if (frame % 97 == i * 11) car->wantedLane = (car->wantedLane + 1 + i) % 4;
        if (frame % 400 == 50 * i) car->SetBargeRequest(1);
        Frame(car);
        samples.push_back({car->GetTrackPiece(), car->fraction, car->laneCoord, car->speed, car->carState});
      }
    }
    for (CZMCar* car : cars) delete car;
    return samples;
  };
  const std::vector<Sample> first = run();
  const std::vector<Sample> second = run();
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) ASSERT_TRUE(first[i] == second[i]) << "sample " << i;
  // The cars really raced: they went round and changed lanes.
  std::vector<f32> lanes;
  for (const Sample& sample : first) lanes.push_back(sample.lane);
  EXPECT_GT(*std::max_element(lanes.begin(), lanes.end()), 2.0f);
}

}  // namespace
