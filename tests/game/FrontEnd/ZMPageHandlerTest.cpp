// The page handler: the page protocol end to end over a page switch of three
// pages (slide-in, confirmed choice, back, back disabled, two slid items,
// the pad hand-over), the page change that matches nothing, the sounds and
// the helpers.
#include "game/FrontEnd/ZMPageHandler.h"

#include <algorithm>

#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/interface/MAVOIScroller.h"
#include "engine/interface/MAVOISlider.h"
#include "tests/game/FrontEnd/frontend_test_support.h"

namespace {

using frontendtest::CTestPageHandler;
using frontendtest::FrontEndTest;

// Pages pa, pb and pc with the handlers ha, hb and hc. pb's bar drives the
// scroller "vol", pc's window "c_win" the slider "sl".
const char* const kPageMenu = R"(
class CMAVOIScroller { name "vol" }
class CMAVOISlider { name "sl" }
class CTestPageHandler { name "ha" }
class CTestPageHandler { name "hb" }
class CTestPageHandler { name "hc" }
class CMAVOGUIRoot { name "gui"
  class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
    class CMAVOGUIPage { name "pa" eventtarget "ha" rectposition 0, 0, 640, 480
      class CMAVOGUIAutoText { name "ha_item" rectposition 10, 10, 100, 20 switch "pb", "b_bar" }
      class CMAVOGUIAutoText { name "ha_extra" rectposition 10, 50, 100, 20 }
      class CMAVOGUI { name "plain" rectposition 10, 90, 100, 20 }
      class CMAVOGUIAutoIcon { name "btn_frame" rectposition 10, 130, 100, 20 selected 4, 1.0, 0.0, 0.0, 1.0
        class CMAVOGUIAutoIcon { name "btn" rectposition 0, 0, 100, 20 selected 4, 1.0, 0.0, 0.0, 1.0 } }
      class CMAVOGUIAutoIcon { name "lone_btn" rectposition 10, 170, 100, 20 selected 4, 1.0, 0.0, 0.0, 1.0 }
    }
    class CMAVOGUIPage { name "pb" eventtarget "hb" rectposition 0, 0, 640, 480
      class CMAVOGUIAutoText { name "hb_item" rectposition 200, 10, 100, 20 }
      class CMAVOGUI { name "b_bar" rectposition 200, 100, 200, 20 eventtarget "vol"
        class CMAVOGUI { name "scroller" rectposition 0, 0, 10, 20 alignarea align_percent_left
                         rectpercent 50, 0, 0, 0 } }
    }
    class CMAVOGUIPage { name "pc" eventtarget "hc" rectposition 0, 0, 640, 480
      class CMAVOGUIAutoText { name "hc_item" rectposition 400, 10, 100, 20 }
      class CMAVOGUI { name "c_win" eventtarget "sl" rectposition 400, 40, 100, 100
        class CMAVOGUI { name "slider_slab"
          class CMAVOGUI { rectposition 0, 0, 100, 40 } class CMAVOGUI { rectposition 0, 0, 100, 40 }
          class CMAVOGUI { rectposition 0, 0, 100, 40 } class CMAVOGUI { rectposition 0, 0, 100, 40 } } }
    }
  }
}
)";

// The trace hook is a plain function pointer and cannot capture the fixture, so the lines go into
// a function-local static. It outlives each test, which is why SetUp clears it.
std::vector<std::string>& TraceLines() {
  static std::vector<std::string> lines;
  return lines;
}
// rfind with start position 0 can match only at the very beginning, so this is a prefix test.
// Lines such as "gui page shown" are dropped, which lets a test compare the whole list exactly.
void KeepPageTrace(const char* line) {
  const std::string text = line;
  if (text.rfind("gui pad", 0) == 0 || text.rfind("gui page asked", 0) == 0) TraceLines().push_back(text);
}

