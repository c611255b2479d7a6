// The slider: selection clamping, the layout of a list that fits, the
// glide of one that does not, the fade zones, wrap at both ends, the
// odd-count middle case, navigation without wrap, the arrows, and binding
// after the window died.
#include "engine/interface/MAVOISlider.h"

#include <algorithm>
#include <optional>

#include "engine/Gui/MAVOGUIHooks.h"
#include "tests/engine/Gui/gui_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

// File-scope because the sound hook is a plain function, which cannot reach the fixture's members;
// SetUp zeroes it so each test counts from 0.
int g_sounds = 0;
void CountSliderSound(MAVOGUISoundKind) { ++g_sounds; }

class SliderTest : public guitest::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    g_sounds = 0;
    // The guard has to take the hook table before the next line puts the counting function into
    // it; TearDown drops the guard first, ahead of the objects.
    guiHooks.emplace(MAVOGetGUIHooks());
    MAVOGetGUIHooks().sound = CountSliderSound;
    holder = CMAVOKelScript::Create(guitest::Root());
    Read("class CTestTarget { name \"rt\" }", holder);
    // Events that travel up to the root go on to the object named "rt", which is how the slider's
    // value events end up in the log as "rt:24(win)".
    root->eventtarget = CMAVOString("rt");
  }
  void TearDown() override {
    guiHooks.reset();
    delete holder;
    GuiTest::TearDown();
  }
  // A window of length 400 (at 100, 40) with n items of length 40 and the
  // arrows; the slider is bound to it.
  CMAVOISlider* Make(int n, const std::string& settings, bool vertical = true) {
    Read("class CMAVOISlider { name \"sl\" " + settings + " }", holder);
    std::string items;
    for (int i = 0; i < n; ++i) {
      items += "class CMAVOGUI { name \"i" + std::to_string(i) + "\" rectposition 0, 0, " +
               (vertical ? "100, 40" : "40, 30") + " } ";
    }
    Read(std::string("class CMAVOGUI { name \"win\" eventtarget \"sl\" rectposition 100, 40, ") +
         (vertical ? "100, 400" : "400, 30") +
         " class CMAVOGUI { name \"arrow_u\" } class CMAVOGUI { name \"arrow_d\" }"
         " class CMAVOGUI { name \"slider_slab\" " +
         items + "} }");
    Layout();
    // The window's eventtarget names the slider, so this event is what introduces the window to
    // it. It comes after Layout() so that the rectangles are already worked out when the slider
    // first uses them.
    Send(MAVO_GUI_PRESET);
    return static_cast<CMAVOISlider*>(holder->FindByName(CMAVOString("sl")));
  }
  void Send(s32 code, s32 parameter = 0, const char* from = "win") {
    CMAVOGUI* item = Named<CMAVOGUI>(from);
    CMAVOGUIEvent event(item, code);
    event.parameter = parameter;
    CMAVOGUI::SendEvent(item, item, &event);
  }
  // Counts over the whole log, so the result is a running total until a test clears the log.
  int ValueEvents() {
    return static_cast<int>(std::count(guitest::Log().begin(), guitest::Log().end(), std::string("rt:24(win)")));
  }
  CMAVOGUI* Slab() { return Named<CMAVOGUI>("slider_slab"); }

  CMAVOKel* holder = nullptr;
  std::optional<zmtest::HooksGuard<MAVOGUIHooks>> guiHooks;
};

