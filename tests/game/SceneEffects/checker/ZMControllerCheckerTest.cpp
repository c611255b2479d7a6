// The controller checker over a fixture race: the race GUI root with its
// menu pages and the message box, a fixture results page, the race paused
// by the race context's own pause, and ports pulled and plugged in through
// the host pad layer.
#include <gtest/gtest.h>

#include <string>

#include "engine/Controller/AMAVOPadManager.h"
#include "engine/Gui/MAVOGUIText.h"
#include "game/SceneEffects/ZMControllerChecker.h"
#include "platform/pad/PADHost.h"
#include "tests/engine/Controller/pad_test_support.h"
#include "tests/game/HUD/guiroot_test_support.h"

namespace {

using guiroottest::GUIRootTest;

// Drives the controller checker through pulling and re-plugging pads and checks what it does to
// the message box, the race phase and the in-game menu. A test sets a race phase and player count,
// changes the ports through Plug, which makes the pad manager read them, and then runs a check
// through CheckNow. The checker's effects are read back from race, root and the one shared message
// box. The root's PreStage1 has to run after a phase change for the menu to follow it. The table
// tests call TearDown and SetUp themselves, so each row starts from freshly made objects.
class ControllerCheckerTest : public GUIRootTest {
 protected:
  void SetUp() override {
    GUIRootTest::SetUp();
    ports.Connect(1);
    HostPadSetSource(&ports);
    padManager = CAMAVOPadManager::Find();
    // The box is read in and closed at once, so BoxShown starts out false and a later true comes
    // from the test.
    ReadMessageBox();
    CloseMessageBox();
    root = MakeRoot();
    results = static_cast<frontendtest::CTestResults*>(
        CMAVOKelSystem::Get()->CreateObject(frontendtest::CTestResults::ms_classId, holder));
    checker =
        static_cast<ZMControllerChecker*>(CMAVOKelSystem::Get()->CreateObject(ZMControllerChecker::ms_classId, holder));
    SetPlayers(1);
  }
  void TearDown() override {
    // The host layer holds a pointer to ports, a member of this fixture, so it is detached before
    // the fixture goes. The extra stage makes the manager read the pads once without it.
    HostPadSetSource(nullptr);
    if (padManager != nullptr) padManager->RunStage1(MAVO_ALLSTAGES, 0);
    GUIRootTest::TearDown();
  }
  // This byte is the player count that decides which ports are watched: 1 watches port 0, 2
  // watches both ports, 0 watches none.
  static void SetPlayers(u8 players) { CZMGameStatus::Get()->frontEndSetupBytes[1] = players; }
  // The ports as given, read by the pad manager.
  void Plug(bool port0, bool port1) {
    // A port not asked for gets an explicit error, so a pad left connected by an earlier call is
    // pulled.
    for (s32 port = 0; port < 2; ++port) {
      if (port == 0 ? port0 : port1) {
        ports.Connect(port);
      } else {
        ports.Error(port, PAD_ERR_NO_CONTROLLER);
      }
    }
    padManager->RunStage1(MAVO_ALLSTAGES, 0);
  }
  // One update of the checker; the next is a check.
  void Update() { EXPECT_EQ(checker->PreStage1(0), 0); }
  void CheckNow() {
    // Sets the counter to the point where the next update checks, instead of running a whole
    // interval of updates.
    checker->frameCount = ZMControllerChecker::kCheckInterval;
    Update();
  }
  static CMAVOGUI* Box() {
    return static_cast<CMAVOGUI*>(
        CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("message_box_general"), CMAVOGUI::ms_classId, 1));
  }
  static bool BoxShown() { return Box() != nullptr && Box()->IsVisible(); }
  // Needs the box to exist. A part that is missing gives "?", which matches no expected key, so
  // the comparison fails instead of crashing.
  static std::string BoxKey(const char* part) {
    auto* text = static_cast<CMAVOGUIText*>(Box()->FindByName(CMAVOString(part)));
    return text != nullptr ? Str(text->GetKey()) : "?";
  }
  bool MenuShown() const {
    return root->menuShown != 0 && Item(root, "InGameSwitch") != nullptr && Item(root, "InGameSwitch")->IsVisible();
  }

