// The race GUI root over a fixture race context whose phases the tests set:
// the pause menu following the phase, the menu's buttons and questions, the
// championship's lose-data question and the quit fade, the confirm press on
// the results page, and the car's lap event reaching the root of its id.
#include "game/HUD/ZMGUIRootHUD.h"

#include <vector>

#include "engine/System/MAVOGeneralDispatcher.h"
#include "game/HUD/ZMInRaceGUIRegistration.h"
#include "game/VellHUD/ZMPodiumPage.h"
#include "game/VellHUD/ZarminResults.h"
#include "tests/game/HUD/guiroot_test_support.h"

namespace {

using guiroottest::GUIRootTest;

// The race, the holder and helpers such as MakeRoot, Pause, Click and Press come from the shared
// fixture; deriving from it only gives these tests a suite name of their own.
class GUIRootHUDTest : public GUIRootTest {};

TEST_F(GUIRootHUDTest, TheMenuFollowsTheRacePhase) {
  CZMGUIRootHUD* root = MakeRoot();
  ASSERT_NE(root, nullptr);
  auto* pages = static_cast<CMAVOGUIPageSwitch*>(Item(root, "InGameSwitch"));
  // Questions left on Yes by an earlier visit start on No again.
  static_cast<CMAVOGUIPage*>(Item(root, "restartyn"))->rememberedItem = CMAVOString("restarty");
  static_cast<CMAVOGUIPage*>(Item(root, "quityn"))->rememberedItem = CMAVOString("quity");
  // Made visible by hand so that the first step has something to hide; a switch that was hidden
  // already would pass that step without the root doing anything.
  pages->SetVisible(true);

  struct Step {
    const char* what;
    u32 phase;
    s32 shown;
  };
  // The steps run in this order on one root, and each starts from what the one before left. The
  // unchanged phase, for instance, only tests anything because paused came just before it.
  const Step steps[] = {
      {"the first update hides the menu", CZMContextGame::StateRacing(), 0},
      {"paused shows it", CZMContextGame::StatePaused(), 1},
      {"an unchanged phase keeps it", CZMContextGame::StatePaused(), 1},
      {"racing hides it", CZMContextGame::StateRacing(), 0},
      {"paused again", CZMContextGame::StatePaused(), 1},
      {"idle hides it", CMAVOKel::StateIdB(), 0},
  };
  // A new root counts its menu as shown before any update, so the first racing update is a change
  // from 1 to 0 and really hides the switch.
  EXPECT_EQ(root->menuShown, 1);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    root->PreStage1(step.phase);
    EXPECT_EQ(root->menuShown, step.shown);
    EXPECT_EQ(pages->IsVisible(), step.shown == 1);
    if (step.shown == 0) continue;
    ASSERT_NE(pages->GetCurrentPage(), nullptr);
    EXPECT_EQ(Str(pages->GetCurrentPage()->name), "Ingame menu");
    ASSERT_NE(root->GetUnderPointer(), nullptr);
    EXPECT_EQ(Str(root->GetUnderPointer()->name), "Resume");
    // Both pages were set to their Yes buttons before the steps, so the first shown step proves
    // the reset to No; the later one only checks that it holds.
    EXPECT_EQ(Str(static_cast<CMAVOGUIPage*>(Item(root, "restartyn"))->rememberedItem), "restartn");
    EXPECT_EQ(Str(static_cast<CMAVOGUIPage*>(Item(root, "quityn"))->rememberedItem), "quitn");
  }

  // Called directly (as the pause and the controller checker do), an
  // unchanged request does nothing: the hidden switch stays hidden.
  root->ShowPauseMenu(0);
  // menuShown is already 0 here, so the next request for 0 changes nothing. With the switch turned
  // visible behind the root's back, a call that hid it again regardless would fail the check
  // below.
  pages->SetVisible(true);
  root->ShowPauseMenu(0);
  EXPECT_TRUE(pages->IsVisible());
}

