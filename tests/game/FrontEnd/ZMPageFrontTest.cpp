// The title page: what follows its slide-in and a language choice (the
// automatic run or the reveal), the start button, the language question,
// the tiles once per front end, the idle demonstrations, the dispatchers
// and back; with the automatic page and the save query as doubles.
#include "game/FrontEnd/ZMPageFront.h"

#include <optional>

#include "engine/Controller/MAVOPadEventDispatcher.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Token/MAVOTokenManager.h"
#include "game/FrontEnd/ZMContextFrontEnd.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/core/ZMGameStatus.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/game/FrontEnd/frontend_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

using frontendtest::FrontEndTest;

// The automatic page double: present or not, its runs and save-silently
// requests counted, finished when the test says so.
struct PageFrontAuto {
  bool present = true, finished = false, saveOnCard = false;
  // These count calls and not just whether one came, so a run started twice would fail a test that
  // expects one.
  int starts = 0, silent = 0;
};
// The hook lambdas capture nothing and reach the double through this single static object. It
// outlives a test, which is why SetUp assigns it a fresh value.
PageFrontAuto& PageFrontAutoState() {
  static PageFrontAuto state;
  return state;
}

// The language page starts hidden, and its one choice has id 11002, which the tests expect to
// become language 2. The button front_but1 carries the switch to main_page, so a finished
// slide-out can be seen as a page change.
const char* const kPageFrontScript = R"(
class CZMGameStatus { }
class CMAVOPadEventDispatcher { name "GuiDispatcherPlayer2" }
class CMAVOPadEventDispatcher { name "GuiDispatcherPlayer4" }
class CZMContextFrontEnd { name "frontend" }
class CZMPageFront { name "front" }
class CZMGUIRoot { name "Zarmin Gui Root"
  class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
    class CMAVOGUIPage { name "front_page" eventtarget "front" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "front_buttons" rectposition 0, 300, 200, 100
        class CMAVOGUIAutoText { name "front_but1" id 101 rectposition 0, 0, 200, 20 switch "main_page", "main_but" } }
      class CMAVOGUI { name "title_panel" rectposition 0, 0, 640, 100 }
      class CMAVOGUI { name "mavo_logo_sh" rectposition 0, 400, 100, 40 }
      class CMAVOGUI { name "select_but" rectposition 500, 440, 100, 20 }
      class CMAVOGUI { name "back_but" rectposition 0, 440, 100, 20 }
      class CMAVOGUI { name "pic1x1" rectposition 0, 0, 10, 10 }
      class CMAVOGUI { name "pic4x4" rectposition 30, 30, 10, 10 }
      class CMAVOGUI { name "multi_pic" rectposition 0, 0, 10, 10 }
      class CMAVOGUI { name "languagefrontpage" visible 0 rectposition 0, 0, 640, 480
        class CMAVOGUIAutoText { name "lang2" id 11002 rectposition 0, 0, 100, 20 } } }
    class CMAVOGUIPage { name "main_page" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "main_but" rectposition 0, 0, 100, 20 } } } }
class CMAVOGUIAutoIcon { name "message_box_general" visible 0 }
)";

