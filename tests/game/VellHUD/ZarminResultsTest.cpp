// The results page over a fixture race GUI: finishing places and times,
// the flow after the race by race type, the Retry/Quit answers, the results
// phase, the race results table with its name texts, the championship
// standings, the time trial's best-lap records with their names, and the
// free-for-all table. Every update is one frame at 60 a second.
#include "game/VellHUD/ZarminResults.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/Controller/MAVOPadEventDispatcher.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/Gui/MAVOGUIPoly.h"
#include "engine/Gui/MAVOStringManager.h"
#include "engine/System/MAVOTempLocalHeap.h"
#include "game/CarAI/czmplugincarai.h"
#include "game/HUD/ZMGUIRootHUD.h"
#include "game/LoadSave/CMAVONameEntry.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/VellHUD/ZMChampionshipResults.h"
#include "game/VellHUD/ZMCredits.h"
#include "game/VellHUD/ZMFadeEffect.h"
#include "game/VellHUD/ZMPodiumPage.h"
#include "game/core/ZMDataList.h"
#include "game/core/ZMInfo.h"
#include "game/core/ZMRaceRuleBase.h"
#include "game/core/ZMStartUpData.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/game/FrontEnd/frontend_picture_support.h"
#include "tests/game/VellHUD/hud_test_support.h"
#include "tests/platform/gx/GXGolden.h"

namespace {

// Race positions (0-based) by car id, as the running order gives them.
s32 g_resultsPositions[16] = {};

// A special race that notes what its end of race was given.
class ResultsSpecialRace : public CZMSpecialRace {
 public:
  ResultsSpecialRace(CMAVOKelChildList* parent)
      : CZMSpecialRace(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(CZMSpecialRace::ms_classId)) {}
  int EndRace(int won) override {
    ends.push_back(won);
    return won;
  }
  std::vector<int> ends;
};

const char* const kResultsTexts = R"(class CMAVOStringManager { name "StringManager"
  entry "CAR1", "Ruby" entry "CAR2", "Cobalt" entry "CAR3", "Amber" entry "CAR4", "Jade"
  entry "Player", "Player" entry "Player 1", "Player 1" entry "Player 2", "Player 2"
  entry "Player 3", "Player 3" entry "Player 4", "Player 4" })";

class ResultsTest : public hudtest::HUDTest {
 protected:
  void SetUp() override {
    HUDTest::SetUp();
    delete car;
    car = nullptr;
    CMAVONDLInterface::Get()->scaledFrameSteps = 1.0f;
    std::memset(g_resultsPositions, 0, sizeof g_resultsPositions);
    guard.reset();  // a restart's old guard first
    ZMCarHooks hooks = ZMGetCarHooks();
    hooks.race.positionOfCar = [](u32 carId) { return carId < 16 ? static_cast<u32>(g_resultsPositions[carId]) : 0u; };
    guard = std::make_unique<zmtest::HooksGuard<ZMCarHooks>>(ZMGetCarHooks(), hooks);
    {
      CMAVOTempLocalHeap heap;
      CZMFadeEffect::Get()->duration = 0.0f;
    }
    race->raceNumber = 1;
    Read(R"(class CMAVOGUIRoot { name "message box gui" })");
    Read(kZMMessageBoxScript);
    Read(kResultsTexts);
    Read(hudtest::ResultsGui());
  }
  void TearDown() override {
    CloseMessageBox();
    frontendtest::DeleteMessageBoxRoot();
    // The fader lives for the whole program: no fade goes on to the next
    // test.
    CZMFadeEffect::Get()->duration = 0.0f;
    guard.reset();
    HUDTest::TearDown();
  }

  // A car named CAR<id>, pad-driven by that controller id (0: a computer
  // car) under the player name.
  CZMCar* AddCar(s32 carId, s32 controllerId, const char* player = "Player 1") {
    CZMCar* made = MakeCar(carId, controllerId);
    made->name = CMAVOString(("CAR" + std::to_string(carId)).c_str());
    if (controllerId > 0) {
      static_cast<CZMPluginCarPCont*>(made->FindChildByClass(CZMPluginCarPCont::ms_classId))->controllerName =
          CMAVOString(player);
    }
    race->raceDefinition->SetCarCount(race->raceDefinition->GetCarCount() + 1);
    return made;
  }
  // The car across the line: laps done, its race time and its place.
  static void Finish(CZMCar* which, f32 time, s32 position) {
    which->lapCount = 4;
    which->raceTime = time;
    g_resultsPositions[which->id] = position;
  }
  ZarminResults* MakeResults() {
    results = static_cast<ZarminResults*>(CMAVOKelSystem::Get()->CreateObject(ZarminResults::ms_classId, holder));
    return results;
  }
  // Updates of the page in the race context's phase.
  void Update(int count = 1) {
    for (int i = 0; i < count; ++i) {
      results->RunStage1(MAVO_PRESTAGE1, race->phase);
      LayOut();
    }
  }
  // Updates until the condition holds (at most the limit); answers them.
  template <class Condition>
  int UpdateUntil(Condition done, int limit = 3000) {
    int n = 0;
    while (!done() && n < limit) {
      Update();
      ++n;
    }
    return n;
  }
  CMAVOGUI* Panel() { return results->GetResultsPanel(); }
  std::string Title() { return TextOf(static_cast<CMAVOGUI*>(Panel()->FindByName(CMAVOString("raceresults_text")))); }
  CMAVOGUI* RowPart(int handle, const char* part) {
    CMAVOKel* row = Panel()->FindByName(CMAVOString(("handle" + std::to_string(handle)).c_str()));
    return row != nullptr ? static_cast<CMAVOGUI*>(row->FindByName(CMAVOString(part))) : nullptr;
  }
  std::string RowText(int handle, const char* part) { return TextOf(RowPart(handle, part)); }
  NiColorRGBA RowColour(int handle, const char* part) {
    return static_cast<CMAVOGUIText*>(RowPart(handle, part))->GetDrawnColour(0);
  }
  CMAVOGUI* BoxText(s32 id) {
    for (const char* n : {"message_yes_text", "message_no_text"}) {
      auto* t = static_cast<CMAVOGUI*>(
          CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(n), CMAVOGUI::ms_classId, 1));
      if (t != nullptr && t->id == id) return t;
    }
    return nullptr;
  }
  void Championship(u32 races, u32 raceNumber) {
    std::string text = "class CZMInfo { class CZMChampionship { id 4";
    for (u32 r = 1; r <= races; ++r) text += " class CZMGameDef { id " + std::to_string(r) + " }";
    Read(text + " } }");
    race->raceDefinition->SetRaceType(ZM_RACETYPE_CHAMPIONSHIP);
    race->championshipId = 4;
    race->raceNumber = raceNumber;
  }

  // The podium pages alive.
  static u32 PodiumPages() { return Count(CZMPodiumPage::ms_classId); }

  // A time trial at that voltage, championship and race, one pad-driven
  // car whose best lap is given, and (unless told otherwise) the name
  // entry on its page; updated until the record step has run once.
  void TimeTrialRecord(f32 bestLap, u32 voltage = 3, u32 championship = 1, u32 raceNumber = 1, bool entry = true) {
    race->raceDefinition->SetRaceType(ZM_RACETYPE_TIMETRIAL);
    status->voltage = voltage;
    race->championshipId = championship;
    race->raceNumber = raceNumber;
    status->unsavedChanges = 0;
    if (entry) {
      Read(frontendtest::NameEntryPage("CMAVOGUIRoot"));
      nameEntry = static_cast<CMAVONameEntry*>(CMAVOKelSystem::Get()->CreateObject(CMAVONameEntry::ms_classId, holder));
    } else {
      nameEntry = nullptr;
    }
    player = AddCar(1, 1);
    MakeResults();
    Update();
    player->bestLapTime = bestLap;
    Finish(player, 3.0f * bestLap, 0);
    Update(2);
  }
  // The name typed into the entry, then END (or back).
  void EnterName(const char* typed, bool back = false) {
    Named<CMAVOGUIText>("load_track_text")->SetText(typed);
    nameEntry->done = 1;
    nameEntry->cancelled = back ? 1 : 0;
    Update();
  }
  // The table of a key as "time name" lines, at most four, as the table
  // runs (the first line's siblings without a key of their own).
  std::vector<std::string> Records(s32 key) {
    std::vector<std::string> lines;
    CMAVOKel* line = status->FindByName(CMAVOString("BestLap"))->FindById(key);
    while (line != nullptr && lines.size() < 4) {
      auto* item = static_cast<CZMDataItem*>(line);
      lines.push_back(std::to_string(item->values.GetInt(1)) + " " + (line->name.c_str() ? line->name.c_str() : ""));
      line = line->NextSiblingByClassId(CZMDataItem::ms_classId);
      if (line != nullptr && line->id != 0) break;
    }
    return lines;
  }

  CMAVONameEntry* nameEntry = nullptr;
  CZMCar* player = nullptr;

  std::unique_ptr<zmtest::HooksGuard<ZMCarHooks>> guard;
  ZarminResults* results = nullptr;
};

