// Windows and dialogs: the window's parts and where they stand, resizing,
// dragging, fading, closing, titles; the dialog's rows, their geometry and
// values, events through them, and bad rows.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/Gui/MAVOCompBar.h"
#include "engine/Gui/MAVOCompDialog.h"
#include "engine/Gui/MAVOCompListBox.h"
#include "engine/Gui/MAVOCompTextEntry.h"
#include "engine/Gui/MAVOGUICamera.h"
#include "engine/Gui/MAVOGUIHoverText.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/support/HooksGuard.h"
#include "window_kit_support.h"

namespace {

// A label of the kit's font: 18 high + line spacing 1.
constexpr f32 kDialogLabel = 19.0f;

class CompDialogTest : public guitest::KitTest {
 protected:
  // A window at (100, 50) under a logging item that covers the screen.
  template <class T = CMAVOCompDialogFrame>
  T* MakeWindow(const char* className, const std::string& body = "") {
    Read(std::string(R"(class CTestItem { name "desk" rectposition 0, 0, 640, 480
  class )") +
         className + R"( { name "win" rectposition 100, 50, 200, 200
)" + body +
         "\n} }");
    return static_cast<T*>(root->FindByName(CMAVOString("win")));
  }
  // Sends a drag of the item by (dx, dy); the delivery's answer.
  static int Drag(CMAVOGUI* item, f32 dx, f32 dy) {
    CMAVOGUIEvent drag(item, MAVO_GUI_DRAG);
    drag.deltaX = dx;
    drag.deltaY = dy;
    return CMAVOGUI::SendEvent(item, item, &drag);
  }
  static int Click(CMAVOGUI* item) {
    CMAVOGUIEvent click(item, MAVO_GUI_CLICK);
    click.parameter = 1;
    return CMAVOGUI::SendEvent(item, item, &click);
  }
  // The items of the class in the subtree, in pre-order.
  static std::vector<CMAVOGUI*> All(CMAVOKel* top, u32 classId) {
    std::vector<CMAVOGUI*> found;
    for (CMAVOKel* child = top->First(); child != nullptr; child = top->Next(child)) {
      if (child->IsA(classId)) found.push_back(static_cast<CMAVOGUI*>(child));
      for (CMAVOGUI* below : All(child, classId)) found.push_back(below);
    }
    return found;
  }
  static CMAVOGUI* Close(CMAVOCompDialogFrame* frame) {
    return static_cast<CMAVOGUI*>(frame->titleBar->FindById(MAVO_DIALOG_CLOSE_ID));
  }
};

TEST_F(CompDialogTest, TheBuiltWindowsPartsStandWhereTheyShould) {
  auto* win = MakeWindow("CMAVOCompDialogFrame", "title \"Kit\"");
  ASSERT_NE(win, nullptr);
  Layout();
  EXPECT_EQ(win->clientArea->screenRect, CMAVOGUIArea(101, 72, 198, 177));
  EXPECT_EQ(win->titleBar->screenRect, CMAVOGUIArea(101, 51, 198, 20));
  CMAVOGUI* close = Close(win);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->screenRect, CMAVOGUIArea(280, 52, 18, 18));
  // The close button, its inner part and its "X" share the close id; the
  // bar and the title the title id.
  CMAVOGUI* inner = static_cast<CMAVOGUI*>(close->FindChildById(MAVO_DIALOG_CLOSE_ID));
  ASSERT_NE(inner, nullptr);
  auto* x = static_cast<CMAVOGUIHoverText*>(inner->FindChildById(MAVO_DIALOG_CLOSE_ID));
  ASSERT_NE(x, nullptr);
  EXPECT_STREQ(x->GetText(), "X");
  EXPECT_EQ(win->titleBar->id, MAVO_DIALOG_TITLE_ID);
  ASSERT_NE(win->titleText, nullptr);
  EXPECT_EQ(win->titleText->id, MAVO_DIALOG_TITLE_ID);
  EXPECT_STREQ(win->titleText->GetText(), "Kit");
  // Only the "X" is hit by the pointer, not the button's quads.
  CMAVOGUI* hit = nullptr;
  root->HitTest(&hit, 289.0f, 61.0f);
  EXPECT_EQ(hit, x);
}

