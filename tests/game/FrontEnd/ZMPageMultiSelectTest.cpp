// The multi-select page over a fixture database and a front end with four
// player areas (player 1 in the page, players 2 to 4 under their own GUI
// roots): the lists and ids per player, each player's way through his
// panels, moving on once everyone is ready, going back, and what showing
// and hiding the page does to pad 2 and the players' roots.
#include "game/FrontEnd/ZMPageMultiSelect.h"

#include <cstdio>

#include "engine/Controller/MAVOPadEventDispatcher.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/core/ZMGameStatus.h"
#include "tests/game/FrontEnd/frontend_button_scripts.h"
#include "tests/game/FrontEnd/frontend_test_support.h"

namespace {

using frontendtest::FrontEndTest;

// Box sets 1 to 4: box set 2 locked (all its cars), car 2 of box sets 1
// and 3 locked, box set 4 without cars.
const char* const kMultiSelectDatabase = R"(class CZMInfo{
  class CZMDataList{ name "boxsets"
    class CZMDataList{ id 1 datalist { 1, "", "a.kec" 2, "", "b.kec" 3, "", "c.kec" 4, "", "d.kec" } }
    class CZMDataList{ id 2 datalist { 1, "", "e.kec" 2, "", "f.kec" 3, "", "g.kec" 4, "", "h.kec" } }
    class CZMDataList{ id 3 datalist { 1, "", "i.kec" 2, "", "j.kec" 3, "", "k.kec" 4, "", "l.kec" } }
    class CZMDataList{ id 4 } }
  class CZMDataList{ name "trackcarwinlist" datalist {
      12, "", 1, 1, 1, 3  21, "", 1, 1, 1, 3  22, "", 1, 1, 1, 3  23, "", 1, 1, 1, 3  24, "", 1, 1, 1, 3
      32, "", 1, 1, 1, 3 } }
}
class CZMGameStatus { class CZMDataList { name "completed races" } })";

// Player p's area: box, car and ready panels at the area's origin, the two
// lists and the ready button at different places (so the pointer tells
// which one has the focus); players 1 and 2 also have connect and start
// buttons.
std::string MultiSelectArea(int p, bool eventTarget) {
  const std::string n = std::to_string(p);
  // Each player's ids lie in blocks of 100: for player 2 the panels are 9201, 9202 and 9203 and
  // the ready button is 8200.
  const std::string panel = std::to_string(9001 + 100 * p);
  const std::string ready = std::to_string(8000 + 100 * p);
  // Player 1's area sits inside the page, which already names msh as its event target. The other
  // areas hang under roots of their own and have to name it themselves.
  std::string s = "class CMAVOGUI { name \"p" + n + "\" rectposition 0, 0, 320, 240" +
                  (eventTarget ? " eventtarget \"msh\"" : "") + "\n";
  s += "  class CMAVOGUI { name \"boxselect_p" + n + "_slab\" id " + panel + " rectposition 0, 0, 320, 240\n";
  s += "    class CMAVOGUI { name \"boxselect_p" + n + "_but1\" eventtarget \"SliderHandler_Player" + n +
       "_Box\" rectposition 0, 0, 150, 100\n";
  s += "      class CMAVOGUI { name \"slider_slab\" rectposition 0, 0, 150, 100 } } }\n";
  s += "  class CMAVOGUI { name \"carselect_p" + n + "_slab\" id " + std::to_string(9002 + 100 * p) +
       " rectposition 0, 0, 320, 240\n";
  s += "    class CMAVOGUI { name \"carselect_p" + n + "_but1\" eventtarget \"SliderHandler_Player" + n +
       "_Car\" rectposition 160, 110, 150, 100\n";
  s += "      class CMAVOGUI { name \"slider_slab\" rectposition 0, 0, 150, 100 } } }\n";
  s += "  class CMAVOGUI { name \"carready_p" + n + "_slab\" id " + std::to_string(9003 + 100 * p) +
       " rectposition 0, 0, 320, 240\n";
  s += "    class CMAVOGUIAutoText { name \"carready_p" + n + "_but1\" id " + ready +
       " rectposition 50, 220, 100, 20 } }\n";
  if (p <= 2) {
    s += "  class CMAVOGUIAutoText { name \"connect_p" + n + "_but1\" rectposition 0, 200, 100, 20 }\n";
    s += "  class CMAVOGUIAutoText { name \"carstart_p" + n + "_but1\" rectposition 100, 200, 100, 20 }\n";
  }
  return s + "}\n";
}

