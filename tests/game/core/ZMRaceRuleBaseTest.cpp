#include <string>

#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/core/ZMRaceRuleBase.h"
#include "tests/game/core/raceflow_test_support.h"

namespace {

using raceflowtest::RaceFlowTest;

class ZMSpecialRaceTest : public RaceFlowTest {
 protected:
  // The race context, its definition of the race type; 0: no race context.
  void SetRaceType(u32 raceType) {
    delete race;
    race = nullptr;
    if (raceType == 0) return;
    race = static_cast<CZMContextGame*>(CMAVOKelSystem::Get()->CreateObject(CZMContextGame::ms_classId, top));
    auto* definition = static_cast<CZMGameDef*>(CMAVOKelSystem::Get()->CreateObject(CZMGameDef::ms_classId, race));
    definition->SetRaceType(raceType);
    race->raceDefinition = definition;
  }
  CZMContextGame* race = nullptr;
};

TEST_F(ZMSpecialRaceTest, DefaultsAndKeywords) {
  CZMSpecialRace* plain = Make<CZMSpecialRace>();
  EXPECT_EQ(plain->pickupChoice, 9u);
  EXPECT_EQ(plain->hits, 1u);
  EXPECT_EQ(plain->barriers, 1u);
  EXPECT_EQ(plain->GetEnableStage(), MAVO_PRESTAGE1);
  EXPECT_EQ(plain->EndRace(1), 1);
  // The rule check stays enabled frame after frame.
  plain->RunStage1(MAVO_ALLSTAGES, 0);
  EXPECT_EQ(plain->GetEnableStage(), MAVO_PRESTAGE1);

  Read("class CZMSpecialRace{ id 13 pickup pickup_sheild hits 3 nobarriers }");
  auto* race = static_cast<CZMSpecialRace*>(top->FindChildById(13));
  ASSERT_NE(race, nullptr);
  EXPECT_EQ(race->pickupChoice, 5u);
  EXPECT_EQ(race->hits, 3u);
  EXPECT_EQ(race->barriers, 0u);
  Read("pickup pickup_none pickup pickup_all", race);
  EXPECT_EQ(race->pickupChoice, 9u);
}

TEST_F(ZMSpecialRaceTest, CurrentSpecialRaceAnswersInTimeTrialAndSpecialRacesOnly) {
  Read("class CZMGameStatus{ } class CZMSpecialRace{ id 13 } class CZMSpecialRace{ id 14 }");
  CZMGameStatus* status = CZMGameStatus::Get();
  EXPECT_EQ(CZMGameStatus::GetCurrentSpecialRace(), nullptr);  // current special race 0
  status->currentSpecialRace = 14;
  ASSERT_NE(CZMGameStatus::GetCurrentSpecialRace(), nullptr);  // no race context
  EXPECT_EQ(CZMGameStatus::GetCurrentSpecialRace()->id, 14);
  const struct {
    u32 raceType;
    bool found;
  } cases[] = {{0, true}, {3, true}, {4, true}, {1, false}, {2, false}, {11, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raceType);
    SetRaceType(c.raceType);
    EXPECT_EQ(CZMGameStatus::GetCurrentSpecialRace() != nullptr, c.found);
  }
  // No free-for-all mode exists yet: never one.
  SetRaceType(11);
  EXPECT_EQ(CZMGameStatus::GetFreeForAll(), nullptr);
  // The mode is found unless the race type rules it out.
  Read("class CZMFreeForAll{ }");
  EXPECT_NE(CZMGameStatus::GetFreeForAll(), nullptr);
  SetRaceType(4);
  EXPECT_EQ(CZMGameStatus::GetFreeForAll(), nullptr);
}

// The game database holds special race 14's definition and the race
// script the mode of the same number: in the race the race's own is in
// force (its end of race shows the end page, its settings are the race's),
// outside a race the database's, whose definition the front end reads.
TEST_F(ZMSpecialRaceTest, InARaceTheRacesOwnSpecialRaceOfTheNumberIsInForce) {
  Read("class CZMGameStatus{ } class CZMSpecialRace{ id 14 hits 1 class CZMGameDef{ id 1 laps 2 } }");
  CZMGameStatus::Get()->currentSpecialRace = 14;
  auto* listed = static_cast<CZMSpecialRace*>(top->FindChildById(14));
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(CZMGameStatus::GetCurrentSpecialRace(), listed);
  SetRaceType(4);
  // A race without a special race of its own: the database's.
  EXPECT_EQ(CZMGameStatus::GetCurrentSpecialRace(), listed);
  auto* own = static_cast<CZMSpecialRace*>(CMAVOKelSystem::Get()->CreateObject(CZMSpecialRace::ms_classId, race));
  ASSERT_NE(own, nullptr);
  own->id = 14;
  own->hits = 3;
  EXPECT_EQ(CZMGameStatus::GetCurrentSpecialRace(), own);
  // Another number in the race is not taken for it.
  own->id = 13;
  EXPECT_EQ(CZMGameStatus::GetCurrentSpecialRace(), listed);
  own->id = 14;
  SetRaceType(0);
  EXPECT_EQ(CZMGameStatus::GetCurrentSpecialRace(), listed);
}

}  // namespace