TEST_F(ResultsTest, CarsFinishWithTheirPlaceAndTimeAndAHumanWinsATie) {
  CZMCar* human = AddCar(1, 1);
  CZMCar* computer = AddCar(2, 0);
  CZMCar* third = AddCar(3, 0);
  MakeResults();
  Update();
  ASSERT_EQ(results->state, ZarminResults::kRunning);
  ASSERT_EQ(results->rowCount, 3u);
  EXPECT_EQ(results->humanCount, 1u);
  EXPECT_STREQ(results->rows[1].name, "CAR2");

  // Laps 3: a lap counter of 3 has driven two laps, 4 all three.
  human->lapCount = 3;
  human->raceTime = 62.5f;
  Update();
  EXPECT_EQ(results->rows[0].place, 0);
  // The computer car crosses first (position 0, place 1) in the same time
  // as the human (position 1): the human takes the better place.
  Finish(computer, 62.5f, 0);
  Update();
  EXPECT_EQ(results->rows[1].place, 1);
  EXPECT_EQ(results->subState, ZarminResults::kRacing);
  Finish(human, 62.5f, 1);
  Update();
  EXPECT_EQ(results->rows[0].place, 1);
  EXPECT_EQ(results->rows[1].place, 2);
  EXPECT_EQ(results->rows[0].time, 62.5f);
  EXPECT_EQ(results->subState, ZarminResults::kRaceResults);
  EXPECT_EQ(RowText(1, "time_text"), "01:02.50");
  EXPECT_FALSE(RowPart(3, "carname_text")->IsVisible()) << "no third finisher yet";
  // A later finish redraws the table: position 2 is place 3.
  Finish(third, 70.0f, 2);
  Update();
  EXPECT_EQ(results->rows[2].place, 3);
  EXPECT_EQ(RowText(3, "carname_text"), "Amber");
  EXPECT_TRUE(RowPart(3, "carname_text")->IsVisible());
  // A row whose car has gone never finishes.
  delete third;
  results->rows[2].place = 0;
  Update();
  EXPECT_EQ(results->rows[2].GetCar(), nullptr);
  EXPECT_EQ(results->rows[2].place, 0);
}

TEST_F(ResultsTest, ArcadeResultsSlideUpThenFadeIntoThePodium) {
  CZMCar* human = AddCar(1, 1);
  CZMCar* computer = AddCar(2, 0);
  MakeResults();
  CMAVOKelSystem::Get()->CreateObject(CMAVOPadEventDispatcher::ms_classId, holder);
  Update();
  EXPECT_EQ(Panel()->rectposition.x, 24.0f);
  EXPECT_EQ(Panel()->rectposition.y, 480.0f);
  EXPECT_EQ(Panel()->rectposition.w, 592.0f);
  EXPECT_EQ(Panel()->rectposition.h, 432.0f);
  Finish(computer, 50.0f, 0);
  Finish(human, 55.0f, 1);
  Update();
  ASSERT_EQ(results->subState, ZarminResults::kRaceResults);
  EXPECT_EQ(results->displayTimer, 16.0f);
  const int delay = UpdateUntil([&] { return Panel()->rectposition.y != 480.0f; });
  EXPECT_NEAR(delay, 60, 1);
  EXPECT_TRUE(Panel()->IsVisible());
  for (const char* hud : {"hud#1", "hud#2", "hud#3"}) EXPECT_FALSE(Named(hud)->IsVisible()) << hud;
  std::vector<f32> ys = {Panel()->rectposition.y};
  for (int i = 0; i < 34; ++i) {
    Update();
    ys.push_back(Panel()->rectposition.y);
  }
  EXPECT_EQ(std::vector<f32>(ys.begin(), ys.begin() + 4), (std::vector<f32>{425, 377, 335, 298}));
  EXPECT_EQ(ys[33], 43.0f);
  EXPECT_EQ(ys[34], 42.0f) << "at the top after 35 updates";

  const u32 before = PodiumPages();
  const u32 exitPhase = CMAVOKel::StateIdA();
  const int shown =
      35 + UpdateUntil([&] { return race->phase == CZMContextGame::StateResults() || race->phase == exitPhase; });
  EXPECT_NEAR(shown, 960, 1) << "16 s of results";
  EXPECT_EQ(race->phase, CZMContextGame::StateResults());
  EXPECT_EQ(Count(CMAVOPadEventDispatcher::ms_classId), 0u) << "no more pad input";
  EXPECT_TRUE(CZMFadeEffect::Get()->IsFading());
  EXPECT_EQ(CZMFadeEffect::Get()->duration, 3.0f);
  EXPECT_EQ(PodiumPages(), before + 1);
  EXPECT_NE(race->FindChildByClass(CZMPodiumPage::ms_classId), nullptr) << "the podium is the race context's";
  EXPECT_EQ(results->rows[0].GetCar(), computer) << "rows by place";
  EXPECT_EQ(results->bestHumanPlace, 2);
  EXPECT_EQ(results->enablestage, 0);
}

// Several players have no one place on the podium, nor has a race of
// computer cars alone: their results leave the race. The computer cars'
// race shows no results until its last car has finished.
TEST_F(ResultsTest, SeveralPlayersOrNoneLeaveAfterTheResultsWithoutFadeOrPodium) {
  for (int humans : {2, 0}) {
    SCOPED_TRACE(humans);
    Restart();
    CZMCar* one = AddCar(1, humans > 0 ? 1 : 0);
    CZMCar* two = AddCar(2, humans > 0 ? 2 : 0, "Player 2");
    status->frontEndSetupBytes[1] = static_cast<u8>(humans);
    MakeResults();
    Update();
    Finish(one, 50.0f, 0);
    if (humans == 0) {
      Update(200);
      EXPECT_EQ(results->subState, ZarminResults::kRacing) << "a car still races";
      EXPECT_EQ(Panel()->rectposition.y, 480.0f);
      EXPECT_FALSE(Panel()->IsVisible());
    }
    Finish(two, 51.0f, 1);
    const u32 before = PodiumPages();
    const int updates = UpdateUntil([&] { return race->phase != CZMContextGame::StateRacing(); });
    EXPECT_NEAR(updates, 1 + 60 + 960, 2);
    EXPECT_EQ(results->rows[0].place, 1);
    EXPECT_EQ(results->rows[1].place, 2);
    EXPECT_EQ(race->phase, CMAVOKel::StateIdA());
    EXPECT_FALSE(CZMFadeEffect::Get()->IsFading());
    EXPECT_EQ(PodiumPages(), before);
  }
}

TEST_F(ResultsTest, WithoutAPodiumPageOnePlayerLeavesAfterTheResults) {
  hudtest::PodiumPageUnregistered noPodium;
  CZMCar* human = AddCar(1, 1);
  CZMCar* computer = AddCar(2, 0);
  MakeResults();
  Update();
  Finish(computer, 50.0f, 0);
  Finish(human, 55.0f, 1);
  const u32 before = PodiumPages();
  const int updates = UpdateUntil([&] { return race->phase != CZMContextGame::StateRacing(); });
  EXPECT_NEAR(updates, 1 + 60 + 960, 2) << "the results are shown first";
  EXPECT_EQ(race->phase, CMAVOKel::StateIdA()) << "back to the front end, not left in the results phase";
  EXPECT_EQ(PodiumPages(), before);
  EXPECT_EQ(results->bestHumanPlace, 2) << "the results phase was still gone through";
}

