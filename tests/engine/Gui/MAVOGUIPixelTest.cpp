// GUI screens on the real console renderer and the host graphics processor,
// drawn headless as the game draws them (the GUI root's camera and clear,
// then its items in tree order) and compared with golden pictures and with
// probes worked out by hand, so that a golden cannot hold a fault: the
// drawing items (textured, gradient and effect quads, a clipped text, a
// camera view cut at the display's edge) and the controls (looked buttons,
// a gradient polygon text, a slider with fading items).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiVertexColorProperty.h"
#include "engine/Game/mavogameworld.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Gui/MAVOGUIPolyText.h"
#include "engine/interface/MAVOISlider.h"
#include "gui_test_support.h"
#include "platform/gx/GXEfb.h"
#include "platform/gx/GXHost.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "platform/vi/VIHost.h"
#include "platform/vi/vi.h"
#include "tests/NiConsoleRenderer/NiConsoleSceneSupport.h"
#include "tests/platform/gx/GXGolden.h"

namespace {

// The clear colour of every screen: (64, 64, 128).
constexpr f32 kPixelBackground[3] = {0.25f, 0.25f, 0.5f};
// Every frame advances the clock by this much.
constexpr f32 kPixelFrameStep = 0.25f;
// The font page's one texel colour (4 bits a channel, opaque). The textures
// keep their 4 bits a channel, which the graphics processor widens by
// repeating them: 0x8 is drawn as 0x88, so this texel as 136, 204, 238.
constexpr u16 kPixelFontTexel = 0x8CEF;
constexpr f32 kPixelFontRGB[3] = {136.0f, 204.0f, 238.0f};

class GuiPixelTest : public guitest::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    OSInit();
    ASSERT_EQ(HostGetClockMode(), HostClockMode::Deterministic);
    HostVISetTvFormat(VI_NTSC);
    // Textures take the renderer's formats through the image converter.
    NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    display->renderer = nullptr;
    display->SetDisplayMode(640, 480, 0);
    ASSERT_NE(display->renderer, nullptr);
    for (u32 i = 0; i < 3; ++i) root->background[i] = kPixelBackground[i];
    // A 2 x 2 checker: red on the diagonal, blue off it.
    guitest::MakeTextureFrom("CHECK", 2, 2, {0xF00F, 0x00FF, 0x00FF, 0xF00F});
    guitest::MakeFont("PIXFONT");
    guitest::MakeTextureFrom("PIXFONT", 128, 128, std::vector<u16>(128 * 128, kPixelFontTexel));
  }
  void TearDown() override {
    for (CMAVOKel* object : m_outside) delete object;
    delete root;
    root = nullptr;
    CMAVONDLInterface::Get()->ReleaseRenderer(0, 0, 0);
    NiImageConverter::SetDefault(nullptr);
    GuiTest::TearDown();
    HostVISetTvFormat(VI_NTSC);
    HostGXShutdown();
  }

  // Reads a script under the program's root, outside the GUI tree (the
  // frame walk of these tests covers the GUI root only); deleted after
  // the test.
  template <class T>
  T* ReadOutside(const std::string& text, const char* objectName) {
    Read(text, guitest::Root());
    auto* object = static_cast<T*>(guitest::Root()->FindByName(CMAVOString(objectName)));
    if (object != nullptr) m_outside.push_back(object);
    return object;
  }

  // Draws the frames (each after `beforeFrame`) and answers the frame on
  // screen once the renderer's queue is empty, as RGB.
  HostVIFrame Draw(u32 frames, const std::function<void()>& beforeFrame = {}) {
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    for (u32 i = 0; i < frames; ++i) {
      display->WaitForRenderer();
      display->frameTime = kPixelFrameStep;
      display->frameStartTime = kPixelFrameStep * f32(i);
      if (beforeFrame) beforeFrame();
      root->RunStage1(MAVO_ALLSTAGES, 0);
      root->RunStage2(MAVO_ALLSTAGES, 0);
      display->EndFrame();
    }
    scenetest::ShowLastFrame();
    HostVIFrame frame;
    if (!HostVIGetLastFrame(&frame)) return HostVIFrame();
    return frame;
  }

  static RefImage ImageOf(const HostVIFrame& frame) {
    RefImage image;
    image.width = frame.width;
    image.height = frame.height;
    for (size_t i = 0; i + 2 < frame.rgb.size(); i += 3) {
      image.color.push_back(GXPackRGBA(frame.rgb[i], frame.rgb[i + 1], frame.rgb[i + 2], 255));
    }
    return image;
  }

  // A probe: the pixel's channels within the few levels of the Y'CbCr
  // round trip and the rasteriser's colour steps.
  struct Probe {
    u32 x, y;
    f32 want[3];
    const char* what;
  };
  static void ExpectProbes(const HostVIFrame& frame, const std::vector<Probe>& probes) {
    for (const Probe& p : probes) {
      const u8* pixel = &frame.rgb[3 * (p.y * frame.width + p.x)];
      for (u32 c = 0; c < 3; ++c) {
        EXPECT_NEAR(f32(pixel[c]), std::min(255.0f, p.want[c]), 6.0f)
            << p.what << " at " << p.x << ", " << p.y << ", channel " << c;
      }
    }
  }

  std::vector<CMAVOKel*> m_outside;
};

