// The whole renderer in one frame: a scene written with the engine's own
// stream into a data folder, loaded back from the disc and rendered headless
// as the game renders (the 3-D engine interface, the camera's frame with
// sorted alpha and a screen polygon), checked against a golden picture and
// against probes worked out by hand; and the frame pacing of that scene on
// the deterministic clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiGeometryRegistration.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "platform/dvd/DVDHost.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/GXRaster.h"
#include "platform/os/os.h"
#include "tests/NiConsoleRenderer/NiConsoleRendererTestSupport.h"
#include "tests/NiConsoleRenderer/NiConsoleSceneSupport.h"
#include "tests/platform/gx/GXGolden.h"
#include "tests/support/HooksGuard.h"

namespace {

using scenetest::kBackground;
using scenetest::kPolygonColor;
using scenetest::kQuadColor;
using scenetest::kTexelA;
using scenetest::kTexelB;

class RenderAcceptance : public rendertest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    NiStream::RegisterObjectLoaders();
    NiRegisterGeometryClasses();
    NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
    m_kDir = RefOutputDir() + "/render_acceptance";
    std::filesystem::create_directories(m_kDir);
    ASSERT_TRUE(scenetest::WriteScene(m_kDir + "/scene.nif"));
    HostDvdSetRoot(m_kDir);
    DVDInit();
    m_kThreads = HostGXRasterThreads();
  }
  void TearDown() override {
    CMAVONDLInterface::Get()->ReleaseRenderer(0, 0, 0);
    HostGXSetRasterThreads(m_kThreads);
    NiImageConverter::SetDefault(nullptr);
    RendererTest::TearDown();
  }

  std::string m_kDir;
  u32 m_kThreads = 0;
};

// Each channel within the Y'CbCr round trip's few levels.
void ExpectNear(const u8* pucPixel, const f32 (&afWant)[3], const char* pcWhat) {
  for (u32 c = 0; c < 3; ++c) EXPECT_NEAR(f32(pucPixel[c]), afWant[c], 5.0f) << pcWhat << ", channel " << c;
}

TEST_F(RenderAcceptance, TheSceneMatchesItsGoldenAndTheProbes) {
  NiRefPtr<NiPixelData> spShot;
  HostGXSetRasterThreads(std::max<u32>(2, HostGXDefaultRasterThreads()));
  const HostVIFrame kFrame = scenetest::RenderFile("scene.nif", kBackground, 3, &spShot);
  ASSERT_EQ(kFrame.width, 640u);
  ASSERT_EQ(kFrame.height, 480u);
  ExpectMatchesGolden("render_acceptance", RefImageOfFrame(kFrame));

  // Probes, away from edges: 128 pixels a unit at z = 0, 142.2 at z = 0.5.
  auto At = [&kFrame](u32 x, u32 y) { return &kFrame.rgb[3 * (y * 640 + x)]; };
  const f32 afBackground[3] = {kBackground.r * 255, kBackground.g * 255, kBackground.b * 255};
  // Lit by N.L = 1 with diffuse 0.5: each texel halved.
  const f32 afTexelA[3] = {kTexelA[0] * 0.5f, kTexelA[1] * 0.5f, kTexelA[2] * 0.5f};
  const f32 afTexelB[3] = {kTexelB[0] * 0.5f, kTexelB[1] * 0.5f, kTexelB[2] * 0.5f};
  const f32 afPolygon[3] = {kPolygonColor.r * 255, kPolygonColor.g * 255, kPolygonColor.b * 255};
  const f32 afHalf[3] = {(kQuadColor.r * 255 + afBackground[0]) / 2, (kQuadColor.g * 255 + afBackground[1]) / 2,
                         (kQuadColor.b * 255 + afBackground[2]) / 2};
  struct Probe {
    u32 x, y;
    const f32 (&afWant)[3];
    const char* pcWhat;
  };
  const Probe akProbes[] = {
      {40, 40, afBackground, "background"},
      {560, 60, afPolygon, "screen polygon"},
      {490, 240, afHalf, "alpha quad over the background"},
      {192, 304, afTexelA, "checker texel A, lit"},
      {192, 176, afTexelB, "checker texel B, lit"},
  };
  // The screenshot of the second frame buffer shows the same frame (its
  // chroma is widened its own way: compared away from edges too).
  ASSERT_NE(spShot, nullptr);
  const u8* pucShot = spShot->GetPixels();
  for (const Probe& kProbe : akProbes) {
    ExpectNear(At(kProbe.x, kProbe.y), kProbe.afWant, kProbe.pcWhat);
    ExpectNear(pucShot + 4 * (kProbe.y * 640 + kProbe.x), kProbe.afWant, kProbe.pcWhat);
  }

  // One drawing thread, and a second run: the same pixels.
  HostGXSetRasterThreads(1);
  EXPECT_EQ(scenetest::RenderFile("scene.nif", kBackground).rgb, kFrame.rgb) << "one drawing thread";
  HostGXSetRasterThreads(std::max<u32>(2, HostGXDefaultRasterThreads()));
  EXPECT_EQ(scenetest::RenderFile("scene.nif", kBackground).rgb, kFrame.rgb) << "second run";
}

// The deterministic clock from the start of a run, so that both runs read
// the same single-precision times.
OSTime gRunStart = 0;
f32 RunClock() { return f32(f64(OSGetTime() - gRunStart) / f64(OS_TIMER_CLOCK)); }

// The deterministic clock: 10 frames of warm-up, then 180 frames take exactly
// 180 retraces (3 s); no frame step after the warm-up is above 1 and the
// measured rate is 60 (61 with the frame that closes the window); two runs
// give the same frame times.
TEST_F(RenderAcceptance, FramesArePacedToTheRetraces) {
  const zmtest::HooksGuard<MAVONDLInterfaceHooks> clockHooks(MAVOGetNDLInterfaceHooks());
  MAVOGetNDLInterfaceHooks().clock = &RunClock;
  auto Run = [this] {
    std::vector<f32> kTimes;
    gRunStart = OSGetTime();
    scenetest::FileRender kRender("scene.nif");
    EXPECT_TRUE(kRender.IsOpen());
    if (!kRender.IsOpen()) return kTimes;
    CMAVONDLInterface* pkNDL = kRender.GetNDL();
    u32 uiStart = 0;
    f32 fClockStart = 0.0f;
    for (u32 i = 0; i < 190; ++i) {
      if (i == 10) {
        uiStart = VIGetRetraceCount();
        fClockStart = pkNDL->GetFrameStartTime();
      }
      kRender.Frame(kBackground);
      if (i >= 10) {
        kTimes.push_back(pkNDL->frameTime);
        // One step, but for the rounding of single-precision times.
        EXPECT_LE(pkNDL->frameSteps, 1.0001f) << "frame " << i;
      }
    }
    EXPECT_EQ(VIGetRetraceCount() - uiStart, 180u);
    EXPECT_NEAR(pkNDL->GetFrameStartTime() - fClockStart, 3.0f, 1e-3f);
    EXPECT_TRUE(pkNDL->measuredFrameRate == 60 || pkNDL->measuredFrameRate == 61) << pkNDL->measuredFrameRate;
    return kTimes;
  };
  const std::vector<f32> kFirst = Run();
  EXPECT_EQ(kFirst.size(), 180u);
  EXPECT_EQ(Run(), kFirst);
}

}  // namespace
