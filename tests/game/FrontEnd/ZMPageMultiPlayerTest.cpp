// The multi-player page: the figures that follow the highlighted player
// count, and the click that stores the count and leaves by the button's
// switch.
#include "game/FrontEnd/ZMPageMultiPlayer.h"

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/interface/MAVOIScroller.h"
#include "engine/interface/MAVOISlider.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/core/ZMGameStatus.h"
#include "tests/game/FrontEnd/frontend_test_support.h"

namespace {

using frontendtest::FrontEndTest;

// The page's events go to mph, while the list sends its own to the slider, which holds the
// selection. Entries 17002 to 17004 have a switch to gamemode_page and 17005 has none, so a click
// on it shows what happens with an id that stands for no count. The entries have no names, so the
// tests find them by id.
const char* const kMultiPlayerScript = R"(
class CZMGameStatus { }
class CZMPageMultiPlayer { name "mph" }
class CMAVOISlider { name "SliderHandler_MultiPlayer" }
class CMAVOIScroller { name "mp_scroller" }
class CZMGUIRoot { name "Zarmin Gui Root" rectposition 0, 0, 640, 480
  class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
    class CMAVOGUIPage { name "main_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "main_slider1" } }
    class CMAVOGUIPage { name "multiplayer_page" eventtarget "mph" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "multiplayer_slider1" eventtarget "SliderHandler_MultiPlayer" rectposition 0, 0, 200, 400
        class CMAVOGUI { name "slider_slab" rectposition 0, 0, 200, 400
          class CMAVOGUIAutoText { id 17002 rectposition 0, 0, 200, 20 switch "gamemode_page", "gamemode_slider1" }
          class CMAVOGUIAutoText { id 17003 rectposition 0, 30, 200, 20 switch "gamemode_page", "gamemode_slider1" }
          class CMAVOGUIAutoText { id 17004 rectposition 0, 60, 200, 20 switch "gamemode_page", "gamemode_slider1" }
          class CMAVOGUIAutoText { id 17005 rectposition 0, 90, 200, 20 } } }
      class CMAVOGUI { name "man_slab" rectposition 300, 0, 300, 100
        class CMAVOGUI { name "man_shape1" rectposition 0, 0, 50, 100 }
        class CMAVOGUI { name "man_shape2" rectposition 60, 0, 50, 100 }
        class CMAVOGUI { name "man_shape3" rectposition 120, 0, 50, 100 }
        class CMAVOGUI { name "man_shape4" rectposition 180, 0, 50, 100 } }
      class CMAVOGUIAutoText { name "back_but" rectposition 0, 440, 100, 20 } }
    class CMAVOGUIPage { name "gamemode_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "gamemode_slider1" } } } }
)";

class PageMultiPlayerTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    Read(kMultiPlayerScript);
    status = CZMGameStatus::Get();
    root = Named<CZMGUIRoot>("Zarmin Gui Root");
    page = Named<CZMPageMultiPlayer>("mph");
    slider = static_cast<CMAVOISlider*>(CMAVOKelRegistrationManager::Get()->FindByName(
        CMAVOString("SliderHandler_MultiPlayer"), CMAVOISlider::ms_classId, 1));
  }
  // Going through main_page first makes the multiplayer page be shown anew even when it is already
  // current. The eight frames let its opening end.
  void Show() {
    SwitchPage("main_page", "main_slider1");
    SwitchPage("multiplayer_page", "multiplayer_slider1");
    Frames(8);
  }
  // The slider's selection moves to the count; the page's answer.
  int Highlight(u32 players, CMAVOKel* control = nullptr) {
    // The list starts at two players, so the selection counts from there: 2 players give 0 and 4
    // players give 2.
    slider->selected = static_cast<s32>(players) - 2;
    CMAVOGUIEvent changed(Named("multiplayer_slider1"), MAVO_GUI_VALUE_CHANGED);
    // The event carries its sender here. The slider is the default, and a test can pass another
    // control in its place.
    changed.firstObject = control != nullptr ? control : slider;
    return CMAVOGUI::SendEvent(changed.item, changed.item, &changed);
  }
  // The fade a figure was just given: "in", "out" or "-" for none.
  std::string Fade(const char* figure) {
    const CMAVOGUITransition* t = Named(figure)->transition;
    // A transition object whose duration is 0 counts as no fade, the same as having none at all.
    if (t == nullptr || t->duration == 0.0f) return "-";
    EXPECT_FLOAT_EQ(t->duration, 0.5f);
    return t->toAlpha == 1.0f ? "in" : "out";
  }
  // The figures shown once every fade has ended.
  u32 FiguresShown() {
    // Only an alpha of exactly 1 counts, so a figure in the middle of a fade isn't taken as shown;
    // callers run enough frames first.
    u32 shown = 0;
    for (const char* figure : {"man_shape1", "man_shape2", "man_shape3", "man_shape4"}) {
      if (Named(figure)->alpha == 1.0f) ++shown;
    }
    return shown;
  }

