// The results page over a fixture race GUI: finishing places and times,
// the flow after the race by race type, the Retry/Quit answers, the results
// phase, the race results table with its name texts, and the championship
// standings. Every update is one frame at 60 a second.
#include "game/VellHUD/ZarminResults.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/Controller/MAVOPadEventDispatcher.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/Gui/MAVOStringManager.h"
#include "engine/System/MAVOTempLocalHeap.h"
#include "game/CarAI/czmplugincarai.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/VellHUD/ZMChampionshipResults.h"
#include "game/VellHUD/ZMFadeEffect.h"
#include "game/VellHUD/ZMPodiumPage.h"
#include "game/core/ZMInfo.h"
#include "game/core/ZMRaceRuleBase.h"
#include "game/core/ZMStartUpData.h"
#include "tests/game/VellHUD/hud_test_support.h"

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

TEST_F(ResultsTest, SeveralPlayersLeaveWithoutFadeOrPodium) {
  CZMCar* one = AddCar(1, 1);
  CZMCar* two = AddCar(2, 2, "Player 2");
  status->frontEndSetupBytes[1] = 2;
  MakeResults();
  Update();
  Finish(one, 50.0f, 0);
  Finish(two, 51.0f, 1);
  const u32 before = PodiumPages();
  const int updates = UpdateUntil([&] { return race->phase != CZMContextGame::StateRacing(); });
  EXPECT_NEAR(updates, 1 + 60 + 960, 2);
  EXPECT_EQ(race->phase, CMAVOKel::StateIdA());
  EXPECT_FALSE(CZMFadeEffect::Get()->IsFading());
  EXPECT_EQ(PodiumPages(), before);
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
    Update();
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

}  // namespace