TEST_F(CompDialogTest, ResizableRaisesTheSizeAddsOneGripAndResizesWithinTheMinimum) {
  const struct {
    const char* what;
    const char* body;
    f32 dx, dy;
    f32 w, h;  // after the grip's drag
  } cases[] = {
      {"flags 3, shrunk past the minimum", "rectposition 100, 50, 100, 100 resizable 3, 150, 120", -500, -500, 150,
       120},
      {"flags 3, grown", "rectposition 100, 50, 100, 100 resizable 3, 150, 120", 20, 30, 170, 150},
      {"flags 1: the width only", "rectposition 100, 50, 100, 100 resizable 1, 150, 120", 20, 30, 170, 120},
      {"flags 2: the height only", "rectposition 100, 50, 100, 100 resizable 2, 150, 120", 20, 30, 150, 150},
      {"a second line adds no grip", "rectposition 100, 50, 100, 100 resizable 3, 150, 120 resizable 3, 160, 120", 0, 0,
       160, 120},
  };
  for (const auto& c : cases) {
    auto* win = MakeWindow("CMAVOCompDialogFrame", c.body);
    ASSERT_NE(win, nullptr) << c.what;
    // The close button, its inner part and one grip.
    EXPECT_EQ(All(win, CMAVOGUIAutoIcon::ms_classId).size(), 3u) << c.what;
    auto* grip = static_cast<CMAVOGUI*>(win->FindById(MAVO_DIALOG_GRIP_ID));
    ASSERT_NE(grip, nullptr) << c.what;
    EXPECT_EQ(grip->GetGUIParent(), win->clientArea) << c.what;
    EXPECT_EQ(Drag(grip, c.dx, c.dy), 0) << c.what;
    EXPECT_EQ(win->rectposition.w, c.w) << c.what;
    EXPECT_EQ(win->rectposition.h, c.h) << c.what;
    delete Named<CMAVOGUI>("desk");
  }
  // A drag of another item answers 0 and resizes nothing.
  auto* win = MakeWindow("CMAVOCompDialogFrame", "resizable 3, 150, 120");
  EXPECT_EQ(Drag(win->clientArea, 50, 50), 0);
  EXPECT_EQ(win->rectposition.w, 200.0f);
}

TEST_F(CompDialogTest, TheTitleBarDragsAndFadesTheWindowAndTheCloseButtonHidesIt) {
  auto* win = MakeWindow("CMAVOCompDialogFrame");
  Read(R"(class CMAVOGUIPoly { name "sibling" })", Named<CMAVOGUI>("desk"));
  auto* desk = Named<CMAVOGUI>("desk");
  ASSERT_NE(desk->Last(), win);
  // One step of (30, 40): 50 long, a quarter of the alpha; the window to
  // the front of its siblings, the drag handled.
  EXPECT_EQ(Drag(win->titleBar, 30, 40), 1);
  EXPECT_EQ(win->rectposition.x, 130.0f);
  EXPECT_EQ(win->rectposition.y, 90.0f);
  EXPECT_FLOAT_EQ(win->alpha, 0.75f);
  EXPECT_NE(win->flag & MAVO_GUI_OWN_ALPHA, 0);
  EXPECT_EQ(desk->Last(), win);
  for (u32 i = 0; i < 10; ++i) Drag(win->titleBar, 30, 40);
  EXPECT_FLOAT_EQ(win->alpha, 0.1f);
  // The title text drags as the bar does.
  win->SetTitle("T");
  EXPECT_EQ(Drag(win->titleText, 0, 10), 1);
  EXPECT_EQ(win->rectposition.y, 90.0f + 400.0f + 10.0f);
  // A click anywhere: alpha 0.9, not handled.
  EXPECT_EQ(Click(win->clientArea), 0);
  EXPECT_FLOAT_EQ(win->alpha, 0.9f);
  EXPECT_TRUE(win->IsVisible());
  // A click on any of the close button's three parts hides the window.
  CMAVOGUI* close = Close(win);
  CMAVOGUI* inner = static_cast<CMAVOGUI*>(close->FindChildById(MAVO_DIALOG_CLOSE_ID));
  ASSERT_NE(inner, nullptr);
  CMAVOGUI* x = static_cast<CMAVOGUI*>(inner->FindChildById(MAVO_DIALOG_CLOSE_ID));
  for (CMAVOGUI* part : {close, inner, x}) {
    win->SetVisible(true);
    EXPECT_EQ(Click(part), 1);
    EXPECT_FALSE(win->IsVisible());
  }
  // The desk heard no handled event.
  for (const CMAVOGUIEvent& e : static_cast<guitest::CTestItem*>(desk)->events) EXPECT_NE(e.code, MAVO_GUI_DRAG);
}