TEST_F(ResultsTest, ChampionshipRacesShowTheStandingsThenGoOn) {
  struct Case {
    u32 raceNumber;
    bool podium;  // else the next race
  };
  for (const Case& c : {Case{1, false}, Case{2, true}}) {
    SCOPED_TRACE(c.raceNumber);
    Restart();
    Championship(2, c.raceNumber);
    Read("class CZMChampionshipResults { }");
    CZMCar* human = AddCar(1, 1);
    CZMCar* computer = AddCar(2, 0);
    MakeResults();
    Update();
    Finish(computer, 40.0f, 0);
    Finish(human, 41.0f, 1);
    Update();
    EXPECT_EQ(results->subState, ZarminResults::kChampionshipRaceResults);
    EXPECT_EQ(RowText(1, "points_text"), "+5 Pts");
    const int raceResults = UpdateUntil([&] { return results->subState == ZarminResults::kStandings; });
    EXPECT_NEAR(raceResults, 60 + 600, 1) << "10 s of race results";
    EXPECT_EQ(status->GetRaceFlag(c.raceNumber - 1), 2u) << "the human's place in this race";
    EXPECT_EQ(Panel()->rectposition.y, 480.0f) << "parked again for the standings";
    const u32 before = PodiumPages();
    const int standings =
        UpdateUntil([&] { return race->phase != CZMContextGame::StateRacing() || results->endPageState != 0; });
    EXPECT_NEAR(standings, 960, 1) << "16 s of standings";
    if (!c.podium) {
      EXPECT_EQ(race->phase, CZMContextGame::StateNextRace());
      continue;
    }
    EXPECT_EQ(results->endPageState, 1);
    // Nothing unlocked: the end page passes (1, 4, 7) into the podium.
    Update(3);
    EXPECT_EQ(results->endPageState, 9);
    EXPECT_EQ(race->phase, CZMContextGame::StateResults());
    EXPECT_EQ(PodiumPages(), before + 1);
  }
}

TEST_F(ResultsTest, TimeTrialSpecialAndDemoRacesEndTheirOwnWay) {
  // A time trial: no panel, one Retry/Quit box.
  race->raceDefinition->SetRaceType(ZM_RACETYPE_TIMETRIAL);
  CZMCar* human = AddCar(1, 1);
  MakeResults();
  Update();
  Finish(human, 30.0f, 0);
  Update(3);
  EXPECT_EQ(results->subState, ZarminResults::kTimeTrialRecords);
  EXPECT_EQ(results->messageBoxOpen, 1);
  const s32 box = results->messageBoxId;
  EXPECT_NE(box, 0);
  Update(120);
  EXPECT_EQ(results->messageBoxId, box) << "opened once";
  EXPECT_EQ(Panel()->rectposition.y, 480.0f);
  EXPECT_EQ(race->phase, CZMContextGame::StateRacing());

  // A special race: its end of race hears 1 when the human crossed first,
  // 0 after a computer car.
  for (bool humanFirst : {true, false}) {
    SCOPED_TRACE(humanFirst);
    Restart();
    race->raceDefinition->SetRaceType(ZM_RACETYPE_SPECIAL);
    auto* special = MAVO_NEW ResultsSpecialRace(holder);
    special->id = 12;
    status->currentSpecialRace = 12;
    CZMCar* player = AddCar(1, 1);
    CZMCar* rival = AddCar(2, 0);
    MakeResults();
    Update();
    if (!humanFirst) Finish(rival, 20.0f, 0);
    Finish(player, 21.0f, humanFirst ? 0 : 1);
    Update();
    ASSERT_FALSE(special->ends.empty());
    EXPECT_EQ(special->ends.front(), humanFirst ? 1 : 0);
    status->currentSpecialRace = 0;
  }

  // A demonstration shows nothing: the race context ends it.
  Restart();
  race->raceDefinition->SetRaceType(ZM_RACETYPE_DEMO);
  CZMCar* computer = AddCar(1, 0);
  MakeResults();
  Finish(computer, 10.0f, 0);
  Update(1200);
  EXPECT_EQ(results->subState, ZarminResults::kRacing);
  EXPECT_FALSE(Panel()->IsVisible());
  EXPECT_EQ(race->phase, CZMContextGame::StateRacing());
}

TEST_F(ResultsTest, AConfirmPressShortensThePages) {
  // The in-race GUI root's press: 3 s left of the race results, the
  // championship's race results end at once.
  struct Case {
    u32 raceType;
    f32 set;
    int updates;  // until the page after
  };
  for (const Case& c : {Case{ZM_RACETYPE_ARCADE, 3.0f, 180}, Case{ZM_RACETYPE_CHAMPIONSHIP, -1.0f, 1}}) {
    SCOPED_TRACE(c.raceType);
    Restart();
    if (c.raceType == ZM_RACETYPE_CHAMPIONSHIP) {
      Championship(2, 1);
    } else {
      race->raceDefinition->SetRaceType(c.raceType);
    }
    CZMCar* human = AddCar(1, 1);
    MakeResults();
    Update();
    Finish(human, 40.0f, 0);
    Update(62);
    ASSERT_LE(results->startDelay, 0.0f);
    results->displayTimer = c.set;
    const int n = UpdateUntil(
        [&] { return results->subState == ZarminResults::kStandings || race->phase != CZMContextGame::StateRacing(); });
    EXPECT_NEAR(n, c.updates, 1);
  }
}

TEST_F(ResultsTest, RetryDrivesEveryPlayerAgainAndQuitLeaves) {
  status->frontEndSetupBytes[1] = 2;
  CZMCar* one = AddCar(1, 1);
  CZMCar* two = AddCar(2, 2, "Player 2");
  CZMCar* computer = AddCar(3, 0);
  for (CZMCar* c : {one, two, computer}) CMAVOKelSystem::Get()->CreateObject(CZMPluginCarAI::ms_classId, c);
  for (CZMCar* c : {one, two}) c->FindChildByClass(CZMPluginCarPCont::ms_classId)->SetEnableStage(0);
  MakeResults();
  Update();
  // Before a box opened, a click on an item with the id 0 is no answer.
  CMAVOGUI* stray = Named("hud#1");
  stray->id = 0;
  CMAVOGUIEvent click(stray, MAVO_GUI_CLICK);
  EXPECT_EQ(results->OnEvent(&click), 0);
  EXPECT_EQ(race->phase, CZMContextGame::StateRacing());

  results->OpenRetryQuitBox();
  ASSERT_NE(results->messageBoxId, 0);
  ASSERT_NE(BoxText(results->messageBoxId + 1), nullptr);
  SendGUIEvent(BoxText(results->messageBoxId + 1), MAVO_GUI_CLICK);
  EXPECT_EQ(race->phase, CMAVOKel::StateIdB());
  for (CZMCar* c : {one, two}) {
    EXPECT_EQ(c->FindChildByClass(CZMPluginCarPCont::ms_classId)->enablestage, MAVO_PRESTAGE1);
    EXPECT_EQ(c->FindChildByClass(CZMPluginCarAI::ms_classId), nullptr);
  }
  EXPECT_NE(computer->FindChildByClass(CZMPluginCarAI::ms_classId), nullptr) << "the computer car keeps its driver";
  // The idle phase makes the rows again.
  results->subState = ZarminResults::kRaceResults;
  Update();
  EXPECT_EQ(results->subState, ZarminResults::kRacing);
  EXPECT_EQ(results->messageBoxOpen, 0);
  EXPECT_EQ(results->rowCount, 3u);

  race->phase = CZMContextGame::StateRacing();
  results->OpenRetryQuitBox();
  SendGUIEvent(BoxText(results->messageBoxId), MAVO_GUI_CLICK);
  EXPECT_EQ(race->phase, CMAVOKel::StateIdA());
}

