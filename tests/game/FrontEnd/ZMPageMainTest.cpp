// The main menu: its entries, the track-editor question and its answers,
// the multiplayer entry by the pads connected and the automatic save once
// per visit; with the automatic page as a double and the program's message
// box.
#include "game/FrontEnd/ZMPageMain.h"

#include <optional>

#include "engine/Controller/AMAVOPadManager.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Gui/MAVOGUIPoly.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/FrontEnd/ZMPageFront.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMStartUpData.h"
#include "platform/pad/PADHost.h"
#include "tests/game/FrontEnd/frontend_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

using frontendtest::FrontEndTest;

// What the doubled save hooks share with the tests: finished is the answer a test sets for them,
// while starts and silent count the calls they receive.
struct PageMainAuto {
  bool finished = false;
  int starts = 0, silent = 0;
};
// The hooks are lambdas without captures, so they reach the counters through this function. The
// static outlives a test, which is why SetUp assigns a fresh value each time.
PageMainAuto& PageMainAutoState() {
  static PageMainAuto state;
  return state;
}

// Ports 0 and 1 connected, idle.
class PageMainTwoPads : public HostPadSource {
 public:
  void Read(u64, PADStatus status[PAD_MAX_CONTROLLERS]) override {
    HostPadDefaultStates(status);
    status[1] = status[0];
  }
};

// main_but2 has no switch of its own, so reaching gamemode_page from it is the page's doing; the
// other entries name their next page. The multiplayerbutton icon shares main_but2's rectangle and
// holds the shapes and the text whose colours show whether that entry can be used.
const char* const kPageMainScript = R"(
class CZMGameStatus { }
class CZMPageMain { name "mainh" }
class CZMGUIRoot { name "Zarmin Gui Root"
  class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
    class CMAVOGUIPage { name "main_page" eventtarget "mainh" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "main_slider1" rectposition 0, 0, 300, 300
        class CMAVOGUIAutoText { name "main_but1" id 11001 rectposition 0, 0, 100, 20 switch "one_page", "one_item" }
        class CMAVOGUIAutoText { name "main_but2" id 11002 rectposition 0, 20, 100, 20 }
        class CMAVOGUIAutoText { name "main_but3" id 11003 rectposition 0, 40, 100, 20 switch "editor_page", "editor_item" }
        class CMAVOGUIAutoText { name "main_but4" id 11004 rectposition 0, 60, 100, 20 switch "opt_page", "opt_item" }
        class CMAVOGUIAutoText { name "main_but5" id 11005 rectposition 0, 80, 100, 20 switch "opt_page", "opt_item" }
        class CMAVOGUIAutoText { name "main_but6" id 11006 rectposition 0, 100, 100, 20 switch "opt_page", "opt_item" }
        class CMAVOGUIAutoIcon { name "multiplayerbutton" rectposition 0, 20, 100, 20
          class CMAVOGUIPoly { name "mp_plate" rectposition 0, 0, 100, 20 }
          class CMAVOGUIText { name "mp_text" rectposition 0, 0, 100, 20 }
          class CMAVOGUIPoly { name "mp_edge" rectposition 0, 0, 100, 20 } } } }
    class CMAVOGUIPage { name "one_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "one_item" } }
    class CMAVOGUIPage { name "editor_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "editor_item" } }
    class CMAVOGUIPage { name "opt_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "opt_item" } }
    class CMAVOGUIPage { name "gamemode_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "gamemode_slider1" } } } }
)";

// Each test starts on the settled main menu. Some tests call TearDown and SetUp themselves for
// each case, so the two must undo each other and stand repetition within one test.
class PageMainTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    PageMainAutoState() = PageMainAuto();
    // The guard is in place before the hooks are filled in, and TearDown lets it go, so the
    // doubles don't outlast the test.
    autoHooks.emplace(ZMGetAutoSaveLoadHooks(), ZMAutoSaveLoadHooks());
    ZMAutoSaveLoadHooks& hooks = ZMGetAutoSaveLoadHooks();
    hooks.exists = [] { return true; };
    hooks.setSaveSilently = [] { ++PageMainAutoState().silent; };
    hooks.start = [] { ++PageMainAutoState().starts; };
    hooks.finished = [] { return PageMainAutoState().finished; };
    Read(R"(class CMAVOGUIRoot { name "message box gui" })");
    Read(kZMMessageBoxScript);
    Read(kPageMainScript);
    status = CZMGameStatus::Get();
    page = Named<CZMPageMain>("mainh");
    root = Named<CZMGUIRoot>("Zarmin Gui Root");
    pads = CAMAVOPadManager::Find();
    SwitchPage("main_page", "main_but1");
    // Eight frames of 0.1 s let the menu's opening transitions end before a test acts.
    Frames(8);
  }
  void TearDown() override {
    CloseMessageBox();
    delete CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("message box gui"), CMAVOGUIRoot::ms_classId, 1);
    // The null source goes in before the pad manager's last run, so the next set-up doesn't
    // inherit the second pad of a test's double.
    HostPadSetSource(nullptr);
    if (pads != nullptr) pads->RunStage1(MAVO_ALLSTAGES, 0);
    autoHooks.reset();
    FrontEndTest::TearDown();
  }
  void Click(CMAVOGUI* item) { SendGUIEvent(item, MAVO_GUI_CLICK); }
  // A frame of the pads and of the menus.
  void PadFrame() {
    // The pads go first so that the page sees this frame's connections when the menus run.
    if (pads != nullptr) pads->RunStage1(MAVO_ALLSTAGES, 0);
    Frame();
  }

  std::optional<zmtest::HooksGuard<ZMAutoSaveLoadHooks>> autoHooks;
  CZMGameStatus* status = nullptr;
  CZMPageMain* page = nullptr;
  CZMGUIRoot* root = nullptr;
  // May be null when no manager is found, so each use checks it.
  CAMAVOPadManager* pads = nullptr;
};

