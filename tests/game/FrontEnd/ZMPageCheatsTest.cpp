// The cheats and user cheats pages: the flags their switches show and
// write back when hidden, the game speed on its scroller (33 is normal
// speed, 0.1 the floor, normal speed whenever the speed cheat is off), the
// scroller linked into the pad's path by the speed switch at once, and the
// switches or scroller a page script leaves out.
#include "game/FrontEnd/ZMPageUserCheats.h"

#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/interface/MAVOIScroller.h"
#include "game/FrontEnd/ZMPageCheats.h"
#include "game/core/ZMGameStatus.h"
#include "tests/game/FrontEnd/frontend_test_support.h"

namespace {

using frontendtest::FrontEndTest;

// The named toggle sits inside an unnamed icon. A switch to be left out yields no text at all, so
// the page finds nothing under that name.
std::string CheatSwitch(const std::string& name, const std::string& leaveOut) {
  if (name == leaveOut) return "";
  return "class CMAVOGUIAutoIcon { colour 4, 0, 0, 0, 0 class CMAVOGUIAutoIcon { name \"" + name +
         "\" rectposition 0, 0, 40, 32 toggle 1 normal 4, 0.5, 0.5, 0.5, 1 selected 4, 0.4, 1, 0.4, 1 } }\n";
}

// The script is joined from pieces whose braces close only in a later piece: the text after the
// first six switches ends their slab and page, and the last four braces end the second slab, its
// page, the page switch and the root.
std::string CheatsScript(const std::string& leaveOut = "") {
  std::string s = R"(
class CZMGameStatus { }
class CZMPageCheats { name "cheath" }
class CZMPageUserCheats { name "usercheath" }
class CMAVOIScroller { name "ScrollerHandler_Speed" }
class CZMGUIRoot { name "Zarmin Gui Root"
  class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
    class CMAVOGUIPage { name "rest_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "rest_item" } }
    class CMAVOGUIPage { name "opt_cheat_page" eventtarget "cheath" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "opt_cheat_page_slab"
)";
  for (int i = 1; i <= 6; ++i) s += CheatSwitch("opt_cheat_but" + std::to_string(i), leaveOut);
  s += R"(} }
    class CMAVOGUIPage { name "opt_cheatuser_page" eventtarget "usercheath" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "opt_cheat_page_slab2"
)";
  s += CheatSwitch("opt_cheat_but23", leaveOut);
  // The scroller's item is not a toggle, so CheatSwitch cannot build it and the leave-out check is
  // repeated here.
  if (leaveOut != "speed_but1") {
    s += "class CMAVOGUI { name \"speed_but1\" eventtarget \"ScrollerHandler_Speed\" rectposition 0, 0, 200, 32 }\n";
  }
  s += CheatSwitch("opt_cheat_but21", leaveOut) + CheatSwitch("opt_cheat_but22", leaveOut) + "} } } }\n";
  return s;
}

class PageCheatsTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    Load(CheatsScript());
  }
  // Each script declares its own game status, so the pointer is fetched again after every read;
  // one kept from an earlier load must not be used.
  void Load(const std::string& script) {
    ReadFresh(script);
    status = CZMGameStatus::Get();
  }
  void Show(const char* page, const char* item) {
    SwitchPage(page, item);
    Frames(6);
  }
  void ShowUser() { Show("opt_cheatuser_page", "opt_cheat_but21"); }
  // Leaving for a page without a handler is what makes the cheat pages write their values back, so
  // stored flags and speed are checked only after this.
  void Hide() {
    SwitchPage("rest_page", "rest_item");
    Frames(2);
  }
  bool Look(const char* name) { return Named<CMAVOGUIAutoIcon>(name)->looks.selected != 0; }
  void Click(const char* name) { SendGUIEvent(Named(name), MAVO_GUI_CLICK); }
  CMAVOIScroller* Speed() { return Named<CMAVOIScroller>("ScrollerHandler_Speed"); }
  // An unset link can have a null c_str, which must not be used to build a std::string; it is
  // returned as empty text.
  std::string TrackTo(const char* name, u32 direction) {
    return Named<CMAVOGUI>(name)->trackto[direction].c_str() != nullptr
               ? Named<CMAVOGUI>(name)->trackto[direction].c_str()
               : "";
  }

  CZMGameStatus* status = nullptr;
};

TEST_F(PageCheatsTest, CheatsPageShowsFlagsAndWritesAllSixOnHide) {
  // Flags count from 0 and switch names from 1, so cheats[0] and cheats[3] belong to
  // opt_cheat_but1 and opt_cheat_but4.
  status->cheats[0] = 1;
  status->cheats[3] = 1;
  Show("opt_cheat_page", "opt_cheat_but1");
  const bool looks[6] = {true, false, false, true, false, false};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Look(("opt_cheat_but" + std::to_string(i + 1)).c_str()), looks[i]) << i;
  }
  // Switch 3 goes on and switch 1 goes off, while switch 4 stays on untouched; hiding then gives
  // 0, 0, 1, 1, 0, 0.
  Click("opt_cheat_but3");
  Click("opt_cheat_but1");
  EXPECT_EQ(status->cheats[2], 0u) << "flags change only on hide";
  EXPECT_EQ(status->cheats[0], 1u);
  Hide();
  const u32 flags[6] = {0, 0, 1, 1, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(status->cheats[i], flags[i]) << i;
  EXPECT_EQ(status->unsavedChanges, 0u);
}