  padtest::TestPads ports;
  CAMAVOPadManager* padManager = nullptr;
  CZMGUIRootHUD* root = nullptr;
  frontendtest::CTestResults* results = nullptr;
  ZMControllerChecker* checker = nullptr;
};

TEST_F(ControllerCheckerTest, ChecksEverySixteenthUpdateAndNeverInADemoRace) {
  ASSERT_NE(padManager, nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(checker->frameCount, 0);
  EXPECT_EQ(checker->unplugged, 0);
  race->raceDefinition->SetRaceType(ZM_RACETYPE_DEMO);
  Plug(false, true);
  // 200 updates would span twelve intervals of 16, yet the counter stays at 0: a demo race does
  // not even count.
  for (int i = 0; i < 200; ++i) Update();
  EXPECT_EQ(checker->unplugged, 0);
  EXPECT_EQ(checker->frameCount, 0);
  EXPECT_FALSE(BoxShown());

  race->raceDefinition->SetRaceType(ZM_RACETYPE_ARCADE);
  // The counter goes from 0 to 16 here without a check. The 17th update finds 16, checks, and
  // leaves the counter at 1, so after that only 15 quiet updates come before the next check.
  for (int i = 0; i < 16; ++i) Update();
  EXPECT_EQ(checker->unplugged, 0);
  Update();  // the 17th
  EXPECT_EQ(checker->unplugged, 1);
  EXPECT_EQ(checker->frameCount, 1);
  Plug(true, true);
  for (int i = 0; i < 15; ++i) Update();
  EXPECT_EQ(checker->unplugged, 1);
  Update();
  EXPECT_EQ(checker->unplugged, 0);
  EXPECT_FALSE(BoxShown());
}

TEST_F(ControllerCheckerTest, AMissingPadShowsTheBoxAndPausesARunningRace) {
  const u32 racing = CZMContextGame::StateRacing(), countdown = CZMContextGame::StateCountdown(),
            preview = CZMContextGame::StatePreview();
  struct Case {
    const char* name;
    u8 players;
    bool port0, port1;
    u32 phase;
    s32 subState;
    // With both pads out the message names pad 1, since the first missing port wins.
    const char* message;  // null: no box
    // The box and the pause are separate: in the preview, or once the results have begun (subState
    // 1), the box appears but the phase stays.
    bool paused;
  } cases[] = {
      {"one player, pad 1 out", 1, false, true, racing, 0, "UnPlugged1M", true},
      {"one player, pad 2 out", 1, true, false, racing, 0, nullptr, false},
      {"two players, pad 2 out in the countdown", 2, true, false, countdown, 0, "UnPlugged2M", true},
      {"two players, both out", 2, false, false, racing, 0, "UnPlugged1M", true},
      {"two players, pad 2 out in the preview", 2, true, false, preview, 0, "UnPlugged2M", false},
      {"no players", 0, false, false, racing, 0, nullptr, false},
      {"the results begun", 1, false, true, racing, 1, "UnPlugged1M", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp and will run TearDown after the last row, so tearing
    // down first keeps the calls paired.
    TearDown();
    SetUp();
    SetPlayers(c.players);
    results->subState = c.subState;
    race->phase = c.phase;
    root->PreStage1(race->phase);
    Plug(c.port0, c.port1);
    CheckNow();
    EXPECT_EQ(checker->unplugged, c.message != nullptr ? 1 : 0);
    EXPECT_EQ(BoxShown(), c.message != nullptr);
    if (c.message != nullptr) {
      EXPECT_EQ(BoxKey("message_title"), "UnpluggedT");
      EXPECT_EQ(BoxKey("message_text"), c.message);
      // The unplugged box asks nothing: it has no event target and shows neither button.
      EXPECT_EQ(Box()->eventtarget.c_str(), nullptr);
      EXPECT_FALSE(Item(Box(), "message_yes_but")->IsVisible());
      EXPECT_FALSE(Item(Box(), "message_no_but")->IsVisible());
    }
    EXPECT_EQ(race->phase, c.paused ? CZMContextGame::StatePaused() : c.phase);
    // A pause stores the phase to return to here; without one it stays 0.
    EXPECT_EQ(race->savedPhase, c.paused ? c.phase : 0u);
    EXPECT_EQ(root->resumeArmed, c.paused ? 1 : 0);
    // Only the box: the root's next updates leave the menu hidden.
    for (int i = 0; i < 3; ++i) {
      root->PreStage1(race->phase);
      EXPECT_FALSE(MenuShown());
    }
  }
}

TEST_F(ControllerCheckerTest, WhileUnpluggedTheBoxIsRefilledAndTheRaceStaysPaused) {
  race->phase = CZMContextGame::StateRacing();
  Plug(false, true);
  CheckNow();
  CloseMessageBox();
  EXPECT_FALSE(BoxShown());
  CheckNow();
  EXPECT_TRUE(BoxShown());
  EXPECT_EQ(race->phase, CZMContextGame::StatePaused());
  // The second check refills the box but must not save the phase again, or Paused would replace
  // Racing and resuming would lead nowhere.
  EXPECT_EQ(race->savedPhase, CZMContextGame::StateRacing());
}

TEST_F(ControllerCheckerTest, PluggingBackReturnsThePlayerWhereTheyWere) {
  const u32 racing = CZMContextGame::StateRacing();
  // The screen the player is on when the pad is pulled; it selects the setup in the switch below.
  enum Where { kRacingWhenPulled, kMenuAt, kLoseData, kRetry, kNameEntry, kNoResults };
  struct Case {
    const char* name;
    Where where;
    s32 menuPosition;
    const char* trackto;   // after re-plugging
    const char* boxTitle;  // null: the box closed
    bool menu;
  } cases[] = {
      {"pulled while racing", kRacingWhenPulled, 0, "Resume", nullptr, true},
      {"menu at resume", kMenuAt, CZMGUIRootHUD::kMenuMain, "Resume", nullptr, true},
      {"resume armed", kMenuAt, CZMGUIRootHUD::kMenuResumeArmed, "Resume", nullptr, true},
      {"restart question", kMenuAt, CZMGUIRootHUD::kMenuRestartQuestion, "restartn", nullptr, true},
      {"quit question", kMenuAt, CZMGUIRootHUD::kMenuQuitQuestion, "quitn", nullptr, true},
      {"lose-data question", kLoseData, CZMGUIRootHUD::kMenuLoseDataBox, "message_no_text", "TitleLooseData", true},
      {"results' retry question", kRetry, 0, "message_no_text", "RetryT", false},
      {"record-name entry", kNameEntry, 0, "name_entry", nullptr, false},
      {"no results page", kNoResults, 0, "", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    s32 yesId = 0;
    switch (c.where) {
      case kRacingWhenPulled:
        race->phase = racing;
        root->PreStage1(race->phase);
        break;
      case kMenuAt:
      // Both cases need a paused race with the menu up. The root therefore sees the racing phase,
      // then the pause, and only then is the menu position put in place.
      case kLoseData:
        race->phase = racing;
        root->PreStage1(race->phase);
        race->Pause();
        root->PreStage1(race->phase);
        root->menuPosition = c.menuPosition;
        if (c.where == kLoseData) {
          // The id belongs to the yes button and the no button has the next one, as the lookups
          // with yesId and yesId + 1 below rely on.
          yesId = root->messageBoxId =
              OpenMessageBox("TitleLooseData", "MessageLooseData", "Yes", "No", root, 0, 0, nullptr);
        }
        break;
      case kRetry:
        race->phase = CZMContextGame::StateResults();
        results->messageBoxOpen = 1;
        yesId = results->messageBoxId = OpenMessageBox("RetryT", "RetryM", "Quit", "Retry", results, 0, 0, nullptr);
        break;
      case kNameEntry:
        race->phase = CZMContextGame::StateResults();
        results->nameEntryOpen = 1;
        break;
      case kNoResults:
        race->phase = racing;
        // Without a results page the box still opens, but the race is not paused and nothing is
        // tracked to after re-plugging.
        delete results;
        results = nullptr;
        break;
    }
    root->PreStage1(race->phase);
    const u32 phaseBefore = race->phase;
    Plug(false, true);
    CheckNow();
    EXPECT_EQ(BoxKey("message_title"), "UnpluggedT");
    root->PreStage1(race->phase);
    // Cleared while the pad is out, so that a name found afterwards was set by the re-plug check
    // and not by an earlier root update.
    root->tracktoName = CMAVOString();
    Plug(true, true);
    CheckNow();
    EXPECT_EQ(checker->unplugged, 0);
    EXPECT_EQ(Str(root->tracktoName), c.trackto);
    EXPECT_EQ(MenuShown(), c.menu);
    EXPECT_EQ(BoxShown(), c.boxTitle != nullptr);
    if (c.boxTitle != nullptr) {
      EXPECT_EQ(BoxKey("message_title"), c.boxTitle);
      // The unplugged message took over the same box, so the earlier question has to come back
      // whole: texts, button ids, button labels and event target.
      ASSERT_NE(Box()->FindById(yesId), nullptr);
      const bool retry = c.where == kRetry;
      EXPECT_EQ(BoxKey("message_text"), retry ? "RetryM" : "MessageLooseData");
      EXPECT_EQ(Str(static_cast<CMAVOGUIText*>(Box()->FindById(yesId))->GetKey()), retry ? "Quit" : "Yes");
      EXPECT_EQ(Str(static_cast<CMAVOGUIText*>(Box()->FindById(yesId + 1))->GetKey()), retry ? "Retry" : "No");
      EXPECT_EQ(Str(Box()->eventtarget), retry ? Str(results->name) : "Zarmin HUD Root");
    }
    if (c.where == kNoResults) {
      EXPECT_EQ(race->phase, phaseBefore);
    }
  }
}

TEST_F(ControllerCheckerTest, ResumingAfterReplugReturnsToTheCountdown) {
  race->phase = CZMContextGame::StateCountdown();
  root->PreStage1(race->phase);
  Plug(false, true);
  CheckNow();
  // The pause saves Countdown, and re-plugging alone does not leave it; the race goes on only
  // after the click on Resume.
  EXPECT_EQ(race->phase, CZMContextGame::StatePaused());
  Plug(true, true);
  CheckNow();
  EXPECT_EQ(Str(root->tracktoName), "Resume");
  root->PreStage1(race->phase);
  EXPECT_TRUE(MenuShown());
  // The checker left the resume armed: one press returns to the race.
  Click(root, "Resume");
  EXPECT_EQ(race->phase, CZMContextGame::StateCountdown());
  EXPECT_EQ(CMAVONDLInterface::Get()->paused, 0u);
}

TEST_F(ControllerCheckerTest, OutsideARaceNothingIsWatched) {
  // With the race GUI root gone, both pads can be out and no box appears.
  delete root;
  root = nullptr;
  Plug(false, false);
  CheckNow();
  EXPECT_EQ(checker->unplugged, 0);
  EXPECT_FALSE(BoxShown());
  // Unlike in a demo race, the counter still runs here: the check came due and restarted it at 1.
  EXPECT_EQ(checker->frameCount, 1);
}

}  // namespace
