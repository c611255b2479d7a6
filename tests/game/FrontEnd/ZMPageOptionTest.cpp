// The options menu over the test button scripts: the entries it builds by
// `pal` and cheat 6, the position it remembers, where each entry leads, and
// the custom soundtrack page it removes when the host offers no music to
// choose from.
#include "game/FrontEnd/ZMPageOption.h"

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Sound/MAVOPluginMusic.h"
#include "engine/Token/MAVOTokenManager.h"
#include "engine/interface/MAVOISlider.h"
#include "game/core/ZMGameStatus.h"
#include "tests/game/FrontEnd/frontend_button_scripts.h"
#include "tests/game/FrontEnd/frontend_test_support.h"

namespace {

using frontendtest::FrontEndTest;

// The list's slab is empty here; the menu fills it with entries when it is shown. No page named
// "option_page_contPlayer" is declared, and the test of the missing page depends on that.
const char* const kOptionMenuScript = R"(
class CZMGameStatus { }
class CZMPageOption { name "opth" }
class CMAVOISlider { name "SliderHandler_Option" settings 1, 8.0, 0.25, 0.0 slab_align align_top }
class CZMGUIRoot { name "Zarmin Gui Root"
  class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
    class CMAVOGUIPage { name "option_page" eventtarget "opth" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "option_slider1" eventtarget "SliderHandler_Option" rectposition 0, 100, 200, 280
        alignarea align_percent_width rectpercent 50, 0, 0, 0
        class CMAVOGUI { name "slider_slab" rectposition 0, 0, 200, 1 alignarea align_expand_bottom } } }
    class CMAVOGUIPage { name "opt_game_page_main" rectposition 0, 0, 640, 480 class CMAVOGUI { name "opt_game_but1" } }
    class CMAVOGUIPage { name "opt_sound_page_main" rectposition 0, 0, 640, 480 class CMAVOGUI { name "sound_but2" } }
    class CMAVOGUIPage { name "opt_sound_page_other" rectposition 0, 0, 640, 480 }
    class CMAVOGUIPage { name "opt_saveload_page_main" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "saveload_but1" } }
    class CMAVOGUIPage { name "opt_cheatuser_page" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "opt_cheat_but21" } } } }
)";

class PageOptionTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    // The button scripts have to be on the disc before the menu is first shown, since its entries
    // are built from them.
    frontendtest::WriteButtonScripts(disc);
    Read(kOptionMenuScript);
    status = CZMGameStatus::Get();
    handler = Named<CZMPageOption>("opth");
  }
  void TearDown() override {
    // `pal` lives in the token manager and not in the fixture, so it is put back to 0 here.
    CMAVOTokenManager::Get()->SetIntConstant(CMAVOString("pal"), 0);
    FrontEndTest::TearDown();
  }
  // These are the two inputs that decide the entries. They must be set before ShowMenu, because
  // the list is built at the showing.
  void Setting(s32 pal, u32 cheat6) {
    CMAVOTokenManager::Get()->SetIntConstant(CMAVOString("pal"), pal);
    status->cheats[6] = cheat6;
  }
  void ShowMenu() { SwitchPage("option_page", "option_slider1"); }
  // The ids come in list order, so an id's index is also its position in the menu. A locked entry
  // appears as 0.
  std::vector<s32> Ids() {
    std::vector<s32> ids;
    for (CMAVOGUIAutoText* t : Texts("option_slider1")) ids.push_back(t->id);
    return ids;
  }
  s32 Selected() { return static_cast<CMAVOISlider*>(ZMFindOptionSlider())->selected; }
  // The slider is found by name and class through the registration manager. Selected uses the
  // result without a null check, so the script must have been read.
  static CMAVOKel* ZMFindOptionSlider() {
    return CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("SliderHandler_Option"), CMAVOISlider::ms_classId,
                                                          1);
  }
  // Clicks the entry with that id, lets the slide-out end, comes back.
  void ChooseAndComeBack(s32 id) {
    // The first eight frames let the menu finish arriving before the click, so the click does not
    // fall into the slide-in.
    Frames(8);
    SendGUIEvent(TextWithId("option_slider1", id), MAVO_GUI_CLICK);
    Frames(8);
    SwitchPage("option_page", "option_slider1");
  }

  DiscRoot disc;
  CZMGameStatus* status = nullptr;
  CZMPageOption* handler = nullptr;
};