class PageFrontTest : public FrontEndTest {
 protected:
  // The order matters: the guard takes the hooks before they are overwritten, and the page's
  // statics and the disc's language script are in place before the page script is read. Tests
  // change these defaults after SetUp and before Show, since showing the page is what acts on
  // them.
  void SetUp() override {
    FrontEndTest::SetUp();
    PageFrontAutoState() = PageFrontAuto();
    autoHooks.emplace(ZMGetAutoSaveLoadHooks());
    ZMAutoSaveLoadHooks& hooks = ZMGetAutoSaveLoadHooks();
    hooks.exists = [] { return PageFrontAutoState().present; };
    hooks.setSaveSilently = [] { ++PageFrontAutoState().silent; };
    hooks.start = [] { ++PageFrontAutoState().starts; };
    hooks.finished = [] { return PageFrontAutoState().finished; };
    hooks.isSaveOnCard = [] { return PageFrontAutoState().saveOnCard; };
    // These statics belong to the class and outlive the page object, so values left by an earlier
    // test would decide what this one sees.
    CZMPageFront::ms_startUpLoad = 1;
    CZMPageFront::ms_titleFlag = 1;
    CZMPageFront::ms_idleArmed = 0;
    CZMPageFront::ms_demoIndex = 0;
    CMAVOTokenManager::Get()->SetIntConstant(CMAVOString("pal"), 0);
    // The second language's script, which the language page's choice runs
    // (a language the disc lacks is not taken).
    disc.Write("scripts/gui/languagef.kec", "class CMAVOKelScript{ name \"StringManager\" }");
    Read(kPageFrontScript);
    status = CZMGameStatus::Get();
    front = Named<CZMPageFront>("front");
    root = Named<CZMGUIRoot>("Zarmin Gui Root");
    context = Named<CZMContextFrontEnd>("frontend");
    // The context's own frame would take the demo's set-up away; it only
    // has to be in its running state here.
    context->SetEnableStage(0);
    // Idle time counts only while the context is in this state, so without it no demonstration
    // would start.
    context->state = CZMContextFrontEnd::kStateRunning;
    Named("message_box_general")->SetVisible(false);
  }
  void TearDown() override {
    // The hooks and the pal token live outside the page tree, so they are put back here and not
    // left to the base class.
    autoHooks.reset();
    CMAVOTokenManager::Get()->SetIntConstant(CMAVOString("pal"), 0);
    // Choosing a language runs the script that creates this object. In tests that choose none the
    // lookup finds nothing, and deleting a null pointer has no effect.
    delete frontendtest::Root()->FindChildByName(CMAVOString("StringManager"));
    FrontEndTest::TearDown();
  }
  void Show() { SwitchPage("front_page", "front_but1"); }
  // The result 99 means that the item has no transition at all.
  s32 Tag(const char* item) {
    CMAVOGUI* i = Named(item);
    return i->transition != nullptr ? i->transition->tag : 99;
  }
  // Both parts are needed: on a second showing the buttons slide in again while the tiles stay
  // still, and that is not a full reveal.
  bool Revealing() { return Named("pic1x1")->transition != nullptr && Tag("front_buttons") == ZM_SLIDE_IN_DONE; }

  DiscRoot disc;
  std::optional<zmtest::HooksGuard<ZMAutoSaveLoadHooks>> autoHooks;
  CZMGameStatus* status = nullptr;
  CZMPageFront* front = nullptr;
  CZMGUIRoot* root = nullptr;
  CZMContextFrontEnd* context = nullptr;
};

TEST_F(PageFrontTest, SlideInOrLanguageEndsInTheAutomaticRunOrTheReveal) {
  struct Case {
    // This selects the trigger: false waits for the slide-in to end, true clicks a language before
    // it can. The level matters only in the language cases, where level 0 leads to a run and level
    // 3 does not unless there are changes to save.
    bool afterLanguage;
    u32 startUpLoad, unsaved, autoSave, titleFlag, level;
    bool present;
    bool run;
    int silent;
  } cases[] = {
      {false, 1, 0, 0, 1, 0, true, true, 0},    // first start-up: the load
      {false, 0, 0, 0, 1, 0, true, false, 0},   // back from a race: the title
      {false, 0, 1, 1, 1, 0, true, true, 1},    // changed settings, auto-save on: a silent save
      {false, 0, 1, 0, 1, 0, true, false, 0},   // auto-save off
      {false, 0, 0, 0, 0, 0, true, true, 0},    // an earlier run did not end
      {false, 1, 0, 0, 1, 0, false, false, 0},  // no automatic page: the title at once
      {true, 0, 0, 0, 1, 0, true, true, 0},     // a language before any run, level 0
      {true, 0, 0, 0, 1, 3, true, false, 0},    // a language with a level chosen
      {true, 0, 1, 1, 1, 3, true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "language " << c.afterLanguage << " load " << c.startUpLoad << " unsaved "
                                    << c.unsaved << " title " << c.titleFlag << " level " << c.level);
    // The test calls the fixture's own steps between cases to get a new page and zeroed counters.
    // The calls stay paired, because the framework's SetUp comes before the loop and its TearDown
    // after it.
    TearDown();
    SetUp();
    // The settings of the case must follow SetUp, which would otherwise overwrite them with its
    // defaults.
    PageFrontAutoState().present = c.present;
    CZMPageFront::ms_startUpLoad = c.startUpLoad;
    CZMPageFront::ms_titleFlag = c.titleFlag;
    status->unsavedChanges = c.unsaved;
    status->autoSave = c.autoSave;
    ZMStatusSetup::SetLevel(status, c.level);
    Show();
    if (c.afterLanguage) {
      // Two frames are too few for the slide-in to end, so whatever starts next comes from the
      // language choice. The other branch waits 8 frames, enough to pass the slide-in.
      Frames(2);
      SendGUIEvent(Named("lang2"), MAVO_GUI_CLICK);
      EXPECT_EQ(status->language, 2u);
    } else {
      Frames(8);
    }
    EXPECT_EQ(PageFrontAutoState().starts, c.run ? 1 : 0);
    // A silent save is asked for only when there are unsaved changes and auto-save is on. It comes
    // in addition to the start of the run, not in its place.
    EXPECT_EQ(PageFrontAutoState().silent, c.silent);
    EXPECT_EQ(front->autoRunStarted, c.run ? 1u : 0u);
    EXPECT_EQ(Revealing(), !c.run);
    if (c.run) {
      // The title flag is 0 while a run is under way and returns to 1 when it ends. That is why a
      // page that finds it at 0, as in the fifth case, starts the run again.
      EXPECT_EQ(CZMPageFront::ms_titleFlag, 0u);
      EXPECT_EQ(status->unsavedChanges, 0u);
      // The run's end reveals the whole title.
      PageFrontAutoState().finished = true;
      // The page polls the finished hook, so a single frame is enough for it to notice the end and
      // begin the reveal.
      Frame();
      EXPECT_TRUE(Revealing());
      EXPECT_EQ(front->autoRunDone, 1u);
      EXPECT_EQ(CZMPageFront::ms_titleFlag, 1u);
    }
  }
}

