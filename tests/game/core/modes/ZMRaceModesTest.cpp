// The race modes over the HUD fixture's race context: cars whose lives and
// state the tests set, and a results page that notes the reports. Each mode
// is read under the race context as the race's script places it, and its
// rule check is run with the phase.
#include "game/core/ZMRaceModes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "engine/Gui/MAVOGUIText.h"
#include "game/CarAI/czmplugincarai.h"
#include "game/TrackObject/CZMPickUpGlobalSetup.h"
#include "tests/game/TrackObject/charge_test_support.h"
#include "tests/game/VellHUD/hud_test_support.h"

namespace {

using Calls = std::vector<std::string>;

class RaceModesTest : public hudtest::HUDTest {
 protected:
  void SetUp() override {
    HUDTest::SetUp();
    results = static_cast<frontendtest::CTestResults*>(
        CMAVOKelSystem::Get()->CreateObject(frontendtest::CTestResults::ms_classId, holder));
    CMAVONDLInterface::Get()->scaledFrameSteps = 60.0f;  // a second a frame
    car->lives = 3;
  }
  void TearDown() override {
    CMAVONDLInterface::Get()->scaledFrameSteps = 0.0f;
    status->currentSpecialRace = 0;
    HUDTest::TearDown();
  }
  template <class T>
  T* MakeMode(const std::string& script) {
    Read(script, race);
    return static_cast<T*>(CMAVOKelRegistrationManager::Get()->FindFirst(T::ms_classId, 0));
  }
  void Special(u32 number) {
    race->raceDefinition->SetRaceType(ZM_RACETYPE_SPECIAL);
    status->currentSpecialRace = number;
  }
  static void Run(CMAVOKel* mode, u32 phase, int frames = 1) {
    for (int i = 0; i < frames; ++i) mode->PreStage1(phase);
  }
  CZMPluginCarPCont* Controller(CZMCar* of) {
    return static_cast<CZMPluginCarPCont*>(of->FindChildByClass(CZMPluginCarPCont::ms_classId));
  }
  void ReadTimerText() {
    Read(R"(class CMAVOGUIRoot { name "timer gui" class CMAVOGUIText { name "CountdownTimer" visible 0 } })");
  }
  std::string TimerText() {
    auto* text = static_cast<CMAVOGUIText*>(holder->FindByName(CMAVOString("CountdownTimer")));
    const char* shown = text != nullptr ? text->GetText() : nullptr;
    return shown != nullptr ? shown : "";
  }