TEST_F(ResultsTest, RemovePadInputDeletesDispatchersAndMappersOnly) {
  CMAVOKelSystem* system = CMAVOKelSystem::Get();
  CMAVOKel* group = system->CreateObject(CMAVOVirtualControllerMappingGroup::ms_classId, holder);
  system->CreateObject(CMAVOPadMapper::ms_classId, group);
  system->CreateObject(CMAVOPadMapper::ms_classId, holder);
  system->CreateObject(CMAVOPadEventDispatcher::ms_classId, holder);
  ZarminResults::RemovePadInput();
  EXPECT_EQ(Count(CMAVOPadMapper::ms_classId), 0u);
  EXPECT_EQ(Count(CMAVOPadEventDispatcher::ms_classId), 0u);
  EXPECT_EQ(Count(CMAVOVirtualControllerMappingGroup::ms_classId), 1u);
}

TEST_F(ResultsTest, TheResultsPhasePlacesSortsAndFindsTheBestHuman) {
  struct Case {
    int humanRow;    // row index of the human, -1 none
    int humanPlace;  // its place
    u8 best;
  };
  // (An unplaced human gets 5 and comes last: the third row.)
  const Case cases[] = {{0, 1, 1}, {2, 2, 2}, {1, 3, 3}, {0, 0, 3}, {-1, 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.humanPlace);
    Restart();
    for (int i = 0; i < 3; ++i) AddCar(i + 1, i == c.humanRow ? 1 : 0);
    MakeResults();
    Update();
    // Places of the rows: the human's, the others in turn around it; an
    // unplaced human gets 5.
    std::vector<s32> others = {1, 2, 3};
    if (c.humanPlace != 0) others.erase(std::find(others.begin(), others.end(), c.humanPlace));
    for (int i = 0, k = 0; i < 3; ++i) results->rows[i].place = i == c.humanRow ? c.humanPlace : others[k++];
    results->EnterResultsPhase(0);
    EXPECT_EQ(race->phase, CZMContextGame::StateResults());
    EXPECT_EQ(results->bestHumanPlace, c.best);
    for (u32 i = 1; i < 3; ++i) EXPECT_LE(results->rows[i - 1].place, results->rows[i].place);
    if (c.humanRow >= 0 && c.humanPlace == 0) {
      EXPECT_EQ(results->rows[2].place, 5);
    }
  }
  // In a championship the rows go by points, a human first on equal points.
  Restart();
  Championship(4, 1);
  AddCar(1, 0);
  AddCar(2, 1);
  AddCar(3, 1);
  MakeResults();
  Update();
  const s32 points[3] = {4, 4, 9};
  for (int i = 0; i < 3; ++i) {
    results->rows[i].points = points[i];
    results->rows[i].place = i + 1;
  }
  results->EnterResultsPhase(0);
  EXPECT_EQ(results->rows[0].points, 9);
  EXPECT_EQ(results->rows[1].human, 1) << "the human before the computer car on 4 points";
  EXPECT_EQ(results->rows[2].human, 0);
}

TEST_F(ResultsTest, TheRaceResultsTableLaysOutAndFillsItsRows) {
  Championship(4, 2);
  CZMCar* first = AddCar(1, 0);
  CZMCar* human = AddCar(2, 1);
  CZMCar* late = AddCar(3, 0);
  MakeResults();
  Update();
  Finish(first, 62.345f, 0);
  Finish(human, 63.0f, 1);
  Finish(late, 0.0f, 2);
  late->raceTime = -1.0f;
  Update();
  ASSERT_EQ(results->subState, ZarminResults::kChampionshipRaceResults);
  EXPECT_EQ(Title(), "Race (2/4) Results");
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    CMAVOGUI* row = static_cast<CMAVOGUI*>(Panel()->FindByName(CMAVOString(("handle" + std::to_string(n)).c_str())));
    EXPECT_EQ(row->IsVisible(), n <= 3);
    EXPECT_EQ(row->rectposition.y, 48.0f);
    EXPECT_EQ(row->rectposition.h, 32.0f);
    EXPECT_EQ(RowPart(n, "position_icon")->rectposition.w, 32.0f);
    EXPECT_EQ(RowPart(n, "carname_icon")->rectposition.w, 256.0f);
    EXPECT_TRUE(RowPart(n, "points_icon")->IsVisible()) << "a championship shows the points";
  }
  const char* const names[3] = {"Ruby", "Player - Cobalt", "Amber"};
  const char* const times[3] = {"01:02.34", "01:03.00", "--:--.--"};
  const char* const points[3] = {"+5 Pts", "+3 Pts", "+1 Pts"};
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(RowText(n, "carname_text"), names[n - 1]);
    EXPECT_EQ(RowText(n, "time_text"), times[n - 1]);
    EXPECT_EQ(RowText(n, "points_text"), points[n - 1]);
    const NiColorRGBA colour = RowColour(n, "carname_text");
    EXPECT_EQ(colour.b, n == 2 ? 0.0f : 1.0f) << "humans yellow, computers white";
    EXPECT_EQ(colour.r, 1.0f);
    EXPECT_EQ(colour.g, 1.0f);
  }
  // Without the time column, and outside a championship.
  race->raceDefinition->SetRaceType(ZM_RACETYPE_ARCADE);
  results->LayoutRows(0);
  EXPECT_EQ(RowPart(1, "time_icon")->rectposition.w, 0.0f);
  EXPECT_EQ(RowPart(1, "time_icon")->rectalign.left, -2.0f);
  EXPECT_EQ(RowPart(1, "time_icon")->enablestage, 0);
  EXPECT_FALSE(RowPart(1, "points_icon")->IsVisible());
  results->ShowRaceResults(0);
  EXPECT_EQ(Title(), "Race Results");
  // Places past the third earn nothing; places outside the table too.
  for (const auto& [place, earned] : {std::pair{1, 5}, {2, 3}, {3, 1}, {4, 0}, {11, 0}, {0, 0}, {12, 0}, {-1, 0}}) {
    EXPECT_EQ(ZarminResults::PointsForPlace(place), earned) << place;
  }
}

TEST_F(ResultsTest, NameTextsFollowThePortsAndThePlayerCount) {
  struct Case {
    std::vector<std::pair<s32, const char*>> humans;  // controller id, player name
    u32 players;
    bool strings;
    std::vector<std::string> texts;  // by car
  };
  const Case cases[] = {
      {{{2, "Player 1"}, {4, "Player 2"}}, 2, true, {"Player 2 - Ruby", "Player 4 - Cobalt", "Amber"}},
      {{{2, "Player 1"}}, 1, true, {"Player - Ruby", "Amber"}},
      {{{1, "Player 1"}, {2, "Player 2"}}, 2, true, {"Player 1 - Ruby", "Player 2 - Cobalt", "Amber"}},
      {{{4, "Player 1"}}, 1, false, {" - ", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts.front());
    Restart();
    if (!c.strings)
      delete CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("StringManager"),
                                                            CMAVOStringManager::ms_classId, 1);
    status->frontEndSetupBytes[1] = static_cast<u8>(c.players);
    s32 id = 1;
    for (const auto& [controller, player] : c.humans) AddCar(id++, controller, player);
    AddCar(3, 0);
    MakeResults();
    Update();
    char text[160];
    std::vector<std::string> texts;
    for (u32 i = 0; i < results->rowCount; ++i) {
      ASSERT_TRUE(results->RowText(results->rows[i], text, sizeof text));
      texts.push_back(text);
    }
    EXPECT_EQ(texts, c.texts);
  }
}