// Brings every test to the same start: pa shown, its slide-in over, ha_item as the item asked for,
// and the event log and trace empty. The handlers write to the shared log, and the tests read it
// through Log().
class PageHandlerTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    Read(kPageMenu);
    root = Named<CMAVOGUIRoot>("gui");
    sw = Named<CMAVOGUIPageSwitch>("sw");
    ha = Handler("ha");
    hb = Handler("hb");
    hc = Handler("hc");
    // A screen pass has to come before the first switch, because the pointer is placed from the
    // rectangle that the previous pass gave the item.
    root->Update();
    root->UpdateScreenRect();
    Switch("pa", "ha_item");
    // The slide-in of pa ends.
    Frames(6);
    // Opening pa has already logged "ha in". Without this clearing, the first Log() of each test
    // would include it.
    frontendtest::Log().clear();
    TraceLines().clear();
  }
  CTestPageHandler* Handler(const char* n) { return Named<CTestPageHandler>(n); }
  void Switch(const char* page, const char* item) {
    const CMAVOString p(page), i(item);
    sw->SwitchTo(&p, &i);
  }
  // Gives "-" for a hidden page as well as for none, so a loop waiting for a page name ends only
  // once that page is visible.
  std::string Current() {
    CMAVOGUI* page = sw->GetCurrentPage();
    return page != nullptr && page->IsVisible() ? page->name.c_str() : "-";
  }
  std::string Focused() {
    CMAVOGUI* item = sw->GetCurrentItem();
    return item != nullptr ? item->name.c_str() : "-";
  }
  // Whether the pointer stands on the item, give or take the last frame of
  // its slide: the pointer goes to the centre the previous screen pass
  // gave the item.
  bool PointerOn(const char* item) {
    CMAVOGUI* i = Named(item);
    // An item whose screen rectangle is 10, 10, 100, 20 accepts x from 2 to 118 and y from 2 to
    // 38.
    const f32 slack = 8.0f;
    return root->pointerX >= i->screenRect.x - slack && root->pointerX <= i->screenRect.x + i->screenRect.w + slack &&
           root->pointerY >= i->screenRect.y - slack && root->pointerY <= i->screenRect.y + i->screenRect.h + slack;
  }
  // Sends a GUI event from the item upwards, as the root does.
  void SendFrom(const char* item, s32 code) {
    CMAVOGUI* i = Named(item);
    // The event lives on the stack and is handled before SendEvent returns, so the tests can check
    // sounds, log and pad state right after this call without running a frame.
    CMAVOGUIEvent event(i, code);
    CMAVOGUI::SendEvent(i, i, &event);
  }
  // Runs frames until the pad is back (at most 20); the frames run.
  int UntilPadBack() {
    for (int i = 1; i <= 20; ++i) {
      Frame();
      if (root->inputEnabled != 0) return i;
    }
    return -1;
  }
  // Reading also empties the log, so each check sees only what was added since the one before. A
  // bare call serves to throw earlier entries away.
  std::string Log() {
    std::string out;
    for (const std::string& e : frontendtest::Log()) out += (out.empty() ? "" : ", ") + e;
    frontendtest::Log().clear();
    return out;
  }

  CMAVOGUIRoot* root = nullptr;
  CMAVOGUIPageSwitch* sw = nullptr;
  CTestPageHandler* ha = nullptr;
  CTestPageHandler* hb = nullptr;
  CTestPageHandler* hc = nullptr;
};

TEST_F(PageHandlerTest, PageShownStartsThePerFrameStageFromTheNextFrameAndHiddenStopsIt) {
  EXPECT_EQ(hb->frames, 0);
  EXPECT_EQ(hb->enablestage, 0);
  Switch("pb", "hb_item");
  // No frame has run since the switch, so the handler is told of its page inside SwitchTo itself.
  EXPECT_EQ(Log(), "hb in");
  EXPECT_EQ(hb->shown, 1u);
  EXPECT_EQ(ha->shown, 0u);
  EXPECT_EQ(hb->frames, 0) << "not inside the event";
  // ha has been running frames since SetUp showed pa, so its count is not 0. The check below is
  // that it stops growing, not that it is empty.
  const int haFrames = ha->frames;
  Frames(2);
  EXPECT_EQ(hb->frames, 2);
  EXPECT_EQ(ha->frames, haFrames) << "hidden";
  EXPECT_EQ(ha->enablestage, 0);
}

