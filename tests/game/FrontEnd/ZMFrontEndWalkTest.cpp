// The road from the title to a race over a small front end, walked with the
// pad: a pad-state script (as the program plays one) presses A on each page
// once it has slid in; the program's pad manager, the key map and the GUI
// root turn each press into a click on the item under the pointer. The
// pages come in order, the race start receives the definition of the set-up
// made on the way, and the title, main menu, voltage and track pages, drawn
// by the console renderer headless, equal their golden pictures and the
// probes worked out from the fixture.
#include <optional>

#include "NiMain/NiDevImageConverter.h"
#include "engine/Controller/AMAVOPadManager.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "game/FrontEnd/ZMContextFrontEnd.h"
#include "game/FrontEnd/ZMPageFront.h"
#include "game/Race/ZMGameDef.h"
#include "game/VellHUD/ZMFadeEffect.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "platform/pad/PADHost.h"
#include "platform/vi/VIHost.h"
#include "platform/vi/vi.h"
#include "tests/game/FrontEnd/frontend_button_scripts.h"
#include "tests/game/FrontEnd/frontend_picture_support.h"
#include "tests/game/FrontEnd/frontend_test_support.h"
#include "tests/game/FrontEnd/frontend_walk_script.h"
#include "tests/platform/gx/GXGolden.h"
#include "tests/support/HooksGuard.h"

namespace {

using frontendtest::FrontEndTest;

struct WalkStart {
  int calls = 0;
  u32 raceType = 0, laps = 0, cars = 0, level = 0;
  std::string room;
};
WalkStart& WalkStarted() {
  static WalkStart started;
  return started;
}

// A on each page once it has slid in, 3 s of frames apart; lines: read,
// port, buttons held.
constexpr const char* kWalkPads = R"(# title, main menu, game mode, voltage, box set, car, room, track
30 0 a
31 0
60 0 a
61 0
90 0 a
91 0
120 0 a
121 0
150 0 a
151 0
180 0 a
181 0
210 0 a
211 0
240 0 a
241 0
)";
constexpr u64 kWalkPressEvery = 30;

// A drawn frame's pixels, read by position.
struct WalkPicture {
  const HostVIFrame& frame;
  const u8* At(u32 x, u32 y) const { return &frame.rgb[3 * (y * frame.width + x)]; }
  // Each channel within the Y'CbCr round trip's few levels of the colour
  // (0-255 a channel).
  void ExpectNear(u32 x, u32 y, f32 r, f32 g, f32 b, const char* what, f32 levels = 8.0f) const {
    const f32 want[3] = {r, g, b};
    for (u32 c = 0; c < 3; ++c) EXPECT_NEAR(f32(At(x, y)[c]), want[c], levels) << what << ", channel " << c;
  }
  // The glyph pixels in the box [x0, x1) x [y0, y1): white ones (every
  // channel above 200), or with `yellow` yellow ones (red and green above
  // 200, blue below 100).
  u32 CountLight(u32 x0, u32 y0, u32 x1, u32 y1, bool yellow = false) const {
    u32 count = 0;
    for (u32 y = y0; y < y1; ++y) {
      for (u32 x = x0; x < x1; ++x) {
        const u8* p = At(x, y);
        count += p[0] > 200 && p[1] > 200 && (yellow ? p[2] < 100 : p[2] > 200);
      }
    }
    return count;
  }
  // A list panel's look at (x, y): gold while the pointer is on it (the
  // blue skin times 1.0, 0.8, 0.2 turns green over blue), the skin's own
  // blue over green otherwise.
  void ExpectPanel(u32 x, u32 y, bool gold, const char* what) const {
    const u8* p = At(x, y);
    if (gold) {
      EXPECT_GT(p[1], p[2] + 20) << what;
    } else {
      EXPECT_GT(p[2], p[1] + 20) << what;
    }
  }
};

// The root's background, (0.05, 0.1, 0.25) truncated to whole levels.
constexpr f32 kWalkBackground[3] = {12.0f, 25.0f, 63.0f};

class FrontEndWalkTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    OSInit();
    HostVISetTvFormat(VI_NTSC);
    NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
    frontendtest::WriteButtonScripts(disc);
    disc.Write("data/gui/image/t1a.tga", frontendtest::WalkTrackPicture());
    startHooks.emplace(ZMGetContextFrontEndHooks());
    autoHooks.emplace(ZMGetAutoSaveLoadHooks(), ZMAutoSaveLoadHooks());
    WalkStarted() = WalkStart();
    ZMGetContextFrontEndHooks().startRace = [](CZMGameDef* d, u32 level) {
      WalkStart& s = WalkStarted();
      ++s.calls;
      s.raceType = d->GetRaceType();
      s.laps = d->GetLaps();
      s.cars = d->GetCarCount();
      s.level = level;
      const CMAVOString room = d->GetRoomName();
      s.room = room.c_str() != nullptr ? room.c_str() : "";
    };
    CZMPageFront::ms_startUpLoad = 0;
    CZMPageFront::ms_titleFlag = 1;
    // The program's pad manager reads the script from read 0 on.
    HostPadResetForTest();
    std::string error;
    ASSERT_TRUE(pads.Parse(kWalkPads, "walk.pad", &error)) << error;
    HostPadSetSource(&pads);
    padManager = CAMAVOPadManager::Find();
    ASSERT_NE(padManager, nullptr);
    Read(frontendtest::kWalkDatabase);
    Read(frontendtest::kWalkFrontEnd);
  }
  void TearDown() override {
    startHooks.reset();
    autoHooks.reset();
    frontendtest::ReleasePictureRenderer();
    FrontEndTest::TearDown();
    HostPadResetForTest();
  }
  // The update stage at a fixed 0.1 s a frame: the pad manager reads the
  // pads, the key map sends its events, the pages and the context run.
  void WalkFrame() {
    CMAVONDLInterface::Get()->frameTime = 0.1f;
    padManager->RunStage1(MAVO_ALLSTAGES, 0);
    Frame();
  }
  // Draws two frames as the context does and answers the frame on screen
  // once every queued frame is shown.
  HostVIFrame Draw() {
    for (int i = 0; i < 2; ++i) holder->RunStage2(MAVO_ALLSTAGES, 0);
    return frontendtest::ShownFrame();
  }

  DiscRoot disc;
  HostPadScript pads;
  CMAVOKel* padManager = nullptr;
  std::optional<zmtest::HooksGuard<ZMContextFrontEndHooks>> startHooks;
  std::optional<zmtest::HooksGuard<ZMAutoSaveLoadHooks>> autoHooks;
};

// What each drawn page must show, from the fixture's layout and colours.
void ProbeWalkTitle(const WalkPicture& p) {
  const f32* bg = kWalkBackground;
  p.ExpectNear(320, 240, bg[0], bg[1], bg[2], "the background");
  // The title panel, centred at 30 % of the height (94 to 194), red.
  p.ExpectNear(40, 120, 204.0f, 51.0f, 25.5f, "the title panel");
  p.ExpectNear(40, 80, bg[0], bg[1], bg[2], "above the title panel");
  // The logo, faded in to full alpha, centred at 76 % (345 to 385).
  p.ExpectNear(50, 365, 255.0f, 204.0f, 0.0f, "the logo");
  EXPECT_GT(p.CountLight(240, 134, 400, 164, true), 10u) << "the yellow title";
  // The start button, centred at 50 % of the width.
  EXPECT_GT(p.CountLight(220, 300, 290, 322), 10u) << "Start";
}

void ProbeWalkMain(const WalkPicture& p) {
  const f32* bg = kWalkBackground;
  p.ExpectNear(500, 400, bg[0], bg[1], bg[2], "the background");
  EXPECT_GT(p.CountLight(200, 100, 260, 122), 10u) << "Play";
  EXPECT_GT(p.CountLight(200, 130, 280, 152), 10u) << "Editor";
  // One pad: the multiplayer entry's black look.
  p.ExpectNear(300, 170, 0.0f, 0.0f, 0.0f, "the multiplayer entry");
}