  CZMGameStatus* status = nullptr;
  CZMGUIRoot* root = nullptr;
  CZMPageMultiPlayer* page = nullptr;
  CMAVOISlider* slider = nullptr;
};

TEST_F(PageMultiPlayerTest, FiguresFollowTheHighlightedCountFromAFreshShow) {
  // Only the figures between the old count and the new one may fade: from 4 to 2 the third and the
  // fourth go out, from 3 to 4 only the fourth comes in. An empty before list makes the highlight
  // the first one after the show, when two figures are already up.
  struct Case {
    std::vector<u32> before;  // counts highlighted after the show
    u32 to;
    const char* third;
    const char* fourth;
  } cases[] = {
      {{}, 3, "in", "-"},     {{}, 4, "in", "in"},  {{3}, 4, "-", "in"},     {{4}, 3, "-", "out"},
      {{4}, 2, "out", "out"}, {{3}, 2, "out", "-"}, {{3, 4}, 3, "-", "out"}, {{}, 2, "-", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before.size() << " moves, then " << c.to);
    // The previous case left up to four figures shown; the show starts at
    // two again (the list too: its selection is reported once the pointer
    // is on it).
    slider->selected = 0;
    Show();
    EXPECT_EQ(FiguresShown(), 2u);
    EXPECT_EQ(page->shownPlayers, 2u);
    for (u32 count : c.before) {
      EXPECT_EQ(Highlight(count), 1);
      // Six frames of 0.1 s outlast the 0.5 s fade, so a fade read later belongs to the last move
      // and not to this one.
      Frames(6);
    }
    EXPECT_EQ(Highlight(c.to), 1);
    // The fades are read before any frame runs, while they are new; the count of figures has to
    // wait until they have ended.
    EXPECT_EQ(Fade("man_shape3"), c.third);
    EXPECT_EQ(Fade("man_shape4"), c.fourth);
    Frames(6);
    EXPECT_EQ(FiguresShown(), c.to);
    EXPECT_EQ(page->shownPlayers, c.to);
  }
}

TEST_F(PageMultiPlayerTest, ValueEventFromAScrollerChangesNothing) {
  Show();
  Highlight(4);
  Frames(6);
  auto* scroller = static_cast<CMAVOIScroller*>(
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("mp_scroller"), CMAVOIScroller::ms_classId, 1));
  // The helper still moves the slider's selection to two players; the page keeps 4 because the
  // event names a scroller as its sender. The answer is 1 all the same.
  EXPECT_EQ(Highlight(2, scroller), 1);
  EXPECT_EQ(Fade("man_shape3"), "-");
  EXPECT_EQ(Fade("man_shape4"), "-");
  EXPECT_EQ(page->shownPlayers, 4u);
}

TEST_F(PageMultiPlayerTest, ClickStoresThePlayersAndLeavesByTheSwitch) {
  struct Case {
    s32 id;
    u32 players;
    const char* next;
  } cases[] = {{17003, 3, "gamemode_page"}, {17004, 4, "gamemode_page"}, {17005, 1, "multiplayer_page"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Both counts start at 1, which no entry with a switch stores, so the 1 expected for 17005
    // means that the click changed nothing.
    root->players = 1;
    ZMStatusSetup::SetPlayers(status, 1);
    Show();
    CMAVOGUI* button = static_cast<CMAVOGUI*>(Named("multiplayer_slider1")->FindById(c.id));
    SendGUIEvent(button, MAVO_GUI_CLICK);
    EXPECT_EQ(root->players, c.players);
    EXPECT_EQ(ZMStatusSetup::Players(status), c.players);
    if (c.players != 1) {
      // The list leaves with the page's tag; the back button stays.
      ASSERT_NE(Named("multiplayer_slider1")->transition, nullptr);
      EXPECT_EQ(Named("multiplayer_slider1")->transition->tag, ZM_SLIDE_NEXT_PAGE);
      EXPECT_EQ(Named("back_but")->transition, nullptr);
    }
    Frames(8);
    EXPECT_EQ(CurrentPageName(), c.next);
  }
}

}  // namespace