TEST_F(ResultsTest, StandingsAddThePointsAndShowTheTotals) {
  Championship(2, 1);
  // Kept from race to race (the test's races are made again each time).
  CMAVOKelSystem* system = CMAVOKelSystem::Get();
  std::unique_ptr<CMAVOKel> kept(system->CreateObject(CZMChampionshipResults::ms_classId, system->root));
  auto* totals = static_cast<CZMChampionshipResults*>(kept.get());
  EXPECT_EQ(totals->enablestage, 0);
  std::vector<CZMCar*> cars = {AddCar(1, 1), AddCar(2, 0), AddCar(3, 0), AddCar(4, 0)};
  MakeResults();
  Update();
  for (int i = 0; i < 4; ++i) results->rows[i].place = i + 1;
  results->ShowChampionshipStandings();
  EXPECT_EQ(std::vector<s32>(totals->totals, totals->totals + 4), (std::vector<s32>{5, 3, 1, 0}));
  EXPECT_EQ(Title(), "Championship Rankings");
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(RowText(n, "points_text"), std::to_string(ZarminResults::PointsForPlace(n)) + " Pts");
    EXPECT_EQ(RowText(n, "time_text"), " ");
  }
  EXPECT_EQ(RowText(1, "carname_text"), "Player - Ruby");
  // The next race, the places reversed, rows in creation order again.
  Restart();
  Championship(2, 2);
  cars = {AddCar(1, 1), AddCar(2, 0), AddCar(3, 0), AddCar(4, 0)};
  MakeResults();
  Update();
  for (int i = 0; i < 4; ++i) results->rows[i].place = 4 - i;
  results->ShowChampionshipStandings();
  EXPECT_EQ(std::vector<s32>(totals->totals, totals->totals + 4), (std::vector<s32>{5, 4, 4, 5}));
  EXPECT_EQ(Title(), "Championship, Final Rankings");
  const char* const shown[4] = {"5 Pts", "5 Pts", "4 Pts", "4 Pts"};
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(RowText(n, "points_text"), shown[n - 1]) << n;
  EXPECT_EQ(RowText(1, "carname_text"), "Player - Ruby") << "the human first on equal points";
  EXPECT_EQ(RowText(2, "carname_text"), "Jade");
  EXPECT_EQ(results->standingsShown, 1);
  results->ShowRaceResults(0);
  EXPECT_EQ(RowText(1, "points_text"), "5 Pts") << "the race results do not redraw over the standings";
}

TEST_F(ResultsTest, StandingsWithoutTotalsOrWithNineCars) {
  Championship(2, 1);
  for (int i = 1; i <= 9; ++i) AddCar(i, i == 1 ? 1 : 0);
  MakeResults();
  Update();
  for (int i = 0; i < 9; ++i) results->rows[i].place = i + 1;
  // Without totals the rows are laid out without times and not written.
  results->ShowChampionshipStandings();
  EXPECT_EQ(RowPart(1, "time_icon")->rectposition.w, 0.0f);
  EXPECT_EQ(RowText(1, "points_text"), "");
  EXPECT_EQ(Title(), "");
  // Nine cars: eight totals; the ninth row earns none and shows 0.
  CMAVOKelSystem::Get()->CreateObject(CZMChampionshipResults::ms_classId, race);
  CZMChampionshipResults* totals = CZMChampionshipResults::Find();
  for (int i = 0; i < 9; ++i) results->rows[i].place = 9 - i;
  results->ShowChampionshipStandings();
  EXPECT_EQ(totals->totals[7], 3);
  EXPECT_EQ(totals->totals[6], 1);
  EXPECT_EQ(totals->totals[0], 0);
  for (u32 i = 0; i < results->rowCount; ++i) {
    if (results->rows[i].GetCar()->id == 9) {
      EXPECT_EQ(results->rows[i].points, 0) << "the winner of row 9";
    }
  }
}

using RecordLines = std::vector<std::string>;
const RecordLines kRecords3101 = {"2345 Ada", "2410 Bram", "2533 Cleo", "2698 Dex"};