// Puts the whole front end into one script: the page's handler, a box and a car slider for each of
// the four players, the pad dispatcher, the main root with its pages, and the roots of players 2
// to 4. The handler and the sliders come before the areas that name them as event targets.
std::string MultiSelectFrontEnd() {
  std::string s = "class CZMPageMultiSelect { name \"msh\" }\n";
  for (int p = 1; p <= 4; ++p) {
    for (const char* kind : {"_Box", "_Car"}) {
      s += "class CMAVOISlider { name \"SliderHandler_Player" + std::to_string(p) + kind + "\" }\n";
    }
  }
  s += R"(class CMAVOPadEventDispatcher { name "GuiDispatcherPlayer2" target "Zarmin Gui Root" }
class CZMGUIRoot { name "Zarmin Gui Root" rectposition 0, 0, 640, 480
  class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
    class CMAVOGUIPage { name "voltage_page" rectposition 0, 0, 640, 480
      class CMAVOGUIAutoText { name "voltage_slider1" id 10003 switch "multiselect_page", "boxselect_p1_but1" } }
    class CMAVOGUIPage { name "multiselect_page" eventtarget "msh" rectposition 0, 0, 640, 480
)" + MultiSelectArea(1, false) +
       R"(    }
    class CMAVOGUIPage { name "room_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "room_slider1" } }
    class CMAVOGUIPage { name "customarcade_page" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "customarcade_slider1" } }
    class CMAVOGUIPage { name "customchamp_page" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "customchamp_but1" } } } }
)";
  // These roots start with both stages at 0, so a stage seen later was set by the page and not by
  // the script.
  for (int p = 2; p <= 4; ++p) {
    s += "class CMAVOGUIRoot { name \"GuiPlayer" + std::to_string(p) +
         "\" rectposition 0, 0, 640, 480 enablestage 0 propagatestage 0\n" + MultiSelectArea(p, true) + "}\n";
  }
  return s;
}

class PageMultiSelectTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    frontendtest::WriteButtonScripts(disc);
    Read(kMultiSelectDatabase);
    Read(MultiSelectFrontEnd());
    status = CZMGameStatus::Get();
    root = Named<CZMGUIRoot>("Zarmin Gui Root");
    page = Named<CZMPageMultiSelect>("msh");
    // Two players are the default. Tests that need more set the count before Show, since showing
    // the page switches the players' roots by it.
    root->players = 2;
  }
  // The page comes from the voltage page by its switch (so that back
  // leads there) and every area has slid in.
  void Show() {
    SwitchPage("voltage_page", "voltage_slider1");
    SendGUIEvent(Named("voltage_slider1"), MAVO_GUI_CLICK);
    Frames(14);
  }
  // Player 1 has no root of his own and uses the main one, so only players 2 to 4 are looked up by
  // name, such as GuiPlayer3.
  CMAVOGUIRoot* PlayerRoot(int p) {
    return p == 1 ? root : Named<CMAVOGUIRoot>(("GuiPlayer" + std::to_string(p)).c_str());
  }
  // Sends a click or back from the item with the id; false when none has it.
  bool Press(s32 code, s32 id) {
    // The lookup goes by id alone, so the item needn't be on a visible panel. True means only that
    // it was found and sent the event: a locked entry gives true as well.
    auto* item = static_cast<CMAVOGUI*>(holder->FindById(id));
    if (item == nullptr) return false;
    SendGUIEvent(item, code);
    return true;
  }
  // Each button of a list: its text's id; keys and widths checked on the way.
  std::vector<s32> Ids(const std::string& list, const char* keyFormat, s32 keyFirst) {
    std::vector<s32> ids;
    CMAVOKel* slab = Named(list.c_str())->FindByName(CMAVOString("slider_slab"));
    char key[32];
    for (CMAVOKel* b = slab->Next(nullptr); b != nullptr; b = slab->Next(b)) {
      auto* text = static_cast<CMAVOGUIAutoText*>(b->Next(nullptr));
      ids.push_back(text->id);
      // Boxes and cars are numbered from 1 above a multiple of 50, so the remainder gives the
      // number in both lists, locked or not: 8153 gives box 3 and 18102 gives car 2.
      const s32 number = text->id % 50;
      // A keyFirst of 0 means a format with one number, as in Box 3. Otherwise the box set comes
      // first, as in Car 14 for car 4 of box set 1.
      if (keyFirst != 0) {
        std::snprintf(key, sizeof key, keyFormat, keyFirst, number);
      } else {
        std::snprintf(key, sizeof key, keyFormat, number);
      }
      EXPECT_STREQ(text->GetKey().c_str(), key);
      EXPECT_EQ(static_cast<CMAVOGUI*>(b)->rectposition.w, Named(list.c_str())->rectposition.w) << "the list's width";
      // A locked entry has 10000 added to its id, so box 2 of player 1 is 18152 instead of 8152.
      EXPECT_STREQ(b->name.c_str(), text->id > 10000 ? "locked_button" : "button");
      // No button carries a switch, so leaving the page is up to the page itself.
      EXPECT_EQ(text->looks.switchPage.Length(), 0u);
    }
    return ids;
  }
  // The panel of player p that is shown ("box", "car", "ready"), or a list
  // of them.
  std::string Shown(int p) {
    std::string shown;
    for (const char* panel : {"boxselect", "carselect", "carready"}) {
      const std::string name = std::string(panel) + "_p" + std::to_string(p) + "_slab";
      if (!Named(name.c_str())->IsVisible()) continue;
      // The first letter tells the box panel from the others, and the fourth tells carselect from
      // carready. Two panels visible at once give a joined string such as box+car, which matches
      // none of the single names the tests expect.
      shown += std::string(shown.empty() ? "" : "+") + (panel[0] == 'b' ? "box" : panel[3] == 's' ? "car" : "ready");
    }
    return shown;
  }
  // Whether player p's pointer is on the item (a list's slider puts it on
  // the selected button).
  bool PointerOn(int p, const std::string& item) {
    CMAVOGUIRoot* r = PlayerRoot(p);
    const CMAVOGUI* i = Named(item.c_str());
    // One unit of tolerance on each side still keeps the three targets apart: the box list spans 0
    // to 150 across and the car list starts at 160, while the ready button starts at 220 down,
    // below the car list's end at 210.
    return r->pointerX >= i->screenRect.x - 1.0f && r->pointerX <= i->screenRect.x + i->screenRect.w + 1.0f &&
           r->pointerY >= i->screenRect.y - 1.0f && r->pointerY <= i->screenRect.y + i->screenRect.h + 1.0f;
  }

  DiscRoot disc;
  CZMGameStatus* status = nullptr;
  CZMGUIRoot* root = nullptr;
  CZMPageMultiSelect* page = nullptr;
};