TEST_F(PageFrontTest, StartButtonWorksOnlyOnceTheButtonsAreIn) {
  CZMPageFront::ms_startUpLoad = 0;
  Show();
  Frames(7);  // slide-in over: the front buttons start their 1.07 s slide
  ASSERT_EQ(Tag("front_buttons"), ZM_SLIDE_IN_DONE);
  // This click comes while the buttons are still sliding in. Had it been taken, their tag would
  // have changed to the next-page one.
  SendGUIEvent(Named("front_but1"), MAVO_GUI_CLICK);
  EXPECT_EQ(Tag("front_buttons"), ZM_SLIDE_IN_DONE);  // no slide-out
  EXPECT_EQ(CZMPageFront::ms_startButtonOn, 0u);
  // The slide of 1.07 s ends within these 13 frames, and only its end switches the start button
  // on.
  Frames(13);
  EXPECT_EQ(CZMPageFront::ms_startButtonOn, 1u);
  EXPECT_FALSE(Named("multi_pic")->IsVisible());
  SendGUIEvent(Named("front_but1"), MAVO_GUI_CLICK);
  // The click itself only starts a slide-out with this tag. The page changes when that slide is
  // over, so the new page name is checked 8 frames later.
  EXPECT_EQ(Tag("front_buttons"), ZM_SLIDE_NEXT_PAGE);
  Frames(8);
  EXPECT_EQ(CurrentPageName(), "main_page");
}

