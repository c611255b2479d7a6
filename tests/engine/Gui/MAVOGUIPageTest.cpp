// Pages and the page switch: the event order of a switch and the item it
// focuses, clicks on switching buttons, go-to-page and back with the
// remembered items, the bounded history, enabling pages, "default" and the
// write-back of a whole page tree.
#include "engine/Gui/MAVOGUIPage.h"

#include "engine/Gui/MAVOGUIAutoText.h"
#include "gui_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

using guitest::CTestTarget;
using guitest::GuiTest;

// Three full-screen pages a, b and c under the switch "sw", whose event
// target "log" records every event that reaches the switch.
const char* const kMenu = R"(
class CTestTarget { name "log" }
class CMAVOGUIPageSwitch { name "sw" eventtarget "log" rectposition 0, 0, 640, 480
  class CMAVOGUIPage { name "a" rectposition 0, 0, 640, 480
    class CMAVOGUIAutoText { name "a1" rectposition 10, 10, 100, 20 switch "b", "b2" }
    class CMAVOGUIAutoIcon { name "a2" rectposition 10, 50, 100, 20 switch "c", "" }
    class CTestAutoText { name "a3" rectposition 10, 90, 100, 20 switch "b", "b2" }
    class CTestItem { name "a4" rectposition 10, 130, 100, 20 }
  }
  class CMAVOGUIPage { name "b" rectposition 0, 0, 640, 480
    class CTestItem { name "b1" rectposition 200, 10, 100, 20 }
    class CTestItem { name "b2" rectposition 200, 50, 100, 40 }
  }
  class CMAVOGUIPage { name "c" rectposition 0, 0, 640, 480
    class CTestItem { name "c1" rectposition 400, 10, 100, 20 }
  }
}
)";

class PageTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    Read(kMenu);
    sw = Named<CMAVOGUIPageSwitch>("sw");
    Frame();
    guitest::Log().clear();
  }
  CMAVOGUIPage* Page(const char* name) { return Named<CMAVOGUIPage>(name); }
  // The names of the shown pages, in child order.
  std::string Shown() {
    std::string out;
    for (const char* p : {"a", "b", "c"}) {
      if (Page(p)->IsVisible()) out += p;
    }
    return out;
  }
  // The events that reached the switch as "<code>(<item>)", pointer
  // movement left out; the log is emptied.
  std::string Took() {
    std::string out;
    for (const std::string& e : guitest::Log()) {
      if (e.rfind("log:", 0) != 0) continue;
      const std::string event = e.substr(4);
      if (event[0] >= '7' && event[0] <= '9' && event[1] == '(') continue;
      out += (out.empty() ? "" : " ") + event;
    }
    guitest::Log().clear();
    return out;
  }
  bool Switch(const char* page, const char* item) {
    const CMAVOString p(page ? page : ""), i(item ? item : "");
    return sw->SwitchTo(page ? &p : nullptr, item ? &i : nullptr);
  }
  int Send(CMAVOGUI* item, s32 code, CMAVOKel* first = nullptr, CMAVOKel* second = nullptr, s32 parameter = 1) {
    CMAVOGUIEvent event(item, code);
    event.parameter = parameter;
    event.firstObject = first;
    event.secondObject = second;
    return CMAVOGUI::SendEvent(item, item, &event);
  }
  std::string CurrentPage() { return guitest::NameOf(sw->GetCurrentPage()); }
  std::string CurrentItem() { return guitest::NameOf(sw->GetCurrentItem()); }
  // Whether the pointer stands on the item's centre (or up to a pixel short).
  bool PointerOn(const char* item) {
    CMAVOGUI* i = Named<CMAVOGUI>(item);
    const f32 cx = i->screenRect.x + i->screenRect.w * 0.5f, cy = i->screenRect.y + i->screenRect.h * 0.5f;
    return root->pointerX <= cx && root->pointerX >= cx - 1.0f && root->pointerY <= cy && root->pointerY >= cy - 1.0f;
  }

  CMAVOGUIPageSwitch* sw = nullptr;
};

