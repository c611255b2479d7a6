// The button list's captions: a caption wider than its panel takes the
// small built-in font, so that long names of every language stay whole.
#include "game/FrontEnd/ZMButtonList.h"

#include "engine/ResManager/MAVOResourceInstanceFont.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "tests/game/FrontEnd/frontend_test_support.h"

namespace {

using frontendtest::FrontEndTest;

class ButtonCaptionTest : public FrontEndTest {};

TEST_F(ButtonCaptionTest, ACaptionWiderThanItsPanelTakesTheSmallFont) {
  // The large font advances 14 a glyph and 6 a space, the small one 8 and
  // 6; a 200-wide panel leaves 192 for its caption.
  const struct {
    const char* text;
    f32 panel;
    bool small;
  } cases[] = {
      {"Meine Strecken", 200.0f, false},   // 188
      {"Skylight Sprint", 200.0f, true},   // 202
      {"Skylight Sprint", 210.0f, false},  // 202 of 202
      {"Chimney Chase", 172.0f, true},     // 174
  };
  CMAVOResourceManager* manager = CMAVOResourceManager::Get();
  ASSERT_NE(manager, nullptr);
  auto* large = manager->FindOrLoadResource(CMAVOResourceInstanceFont::ms_classId, "data\\gui\\font\\femblem");
  auto* small = manager->FindOrLoadResource(CMAVOResourceInstanceFont::ms_classId, kZMSmallFont);
  ASSERT_NE(large, nullptr);
  ASSERT_NE(small, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ReadFresh(R"(class CMAVOGUIAutoIcon { name "panel" rectposition 0, 0, 200, 32
        class CMAVOGUIAutoText { id 8888 font "data\gui\font\femblem" } })");
    auto* panel = Named<CMAVOGUI>("panel");
    panel->rectposition.w = c.panel;
    CMAVOGUIText* caption = ZMButtonText(panel);
    ASSERT_NE(caption, nullptr);
    ZMSetButtonText(caption, c.text, 10001, "next_page", nullptr);
    EXPECT_EQ(static_cast<CMAVOKel*>(caption->GetFont()), c.small ? small : large);
    EXPECT_EQ(caption->id, 10001);
  }
}

}  // namespace
