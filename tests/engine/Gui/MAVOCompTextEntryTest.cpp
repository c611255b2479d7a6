// The window kit's text entry: built empty at the font's height + 8, and
// deaf to events: no looks change and its event target hears nothing.
#include <gtest/gtest.h>

#include "engine/Gui/MAVOCompTextEntry.h"
#include "window_kit_support.h"

namespace {

class CompTextEntryTest : public guitest::KitTest {};

TEST_F(CompTextEntryTest, ItIsBuiltEmptyAtTheFontsHeightPlusEight) {
  // As the dialog makes it: placed and sized across, its height its own.
  auto* field = static_cast<CMAVOCompTextEntry*>(CMAVOCompTextEntry::Create(root));
  ASSERT_NE(field, nullptr);
  field->SetPosition(10.0f, 10.0f);
  field->rectposition.w = 200.0f;
  Layout();
  EXPECT_EQ(field->screenRect.h, f32(guitest::kKitFontHeight + 8));
  EXPECT_STREQ(field->GetValue(), "");
  EXPECT_EQ(field->text->GetFontHeight(), guitest::kKitFontHeight);
  // The text runs across the field, centred on its height.
  EXPECT_EQ(field->text->screenRect.x, field->screenRect.x);
  EXPECT_FALSE(field->caret->IsVisible());
  field->text->SetText("typed");
  EXPECT_STREQ(field->GetValue(), "typed");
}

TEST_F(CompTextEntryTest, EventsChangeNothingAndReachNoTarget) {
  Read(R"(class CTestTarget { name "fieldtarget" }
class CTestItem { name "fieldholder" rectposition 0, 0, 640, 480
  class CMAVOCompTextEntry { name "field" rectposition 10, 10, 200, 26 eventtarget "fieldtarget" } })");
  auto* field = static_cast<CMAVOCompTextEntry*>(root->FindByName(CMAVOString("field")));
  ASSERT_NE(field, nullptr);
  for (s32 code : {MAVO_GUI_POINTER_ENTERED, MAVO_GUI_CLICK, MAVO_GUI_DRAG, MAVO_GUI_POINTER_LEFT}) {
    EXPECT_EQ(guitest::SendToItem(field, code, 1), 0) << code;
  }
  EXPECT_EQ(field->looks.hover, 0u);
  EXPECT_EQ(field->looks.selected, 0u);
  EXPECT_EQ(guitest::Log(), std::vector<std::string>{});
  EXPECT_EQ(field->GetDrawnColour(0), NiColorRGBA(0.6f, 0.0f, 0.0f, 1.0f));
}

}  // namespace