TEST_F(PageFrontTest, LanguageIsAskedFirstOnlyWithPalNoLanguageAndNoSave) {
  // The first case meets all three conditions, and each later one breaks exactly one of them, so a
  // condition that was dropped would show up by itself.
  struct Case {
    s32 pal;
    u32 language;
    bool saveOnCard, asked;
  } cases[] = {{1, 0, false, true}, {0, 0, false, false}, {1, 2, false, false}, {1, 0, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pal " << c.pal << " language " << c.language << " save " << c.saveOnCard);
    TearDown();
    SetUp();
    CMAVOTokenManager::Get()->SetIntConstant(CMAVOString("pal"), c.pal);
    status->language = c.language;
    PageFrontAutoState().saveOnCard = c.saveOnCard;
    Show();
    Frames(8);
    EXPECT_EQ(Named("languagefrontpage")->IsVisible(), c.asked);
    // SetUp leaves the start-up load pending, so a question that is not asked must give way to the
    // automatic run. While the question is open the run has to wait.
    EXPECT_EQ(PageFrontAutoState().starts, c.asked ? 0 : 1);
  }
}

TEST_F(PageFrontTest, TilesAreRevealedOncePerFrontEndUnlessARunEnded) {
  // With no load pending the page goes straight to the reveal, and no automatic run can bring the
  // tiles back later.
  CZMPageFront::ms_startUpLoad = 0;
  Show();
  Frames(8);
  EXPECT_NE(Named("pic1x1")->transition, nullptr);
  EXPECT_TRUE(CZMPageFront::HasBeenShown());
  // These frames let the tile transitions finish and go away, so a transition found after the
  // second showing could only be a new one.
  Frames(20);
  // Shown again in the same front end: the tiles stay as they are.
  Show();
  Frames(8);
  EXPECT_EQ(Named("pic1x1")->transition, nullptr);
  EXPECT_TRUE(Revealing() || Tag("front_buttons") == ZM_SLIDE_IN_DONE);
  // A new title page (new front end) reveals them again.
  TearDown();
  SetUp();
  // SetUp does not touch this flag; the new page itself clears it.
  EXPECT_FALSE(CZMPageFront::HasBeenShown());
  CZMPageFront::ms_startUpLoad = 0;
  Show();
  Frames(8);
  EXPECT_NE(Named("pic1x1")->transition, nullptr);
}

// The fourth row repeats the first: there are three demonstrations, and the index wraps back to 0
// after the last. SetUp sets the index to 0, so the first round starts with the first row.
TEST_F(PageFrontTest, IdleStartsTheDemonstrationsInTurn) {
  struct Demo {
    u32 players, boxSet, car0, car1, level, race, voltage;
  } demos[] = {{1, 1, 1, 2, 3, 3, 6}, {2, 2, 2, 3, 1, 3, 6}, {1, 3, 3, 0, 4, 2, 9}, {1, 1, 1, 2, 3, 3, 6}};
  CZMPageFront::ms_startUpLoad = 0;
  Show();
  for (const Demo& d : demos) {
    SCOPED_TRACE(testing::Message() << "players " << d.players << " level " << d.level);
    // Only this flag is cleared between rounds. The page is not shown again, so the idle count
    // must start over by itself after a demonstration.
    root->selectionComplete = 0;
    int frames = 0;
    // The limit of 400 ends the loop if no demonstration comes, and the upper bound below then
    // fails instead of the test hanging.
    while (root->selectionComplete == 0 && frames < 400) {
      Frame();
      ++frames;
    }
    // The start has to fall on frame 301 to 304 in each round. An idle count carried over from the
    // round before would end a later round too soon.
    EXPECT_GT(frames, 300);
    EXPECT_LT(frames, 305);
    EXPECT_EQ(root->mode, ZM_MODE_DEMO);
    EXPECT_EQ(root->players, d.players);
    EXPECT_EQ(root->GetPlayerBoxSet(0), d.boxSet);
    // The box set is stored for both players even when the demonstration has one player, and the
    // cars likewise.
    EXPECT_EQ(root->GetPlayerBoxSet(1), d.boxSet);
    EXPECT_EQ(root->GetPlayerCar(0), d.car0);
    EXPECT_EQ(root->GetPlayerCar(1), d.car1);
    EXPECT_EQ(root->level, d.level);
    EXPECT_EQ(root->raceNumber, d.race);
    EXPECT_EQ(root->voltage, d.voltage);
    // The choice is held twice, in the GUI root and in the game status, and the two must agree.
    EXPECT_EQ(ZMStatusSetup::Mode(status), ZM_MODE_DEMO);
    EXPECT_EQ(ZMStatusSetup::Level(status), d.level);
    EXPECT_EQ(ZMStatusSetup::RaceNumber(status), d.race);
    EXPECT_EQ(ZMStatusSetup::Voltage(status), d.voltage);
    EXPECT_EQ(ZMStatusSetup::Players(status), d.players);
  }
}

TEST_F(PageFrontTest, IdleTimeHoldsWhileTheBoxIsOpenOrTheContextIsNotRunning) {
  CZMPageFront::ms_startUpLoad = 0;
  Show();
  Named("message_box_general")->SetVisible(true);
  // 400 frames are well past the 304 at which a demonstration starts at the latest, so nothing
  // starting here means that the count was held.
  Frames(400);
  EXPECT_EQ(root->selectionComplete, 0u);
  // The count stays at zero while the box is open, rather than growing unseen and firing once it
  // closes.
  EXPECT_EQ(front->idleTime, 0.0f);
  Named("message_box_general")->SetVisible(false);
  // The box is closed again by now, so the context's state is the only thing left to hold the
  // count.
  context->state = CZMContextFrontEnd::kStateNew;
  Frames(400);
  EXPECT_EQ(root->selectionComplete, 0u);
  // Pad input (through the root's reset step) starts the count again.
  CZMPageFront::ResetTitleIdle();
  EXPECT_EQ(front->idleTime, 0.0f);
}

TEST_F(PageFrontTest, ShownPageRetargetsTheDispatchersAndIgnoresBack) {
  // A value other than 0 is needed to see the page reset it. The checks after Show run before any
  // frame, so the reset and the new dispatcher targets come with the showing itself.
  root->raceVariant = 2;
  Show();
  EXPECT_EQ(Named<CMAVOPadEventDispatcher>("GuiDispatcherPlayer2")->GetTarget(), root);
  EXPECT_EQ(Named<CMAVOPadEventDispatcher>("GuiDispatcherPlayer4")->GetTarget(), root);
  EXPECT_EQ(root->raceVariant, 0u);
  Frames(30);
  SendGUIEvent(Named("front_but1"), MAVO_GUI_BACK);
  // Ten frames are more than the eight a start click needs to reach main_page, so a switch begun
  // by the back event would be visible by now.
  Frames(10);
  EXPECT_EQ(CurrentPageName(), "front_page");
}

}  // namespace