// Channel c of the background, 0-255.
f32 PixelBackground(u32 c) { return kPixelBackground[c] * 255.0f; }

// A square of side 3 in the x-z plane, 10 ahead of a camera that looks
// along +y, its vertex colours (red, green, blue, white from the bottom
// left, anticlockwise) its emissive colour, drawn from both sides.
NiTriShape* PixelSquare() {
  const NiColorRGBA red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1), white(1, 1, 1, 1);
  auto* shape = MAVO_NEW NiTriShape(
      4, drawtest::NewArray<NiPoint3>({{-1.5f, 10, -1.5f}, {1.5f, 10, -1.5f}, {1.5f, 10, 1.5f}, {-1.5f, 10, 1.5f}}),
      nullptr, drawtest::NewArray<NiColorRGBA>({red, green, blue, white}), nullptr, 4,
      drawtest::NewArray<u16>({0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}));
  auto* vertexColour = MAVO_NEW NiVertexColorProperty;
  vertexColour->m_eSource = NiVertexColorProperty::SOURCE_EMISSIVE;
  vertexColour->m_eLighting = NiVertexColorProperty::LIGHTING_E;
  shape->GetPropertyList().AddHead(vertexColour);
  return shape;
}

// The gradient quads' corner colours: top (1, 0.5, 0) at alpha 0.75,
// bottom (0, 0.5, 1) at alpha 0.25, one quad per blend mode 0-4.
constexpr f32 kGradientTop[4] = {1.0f, 0.5f, 0.0f, 0.75f};
constexpr f32 kGradientBottom[4] = {0.0f, 0.5f, 1.0f, 0.25f};
constexpr u32 kGradientY = 170, kGradientHeight = 100;
u32 GradientX(u32 mode) { return 20 + 124 * mode; }

// What blend mode `mode` makes of the gradient at row y over the
// background, channel c (0-255, not yet limited to 255).
f32 BlendedGradient(u32 mode, u32 y, u32 c) {
  const f32 t = (f32(y) + 0.5f - f32(kGradientY)) / f32(kGradientHeight);
  const f32 colour = kGradientTop[c] + (kGradientBottom[c] - kGradientTop[c]) * t;
  const f32 a = kGradientTop[3] + (kGradientBottom[3] - kGradientTop[3]) * t;
  const f32 bg = kPixelBackground[c];
  const f32 out[] = {colour * a + bg * (1 - a), colour * a + bg, bg * (1 - a), colour + bg, bg * colour};
  return out[mode] * 255.0f;
}

