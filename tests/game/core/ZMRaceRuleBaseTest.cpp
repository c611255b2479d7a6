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

}  // namespace