// `pal` 1 adds entry 18006, "Opt 6". Cheat 6 turns the last entry from a locked one with id 0 into
// 18007, while its key stays "Opt 7".
TEST_F(PageOptionTest, EntriesFollowPalAndCheatSixAndAreNeverDuplicated) {
  struct Case {
    s32 pal;
    u32 cheat6;
    std::vector<s32> ids;
    std::vector<std::string> keys;
    bool lastLocked;
  } cases[] = {
      {0, 0, {18001, 18002, 18003, 18004, 18005, 0}, {"Opt 1", "Opt 2", "Opt 3", "Opt 4", "Opt 5", "Opt 7"}, true},
      {1,
       1,
       {18001, 18002, 18003, 18004, 18005, 18006, 18007},
       {"Opt 1", "Opt 2", "Opt 3", "Opt 4", "Opt 5", "Opt 6", "Opt 7"},
       false},
      {0, 1, {18001, 18002, 18003, 18004, 18005, 18007}, {"Opt 1", "Opt 2", "Opt 3", "Opt 4", "Opt 5", "Opt 7"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pal " << c.pal << ", cheat 6 " << c.cheat6);
    Setting(c.pal, c.cheat6);
    // The second showing finds the list already filled: six entries must stay six and not become
    // twelve.
    for (int showing = 0; showing < 2; ++showing) {
      ShowMenu();
      EXPECT_EQ(Ids(), c.ids);
      const std::vector<CMAVOGUIAutoText*> texts = Texts("option_slider1");
      // The sizes have to agree before the loop, which indexes the expected keys by the number of
      // texts found.
      ASSERT_EQ(texts.size(), c.keys.size());
      for (size_t k = 0; k < texts.size(); ++k) EXPECT_EQ(std::string(texts[k]->GetKey().c_str()), c.keys[k]);
      CMAVOKel* slab = Named("option_slider1")->FindByName(CMAVOString("slider_slab"));
      // Prev(nullptr) starts from the end and so gives the last entry, whose name tells which
      // button script it was built from.
      EXPECT_EQ(std::string(slab->Prev(nullptr)->name.c_str()), c.lastLocked ? "locked_button" : "button");
    }
  }
}

// The position counts entries in the list and is not derived from the id alone: 18007 is at 5
// without the language entry and at 6 with it, where 18006 takes place 5.
TEST_F(PageOptionTest, ChosenEntryIsSelectedAgainWithAndWithoutTheLanguageEntry) {
  struct Case {
    s32 pal;
    s32 id;
    s32 position;
  } cases[] = {{0, 18007, 5}, {1, 18007, 6}, {1, 18006, 5}, {0, 18002, 1}, {0, 18005, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pal " << c.pal << ", id " << c.id);
    Setting(c.pal, 1);
    ShowMenu();
    ChooseAndComeBack(c.id);
    // The handler's own record and the slider's selection are checked apart, since the second is
    // set again only when the menu is rebuilt.
    EXPECT_EQ(handler->rememberedPosition, c.position);
    EXPECT_EQ(Selected(), c.position);
  }
}

TEST_F(PageOptionTest, EachEntryLeadsToItsPageAndFocus) {
  struct Case {
    s32 id;
    const char* page;
    const char* focus;
  } cases[] = {
      {18001, "opt_game_page_main", "opt_game_but1"},
      {18002, "opt_sound_page_main", "sound_but2"},
      {18005, "opt_saveload_page_main", "saveload_but1"},
      {18007, "opt_cheatuser_page", "opt_cheat_but21"},
  };
  // Cheat 6 is on so that 18007 exists and can be clicked.
  Setting(0, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ShowMenu();
    Frames(8);
    frontendtest::Log().clear();
    SendGUIEvent(TextWithId("option_slider1", c.id), MAVO_GUI_CLICK);
    // The target is known at the click, before the slide-out ends. The current page changes only
    // after the frames below.
    ASSERT_NE(handler->GetNextPage(), nullptr);
    EXPECT_EQ(std::string(handler->GetNextPage()->name.c_str()), c.page);
    EXPECT_EQ(std::string(handler->GetNextFocusItem()->name.c_str()), c.focus);
    // Whatever the entry, the item to return to is the list itself and not the clicked entry.
    EXPECT_EQ(std::string(handler->GetReturnItem()->name.c_str()), "option_slider1");
    Frames(8);
    EXPECT_EQ(CurrentPageName(), c.page);
  }
}

TEST_F(PageOptionTest, LockedUnknownAndMissingPageEntriesKeepTheMenu) {
  // With cheat 6 off the last entry is the locked one, which the test takes with back().
  Setting(0, 0);
  ShowMenu();
  Frames(8);
  // The locked entry (id 0) and an unknown id change nothing; 9999999 is
  // taken.
  CMAVOGUIAutoText* locked = Texts("option_slider1").back();
  SendGUIEvent(locked, MAVO_GUI_CLICK);
  Frames(8);
  EXPECT_EQ(CurrentPageName(), "option_page");
  // A click that leads nowhere must not move the remembered position.
  EXPECT_EQ(handler->rememberedPosition, 0);
  // The event is built by hand so that the handler's return value can be checked. It points at the
  // entry, so the id set on the next line is the one the handler sees.
  CMAVOGUIEvent disabled(locked, MAVO_GUI_CLICK);
  locked->id = 9999999;
  EXPECT_EQ(handler->OnEvent(&disabled), 1);
  // The controls page is not there: the menu comes back, named once.
  ::testing::internal::CaptureStderr();
  SendGUIEvent(TextWithId("option_slider1", 18003), MAVO_GUI_CLICK);
  Frames(8);
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(CurrentPageName(), "option_page");
  EXPECT_NE(report.find("option_page_contPlayer"), std::string::npos) << report;
  // Position 2 is entry 18003: the choice is remembered even though its page could not be opened.
  EXPECT_EQ(handler->rememberedPosition, 2);
}

TEST_F(PageOptionTest, SoundtrackPageStaysOnlyWithTwoMusicTracks) {
  struct Case {
    const char* music;
    bool kept;
  } cases[] = {
      {"", false},
      {R"(class CMAVOPluginMusic { name "fe music" track "music\one" })", false},
      {R"(class CMAVOPluginMusic { name "fe music" track "music\one" track "music\two" })", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.music);
    // An earlier case may have removed the page, so it is put back under the switch before each
    // showing that needs it.
    if (Named("opt_sound_page_other") == nullptr) {
      Read(R"(class CMAVOGUIPage { name "opt_sound_page_other" rectposition 0, 0, 640, 480 })", Named("sw"));
    }
    // The music has to exist before the menu is shown, because that is when the page is kept or
    // removed.
    Read(c.music);
    ShowMenu();
    EXPECT_EQ(Named("opt_sound_page_other") != nullptr, c.kept);
    // The music is removed so that its tracks do not count in the next case. The first case reads
    // none, and deleting a null pointer does nothing.
    delete Named<CMAVOKel>("fe music");
  }
}

}  // namespace