TEST_F(SliderTest, SetSelectionClampsAndGetItemStopsAtTheEnds) {
  CMAVOISlider* s = Make(20, "");
  // With 20 items the valid indices are 0 to 19: 20, one past the end, falls back to 19 just as 25
  // does, and -3 rises to 0.
  const struct {
    s32 n;
    s32 selected;
  } cases[] = {{-3, 0}, {7, 7}, {20, 19}, {25, 19}};
  for (const auto& c : cases) {
    s->SetSelection(c.n);
    EXPECT_EQ(s->selected, c.selected) << c.n;
  }
  EXPECT_EQ(s->GetItem(0), Named<CMAVOGUI>("i0"));
  EXPECT_EQ(s->GetItem(19), Named<CMAVOGUI>("i19"));
  EXPECT_EQ(s->GetItem(20), nullptr);
  EXPECT_EQ(s->GetItem(-1), nullptr);
  // A list that does not fit is snapped to centre the selection at once.
  s->SetSelection(3);
  // 200 is half the window's 400 and 20 is half an item. Item 3 has its centre at 3 * 64 + 20 =
  // 212 in the slab, so the slab goes to 200 - 212 = -12. The cast mirrors a snap to whole units.
  EXPECT_EQ(Slab()->rectposition.y, static_cast<f32>(static_cast<s32>(200.0f - (3 * 64.0f + 20.0f))));
}

TEST_F(SliderTest, AListThatFitsIsPlacedByTheSlabAlignment) {
  const struct {
    const char* settings;
    bool vertical;
    f32 slab;
  } cases[] = {
      {"slab_align 4", true, 0.0f},
      {"slab_align 8", true, 208.0f},
      {"slab_align 2", true, 116.0f},
      {"settings 0, 64, 0.25, 0 slab_align 4", false, 116.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    CMAVOISlider* s = Make(3, c.settings, c.vertical);
    EXPECT_EQ(s->vertical, c.vertical ? 1u : 0u);
    // 1 means at rest: a list that fits is placed in one call, without a glide.
    EXPECT_EQ(s->Layout(), 1);
    EXPECT_EQ(c.vertical ? Slab()->rectposition.y : Slab()->rectposition.x, c.slab);
    for (int i = 0; i < 3; ++i) {
      CMAVOGUI* item = s->GetItem(i);
      EXPECT_EQ(c.vertical ? item->rectposition.y : item->rectposition.x, 64.0f * i);
      EXPECT_EQ(item->flag & MAVO_GUI_OWN_ALPHA, 0);
      EXPECT_TRUE(item->IsVisible());
    }
    // The next round makes objects with the same names, and the lookups go by name, so the old
    // window and slider must be gone first.
    delete Named<CMAVOGUI>("win");
    delete s;
  }
}

TEST_F(SliderTest, ALongListGlidesAnEighthAFrameToRestInBothOrientations) {
  for (bool vertical : {true, false}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    CMAVOISlider* s = Make(20, vertical ? "" : "settings 0, 64, 0.25, 0", vertical);
    s->SetSelection(0);
    // A reference into the slab itself, so it follows each Layout() call; it dangles once the
    // window is deleted at the end of the round.
    f32& slab = vertical ? Slab()->rectposition.y : Slab()->rectposition.x;
    EXPECT_EQ(slab, 180.0f);
    // Unlike SetSelection, SelectItem leaves the slab where it is and lets later Layout() calls
    // move it. The way is 180 - (-140) = 320, so the first frame moves 40, to 140.
    s->SelectItem(5);
    const f32 target = 200.0f - (5 * 64.0f + 20.0f);
    f32 expected = 180.0f;
    int frames = 0;
    int rest = 0;
    while (rest == 0 && frames < 500) {
      // The same arithmetic in the same order as the expected glide, which is what allows the
      // exact comparison below. Rest is reported on the frame whose step is under 0.01, when less
      // than 0.08 was left; hence the tolerance after the loop. The limit of 500 frames ends the
      // loop if rest is not reported.
      const f32 d = (expected - target) * 0.125f;
      expected -= d;
      rest = s->Layout();
      ++frames;
      ASSERT_EQ(slab, expected);
      EXPECT_EQ(rest, (d > -0.01f && d < 0.01f) ? 1 : 0);
    }
    EXPECT_EQ(rest, 1);
    EXPECT_NEAR(slab, target, 0.08f);
    delete Named<CMAVOGUI>("win");
    delete s;
  }
}

TEST_F(SliderTest, ItemsFadeOverOneFadeLengthAtEachEndOfTheWindow) {
  // Spacing 100, fade 100, first item 40: the zones end at 80 and 280.
  CMAVOISlider* s = Make(7, "settings 1, 100, 0.25, 0 fixed 0");
  const struct {
    f32 slab;
    int item;
    f32 alpha;  // -1: own alpha off
    bool visible;
  } cases[] = {
      {-120.0f, 0, 0.0f, false},  // beyond a whole fade length
      {-120.0f, 1, 0.0f, true},   // exactly one fade length: alpha 0, still shown
      {-120.0f, 2, -1.0f, true},  // exactly at the zone's edge: its own alpha
      {-120.0f, 4, -1.0f, true}, {-120.0f, 5, 0.0f, true}, {-120.0f, 6, 0.0f, false},
      {-70.0f, 1, 0.5f, true},   {-70.0f, 4, 0.5f, true},  {-70.0f, 5, 0.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.slab) + " item " + std::to_string(c.item));
    // The places come from the slab's laid-out position.
    Slab()->layoutRect.y = c.slab;
    s->Layout();
    CMAVOGUI* item = s->GetItem(c.item);
    if (c.alpha < 0.0f) {
      EXPECT_EQ(item->flag & MAVO_GUI_OWN_ALPHA, 0);
    } else {
      EXPECT_NE(item->flag & MAVO_GUI_OWN_ALPHA, 0);
      EXPECT_NEAR(item->alpha, c.alpha, 1e-5f);
    }
    EXPECT_EQ(item->IsVisible(), c.visible);
  }
  // Without a fade length there are no fade zones.
  s->fade = 0.0f;
  Slab()->layoutRect.y = -120.0f;
  s->Layout();
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(s->GetItem(i)->flag & MAVO_GUI_OWN_ALPHA, 0) << i;
    EXPECT_TRUE(s->GetItem(i)->IsVisible()) << i;
  }
}

