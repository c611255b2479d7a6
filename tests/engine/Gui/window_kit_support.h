// The window kit's test fonts: the sample disc's "data\fonts\feuro" (the
// project's 5 x 7 glyphs at twice their size, 18 pixels a line) and the
// window titles' "data\fonts\farialsm", made by the project's font
// generator from their descriptions in data/sample and put into the
// resource manager under the names the kit's components load.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/Gui/MAVOCompFrame.h"
#include "gui_test_support.h"
#include "tools/gen/ZMGenFont.h"

// Rectangles in failure messages.
inline void PrintTo(const CMAVOGUIArea& a, std::ostream* os) {
  *os << "(" << a.x << ", " << a.y << ", " << a.w << ", " << a.h << ")";
}

namespace guitest {

constexpr u32 kKitFontHeight = 18;

// Puts the font made from the sample's description (a file under
// data/sample/data/fonts) into the resource manager under its disc name;
// false (with a test failure) when it cannot be made.
inline bool MakeSampleFont(const char* description, const char* discName, u32* height) {
  ZMGenImage page;
  std::vector<uint8_t> file;
  std::string error;
  if (!ZMGenLoadFont(std::string(ZM_TEST_SOURCE_DIR) + "/data/sample/data/fonts/" + description, &page, &file,
                     &error)) {
    ADD_FAILURE() << error;
    return false;
  }
  CMAVOString name(discName);
  name.MakeUpper();
  auto* font = static_cast<CMAVOResourceInstanceFont*>(
      CMAVOResourceManager::Get()->FindOrCreateResource(CMAVOResourceInstanceFont::ms_classId, name.c_str()));
  font->LoadFromFile(file.data(), static_cast<u32>(file.size()), name.c_str());
  const std::vector<uint16_t> texels = ZMGenRecord(page);
  MakeTextureFrom(name.c_str(), page.width, page.height, std::vector<u16>(texels.begin(), texels.end()));
  *height = font->GetHeight();
  return true;
}

// Makes the kit's fonts once (the window titles' "data\fonts\farialsm" too);
// false (with a test failure) when they cannot be made.
inline bool MakeKitFont() {
  static bool made = false;
  if (made) return true;
  u32 height = 0, titleHeight = 0;
  if (!MakeSampleFont("feuro.font", kMAVOCompFont, &height) ||
      !MakeSampleFont("farialsm.font", "data\\fonts\\farialsm", &titleHeight)) {
    return false;
  }
  made = height == kKitFontHeight;
  EXPECT_TRUE(made) << "font height " << height;
  return made;
}

// The GUI fixture with the kit's font made.
class KitTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_TRUE(MakeKitFont());
  }
  // The screen rectangle of an item relative to another's.
  static CMAVOGUIArea Within(const CMAVOGUI* item, const CMAVOGUI* outer) {
    return CMAVOGUIArea(item->screenRect.x - outer->screenRect.x, item->screenRect.y - outer->screenRect.y,
                        item->screenRect.w, item->screenRect.h);
  }
};

}  // namespace guitest
