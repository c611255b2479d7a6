// The window kit's bars: where SetPosition puts the position and the thumb
// for both modes (and for ranges with nothing to divide by), clicks and
// drags on a bar, and the bar entry's value, text, drag and focus.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/Gui/MAVOCompBar.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "window_kit_support.h"

namespace {

// Drives the window kit's bar and bar entry by writing their fields, calling SetPosition or
// SetValue, and sending click, drag and navigation events straight to the parts. A position is
// turned into the thumb's percentages at once, but screen rectangles follow only after Layout, so
// tests that read pixels or send pointer events lay out first. Sliding a thumb goes the other way:
// pixels are scaled by the bar's length and its range. Tests that build several bars in a loop
// delete each holder before the next, because the holder is looked up by name.
class CompBarTest : public guitest::KitTest {
 protected:
  // A bar along the right edge of a 50 x 200 item at (100, 100): the bar
  // is as tall as the item.
  CMAVOCompBar* MakeBar() {
    Read(R"(class CMAVOGUI { name "barholder" rectposition 100, 100, 50, 200 })");
    return static_cast<CMAVOCompBar*>(CMAVOCompBar::Create(Named<CMAVOGUI>("barholder")));
  }
  // A point-mode entry 300 x 24 at (20, 20).
  CMAVOCompBarEntry* MakeEntry(f32 min, f32 max) {
    // The fields below are written directly, so tests call SetValue afterwards to bring the thumb
    // and the text in line with them.
    auto* entry = static_cast<CMAVOCompBarEntry*>(CMAVOCompBarEntry::Create(root));
    entry->alignarea = 0;
    // The width matters to the drag test, which turns pixels into value by dividing by 300.
    entry->rectposition = CMAVOGUIArea(20.0f, 20.0f, 300.0f, 24.0f);
    entry->mode = MAVO_BAR_POINT;
    entry->min = min;
    entry->max = max;
    return entry;
  }
};

TEST_F(CompBarTest, SetPositionClampsAndPlacesTheThumb) {
  // Fills the end column of the point rows. NaN equals nothing, not even itself, so comparing it
  // by mistake would fail instead of passing unnoticed.
  const f32 nan = std::nanf("");
  const struct {
    const char* what;
    s32 mode;
    f32 min, max, page, v;
    f32 position, start, end, page2;  // end: range mode only
  } cases[] = {
      {"range, past the last page", MAVO_BAR_RANGE, 0, 100, 30, 90, 70, 70, 100, 30},
      {"range, below min", MAVO_BAR_RANGE, 0, 100, 30, -5, 0, 0, 30, 30},
      {"range, a page longer than the range", MAVO_BAR_RANGE, 0, 100, 150, 50, 0, 0, 100, 100},
      {"point, at max", MAVO_BAR_POINT, 0, 255, 10, 255, 255, 100, nan, 10},
      {"point, half way", MAVO_BAR_POINT, 0, 255, 10, 127.5f, 127.5f, 50, nan, 10},
      {"point, above max", MAVO_BAR_POINT, 0, 255, 10, 300, 255, 100, nan, 10},
      {"range, min = max", MAVO_BAR_RANGE, 5, 5, 10, 50, 5, 0, 0, 10},
      {"range, min above max", MAVO_BAR_RANGE, 10, 2, 10, 50, 10, 0, 0, 10},
      {"point, min = max", MAVO_BAR_POINT, 5, 5, 10, 50, 5, 0, nan, 10},
      {"point, min above max", MAVO_BAR_POINT, 10, 2, 10, 3, 10, 0, nan, 10},
  };
  for (const auto& c : cases) {
    CMAVOCompBar* bar = MakeBar();
    bar->mode = c.mode;
    bar->min = c.min;
    bar->max = c.max;
    bar->page = c.page;
    // Called after mode, range and page are set, since the clamp depends on all of them. In range
    // mode the position stops one page short of max: 90 with page 30 on 0 to 100 gives 70, and the
    // thumb spans 70 to 100.
    bar->SetPosition(c.v);
    Layout();
    EXPECT_EQ(bar->position, c.position) << c.what;
    // A page longer than the range is cut to it (150 becomes 100), while a bar with no range keeps
    // its page of 10.
    EXPECT_EQ(bar->page, c.page2) << c.what;
    const CMAVOGUIRect& p = bar->thumb->rectpercent;
    EXPECT_EQ(p.top, c.start) << c.what;
    EXPECT_EQ(p.left, 50.0f) << c.what;
    // The thumb on the 200 high bar: from 2 x start to 2 x end in range
    // mode, 10 high and centred on 2 x start in point mode.
    const CMAVOGUIArea thumb = Within(bar->thumb, bar);
    if (c.mode == MAVO_BAR_RANGE) {
      EXPECT_EQ(p.bottom, c.end) << c.what;
      EXPECT_EQ(bar->thumb->alignarea, 0x31000u) << c.what;
      EXPECT_EQ(thumb.y, 2.0f * c.start) << c.what;
      // With no range start and end are both 0, yet the thumb is still expected to be 1 high, not
      // 0.
      EXPECT_EQ(thumb.h, std::max(1.0f, 2.0f * (c.end - c.start))) << c.what;
    } else {
      EXPECT_EQ(bar->thumb->alignarea, 0x3000u) << c.what;
      EXPECT_EQ(thumb.y, 2.0f * c.start - 5.0f) << c.what;
    }
    // Dividing by max - min when both are equal could yield NaN. Bottom and right are not compared
    // in point mode, so this loop is what covers them there.
    for (f32 value : {p.left, p.right, p.top, p.bottom, bar->thumb->screenRect.y, bar->thumb->screenRect.h}) {
      EXPECT_FALSE(std::isnan(value)) << c.what;
    }
    delete Named<CMAVOGUI>("barholder");
  }
}

// Mode, min and max are left as the bar was created: range mode over 0 to 100, so position 50 with
// page 25 spans 50 to 75 along x. Only percentages are read, so no Layout is needed.
TEST_F(CompBarTest, HorizontalThumbsMoveAlongX) {
  CMAVOCompBar* bar = MakeBar();
  bar->orientation = 2;
  bar->page = 25;
  bar->SetPosition(50);
  EXPECT_EQ(bar->thumb->alignarea, 0xE000u);
  EXPECT_EQ(bar->thumb->rectpercent.left, 50.0f);
  EXPECT_EQ(bar->thumb->rectpercent.right, 75.0f);
  EXPECT_EQ(bar->thumb->rectpercent.top, 50.0f);
  bar->mode = MAVO_BAR_POINT;
  bar->SetPosition(20);
  EXPECT_EQ(bar->thumb->alignarea, 0x3000u);
  EXPECT_EQ(bar->thumb->rectpercent.left, 20.0f);
  EXPECT_EQ(bar->thumb->rectpercent.top, 50.0f);
}

TEST_F(CompBarTest, ClicksStepHalfAPageTowardsThemAndDragsMoveByTheirLength) {
  CMAVOCompBar* bar = MakeBar();
  bar->page = 20;
  // Each click and drag starts again from 40, so one step's result does not carry into the next.
  // Layout is needed because the click is compared with the thumb's place on screen.
  const auto reset = [this, bar] {
    bar->SetPosition(40);
    Layout();
  };
  reset();
  // The thumb's top: 40 % of 200 below the bar's.
  const f32 thumbY = bar->screenRect.y + 80.0f;
  ASSERT_EQ(bar->thumb->screenRect.y, thumbY);
  // Half of page 20 is 10, so 40 becomes 30 or 50. Only a pointer strictly above the thumb's top
  // steps back; the top itself counts as forward, as does a point past the thumb's lower end at
  // 120.
  const struct {
    const char* what;
    f32 pointerY;
    f32 want;
  } clicks[] = {
      {"above the thumb", thumbY - 1.0f, 30}, {"at the thumb's top", thumbY, 50}, {"below it", thumbY + 50, 50}};
  for (const auto& c : clicks) {
    reset();
    CMAVOGUIEvent click(bar, MAVO_GUI_CLICK);
    click.pointerY = c.pointerY;
    EXPECT_EQ(CMAVOGUI::SendEvent(bar, bar, &click), 0) << c.what;
    EXPECT_EQ(bar->position, c.want) << c.what;
  }
  // A drag of the thumb or its grip: 10 down on a bar 200 high, range 100.
  auto* grip = static_cast<CMAVOGUI*>(bar->thumb->First());
  ASSERT_NE(grip, nullptr);
  for (CMAVOGUI* part : {static_cast<CMAVOGUI*>(bar->thumb), grip}) {
    reset();
    CMAVOGUIEvent drag(part, MAVO_GUI_DRAG);
    drag.deltaY = 10.0f;
    EXPECT_EQ(CMAVOGUI::SendEvent(part, part, &drag), 0);
    // 10 of 200 pixels is 5 % of the range of 100, so 40 becomes 45.
    EXPECT_EQ(bar->position, 45.0f);
    // The event is sent to the part but leaves naming the bar, so owners further up see which bar
    // moved.
    EXPECT_EQ(drag.item, bar);
  }
}

// With min above max the position is held at min, 10. The click lies well below the thumb and the
// drag is a quarter of the bar, so either would move a bar that had a range.
TEST_F(CompBarTest, ABarWithoutARangeIgnoresClicksAndDrags) {
  CMAVOCompBar* bar = MakeBar();
  bar->min = 10;
  bar->max = 2;
  bar->SetPosition(5);
  Layout();
  CMAVOGUIEvent click(bar, MAVO_GUI_CLICK);
  click.pointerY = bar->screenRect.y + 150.0f;
  CMAVOGUI::SendEvent(bar, bar, &click);
  CMAVOGUIEvent drag(bar->thumb, MAVO_GUI_DRAG);
  drag.deltaY = 50.0f;
  CMAVOGUI::SendEvent(bar->thumb, bar->thumb, &drag);
  EXPECT_EQ(bar->position, 10.0f);
  EXPECT_EQ(bar->thumb->rectpercent.top, 0.0f);
}

TEST_F(CompBarTest, TheEntryShowsTheValueItStoresAndWidensWithoutTheClampFlag) {
  // Without the clamp flag a value above max raises max: 150 on 0 to 100 makes max 150 and puts
  // the thumb at 100 %. With the flag the value is cut to 100 instead. The text has four decimals
  // below 10 and one from there on, with a line break at the end.
  const struct {
    const char* what;
    s32 mode;
    u32 clamp;
    f32 v;
    f32 value, max, thumb;
    const char* text;  // null: the placeholder stays
  } cases[] = {
      {"widened", MAVO_BAR_POINT, 0, 150, 150, 150, 100, "150.0\n"},
      {"below 10", MAVO_BAR_POINT, 0, 2.5f, 2.5f, 100, 2.5f, "2.5000\n"},
      {"clamped", MAVO_BAR_POINT, 1, 150, 100, 100, 100, "100.0\n"},
      {"range mode ignores it", MAVO_BAR_RANGE, 0, 50, 0, 100, 0, nullptr},
  };
  for (const auto& c : cases) {
    CMAVOCompBarEntry* entry = MakeEntry(0, 100);
    entry->mode = c.mode;
    entry->SetValue(c.clamp, c.v);
    EXPECT_EQ(entry->value, c.value) << c.what;
    EXPECT_EQ(entry->max, c.max) << c.what;
    EXPECT_EQ(entry->thumb->rectpercent.left, c.thumb) << c.what;
    if (c.text != nullptr) {
      EXPECT_STREQ(entry->text->GetText(), c.text) << c.what;
      EXPECT_EQ(entry->thumb->alignarea, 0x3000u) << c.what;
    } else {
      // In range mode SetValue leaves the text untouched, so the 127 letters the entry was created
      // with are still there.
      EXPECT_EQ(std::string(entry->text->GetText()), std::string(127, 'a')) << c.what;
    }
    delete entry;
  }
}

// The value asked for, 50, gives way to min, and the thumb rests at 0 % because there is no range
// to take a share of.
TEST_F(CompBarTest, AnEntryWithoutARangeKeepsItsValueAtMin) {
  CMAVOCompBarEntry* entry = MakeEntry(5, 5);
  entry->SetValue(1, 50);
  EXPECT_EQ(entry->value, 5.0f);
  EXPECT_EQ(entry->thumb->rectpercent.left, 0.0f);
  EXPECT_STREQ(entry->text->GetText(), "5.0000\n");
}

TEST_F(CompBarTest, DraggingTheEntrysThumbMovesTheValueAndAClickTakesTheFocus) {
  CMAVOCompBarEntry* entry = MakeEntry(0, 255);
  entry->SetValue(1, 0);
  // The drag is scaled by the entry's width on screen, which is known only after this.
  Layout();
  ASSERT_EQ(entry->screenRect.w, 300.0f);
  CMAVOGUIEvent drag(entry->thumb, MAVO_GUI_DRAG);
  drag.deltaX = 30.0f;
  EXPECT_EQ(CMAVOGUI::SendEvent(entry->thumb, entry->thumb, &drag), 0);
  // 30 of 300 pixels is a tenth of the range of 255, so the value rises from 0 to 25.5.
  EXPECT_FLOAT_EQ(entry->value, 25.5f);
  EXPECT_STREQ(entry->text->GetText(), "25.5\n");
  EXPECT_EQ(drag.item, entry);

  // The drag just made has not taken the focus; only the click below does, and it goes to the
  // entry, not to the thumb that was clicked.
  EXPECT_EQ(root->GetFocused(), nullptr);
  CMAVOGUIEvent click(entry->thumb, MAVO_GUI_CLICK);
  EXPECT_EQ(CMAVOGUI::SendEvent(entry->thumb, entry->thumb, &click), 0);
  EXPECT_EQ(root->GetFocused(), entry);
  // A click carries no delta: the value stays.
  EXPECT_FLOAT_EQ(entry->value, 25.5f);
}

// A bar steps only as a horizontal slider with a range: a vertical one, a
// scroll bar (range mode) and a slider without a range keep their positions.
TEST_F(CompBarTest, OnlyAHorizontalSliderWithARangeStepsWhenAFocusMoveReachesNothing) {
  const struct {
    const char* what;
    s32 orientation, mode;
    f32 min, max, position;
  } cases[] = {
      {"horizontal slider", 2, MAVO_BAR_POINT, 0, 100, 5},
      {"vertical slider", MAVO_BAR_VERTICAL, MAVO_BAR_POINT, 0, 100, 0},
      {"scroll bar", 2, MAVO_BAR_RANGE, 0, 100, 0},
      {"no range", 2, MAVO_BAR_POINT, 10, 10, 10},
  };
  for (const auto& c : cases) {
    CMAVOCompBar* bar = MakeBar();
    bar->orientation = c.orientation;
    bar->mode = c.mode;
    bar->min = c.min;
    bar->max = c.max;
    // Starting at min leaves room for a step to the right, so an unchanged position shows that the
    // move was ignored and not merely clamped at max.
    bar->SetPosition(c.min);
    CMAVOGUIEvent right(bar, MAVO_GUI_NAVIGATED);
    right.parameter = MAVO_GUI_RIGHT;
    right.firstObject = bar;
    // Null says the focus move found no item to go to, which is the case in which a slider steps.
    right.secondObject = nullptr;
    CMAVOGUI::SendEvent(bar, bar, &right);
    EXPECT_EQ(bar->position, c.position) << c.what;
    // A move that reached another item is no step.
    CMAVOGUIEvent reached(bar, MAVO_GUI_NAVIGATED);
    reached.parameter = MAVO_GUI_RIGHT;
    reached.firstObject = bar;
    // Any item here marks the move as having arrived. The horizontal slider must therefore stay at
    // 5 and not go on to 10.
    reached.secondObject = bar;
    CMAVOGUI::SendEvent(bar, bar, &reached);
    EXPECT_EQ(bar->position, c.position) << c.what;
    delete Named<CMAVOGUI>("barholder");
  }
}

}  // namespace