TEST_F(PageHandlerTest, AConfirmedChoiceSlidesOutThenShowsAndFocusesTheNextPageAndGivesThePadBack) {
  // Hooked up only after SetUp, so the opening switch to pa leaves nothing in the trace compared
  // below.
  MAVOGetGUIHooks().trace = KeepPageTrace;
  auto* scroller = Named<CMAVOIScroller>("vol");
  // The next page comes from the control's own switch entry in the menu text, here "pb" and
  // "b_bar". The first argument names the item to return to.
  ha->SetNextPageFromControl("ha_item", Named("ha_item"));
  ha->SlideOut(-1);
  EXPECT_EQ(Log(), "ha out -1");
  EXPECT_EQ(ha->GetNextPage(), Named("pb"));
  EXPECT_EQ(ha->GetNextFocusItem(), Named("b_bar"));
  // The pad goes off and the pointer and focus are dropped within SlideOut, before any frame runs,
  // so no input can reach the page that is leaving.
  EXPECT_EQ(root->inputEnabled, 0u);
  EXPECT_EQ(root->pointerX, 0.0f);
  EXPECT_EQ(root->pointerY, 0.0f);
  EXPECT_EQ(root->GetFocused(), nullptr);

  // The pad stays off through the slide-out, the switch and the slide-in.
  bool switched = false;
  int frames = 0;
  // Leaves the loop after the frame that turns the pad on, with frames holding the number of
  // frames run. The limit of 20 keeps a lost pad from hanging the test.
  for (; frames < 20 && root->inputEnabled == 0; ++frames) {
    Frame();
    // True once only, in the frame where pb first becomes visible. The slide-in is then still
    // running, which leaves time to disturb the scroller before the pad returns.
    if (!switched && Current() == "pb") {
      switched = true;
      EXPECT_EQ(Log(), "hb in");
      EXPECT_EQ(Focused(), "b_bar");
      // The scroller's value changes behind its slab's back: the pad's
      // return sets it again.
      scroller->value = 30.0f;
    }
    if (switched && root->inputEnabled == 0) {
      // Together with the loop condition this shows that the pad is not kept off longer than
      // needed: no frame may have the slide finished and the pad still off.
      EXPECT_NE(Named("hb_item")->transition, nullptr) << "the slide-in has ended";
    }
  }
  ASSERT_TRUE(switched);
  EXPECT_EQ(root->inputEnabled, 1u);
  EXPECT_GE(frames, 9) << "two slides of 0.5 s, the second starting in the frame the first ends";
  EXPECT_TRUE(PointerOn("b_bar"));
  // The slab stood at 50 and the value was changed to 30 without moving it, so 30 here can only
  // come from the refresh done when the pad returns.
  EXPECT_EQ(Named("scroller")->rectpercent.left, 30.0f);
  // The forward change pushed one history entry holding the return item. Going back below uses it
  // up, which is why the length ends at 0.
  EXPECT_EQ(sw->GetHistoryLength(), 1u);
  EXPECT_EQ(std::string(sw->GetHistory()->item.c_str()), "ha_item");
  const std::vector<std::string> trace = {"gui pad off \"ha\"", "gui page asked \"pb\"", "gui pad on \"hb\""};
  // The handler of the page being left takes the pad and the handler of the page being shown
  // returns it, so the two pad lines carry different names.
  EXPECT_EQ(TraceLines(), trace);

  // Back: slides out with -2 and returns through the history onto the
  // return item.
  SendFrom("hb_item", MAVO_GUI_BACK);
  EXPECT_EQ(Log(), "hb out -2");
  EXPECT_EQ(frontendtest::ClickSounds(), 1);
  EXPECT_EQ(root->inputEnabled, 0u);
  EXPECT_GT(UntilPadBack(), 0);
  EXPECT_EQ(Log(), "ha in");
  EXPECT_EQ(Current(), "pa");
  EXPECT_EQ(Focused(), "ha_item");
  EXPECT_TRUE(PointerOn("ha_item"));
  EXPECT_EQ(sw->GetHistoryLength(), 0u);
}