TEST_F(CompDialogTest, ATitleTwiceLeavesOneTitleText) {
  auto* win = MakeWindow("CMAVOCompDialogFrame", "title \"One\" title \"Two\"");
  const std::vector<CMAVOGUI*> texts = All(win->titleBar, CMAVOGUIText::ms_classId);
  // The "X" and one title.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_STREQ(win->titleText->GetText(), "Two");
}

TEST_F(CompDialogTest, RowsGrowTheWindowAndPlaceTheirControls) {
  const f32 h = kDialogLabel;
  const struct {
    const char* what;
    const char* body;
    f32 rowPosition, height;
  } cases[] = {
      {"two buttons", "button 1, \"One\"\nbutton 2, \"Two\"", 2 * h, 2 * h + 26},
      {"a blank after them", "button 1, \"One\"\nbutton 2, \"Two\"\nblank", 2 * h + 12, 2 * h + 38},
      {"a last camera row", "button 1, \"One\"\ncamera 3, 50, \"nocam\"", h + 50, h + 26},
      {"a last list", "button 1, \"One\"\nliststart 3, 60, 0\nlistend", h + 60, h + 26},
      {"a splitter", "splitter 4, 6", 6, 32},
  };
  for (const auto& c : cases) {
    auto* dialog = MakeWindow<CMAVOCompDialog>("CMAVOCompDialog", c.body);
    ASSERT_NE(dialog, nullptr) << c.what;
    EXPECT_EQ(dialog->rowPosition, c.rowPosition) << c.what;
    EXPECT_EQ(dialog->rectposition.h, c.height) << c.what;
    EXPECT_EQ(dialog->rectposition.w, 200.0f) << c.what;
    delete Named<CMAVOGUI>("desk");
  }
  auto* dialog = MakeWindow<CMAVOCompDialog>("CMAVOCompDialog", R"(button 1, "One"
button 2, "Two"
slider 5, 10, 20, "S"
sliderentry 6, 0, 10, "E"
textentry 7, "Name"
toggle 8, "Lights"
radiostart
radio 9, "A"
radio 10, "B"
radioend)");
  Layout();
  auto* second = static_cast<CMAVOGUIHoverText*>(dialog->FindById(2));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->rectposition.y, h);
  EXPECT_STREQ(second->name.c_str(), "Two");
  // Centred across the client area.
  EXPECT_EQ(second->layoutRect.x, 99.0f - f32(second->GetTextWidth()) / 2.0f);

  auto* bar = static_cast<CMAVOCompBar*>(dialog->FindById(5));
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->IsA(CMAVOCompBar::ms_classId));
  EXPECT_EQ(bar->min, 10.0f);
  EXPECT_EQ(bar->max, 20.0f);
  EXPECT_EQ(bar->position, 10.0f);
  EXPECT_EQ(bar->orientation, 2);
  EXPECT_EQ(bar->mode, MAVO_BAR_POINT);
  EXPECT_EQ(bar->thumb->rectposition.w, 8.0f);
  EXPECT_EQ(bar->thumb->rectposition.h, 20.0f);

  auto* entry = static_cast<CMAVOCompBarEntry*>(dialog->FindById(6));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->value, 0.0f);
  EXPECT_STREQ(entry->text->GetText(), "0.0000\n");

  auto* field = static_cast<CMAVOCompTextEntry*>(dialog->FindById(7));
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(field->IsA(CMAVOCompTextEntry::ms_classId));
  auto* nameLabel = static_cast<CMAVOGUIHoverText*>(dialog->clientArea->FindChildByName(CMAVOString("Name")));
  ASSERT_NE(nameLabel, nullptr);
  EXPECT_EQ(nameLabel->id, 0);
  EXPECT_EQ(nameLabel->layoutRect.x, 4.0f);
  EXPECT_EQ(field->rectposition.x, f32(nameLabel->GetTextWidth()) + 8.0f);
  EXPECT_EQ(field->rectposition.y, 4.0f * h - 4.0f);

  // The radios sit in the group, yellow, as radios; the toggle flips.
  for (s32 radioId : {9, 10}) {
    auto* radio = static_cast<CMAVOGUIHoverText*>(dialog->FindById(radioId));
    ASSERT_NE(radio, nullptr);
    ASSERT_NE(radio->GetGUIParent(), nullptr);
    EXPECT_TRUE(radio->GetGUIParent()->IsA(CMAVOGUIPage::ms_classId));
    EXPECT_EQ(radio->radio, 1u);
    EXPECT_EQ(radio->GetDrawnColour(0), NiColorRGBA(1.0f, 1.0f, 0.0f, 0.5f));
  }
  auto* toggle = static_cast<CMAVOGUIHoverText*>(dialog->FindById(8));
  ASSERT_NE(toggle, nullptr);
  Click(toggle);
  EXPECT_EQ(toggle->selected, 1u);
  Click(toggle);
  EXPECT_EQ(toggle->selected, 0u);
}