TEST_F(GUIRootHUDTest, WithoutTheSwitchTheMenuStepsDoNothing) {
  // This root is read without any child items, so there is no "InGameSwitch" to find. It must
  // still record the phase in menuShown, 1 for paused and 0 for racing, and do without the switch.
  Read("class CZMGUIRootHUD { name \"Zarmin HUD Root\" id 1 rectposition 0, 0, 640, 480 }", race);
  auto* root = static_cast<CZMGUIRootHUD*>(race->FindByName(CMAVOString("Zarmin HUD Root")));
  ASSERT_NE(root, nullptr);
  root->PreStage1(CZMContextGame::StatePaused());
  EXPECT_EQ(root->menuShown, 1);
  root->PreStage1(CZMContextGame::StateRacing());
  EXPECT_EQ(root->menuShown, 0);
}

TEST_F(GUIRootHUDTest, TheMenuButtonsAndQuestionPages) {
  struct Case {
    const char* what;
    std::vector<const char*> clicks;  // item names; "page:<name>" shows that page
    u32 phase;                        // the race's phase afterwards
    s32 paused;                       // the game-time stop flag
    // In the table below, 1 stands for the menu after a Resume click or a No, 2 for the restart
    // question, 3 for the quit question, and 0 for a race that was resumed or restarted.
    s32 menuPosition;
    s32 resumeArmed;
    const char* trackto;
  };
  const u32 paused = CZMContextGame::StatePaused();
  // The phase the race is paused from. Resuming has to return to it; with racing here, the case of
  // two Resume clicks could not tell a return to the earlier phase from a fixed change to racing.
  const u32 countdown = CZMContextGame::StateCountdown();
  const Case cases[] = {
      {"Resume once arms it", {"Resume"}, paused, 1, 1, 1, ""},
      {"Resume twice resumes", {"Resume", "Resume"}, countdown, 0, 0, 0, ""},
      {"restart", {"restarty"}, CMAVOKel::StateIdB(), 0, 0, 0, ""},
      {"restart after an armed Resume disarms it", {"Resume", "restarty"}, CMAVOKel::StateIdB(), 0, 0, 0, ""},
      {"quit's No", {"quitn"}, paused, 1, 1, 0, ""},
      {"the quit question shown", {"page:quityn"}, paused, 1, 3, 0, "quitn"},
      {"the restart question shown", {"page:restartyn"}, paused, 1, 2, 0, "restartn"},
      {"the questions' buttons reached through the menu", {"ToQuit"}, paused, 1, 3, 0, "quitn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    CZMGUIRootHUD* root = MakeRoot();
    ASSERT_NE(root, nullptr);
    Pause(root, countdown);
    // Cleared after the pause, so the name compared at the end can only come from the clicks. The
    // cases that expect an empty name prove that their clicks ask for no item to track to.
    root->tracktoName = CMAVOString("");
    for (const char* click : c.clicks) {
      const std::string name = click;
      // A match at position 0 means the entry starts with the prefix, and substr(5) drops it:
      // "page:quityn" gives "quityn". Switching directly, without a button, shows that the root
      // reacts to the page being shown; the "ToQuit" case must end with the same 3 and "quitn".
      if (name.rfind("page:", 0) == 0) {
        const CMAVOString page(name.substr(5).c_str());
        static_cast<CMAVOGUIPageSwitch*>(Item(root, "InGameSwitch"))->SwitchTo(&page, nullptr);
      } else {
        Click(root, click);
      }
    }
    // The names are compared so that a failure prints readable phases. The std::string on one side
    // makes it a comparison of text, not of pointers.
    EXPECT_EQ(CZMContextGame::PhaseName(race->phase), std::string(CZMContextGame::PhaseName(c.phase)));
    EXPECT_EQ(CMAVONDLInterface::Get()->paused, static_cast<u32>(c.paused));
    EXPECT_EQ(root->menuPosition, c.menuPosition);
    EXPECT_EQ(root->resumeArmed, c.resumeArmed);
    EXPECT_EQ(Str(root->tracktoName), c.trackto);
    EXPECT_EQ(root->state, CZMGUIRootHUD::kNormal);
  }
}

// No on either question closes it: the menu comes back with the button
// that asked, and the menu's B then has nothing left to go back to.
TEST_F(GUIRootHUDTest, NoOnAQuestionGoesBackToTheMenuOnTheButtonThatAsked) {
  struct Case {
    const char* button;
    const char* question;
    const char* no;
  };
  for (const Case& c : {Case{"ToQuit", "quityn", "quitn"}, Case{"restartButton", "restartyn", "restartn"}}) {
    SCOPED_TRACE(c.question);
    Restart();
    CZMGUIRootHUD* root = MakeRoot();
    ASSERT_NE(root, nullptr);
    Pause(root, CZMContextGame::StateRacing());
    auto* pages = static_cast<CMAVOGUIPageSwitch*>(Item(root, "InGameSwitch"));
    Click(root, c.button);
    ASSERT_NE(pages->GetCurrentPage(), nullptr);
    EXPECT_EQ(Str(pages->GetCurrentPage()->name), c.question);
    Click(root, c.no);
    ASSERT_NE(pages->GetCurrentPage(), nullptr);
    EXPECT_EQ(Str(pages->GetCurrentPage()->name), "Ingame menu");
    ASSERT_NE(pages->GetCurrentItem(), nullptr);
    // The pointer's place is the button that opened the question, not "Resume", where a freshly
    // shown menu starts.
    EXPECT_EQ(Str(pages->GetCurrentItem()->name), c.button);
    // Zero shows that No went back over the step the button's click had made, and did not go
    // forward to the menu as one more visit.
    EXPECT_EQ(pages->GetHistoryLength(), 0u);
    // Despite the constant's name nothing is armed here: it is the position the menu has after a
    // No, and resumeArmed is checked separately to be 0.
    EXPECT_EQ(root->menuPosition, CZMGUIRootHUD::kMenuResumeArmed);
    // Still paused, nothing armed.
    EXPECT_EQ(race->phase, CZMContextGame::StatePaused());
    EXPECT_EQ(root->resumeArmed, 0);
  }
}

TEST_F(GUIRootHUDTest, AChampionshipAsksBeforeItIsAbandoned) {
  // The race type decides whether "quity" asks first, so it is set before the click; arcade races
  // and time trials go straight to the fade.
  race->raceDefinition->SetRaceType(ZM_RACETYPE_CHAMPIONSHIP);
  ReadMessageBox();
  CZMGUIRootHUD* root = MakeRoot();
  ASSERT_NE(root, nullptr);
  Pause(root, CZMContextGame::StateRacing());
  auto* box = static_cast<CMAVOGUI*>(
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("message_box_general"), CMAVOGUI::ms_classId, 1));
  ASSERT_NE(box, nullptr);

  // No: the box closes and the pointer goes back to the quit button.
  Click(root, "quity");
  // While the box is open, messageBoxId holds the id of its Yes button, and No has the next id,
  // yesId + 1. It goes back to 0 once either is chosen, so 0 means that no answer is awaited.
  const s32 yesId = root->messageBoxId;
  EXPECT_NE(yesId, 0);
  EXPECT_EQ(root->menuPosition, CZMGUIRootHUD::kMenuLoseDataBox);
  EXPECT_TRUE(box->IsVisible());
  // The open box hangs under the race root and names it as event target, which is how clicks on
  // the box's buttons come to the root for an answer.
  EXPECT_EQ(box->GetRoot(), root);
  EXPECT_EQ(Str(box->eventtarget), "Zarmin HUD Root");
  auto* title = static_cast<CMAVOGUIText*>(box->FindByName(CMAVOString("message_title")));
  auto* message = static_cast<CMAVOGUIText*>(box->FindByName(CMAVOString("message_text")));
  ASSERT_NE(title, nullptr);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(Str(title->GetKey()), "TitleLooseData");
  EXPECT_EQ(Str(message->GetKey()), "MessageLooseData");
  // The box's own buttons: Yes and No, no third.
  auto* yesText = static_cast<CMAVOGUIText*>(box->FindById(yesId));
  ASSERT_NE(yesText, nullptr);
  EXPECT_EQ(Str(yesText->GetKey()), "Yes");
  EXPECT_FALSE(static_cast<CMAVOGUI*>(box->FindByName(CMAVOString("message_other_but")))->IsVisible());
  auto* no = static_cast<CMAVOGUI*>(box->FindById(yesId + 1));
  ASSERT_NE(no, nullptr);
  SendGUIEvent(no, MAVO_GUI_CLICK, 1);
  EXPECT_EQ(root->messageBoxId, 0);
  // Closing the box leads back to the quit question it was opened from, not all the way to the
  // menu.
  EXPECT_EQ(root->menuPosition, CZMGUIRootHUD::kMenuQuitQuestion);
  EXPECT_EQ(Str(root->tracktoName), "quity");
  EXPECT_FALSE(box->IsVisible());
  EXPECT_EQ(root->state, CZMGUIRootHUD::kNormal);

  // Yes: the screen fades out over a second, input is eaten meanwhile, then
  // the race is handed its exit.
  Click(root, "quity");
  // The id is read again because the root set it to 0 when No closed the box; the earlier yesId
  // belongs to the first opening.
  auto* yes = static_cast<CMAVOGUI*>(box->FindById(root->messageBoxId));
  ASSERT_NE(yes, nullptr);
  SendGUIEvent(yes, MAVO_GUI_CLICK, 1);
  EXPECT_EQ(root->state, CZMGUIRootHUD::kQuitting);
  EXPECT_EQ(root->messageBoxId, 0);
  EXPECT_EQ(CMAVONDLInterface::Get()->paused, 0u);
  EXPECT_FALSE(box->IsVisible());
  CZMFadeEffect* fader = CZMFadeEffect::Get();
  EXPECT_TRUE(fader->IsFading());

  CMAVOGUIEvent click(Item(root, "Resume"), MAVO_GUI_CLICK);
  // A result of 1 means the event was consumed. A "Resume" click would normally arm the resume, so
  // resumeArmed staying 0 shows that the quitting root did not act on it.
  EXPECT_EQ(root->OnEvent(&click), 1);
  EXPECT_EQ(root->resumeArmed, 0);
  CMAVOPadMapper* mapper = MakeMapper("mouseclick1");
  EXPECT_EQ(Press(root, mapper, MAVO_PAD_EDGE_PRESSED), 1);

  int frames = 0;
  // The fader and the root are updated by hand, the fader first, until the race has its exit
  // phase. The limit of 200 keeps a fade that never ends from hanging the test.
  while (race->phase != CMAVOKel::StateIdA() && frames < 200) {
    HostWaitStep();
    fader->PreStage1(0);
    // Set again in each frame so that the check after the loop proves that the root's own update
    // clears the flag; otherwise the 0 left by the Yes click would be enough to pass.
    CMAVONDLInterface::Get()->paused = 1;
    root->PreStage1(race->phase);
    ++frames;
  }
  // A second at 60 frames, then the icon's three held updates.
  EXPECT_GE(frames, 60);
  // 60 + 3 makes 63 updates, with three more allowed. A loop that ran into its limit arrives here
  // with 200 and fails.
  EXPECT_LE(frames, 66);
  EXPECT_EQ(race->phase, CMAVOKel::StateIdA());
  EXPECT_EQ(CMAVONDLInterface::Get()->paused, 0u);
}