void ProbeWalkVoltage(const WalkPicture& p) {
  p.ExpectNear(520, 110, 0.0f, 0.0f, 0.0f, "the camera view");
  // "3 Volts" under the pointer in gold with a white caption; "6 Volts"
  // locked, its caption grey.
  p.ExpectPanel(150, 218, true, "3 Volts");
  p.ExpectPanel(150, 318, false, "6 Volts");
  EXPECT_GT(p.CountLight(0, 216, 90, 238), 10u) << "the 3 Volts caption";
  EXPECT_EQ(p.CountLight(0, 316, 90, 338), 0u) << "the locked 6 Volts caption";
}

void ProbeWalkTrack(const WalkPicture& p) {
  // The list slid in to 64, the first track under the pointer.
  p.ExpectPanel(240, 96, true, "Track 11");
  p.ExpectPanel(240, 160, false, "Track 12");
  // The preview window slid in to 270 with the track's first picture:
  // orange on its left half, white on its right (the 16-bit texel format
  // keeps a few levels less).
  p.ExpectNear(340, 150, 255.0f, 128.0f, 0.0f, "the picture's left half", 10.0f);
  p.ExpectNear(500, 150, 255.0f, 255.0f, 255.0f, "the picture's right half");
  p.ExpectNear(250, 150, kWalkBackground[0], kWalkBackground[1], kWalkBackground[2], "left of the window");
}

TEST_F(FrontEndWalkTest, ThePadWalksFromTheTitleToATrackClickThatStartsTheRace) {
  CMAVONDLInterface::Get()->SetDisplayMode(640, 480, 0);
  ASSERT_NE(CMAVONDLInterface::Get()->renderer, nullptr);
  SwitchPage("front_page", "front_but1");
  // The page shown just before each press of A, with its golden picture
  // and probes.
  struct Step {
    const char* page;
    const char* golden;
    void (*probe)(const WalkPicture&);
  } const steps[] = {{"front_page", "walk_title", ProbeWalkTitle},
                     {"main_page", "walk_main", ProbeWalkMain},
                     {"gamemode_page", nullptr, nullptr},
                     {"voltage_page", "walk_voltage", ProbeWalkVoltage},
                     {"boxset_page", nullptr, nullptr},
                     {"car_page", nullptr, nullptr},
                     {"room_page", nullptr, nullptr},
                     {"track_page", "walk_track", ProbeWalkTrack}};
  u64 press = kWalkPressEvery;
  for (const Step& step : steps) {
    while (HostPadReadCount() < press) WalkFrame();
    ASSERT_EQ(CurrentPageName(), step.page) << "before the press at read " << press;
    if (step.golden != nullptr) {
      SCOPED_TRACE(step.page);
      const HostVIFrame frame = Draw();
      ASSERT_EQ(frame.width, 640u);
      ASSERT_EQ(frame.height, 480u);
      ExpectMatchesGolden(step.golden, RefImageOfFrame(frame));
      step.probe(WalkPicture{frame});
    }
    press += kWalkPressEvery;
  }
  // The fade to black (2 s of the fader's own clock), then the start.
  CZMFadeEffect* fader = CZMFadeEffect::Get();
  for (int i = 0; i < 300 && WalkStarted().calls == 0; ++i) {
    WalkFrame();
    fader->PreStage1(0);
    HostWaitStep();
  }
  ASSERT_EQ(WalkStarted().calls, 1);
  EXPECT_EQ(WalkStarted().raceType, 2u);  // arcade
  EXPECT_EQ(WalkStarted().laps, 5u);      // the status's lap option 1
  EXPECT_EQ(WalkStarted().cars, 4u);
  EXPECT_EQ(WalkStarted().level, 1u);
  EXPECT_EQ(WalkStarted().room, "r11");
}

}  // namespace
