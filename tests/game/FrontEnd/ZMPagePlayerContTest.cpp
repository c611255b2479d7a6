// The controls player's page: its choice trimmed to two players at every
// showing, and every click leading on to the controls page.
#include "game/FrontEnd/ZMPagePlayerCont.h"

#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/core/ZMGameStatus.h"
#include "tests/game/FrontEnd/frontend_test_support.h"

namespace {

using frontendtest::FrontEndTest;

// Four players are offered at 20, 40, 60 and 80 percent from the left, all with top 0. The handler
// has to remove two and move the others, so none of the expected positions can come from the
// script itself.
const char* const kPlayerPageScript = R"(
class CZMGameStatus { }
class CZMPagePlayerCont { name "playerh" }
class CZMGUIRoot { name "Zarmin Gui Root"
  class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
    class CMAVOGUIPage { name "option_page_contPlayer" eventtarget "playerh" rectposition 0, 0, 640, 480
      class CMAVOGUIAutoIcon { name "optionC_slider1" rectposition 0, 100, 640, 280
        class CMAVOGUIAutoIcon { name "butroot1" alignarea align_percent_width | align_percent_height rectpercent 20, 0, 20, 0
          rectposition 0, 0, 60, 60 class CMAVOGUIAutoText { id 18001 rectposition 0, 0, 60, 60 } }
        class CMAVOGUIAutoIcon { name "butroot2" alignarea align_percent_width | align_percent_height rectpercent 40, 0, 20, 0
          rectposition 0, 0, 60, 60 class CMAVOGUIAutoText { id 18002 rectposition 0, 0, 60, 60 } }
        class CMAVOGUIAutoIcon { name "butroot3" alignarea align_percent_width | align_percent_height rectpercent 60, 0, 20, 0
          rectposition 0, 0, 60, 60 class CMAVOGUIAutoText { id 18003 rectposition 0, 0, 60, 60 } }
        class CMAVOGUIAutoIcon { name "butroot4" alignarea align_percent_width | align_percent_height rectpercent 80, 0, 20, 0
          rectposition 0, 0, 60, 60 class CMAVOGUIAutoText { id 18004 rectposition 0, 0, 60, 60 } } } }
    class CMAVOGUIPage { name "opt_controls_page_main" rectposition 0, 0, 640, 480
      class CMAVOGUIAutoIcon { name "controls_but2" rectposition 100, 100, 60, 20 } } } }
)";

class PagePlayerContTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    Read(kPlayerPageScript);
    status = CZMGameStatus::Get();
    handler = Named<CZMPagePlayerCont>("playerh");
  }
  // The eight frames let the page finish arriving, so that a click sent after Show is taken.
  void Show() {
    SwitchPage("option_page_contPlayer", "optionC_slider1");
    Frames(8);
  }
  // The names of the choice's entries and their rectpercent left and top.
  std::vector<std::string> Entries() {
    std::vector<std::string> out;
    CMAVOKel* choice = Named("optionC_slider1");
    for (CMAVOKel* b = choice->Next(nullptr); b != nullptr; b = choice->Next(b)) {
      const auto* item = static_cast<CMAVOGUI*>(b);
      // The percentages are cut to whole numbers, which keeps the expected strings free of float
      // formatting. The cast relies on each child of the choice being a GUI item, as in the
      // script.
      out.push_back(std::string(item->name.c_str()) + " " + std::to_string(int(item->rectpercent.left)) + "," +
                    std::to_string(int(item->rectpercent.top)));
    }
    return out;
  }

  CZMGameStatus* status = nullptr;
  CZMPagePlayerCont* handler = nullptr;
};

TEST_F(PagePlayerContTest, TheChoiceOffersTheFirstTwoPlayersFromTheFirstShowingOn) {
  // Both entries move: butroot1 from 20,0 to 45,30 and butroot2 from 40,0 to 55,70.
  const std::vector<std::string> two = {"butroot1 45,30", "butroot2 55,70"};
  Show();
  EXPECT_EQ(Entries(), two);
  // Going to another page and back makes a second showing, which must find two entries already
  // trimmed and leave them in the same places.
  SwitchPage("opt_controls_page_main", "controls_but2");
  Show();
  EXPECT_EQ(Entries(), two);
}

// Id 0 stands for a click on the choice itself, outside the player entries: it leaves the controls
// player at 1 but still leads on.
TEST_F(PagePlayerContTest, APlayerClickKeepsThePlayerAndEveryClickLeadsToTheControlsPage) {
  struct Case {
    s32 id;
    u32 player;  // the controls player after the click (it starts at 1)
  } const cases[] = {{18001, 0}, {18002, 1}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id);
    // The player is set again in each pass, because the first case leaves it at 0.
    ZMStatusSetup::SetControlsPlayer(status, 1);
    // Each pass ends on the controls page, so the player page has to be shown again before the
    // next click.
    Show();
    CMAVOGUI* clicked =
        c.id != 0 ? static_cast<CMAVOGUI*>(Named("optionC_slider1")->FindById(c.id)) : Named("optionC_slider1");
    ASSERT_NE(clicked, nullptr);
    SendGUIEvent(clicked, MAVO_GUI_CLICK);
    // The player is stored at the click itself, before any frame runs, so the controls page
    // already finds the new player when it opens.
    EXPECT_EQ(ZMStatusSetup::ControlsPlayer(status), c.player);
    // The null check comes first because the next line reads the item's name.
    ASSERT_NE(handler->GetNextFocusItem(), nullptr);
    EXPECT_EQ(std::string(handler->GetNextFocusItem()->name.c_str()), "controls_but2");
    // The page changes only once the slide-out has ended, so the current page is checked after
    // these frames.
    Frames(8);
    EXPECT_EQ(CurrentPageName(), "opt_controls_page_main");
  }
}

}  // namespace