TEST_F(GUIRootHUDTest, OtherRacesFadeOutAtOnceAndABoxThatCannotOpenLeavesNoAnswering) {
  struct Case {
    const char* what;
    u32 raceType;
    bool withBox;
    s32 state;
    s32 menuPosition;
  };
  const Case cases[] = {
      {"an arcade race", ZM_RACETYPE_ARCADE, true, CZMGUIRootHUD::kQuitting, CZMGUIRootHUD::kMenuMain},
      {"a time trial", ZM_RACETYPE_TIMETRIAL, true, CZMGUIRootHUD::kQuitting, CZMGUIRootHUD::kMenuMain},
      {"a championship without a box", ZM_RACETYPE_CHAMPIONSHIP, false, CZMGUIRootHUD::kNormal,
       CZMGUIRootHUD::kMenuLoseDataBox},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    // A box read for an earlier case must be gone before the championship case without one, or the
    // root could find it and open it.
    frontendtest::DeleteMessageBoxRoot();
    // The cases before may leave a fade running, which would make IsFading true for the case that
    // expects no fade.
    ResetFader();
    race->raceDefinition->SetRaceType(c.raceType);
    if (c.withBox) ReadMessageBox();
    CZMGUIRootHUD* root = MakeRoot();
    Pause(root, CZMContextGame::StateRacing());
    Click(root, "quity");
    EXPECT_EQ(root->state, c.state);
    // Without a box the position still moves to kMenuLoseDataBox, but messageBoxId stays 0, so the
    // root does not wait for an answer that cannot come.
    EXPECT_EQ(root->menuPosition, c.menuPosition);
    EXPECT_EQ(root->messageBoxId, 0);
    EXPECT_EQ(CZMFadeEffect::Get()->IsFading(), c.state == CZMGUIRootHUD::kQuitting);
    // A quitting root eats its input, so only the case that stayed normal can go on to try No.
    if (c.state == CZMGUIRootHUD::kQuitting) continue;
    // The question's No still answers.
    Click(root, "quitn");
    EXPECT_EQ(root->menuPosition, CZMGUIRootHUD::kMenuResumeArmed);
  }
}