TEST_F(PageHandlerTest, ASliderOnTheFocusedItemIsSelectedAgainWhenThePadComesBack) {
  auto* slider = Named<CMAVOISlider>("sl");
  ha->SetNextPageByName("ha_item", "pc", "c_win");
  ha->SlideOut(-1);
  // Stops in the frame where pc appears, before the pad is back, so the slider can still be
  // disturbed ahead of the refresh.
  for (int i = 0; i < 20 && Current() != "pc"; ++i) Frame();
  ASSERT_EQ(Current(), "pc");
  slider->selected = 2;
  // Moving the slab away makes sure that the final -98 is computed anew from the selection and is
  // not a leftover position.
  Named("slider_slab")->rectposition.y = 0.0f;
  EXPECT_GT(UntilPadBack(), 0);
  EXPECT_EQ(slider->selected, 2);
  // Centred on item 2: 50 - (2 x 64 + 20).
  EXPECT_EQ(Named("slider_slab")->rectposition.y, -98.0f);
}

TEST_F(PageHandlerTest, WithBackDisabledBackDoesNothing) {
  ha->backEnabled = 0;
  SendFrom("ha_item", MAVO_GUI_BACK);
  // Enough frames for a slide to end, as 6 suffice in SetUp, so a page change that was merely
  // delayed would still be noticed.
  Frames(8);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(frontendtest::ClickSounds(), 0);
  EXPECT_EQ(root->inputEnabled, 1u);
  EXPECT_EQ(Current(), "pa");
}

TEST_F(PageHandlerTest, OfTwoSlidItemsOnlyTheTaggedOneChangesPages) {
  // Makes the test handler slide ha_extra along with ha_item.
  ha->second = true;
  ha->SetNextPageByName("ha_item", "pb", "hb_item");
  ha->SlideOut(-1);
  // The untagged item ends first.
  Named("ha_extra")->transition->duration = 0.25f;
  // The shortened slide is over after these frames while the 0.5 s slide of the tagged item still
  // runs. A handler that reacted to any finished slide would have left pa by now.
  Frames(4);
  EXPECT_EQ(Named("ha_extra")->transition, nullptr);
  EXPECT_EQ(Current(), "pa");
  EXPECT_GT(UntilPadBack(), 0);
  EXPECT_EQ(Log(), "ha out -1, hb in");
  EXPECT_EQ(Current(), "pb");
  // One entry, together with a single "hb in", shows that the two finished slides did not cause
  // two page changes.
  EXPECT_EQ(sw->GetHistoryLength(), 1u);
}

