// The message box as the player sees it: the program's own box script with
// the start-up's built-in skin images and fonts, opened with two buttons
// over a page, drawn by the console renderer headless; the frame against a
// golden picture and probes of the page, the box and the button plates.
#include <algorithm>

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
  // The box: white at alpha 0.7843 over the page.
  const f32 body[3] = {0.7843f * 255 + 0.2157f * page[0], 0.7843f * 255 + 0.2157f * page[1],
                       0.7843f * 255 + 0.2157f * page[2]};
  ExpectNear(40, 40, page, "the page");
  ExpectNear(300, 290, body, "the box");
  ExpectNear(440, 318, body, "no third plate");
  // The two plates' middles show the blue gradient of the SKINT2 skin
  // (red 2, green half the blue, in sixteenths), opaque.
  for (u32 x : {238u, 348u}) {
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
      for (u32 x = x0; x < x1; ++x) count += At(x, y)[0] > 200 && At(x, y)[1] > 200 && At(x, y)[2] > 200;
    return count;
  };
  struct Label {
    const char* text;
    u32 x0, y0, x1, y1;
  };
  for (const Label& label :
       {Label{"Save", 225, 108, 300, 130}, Label{"Yes", 178, 308, 240, 330}, Label{"No", 288, 308, 350, 330}})
    EXPECT_GT(LightPixels(label.x0, label.y0, label.x1, label.y1), 10u) << label.text;
}

}  // namespace