TEST_F(GUIRootHUDTest, AConfirmPressShortensTheResultsPagesWaits) {
  struct Case {
    const char* what;
    const char* mapper;
    u32 edge;
    f32 startDelay;
    s32 subState;
    f32 displayTimer;
    s32 endPageState;
    f32 timerAfter;
    s32 endPageStateAfter;
  };
  const u32 pressed = MAVO_PAD_EDGE_PRESSED;
  // With no start delay, a press cuts the timer to 3 in sub-states 1 and 3, but only if it is
  // longer: 16 becomes 3 and 2 stays 2. Sub-state 2 ends at once with -1, and 5 is left alone. A
  // delay of 0.5 keeps the timer at 10, while endPageState still goes from 3 to 4.
  const Case cases[] = {
      {"race results", "mouseclick1", pressed, 0.0f, 1, 10.0f, 0, 3.0f, 0},
      {"standings already short", "mouseclick1", pressed, 0.0f, 3, 2.0f, 0, 2.0f, 0},
      {"standings", "mouseclick1", pressed, 0.0f, 3, 16.0f, 0, 3.0f, 0},
      {"a championship race's results end", "mouseclick1", pressed, 0.0f, 2, 10.0f, 0, -1.0f, 0},
      {"still delayed: only the end pages", "mouseclick1", pressed, 0.5f, 1, 10.0f, 3, 10.0f, 4},
      // The release of the press that ended the page before is no press.
      {"a release does nothing", "mouseclick1", MAVO_PAD_EDGE_RELEASED, 0.0f, 1, 10.0f, 3, 10.0f, 3},
      {"another mapper", "pause1", pressed, 0.0f, 1, 10.0f, 3, 10.0f, 3},
      {"an analogue change", "mouseclick1", MAVO_PAD_EDGE_NONE, 0.0f, 1, 10.0f, 3, 10.0f, 3},
      {"the time trial's records page", "mouseclick1", pressed, 0.0f, 5, 10.0f, 0, 10.0f, 0},
  };
  CZMGUIRootHUD* root = MakeRoot();
  ASSERT_NE(root, nullptr);
  // Without a results page a press shortens nothing and harms nothing.
  EXPECT_EQ(Press(root, MakeMapper("mouseclick1"), pressed), 0);

  // The results page is never handed to the root; the root has to find it by itself when a press
  // comes.
  auto* results = static_cast<ZarminResults*>(CMAVOKelSystem::Get()->CreateObject(ZarminResults::ms_classId, holder));
  ASSERT_NE(results, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One results object serves all the cases, so each field a press may change is set afresh.
    results->startDelay = c.startDelay;
    results->subState = c.subState;
    results->displayTimer = c.displayTimer;
    results->endPageState = c.endPageState;
    // The result is 0 even when the press shortens a wait: it is not consumed, unlike a press
    // during the quit fade.
    EXPECT_EQ(Press(root, MakeMapper(c.mapper), c.edge), 0);
    EXPECT_EQ(results->displayTimer, c.timerAfter);
    EXPECT_EQ(results->endPageState, c.endPageStateAfter);
  }

  // The podium's wait comes down to 3 s; a shorter one stays.
  auto* podium = static_cast<CZMPodiumPage*>(CMAVOKelSystem::Get()->CreateObject(CZMPodiumPage::ms_classId, holder));
  ASSERT_NE(podium, nullptr);
  for (const auto& [before, after] : {std::pair{25.0f, 3.0f}, std::pair{2.0f, 2.0f}}) {
    podium->timer = before;
    EXPECT_EQ(Press(root, MakeMapper("mouseclick1"), pressed), 0);
    EXPECT_EQ(podium->timer, after) << before;
  }
  // The last pair left the timer at 2, which a press would not change either; only a long wait can
  // show that a release is ignored.
  podium->timer = 25.0f;
  EXPECT_EQ(Press(root, MakeMapper("mouseclick1"), MAVO_PAD_EDGE_RELEASED), 0);
  EXPECT_EQ(podium->timer, 25.0f) << "a release";
}