TEST_F(CompDialogTest, GetRowValueAnswersTextEntryRowsOnly) {
  auto* dialog = MakeWindow<CMAVOCompDialog>("CMAVOCompDialog", "button 1, \"Go\"\ntextentry 7, \"Name\"");
  EXPECT_EQ(dialog->GetRowValue(99), nullptr);
  EXPECT_EQ(dialog->GetRowValue(1), nullptr);
  ASSERT_NE(dialog->GetRowValue(7), nullptr);
  EXPECT_STREQ(dialog->GetRowValue(7), "");
  static_cast<CMAVOCompTextEntry*>(dialog->FindById(7))->text->SetText("Ann");
  EXPECT_STREQ(dialog->GetRowValue(7), "Ann");
}

TEST_F(CompDialogTest, EventsPassThroughRowsToTheDialogsOwners) {
  auto* dialog = MakeWindow<CMAVOCompDialog>("CMAVOCompDialog", R"(slider 5, 0, 100, "S"
liststart 9, 60, 1
listentry 1, "one"
listentry 2, "two"
listend)");
  auto* desk = Named<guitest::CTestItem>("desk");
  Layout();
  auto* bar = static_cast<CMAVOCompBar*>(dialog->FindById(5));
  ASSERT_NE(bar, nullptr);
  // A drag of the thumb: the bar moves and becomes the event's item, and
  // the event goes on past the dialog (which handles only its own parts).
  const f32 length = bar->screenRect.w;
  EXPECT_EQ(Drag(bar->thumb, length / 10.0f, 0.0f), 0);
  EXPECT_FLOAT_EQ(bar->position, 10.0f);
  ASSERT_FALSE(desk->events.empty());
  EXPECT_EQ(desk->events.back().item, bar);
  // A click in the selectable list selects one entry.
  auto* list = static_cast<CMAVOCompListBox*>(dialog->FindById(9));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->entryCount, 2);
  std::vector<CMAVOGUI*> entries = All(list, CMAVOCompListBoxEntry::ms_classId);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1]->rectposition.y, 20.0f);
  EXPECT_EQ(Click(entries[0]), 0);
  EXPECT_EQ(Click(entries[1]), 0);
  EXPECT_EQ(static_cast<CMAVOCompListBoxEntry*>(entries[0])->selected, 0u);
  EXPECT_EQ(static_cast<CMAVOCompListBoxEntry*>(entries[1])->selected, 1u);
}

