// The message box as the player sees it: the program's own box script with
// the start-up's built-in skin images and fonts, opened with two buttons
// over a page, drawn by the console renderer headless; the frame against a
// golden picture and probes of the page, the box and the button plates.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiTexture.h"
#include "engine/Game/mavocontextgame.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/core/ZMStartUpData.h"
#include "platform/gx/GXEfb.h"
#include "platform/gx/GXHost.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "platform/vi/VIHost.h"
#include "platform/vi/vi.h"
#include "tests/game/FrontEnd/frontend_picture_support.h"
#include "tests/game/FrontEnd/frontend_test_support.h"
#include "tests/platform/gx/GXGolden.h"

namespace {

using frontendtest::FrontEndTest;

// The page under the box: one full-screen panel of this colour.
constexpr f32 kPageColour[3] = {0.0f, 0.4f, 0.8f};

class MessageBoxPixelsTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    OSInit();
    HostVISetTvFormat(VI_NTSC);
    // The start-up script's "imageconvertor": textures reach the renderer
    // through it.
    NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
    Read(R"(class CMAVOGUIRoot { name "message box gui" clear clear_stencil | clear_zbuffer | clear_backbuffer
                                 background 1.0, 1.0, 1.0 })");
    Read(kZMMessageBoxScript);
    CMAVOKel* context = CMAVOKelSystem::Get()->CreateObject(CMAVOContextGame::ms_classId, holder);
    Read(R"(class CMAVOGUIRoot { name "page gui"
              class CMAVOGUIPageSwitch { name "pages" rectposition 0, 0, 640, 480
                class CMAVOGUIPage { name "menu" rectposition 0, 0, 640, 480
                  class CMAVOGUIPoly { name "menu_back" rectposition 0, 0, 640, 480
                                       colour 4, 0.0, 0.4, 0.8, 1.0 } }
                default "menu", "" } })",
         context);
    guiRoot = static_cast<CMAVOGUIRoot*>(context->FindByName(CMAVOString("page gui")));
  }
  void TearDown() override {
    frontendtest::ReleasePictureRenderer();
    frontendtest::DeleteMessageBoxRoot();
    FrontEndTest::TearDown();
  }

  // Draws frames of the page's root as its context does, then answers the
  // frame on screen once every queued frame is shown.
  HostVIFrame Draw(int frames) {
    CMAVONDLInterface* ndl = CMAVONDLInterface::Get();
    for (int i = 0; i < frames; ++i) {
      ndl->WaitForRenderer();
      guiRoot->RunStage1(MAVO_ALLSTAGES, 0);
      guiRoot->RunStage2(MAVO_ALLSTAGES, 0);
      ndl->EndFrame();
    }
    return frontendtest::ShownFrame();
  }

  CMAVOGUIRoot* guiRoot = nullptr;
};

RefImage PictureOf(const HostVIFrame& frame) {
  RefImage image;
  image.width = frame.width;
  image.height = frame.height;
  for (size_t i = 0; i + 2 < frame.rgb.size(); i += 3) {
    image.color.push_back(GXPackRGBA(frame.rgb[i], frame.rgb[i + 1], frame.rgb[i + 2], 255));
  }
  return image;
}

