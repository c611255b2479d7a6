#include <algorithm>
#include <string>
#include <vector>

#include "NiMain/NiQuaternion.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "tests/game/TrackObject/charge_test_support.h"

namespace {

using chargetest::ChargeTrackTest;
using chargetest::g_events;
using chargetest::kGoPhase;
using chargetest::kPausedPhase;
using chargetest::kRacingPhase;

class CZMMineTest : public ChargeTrackTest {
 protected:
  // A mine dropped by a car at the fraction of lane 0 of piece 1; the car
  // is left there.
  CZMMine* Dropped(f32 carAt, CZMCar** dropper = nullptr) {
    CZMCar* car = MakeCar(carAt);
    car->heldPickUp = 4;
    car->UsePickUp(1);
    if (dropper != nullptr) *dropper = car;
    return FirstArmed();
  }
  static CZMMine* FirstArmed() {
    CMAVOKelInstanceIterator mines(CZMMine::ms_classId, 0);
    for (CMAVOKel* object = mines.Next(); object != nullptr; object = mines.Next()) {
      if (static_cast<CZMMine*>(object)->IsArmed()) return static_cast<CZMMine*>(object);
    }
    return nullptr;
  }
  static NiAVObject* Lights(CZMMine* mine) { return mine->GetNode()->FindObjectByName("mine01lights"); }
  static f32 LightAngle(CZMMine* mine) {
    f32 angle = 0.0f;
    NiPoint3 axis;
    NiQuaternion q;
    q.FromRotation(Lights(mine)->GetRotate());
    q.ToAngleAxis(angle, axis);
    return axis.z < 0.0f ? -angle : angle;
  }
};

TEST_F(CZMMineTest, StartUpLoadsTheModelAndTheGlow) {
  CZMMine* mine = MakeMine();
  ASSERT_NE(mine->GetNode(), nullptr);
  EXPECT_STREQ(mine->GetNode()->GetName(), "mine01");
  EXPECT_EQ(mine->GetNode()->GetScale(), 0.2f);
  EXPECT_TRUE(mine->GetNode()->GetAppCulled());
  EXPECT_EQ(mine->GetNode()->GetParent(), world->GetDynamicRoot());
  ASSERT_NE(mine->Glow(), nullptr);
  EXPECT_EQ(mine->Glow()->framesLeft, 0);
  EXPECT_EQ(mine->inactive, 1);
}

TEST_F(CZMMineTest, Mines) {
  enum Event { kUntouched, kMineField, kCarRunsIn, kCharge, kLifeTen, kPaused };
  const struct {
    const char* what;
    Event event;
    bool armedAfter;
    std::vector<std::string> events;
  } table[] = {
      {"untouched, normal race", kUntouched, false, {}},
      {"untouched, mine field", kMineField, true, {}},
      {"a car runs into it", kCarRunsIn, false, {"HitBarrier", "CrashOut"}},
      {"a charge flies into it", kCharge, false, {}},
      {"its lights spin", kLifeTen, true, {}},
      {"paused", kPaused, true, {}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    MakeMine();
    CZMCharge* charge = row.event == kCharge ? MakeCharge() : nullptr;
    CZMCar* dropper = nullptr;
    CZMMine* mine = Dropped(0.5f, &dropper);
    ASSERT_NE(mine, nullptr);
    // One car length behind the car, on its lane; the car is not hit.
    EXPECT_EQ(mine->GetTrackPiece(), Piece(1));
    EXPECT_NEAR(mine->fraction, 0.46f, 1e-5f);
    EXPECT_EQ(mine->laneCoord, 0.0f);
    EXPECT_EQ(mine->speed, 0.0f);
    EXPECT_EQ(mine->life, 1800.0f);
    EXPECT_FALSE(mine->GetNode()->GetAppCulled());
    EXPECT_EQ(dropper->carState, CZMCar::kStateOnSlot);
    EXPECT_EQ(g_events, std::vector<std::string>{"Spike"});
    g_events.clear();
    delete dropper;

    const f32 placed = mine->fraction;
    CZMCar* car = nullptr;
    switch (row.event) {
      case kUntouched:
      case kMineField:
        if (row.event == kMineField) {
          chargetest::g_raceType = 4;
          chargetest::g_specialRace = 13;
        }
        for (s32 step = 0; step < 1799; ++step) mine->Update(kRacingPhase);
        EXPECT_TRUE(mine->IsArmed());
        mine->Update(kRacingPhase);
        mine->Update(kGoPhase);
        break;
      case kCarRunsIn:
        // Its front (a unit ahead of its fraction) reaches the mine.
        car = MakeCar(0.41f);
        car->AdvanceAlongLane(4.0f);
        EXPECT_EQ(car->carState, CZMCar::kStateCrashed);
        break;
      case kCharge: {
        CZMCharge* flying = CZMCharge::Take();
        ASSERT_EQ(flying, charge);
        flying->PlaceOnTrack(Piece(1), 0.0f, 0.44f);
        flying->speed = 4.0f;
        flying->Update(kRacingPhase);
        EXPECT_EQ(flying->finished, 1);
        break;
      }
      case kLifeTen:
        mine->life = 11.0f;
        mine->Update(kRacingPhase);
        EXPECT_EQ(mine->life, 10.0f);
        EXPECT_NEAR(LightAngle(mine), 1.7444445f, 1e-5f);
        break;
      case kPaused:
        mine->life = 11.0f;
        mine->Update(kPausedPhase);
        EXPECT_EQ(mine->life, 11.0f);
        EXPECT_EQ(LightAngle(mine), 0.0f);
        break;
    }
    EXPECT_EQ(mine->IsArmed(), row.armedAfter);
    if (row.armedAfter) {
      // Still, where it was dropped.
      EXPECT_EQ(mine->GetTrackPiece(), Piece(1));
      EXPECT_EQ(mine->fraction, placed);
      EXPECT_FALSE(mine->GetNode()->GetAppCulled());
    } else {
      EXPECT_EQ(mine->GetTrackPiece(), nullptr);
      EXPECT_TRUE(mine->GetNode()->GetAppCulled());
    }
    if (row.event == kCarRunsIn || row.event == kCharge) {
      // The blast at the mine.
      ZMExpandingBillBoard* glow = mine->Glow();
      EXPECT_EQ(glow->totalFrames, 20);
      EXPECT_EQ(glow->framesLeft, 20);
      EXPECT_EQ(glow->growthPerFrame, 0.5f);
      EXPECT_EQ(glow->GetNode()->GetTranslate(), mine->GetNode()->GetTranslate());
      CAMAVOGameParticleEmitter* burst = mine->Burst();
      EXPECT_EQ(burst->GetEjectionTime(), 0.05f);
      EXPECT_EQ(burst->GetEjectionLeft(), 0.05f);
      EXPECT_EQ(burst->GetRate(), 500.0f);
      // The burst's node hangs under the mine's: it bursts where the mine is.
      burst->GetNode()->Update(0.0f);
      EXPECT_LT((burst->GetNode()->GetWorldTranslate() - mine->GetNode()->GetWorldTranslate()).Length(), 1e-4f);
    }
    EXPECT_EQ(g_events, row.events);
    chargetest::g_raceType = chargetest::g_specialRace = 0;
    g_events.clear();
    ClearObjects();
  }
}

TEST_F(CZMMineTest, PoolOrder) {
  // No mine: the car drops nothing and says nothing.
  CZMCar* car = MakeCar(0.5f);
  car->heldPickUp = 4;
  car->UsePickUp(1);
  EXPECT_TRUE(g_events.empty());
  // Without StartUp a mine has no model and is never armed.
  MakeMine(false);
  EXPECT_EQ(CZMMine::Spawn(), nullptr);
  CZMMine* a = MakeMine();
  CZMMine* b = MakeMine();
  CZMMine* c = MakeMine();
  EXPECT_EQ(CZMMine::Spawn(), c);
  EXPECT_EQ(CZMMine::Spawn(), b);
  EXPECT_EQ(CZMMine::Spawn(), a);
  // All three armed: the fourth re-arms the one armed first.
  c->life = 5.0f;
  EXPECT_EQ(CZMMine::Spawn(), c);
  EXPECT_EQ(c->life, 1800.0f);
  // A mine back in the pool is the next one armed.
  b->Deactivate();
  EXPECT_EQ(CZMMine::Spawn(), b);
}

// A billboard-model mine is never re-armed: blown up by a charge it stays
// in the tree, spent, until its own next step, which the walk deletes.
TEST_F(CZMMineTest, ABillboardMineBlownUpIsGoneAfterTheNextWalk) {
  zmtest::ReadScript(
      "class CZMMine{ nifgroup \"data\\tracks\\models\\trackpieces.NIF\", \"minebb\" class CMAVOGameParticleEmitter{ } "
      "}",
      world);
  auto* mine = static_cast<CZMMine*>(world->Last());
  CMAVOKel* glow = CMAVOKelSystem::Get()->CreateObject(ZMExpandingBillBoard::ms_classId, mine);
  static_cast<ZMExpandingBillBoard*>(glow)->Build(CMAVOString("glow"), NiPoint3(0, 0, 0));
  // Set out by hand as the mine-field challenge does.
  mine->inactive = 0;
  mine->life = 100.0f;
  mine->PlaceOnTrack(Piece(1), 0.0f, 0.6f);
  EXPECT_EQ(CZMMine::Spawn(), nullptr);
  MakeCharge();
  CZMCharge* charge = Flying(1, 0.5f, 0.0f, 20.0f);
  charge->Update(kRacingPhase);
  EXPECT_EQ(charge->finished, 1);
  EXPECT_TRUE(mine->IsSpent());
  EXPECT_FALSE(mine->IsArmed());
  EXPECT_EQ(mine->GetTrackPiece(), nullptr);
  EXPECT_EQ(static_cast<ZMExpandingBillBoard*>(glow)->framesLeft, 20);
  // A second blast (another charge, a car) changes nothing.
  mine->Explode();
  EXPECT_EQ(CZMMine::Spawn(), nullptr);
  const u32 before = CMAVOKelRegistrationManager::Get()->CountInstances(CZMMine::ms_classId, 0);
  EXPECT_EQ(before, 1u);
  world->RunStage1(MAVO_PRESTAGE1, kRacingPhase);
  EXPECT_EQ(CMAVOKelRegistrationManager::Get()->CountInstances(CZMMine::ms_classId, 0), 0u);
}

// A mine without a glow is deleted the same way after a car runs into it.
TEST_F(CZMMineTest, AMineWithoutAGlowIsDeletedByItsOwnStep) {
  zmtest::ReadScript("class CZMMine{ nifgroup \"data\\tracks\\models\\trackpieces.NIF\", \"mine01\" }", world);
  auto* mine = static_cast<CZMMine*>(world->Last());
  ASSERT_EQ(CZMMine::Spawn(), mine);
  mine->PlaceOnTrack(Piece(1), 0.0f, 0.5f);
  CZMCar* car = MakeCar(0.45f);
  car->AdvanceAlongLane(4.0f);
  EXPECT_EQ(car->carState, CZMCar::kStateCrashed);
  EXPECT_TRUE(mine->IsSpent());
  EXPECT_EQ(CZMMine::Spawn(), nullptr);
  EXPECT_EQ(mine->Update(kRacingPhase), 1);
}

}  // namespace