TEST_F(CompDialogTest, BadRowsAreScriptErrorsAndTheDialogIsStillBuilt) {
  const struct {
    const char* what;
    const char* line;
    const char* at;  // the line reported: the script's fourth holds the row
  } cases[] = {
      {"radio outside a group", "radio 1, \"A\"", "(4)"},
      {"listentry outside a list", "listentry 1, \"A\"", "(4)"},
      {"listend with none open", "listend", "(4)"},
      {"radioend with none open", "radioend", "(4)"},
      {"a missing comma", "button 1 \"A\"", "(4)"},
      {"a text for a number", "splitter \"x\", 3", "(4)"},
      {"slider max not above min", "slider 5, 10, 10, \"S\"", "(4)"},
      {"liststart while one is open", "liststart 3, 40, 0\nliststart 4, 40, 0\nlistend", "(5)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string>& errors = guitest::Errors();
    errors.clear();
    const zmtest::HooksGuard<MAVOTokenCacheHooks> errorHooks(MAVOGetTokenCacheHooks());
    MAVOGetTokenCacheHooks().scriptError = guitest::CollectError;
    auto* dialog = MakeWindow<CMAVOCompDialog>("CMAVOCompDialog", std::string("button 7, \"Before\"\n") + c.line);
    ASSERT_NE(dialog, nullptr) << c.what;
    ASSERT_FALSE(errors.empty()) << c.what;
    EXPECT_NE(errors[0].find(c.at), std::string::npos) << c.what << ": " << errors[0];
    EXPECT_NE(dialog->FindById(7), nullptr) << c.what;
    delete Named<CMAVOGUI>("desk");
  }
}

TEST_F(CompDialogTest, AListLeftOpenIsLaidOutAndReportedAndADeletedOneIsNotUsed) {
  std::vector<std::string>& errors = guitest::Errors();
  errors.clear();
  const zmtest::HooksGuard<MAVOTokenCacheHooks> errorHooks(MAVOGetTokenCacheHooks());
  MAVOGetTokenCacheHooks().scriptError = guitest::CollectError;
  auto* dialog = MakeWindow<CMAVOCompDialog>("CMAVOCompDialog", R"(liststart 9, 60, 0
listentry 1, "one"
listentry 2, "two")");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("listend"), std::string::npos) << errors[0];
  auto* list = static_cast<CMAVOCompListBox*>(dialog->FindById(9));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->entryCount, 2);
  EXPECT_EQ(dialog->GetOpenList(), nullptr);

  // Deleted while open: later entries go nowhere.
  errors.clear();
  MAVOGetTokenCacheHooks().scriptError = guitest::CollectError;
  Read("liststart 10, 40, 0", dialog);
  ASSERT_NE(dialog->GetOpenList(), nullptr);
  delete dialog->GetOpenList();
  EXPECT_EQ(dialog->GetOpenList(), nullptr);
  Read("listentry 3, \"three\"", dialog);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(dialog->FindById(3), nullptr);
}

// A dialog written without a block reads rows to the end of the script, so
// the reader has released the liststart's or radiostart's token when the
// dialog reports the group left open
// (kec/dialog-unclosed-list-at-eof-uaf.kec): the report comes from the
// place kept, with the line of the keyword, also when the group was opened
// by an included file whose reader has gone.
TEST_F(CompDialogTest, AGroupLeftOpenIsReportedAtItsLineAfterItsTokenIsGone) {
  DiscRoot disc;
  disc.Write("rows.kec", "button 1, \"A\"\nliststart 2, 40, 1\n");
  const struct {
    const char* what;
    const char* script;
    const char* error;
  } cases[] = {
      {"a list at the end", "class CMAVOCompDialog\nliststart 1,0,1",
       "Command Script(2) : error: A listend before the end of the dialog, found 'liststart' token instead.\n"},
      {"a radio group at the end", "class CMAVOCompDialog\n\nradiostart",
       "Command Script(3) : error: A radioend before the end of the dialog, found 'radiostart' token instead.\n"},
      {"a list from an included file", "class CMAVOCompDialog { include \"rows.kec\" }",
       "rows.kec(2) : error: A listend before the end of the dialog, found 'liststart' token instead.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string>& errors = guitest::Errors();
    errors.clear();
    const zmtest::HooksGuard<MAVOTokenCacheHooks> errorHooks(MAVOGetTokenCacheHooks());
    MAVOGetTokenCacheHooks().scriptError = guitest::CollectError;
    Read(c.script);
    EXPECT_EQ(errors, std::vector<std::string>{c.error});
    auto* dialog = static_cast<CMAVOCompDialog*>(root->FindChildByClass(CMAVOCompDialog::ms_classId));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetOpenList(), nullptr);
    EXPECT_EQ(dialog->GetRadioGroup(), nullptr);
    delete dialog;
  }
}