TEST_F(PageMultiSelectTest, ListsAndIdsPerPlayer) {
  root->players = 4;
  Show();
  struct Case {
    int player;
    s32 boxSet;  // clicked to fill the car list
    std::vector<s32> boxes, cars;
  } cases[] = {
      {1, 8151, {8151, 18152, 8153, 8154}, {8101, 18102, 8103, 8104}},
      {2, 8253, {8251, 18252, 8253, 8254}, {8201, 18202, 8203, 8204}},
      {4, 8454, {8451, 18452, 8453, 8454}, {}},  // a box set without cars
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.player);
    const std::string n = std::to_string(c.player);
    EXPECT_EQ(Ids("boxselect_p" + n + "_but1", "Box %d", 0), c.boxes);
    // The click comes before the cars are read because it fills the car list for the chosen box
    // set. Player 4 picks box set 4, which has no cars and must give an empty list.
    ASSERT_TRUE(Press(MAVO_GUI_CLICK, c.boxSet));
    const u32 boxSet = static_cast<u32>(c.boxSet % 50);
    EXPECT_EQ(root->GetPlayerBoxSet(c.player - 1), boxSet);
    EXPECT_EQ(Ids("carselect_p" + n + "_but1", "Car %d%d", static_cast<s32>(boxSet)), c.cars);
  }
  // Locked entries take no click.
  root->SetPlayerBoxSet(0, 0);
  // Both items exist, so Press returns true; that the clicks were ignored shows only in the values
  // checked below. Button 18102 is there because player 1's earlier click on 8151 filled his car
  // list.
  EXPECT_TRUE(Press(MAVO_GUI_CLICK, 18152));
  EXPECT_TRUE(Press(MAVO_GUI_CLICK, 18102));
  EXPECT_EQ(root->GetPlayerBoxSet(0), 0u);
  EXPECT_EQ(root->GetPlayerCar(0), 0u);
  EXPECT_EQ(page->readyBits, 0u);
}

TEST_F(PageMultiSelectTest, OnePlayerWalksThroughThePanelsAndBack) {
  Show();
  // The steps build on each other, so their order matters. Back from the ready button 8100 takes
  // the ready bit away, and the last two clicks replace box set 3 and car 4 with 1 and 1, the
  // values checked at the end.
  struct Step {
    s32 code, id;
    const char* shown;
    const char* focus;
    u32 ready;
  } steps[] = {
      {MAVO_GUI_CLICK, 8153, "car", "carselect_p1_but1", 0},
      {MAVO_GUI_CLICK, 8104, "ready", "carready_p1_but1", 1},
      {MAVO_GUI_BACK, 8100, "car", "carselect_p1_but1", 0},
      {MAVO_GUI_BACK, 18102, "box", "boxselect_p1_but1", 0},  // a locked car returns as well
      {MAVO_GUI_CLICK, 8151, "car", "carselect_p1_but1", 0},
      {MAVO_GUI_CLICK, 8101, "ready", "carready_p1_but1", 1},
  };
  EXPECT_EQ(Shown(1), "box");
  EXPECT_TRUE(PointerOn(1, "boxselect_p1_but1"));
  for (const Step& s : steps) {
    SCOPED_TRACE(s.id);
    ASSERT_TRUE(Press(s.code, s.id));
    // Checked before any frame runs, because the pointer moves on to the new panel's focus during
    // the frames that follow.
    EXPECT_EQ(root->pointerX, 0.0f) << "the pointer waits at the corner";
    Frames(12);
    EXPECT_EQ(Shown(1), s.shown);
    EXPECT_TRUE(PointerOn(1, s.focus));
    EXPECT_EQ(page->readyBits, s.ready);
    EXPECT_EQ(Shown(2), "box") << "player 2 is left alone";
  }
  EXPECT_EQ(root->GetPlayerBoxSet(0), 1u);
  EXPECT_EQ(root->GetPlayerCar(0), 1u);
  EXPECT_EQ(CurrentPageName(), "multiselect_page");
}