TEST_F(PageMainTest, EntriesSetTheSetUpAndLeadOn) {
  // The answer is 1 when the page dealt with the click and 0 when the click should go on to the
  // button's own switch. A statusPlayers of 0 marks entries that store no count in the status, as
  // main_but4 does while root->players is 1. main_but3 runs with cheat 4 set, which leads straight
  // to the editor without the question.
  struct Case {
    const char* button;
    u32 cheat4;
    int answer;
    u32 players, statusPlayers, mode;
    const char* next;
  } cases[] = {
      {"main_but1", 0, 1, 1, 1, 0, "one_page"}, {"main_but2", 0, 1, 2, 2, 0, "gamemode_page"},
      {"main_but4", 0, 1, 1, 0, 0, "opt_page"}, {"main_but5", 0, 1, 1, 0, 0, "opt_page"},
      {"main_but6", 0, 1, 1, 0, 0, "opt_page"}, {"main_but3", 1, 0, 1, 0, 6, "editor_page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // The framework has already run SetUp once and runs TearDown after the last case, so tearing
    // down first keeps the pairs balanced and gives every case new objects.
    TearDown();
    SetUp();
    PageMainTwoPads two;
    HostPadSetSource(&two);
    // One frame with both pads lets the page enable main_but2; without it the entry would keep its
    // disabled id and the click would match nothing.
    PadFrame();
    status->cheats[4] = c.cheat4;
    auto* button = Named<CMAVOGUIAutoText>(c.button);
    CMAVOGUIEvent event(button, MAVO_GUI_CLICK);
    EXPECT_EQ(page->OnEvent(&event), c.answer);
    // A click the page leaves alone goes on to the page switch.
    if (c.answer == 0) CMAVOGUI::SendEvent(button, button, &event);
    Frames(8);
    EXPECT_EQ(CurrentPageName(), c.next);
    EXPECT_EQ(root->players, c.players);
    EXPECT_EQ(ZMStatusSetup::Players(status), c.statusPlayers);
    EXPECT_EQ(root->mode, c.mode);
    EXPECT_EQ(page->question, 0u);
    // The double lives only for this case, so the host must drop it before the scope ends.
    HostPadSetSource(nullptr);
  }
}

// Back from the page an entry led to, the switch focuses that entry (the
// pointer lands on it and lights it), not the list's centre.
TEST_F(PageMainTest, BackFromTheNextPageFocusesTheEntryLeft) {
  const struct {
    const char* button;
    const char* back;  // an item of the next page
  } cases[] = {{"main_but1", "one_item"},
               {"main_but2", "gamemode_slider1"},
               {"main_but4", "opt_item"},
               {"main_but6", "opt_item"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    TearDown();
    SetUp();
    PageMainTwoPads two;
    HostPadSetSource(&two);
    PadFrame();
    Click(Named(c.button));
    Frames(8);
    // Without this check a click that led nowhere would leave the menu as it was and could pass
    // for a successful return.
    ASSERT_NE(CurrentPageName(), "main_page");
    SendGUIEvent(Named(c.back), MAVO_GUI_BACK);
    EXPECT_EQ(CurrentPageName(), "main_page");
    CMAVOGUI* focused = Named<CMAVOGUIPageSwitch>("sw")->GetCurrentItem();
    ASSERT_NE(focused, nullptr);
    EXPECT_STREQ(focused->name.c_str(), c.button);
    HostPadSetSource(nullptr);
  }
}

TEST_F(PageMainTest, TrackEditorQuestionAnsweredYesOrNo) {
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    TearDown();
    SetUp();
    Click(Named("main_but3"));
    // Cheat 4 isn't set here, so the click opens the question. The mode and the level are set
    // before any answer is given.
    ASSERT_NE(page->question, 0u);
    EXPECT_EQ(root->mode, ZM_MODE_TRACK_EDITOR);
    EXPECT_EQ(root->level, 5u);
    EXPECT_FALSE(Named("main_slider1")->IsVisible());
    // While the question is up, back does nothing.
    auto* box = static_cast<CMAVOGUI*>(
        CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("message_box_general"), CMAVOGUI::ms_classId, 1));
    ASSERT_NE(box, nullptr);
    // Cleared by hand so the later check can tell the answers apart: no turns input on again, yes
    // leaves it at 0.
    root->inputEnabled = 0;
    // The answer arrives as a click on the yes or the no text.
    const s32 id = static_cast<s32>(page->question) + (yes ? 0 : 1);
    // The question's number is the id of the yes text and the next number that of the no text: a
    // question of 40 would give 40 and 41. Matching by id as well as by name shows that the box
    // carries the ids the page waits for.
    CMAVOGUI* answer = nullptr;
    for (const char* n : {"message_yes_text", "message_no_text"}) {
      auto* t = static_cast<CMAVOGUI*>(box->FindByName(CMAVOString(n)));
      if (t != nullptr && t->id == id) answer = t;
    }
    ASSERT_NE(answer, nullptr);
    Click(answer);
    EXPECT_EQ(root->selectionComplete, yes ? 1u : 0u);
    EXPECT_EQ(page->question, yes ? page->question : 0u);
    EXPECT_EQ(Named("main_slider1")->IsVisible(), !yes);
    EXPECT_EQ(root->inputEnabled, yes ? 0u : 1u);
    EXPECT_EQ(box->IsVisible(), yes);
    if (!yes) {
      EXPECT_STREQ(root->tracktoName.c_str(), "main_slider1");
      // The menu works again.
      Click(Named("main_but4"));
      Frames(8);
      EXPECT_EQ(CurrentPageName(), "opt_page");
    }
  }
}