// The pads in a tracking root: up and down walk the rows they can work, in
// order, passing over the text and slider entries; left and right step the
// slider under the pointer by half a page (within its range, also where its
// thumb lies under the pointer), the step reaching the dialog's owners with
// the slider as the item; the slider is lighter while the pointer is on it.
TEST_F(CompDialogTest, ThePadsWalkTheRowsInOrderAndStepASlider) {
  auto* dialog = MakeWindow<CMAVOCompDialog>("CMAVOCompDialog", R"(textentry 7, "Name"
button 1, "One"
slider 5, 0, 20, "S"
sliderentry 6, 0, 10, "E"
toggle 8, "T"
button 2, "Two")");
  auto* desk = Named<guitest::CTestItem>("desk");
  root->trackingMode = 1;
  Layout();
  EXPECT_EQ(dialog->GetFirstFocusRow(), 1);
  auto* bar = static_cast<CMAVOCompBar*>(dialog->FindById(5));
  ASSERT_NE(bar, nullptr);
  const NiColorRGBA plain = bar->GetDrawnColour(0);
  auto under = [this] {
    CMAVOGUI* item = root->GetUnderPointer();
    return item != nullptr ? item->id : -1;
  };
  root->MovePointerTo(static_cast<CMAVOGUI*>(dialog->FindById(1)));
  ASSERT_EQ(under(), 1);
  root->MoveFocus(MAVO_GUI_UP);
  EXPECT_EQ(under(), 1) << "nothing above the first row";
  root->MoveFocus(MAVO_GUI_DOWN);
  ASSERT_EQ(under(), 5);
  EXPECT_NE(bar->GetDrawnColour(0), plain);

  const struct {
    u32 direction;
    f32 position;
  } steps[] = {{MAVO_GUI_RIGHT, 5},  {MAVO_GUI_RIGHT, 10}, {MAVO_GUI_RIGHT, 15}, {MAVO_GUI_RIGHT, 20},
               {MAVO_GUI_RIGHT, 20}, {MAVO_GUI_LEFT, 15},  {MAVO_GUI_LEFT, 10}};
  for (const auto& step : steps) {
    desk->events.clear();
    root->MoveFocus(step.direction);
    Layout();
    EXPECT_EQ(bar->position, step.position) << step.direction;
    EXPECT_EQ(under(), 5) << step.position;
    ASSERT_FALSE(desk->events.empty());
    EXPECT_EQ(desk->events.back().code, MAVO_GUI_NAVIGATED);
    EXPECT_EQ(desk->events.back().item, bar);
  }
  // At 10 the thumb lies under the pointer: the pointer is still on the bar.
  ASSERT_TRUE(bar->thumb->screenRect.x <= root->pointerX &&
              root->pointerX <= bar->thumb->screenRect.x + bar->thumb->screenRect.w);
  root->MoveFocus(MAVO_GUI_DOWN);
  EXPECT_EQ(under(), 8) << "the slider entry passed over";
  EXPECT_EQ(bar->GetDrawnColour(0), plain);
  root->MoveFocus(MAVO_GUI_DOWN);
  EXPECT_EQ(under(), 2);
  root->MoveFocus(MAVO_GUI_DOWN);
  EXPECT_EQ(under(), 2) << "nothing below the last row";
  for (s32 id : {8, 5, 1}) {
    root->MoveFocus(MAVO_GUI_UP);
    EXPECT_EQ(under(), id);
  }
  // Left and right on a button reach nothing and change nothing.
  root->MoveFocus(MAVO_GUI_RIGHT);
  EXPECT_EQ(under(), 1);
  EXPECT_EQ(bar->position, 10.0f);
}

}  // namespace
