/*
 * Checks the charge that a car fires along a track lane: the billboard it builds, its launch and
 * flight, what it does to barriers, pick-ups and cars, and how it goes back to its pool. The cases
 * set objects at fractions of a lane, drive them by direct calls such as UsePickUp, Update or
 * AdvanceAlongLane, then read the state left behind. The distances follow from a lane 100 units
 * long, so a speed of 4 adds 0.04 to a fraction. A charge in flight has finished at 0; a spent one
 * has it at 1 and has left its track piece. Each table clears its objects at the end of a row, so
 * the next row starts with an empty lane and pool.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiTexturingProperty.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiTriShapeData.h"
#include "NiMain/NiZBufferProperty.h"
#include "engine/Sound/MAVOPluginSFXProducer.h"
#include "tests/game/TrackObject/charge_test_support.h"

namespace {

using chargetest::ChargeTrackTest;
using chargetest::g_events;
using chargetest::kGoPhase;
using chargetest::kPausedPhase;
using chargetest::kRacingPhase;

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class CZMChargeTest : public ChargeTrackTest {};

TEST_F(CZMChargeTest, StartUpBuildsTheHiddenBillboard) {
  CZMCharge* charge = MakeCharge();
  auto* node = NiKindCast<NiBillboardNode>(charge->GetNode());
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->GetName(), "Charge billboard");
  EXPECT_EQ(node->GetMode(), u32(NiBillboardNode::ALWAYS_FACE_CAMERA));
  // The node starts hidden because StartUp only fills the pool; taking the charge is what shows
  // it.
  EXPECT_TRUE(node->GetAppCulled());
  // Dynamic: under the world's dynamic root, updated selectively.
  EXPECT_EQ(node->GetParent(), world->GetDynamicRoot());
  EXPECT_TRUE(node->GetSelectiveUpdate());

  auto* shape = NiKindCast<NiTriShape>(node->GetAt(0));
  ASSERT_NE(shape, nullptr);
  // The count is asserted, not just expected, because the loop below reads four vertices and
  // texture coordinates.
  ASSERT_EQ(shape->GetModelData()->GetVertexCount(), 4);
  // The corners lie 10 units either side of the node's origin, which makes the quad 20 units wide
  // and keeps it centred on the charge as it turns to the camera.
  const NiPoint3 corners[4] = {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}};
  const NiPoint2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (s32 i = 0; i < 4; ++i) {
    EXPECT_EQ(shape->GetVertices()[i], corners[i]) << i;
    EXPECT_EQ(shape->GetTextureCoordinates()[i].x, uvs[i].x) << i;
    EXPECT_EQ(shape->GetTextureCoordinates()[i].y, uvs[i].y) << i;
  }
  auto* data = static_cast<NiTriShapeData*>(shape->GetModelData());
  ASSERT_EQ(data->GetTriListLength(), 6u);
  // Both triangles share the diagonal from corner 0 to corner 2 and run the same way round, so
  // they face the same side.
  const u16 triangles[6] = {0, 1, 2, 0, 2, 3};
  for (s32 i = 0; i < 6; ++i) EXPECT_EQ(data->GetTriList()[i], triangles[i]) << i;

  auto* texturing = static_cast<NiTexturingProperty*>(shape->GetPropertyByType(NiProperty::TEXTURING));
  ASSERT_NE(texturing, nullptr);
  EXPECT_EQ(texturing->GetApplyMode(), u32(NiTexturingProperty::APPLY_MODULATE));
  // The tuning's texture does not load here: no base map.
  EXPECT_EQ(texturing->GetMap(NiTexturingProperty::BASE_INDEX), nullptr);

  auto* material = static_cast<NiMaterialProperty*>(node->GetPropertyByType(NiProperty::MATERIAL));
  ASSERT_NE(material, nullptr);
  // White at full alpha is neutral when multiplied, so the material does not tint a modulated
  // texture.
  for (const NiColor& c : {material->GetAmbient(), material->GetDiffuse(), material->GetEmissive()}) {
    EXPECT_EQ(c, NiColor(1.0f, 1.0f, 1.0f));
  }
  EXPECT_EQ(material->GetAlpha(), 1.0f);
  auto* alpha = static_cast<NiAlphaProperty*>(node->GetPropertyByType(NiProperty::ALPHA));
  ASSERT_NE(alpha, nullptr);
  EXPECT_TRUE(alpha->GetBlending());
  EXPECT_EQ(alpha->GetSourceBlend(), 6u);
  EXPECT_EQ(alpha->GetDestinationBlend(), 0u);
  EXPECT_TRUE(alpha->GetTesting());
  EXPECT_EQ(alpha->GetTestFunction(), 5u);
  EXPECT_EQ(alpha->GetTestReference(), 0);
  auto* depth = static_cast<NiZBufferProperty*>(node->GetPropertyByType(NiProperty::ZBUFFER));
  ASSERT_NE(depth, nullptr);
  EXPECT_TRUE(depth->GetTest());
  // Depth is tested but not written: nearer geometry still covers the charge, while its quad does
  // not block what is drawn behind it later.
  EXPECT_FALSE(depth->GetWrite());
  EXPECT_EQ(depth->GetTestFunction(), 3u);
}

// A car at speed 0 fires along lane 0 of piece 1; one object stands ahead
// (or behind) on that lane.
TEST_F(CZMChargeTest, LaunchFromACar) {
  enum Object { kNone, kBarrier, kPickUp };
  // The launch itself sets the charge 4 units from the car, whatever its speed: the backward row
  // goes from 0.5 to 0.46 although its speed is -2. A barrier inside those 4 units is skipped on
  // the same piece (0.52 stays up, the charge is at 0.54), but from 0.98 the launch would cross
  // the piece's end, and there an object at 0.99 does stop it.
  const struct {
    const char* what;
    f32 carAt;
    Object object;
    f32 objectAt;
    s32 direction;
    // The first entry is checked straight after UsePickUp and each later one after one more
    // Update. The second row goes 0.54, 0.58, then 0.60 instead of 0.62, because the barrier cuts
    // the last move short.
    std::vector<f32> flight;  // where the charge is after the launch and each move
    bool spent;               // after the last move
    bool objectDown;
    f32 speed;
  } table[] = {
      {"a barrier within the car's length", 0.5f, kBarrier, 0.52f, 1, {0.54f}, false, false, 4.0f},
      {"a barrier hit on the second move", 0.5f, kBarrier, 0.60f, 1, {0.54f, 0.58f, 0.60f}, true, true, 4.0f},
      {"a barrier past the piece's end from the car", 0.98f, kBarrier, 0.99f, 1, {0.99f}, true, true, 4.0f},
      {"a pick-up past the piece's end", 0.98f, kPickUp, 0.99f, 1, {0.99f}, true, false, 4.0f},
      {"backwards", 0.5f, kNone, 0.0f, -1, {0.46f}, false, false, -2.0f},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    // The charge must exist before the car fires, since UsePickUp takes one from the pool and
    // fires nothing when there is none.
    CZMCharge* charge = MakeCharge();
    CZMCar* car = MakeCar(row.carAt);
    CZMPickUp* object =
        row.object == kNone
            ? nullptr
            : MakePickUp(row.object == kBarrier ? CZMPickUp::kObstacle : CZMPickUp::kPickUp, row.objectAt);
    car->heldPickUp = 1;
    car->UsePickUp(row.direction);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "Missile"), 1);
    // Read before the later moves, but in two rows the launch has already spent the charge, so
    // being spent on a hit must leave the speed as it was.
    EXPECT_EQ(charge->speed, row.speed);
    for (std::size_t i = 0; i < row.flight.size(); ++i) {
      if (i > 0) charge->Update(kRacingPhase);
      EXPECT_NEAR(charge->fraction, row.flight[i], 1e-5f) << i;
    }
    EXPECT_EQ(charge->finished, row.spent ? 1 : 0);
    EXPECT_EQ(charge->GetTrackPiece(), row.spent ? nullptr : Piece(1));
    EXPECT_EQ(charge->GetNode()->GetAppCulled(), row.spent);
    if (object != nullptr) {
      // Only a barrier is knocked down; the pick-up row spends the charge yet leaves the pick-up
      // standing.
      EXPECT_EQ(!object->IsPresent(), row.objectDown);
    }
    // The charge starts on the car's own lane, so this makes sure that the car is not hit by its
    // own shot.
    EXPECT_EQ(car->carState, CZMCar::kStateOnSlot);
    ClearObjects();
    g_events.clear();
  }
}

TEST_F(CZMChargeTest, Flight) {
  enum Extra { kNothing, kPickUpThenBarrier, kHiddenLane };
  // Crossing a piece's end carries the rest of the move over: 0.99 plus 2 units is 1.01, which
  // becomes 0.01 on the next piece. The lane changes with the link, from 1.5 to 2.0 going forward
  // and from 2.0 to 1.0 going back. With no link to follow, the charge is spent.
  const struct {
    const char* what;
    s32 piece;
    f32 where, lane, speed;
    Extra extra;
    s32 pieceAfter;  // 0: off the track
    f32 whereAfter, laneAfter;
    bool spent;
  } table[] = {
      {"into the next piece's linked lane", 1, 0.99f, 1.5f, 2.0f, kNothing, 2, 0.01f, 2.0f, false},
      {"back into the previous piece's from-lane", 2, 0.01f, 2.0f, -2.0f, kNothing, 1, 0.99f, 1.0f, false},
      {"off an unlinked end", 3, 0.99f, 0.0f, 2.0f, kNothing, 0, 0.0f, 0.0f, true},
      {"through a pick-up and all beyond it", 1, 0.5f, 0.0f, 10.0f, kPickUpThenBarrier, 1, 0.6f, 0.0f, false},
      {"onto a hidden lane", 1, 0.5f, 0.0f, 1.0f, kHiddenLane, 0, 0.0f, 0.0f, true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    MakeCharge();
    CZMPickUp* barrier = nullptr;
    // The pick-up at 0.52 is met before the barrier at 0.55. A move of 10 units runs through both
    // to 0.60, so the nearer pick-up keeps the barrier from being hit in that move.
    if (row.extra == kPickUpThenBarrier) {
      MakePickUp(CZMPickUp::kPickUp, 0.52f);
      barrier = MakePickUp(CZMPickUp::kObstacle, 0.55f);
    }
    if (row.extra == kHiddenLane) Piece(1)->SetLaneAttribute(0, CZMTrackPieceInstance::kAttributeHidden);
    CZMCharge* charge = Flying(row.piece, row.where, row.lane, row.speed);
    ASSERT_NE(charge, nullptr);
    charge->Update(kRacingPhase);
    EXPECT_EQ(charge->finished, row.spent ? 1 : 0);
    EXPECT_EQ(charge->GetTrackPiece(), row.pieceAfter != 0 ? Piece(row.pieceAfter) : nullptr);
    // A spent charge is on no piece, so the expected fraction and lane are placeholders in those
    // rows and are not compared.
    if (row.pieceAfter != 0) {
      EXPECT_NEAR(charge->fraction, row.whereAfter, 1e-4f);
      EXPECT_EQ(charge->laneCoord, row.laneAfter);
    }
    if (barrier != nullptr) {
      EXPECT_TRUE(barrier->IsPresent());
    }
    // The lane attribute belongs to the track piece, which the rows share, so it is reset here
    // apart from the objects.
    Piece(1)->SetLaneAttribute(0, CZMTrackPieceInstance::kAttributeNone);
    ClearObjects();
  }
}

TEST_F(CZMChargeTest, LifeRunsOutWhereTheChargeIs) {
  MakeCharge();
  // Slow enough to stay on piece 1 for its whole life: 300 moves of 0.1 add up to 30 units, from
  // 0.1 to at most 0.4, so only the life can end the flight.
  CZMCharge* charge = Flying(1, 0.1f, 0.0f, 0.1f);
  ASSERT_NE(charge, nullptr);
  EXPECT_EQ(charge->life, 300.0f);
  CAMAVOGameParticleEmitter* trail = Emitter(charge, 0);
  CAMAVOGameParticleEmitter* burst = Emitter(charge, 1);
  EXPECT_EQ(trail->GetEjectionLeft(), 1000.0f);
  EXPECT_EQ(burst->GetEjectionLeft(), 0.0f);
  // Each racing step costs one unit of life, so 299 steps leave the charge flying and the next one
  // ends it.
  for (s32 step = 1; step < 300; ++step) charge->Update(kRacingPhase);
  ASSERT_EQ(charge->finished, 0);
  const NiPoint3 at = charge->GetNode()->GetWorldTranslate();
  // Near the world's origin an offset applied twice would look the same as one applied once, so
  // the position check below needs a charge well away from it.
  ASSERT_GT(at.Length(), 1.0f);
  charge->Update(kRacingPhase);
  EXPECT_EQ(charge->finished, 1);
  // The burst, whose node hangs under the charge's, bursts where the
  // charge is (not at twice its offset).
  ASSERT_EQ(burst->GetNode()->GetParent(), charge->GetNode());
  // Works out the burst's world position from its parent's before it is read. The position it is
  // compared with was taken before the last step, so the match also shows that the final step does
  // not carry the charge on.
  burst->GetNode()->Update(0.0f);
  EXPECT_LT((burst->GetNode()->GetWorldTranslate() - at).Length(), 1e-4f);
  EXPECT_EQ(burst->GetEjectionLeft(), 0.1f);
  EXPECT_EQ(trail->GetEjectionLeft(), 0.0f);
  // Back at the end of the pool: taken again next.
  EXPECT_EQ(CZMCharge::Take(), charge);
}

TEST_F(CZMChargeTest, PhasesFreezeOrIdleTheCharges) {
  MakeCharge();
  MakeCharge();
  CZMCharge* first = Flying(1, 0.5f, 0.0f, 2.0f);
  CZMCharge* second = Flying(1, 0.2f, 1.0f, 2.0f);
  // The second take must give another charge, as the first is still in flight.
  ASSERT_NE(second, first);
  // Paused: nothing moves and no life is spent.
  first->Update(kPausedPhase);
  EXPECT_EQ(first->fraction, 0.5f);
  EXPECT_EQ(first->life, 300.0f);
  EXPECT_EQ(first->finished, 0);
  // The race's start and its go signal idle every charge.
  first->Update(CMAVOKel::StateIdB());
  // Each of the two charges gets a different phase, so the loop below proves that either phase
  // alone is enough to idle one.
  second->Update(kGoPhase);
  for (CZMCharge* charge : {first, second}) {
    EXPECT_EQ(charge->finished, 1);
    EXPECT_EQ(charge->speed, 0.0f);
    EXPECT_EQ(charge->life, 0.0f);
    EXPECT_TRUE(charge->GetNode()->GetAppCulled());
    EXPECT_EQ(Emitter(charge, 0)->GetEjectionLeft(), 0.0f);
    EXPECT_EQ(charge->GetTrackPiece(), nullptr);
  }
}

TEST_F(CZMChargeTest, HittingACar) {
  // The charge would go from 0.50 to 0.54 and meets the car at 0.52. A shield saves the car but
  // still uses up the charge; a ghost car is not hurt and the charge lives on.
  const struct {
    const char* what;
    f32 shield;
    bool ghost;
    s32 stateAfter;
    bool spent;
  } table[] = {
      {"unshielded", 0.0f, false, CZMCar::kStateCrashed, true},
      {"shielded", 100.0f, false, CZMCar::kStateOnSlot, true},
      {"ghost", 0.0f, true, CZMCar::kStateOnSlot, false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    MakeCharge();
    CZMCar* car = MakeCar(0.52f);
    car->shieldTimer = row.shield;
    car->ghostFlag = row.ghost ? 1 : 0;
    CZMCharge* charge = Flying(1, 0.5f, 0.0f, 4.0f);
    charge->Update(kRacingPhase);
    EXPECT_EQ(car->carState, row.stateAfter);
    EXPECT_EQ(charge->finished, row.spent ? 1 : 0);
    if (!row.spent) {
      // It stops at the ghost and meets it again on its next move.
      EXPECT_EQ(charge->fraction, car->fraction);
      charge->Update(kRacingPhase);
      EXPECT_EQ(charge->fraction, car->fraction);
    }
    ClearObjects();
  }
}

// The car's own move: catching up with a slower flying charge.
TEST_F(CZMChargeTest, ACarCatchingUpWithACharge) {
  MakeCharge();
  CZMCar* car = MakeCar(0.5f);
  car->speed = 5.0f;
  CZMCharge* charge = Flying(1, 0.53f, 0.0f, 2.0f);
  // Only the car moves here. Its 5 units from 0.50 reach past the charge at 0.53, so the hit has
  // to come from the car's walk and not from the charge's Update.
  EXPECT_EQ(car->AdvanceAlongLane(5.0f), nullptr);
  EXPECT_EQ(car->carState, CZMCar::kStateCrashed);
  EXPECT_EQ(g_events, std::vector<std::string>{"HitBarrier"});
  EXPECT_EQ(charge->finished, 1);
}

// What a car's own move does to a charge or an armed mine it ends on: only
// one it catches up with (slower than the car's move) hits it, and a ghost
// car is never hit. The object stands at 0.53 of lane 0; the car moves from
// `from` by `d`.
TEST_F(CZMChargeTest, WhatACarsMoveMeetsOnItsLane) {
  enum Object { kCharge, kMine };
  // The comparison of speeds is strict: a car moving 5 hits a charge doing 2 but not one doing 6,
  // and a car moving 0 does not set off a mine, whose speed is also 0. A mine that is hit records
  // CrashOut after HitBarrier, a charge only HitBarrier.
  const struct {
    const char* what;
    Object object;
    f32 objectSpeed;
    f32 from;
    f32 d;
    bool ghost;
    bool hit;
    std::vector<std::string> events;
  } table[] = {
      {"a slower charge", kCharge, 2.0f, 0.5f, 5.0f, false, true, {"HitBarrier"}},
      {"a charge faster than the car", kCharge, 6.0f, 0.5f, 5.0f, false, false, {}},
      {"a ghost car catching a charge", kCharge, 2.0f, 0.5f, 5.0f, true, false, {}},
      {"an armed mine", kMine, 0.0f, 0.5f, 5.0f, false, true, {"HitBarrier", "CrashOut"}},
      {"a ghost car over an armed mine", kMine, 0.0f, 0.5f, 5.0f, true, false, {}},
      {"a standing car on an armed mine", kMine, 0.0f, 0.53f, 0.0f, false, false, {}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    CZMCharge* charge = nullptr;
    CZMMine* mine = nullptr;
    if (row.object == kCharge) {
      MakeCharge();
      charge = Flying(1, 0.53f, 0.0f, row.objectSpeed);
      ASSERT_NE(charge, nullptr);
    } else {
      MakeMine();
      mine = CZMMine::Spawn();
      ASSERT_NE(mine, nullptr);
      mine->PlaceOnTrack(Piece(1), 0.0f, 0.53f);
    }
    CZMCar* car = MakeCar(row.from);
    car->ghostFlag = row.ghost ? 1 : 0;
    // The speed is set to the same value as the distance moved, so the two agree whichever one the
    // comparison reads.
    car->speed = row.d;
    EXPECT_EQ(car->AdvanceAlongLane(row.d), nullptr);
    EXPECT_EQ(car->carState, row.hit ? CZMCar::kStateCrashed : CZMCar::kStateOnSlot);
    EXPECT_EQ(g_events, row.events);
    if (charge != nullptr) {
      EXPECT_EQ(charge->finished, row.hit ? 1 : 0);
      EXPECT_EQ(charge->GetTrackPiece(), row.hit ? nullptr : Piece(1));
    } else {
      // A hit disarms the mine and takes it off the track; otherwise it stays armed on its piece
      // for the next car.
      EXPECT_EQ(mine->IsArmed(), !row.hit);
      EXPECT_EQ(mine->GetTrackPiece(), row.hit ? nullptr : Piece(1));
    }
    g_events.clear();
    ClearObjects();
  }
}

TEST_F(CZMChargeTest, PoolTakesOnlyChargesWithAModel) {
  // No charge at all: nothing taken, and the car fires nothing.
  EXPECT_EQ(CZMCharge::Take(), nullptr);
  // Using a held charge with an empty pool must be harmless: no launch, and no sound event either.
  CZMCar* car = MakeCar(0.5f);
  car->heldPickUp = 1;
  car->UsePickUp(1);
  EXPECT_TRUE(g_events.empty());
  // A charge whose StartUp never ran has no node to show.
  CZMCharge* bare = MakeCharge(false);
  EXPECT_EQ(CZMCharge::Take(), nullptr);
  EXPECT_EQ(bare->finished, 1);
  CZMCharge* ready = MakeCharge();
  // The charge without a model is still in the pool, so Take has to pass over it to find this one.
  EXPECT_EQ(CZMCharge::Take(), ready);
  EXPECT_FALSE(ready->GetNode()->GetAppCulled());
}

// Walks that could run on for ever end within one move.
TEST_F(CZMChargeTest, WalksEndOnRingsOfNoLengthAndAtHugeSpeeds) {
  // Neither row can finish by using up its distance. Lanes of length 0 take nothing off it, and at
  // 1e30 neighbouring f32 values lie about 7.6e22 apart, so taking off 100 changes nothing. The
  // walk has to stop by itself, and it leaves the charge at the end of a piece, still on the
  // track.
  const struct {
    const char* what;
    NiPoint3 length;
    f32 speed;
  } table[] = {
      {"lanes of length 0", {0, 0, 0}, 4.0f},
      {"a speed of 1e30", {0, 100, 0}, 1e30f},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    // The standard track is replaced by a closed ring for each row. The piece type has to be read
    // before the chain that names it.
    delete manager;
    manager = static_cast<CZMTrackManager*>(CZMTrackManager::Create(top));
    ReadTrack(FourLaneType(400, {0, 0, 0}, row.length, {0, 0, 0}));
    ReadChain({400, 400, 400}, true);
    MakeCharge();
    CZMCharge* charge = Flying(1, 0.5f, 0.0f, row.speed);
    ASSERT_NE(charge, nullptr);
    EXPECT_EQ(charge->Move(nullptr, 1.0f), nullptr);
    EXPECT_NE(charge->GetTrackPiece(), nullptr);
    EXPECT_EQ(charge->fraction, 1.0f);
    ClearObjects();
  }
}

TEST_F(CZMChargeTest, AStandingTrailRidesNothingAndGoesOnAHiddenLane) {
  zmtest::ReadScript("class CZMChargeTrail{ initialtrackpiece 2 initialtrackfraction 0.25 initiallane 1 }", world);
  auto* trail = static_cast<CZMChargeTrail*>(world->Last());
  // The first step puts the trail on its scripted place. Its speed is set only afterwards, so the
  // fraction can be compared exactly. A result of 0 keeps the object, 1 asks for its removal.
  EXPECT_EQ(trail->PreStage1(kRacingPhase), 0);
  EXPECT_EQ(trail->GetTrackPiece(), Piece(2));
  EXPECT_EQ(trail->fraction, 0.25f);
  trail->speed = 10.0f;
  EXPECT_EQ(trail->PreStage1(kRacingPhase), 0);
  // Ten units on a lane of 100 take it from 0.25 to 0.35.
  EXPECT_NEAR(trail->fraction, 0.35f, 1e-5f);
  Piece(2)->SetLaneAttribute(1, CZMTrackPieceInstance::kAttributeHidden);
  EXPECT_EQ(trail->PreStage1(kRacingPhase), 1);
  // With the lane visible again, the last result of 1 can only come from the finished flag.
  Piece(2)->SetLaneAttribute(1, CZMTrackPieceInstance::kAttributeNone);
  trail->finished = 1;
  EXPECT_EQ(trail->PreStage1(kRacingPhase), 1);
}

}  // namespace