TEST_F(ResultsTest, ABestLapTakesItsLineInTheTrackTable) {
  struct Case {
    const char* what;
    f32 lap;
    u32 cheat8;
    s8 slot;  // 0: no record
    RecordLines after;
  };
  const Case cases[] = {
      {"line 1", 23.0f, 0, 1, {"2300 NEW", "2345 Ada", "2410 Bram", "2533 Cleo"}},
      {"equal to line 1", 2345.0f / 100.0f, 0, 2, {"2345 Ada", "2345 NEW", "2410 Bram", "2533 Cleo"}},
      {"line 3", 25.0f, 0, 3, {"2345 Ada", "2410 Bram", "2500 NEW", "2533 Cleo"}},
      {"line 4", 26.5f, 0, 4, {"2345 Ada", "2410 Bram", "2533 Cleo", "2650 NEW"}},
      {"equal to line 4", 26.98f, 0, 0, kRecords3101},
      {"slower", 30.0f, 0, 0, kRecords3101},
      {"no lap completed", -1.0f, 0, 0, kRecords3101},
      {"game speed cheat", 23.0f, 1, 0, kRecords3101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    CZMGameStatus::SetCheat(8, c.cheat8);
    TimeTrialRecord(c.lap);
    CZMGameStatus::SetCheat(8, 0);
    EXPECT_EQ(results->subState, ZarminResults::kTimeTrialRecords);
    EXPECT_EQ(results->newRecordSlot, c.slot);
    EXPECT_EQ(results->nameEntryOpen, c.slot != 0 ? 1 : 0);
    EXPECT_EQ(status->unsavedChanges, c.slot != 0 ? 1u : 0u) << "set by the check";
    EXPECT_EQ(results->messageBoxOpen, c.slot != 0 ? 0 : 1) << "no record: the box at once";
    EXPECT_EQ(Named("trackname")->IsVisible(), c.slot != 0);
    if (c.slot != 0) {
      Update(30);
      EXPECT_EQ(results->messageBoxOpen, 0) << "waits for the name";
      EnterName("NEW");
      EXPECT_EQ(results->newRecordSlot, 0);
      EXPECT_EQ(results->messageBoxOpen, 1);
      EXPECT_NE(results->messageBoxId, 0);
    }
    EXPECT_EQ(Records(3101), c.after);
    EXPECT_EQ(Records(3102), (RecordLines{"3120 Cleo", "3275 Ada"}));
  }

  // Voltage 6, championship 2, race 3: the key 6203, the lap truncated to
  // hundredths.
  Restart();
  TimeTrialRecord(62.345f, 6, 2, 3);
  EnterName("NEW");
  EXPECT_EQ(Records(6203), (RecordLines{"6234 NEW", "7000 Ivy", "7100 Jo", "7200 Kit"}));

  // A table of two lines ends at the next key's: its second line's holder
  // is dropped and the next table stays as it was.
  for (f32 lap : {31.0f, 40.0f}) {
    SCOPED_TRACE(lap);
    Restart();
    TimeTrialRecord(lap, 3, 1, 2);
    if (lap == 31.0f) EnterName("NEW");
    EXPECT_EQ(Records(3102),
              lap == 31.0f ? (RecordLines{"3100 NEW", "3120 Cleo"}) : (RecordLines{"3120 Cleo", "3275 Ada"}));
    EXPECT_EQ(Records(3103), (RecordLines{"3300 Eve", "3400 Fay", "3500 Gus", "3600 Hal"}));
    EXPECT_EQ(results->messageBoxOpen, 1);
  }

  // No line for the key, or no table: the box at once.
  for (bool table : {true, false}) {
    Restart();
    if (!table) delete status->FindByName(CMAVOString("BestLap"));
    TimeTrialRecord(1.0f, 3, 1, 7);
    EXPECT_EQ(results->nameEntryOpen, 0);
    EXPECT_EQ(results->messageBoxOpen, 1);
    EXPECT_NE(results->messageBoxId, 0);
  }
}

TEST_F(ResultsTest, TheRecordNameIsTakenFromTheEntry) {
  struct Case {
    const char* typed;
    bool back;
    const char* stored;
    u32 cheat6;
  };
  for (const Case& c : {Case{"ABCD", false, "ABCD", 0}, Case{"", false, "MAVO", 0}, Case{"ABCD", true, "MAVO", 0},
                        Case{"QUIL", false, "QUIL", 1}}) {
    SCOPED_TRACE(c.typed + std::string(c.back ? " back" : ""));
    Restart();
    CZMGameStatus::SetCheat(6, 0);
    TimeTrialRecord(23.0f);
    EnterName(c.typed, c.back);
    EXPECT_EQ(Records(3101).front(), std::string("2300 ") + c.stored);
    EXPECT_EQ(nameEntry->cancelled, 0);
    EXPECT_FALSE(Named("trackname")->IsVisible());
    EXPECT_EQ(CZMGameStatus::GetCheat(6), c.cheat6);
    EXPECT_EQ(results->messageBoxOpen, 1);
    EXPECT_NE(results->messageBoxId, 0);
    CZMGameStatus::SetCheat(6, 0);
  }

  // Without a name entry the record is the default name's at once.
  Restart();
  TimeTrialRecord(23.0f, 3, 1, 1, false);
  EXPECT_EQ(Records(3101).front(), "2300 MAVO");
  EXPECT_EQ(results->nameEntryOpen, 1);
  EXPECT_EQ(results->messageBoxOpen, 1);
  EXPECT_NE(results->messageBoxId, 0);

  // An entry whose page is gone when the name is taken: the record keeps
  // the default name, not the entry's "none", and the entry is done with.
  Restart();
  TimeTrialRecord(23.0f);
  delete Named("trackname");
  nameEntry->done = 1;
  Update();
  EXPECT_EQ(Records(3101).front(), "2300 MAVO");
  EXPECT_EQ(nameEntry->done, 0);
  EXPECT_EQ(results->messageBoxOpen, 1);

  // The line gone before the name: nothing written, the box all the same.
  Restart();
  TimeTrialRecord(23.0f);
  delete status->FindByName(CMAVOString("BestLap"));
  EnterName("NEW");
  EXPECT_EQ(results->newRecordSlot, 0);
  EXPECT_EQ(results->messageBoxOpen, 1);
  EXPECT_NE(results->messageBoxId, 0);
}

TEST_F(ResultsTest, TheCreditsNameFadesIntoTheCreditsAndRetryChecksAgain) {
  TimeTrialRecord(23.0f);
  EnterName("ZYV");
  EXPECT_EQ(Records(3101).front(), "2300 ZYV");
  EXPECT_EQ(results->messageBoxOpen, 1);
  EXPECT_EQ(results->messageBoxId, 0) << "no Retry/Quit box";
  CZMFadeEffect* fader = CZMFadeEffect::Get();
  EXPECT_TRUE(fader->IsFading());
  EXPECT_FLOAT_EQ(fader->duration, 0.5f);
  EXPECT_FLOAT_EQ(fader->fromAlpha, 0.0f);
  EXPECT_EQ(Count(CZMCredits::ms_classId), 1u);
  EXPECT_NE(results->FindChildByClass(CZMCredits::ms_classId), nullptr);

  // A retried race (the idle phase) checks its next finish again; a second
  // credits name makes no second credits.
  player->lapCount = 0;
  race->phase = CMAVOKel::StateIdB();
  Update();
  EXPECT_EQ(results->nameEntryOpen, 0);
  EXPECT_EQ(results->messageBoxOpen, 0);
  race->phase = CZMContextGame::StateRacing();
  Update();
  player->bestLapTime = 22.5f;
  Finish(player, 70.0f, 0);
  Update(2);
  EXPECT_EQ(results->nameEntryOpen, 1);
  EXPECT_EQ(results->newRecordSlot, 1);
  EnterName("ZYV");
  EXPECT_EQ(Records(3101), (RecordLines{"2250 ZYV", "2300 ZYV", "2345 Ada", "2410 Bram"}));
  EXPECT_EQ(Count(CZMCredits::ms_classId), 1u);
}

TEST_F(ResultsTest, FreeForAllPlacesCountUpOncePerPlayer) {
  MakeResults();
  results->AssignPlace(2);
  results->AssignPlace(1);
  EXPECT_EQ(std::vector<int>(results->ffaPlaces, results->ffaPlaces + 4), (std::vector<int>{2, 1, 0, 0}));
  results->AssignPlace(2);
  results->AssignPlace(5);
  results->AssignPlace(0);
  EXPECT_EQ(std::vector<int>(results->ffaPlaces, results->ffaPlaces + 4), (std::vector<int>{2, 1, 0, 0}));
}

TEST_F(ResultsTest, TheFreeForAllTableCountsThePlacesAndWaitsForAConfirmPress) {
  struct Case {
    int humans;
    std::vector<const char*> hidden;
  };
  const std::vector<const char*> fourth = {"p4f", "p4s", "p4t", "p4fth", "p3fth", "p2fth", "p1fth", "fourth", "P4"};
  std::vector<const char*> thirdAndFourth = fourth;
  for (const char* item : {"p3f", "p3s", "p3t", "p2t", "p1t", "third", "P3"}) thirdAndFourth.push_back(item);
  for (const Case& c : {Case{2, thirdAndFourth}, Case{3, fourth}}) {
    SCOPED_TRACE(c.humans);
    Restart();
    race->raceDefinition->SetRaceType(ZM_RACETYPE_FREEFORALL);
    Read(hudtest::FreeForAllGui());
    for (int n = 1; n <= c.humans; ++n) AddCar(n, n, ("Player " + std::to_string(n)).c_str());
    status->SetFreeForAllTally(1, 1, 3);
    status->SetFreeForAllTally(2, 2, 127);
    status->SetFreeForAllTally(4, 3, 9);
    MakeResults();
    Update();
    // Player 2 out first, then player 3 (with three), player 1 left.
    results->AssignPlace(2);
    if (c.humans == 3) results->AssignPlace(3);
    results->AssignPlace(1);
    EXPECT_EQ(results->UpdateFreeForAllResults(), 0);
    const int last = c.humans;
    EXPECT_EQ(status->GetFreeForAllTally(1, 1), 4);
    EXPECT_EQ(status->GetFreeForAllTally(2, last), last == 2 ? 127 : 1) << "a count at 127 stays there";
    EXPECT_EQ(TextOf(Named("p1f")), "4");
    EXPECT_EQ(TextOf(Named(last == 2 ? "p2s" : "p2t")), last == 2 ? "127" : "1");
    EXPECT_EQ(TextOf(Named("p4t")), "9");
    EXPECT_EQ(TextOf(Named("p3s")), c.humans == 3 ? "1" : "0");
    EXPECT_TRUE(Named("ffaresults")->IsVisible());
    EXPECT_FALSE(Named("FFAContinue")->IsVisible());
    for (const char* item : {"p1f", "p1s", "p2f", "p2s", "first", "second", "P1", "P2"}) {
      EXPECT_TRUE(Named(item)->IsVisible()) << item;
    }
    for (const char* item : c.hidden) EXPECT_FALSE(Named(item)->IsVisible()) << item;
    if (c.humans == 3) {
      for (const char* item : {"p3f", "p3t", "p1t", "third", "P3"}) EXPECT_TRUE(Named(item)->IsVisible()) << item;
    }

    // The prompt after 2 s; a confirm press before it changes nothing.
    const int updates = UpdateUntil([&] {
      if (Named("FFAContinue")->IsVisible()) return true;
      CZMGUIRootHUD::ShortenResultsWait();
      return false;
    });
    EXPECT_NEAR(updates, 121, 1);
    EXPECT_EQ(results->endPageState, 3);
    EXPECT_EQ(results->messageBoxOpen, 0);
    Update(30);
    EXPECT_EQ(results->messageBoxOpen, 0) << "waits for the press";
    CZMGUIRootHUD::ShortenResultsWait();
    EXPECT_EQ(results->endPageState, 4);
    Update();
    EXPECT_EQ(results->endPageState, 5);
    EXPECT_FALSE(Named("ffaresults")->IsVisible());
    EXPECT_EQ(results->messageBoxOpen, 1);
    EXPECT_NE(results->messageBoxId, 0);
    EXPECT_NE(BoxText(results->messageBoxId + 1), nullptr) << "Retry";
  }
}

// Championships 1 (two races), 2 and 5 (four each); the room order of 3
// and 6 volts; the prize cars of championship 2's races (p1..p4) and
// championship 1's (q1..q4) at 3 volts, and of special race 11 (s1, s2).
const char* const kEndPagesDatabase = R"(class CZMInfo {
  class CZMDataList { name "roomvoltagelevelorder" datalist { 3, "", 1, 2  6, "", 3 } }
  class CZMDataList { name "trackcarwinlist" datalist {
    31, "", 3, 2, 1, 3, "p1"  32, "", 3, 2, 2, 3, "p2"  33, "", 3, 2, 3, 3, "p3"  34, "", 3, 2, 4, 3, "p4"
    41, "", 3, 1, 1, 3, "q1"  42, "", 3, 1, 2, 3, "q2"  43, "", 3, 1, 3, 3, "q3"  44, "", 3, 1, 4, 3, "q4"
    51, "", 3, 1, 1, 11, "s1"  52, "", 3, 1, 2, 11, "s2" } }
  class CZMChampionship { id 1 class CZMGameDef { id 1 } class CZMGameDef { id 2 } }
  class CZMChampionship { id 2 class CZMGameDef { id 1 } class CZMGameDef { id 2 } class CZMGameDef { id 3 }
    class CZMGameDef { id 4 } }
  class CZMChampionship { id 5 class CZMGameDef { id 1 } class CZMGameDef { id 2 } class CZMGameDef { id 3 }
    class CZMGameDef { id 4 } } })";