  frontendtest::CTestResults* results = nullptr;
  const u32 idle = CMAVOKel::StateIdB();
  const u32 racing = CZMContextGame::StateRacing();
};

TEST_F(RaceModesTest, CopChaseIsDecidedByTheFirstCarDownToItsLastHit) {
  struct Case {
    const char* what;
    u32 special;
    s8 playerLives, copLives;
    Calls calls;
    s32 playerHandedOver;
  };
  const Case cases[] = {
      {"the cop is caught first: won", 11, 3, 1, {"special 1"}, 1},
      {"the player is caught first: lost", 11, 1, 1, {"special 0"}, 1},
      {"nobody down to one hit", 11, 2, 3, {}, 0},
      {"another special race", 13, 3, 1, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Special(c.special);
    auto* mode = MakeMode<CZMCopChase>("class CZMCopChase { id 11 hits 3 }");
    CZMCar* cop = MakeCar(2, 0);
    car->lives = c.playerLives;
    cop->lives = c.copLives;
    Run(mode, racing, 3);
    EXPECT_EQ(results->calls, c.calls);
    EXPECT_EQ(Controller(car)->handOverRequest, c.playerHandedOver);
  }
  // A normal end is lost, whatever the results computed.
  results->calls.clear();
  status->currentSpecialRace = 11;
  CZMSpecialRace* mode = CZMGameStatus::GetCurrentSpecialRace();
  ASSERT_NE(mode, nullptr);
  mode->EndRace(1);
  EXPECT_EQ(results->calls, Calls{"special 0"});
}

TEST_F(RaceModesTest, CopChaseGoFrameAndARetry) {
  Special(11);
  auto* mode = MakeMode<CZMCopChase>("class CZMCopChase { id 11 }");
  CZMCar* cop = MakeCar(2, 0);
  CMAVOKelSystem::Get()->CreateObject(CZMPluginCarAI::ms_classId, car);
  CMAVOKel* copDriver = CMAVOKelSystem::Get()->CreateObject(CZMPluginCarAI::ms_classId, cop);
  CZMPickUpGlobalSetup::raceHandicapFactor = 0.1f;
  Run(mode, CZMContextGame::StateGo());
  EXPECT_EQ(CZMPickUpGlobalSetup::raceHandicapFactor, 0.0f);
  EXPECT_EQ(car->FindChildByClass(CZMPluginCarAI::ms_classId), nullptr);
  EXPECT_EQ(cop->FindChildByClass(CZMPluginCarAI::ms_classId), copDriver);
  CZMPickUpGlobalSetup::raceHandicapFactor = 0.1f;

  cop->lives = 1;
  Run(mode, racing, 2);
  EXPECT_EQ(results->calls, Calls{"special 1"});
  // Retried through idle, the chase is decided again.
  Run(mode, idle);
  Run(mode, racing);
  EXPECT_EQ(results->calls, (Calls{"special 1", "special 1"}));
}

TEST_F(RaceModesTest, CountdownRunsOutAndIsLostOnce) {
  struct Case {
    const char* what;
    bool timerText;
  };
  for (const Case& c : {Case{"with its timer text", true}, Case{"without a timer text", false}}) {
    SCOPED_TRACE(c.what);
    Restart();
    if (c.timerText) ReadTimerText();
    Special(14);
    auto* mode = MakeMode<CZMCountdown>("class CZMCountdown { id 14 time 30 }");
    Run(mode, idle);
    EXPECT_EQ(mode->timeLeft, 30.0f);
    if (c.timerText) {
      EXPECT_EQ(TimerText(), "00:30.00");
      EXPECT_TRUE(static_cast<CMAVOGUI*>(holder->FindByName(CMAVOString("CountdownTimer")))->IsVisible());
    }
    Run(mode, racing, 5);
    if (c.timerText) {
      EXPECT_EQ(TimerText(), "00:25.00");
    }
    Run(mode, racing, 24);
    EXPECT_EQ(results->calls, Calls{});
    Run(mode, racing, 3);
    EXPECT_EQ(results->calls, Calls{"special 0"});
    if (c.timerText) {
      EXPECT_EQ(TimerText(), "00:00.00");
    }
    // A retry through idle starts the clock again and can be lost again.
    Run(mode, idle);
    EXPECT_EQ(mode->timeLeft, 30.0f);
    Run(mode, racing, 30);
    EXPECT_EQ(results->calls, (Calls{"special 0", "special 0"}));
  }
}

TEST_F(RaceModesTest, CountdownTimerTextGoneWithTheGuiAndOtherRaces) {
  ReadTimerText();
  Special(14);
  auto* mode = MakeMode<CZMCountdown>("class CZMCountdown { id 14 time 3 }");
  Run(mode, idle);
  delete holder->FindByName(CMAVOString("timer gui"));
  Run(mode, racing, 3);
  EXPECT_EQ(results->calls, Calls{"special 0"});

  // A won end reports once; outside its special race the clock stands.
  Run(mode, idle);
  mode->EndRace(1);
  mode->EndRace(0);
  EXPECT_EQ(results->calls, (Calls{"special 0", "special 1"}));
  Run(mode, idle);
  status->currentSpecialRace = 13;
  Run(mode, racing, 5);
  EXPECT_EQ(mode->timeLeft, 3.0f);
}

TEST_F(RaceModesTest, TimeWithoutANumberKeepsTheDefault) {
  auto* countdown = MakeMode<CZMCountdown>("class CZMCountdown { id 14 time }");
  auto* mines = MakeMode<CZMMineFChallenge>("class CZMMineFChallenge { id 13 time 20.5 }");
  ASSERT_NE(countdown, nullptr);
  ASSERT_NE(mines, nullptr);
  EXPECT_EQ(countdown->startTime, 10.0f);
  EXPECT_EQ(mines->startTime, 20.5f);
}

TEST_F(RaceModesTest, MineFieldIsLostWhenThePlayerCrashesOutOrTheTimeRunsOut) {
  struct Case {
    const char* what;
    bool crash;
    int frames;
    Calls calls;
  };
  const Case cases[] = {
      {"the player's car crashes out", true, 1, {"special 0"}},
      {"the time runs out", false, 20, {"special 0"}},
      {"still racing", false, 19, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Special(13);
    auto* mode = MakeMode<CZMMineFChallenge>("class CZMMineFChallenge { id 13 time 20 }");
    Run(mode, idle);
    if (c.crash) car->carState = CZMCar::kStateCrashed;
    Run(mode, racing, c.frames);
    EXPECT_EQ(results->calls, c.calls);
    EXPECT_EQ(Controller(car)->handOverRequest, c.calls.empty() ? 0 : 1);
    EXPECT_EQ(mode->decided, c.calls.empty() ? 0u : 1u);
  }
  // Decided again after idle.
  CZMSpecialRace* mode = CZMGameStatus::GetCurrentSpecialRace();
  Run(mode, idle);
  car->carState = CZMCar::kStateCrashed;
  Run(mode, racing);
  EXPECT_EQ(results->calls, Calls{"special 0"});
}

TEST_F(RaceModesTest, HeadToHeadReportsEveryEnd) {
  auto* mode = MakeMode<CZMH2HChallenge>("class CZMH2HChallenge { id 12 }");
  mode->EndRace(1);
  mode->EndRace(0);
  mode->EndRace(1);
  EXPECT_EQ(results->calls, (Calls{"special 1", "special 0", "special 1"}));
}

TEST_F(RaceModesTest, FreeForAllPlacesPlayersInTheOrderTheyDropOut) {
  race->raceDefinition->SetRaceType(ZM_RACETYPE_FREEFORALL);
  auto* mode = MakeMode<CZMFreeForAll>("class CZMFreeForAll { hits 3 }");
  ASSERT_EQ(mode->lives, 3u);
  delete car;
  CZMCar* players[4];
  for (s32 n = 1; n <= 4; ++n) {
    players[n - 1] = MakeCar(n, n);
    Controller(players[n - 1])->controllerName = CMAVOString(("Player " + std::to_string(n)).c_str());
    players[n - 1]->lives = 3;
  }
  // Player 4's car already has a computer driver.
  CMAVOKel* driver = CMAVOKelSystem::Get()->CreateObject(CZMPluginCarAI::ms_classId, players[3]);

  // The cars' lives come from the mode.
  for (CZMCar* each : players) {
    each->lives = 0;
    each->Update(CMAVOKel::StateIdB());  // the race's reset
    EXPECT_EQ(each->lives, 3);
  }
  const u32 countdown = CZMContextGame::StateCountdown();
  Run(mode, countdown);
  const s32 dropOrder[] = {3, 1, 4};
  for (s32 player : dropOrder) {
    players[player - 1]->lives = 1;
    Run(mode, racing, 2);
  }
  EXPECT_EQ(std::vector<s8>(results->ffaPlaces, results->ffaPlaces + 4), (std::vector<s8>{2, 4, 1, 3}));
  EXPECT_EQ(results->calls, Calls{"free-for-all"});
  for (CZMCar* each : players) {
    u32 drivers = 0;
    for (CMAVOKel* child = each->First(); child != nullptr; child = each->Next(child)) {
      if (child->IsA(CZMPluginCarAI::ms_classId)) ++drivers;
    }
    EXPECT_EQ(drivers, 1u);
  }
  EXPECT_EQ(players[3]->FindChildByClass(CZMPluginCarAI::ms_classId), driver);
  Run(mode, racing, 3);
  EXPECT_EQ(results->calls, Calls{"free-for-all"});
  // A new countdown (a retry) lets it decide again.
  Run(mode, countdown);
  Run(mode, racing);
  EXPECT_EQ(results->calls, (Calls{"free-for-all", "free-for-all"}));
}

TEST_F(RaceModesTest, CarsTakeTheirHitsFromTheModeOfTheRace) {
  MakeMode<CZMFreeForAll>("class CZMFreeForAll { hits 3 }");
  MakeMode<CZMCopChase>("class CZMCopChase { id 11 hits 5 }");
  struct Case {
    u32 raceType;
    u32 special;
    s8 lives;
  };
  // Any other race leaves them as they were.
  const Case cases[] = {{ZM_RACETYPE_FREEFORALL, 0, 3}, {ZM_RACETYPE_SPECIAL, 11, 5}, {ZM_RACETYPE_ARCADE, 11, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raceType);
    race->raceDefinition->SetRaceType(c.raceType);
    status->currentSpecialRace = c.special;
    car->lives = 7;
    car->Update(CMAVOKel::StateIdB());  // the race's reset
    EXPECT_EQ(car->lives, c.lives);
  }
}

// The mine field's lay over the track of the charge and mine tests (pieces
// of length 100; piece 1's lane l leads into lane 3 - l of piece 2) with a
// pool of mines: every pick-up is hidden and an armed mine stands one
// pick-up length (5) behind it on its lane.
class MineFieldLayTest : public chargetest::ChargeTrackTest {
 protected:
  CMAVOKel* StartRoot() override { return frontendtest::Root(); }
  void SetUp() override {
    ChargeTrackTest::SetUp();
    for (int i = 0; i < 6; ++i) MakeMine();
    zmtest::ReadScript("class CZMMineFChallenge { id 13 time 20 }", world);
    mode = static_cast<CZMMineFChallenge*>(world->Last());
  }
  CZMPickUp* PickUpAt(s32 category, s32 pieceId, f32 lane, f32 where) {
    CZMPickUp* made = MakePickUp(category, where, lane);
    made->ownDimensions = 1;
    made->length = 5.0f;
    made->PlaceOnTrack(Piece(pieceId), lane, where);
    return made;
  }
  // Piece id, lane and hundredths along the piece of each armed mine, in
  // order.
  using Place = std::tuple<s32, s32, s32>;
  static std::vector<Place> ArmedMines() {
    std::vector<Place> places;
    CMAVOKelInstanceIterator mines(CZMMine::ms_classId, 0);
    while (CMAVOKel* object = mines.Next()) {
      auto* mine = static_cast<CZMMine*>(object);
      if (!mine->IsArmed()) continue;
      EXPECT_FALSE(mine->GetNode()->GetAppCulled());
      EXPECT_EQ(mine->speed, 0.0f);
      const s32 piece = mine->GetTrackPiece() != nullptr ? mine->GetTrackPiece()->id : 0;
      places.emplace_back(piece, static_cast<s32>(mine->laneCoord),
                          static_cast<s32>(std::lround(mine->fraction * 100.0f)));
    }
    std::sort(places.begin(), places.end());
    return places;
  }

  CZMMineFChallenge* mode = nullptr;
};

TEST_F(MineFieldLayTest, EachPickUpIsHiddenAndAMineLaidOneLengthBehindIt) {
  CZMPickUp* lane0 = PickUpAt(CZMPickUp::kPickUp, 1, 0.0f, 0.5f);
  CZMPickUp* lane2 = PickUpAt(CZMPickUp::kPickUp, 1, 2.0f, 0.3f);
  // Near the start of piece 2: its mine goes back over the link.
  CZMPickUp* linked = PickUpAt(CZMPickUp::kPickUp, 2, 1.0f, 0.02f);
  CZMPickUp* barrier = PickUpAt(CZMPickUp::kObstacle, 1, 0.0f, 0.8f);
  mode->LayMines();
  for (CZMPickUp* pickUp : {lane0, lane2, linked}) EXPECT_TRUE(pickUp->GetNode()->GetAppCulled());
  EXPECT_FALSE(barrier->GetNode()->GetAppCulled());
  const std::vector<Place> laid = {{1, 0, 45}, {1, 2, 25}, {1, 2, 97}};
  EXPECT_EQ(ArmedMines(), laid);
}

// A retry or a restart passes the start phase again: the field is laid as
// at the first start, the mine set off in the run before included, and no
// second mine stands on any place.
TEST_F(MineFieldLayTest, ALayAfterARetryLeavesOneMineOnEachPlace) {
  PickUpAt(CZMPickUp::kPickUp, 1, 0.0f, 0.5f);
  PickUpAt(CZMPickUp::kPickUp, 1, 3.0f, 0.7f);
  const std::vector<Place> laid = {{1, 0, 45}, {1, 3, 65}};
  mode->LayMines();
  ASSERT_EQ(ArmedMines(), laid);
  CMAVOKelInstanceIterator mines(CZMMine::ms_classId, 0);
  for (CMAVOKel* object = mines.Next(); object != nullptr; object = mines.Next()) {
    if (static_cast<CZMMine*>(object)->IsArmed()) {
      static_cast<CZMMine*>(object)->Explode();
      break;
    }
  }
  EXPECT_EQ(ArmedMines().size(), 1u);
  mode->LayMines();
  EXPECT_EQ(ArmedMines(), laid);
  mode->LayMines();
  EXPECT_EQ(ArmedMines(), laid);
}

}  // namespace
