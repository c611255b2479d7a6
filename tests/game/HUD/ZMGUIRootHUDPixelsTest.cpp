// The pause menu as the player sees it: a fixture race frame (sky, the
// track band, a car and the lap text, drawn by a GUI root of its own) with
// the race GUI root over it, paused, drawn by the console renderer
// headless; the frame against a golden picture, with probes of the race
// frame, the menu panel and the "Resume" entry in its hover colour under
// the pointer.
#include <array>

#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiTexture.h"
#include "platform/vi/VIHost.h"
#include "platform/vi/vi.h"
#include "tests/game/FrontEnd/frontend_picture_support.h"
#include "tests/game/HUD/guiroot_test_support.h"
#include "tests/platform/gx/GXGolden.h"

namespace {

using guiroottest::GUIRootTest;

// The race frame's colours (0-1).
constexpr f32 kSky[3] = {0.45f, 0.65f, 0.85f};
constexpr f32 kTrack[3] = {0.30f, 0.30f, 0.32f};
// The menu panel: (0.10, 0.12, 0.30) at alpha 0.9.
constexpr f32 kPanel[3] = {0.10f, 0.12f, 0.30f};
constexpr f32 kPanelAlpha = 0.9f;

const char* const kRaceFrame = R"(class CMAVOGUIRoot { name "race view" rectposition 0, 0, 640, 480
    background 0.45, 0.65, 0.85
  class CMAVOGUIAutoIcon { name "track band" rectposition 0, 280, 640, 200 colour 4, 0.30, 0.30, 0.32, 1.0
                           flag ignore_collision }
  class CMAVOGUIAutoIcon { name "kerb" rectposition 0, 272, 640, 8 colour 4, 0.85, 0.15, 0.10, 1.0
                           flag ignore_collision }
  class CMAVOGUIAutoIcon { name "car" rectposition 280, 380, 80, 40 colour 4, 0.90, 0.75, 0.05, 1.0
                           flag ignore_collision }
  class CMAVOGUIText { name "lap text" rectposition 24, 22, 1, 1 font "data\gui\font\femblem"
                       normal 1.0, 1.0, 1.0, 1.0 text "Lap 2/3" } })";

class GUIRootHUDPixelsTest : public GUIRootTest {
 protected:
  void SetUp() override {
    GUIRootTest::SetUp();
    HostVISetTvFormat(VI_NTSC);
    NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
  }
  void TearDown() override {
    frontendtest::ReleasePictureRenderer();
    GUIRootTest::TearDown();
  }

  // Frames of the race view and the race GUI root, in the race's phase.
  HostVIFrame Draw(CMAVOGUIRoot* view, CZMGUIRootHUD* root, int frames) {
    CMAVONDLInterface* ndl = CMAVONDLInterface::Get();
    for (int i = 0; i < frames; ++i) {
      ndl->WaitForRenderer();
      for (CMAVOGUIRoot* r : {view, static_cast<CMAVOGUIRoot*>(root)}) r->RunStage1(MAVO_ALLSTAGES, race->phase);
      for (CMAVOGUIRoot* r : {view, static_cast<CMAVOGUIRoot*>(root)}) r->RunStage2(MAVO_ALLSTAGES, race->phase);
      ndl->EndFrame();
    }
    return frontendtest::ShownFrame();
  }
};

TEST_F(GUIRootHUDPixelsTest, ThePauseMenuOverARaceFrameMatchesItsGoldenAndTheProbes) {
  CMAVONDLInterface::Get()->SetDisplayMode(640, 480, 0);
  ASSERT_NE(CMAVONDLInterface::Get()->renderer, nullptr);
  Read(kRaceFrame, race);
  auto* view = static_cast<CMAVOGUIRoot*>(race->FindByName(CMAVOString("race view")));
  CZMGUIRootHUD* root = MakeRoot();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(root, nullptr);
  Pause(root, CZMContextGame::StateRacing());
  ASSERT_EQ(root->menuShown, 1);
  const HostVIFrame frame = Draw(view, root, 3);
  ASSERT_EQ(frame.width, 640u);
  ASSERT_EQ(frame.height, 480u);
  ExpectMatchesGolden("pause_menu_over_race", RefImageOfFrame(frame));

  auto At = [&frame](u32 x, u32 y) { return &frame.rgb[3 * (y * 640 + x)]; };
  // Each channel within the Y'CbCr round trip's few levels.
  auto ExpectNear = [&At](u32 x, u32 y, const f32(&want)[3], const char* what) {
    for (u32 c = 0; c < 3; ++c) EXPECT_NEAR(f32(At(x, y)[c]), want[c] * 255.0f, 8.0f) << what << ", channel " << c;
  };
  auto Over = [](const f32(&top)[3], f32 alpha, const f32(&under)[3]) {
    std::array<f32, 3> mixed{};
    for (u32 c = 0; c < 3; ++c) mixed[c] = top[c] * alpha + under[c] * (1.0f - alpha);
    return mixed;
  };
  ExpectNear(40, 120, kSky, "the sky");
  ExpectNear(40, 440, kTrack, "the track");
  // The menu panel (200, 150, 240 x 180) over the sky and over the track.
  const auto overSky = Over(kPanel, kPanelAlpha, kSky);
  const auto overTrack = Over(kPanel, kPanelAlpha, kTrack);
  ExpectNear(210, 160, {overSky[0], overSky[1], overSky[2]}, "the panel over the sky");
  ExpectNear(210, 320, {overTrack[0], overTrack[1], overTrack[2]}, "the panel over the track");

  // "Resume" is under the pointer: its glyphs are in the hover yellow
  // (1.0, 0.9, 0.1); the other entries' glyphs are white.
  auto Count = [&At](CMAVOGUI* item, bool (*match)(const u8*)) {
    u32 n = 0;
    const CMAVOGUIArea& r = item->screenRect;
    for (u32 y = u32(r.y); y < u32(r.y + r.h); ++y)
      for (u32 x = u32(r.x); x < u32(r.x + r.w); ++x) n += match(At(x, y)) ? 1 : 0;
    return n;
  };
  auto Yellow = [](const u8* p) { return p[0] > 200 && p[1] > 170 && p[2] < 90; };
  auto White = [](const u8* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
  CMAVOGUI* resume = Item(root, "Resume");
  CMAVOGUI* quit = Item(root, "ToQuit");
  EXPECT_EQ(root->GetUnderPointer(), resume);
  EXPECT_GT(Count(resume, Yellow), 20u);
  EXPECT_EQ(Count(resume, White), 0u);
  EXPECT_GT(Count(quit, White), 20u);
  EXPECT_EQ(Count(quit, Yellow), 0u);
}

}  // namespace