TEST_F(PageTest, SwitchToHidesTheOthersAroundTheShownPageAndFocusesItsItem) {
  EXPECT_EQ(Shown(), "");
  struct Step {
    const char* page;
    const char* item;
    const char* remembered;  // set on the page before the switch (null: left)
    bool found;
    const char* events;
    const char* shown;
    const char* current;  // the current page after
    const char* focused;  // the current item after ("-" for none yet)
    bool pointer;         // the pointer moved onto it
  };
  const Step steps[] = {
      {"b", "b2", nullptr, true, "20(b) 11(b2)", "b", "b", "b2", true},
      // The item is not on c: found in the switch's subtree.
      {"c", "a1", nullptr, true, "21(b) 20(c) 11(a1)", "c", "c", "a1", false},
      // Pages after the shown one are hidden afterwards; the remembered
      // item wins over the given one.
      {"a", "a1", "a4", true, "20(a) 11(a4) 21(c)", "a", "a", "a4", true},
      // A remembered name that matches nothing focuses nothing.
      {"b", "b1", "zz", true, "21(a) 20(b)", "b", "b", "a4", true},
      // Showing the shown page again: event 20 again, nothing hidden.
      {"b", "b1", "b1", true, "20(b) 11(b1)", "b", "b", "b1", true},
      // An unknown page hides all and keeps the current page.
      {"q", "b1", nullptr, false, "21(b)", "", "b", "b1", true},
      // No page name: false at the first page, nothing changes.
      {nullptr, "b1", nullptr, false, "", "", "b", "b1", true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.page ? s.page : "(null)") + " " + s.events);
    if (s.remembered != nullptr) Page(s.page)->rememberedItem = CMAVOString(s.remembered);
    EXPECT_EQ(Switch(s.page, s.item), s.found);
    EXPECT_EQ(Took(), s.events);
    EXPECT_EQ(Shown(), s.shown);
    EXPECT_EQ(CurrentPage(), s.current);
    EXPECT_EQ(CurrentItem(), s.focused);
    if (std::string(s.shown) != "") {
      // The page's own quad is not drawn; its children are.
      EXPECT_EQ(Page(s.shown)->enablestage, 0);
      EXPECT_EQ(Page(s.shown)->propagatestage, MAVO_PRESTAGE2);
    }
    if (s.pointer) {
      EXPECT_TRUE(PointerOn(s.focused));
    }
  }
  // The focus event carries parameter 5 and the item as both objects.
  Switch("c", "c1");
  const CMAVOGUIEvent& focus = Named("c1")->events.back();
  EXPECT_EQ(focus.code, MAVO_GUI_NAVIGATED);
  EXPECT_EQ(focus.parameter, 5);
  EXPECT_EQ(focus.firstObject, Named("c1"));
  EXPECT_EQ(focus.secondObject, Named("c1"));
}