TEST_F(PageMultiSelectTest, EveryoneReadyMovesOnByVariantAndMode) {
  // With variant 0 the players go to the room page; with variant 1 the mode decides, 1 for
  // customarcade_page and 2 for customchamp_page.
  struct Case {
    u32 variant, mode;
    const char* next;
    const char* focus;
  } cases[] = {{0, 1, "room_page", "room_slider1"},
               {1, 1, "customarcade_page", "customarcade_slider1"},
               {1, 2, "customchamp_page", "customchamp_but1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    root->raceVariant = c.variant;
    root->mode = c.mode;
    Show();
    for (s32 id : {8151, 8103, 8253}) {
      ASSERT_TRUE(Press(MAVO_GUI_CLICK, id));
      Frames(12);
    }
    // Bit 0 is player 1 and bit 1 is player 2, so 1 means player 1 alone and 3 means both.
    EXPECT_EQ(page->readyBits, 1u);
    // Player 2's car makes everyone ready; player 3 takes no part.
    auto* car = static_cast<CMAVOGUI*>(holder->FindById(8204));
    // The event goes straight to the page so that its answer can be checked, and the transition is
    // read before any frame runs, while the area is still about to slide out.
    CMAVOGUIEvent click(car, MAVO_GUI_CLICK);
    EXPECT_EQ(page->OnEvent(&click), 1);
    EXPECT_EQ(page->readyBits, 3u);
    ASSERT_NE(Named("p1")->transition, nullptr);
    EXPECT_EQ(Named("p1")->transition->tag, ZM_SLIDE_NEXT_PAGE);
    Frames(14);
    EXPECT_EQ(CurrentPageName(), c.next);
    EXPECT_STREQ(Named<CMAVOGUIPageSwitch>("sw")->GetCurrentItem()->name.c_str(), c.focus);
    EXPECT_EQ(root->GetPlayerBoxSet(0), 1u);
    EXPECT_EQ(root->GetPlayerCar(0), 3u);
    EXPECT_EQ(root->GetPlayerBoxSet(1), 3u);
    EXPECT_EQ(root->GetPlayerCar(1), 4u);
  }
}

TEST_F(PageMultiSelectTest, ReadyPlayerTwoBacksOutWhilePlayerOneStaysReady) {
  root->players = 3;
  Show();
  for (s32 id : {8151, 8101, 8251, 8203}) {
    ASSERT_TRUE(Press(MAVO_GUI_CLICK, id));
    Frames(12);
  }
  // With three players a value of 3 isn't everyone, since bit 2 is missing, so the page stays.
  // Back from 8200 then clears bit 1 and leaves 1.
  ASSERT_EQ(page->readyBits, 3u);
  ASSERT_TRUE(Press(MAVO_GUI_BACK, 8200));
  Frames(12);
  EXPECT_EQ(page->readyBits, 1u);
  EXPECT_EQ(Shown(1), "ready");
  EXPECT_EQ(Shown(2), "car");
  EXPECT_TRUE(PointerOn(2, "carselect_p2_but1"));
  EXPECT_EQ(CurrentPageName(), "multiselect_page");
}

TEST_F(PageMultiSelectTest, BackFromABoxSetLeavesForPlayersOneAndTwoOnly) {
  // Player 1 leaves from an open box set and from a locked one, player 2 from the open 8251 but
  // not from the locked 18252, and player 3 not from his 8351.
  struct Case {
    s32 id;
    bool leaves;
  } cases[] = {{8151, true}, {18152, true}, {8251, true}, {18252, false}, {8351, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    root->players = 3;
    Show();
    ASSERT_EQ(CurrentPageName(), "multiselect_page");
    ASSERT_TRUE(Press(MAVO_GUI_BACK, c.id));
    Frames(14);
    EXPECT_EQ(CurrentPageName(), c.leaves ? "voltage_page" : "multiselect_page");
    if (!c.leaves) {
      EXPECT_EQ(Shown(3), "box");
      EXPECT_EQ(page->readyBits, 0u);
      SwitchPage("voltage_page", "voltage_slider1");
    }
  }
}

TEST_F(PageMultiSelectTest, ShowAndHideSwitchPadTwoAndThePlayersRoots) {
  auto* dispatcher = static_cast<CMAVOPadEventDispatcher*>(CMAVOKelRegistrationManager::Get()->FindByName(
      CMAVOString("GuiDispatcherPlayer2"), CMAVOPadEventDispatcher::ms_classId, 1));
  for (u32 players : {2u, 3u, 4u}) {
    SCOPED_TRACE(players);
    root->players = players;
    Show();
    // While the page is up, the second pad's events go to player 2's own root; hiding the page
    // hands them back to the main root.
    EXPECT_EQ(dispatcher->GetTarget(), PlayerRoot(2));
    for (int p = 2; p <= 4; ++p) {
      const bool runs = static_cast<u32>(p) <= players;
      // With two players only GuiPlayer2 runs, at 5 and 4, and the roots of players 3 and 4 stay
      // at 0. The second half of each pass checks that hiding the page stops them all again.
      EXPECT_EQ(PlayerRoot(p)->GetEnableStage(), runs ? 5 : 0) << p;
      EXPECT_EQ(PlayerRoot(p)->propagatestage, runs ? 4 : 0) << p;
    }
    EXPECT_FALSE(Named("connect_p1_but1")->IsVisible());
    EXPECT_FALSE(Named("carstart_p2_but1")->IsVisible());
    SwitchPage("room_page", "room_slider1");
    EXPECT_EQ(dispatcher->GetTarget(), root);
    for (int p = 2; p <= 4; ++p) {
      EXPECT_EQ(PlayerRoot(p)->GetEnableStage(), 0) << p;
      EXPECT_EQ(PlayerRoot(p)->propagatestage, 0) << p;
    }
  }
}

TEST_F(PageMultiSelectTest, ASecondShowStartsEveryPlayerAgain) {
  Show();
  for (s32 id : {8151, 8101, 8253}) {
    ASSERT_TRUE(Press(MAVO_GUI_CLICK, id));
    Frames(12);
  }
  // These make sure there is something to reset: player 1 is ready and player 2 is in his car
  // panel.
  ASSERT_EQ(page->readyBits, 1u);
  ASSERT_EQ(Shown(2), "car");
  SwitchPage("room_page", "room_slider1");
  Show();
  EXPECT_EQ(page->readyBits, 0u);
  EXPECT_EQ(Shown(1), "box");
  EXPECT_EQ(Shown(2), "box");
  EXPECT_TRUE(PointerOn(2, "boxselect_p2_but1"));
}

// The areas, roots and dispatcher that a script may lack are missing only
// in this test, so each is named here for the first time.
TEST_F(PageMultiSelectTest, MissingObjectsSkipTheirStepsAndAreNamedOnce) {
  // Player 2's area goes with his root, so both names are expected in the report. Player 4 keeps
  // his root and loses only the area.
  delete PlayerRoot(2);
  delete Named("p4");
  delete CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("GuiDispatcherPlayer2"),
                                                        CMAVOPadEventDispatcher::ms_classId, 1);
  root->players = 4;
  ::testing::internal::CaptureStderr();
  Show();
  // The second show needs the same objects again, so the counts of 1 below prove that a name is
  // reported once and not once per show.
  SwitchPage("room_page", "room_slider1");
  Show();
  // Player 1 is prepared; player 3 too.
  EXPECT_EQ(Shown(1), "box");
  EXPECT_EQ(Ids("boxselect_p3_but1", "Box %d", 0).size(), 4u);
  EXPECT_EQ(PlayerRoot(3)->GetEnableStage(), 5);
  // Player 1 goes on and can still go back.
  ASSERT_TRUE(Press(MAVO_GUI_CLICK, 8151));
  Frames(12);
  EXPECT_EQ(Shown(1), "car");
  ASSERT_TRUE(Press(MAVO_GUI_BACK, 8101));
  Frames(12);
  ASSERT_TRUE(Press(MAVO_GUI_BACK, 8151));
  Frames(14);
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(CurrentPageName(), "voltage_page");
  for (const char* name : {"\"GuiPlayer2\"", "\"GuiDispatcherPlayer2\"", "\"p2\"", "\"p4\""}) {
    size_t count = 0;
    // The quotes are part of the search, so the area p2 isn't confused with longer names that
    // contain it, such as boxselect_p2_but1.
    for (size_t at = report.find(name); at != std::string::npos; at = report.find(name, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << name << "\n" << report;
  }
}

}  // namespace