const char* const kProgressLists = R"(class CZMDataList { name "completed races" }
class CZMDataList { name "completed championships" }
class CZMDataList { name "completed special" })";

class EndPagesTest : public ResultsTest {
 protected:
  void SetUp() override {
    ResultsTest::SetUp();
    Read(kEndPagesDatabase);
    Read(kProgressLists, status);
    Read(hudtest::CongratulationsGui());
    for (u32 cheat : {0u, 3u, 6u}) CZMGameStatus::SetCheat(cheat, 0);
    status->autoSave = 0;
    status->unsavedChanges = 0;
  }
  void TearDown() override {
    for (u32 cheat : {0u, 3u, 6u}) CZMGameStatus::SetCheat(cheat, 0);
    ResultsTest::TearDown();
  }
  // The page of a race of that type with the humans (the first one placed
  // first) and a computer car, set up by one update.
  void Cars(u32 raceType, u32 humans = 1) {
    race->raceDefinition->SetRaceType(raceType);
    status->frontEndSetupBytes[1] = static_cast<u8>(humans);
    for (u32 n = 1; n <= humans; ++n) AddCar(n, n, ("Player " + std::to_string(n)).c_str());
    AddCar(9, 0);
    MakeResults();
    Update();
  }
  // The end of a championship at that voltage with this run's race
  // places, as the last standings start it.
  void ChampionshipEnd(u32 championship, u32 voltage, std::vector<u32> places, u32 humans = 1) {
    status->voltage = voltage;
    race->championshipId = championship;
    race->raceNumber = CZMInfo::GetChampionshipRaceCount(championship);
    Cars(ZM_RACETYPE_CHAMPIONSHIP, humans);
    for (u32 r = 0; r < 4; ++r) status->SetRaceFlag(r, r < places.size() ? places[r] : 0);
    results->endPageState = 1;
    Update();
  }
  // The keys of the page's shown texts, in the page's order.
  std::vector<std::string> ShownKeys() {
    std::vector<std::string> keys;
    for (const char* item : {"CurrentChamp", "RoomsWon", "SpecialWon", "ChampsWon"}) {
      auto* text = Named<CMAVOGUIText>(item);
      if (text->IsVisible()) keys.push_back(text->GetKey().c_str() != nullptr ? text->GetKey().c_str() : "");
    }
    return keys;
  }
  // The shown prize pictures as "left:picture", "*" after a shown lock.
  std::vector<std::string> Prizes() {
    std::vector<std::string> shown;
    for (int n = 1; n <= 4; ++n) {
      auto* icon = Named<CMAVOGUIPoly>(("won" + std::to_string(n)).c_str());
      if (!icon->IsVisible()) continue;
      const std::string texture = icon->GetTextureName().c_str() != nullptr ? icon->GetTextureName().c_str() : "";
      char left[16];
      std::snprintf(left, sizeof left, "%g", icon->rectpercent.left);
      const bool locked = static_cast<CMAVOGUI*>(icon->Next(nullptr))->IsVisible();
      shown.push_back(std::string(left) + ":" + texture.substr(texture.rfind('\\') + 1) + (locked ? "*" : ""));
    }
    return shown;
  }
  std::vector<u32> RacePlaces(u32 championship, u32 voltage) {
    std::vector<u32> places;
    for (u32 r = 1; r <= 4; ++r) places.push_back(CZMGameStatus::GetRaceBestPlace(championship, r, voltage));
    return places;
  }
  bool Shown(const char* item) { return Named(item)->IsVisible(); }
};

using Keys = std::vector<std::string>;
using Places = std::vector<u32>;