TEST_F(GuiPixelTest, DrawingItemsMatchTheirGoldenAndTheProbes) {
  ReadOutside<CMAVOGameWorld>(R"(class CMAVOGameWorld { name "pixworld" node
                                   class CMAVOGameCamera { name "pixcam" background 0, 0.6, 0.2 } })",
                              "pixworld");
  auto* world = static_cast<CMAVOGameWorld*>(guitest::Root()->FindByName(CMAVOString("pixworld")));
  ASSERT_NE(world, nullptr);
  auto* worldNode = NiKindCast<NiNode>(world->GetNode());
  ASSERT_NE(worldNode, nullptr);
  worldNode->AddChild(PixelSquare());
  worldNode->Update(0.0f);
  worldNode->PropagateProperties();
  worldNode->PropagateEffects();

  std::string gradients;
  for (u32 mode = 0; mode < 5; ++mode) {
    gradients += "class CMAVOGUIPoly { name \"blend" + std::to_string(mode) + "\" rectposition " +
                 std::to_string(GradientX(mode)) + ", " + std::to_string(kGradientY) + ", 100, " +
                 std::to_string(kGradientHeight) +
                 " normal topleft, 1, 0.5, 0, 0.75 normal topright, 1, 0.5, 0, 0.75"
                 " normal bottomleft, 0, 0.5, 1, 0.25 normal bottomright, 0, 0.5, 1, 0.25 alpha " +
                 std::to_string(mode) + " }\n";
  }
  Read(R"(
class CMAVOGUIPoly { name "textured" rectposition 20, 20, 128, 128 normal allcorners, 1, 1, 1, 1
  texture "check" filter filter_nearest }
class CMAVOGUIFXPoly { name "fx" rectposition 200, 20, 96, 96 normal allcorners, 1, 1, 1, 1
  texture "check" filter filter_nearest clamp wrap_s_wrap_t tmatrix 0, 0.5, 0.5, 0, 0, 0.125, 0.125
  feeder 1, sine_wave, 0, 0.5, 0.25 feeder 0, triangle_wave, 0, 0.25, 30 }
class CMAVOGUI { name "box" rectposition 20, 300, 200, 17
  class CMAVOGUIText { name "label" rectposition 2, 2, 0, 0 font "pixfont" normal 1, 0.5, 1, 1 clip 1 wrap 100
    text "ABC ^DEF" } }
class CMAVOGUICamera { name "view" rectposition 560, 300, 160, 120 target "pixcam" }
)" + gradients);

  const HostVIFrame frame = Draw(3);
  ASSERT_EQ(frame.width, 640u);
  ASSERT_EQ(frame.height, 480u);
  ExpectMatchesGolden("gui_drawing", ImageOf(frame));

  // The text's first glyph ('A'): the box at (20, 300), the text 2 in, the
  // glyph one row below the line's top: 5 x 8 pixels from (22, 303).
  const u32 gx = 24, gy = 306;
  const u32 row = kGradientY + 10;
  std::vector<Probe> probes = {
      {8, 8, {PixelBackground(0), PixelBackground(1), PixelBackground(2)}, "background"},
      {52, 52, {255, 0, 0}, "checker texel (0, 0)"},
      {116, 52, {0, 0, 255}, "checker texel (1, 0)"},
      {GradientX(0) + 3, kGradientY + 1,
       {BlendedGradient(0, kGradientY + 1, 0), BlendedGradient(0, kGradientY + 1, 1),
        BlendedGradient(0, kGradientY + 1, 2)},
       "the gradient's top corner blended normally"},
      // The font page's texel times the text's colour.
      {gx, gy, {kPixelFontRGB[0], kPixelFontRGB[1] * 0.5f, kPixelFontRGB[2]}, "a glyph texel in the text's colour"},
      // The second row (glyph rows 314-321) is cut at the box's last row,
      // 316 (probed in its middle: the copy to the frame buffer filters
      // neighbouring lines).
      {gx, 315, {kPixelFontRGB[0], kPixelFontRGB[1] * 0.5f, kPixelFontRGB[2]}, "the clipped second row"},
      {gx, 318, {PixelBackground(0), PixelBackground(1), PixelBackground(2)}, "below the text's box"},
  };
  for (u32 mode = 0; mode < 5; ++mode) {
    probes.push_back({GradientX(mode) + 50, row,
                      {BlendedGradient(mode, row, 0), BlendedGradient(mode, row, 1), BlendedGradient(mode, row, 2)},
                      mode == 1 ? "the additive blend" : "a blend mode"});
  }
  ExpectProbes(frame, probes);
}

}  // namespace
