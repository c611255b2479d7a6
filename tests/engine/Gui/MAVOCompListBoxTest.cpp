// The window kit's list box: the scroll clamp and which entries show, hide
// or are cut by the border (and laid out again clipped), the scroll bar it
// shows, selection by clicks, scrolling by the bar, removing entries, and
// the entry keyword's bad lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Gui/MAVOCompBar.h"
#include "engine/Gui/MAVOCompListBox.h"
#include "tests/support/HooksGuard.h"
#include "window_kit_support.h"

namespace {

class CompListBoxTest : public guitest::KitTest {
 protected:
  // A list 120 x 100 at (100, 100) with `count` entries "entry N" of id N
  // (line height 18 + 2), laid out.
  CMAVOCompListBox* MakeList(u32 count) {
    std::string script = R"(class CMAVOCompListBox { name "list" rectposition 100, 100, 120, 100)";
    for (u32 i = 0; i < count; ++i) {
      script += "\n  entry " + std::to_string(i) + ", \"entry " + std::to_string(i) + "\"";
    }
    Read(script + " }");
    auto* list = Named<CMAVOCompListBox>("list");
    Layout();
    return list;
  }
  static std::vector<CMAVOCompListBoxEntry*> Entries(CMAVOCompListBox* list) {
    std::vector<CMAVOCompListBoxEntry*> entries;
    for (CMAVOKel* child = list->First(); child != nullptr; child = list->Next(child)) {
      if (CMAVOCompListBoxEntry* entry = list->AsEntry(child)) entries.push_back(entry);
    }
    return entries;
  }
  static std::string Selected(CMAVOCompListBox* list) {
    std::string out;
    for (CMAVOCompListBoxEntry* entry : Entries(list)) {
      if (entry->selected != 0) out += (out.empty() ? "" : ",") + std::to_string(entry->id);
    }
    return out;
  }
  // Clicks the item with select input 1; the answer of the delivery.
  static int Click(CMAVOGUI* item, f32 pointerY = 0.0f) {
    CMAVOGUIEvent click(item, MAVO_GUI_CLICK);
    click.parameter = 1;
    click.pointerY = pointerY;
    return CMAVOGUI::SendEvent(item, item, &click);
  }
};

TEST_F(CompListBoxTest, ShortContentShowsEveryEntryWithoutABar) {
  CMAVOCompListBox* list = MakeList(4);
  EXPECT_EQ(list->entryCount, 4);
  EXPECT_EQ(list->contentHeight, 80.0f);
  EXPECT_EQ(list->scroll, 0.0f);
  EXPECT_FALSE(list->scrollBar->IsVisible());
  const std::vector<CMAVOCompListBoxEntry*> entries = Entries(list);
  for (u32 i = 0; i < entries.size(); ++i) {
    EXPECT_TRUE(entries[i]->IsVisible()) << i;
    // 4 in from the left, one line of 20 after another.
    EXPECT_EQ(Within(entries[i], list).x, 4.0f) << i;
    EXPECT_EQ(Within(entries[i], list).y, 20.0f * f32(i)) << i;
  }
}

TEST_F(CompListBoxTest, ScrollingToAnEntryClampsToTheContentAndShowsTheBar) {
  CMAVOCompListBox* list = MakeList(20);
  EXPECT_EQ(list->contentHeight, 400.0f);
  const std::vector<CMAVOCompListBoxEntry*> entries = Entries(list);
  ASSERT_EQ(entries.size(), 20u);
  // Entry 18's top, 360, asked for; 300 is as far as the content goes.
  list->ScrollToEntry(entries[18]);
  EXPECT_EQ(list->scroll, 300.0f);
  for (u32 i = 0; i < 20; ++i) EXPECT_EQ(entries[i]->IsVisible(), i >= 15) << i;
  CMAVOCompBar* bar = list->scrollBar;
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_EQ(bar->min, 0.0f);
  EXPECT_EQ(bar->max, 400.0f);
  EXPECT_EQ(bar->page, 100.0f);
  EXPECT_EQ(bar->thumb->rectpercent.top, 75.0f);
  EXPECT_EQ(bar->thumb->rectpercent.bottom, 100.0f);
  // The bar is drawn over the entries.
  EXPECT_EQ(list->Last(), bar);
  // Something that is not an entry of this list changes nothing.
  list->ScrollToEntry(bar);
  list->ScrollToEntry(nullptr);
  EXPECT_EQ(list->scroll, 300.0f);
}

TEST_F(CompListBoxTest, EntriesCutByTheBorderAreLaidOutAgainClipped) {
  UseRendererDouble();
  const struct {
    f32 scroll;
    u32 entry;
    bool shown;
    bool cut;
    bool glyphs;  // some glyph rows inside the list
  } cases[] = {
      {5, 0, true, true, true},      // top at -5
      {18, 0, true, true, false},    // top at -18: its glyph rows (2 to 15) lie above the list
      {19, 0, false, false, false},  // top at -19
      {18, 5, true, true, true},     // top at 82 = 100 - 18
      {0, 4, true, false, true},     // top at 80, wholly inside
      {0, 5, false, false, false},   // top at 100
  };
  for (const auto& c : cases) {
    CMAVOCompListBox* list = MakeList(20);
    list->scroll = c.scroll;
    list->LayoutEntries();
    CMAVOCompListBoxEntry* entry = Entries(list)[c.entry];
    const std::string what = "scroll " + std::to_string(c.scroll) + ", entry " + std::to_string(c.entry);
    EXPECT_EQ(entry->IsVisible(), c.shown) << what;
    FrameAndDraw();
    if (c.shown) {
      // Laid out in this frame; its glyphs are kept within the list, and a
      // cut entry stays marked to be laid out again when it moves.
      ASSERT_NE(entry->GetGlyphTexture(), nullptr) << what;
      const NiScreenTexture* glyphs = entry->GetGlyphTexture();
      EXPECT_EQ(glyphs->GetRectCount() > 0, c.glyphs) << what;
      for (u32 i = 0; i < glyphs->GetRectCount(); ++i) {
        const NiScreenTexture::ScreenRect& r = glyphs->GetRect(i);
        EXPECT_GE(r.m_sPixTop, 100) << what;
        EXPECT_LE(r.m_sPixTop + r.m_usPixHeight, 200) << what;
      }
      if (c.cut) {
        EXPECT_EQ(entry->GetTextDirty(), 1u) << what;
      }
    }
    delete list;
  }
}

TEST_F(CompListBoxTest, ClicksSelectOneEntryInASelectableListAndFlipEntriesOtherwise) {
  const struct {
    const char* what;
    u32 selectable;
    std::vector<u32> clicks;
    const char* selected;
  } cases[] = {
      {"selectable: B after A", 1, {0, 2}, "2"},
      {"selectable: B twice", 1, {2, 2}, "2"},
      {"not selectable: A, B", 0, {0, 2}, "0,2"},
      {"not selectable: A, B, A", 0, {0, 2, 0}, "2"},
  };
  for (const auto& c : cases) {
    CMAVOCompListBox* list = MakeList(4);
    list->selectable = c.selectable;
    const std::vector<CMAVOCompListBoxEntry*> entries = Entries(list);
    for (u32 index : c.clicks) EXPECT_EQ(Click(entries[index]), 0) << c.what;
    EXPECT_EQ(Selected(list), c.selected) << c.what;
    delete list;
  }
  // A disabled entry consumes the click: the selection stays.
  CMAVOCompListBox* list = MakeList(4);
  list->selectable = 1;
  const std::vector<CMAVOCompListBoxEntry*> entries = Entries(list);
  Click(entries[1]);
  entries[3]->SetDisabled(true);
  EXPECT_EQ(Click(entries[3]), 1);
  EXPECT_EQ(Selected(list), "1");
}

TEST_F(CompListBoxTest, TheBarScrollsTheListAndDragsGoNoFurther) {
  Read(R"(class CTestItem { name "listholder" rectposition 0, 0, 640, 480 })");
  auto* holder = Named<guitest::CTestItem>("listholder");
  std::string script = R"(class CMAVOCompListBox { name "list" rectposition 100, 100, 120, 100)";
  for (u32 i = 0; i < 20; ++i) script += "\n  entry " + std::to_string(i) + ", \"row\"";
  Read(script + " }", holder);
  auto* list = static_cast<CMAVOCompListBox*>(holder->FindByName(CMAVOString("list")));
  ASSERT_NE(list, nullptr);
  Layout();
  CMAVOCompBar* bar = list->scrollBar;
  ASSERT_TRUE(bar->IsVisible());
  // Below the thumb (which covers the first quarter): half a page on.
  EXPECT_EQ(Click(bar, bar->screenRect.y + 90.0f), 0);
  EXPECT_EQ(list->scroll, 50.0f);
  Layout();
  EXPECT_EQ(Within(Entries(list)[3], list).y, 10.0f);
  // A drag of the thumb by 20 of the bar's 100: 80 of the content.
  CMAVOGUIEvent drag(bar->thumb, MAVO_GUI_DRAG);
  drag.deltaY = 20.0f;
  EXPECT_EQ(CMAVOGUI::SendEvent(bar->thumb, bar->thumb, &drag), 1);
  EXPECT_EQ(list->scroll, 130.0f);
  // The click went on up; the drag did not.
  ASSERT_EQ(guitest::Log().size(), 1u);
  EXPECT_EQ(guitest::Log()[0].rfind("listholder:3(", 0), 0u) << guitest::Log()[0];
}

TEST_F(CompListBoxTest, RemovingEntriesKeepsTheOutlineTheBarAndTheCountUntilTheNextLayout) {
  CMAVOCompListBox* list = MakeList(20);
  CMAVOCompBar* bar = list->scrollBar;
  list->RemoveEntries();
  EXPECT_EQ(list->Count(), 2u);
  EXPECT_EQ(list->Last(), bar);
  EXPECT_EQ(list->entryCount, 20);
  list->LayoutEntries();
  EXPECT_EQ(list->entryCount, 0);
  EXPECT_EQ(list->contentHeight, 0.0f);
  EXPECT_FALSE(bar->IsVisible());
}

TEST_F(CompListBoxTest, MalformedEntryLinesAreScriptErrorsThatAddNothing) {
  std::vector<std::string>& errors = guitest::Errors();
  errors.clear();
  const zmtest::HooksGuard<MAVOTokenCacheHooks> errorHooks(MAVOGetTokenCacheHooks());
  MAVOGetTokenCacheHooks().scriptError = guitest::CollectError;
  Read(
      "class CMAVOCompListBox { name \"list\" rectposition 0, 0, 100, 100\n"
      "entry 1 \"no comma\"\nentry \"text\", 2\nentry 3, 4\nentry 4, \"good\" }");
  // Each bad line reported with its line number; the good one not.
  for (const char* line : {"(2)", "(3)", "(4)"}) {
    bool found = false;
    for (const std::string& error : errors) found = found || error.find(line) != std::string::npos;
    EXPECT_TRUE(found) << line << " " << guitest::Join(errors);
  }
  for (const std::string& error : errors) EXPECT_EQ(error.find("(5)"), std::string::npos) << error;
  auto* list = Named<CMAVOCompListBox>("list");
  const std::vector<CMAVOCompListBoxEntry*> entries = Entries(list);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]->id, 4);
  EXPECT_STREQ(entries[0]->GetText(), "good");
}

}  // namespace