TEST_F(EndPagesTest, TheChampionshipEndPageRecordsTheProgressAndShowsWhatItUnlocked) {
  struct Case {
    const char* what;
    u32 championship, voltage;
    Places places;
    u32 cheat0;
    Keys keys;
    std::vector<std::string> prizes;
    u32 storedPlace;
    Places stored;
    s32 state;  // 2: the prompt follows; 4: the page passes
  };
  const Case cases[] = {
      {"won first time",
       2,
       3,
       {1, 2, 3, 4},
       0,
       {"champ3", "roomu36", "special1unlocked", "champ6u"},
       {"13:P1", "37.5:P2", "62.5:P3", "87:LOCKED*"},
       1,
       {1, 2, 3, 4},
       2},
      {"won again", 2, 3, {4, 4, 4, 2}, 0, {"champ3"}, {"50:P4"}, 1, {1, 2, 3, 2}, 2},
      {"the game's last championship",
       5,
       9,
       {1, 1, 1, 1},
       0,
       {"champ9", "special3unlocked", "endgame"},
       {},
       1,
       {1, 1, 1, 1},
       2},
      {"unlock all", 2, 3, {1, 1, 1, 1}, 1, {"champ3"}, {}, 0, {0, 0, 0, 0}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    // Won again: on the progress the first win left.
    if (std::strcmp(c.what, "won again") == 0) {
      CZMGameStatus::RecordChampionshipPlace(2, 1, 3);
      for (u32 r = 1; r <= 4; ++r) CZMGameStatus::RecordRaceResult(2, r, r, 3);
    }
    CZMGameStatus::SetCheat(0, c.cheat0);
    ChampionshipEnd(c.championship, c.voltage, c.places);
    EXPECT_EQ(ShownKeys(), c.keys);
    // With every lock open no prize is offered: the pictures stay as they
    // were, on the page that passes.
    if (c.cheat0 == 0) {
      EXPECT_EQ(Prizes(), c.prizes);
      EXPECT_EQ(Shown("WonCars"), !c.prizes.empty());
    }
    EXPECT_EQ(CZMGameStatus::GetChampionshipPlace(c.championship, c.voltage), c.storedPlace);
    EXPECT_EQ(RacePlaces(c.championship, c.voltage), c.stored);
    EXPECT_EQ(results->endPageState, c.state);
    EXPECT_EQ(Shown("congrats"), c.state == 2);
    EXPECT_FALSE(Shown("hud_new"));
    EXPECT_FALSE(Shown("results"));
    if (c.state == 2) {
      EXPECT_TRUE(Shown("Congratulations"));
      EXPECT_EQ(results->somethingNew, 1);
      EXPECT_FALSE(Shown("CongratsContinue"));
      EXPECT_NEAR(UpdateUntil([&] { return Shown("CongratsContinue"); }), 301, 1) << "the prompt after 5 s";
      Update(60);
      EXPECT_EQ(results->endPageState, 3) << "waits for the press";
    }
  }

  // A championship of two races: the places left from another run (race
  // 3's 0, race 4's 2) are neither shown nor recorded.
  Restart();
  CZMGameStatus::RecordRaceResult(1, 3, 1, 3);
  ChampionshipEnd(1, 3, {2, 5, 0, 2});
  EXPECT_EQ(Prizes(), (std::vector<std::string>{"30:Q1", "70:LOCKED*"}));
  EXPECT_EQ(RacePlaces(1, 3), (Places{2, 5, 1, 0}));

  // Several players: the page alone, nothing recorded, then the exit.
  Restart();
  ChampionshipEnd(2, 3, {1, 1, 1, 1}, 2);
  EXPECT_TRUE(Shown("congrats"));
  EXPECT_EQ(results->endPageState, 4);
  EXPECT_EQ(CZMGameStatus::GetChampionshipPlace(2, 3), 0u);
  EXPECT_EQ(RacePlaces(2, 3), (Places{0, 0, 0, 0}));
  Update(2);
  EXPECT_EQ(race->phase, CMAVOKel::StateIdA());
}

TEST_F(EndPagesTest, SpecialRaceEndPagesAndTheStepsAfterThem) {
  struct Case {
    const char* what;
    u32 special;
    int won;
    Keys keys;
    std::vector<std::string> prizes;
    bool congratulations;
    u32 completed;
    s32 somethingNew;
  };
  const Case cases[] = {
      {"the cheats' race", 14, 1, {"champ14", "champ14win", "cheatsUn"}, {}, true, 1, 1},
      {"won with two prizes", 11, 1, {"champ11", "champ11win"}, {"30:S1", "70:S2"}, true, 1, 1},
      {"lost", 11, 0, {"champ11", "champ11loose"}, {"30:LOCKED*", "70:LOCKED*"}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    status->currentSpecialRace = c.special;
    Cars(ZM_RACETYPE_SPECIAL);
    EXPECT_EQ(results->ShowSpecialRaceEnd(c.won), 0);
    EXPECT_EQ(ShownKeys(), c.keys);
    EXPECT_EQ(Prizes(), c.prizes);
    EXPECT_EQ(Shown("Congratulations"), c.congratulations);
    // The page is laid out as it opens: its title stands in its place from
    // the first frame drawn, not at the top left.
    if (c.congratulations) {
      const CMAVOGUIArea& title = Named("Congratulations")->screenRect;
      EXPECT_EQ(title.x, 180.0f);
      EXPECT_EQ(title.y, 16.0f);
    }
    EXPECT_EQ(CZMGameStatus::IsSpecialCompleted(c.special), c.completed);
    EXPECT_EQ(CZMGameStatus::GetCheat(6), c.special == 14 ? 1u : 0u);
    EXPECT_EQ(results->somethingNew, c.somethingNew);
    EXPECT_EQ(results->endPageState, 2);
    // Once the pages run, a second end changes nothing.
    EXPECT_EQ(results->ShowSpecialRaceEnd(1 - c.won), 0);
    EXPECT_EQ(ShownKeys(), c.keys);
  }
  // The special race won: prompt, press, the save asked for, the box.
  Restart();
  status->autoSave = 1;
  status->currentSpecialRace = 11;
  Cars(ZM_RACETYPE_SPECIAL);
  results->ShowSpecialRaceEnd(1);
  ASSERT_EQ(results->somethingNew, 1);
  UpdateUntil([&] { return results->endPageState == 3; });
  EXPECT_TRUE(Shown("CongratsContinue"));
  CZMGUIRootHUD::ShortenResultsWait();
  Update();
  EXPECT_EQ(results->endPageState, 7);
  EXPECT_EQ(status->unsavedChanges, 1u);
  EXPECT_FALSE(Shown("congrats"));
  Update();
  EXPECT_EQ(results->endPageState, 9);
  EXPECT_EQ(results->messageBoxOpen, 1);
  EXPECT_NE(BoxText(results->messageBoxId + 1), nullptr);

  // A championship's end with one player goes into the podium; the demo
  // walk's cheat passes the prompt by itself after 5 s.
  Restart();
  CZMGameStatus::SetCheat(3, 1);
  ChampionshipEnd(2, 3, {1, 1, 1, 1});
  UpdateUntil([&] { return results->endPageState != 2; });
  EXPECT_EQ(results->endPageState, 4);
  EXPECT_FLOAT_EQ(results->endPageTimer, 5.0f);
  EXPECT_NEAR(UpdateUntil([&] { return race->phase == CZMContextGame::StateResults(); }), 302, 2);
  EXPECT_EQ(results->endPageState, 9);
  EXPECT_EQ(PodiumPages(), 1u);
}

// The pages as the player sees them: their roots drawn by the console
// renderer headless, against golden pictures. The fixture's strings have
// no entries for the page's keys: its texts show the keys themselves.
class EndPagesPictureTest : public EndPagesTest {
 protected:
  void SetUp() override {
    EndPagesTest::SetUp();
    HostVISetTvFormat(VI_NTSC);
    NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
    CMAVONDLInterface::Get()->SetDisplayMode(640, 480, 0);
    // The two prizes' pictures: 16 x 16, one blue, one orange.
    const std::pair<const char*, std::array<u8, 3>> pictures[] = {{"s1", {40, 80, 200}}, {"s2", {230, 140, 30}}};
    for (const auto& [picture, rgb] : pictures) {
      std::vector<u8> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 0, 24, 0};
      for (int i = 0; i < 16 * 16; ++i) tga.insert(tga.end(), {rgb[2], rgb[1], rgb[0]});
      disc.Write(std::string("data/hud/") + picture + ".tga", tga);
    }
  }
  void TearDown() override {
    frontendtest::ReleasePictureRenderer();
    EndPagesTest::TearDown();
  }

  DiscRoot disc;
  // The root's third frame as shown.
  HostVIFrame Draw(const char* rootName) {
    auto* root = Named<CMAVOGUIRoot>(rootName);
    CMAVONDLInterface* ndl = CMAVONDLInterface::Get();
    for (int i = 0; i < 3; ++i) {
      ndl->WaitForRenderer();
      root->RunStage1(MAVO_ALLSTAGES, race->phase);
      root->RunStage2(MAVO_ALLSTAGES, race->phase);
      ndl->EndFrame();
    }
    return frontendtest::ShownFrame();
  }
  // Each channel within the Y'CbCr round trip's few levels.
  static void ExpectPixel(const HostVIFrame& frame, u32 x, u32 y, const std::vector<int>& want, const char* what) {
    const u8* at = &frame.rgb[3 * (y * 640 + x)];
    for (u32 c = 0; c < 3; ++c) EXPECT_NEAR(int(at[c]), want[c], 8) << what << ", channel " << c;
  }
};

TEST_F(EndPagesPictureTest, TheCongratulationsPageWithTwoPrizesAndTheFreeForAllTable) {
  ASSERT_NE(CMAVONDLInterface::Get()->renderer, nullptr);
  // Special race 11 won: two open prizes centred at 30 % and 70 % of the
  // page's width, their locks hidden.
  status->currentSpecialRace = 11;
  Cars(ZM_RACETYPE_SPECIAL);
  results->ShowSpecialRaceEnd(1);
  HostVIFrame frame = Draw("congrats gui");
  ASSERT_EQ(frame.width, 640u);
  ASSERT_EQ(frame.height, 480u);
  ExpectMatchesGolden("congratulations_two_prizes", RefImageOfFrame(frame));
  const std::vector<int> page = {0, 51, 0};
  ExpectPixel(frame, 192, 250, {40, 80, 200}, "the first prize at 30 %");
  ExpectPixel(frame, 448, 250, {230, 140, 30}, "the second prize at 70 %");
  ExpectPixel(frame, 320, 250, page, "between the prizes");
  ExpectPixel(frame, 192, 272, {40, 80, 200}, "no lock over the first prize");
  ExpectPixel(frame, 600, 20, page, "the page");

  // The free-for-all table of two players: player 1 won, player 2 second.
  Restart();
  race->raceDefinition->SetRaceType(ZM_RACETYPE_FREEFORALL);
  Read(hudtest::FreeForAllGui());
  Cars(ZM_RACETYPE_FREEFORALL, 2);
  results->AssignPlace(2);
  results->AssignPlace(1);
  results->UpdateFreeForAllResults();
  frame = Draw("ffa gui");
  ExpectMatchesGolden("free_for_all_two_players", RefImageOfFrame(frame));
  const std::vector<int> panel = {0, 0, 102};
  ExpectPixel(frame, 40, 40, {0, 0, 0}, "outside the panel");
  ExpectPixel(frame, 90, 70, panel, "the panel");
  ExpectPixel(frame, 300, 340, panel, "no prompt yet");
}

}  // namespace
