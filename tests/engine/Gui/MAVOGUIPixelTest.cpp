// GUI screens on the real console renderer and the host graphics processor,
// drawn headless as the game draws them (the GUI root's camera and clear,
// then its items in tree order) and compared with golden pictures and with
// probes worked out by hand, so that a golden cannot hold a fault: the
// drawing items (textured, gradient and effect quads, a clipped text, a
// camera view cut at the display's edge), the controls (looked buttons,
// a gradient polygon text, a slider with fading items) and the window kit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiVertexColorProperty.h"
#include "engine/Game/mavogameworld.h"
#include "engine/Gui/MAVOCompBar.h"
#include "engine/Gui/MAVOCompDialog.h"
#include "engine/Gui/MAVOCompFrame.h"
#include "engine/Gui/MAVOCompListBox.h"
#include "engine/Gui/MAVOCompTextEntry.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Gui/MAVOGUIPolyText.h"
#include "engine/interface/MAVOISlider.h"
#include "gui_test_support.h"
#include "platform/gx/GXHost.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "platform/vi/VIHost.h"
#include "platform/vi/vi.h"
#include "tests/NiConsoleRenderer/NiConsoleSceneSupport.h"
#include "tests/platform/gx/GXGolden.h"
#include "window_kit_support.h"

namespace {

// The clear colour of every screen: (64, 64, 128).
constexpr f32 kPixelBackground[3] = {0.25f, 0.25f, 0.5f};
// Every frame advances the clock by this much.
constexpr f32 kPixelFrameStep = 0.25f;
// The font page: in every 8-row band of glyph cells the top four rows have
// one colour, the bottom four another (4 bits a channel, opaque), so that a
// glyph drawn upside down shows. The textures keep their 4 bits a channel,
// which the graphics processor widens by repeating them: 0x8 is drawn as
// 0x88.
constexpr u16 kPixelFontTop = 0x8CEF;
constexpr u16 kPixelFontBottom = 0xFA5F;
constexpr f32 kPixelFontTopRGB[3] = {136.0f, 204.0f, 238.0f};
constexpr f32 kPixelFontBottomRGB[3] = {255.0f, 170.0f, 85.0f};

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
    std::vector<u16> page(128 * 128);
    for (u32 i = 0; i < page.size(); ++i) page[i] = (i / 128) % 8 < 4 ? kPixelFontTop : kPixelFontBottom;
    guitest::MakeTextureFrom("PIXFONT", 128, 128, page);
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
    // The test textures stay in the resource manager: with no renderer left
    // they give back their renderer data, as at the program's end.
    NiTexture::DropAllRendererData();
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