TEST_F(GUIRootHUDTest, ACarsLapReachesTheRootOfItsIdOnly) {
  // The same menu is read with a test class as its root, which records the general events it
  // receives in generalEvents.
  Read(guiroottest::RaceGuiWithMenu("CTestHUDRoot"), race);
  Read(R"(class CTestHUDRoot { name "second root" id 2 })", race);
  auto* first = static_cast<frontendtest::CTestHUDRoot*>(race->FindByName(CMAVOString("Zarmin HUD Root")));
  auto* second = static_cast<frontendtest::CTestHUDRoot*>(race->FindByName(CMAVOString("second root")));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  CZMCar* one = MakeCar(1, 1);
  ZMHandLapToRaceGUIRoot(one);
  EXPECT_EQ(first->generalEvents, std::vector<s32>{CZMCar::EventLapCompleted()});
  EXPECT_TRUE(second->generalEvents.empty());
  // A car whose id no root has reaches none.
  ZMHandLapToRaceGUIRoot(MakeCar(3, 0));
  // Still the one event of the first car: the lap of the car with id 3 was not passed to some
  // other root instead.
  EXPECT_EQ(first->generalEvents.size(), 1u);
  EXPECT_TRUE(second->generalEvents.empty());
}

TEST_F(GUIRootHUDTest, AClickWhoseItemGoesOnTheWayIsNotReadAgain) {
  // The root's event target deletes the clicked item before the root's own
  // handling would read it: "quity" would otherwise start the quit fade.
  CZMGUIRootHUD* root = MakeRoot();
  root->eventtarget = CMAVOString("item deleter");
  Read(R"(class CTestHUDRoot { name "item deleter" id 7 })", race);
  // As the root's event target, this object gets the click while the root is still handling it,
  // and deletes the clicked item at that moment.
  static_cast<frontendtest::CTestHUDRoot*>(race->FindByName(CMAVOString("item deleter")))->deleteClicked = true;
  Pause(root, CZMContextGame::StateRacing());
  Click(root, "quity");
  // Proves that the item really went during the click, so the checks below do test a root whose
  // clicked item is gone.
  EXPECT_EQ(Item(root, "quity"), nullptr);
  EXPECT_EQ(root->state, CZMGUIRootHUD::kNormal);
  EXPECT_FALSE(CZMFadeEffect::Get()->IsFading());
}

}  // namespace