TEST_F(SliderTest, WrapCarriesTheSelectionRoundBothEndsAndGlidesOneStep) {
  CMAVOISlider* s = Make(8, "wrap 1");
  // Down from the last item.
  s->SetSelection(7);
  const f32 atLast = Slab()->rectposition.y;
  guitest::Log().clear();
  Send(MAVO_GUI_NAVIGATED, MAVO_GUI_DOWN);
  EXPECT_EQ(s->selected, 0);
  EXPECT_EQ(g_sounds, 1);
  EXPECT_EQ(ValueEvents(), 1);
  const f32 t0 = 200.0f - 20.0f;
  // The slab jumps by one whole list length, 8 * 64 = 512, from -268 to 244, so that item 0 is one
  // spacing from its target of 180 rather than 448 away. The event itself runs one glide step: 244
  // - 64 / 8 = 236.
  const f32 shifted = atLast + 8 * 64.0f;
  EXPECT_EQ(Slab()->rectposition.y, shifted - (shifted - t0) * 0.125f);
  EXPECT_EQ(shifted - t0, 64.0f);
  // Items 4 .. 7 wait above the selection.
  const f32 slots[] = {0, 1, 2, 3, -4, -3, -2, -1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s->GetItem(i)->rectposition.y, slots[i] * 64.0f) << i;
  // Up from the first item.
  s->SetSelection(0);
  const f32 atFirst = Slab()->rectposition.y;
  Send(MAVO_GUI_NAVIGATED, MAVO_GUI_UP);
  EXPECT_EQ(s->selected, 7);
  // The mirror case: 180 - 512 = -332, 64 short of item 7's target of -268, and one step brings it
  // to -324.
  const f32 back = atFirst - 8 * 64.0f;
  const f32 t7 = 200.0f - (7 * 64.0f + 20.0f);
  EXPECT_EQ(back - t7, -64.0f);
  EXPECT_EQ(Slab()->rectposition.y, back - (back - t7) * 0.125f);
}