  // Draws the frames and answers the frame on screen once the renderer's
  // queue is empty, as RGB.
  HostVIFrame Draw(u32 frames) {
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    for (u32 i = 0; i < frames; ++i) {
      display->WaitForRenderer();
      display->frameTime = kPixelFrameStep;
      display->frameStartTime = kPixelFrameStep * f32(i);
      root->RunStage1(MAVO_ALLSTAGES, 0);
      root->RunStage2(MAVO_ALLSTAGES, 0);
      display->EndFrame();
    }
    scenetest::ShowLastFrame();
    HostVIFrame frame;
    if (!HostVIGetLastFrame(&frame)) return HostVIFrame();
    return frame;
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

  // A game world of the name, outside the GUI tree, holding the square
  // (PixelSquare), with a camera of the name whose background is (0, 0.6,
  // 0.2); false when it could not be made.
  bool SquareWorld(const std::string& worldName, const std::string& cameraName);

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

bool GuiPixelTest::SquareWorld(const std::string& worldName, const std::string& cameraName) {
  auto* world = ReadOutside<CMAVOGameWorld>("class CMAVOGameWorld { name \"" + worldName +
                                                "\" node class CMAVOGameCamera { name \"" + cameraName +
                                                "\" background 0, 0.6, 0.2 } }",
                                            worldName.c_str());
  if (world == nullptr) return false;
  auto* worldNode = NiKindCast<NiNode>(world->GetNode());
  if (worldNode == nullptr) return false;
  worldNode->AddChild(PixelSquare());
  worldNode->Update(0.0f);
  worldNode->PropagateProperties();
  worldNode->PropagateEffects();
  return true;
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
  ASSERT_TRUE(SquareWorld("pixworld", "pixcam"));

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
  ExpectMatchesGolden("gui_drawing", RefImageOfFrame(frame));

  // The text's first glyph ('A'): the box at (20, 300), the text 2 in, the
  // glyph one row below the line's top: 5 x 8 pixels from (22, 303), its
  // rows 0-3 the page's top colour and 4-7 the bottom one, each times the
  // text's colour (1, 0.5, 1). Probed away from the colour change: the copy
  // to the frame buffer filters neighbouring lines.
  const u32 gx = 24;
  const auto inText = [](const f32(&texel)[3]) { return std::vector<f32>{texel[0], texel[1] * 0.5f, texel[2]}; };
  const std::vector<f32> glyphTop = inText(kPixelFontTopRGB), glyphBottom = inText(kPixelFontBottomRGB);
  const u32 row = kGradientY + 10;
  std::vector<Probe> probes = {
      {8, 8, {PixelBackground(0), PixelBackground(1), PixelBackground(2)}, "background"},
      {52, 52, {255, 0, 0}, "checker texel (0, 0)"},
      {116, 52, {0, 0, 255}, "checker texel (1, 0)"},
      {GradientX(0) + 3,
       kGradientY + 1,
       {BlendedGradient(0, kGradientY + 1, 0), BlendedGradient(0, kGradientY + 1, 1),
        BlendedGradient(0, kGradientY + 1, 2)},
       "the gradient's top corner blended normally"},
      {gx, 304, {glyphTop[0], glyphTop[1], glyphTop[2]}, "a glyph's top texel in the text's colour"},
      {gx, 309, {glyphBottom[0], glyphBottom[1], glyphBottom[2]}, "a glyph's bottom texel in the text's colour"},
      // The second row (glyph rows 314-321) is cut at the box's last row,
      // 316.
      {gx, 315, {glyphTop[0], glyphTop[1], glyphTop[2]}, "the clipped second row"},
      {gx, 318, {PixelBackground(0), PixelBackground(1), PixelBackground(2)}, "below the text's box"},
      // The camera view (560, 300, 160 x 120) cut at the display's right
      // edge: the camera's clear colour up to the last column.
      {565, 305, {0, 153, 51}, "the camera's background in its view"},
      {638, 305, {0, 153, 51}, "the camera's view at the display's edge"},
      {555, 305, {PixelBackground(0), PixelBackground(1), PixelBackground(2)}, "left of the camera's view"},
  };
  for (u32 mode = 0; mode < 5; ++mode) {
    probes.push_back({GradientX(mode) + 50,
                      row,
                      {BlendedGradient(mode, row, 0), BlendedGradient(mode, row, 1), BlendedGradient(mode, row, 2)},
                      mode == 1 ? "the additive blend" : "a blend mode"});
  }
  ExpectProbes(frame, probes);
}

// The slider's items: 9 of 64 x 64 every 80 pixels in a window 560 wide at
// (40, 200); item 4 selected.
constexpr u32 kSliderX = 40, kSliderY = 200;
constexpr f32 kSliderItem[3] = {1.0f, 0.75f, 0.0f};

TEST_F(GuiPixelTest, ControlsMatchTheirGoldenAndTheProbes) {
  auto* slider =
      ReadOutside<CMAVOISlider>(R"(class CMAVOISlider { name "pixslider" settings 0, 80, 0.25, 0 })", "pixslider");
  ASSERT_NE(slider, nullptr);
  std::string items;
  for (u32 i = 0; i < 9; ++i) {
    items += "class CMAVOGUIPoly { name \"item" + std::to_string(i) + "\" rectposition 0, 8, 64, 64" +
             " normal allcorners, 1, 0.75, 0, 1 }\n";
  }
  // Four buttons with every look's colours, one shown in each look.
  const char* const looks =
      "font \"pixfont\" normal allcorners, 1, 1, 1, 1 hover allcorners, 1, 1, 0, 1 selected allcorners, 0, 1, 1, 1 "
      "disabled allcorners, 0.5, 0.5, 0.5, 1 toggle 1";
  Read(std::string(R"(
class CMAVOGUIPageSwitch { name "pixpages" rectposition 0, 0, 640, 480 normal allcorners, 0, 0, 0, 0
  class CMAVOGUIPage { name "menu" rectposition 0, 0, 640, 480
    class CMAVOGUIAutoText { name "normal" rectposition 40, 40, 120, 12 text "NORMAL" )") +
       looks + R"( }
    class CMAVOGUIAutoText { name "hover" rectposition 180, 40, 120, 12 text "HOVER" )" +
       looks + R"( }
    class CMAVOGUIAutoText { name "selected" rectposition 320, 40, 120, 12 text "SELECTED" )" +
       looks + R"( }
    class CMAVOGUIAutoText { name "disabled" rectposition 460, 40, 120, 12 text "DISABLED" )" +
       looks +
       R"( disable 1 }
    class CMAVOGUIPolyText { name "gradient" rectposition 40, 120, 200, 20 font "pixfont" text "GRADIENT"
      normal topleft, 1, 1, 1, 1 normal topright, 1, 1, 1, 1 normal bottomleft, 0, 0, 1, 1
      normal bottomright, 0, 0, 1, 1 }
    class CMAVOGUI { name "window" eventtarget "pixslider" rectposition 40, 200, 560, 80
      class CMAVOGUI { name "slider_slab" rectposition 0, 0, 560, 80
)" + items +
       R"(      }
    }
  }
  default "menu", ""
}
)");
  ASSERT_TRUE(Named<CMAVOGUIPage>("menu")->IsVisible());
  guitest::SendToItem(Named<CMAVOGUI>("hover"), MAVO_GUI_POINTER_ENTERED);
  guitest::SendToItem(Named<CMAVOGUI>("selected"), MAVO_GUI_CLICK, 1);
  // The slider binds to the window at its first event.
  guitest::SendToItem(Named<CMAVOGUI>("window"), 0);
  ASSERT_EQ(slider->GetWindow(), Named<CMAVOGUI>("window"));
  Frame();
  slider->SetSelection(4);

  const HostVIFrame frame = Draw(3);
  ASSERT_EQ(frame.width, 640u);
  ASSERT_EQ(frame.height, 480u);
  ExpectMatchesGolden("gui_controls", RefImageOfFrame(frame));

  // A button's first glyph: 5 x 8 from one row below its top (41), over its
  // 8 texel rows of the page, one a pixel: its row 1 shows the page's top
  // colour, rows 5 and 6 the bottom one (a ninth texel row squeezed in
  // would bring the next band's top colour into row 6 through the video's
  // vertical filter), times the look's colour.
  const auto glyph = [](u32 x, u32 y, const f32(&texel)[3], f32 r, f32 g, f32 b, const char* what) {
    return Probe{x + 2, y, {texel[0] * r, texel[1] * g, texel[2] * b}, what};
  };
  // The gradient text takes the height of its one line (11) and its
  // gradient runs from its top (120, white) to 120 + 11 + 1 = 132 (blue):
  // its glyph's corners take (v, v, 1) at v = 1 on the glyph's top edge
  // (121) and 3/11 on its bottom edge (129), shaded in between: row 1 at
  // v = 1 - (8/11) x 1.5 / 8, row 5 at 1 - (8/11) x 5.5 / 8.
  const f32 v1 = 1.0f - 1.5f / 11.0f, v5 = 1.0f - 5.5f / 11.0f;
  // The slab stands at 280 - (4 x 80 + 32) = -72: item i at 80 i - 72 in
  // the window. The fade zones are 0.25 x 560 = 140 long and end at
  // 140 - 32 = 108 and begin at 560 - 140 - 32 = 388: item 1 (at 8) shows
  // at (8 - 108) / 140 + 1 = 2/7, item 6 (at 408) at 1 - 20 / 140 = 6/7,
  // item 0 (at -72) is hidden.
  const auto item = [](s32 at, const char* what) {
    const u32 x = u32(s32(kSliderX) + at + 32);
    return Probe{x, kSliderY + 40, {}, what};
  };
  std::vector<Probe> probes = {
      glyph(40, 42, kPixelFontTopRGB, 1, 1, 1, "the normal look"),
      glyph(40, 46, kPixelFontBottomRGB, 1, 1, 1, "the normal look's glyph bottom"),
      glyph(40, 47, kPixelFontBottomRGB, 1, 1, 1, "the normal look's glyph near its bottom, its own texels"),
      glyph(180, 42, kPixelFontTopRGB, 1, 1, 0, "the hover look"),
      glyph(320, 42, kPixelFontTopRGB, 0, 1, 1, "the selected look"),
      glyph(460, 42, kPixelFontTopRGB, 0.5f, 0.5f, 0.5f, "the disabled look"),
      glyph(40, 122, kPixelFontTopRGB, v1, v1, 1, "the gradient text, high"),
      glyph(40, 126, kPixelFontBottomRGB, v5, v5, 1, "the gradient text, low"),
  };
  const struct {
    s32 at;
    f32 alpha;
    const char* what;
  } slots[] = {{-72, 0.0f, "item 0, hidden"},
               {8, 2.0f / 7.0f, "item 1, faded"},
               {248, 1.0f, "item 4, selected"},
               {408, 6.0f / 7.0f, "item 6, fading"}};
  for (const auto& slot : slots) {
    Probe probe = item(slot.at, slot.what);
    for (u32 c = 0; c < 3; ++c) {
      probe.want[c] = (kSliderItem[c] * slot.alpha + kPixelBackground[c] * (1 - slot.alpha)) * 255.0f;
    }
    if (slot.at >= 0) probes.push_back(probe);
  }
  // Item 0 would stand at x 8 - 40 on the display's left: the window's
  // start shows the background.
  probes.push_back(
      {kSliderX + 2, kSliderY + 40, {PixelBackground(0), PixelBackground(1), PixelBackground(2)}, "item 0, hidden"});
  ExpectProbes(frame, probes);
}

// The window kit: a grey panel with a dark red outline 2 wide just outside
// it and a vertical range bar on its right edge (range 100, page 30 at
// 35); a horizontal point bar 0-255 at 64; a bar entry 0-255 at 25.5; a list
// 160 x 100 of 20 entries scrolled to entry 18; an empty text entry.
TEST_F(GuiPixelTest, WindowKitMatchesItsGoldenAndTheProbes) {
  ASSERT_TRUE(guitest::MakeKitFont());
  std::string entries;
  for (u32 i = 0; i < 20; ++i) entries += "  entry " + std::to_string(i) + ", \"ENTRY " + std::to_string(i) + "\"\n";
  Read(R"(
class CMAVOGUIPoly { name "panel" rectposition 20, 20, 200, 150 normal allcorners, 0.2, 0.2, 0.2, 1 }
class CMAVOCompBar { name "hbar" rectposition 250, 40, 200, 12 alignarea 0 }
class CMAVOCompBarEntry { name "bentry" rectposition 250, 80, 300, 24 alignarea 0 }
class CMAVOCompListBox { name "list" rectposition 250, 130, 160, 100
)" + entries +
       R"(}
class CMAVOCompTextEntry { name "tentry" rectposition 250, 260, 200, 26 }
)");
  auto* panel = Named<CMAVOGUIPoly>("panel");
  auto* outline = static_cast<CMAVOCompFrame*>(CMAVOCompFrame::Create(panel));
  outline->SetOffset(0.0f);
  outline->SetThickness(2.0f);
  outline->SetColour(NiColorRGBA(0.3f, 0.0f, 0.0f, 1.0f));
  auto* vbar = static_cast<CMAVOCompBar*>(CMAVOCompBar::Create(panel));
  vbar->page = 30.0f;
  vbar->SetPosition(35.0f);
  auto* hbar = Named<CMAVOCompBar>("hbar");
  hbar->orientation = 2;
  hbar->mode = MAVO_BAR_POINT;
  hbar->max = 255.0f;
  hbar->SetPosition(64.0f);
  auto* barEntry = Named<CMAVOCompBarEntry>("bentry");
  barEntry->mode = MAVO_BAR_POINT;
  barEntry->max = 255.0f;
  barEntry->SetValue(1, 25.5f);
  auto* list = Named<CMAVOCompListBox>("list");
  Layout();
  CMAVOKel* entry18 = nullptr;
  for (CMAVOKel* child = list->First(); child != nullptr; child = list->Next(child)) {
    if (child->id == 18) entry18 = child;
  }
  list->ScrollToEntry(static_cast<CMAVOGUI*>(entry18));
  ASSERT_EQ(list->scroll, 300.0f);

  const HostVIFrame frame = Draw(3);
  ASSERT_EQ(frame.width, 640u);
  ASSERT_EQ(frame.height, 480u);
  ExpectMatchesGolden("gui_window_kit", RefImageOfFrame(frame));

  // The vertical bar: x 211-220 (1 past the panel's right edge, 10 wide),
  // y 20-169; its thumb from 35 % (72.5, drawn from 72) to 65 % of 150, 45
  // high. The thumb's corner 0 is (0.9, 0.9, 0), corner 3 (top right) 0.5
  // and corner 2 (bottom right) 0.2; a pixel near corner 0, in the upper
  // triangle (across u, down v, u > v), takes c0 (1 - u) + c3 (u - v) +
  // c2 v. Probed one pixel in from the edges, which the copy to the frame
  // buffer filters, as it filters thin lines: the outline is probed on its
  // 2 wide left edge.
  const f32 u = 1.5f / 10.0f, v = 2.5f / 45.0f;
  const f32 corner = (0.9f * (1.0f - u) + 0.5f * (u - v) + 0.2f * v) * 255.0f;
  const std::vector<Probe> probes = {
      {100, 100, {51, 51, 51}, "the panel"},
      {18, 100, {76.5f, 0, 0}, "the panel's outline, just outside it"},
      {215, 40, {102, 0, 0}, "the bar's background above the thumb"},
      {212, 74, {corner, corner, 0}, "the thumb near its corner 0"},
      {350, 90, {153, 0, 0}, "the bar entry's track"},
      {380, 140, {153, 0, 0}, "the list, right of its entries"},
      {251, 272, {153, 0, 0}, "the text entry where its hidden caret stands"},
  };
  ExpectProbes(frame, probes);
}

// A dialog at (20, 20) titled "Kit" with one row of every kind, its camera
// row on the square's scene, and a bare resizable frame at (400, 100), over
// the background (64, 64, 128).
TEST_F(GuiPixelTest, DialogsMatchTheirGoldenAndTheProbes) {
  ASSERT_TRUE(guitest::MakeKitFont());
  ASSERT_TRUE(SquareWorld("dlgworld", "dlgcam"));
  Read(R"(
class CMAVOCompDialog { name "dialog" rectposition 20, 20, 300, 10 title "Kit"
  button 1, "Button"
  toggle 2, "Toggle"
  radiostart
  radio 3, "Radio"
  radioend
  textentry 4, "Text"
  slider 5, 0, 255, "Slider"
  sliderentry 6, 0, 10, "Value"
  blank
  splitter 7, 4
  liststart 8, 60, 1
  listentry 1, "First"
  listentry 2, "Second"
  listend
  camera 9, 80, "dlgcam"
}
class CMAVOCompDialogFrame { name "bare" rectposition 400, 100, 100, 100 resizable 3, 150, 120 }
)");
  auto* dialog = Named<CMAVOCompDialog>("dialog");
  ASSERT_NE(dialog, nullptr);
  // The toggle on, the first radio selected.
  static_cast<CMAVOGUIHoverText*>(dialog->FindById(2))->SetLook(true);
  static_cast<CMAVOGUIHoverText*>(dialog->FindById(3))->SetLook(true);

  const HostVIFrame frame = Draw(3);
  ASSERT_EQ(frame.width, 640u);
  ASSERT_EQ(frame.height, 480u);
  ExpectMatchesGolden("gui_dialogs", RefImageOfFrame(frame));

  // The title bar from (21, 21), 298 wide, red to yellow from left to
  // right; the client area (0.25, 0.25, 0.5) from y 43, its rows 19 high:
  // the text entry's box (0.6, 0, 0) from 4 above the fourth row, the
  // splitter, 4 high and white, after six rows and the blank (43 + 114 +
  // 12); the right shadow 10 wide from x 320 keeps three quarters of the
  // backdrop.
  const f32 t = (290.5f - 21.0f) / 298.0f;
  const std::vector<Probe> probes = {
      {24, 34, {255, 255 * 3.5f / 298.0f, 0}, "the title bar's red end"},
      {290, 34, {255, 255 * t, 0}, "the title bar towards its yellow end"},
      {300, 60, {63.75f, 63.75f, 127.5f}, "the client area"},
      {325,
       100,
       {PixelBackground(0) * 0.75f, PixelBackground(1) * 0.75f, PixelBackground(2) * 0.75f},
       "the shadow, darker than the backdrop"},
      {250, 105, {153, 0, 0}, "the text entry's box"},
      {150, 169, {255, 255, 255}, "the splitter"},
  };
  // The labels' strokes are 2 wide, narrower than the colour resolution of
  // the video copy: their colours are told apart by their channels. The
  // toggle (selected) green at 0.9, the radio (selected) yellow at 0.9.
  const auto pixel = [&frame](u32 x, u32 y, u32 c) { return f32(frame.rgb[3 * (y * frame.width + x) + c]); };
  EXPECT_GT(pixel(152, 72, 1), 200.0f) << "the toggle's green";
  EXPECT_LT(pixel(152, 72, 0), 80.0f) << "the toggle's green";
  EXPECT_LT(pixel(152, 72, 2), 80.0f) << "the toggle's green";
  EXPECT_GT(pixel(152, 86, 0), 160.0f) << "the radio's yellow";
  EXPECT_GT(pixel(152, 86, 1), 160.0f) << "the radio's yellow";
  EXPECT_LT(pixel(152, 86, 2), 80.0f) << "the radio's yellow";
  ExpectProbes(frame, probes);
}

}  // namespace