TEST_F(PageTest, ClicksOnExactSwitchingButtonsSwitchAndBackReturnsToTheClickedItem) {
  ASSERT_TRUE(Switch("a", nullptr));
  Took();
  struct Step {
    const char* what;
    const char* item;
    s32 code;
    int result;
    const char* shown;
    const char* remembered;  // on page a
    u32 history;
    const char* focused;
  };
  const Step steps[] = {
      // No target: only the remembered item.
      {"plain item", "a4", MAVO_GUI_CLICK, 0, "a", "a4", 0, "-"},
      {"derived auto text", "a3", MAVO_GUI_CLICK, 0, "a", "a3", 0, "-"},
      {"auto text", "a1", MAVO_GUI_CLICK, 0, "b", "a1", 1, "b2"},
      {"back", "b1", MAVO_GUI_BACK, 1, "a", "a1", 0, "a1"},
      // An icon whose switch names no item: c is shown, nothing focused.
      {"auto icon", "a2", MAVO_GUI_CLICK, 0, "c", "a2", 1, "a1"},
      {"back", "c1", MAVO_GUI_BACK, 1, "a", "a2", 0, "a2"},
      // An empty history is consumed and changes nothing else.
      {"back again", "a4", MAVO_GUI_BACK, 1, "a", "a4", 0, "a2"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(Send(Named<CMAVOGUI>(s.item), s.code), s.result);
    EXPECT_EQ(Shown(), s.shown);
    EXPECT_EQ(std::string(Page("a")->rememberedItem.c_str()), s.remembered);
    EXPECT_EQ(sw->GetHistoryLength(), s.history);
    EXPECT_EQ(CurrentItem(), s.focused);
  }
  // The click goes on bubbling past the switch to the root's target.
  Read("class CTestTarget { name \"rt\" }");
  root->eventtarget = CMAVOString("rt");
  guitest::Log().clear();
  Send(Named<CMAVOGUI>("a1"), MAVO_GUI_CLICK);
  const std::string log = guitest::Join(guitest::Log());
  // b remembers b1, the item used to go back from it.
  EXPECT_LT(log.find("log:11(b1)"), log.find("rt:3(a1)")) << log;
  EXPECT_NE(log.find("rt:3(a1)"), std::string::npos) << log;
}

TEST_F(PageTest, BackFocusesTheRememberedItemOverTheHistorysItem) {
  ASSERT_TRUE(Switch("a", nullptr));
  Send(Named<CMAVOGUI>("a1"), MAVO_GUI_CLICK);
  ASSERT_EQ(std::string(sw->GetHistory()->item.c_str()), "a1");
  Page("a")->rememberedItem = CMAVOString("a4");
  Send(Named<CMAVOGUI>("b2"), MAVO_GUI_BACK);
  EXPECT_EQ(CurrentItem(), "a4");
  EXPECT_TRUE(PointerOn("a4"));
  // Going forward again to b focuses what b remembered: the item used to go back.
  Send(Named<CMAVOGUI>("a4"), MAVO_GUI_GO_TO_PAGE, Page("b"));
  EXPECT_EQ(CurrentItem(), "b2");
}

TEST_F(PageTest, GoToPageFocusesTheSecondObjectOrThePageItself) {
  // Go-to-page without a current page pushes nothing.
  EXPECT_EQ(Send(Named<CMAVOGUI>("a4"), MAVO_GUI_GO_TO_PAGE, Page("c")), 0);
  EXPECT_EQ(Shown(), "c");
  EXPECT_EQ(CurrentItem(), "c");
  EXPECT_TRUE(PointerOn("c"));
  EXPECT_EQ(sw->GetHistoryLength(), 0u);
  EXPECT_EQ(Send(Named<CMAVOGUI>("c1"), MAVO_GUI_GO_TO_PAGE, Page("b"), Named("b2")), 0);
  EXPECT_EQ(CurrentItem(), "b2");
  ASSERT_EQ(sw->GetHistoryLength(), 1u);
  EXPECT_EQ(std::string(sw->GetHistory()->page.c_str()) + "/" + sw->GetHistory()->item.c_str(), "c/c1");
  // No first object (a page name that matched nothing): nothing but the
  // remembered item.
  Took();
  EXPECT_EQ(Send(Named<CMAVOGUI>("b1"), MAVO_GUI_GO_TO_PAGE), 0);
  EXPECT_EQ(Took(), "19(b1)");
  EXPECT_EQ(std::string(Page("b")->rememberedItem.c_str()), "b1");
  EXPECT_EQ(sw->GetHistoryLength(), 1u);
  EXPECT_EQ(Shown(), "b");
  // A click or back event without an item names nothing and pushes nothing.
  CMAVOGUIEvent orphan(nullptr, MAVO_GUI_CLICK);
  EXPECT_EQ(sw->OnEvent(&orphan), 0);
  EXPECT_EQ(std::string(Page("b")->rememberedItem.c_str()), "b1");
  EXPECT_EQ(sw->GetHistoryLength(), 1u);
}

TEST_F(PageTest, TheHistoryKeepsTheNewest64EntriesAndBackWalksThemInOrder) {
  ASSERT_TRUE(Switch("a", nullptr));
  // 70 forward switches, alternating between b and c, each from an item
  // named by its step.
  std::vector<std::string> from;
  for (int i = 0; i < 70; ++i) {
    CMAVOGUIPage* page = sw->GetCurrentPage();
    CMAVOGUI* item = static_cast<CMAVOGUI*>(page->First());
    item->name = CMAVOString(("s" + std::to_string(i)).c_str());
    from.push_back(std::string(page->name.c_str()) + "/s" + std::to_string(i));
    Send(item, MAVO_GUI_GO_TO_PAGE, Page(i % 2 == 0 ? "b" : "c"));
  }
  EXPECT_EQ(sw->GetHistoryLength(), CMAVOGUIPageSwitch::kHistoryLimit);
  u32 length = 0;
  for (const CMAVOGUIPageSwitch::HistoryEntry* e = sw->GetHistory(); e != nullptr; e = e->older) ++length;
  EXPECT_EQ(length, 64u);
  for (int i = 69; i >= 6; --i) {
    const CMAVOGUIPageSwitch::HistoryEntry* newest = sw->GetHistory();
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(std::string(newest->page.c_str()) + "/" + newest->item.c_str(), from[i]);
    EXPECT_EQ(Send(sw->GetCurrentPage(), MAVO_GUI_BACK), 1);
    EXPECT_EQ(CurrentPage(), from[i].substr(0, 1));
  }
  EXPECT_EQ(sw->GetHistory(), nullptr);
  EXPECT_EQ(sw->GetHistoryLength(), 0u);
}

TEST_F(PageTest, EnablingReplacesTheWholeFlagWordAndTheKeywordShowsThePage) {
  CMAVOGUIPage* b = Page("b");
  EXPECT_EQ(b->enabled, 0u);
  EXPECT_EQ(b->flag, MAVO_GUI_IGNORE_COLLISION);
  struct Step {
    bool enable;
    u16 before;
    u16 after;
  };
  const Step steps[] = {
      {true, MAVO_GUI_IGNORE_COLLISION | MAVO_GUI_TELL_SIBLINGS, 0},
      {true, MAVO_GUI_NO_HIT, MAVO_GUI_NO_HIT},  // no change: nothing
      {false, MAVO_GUI_NO_HIT | MAVO_GUI_OWN_ALPHA, MAVO_GUI_IGNORE_COLLISION},
  };
  for (const Step& s : steps) {
    b->flag = s.before;
    b->SetEnabled(s.enable);
    EXPECT_EQ(b->flag, s.after);
  }
  Read("enabled 1", Page("c"));
  EXPECT_EQ(Page("c")->enabled, 1u);
  EXPECT_EQ(Page("c")->flag, 0);
  EXPECT_TRUE(Page("c")->IsVisible());
  Read("enabled 0", Page("c"));
  EXPECT_EQ(Page("c")->flag, MAVO_GUI_IGNORE_COLLISION);
}

TEST_F(PageTest, TheTraceNamesEveryPageShownOrHidden) {
  std::vector<std::string>* lines = new std::vector<std::string>();
  static std::vector<std::string>* sink = nullptr;
  sink = lines;
  {
    const zmtest::HooksGuard<MAVOGUIHooks> traced(MAVOGetGUIHooks());
    MAVOGetGUIHooks().trace = [](const char* line) {
      if (std::string(line).rfind("gui page", 0) == 0) sink->push_back(line);
    };
    Switch("c", nullptr);
    Switch("a", nullptr);
  }
  EXPECT_EQ(guitest::Join(*lines), "gui page shown \"c\"|gui page shown \"a\"|gui page hidden \"c\"");
  delete lines;
}

class PageScriptTest : public GuiTest {};

TEST_F(PageScriptTest, DefaultSwitchesOnlyOnceItsPageExists) {
  Read(R"(class CMAVOGUIPageSwitch { name "sw" default "p", "i"
            class CMAVOGUIPage { name "p" class CTestItem { name "i" } } })");
  auto* sw = Named<CMAVOGUIPageSwitch>("sw");
  EXPECT_EQ(std::string(sw->defaultPage.c_str()) + "/" + sw->defaultItem.c_str(), "p/i");
  EXPECT_FALSE(Named<CMAVOGUIPage>("p")->IsVisible());
  EXPECT_EQ(sw->GetCurrentPage(), nullptr);
  Read(R"(default "p", "i")", sw);
  EXPECT_TRUE(Named<CMAVOGUIPage>("p")->IsVisible());
  EXPECT_EQ(sw->GetCurrentItem(), Named<CMAVOGUI>("i"));
}

