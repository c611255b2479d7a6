#include <string>

#include "game/core/ZMRaceRuleBase.h"
#include "tests/game/core/raceflow_test_support.h"

namespace {

using raceflowtest::RaceFlowTest;

class ZMSpecialRaceTest : public RaceFlowTest {
 protected:
  void SetUp() override {
    RaceFlowTest::SetUp();
    savedHooks = ZMGetRaceFlowHooks();
    ZMGetRaceFlowHooks().raceContextType = nullptr;
  }
  void TearDown() override {
    ZMGetRaceFlowHooks() = savedHooks;
    RaceFlowTest::TearDown();
  }
  ZMRaceFlowHooks savedHooks;
  // The race type the race-context hook reports; 0: no race context.
  static inline u32 s_raceType = 0;
  static int RaceType(u32* raceType) {
    if (s_raceType == 0) return 0;
    *raceType = s_raceType;
    return 1;
  }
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
  ASSERT_NE(CZMGameStatus::GetCurrentSpecialRace(), nullptr);  // no race context hook
  EXPECT_EQ(CZMGameStatus::GetCurrentSpecialRace()->id, 14);
  ZMGetRaceFlowHooks().raceContextType = RaceType;
  const struct {
    u32 raceType;
    bool found;
  } cases[] = {{0, true}, {3, true}, {4, true}, {1, false}, {2, false}, {11, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raceType);
    s_raceType = c.raceType;
    EXPECT_EQ(CZMGameStatus::GetCurrentSpecialRace() != nullptr, c.found);
  }
  // No free-for-all mode is registered yet: never one.
  s_raceType = 11;
  EXPECT_EQ(CZMGameStatus::GetFreeForAll(), nullptr);
  // A registered mode class is found unless the race type rules it out.
  ZMGetRaceFlowHooks().freeForAllClassId = CZMSpecialRace::ms_classId;
  EXPECT_NE(CZMGameStatus::GetFreeForAll(), nullptr);
  s_raceType = 4;
  EXPECT_EQ(CZMGameStatus::GetFreeForAll(), nullptr);
}

}  // namespace