// The relative luminance of an sRGB pixel, and the contrast ratio of two.
f64 Luminance(const u8* p) {
  f64 sum = 0.0;
  const f64 weights[3] = {0.2126, 0.7152, 0.0722};
  for (u32 c = 0; c < 3; ++c) {
    const f64 v = p[c] / 255.0;
    sum += weights[c] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
  }
  return sum;
}
f64 Contrast(const u8* a, const u8* b) {
  const f64 la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(MessageBoxPixelsTest, TheBoxWithTwoButtonsOverAPageMatchesItsGoldenAndTheProbes) {
  CMAVONDLInterface::Get()->SetDisplayMode(640, 480, 0);
  ASSERT_NE(CMAVONDLInterface::Get()->renderer, nullptr);
  EXPECT_EQ(OpenMessageBox("Save", "Save the game now?", "Yes", "No", nullptr, 0, 0, ""), 20101);
  const HostVIFrame frame = Draw(3);
  ASSERT_EQ(frame.width, 640u);
  ASSERT_EQ(frame.height, 480u);
  ExpectMatchesGolden("message_box_two_buttons", PictureOf(frame));
  // Each channel within the Y'CbCr round trip's few levels.
  auto At = [&frame](u32 x, u32 y) { return &frame.rgb[3 * (y * 640 + x)]; };
  auto ExpectNear = [&At](u32 x, u32 y, const f32(&want)[3], const char* what) {
    for (u32 c = 0; c < 3; ++c) EXPECT_NEAR(f32(At(x, y)[c]), want[c], 8.0f) << what << ", channel " << c;
  };
  const f32 page[3] = {kPageColour[0] * 255, kPageColour[1] * 255, kPageColour[2] * 255};
  // The box (x 40 to 600): white at alpha 0.94 over the page.
  const f32 body[3] = {0.94f * 255 + 0.06f * page[0], 0.94f * 255 + 0.06f * page[1], 0.94f * 255 + 0.06f * page[2]};
  ExpectNear(40, 40, page, "the page");
  ExpectNear(320, 260, body, "the box");
  ExpectNear(480, 318, body, "no third plate");
  // The two plates' middles show the blue gradient of the SKINT2 skin
  // (red 2, green half the blue, in sixteenths), opaque.
  for (u32 x : {106u, 266u}) {
    const u8* p = At(x, 318);
    EXPECT_NEAR(f32(p[0]), 32.0f, 10.0f) << "plate at " << x;
    EXPECT_NEAR(f32(p[1]), f32(p[2]) * 0.5f, 12.0f) << "plate at " << x;
    EXPECT_GE(p[2], 96) << "plate at " << x;
  }
  // The title and the button labels are drawn: light glyph texels on the
  // blue plates, where the plates alone have none.
  auto LightPixels = [&At](u32 x0, u32 y0, u32 x1, u32 y1) {
    u32 count = 0;
    for (u32 y = y0; y < y1; ++y)
      for (u32 x = x0; x < x1; ++x) count += At(x, y)[0] > 200 && At(x, y)[1] > 200;
    return count;
  };
  struct Label {
    const char* text;
    u32 x0, y0, x1, y1;
  };
  for (const Label& label :
       {Label{"Save", 170, 108, 470, 132}, Label{"Yes", 70, 308, 200, 332}, Label{"No", 254, 308, 384, 332}})
    EXPECT_GT(LightPixels(label.x0, label.y0, label.x1, label.y1), 10u) << label.text;
}

// What the player reads: the message drawn dark on the box, at least 4.5
// to 1 against the box (the darkest glyph texel against the box beside
// it); the focus starts on No, whose label alone is yellow, and moving it
// left to Yes turns Yes yellow and No white again, nothing else changing.
TEST_F(MessageBoxPixelsTest, TheMessageReadsOnTheBoxAndTheFocusedLabelAloneIsYellow) {
  CMAVONDLInterface::Get()->SetDisplayMode(640, 480, 0);
  ASSERT_NE(CMAVONDLInterface::Get()->renderer, nullptr);
  OpenMessageBox("Save", "Save the game now?", "Yes", "No", nullptr, 0, 0, "");
  const HostVIFrame onNo = Draw(3);
  ASSERT_EQ(onNo.width, 640u);
  ExpectMatchesGolden("message_box_two_buttons", PictureOf(onNo));
  guiRoot->MoveFocus(MAVO_GUI_LEFT);
  const HostVIFrame onYes = Draw(3);
  ASSERT_EQ(onYes.width, 640u);
  ExpectMatchesGolden("message_box_focus_on_yes", PictureOf(onYes));

  auto At = [](const HostVIFrame& frame, u32 x, u32 y) { return &frame.rgb[3 * (y * 640 + x)]; };
  // The message's line: its darkest texel against the box just below it.
  const u8* darkest = At(onNo, 120, 164);
  for (u32 y = 160; y < 176; ++y)
    for (u32 x = 120; x < 300; ++x)
      if (Luminance(At(onNo, x, y)) < Luminance(darkest)) darkest = At(onNo, x, y);
  EXPECT_GE(Contrast(darkest, At(onNo, 200, 200)), 4.5);

  // Yellow label texels (red and green high, blue low) on each plate.
  auto Yellow = [&At](const HostVIFrame& frame, u32 x0) {
    u32 count = 0;
    for (u32 y = 308; y < 332; ++y)
      for (u32 x = x0; x < x0 + 130; ++x) {
        const u8* p = At(frame, x, y);
        count += p[0] >= 180 && p[1] >= 160 && p[2] < 100;
      }
    return count;
  };
  EXPECT_EQ(Yellow(onNo, 70), 0u) << "Yes, not focused";
  EXPECT_GT(Yellow(onNo, 254), 10u) << "No, focused";
  EXPECT_GT(Yellow(onYes, 70), 10u) << "Yes, focused";
  EXPECT_EQ(Yellow(onYes, 254), 0u) << "No, not focused";
  // Only the two labels differ.
  for (u32 y = 0; y < 480; ++y)
    for (u32 x = 0; x < 640; ++x) {
      const bool label = y >= 300 && y < 340 && ((x >= 60 && x < 212) || (x >= 244 && x < 396));
      if (label) continue;
      ASSERT_EQ(0, std::memcmp(At(onNo, x, y), At(onYes, x, y), 3)) << "at " << x << ", " << y;
    }
}

}  // namespace