TEST_F(PageCheatsTest, GameSpeedFollowsTheScrollerOnlyWithTheSpeedCheat) {
  struct Case {
    const char* what;
    f32 kept;
    u32 flag8;
    f32 shown;
    // A negative value marks no move because 0 is a real scroller position, tested in its own row.
    f32 moveTo;  // < 0: untouched
    f32 stored;
  } cases[] = {
      {"normal speed", 1.0f, 1, 33.0f, -1.0f, 1.0f},      {"scroller at 0", 1.0f, 1, 33.0f, 0.0f, 0.1f},
      {"next visit of 0.1", 0.1f, 1, 3.0f, -1.0f, 0.1f},  {"scroller at 100", 1.0f, 1, 33.0f, 100.0f, 100.0f / 33.0f},
      {"58 steps", 1.0f, 1, 33.0f, 58.0f, 58.0f / 33.0f}, {"speed cheat off", 2.0f, 0, 66.0f, 80.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Factor and flag must be set before the page is shown, since the scroller takes its position
    // from them then. With the cheat off, 2.0 still shows as 66, but hiding stores 1.0 whatever
    // the scroller says.
    status->speedFactor = c.kept;
    status->cheats[8] = c.flag8;
    ShowUser();
    EXPECT_EQ(Speed()->value, c.shown);
    if (c.moveTo >= 0.0f) Speed()->SetValue(c.moveTo);
    Hide();
    EXPECT_FLOAT_EQ(status->speedFactor, c.stored);
  }
}

TEST_F(PageCheatsTest, SpeedSwitchLinksTheScrollerAtOnceAndTheFlagWaitsForHide) {
  status->cheats[8] = 0;
  ShowUser();
  // Both directions are checked because the scroller is linked in by changing two neighbours: the
  // way down from switch 23 and the way up from switch 21.
  EXPECT_EQ(TrackTo("opt_cheat_but23", MAVO_GUI_DOWN), "opt_cheat_but21");
  EXPECT_EQ(TrackTo("opt_cheat_but21", MAVO_GUI_UP), "opt_cheat_but23");
  Click("opt_cheat_but23");
  EXPECT_EQ(TrackTo("opt_cheat_but23", MAVO_GUI_DOWN), "speed_but1");
  EXPECT_EQ(TrackTo("opt_cheat_but21", MAVO_GUI_UP), "speed_but1");
  EXPECT_EQ(status->cheats[8], 0u);
  Click("opt_cheat_but23");
  EXPECT_EQ(TrackTo("opt_cheat_but23", MAVO_GUI_DOWN), "opt_cheat_but21");
  EXPECT_EQ(TrackTo("opt_cheat_but21", MAVO_GUI_UP), "opt_cheat_but23");
  // The first two clicks cancel out, so this third one leaves the switch on for hiding to store.
  Click("opt_cheat_but23");
  Hide();
  EXPECT_EQ(status->cheats[8], 1u);
  // Shown with the flag on, the scroller is in the path from the start.
  ShowUser();
  EXPECT_EQ(TrackTo("opt_cheat_but23", MAVO_GUI_DOWN), "speed_but1");
}

TEST_F(PageCheatsTest, MissingSwitchOrScrollerKeepsItsValue) {
  struct Case {
    const char* leaveOut;
    const char* page;
    const char* item;
    // The index of the flag that must survive: switch 2 belongs to cheats[1] and switch 22 to
    // cheats[9]. The scroller row uses cheats[8], the speed cheat, whose own switch is present.
    u32 flag;
  } cases[] = {
      {"opt_cheat_but2", "opt_cheat_page", "opt_cheat_but1", 1},
      {"opt_cheat_but22", "opt_cheatuser_page", "opt_cheat_but21", 9},
      {"speed_but1", "opt_cheatuser_page", "opt_cheat_but21", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leaveOut);
    Load(CheatsScript(c.leaveOut));
    status->cheats[c.flag] = 1;
    status->speedFactor = 1.5f;
    Show(c.page, c.item);
    Hide();
    EXPECT_EQ(status->cheats[c.flag], 1u);
    // The factor stays 1.5 in two rows: the first never shows the user cheats page, and the last
    // has the speed cheat on but no scroller to read. In the middle row the speed cheat is off, so
    // hiding resets the factor to 1.0.
    EXPECT_FLOAT_EQ(status->speedFactor, c.flag == 8 || std::string(c.page) == "opt_cheat_page" ? 1.5f : 1.0f);
  }
}

}  // namespace