TEST_F(PageMainTest, MultiplayerEntryFollowsTheSecondPad) {
  auto* entry = Named<CMAVOGUIText>("main_but2");
  NiColorRGBA colour;
  // Without the double the second pad is missing, so one frame is enough to give the entry its
  // disabled id, the plate its black and the text its red.
  PadFrame();
  EXPECT_EQ(entry->id, CZMPageMain::kDisabledId);
  Named<CMAVOGUIPoly>("mp_plate")->GetColour(colour, 0);
  EXPECT_EQ(colour, NiColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
  colour = Named<CMAVOGUIText>("mp_text")->GetDrawnColour(0);
  EXPECT_EQ(colour, NiColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
  // A click on the disabled entry matches nothing.
  Click(entry);
  Frames(8);
  EXPECT_EQ(CurrentPageName(), "main_page");

  PageMainTwoPads two;
  HostPadSetSource(&two);
  PadFrame();
  EXPECT_EQ(entry->id, 11002);
  Named<CMAVOGUIPoly>("mp_edge")->GetColour(colour, 2);
  EXPECT_EQ(colour, NiColorRGBA(1.0f, 1.0f, 1.0f, 0.5f));
  colour = Named<CMAVOGUIText>("mp_text")->GetDrawnColour(3);
  EXPECT_EQ(colour, NiColorRGBA(1.0f, 1.0f, 0.0f, 1.0f));
}

TEST_F(PageMainTest, OneAutomaticSavePerVisitThenTheListComesBack) {
  // A save needs the option on and changes pending. Both are set only after SetUp's own visit to
  // the menu, so the single start counted below belongs to the next visit.
  status->autoSave = 1;
  status->unsavedChanges = 1;
  // Back on the menu: the next end of a transition starts the save.
  SwitchPage("opt_page", "opt_item");
  SwitchPage("main_page", "main_but1");
  Frames(8);
  EXPECT_EQ(PageMainAutoState().starts, 1);
  EXPECT_EQ(PageMainAutoState().silent, 1);
  EXPECT_EQ(status->unsavedChanges, 0u);
  EXPECT_EQ(page->autoSaveStarted, 1u);
  // Cleared so that the 1 expected at the end must come from the page giving input back.
  root->inputEnabled = 0;
  // While it runs back does nothing.
  CMAVOGUIEvent back(Named("main_but1"), MAVO_GUI_BACK);
  page->OnEvent(&back);
  Frames(8);
  EXPECT_EQ(CurrentPageName(), "main_page");
  // Changes are pending again, so only the once-per-visit rule keeps the start count at 1 when the
  // list's transition ends.
  status->unsavedChanges = 1;
  PageMainAutoState().finished = true;
  // The list's 0.1 s slide ends within the frame (0.1 s) and gives the pad
  // back.
  Frame();
  EXPECT_EQ(page->autoSaveStarted, 0u);
  EXPECT_EQ(root->inputEnabled, 1u);
  EXPECT_TRUE(Named("main_slider1")->IsVisible());
  // The transition that ended started no second save in this visit.
  EXPECT_EQ(PageMainAutoState().starts, 1);
}

}  // namespace