TEST_F(SliderTest, AnOddWrappedListWithTheMiddleSelectedFillsNeighbouringSlots) {
  CMAVOISlider* s = Make(5, "settings 1, 100, 0.25, 0 wrap 1");
  s->SelectItem(2);
  s->Layout();
  std::vector<f32> slots;
  for (int i = 0; i < 5; ++i) slots.push_back(s->GetItem(i)->rectposition.y / 100.0f);
  // Sorted because the claim is that the five slots are consecutive, with no gap and no two items
  // sharing one, whichever item lands where.
  std::sort(slots.begin(), slots.end());
  for (int i = 1; i < 5; ++i) EXPECT_EQ(slots[i], slots[i - 1] + 1.0f);
  EXPECT_EQ(s->GetItem(2)->rectposition.y, 200.0f);
}

TEST_F(SliderTest, WithoutWrapTheEndsHoldSilentlyAndTheArrowsFollowTheSelection) {
  CMAVOISlider* s = Make(4, "");
  Send(MAVO_GUI_POINTER_ENTERED);
  EXPECT_EQ(s->enablestage, MAVO_PRESTAGE1);
  const struct {
    s32 direction;
    s32 selected;
    int sounds;
    bool up;
    bool down;
  } steps[] = {
      {MAVO_GUI_UP, 0, 0, false, true},  {MAVO_GUI_DOWN, 1, 1, true, true},  {MAVO_GUI_LEFT, 1, 1, true, true},
      {MAVO_GUI_DOWN, 2, 2, true, true}, {MAVO_GUI_DOWN, 3, 3, true, false}, {MAVO_GUI_DOWN, 3, 3, true, false},
  };
  int events = 0;
  for (const auto& step : steps) {
    Send(MAVO_GUI_NAVIGATED, step.direction);
    s->Layout();
    EXPECT_EQ(s->selected, step.selected);
    EXPECT_EQ(g_sounds, step.sounds);
    EXPECT_EQ(ValueEvents(), ++events);
    EXPECT_EQ(Named<CMAVOGUI>("arrow_u")->IsVisible(), step.up);
    EXPECT_EQ(Named<CMAVOGUI>("arrow_d")->IsVisible(), step.down);
  }
  // Leaving hides both arrows; the slider idles once the layout rests.
  Send(MAVO_GUI_POINTER_LEFT);
  EXPECT_FALSE(Named<CMAVOGUI>("arrow_u")->IsVisible());
  EXPECT_FALSE(Named<CMAVOGUI>("arrow_d")->IsVisible());
  EXPECT_EQ(s->left, 1u);
  // With the pointer gone and a list that fits, the layout rests at once, so a single stage call
  // switches the stage off.
  s->PreStage1(0);
  EXPECT_EQ(s->enablestage, 0);
}

TEST_F(SliderTest, ASliderWhoseWindowDiedBindsToTheNextSender) {
  CMAVOISlider* s = Make(3, "");
  EXPECT_EQ(s->GetWindow(), Named<CMAVOGUI>("win"));
  EXPECT_EQ(s->GetSlab(), Slab());
  delete Named<CMAVOGUI>("win");
  EXPECT_EQ(s->GetWindow(), nullptr);
  EXPECT_EQ(s->GetSlab(), nullptr);
  EXPECT_EQ(s->Layout(), 0);
  Send(MAVO_GUI_NAVIGATED, MAVO_GUI_DOWN, "gui");  // no sender: stays unbound
  // This window has no "slider_slab" child, so the slider binds to it but finds no slab and no
  // items, and Down leaves the selection at 0.
  Read("class CMAVOGUI { name \"w2\" eventtarget \"sl\" rectposition 0, 0, 100, 400 }");
  Send(MAVO_GUI_NAVIGATED, MAVO_GUI_DOWN, "w2");
  EXPECT_EQ(s->GetWindow(), Named<CMAVOGUI>("w2"));
  EXPECT_EQ(s->GetSlab(), nullptr);
  EXPECT_EQ(s->selected, 0);
}

}  // namespace