// A request that changes no page gives the pad back at once and slides the
// page in again, naming what it missed once.
TEST_F(PageHandlerTest, APageChangeThatMatchesNothingLeavesThePageShownAndThePadOn) {
  struct Case {
    const char* what;
    void (*request)(CTestPageHandler*);
    // The name expected in the report. It is null for the row whose page change does succeed,
    // which also skips the checks that pa stays.
    const char* named;
    const char* log;
  };
  // The lambdas capture nothing, so they convert to the plain function pointer in Case and take
  // the handler as an argument. In the third row only the return item is unknown; the page is
  // found, so hb comes in.
  const Case cases[] = {
      {"back with an empty history",
       [](CTestPageHandler* h) {
         h->SetNextPage(static_cast<CMAVOGUI*>(h->FindChild("ha_item")));
         h->SlideOut(-2);
       },
       "pa", "ha out -2, ha in"},
      {"next page is not a page",
       [](CTestPageHandler* h) {
         h->SetNextPageByName("ha_item", "plain", nullptr);
         h->SlideOut(-1);
       },
       "plain", "ha out -1, ha in"},
      {"return item names nothing",
       [](CTestPageHandler* h) {
         h->SetNextPageByName("no_such_item", "pb", nullptr);
         h->SlideOut(-1);
       },
       nullptr, "ha out -1, hb in"},
      {"next page names nothing",
       [](CTestPageHandler* h) {
         h->SetNextPageByName("ha_item", "no_such_page", nullptr);
         h->SlideOut(-1);
       },
       "no_such_page", "ha out -1, ha in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row needs pa shown and at rest, and the third row ends on pb. The Log() call below then
    // discards what this switch logged.
    Switch("pa", "ha_item");
    Frames(6);
    Log();
    auto* handler = Handler("ha");
    ::testing::internal::CaptureStderr();
    c.request(handler);
    const int frames = UntilPadBack();
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_GT(frames, 0);
    EXPECT_EQ(Log(), c.log);
    if (c.named != nullptr) {
      EXPECT_EQ(Current(), "pa");
      // The quotes are part of the search, so a longer name that merely contains the expected one
      // does not count.
      EXPECT_NE(report.find(std::string("\"") + c.named + "\""), std::string::npos) << report;
      EXPECT_EQ(handler->shown, 1u);
    }
  }
  // Named once: the same failing request again says nothing.
  Switch("pa", "ha_item");
  Frames(6);
  ::testing::internal::CaptureStderr();
  // Repeats the request of the last row, so this part depends on the loop having already reported
  // "no_such_page".
  ha->SetNextPageByName("ha_item", "no_such_page", nullptr);
  ha->SlideOut(-1);
  EXPECT_GT(UntilPadBack(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(PageHandlerTest, ClicksAndFocusMovesBetweenTwoItemsPlayTheirSounds) {
  SendFrom("ha_item", MAVO_GUI_CLICK);
  EXPECT_EQ(frontendtest::ClickSounds(), 1);
  EXPECT_EQ(frontendtest::HoverSounds(), 0);

  CMAVOGUI* a = Named("ha_item");
  CMAVOGUI* b = Named("ha_extra");
  struct Move {
    s32 direction;
    CMAVOGUI* from;
    CMAVOGUI* to;
    int hover;
  };
  // Directions 0 to 3 between two different items play the hover sound. As an unsigned number -1
  // becomes 4294967295, far above 3, so it falls outside just as 5 does.
  const Move moves[] = {
      {0, a, b, 1},       {1, b, a, 1}, {2, a, b, 1}, {3, b, a, 1}, {1, a, a, 0},  // onto the same item
      {5, a, b, 0},                                                                // the page switch's jump
      {-1, a, b, 0},                                                               // compared unsigned
      {3, a, nullptr, 0},                                                          // one item missing
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.direction);
    // HoverSounds returns a reference to the counter, so it can be reset here and each row is
    // judged on its own.
    frontendtest::HoverSounds() = 0;
    CMAVOGUIEvent event(a, MAVO_GUI_NAVIGATED);
    event.parameter = m.direction;
    event.firstObject = m.from;
    event.secondObject = m.to;
    // The event starts at a in every row; the items that decide about the sound are the two stored
    // in the event.
    CMAVOGUI::SendEvent(a, a, &event);
    EXPECT_EQ(frontendtest::HoverSounds(), m.hover);
  }
  // Still the one from the click at the start, so no focus move plays the click sound.
  EXPECT_EQ(frontendtest::ClickSounds(), 1);
}

TEST_F(PageHandlerTest, HelpersGiveNothingForANameThatMatchesNothing) {
  CMAVOGUI* page = Named("pa");
  const std::string rect = std::to_string(Named("plain")->rectposition.x);
  EXPECT_EQ(ha->SlideObject("zz"), nullptr);
  EXPECT_EQ(ha->FindChild("zz"), nullptr);
  EXPECT_EQ(ha->FindChild("hb_item"), nullptr) << "another page";
  EXPECT_EQ(ha->FindChild("plain"), Named("plain"));
  EXPECT_EQ(ha->GetScrollerValue(page, "zz"), 0.0f);
  // vol is found although pb's bar uses it and pa is passed, so controls are not limited to the
  // given page. FindChild is, as the hb_item check shows.
  EXPECT_EQ(ha->GetScrollerValue(page, "vol"), 50.0f);
  EXPECT_EQ(ha->GetSliderSelection(page, "zz"), 0);
  EXPECT_EQ(ha->GetButtonState(page, "zz"), 0);
  EXPECT_EQ(ha->GetButtonState(page, "plain"), 0) << "not an auto icon";
  // These calls must do nothing for unknown names. The empty tracktoName and vol still at 50
  // afterwards show that neither the name nor the 70 was stored.
  ha->SetButtonState(page, "zz", 1);
  ha->SetScrollerValue(page, "zz", "zz", 70);
  ha->SetSliderSelection(page, "zz", "zz", 2.0f);
  ha->ShowObject("zz", 0);
  ha->SetFocusName(root, "zz");
  EXPECT_EQ(root->tracktoName.Length(), 0u);
  ha->SetFocusName(root, "plain");
  EXPECT_EQ(std::string(root->tracktoName.c_str()), "plain");
  EXPECT_EQ(Named<CMAVOIScroller>("vol")->value, 50.0f);

  // A handler that has seen no GUI event knows no page and no root.
  auto* fresh =
      static_cast<CTestPageHandler*>(CMAVOKelSystem::Get()->CreateObject(CTestPageHandler::ms_classId, holder));
  EXPECT_EQ(fresh->FindChild("plain"), nullptr);
  // pb is found even though this handler knows no page, so page names are not looked up below the
  // handler's own page.
  fresh->SetNextPageByName("ha_item", "pb", nullptr);
  EXPECT_EQ(root->inputEnabled, 1u) << "no root to hand the pad over";
  EXPECT_EQ(fresh->GetNextPage(), Named("pb"));
}

TEST_F(PageHandlerTest, HelpersSetControlsButtonsAndNextPages) {
  // The scroller, never bound, learns its item from event 0 first.
  auto* scroller = Named<CMAVOIScroller>("vol");
  ASSERT_EQ(scroller->GetItem(), nullptr);
  // One call must bind the scroller to b_bar, set its value and move the slab, in spite of the
  // scroller having no item yet.
  ha->SetScrollerValue(Named("pb"), "b_bar", "vol", 70);
  EXPECT_EQ(scroller->GetItem(), Named("b_bar"));
  EXPECT_EQ(scroller->value, 70.0f);
  EXPECT_EQ(Named("scroller")->rectpercent.left, 70.0f);
  // The fraction is cut off, not rounded: 2.9 selects item 2.
  ha->SetSliderSelection(Named("pc"), "c_win", "sl", 2.9f);
  EXPECT_EQ(Named<CMAVOISlider>("sl")->selected, 2);
  EXPECT_EQ(ha->GetSliderSelection(nullptr, "sl"), 2);

  // Button states: the item and its parent.
  CMAVOGUI* page = Named("pa");
  // btn lies inside btn_frame and both are auto icons, so one call sets the state of both.
  ha->SetButtonState(page, "btn", 1);
  EXPECT_EQ(ha->GetButtonState(page, "btn"), 1);
  EXPECT_EQ(ha->GetButtonState(page, "btn_frame"), 1);
  // An item of another class, or a parent that is no auto icon: only that
  // step is skipped, and named once.
  ::testing::internal::CaptureStderr();
  ha->SetButtonState(page, "plain", 1);
  ha->SetButtonState(page, "lone_btn", 1);
  ha->SetButtonState(page, "lone_btn", 0);
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ha->GetButtonState(page, "lone_btn"), 0);
  EXPECT_NE(report.find("\"plain\""), std::string::npos) << report;
  // Three calls leave exactly two lines, so a miss that was already reported is not printed again.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 2) << report;

  // A control of another class keeps the earlier next page.
  ha->SetNextPageByName("ha_item", "pb", "hb_item");
  // plain has no switch entry, so only the return item changes; pb and hb_item stay from the call
  // before.
  ha->SetNextPageFromControl("ha_extra", Named("plain"));
  EXPECT_EQ(ha->GetReturnItem(), Named("ha_extra"));
  EXPECT_EQ(ha->GetNextPage(), Named("pb"));
  EXPECT_EQ(ha->GetNextFocusItem(), Named("hb_item"));
  // This form sets the return item and clears both targets, which suits going back, where the
  // history supplies the page.
  ha->SetNextPage(Named("plain"));
  EXPECT_EQ(ha->GetReturnItem(), Named("plain"));
  EXPECT_EQ(ha->GetNextPage(), nullptr);
  EXPECT_EQ(ha->GetNextFocusItem(), nullptr);
}

TEST_F(PageHandlerTest, ANullFocusNameFocusesThePageOrTheItemItRemembers) {
  struct Case {
    const char* remembered;
    const char* focused;
  };
  for (const Case& c : {Case{"", "pb"}, Case{"hb_item", "hb_item"}}) {
    SCOPED_TRACE(c.focused);
    Switch("pa", "ha_item");
    Frames(6);
    // Set anew on each pass and before the slide-out, because the value is needed when pb is
    // shown.
    Named<CMAVOGUIPage>("pb")->rememberedItem = CMAVOString(c.remembered);
    ha->SetNextPageByName("ha_item", "pb", nullptr);
    // A null name makes the page itself the focus item. Only when the page is shown is this
    // narrowed to the remembered item: "" leaves the focus on pb, "hb_item" moves it there.
    EXPECT_EQ(ha->GetNextFocusItem(), Named("pb"));
    ha->SlideOut(-1);
    EXPECT_GT(UntilPadBack(), 0);
    EXPECT_EQ(Current(), "pb");
    EXPECT_EQ(Focused(), c.focused);
  }
}

TEST_F(PageHandlerTest, SlideObjectCapturesTheLayoutAtBothEndsAndReplacesAnEarlierTransition) {
  CMAVOGUI* item = Named("ha_extra");
  // Differs from the 10 in the menu text, so the captured 33 proves that the current layout is
  // read.
  item->rectposition.x = 33.0f;
  CMAVOGUITransition* first = ha->SlideObject("ha_extra");
  ASSERT_NE(first, nullptr);
  // Spoils the first transition's end position. The second one still ending at 33 shows that it is
  // taken from the item and not from the transition it replaces.
  first->toRectPosition.x = 99.0f;
  CMAVOGUITransition* second = ha->SlideObject("ha_extra");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(item->transition, second);
  EXPECT_EQ(second->owner, item);
  EXPECT_EQ(second->fromRectPosition.x, 33.0f);
  EXPECT_EQ(second->toRectPosition.x, 33.0f);
  EXPECT_EQ(second->tag, 0);

  // Hidden right after: out of sight until the transition runs.
  second->duration = 0.5f;
  ha->ShowObject("ha_extra", 0);
  EXPECT_FALSE(item->IsVisible());
  // A single frame of the running transition makes the item visible again, so hiding it right
  // after SlideObject only bridges the time until then.
  Frame();
  EXPECT_TRUE(item->IsVisible());
}

}  // namespace