// A "default" read before the root's first layout: the root lays its tree
// out first, so the pointer lands on the item inside an offset switch and
// the item under it is the one entered.
TEST_F(PageScriptTest, DefaultBeforeTheFirstLayoutPutsThePointerOnItsItem) {
  Read(R"(class CMAVOGUIPageSwitch { name "sw" rectposition 40, 30, 400, 300
            class CMAVOGUIPage { name "p" rectposition 0, 0, 400, 300
              class CTestItem { name "i" rectposition 250, 60, 100, 20 } }
            default "p", "i" })");
  auto* item = Named<CMAVOGUI>("i");
  EXPECT_EQ(item->screenRect.x, 290.0f);
  EXPECT_EQ(item->screenRect.y, 90.0f);
  EXPECT_EQ(root->pointerX, 340.0f);
  EXPECT_EQ(root->pointerY, 100.0f);
  EXPECT_EQ(root->GetUnderPointer(), item);
  // The first frame keeps it there.
  Frame();
  EXPECT_EQ(root->GetUnderPointer(), item);
  EXPECT_EQ(root->pointerX, 340.0f);
}

// A switch holding a page with one object of every GUI class writes its
// children first, then "default"; the text reads back into the same tree
// and writes again to the same text.
TEST_F(PageScriptTest, AWholePageTreeWritesBackToTheSameText) {
  Read(R"(class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
    class CMAVOGUIPage { name "p" rectposition 0, 0, 640, 480 enabled 1
      class CMAVOGUI { name "g" rectposition 1, 2, 3, 4 flag ignore_events }
      class CMAVOGUIPoly { name "poly" normal 4, 1, 0, 0, 1 alpha 1 }
      class CMAVOGUIFXPoly { name "fx" normal 0, 0, 1, 0, 1 }
      class CMAVOGUICamera { name "cv" }
      class CMAVOGUIText { name "t" }
      class CMAVOGUIPolyText { name "pt" normal 4, 1, 1, 1, 0.5 }
      class CMAVOGUIHoverText { name "h" normal 1, 1, 1, 1 hover 1, 0, 0, 1 toggle 1 disable 0 }
      class CMAVOGUIAutoText { name "at" normal 4, 1, 1, 1, 1 selected 4, 0, 1, 0, 1 toggle 1 radio 1
        disabled 4, 0, 0, 1, 1 disable 1 switch "q", "x" }
      class CMAVOGUIAutoIcon { name "ai" hover 4, 1, 0, 0, 1 switch "q", "" }
    }
    class CMAVOGUIPage { name "q" class CTestItem { name "x" } }
    default "p", "at" })");
  auto* sw = Named<CMAVOGUIPageSwitch>("sw");
  ASSERT_NE(sw, nullptr);
  const std::string first = guitest::WriteText(sw);
  // Children first, then default; the auto text's lines in their order.
  EXPECT_LT(first.find("class CMAVOGUIPage{"), first.find("default \"p\", \"at\""));
  EXPECT_EQ(first.find("class CMAVOGUIPage{"), first.rfind("class CMAVOGUIPage{", first.find("name \"p\"")));
  const size_t at = first.find("name \"at\"");
  const size_t toggle = first.find("toggle", at), selected = first.find("selected", at),
               disable = first.find("disable ", at), sw_ = first.find("switch", at);
  EXPECT_LT(toggle, selected);
  EXPECT_LT(selected, disable);
  EXPECT_LT(disable, sw_);
  EXPECT_EQ(first.find("radio", at), std::string::npos);
  // Written once: the writer does not add the children again.
  EXPECT_EQ(first.find("name \"at\""), first.rfind("name \"at\""));

  delete sw;
  Read(first);
  auto* again = Named<CMAVOGUIPageSwitch>("sw");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(guitest::WriteText(again), first);
  EXPECT_EQ(again->GetCurrentPage(), Named<CMAVOGUIPage>("p"));
}

}  // namespace
