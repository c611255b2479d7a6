// The 3-D engine interface: frame pacing against a clock the test sets, the
// display mode and its renderer, sorters, the aspect correction, calls
// without a renderer, and two identical runs in deterministic time.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiMain/NiAlphaAccumulator.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "tests/NiConsoleRenderer/NiConsoleRendererTestSupport.h"
#include "tests/support/HooksGuard.h"

namespace {

f32 gClock = 0.0f;
f32 TestClock() { return gClock; }

// The interface is process-wide: each test starts from its initial timing
// and leaves it so, with no renderer.
class NDLInterface : public rendertest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    m_pkNDL = CMAVONDLInterface::Get();
    Restore();
    clockHooks.emplace(MAVOGetNDLInterfaceHooks());
    MAVOGetNDLInterfaceHooks().clock = &TestClock;
  }
  void TearDown() override {
    clockHooks.reset();
    m_pkNDL->ReleaseRenderer(0, 0, 0);
    Restore();
    RendererTest::TearDown();
  }

  void Restore() {
    CMAVONDLInterface& k = *m_pkNDL;
    k.width = k.height = k.flags = 0;
    k.frameStartTime = k.frameTime = k.scaledFrameSteps = k.rateWindowStart = 0.0f;
    k.frameRate = 60.0f;
    k.measuredFrameRate = k.framesInWindow = k.frameCounter = k.frameLock = k.paused = k.fixedStep = 0;
    k.frameSteps = k.rawFrameTime = k.fixedStepClock = 0.0f;
    k.frameStartTicks = k.fixedStepTicks = 0;
    k.timeScale = k.fixedStepScale = 1.0f;
  }

  // EndFrame at a clock value, as the game context runs it.
  void FrameAt(f32 fClock) {
    gClock = fClock;
    m_pkNDL->WaitForRenderer();
    m_pkNDL->EndFrame();
  }

  CMAVONDLInterface* m_pkNDL = nullptr;
  std::optional<zmtest::HooksGuard<MAVONDLInterfaceHooks>> clockHooks;
};

TEST_F(NDLInterface, EndFrameMeasuresClampsScalesAndPaces) {
  struct Frame {
    f32 fClock;
    u32 uiPaused;
  };
  struct Case {
    const char* pcName;
    u32 uiFrameLock;
    f32 fTimeScale;
    std::vector<Frame> frames;
    f32 fRaw, fTime, fSteps, fScaledSteps;
    u32 uiMeasuredRate, uiFramesInWindow;
  };
  const Case kCases[] = {
      {"first frame measures from 0", 0, 1.0f, {{0.05f, 0}}, 0.05f, 0.05f, 3.0f, 3.0f, 0, 1},
      {"first frame clamped", 0, 1.0f, {{5.0f, 0}}, 0.1f, 0.1f, 6.0f, 6.0f, 1, 0},
      // The window of exactly 1.0 s stays open here.
      {"0.5 s clamped to 0.1, scaled", 0, 2.0f, {{0.5f, 0}, {1.0f, 0}}, 0.1f, 0.2f, 6.0f, 12.0f, 0, 2},
      {"paused keeps the steps", 0, 1.0f, {{0.5f, 0}, {0.52f, 0}, {0.6f, 1}}, 0.08f, 0.0f, 1.2f, 0.0f, 0, 3},
      {"window closes past 1 s, counting its last frame",
       0,
       1.0f,
       {{0.5f, 0}, {1.0f, 0}, {1.5f, 0}, {1.52f, 0}},
       0.02f,
       0.02f,
       1.2f,
       1.2f,
       3,
       1},
      {"frame lock rounds 1.56 steps up",
       1,
       1.0f,
       {{1.0f, 0}, {1.026f, 0}},
       2.0f / 60.0f,
       2.0f / 60.0f,
       2.0f,
       2.0f,
       2,
       0},
      {"frame lock rounds 1.44 steps down",
       1,
       1.0f,
       {{1.0f, 0}, {1.024f, 0}},
       1.0f / 60.0f,
       1.0f / 60.0f,
       1.0f,
       1.0f,
       2,
       0},
  };
  for (const Case& kCase : kCases) {
    SCOPED_TRACE(kCase.pcName);
    m_pkNDL->SetDisplayMode(640, 480, 0);
    ASSERT_TRUE(m_pkNDL->renderer);
    Restore();
    m_pkNDL->width = 640;
    m_pkNDL->height = 480;
    m_pkNDL->frameLock = kCase.uiFrameLock;
    m_pkNDL->timeScale = kCase.fTimeScale;
    for (const Frame& kFrame : kCase.frames) {
      m_pkNDL->paused = kFrame.uiPaused;
      FrameAt(kFrame.fClock);
    }
    EXPECT_NEAR(m_pkNDL->rawFrameTime, kCase.fRaw, 1e-6);
    EXPECT_NEAR(m_pkNDL->frameTime, kCase.fTime, 1e-6);
    EXPECT_NEAR(m_pkNDL->frameSteps, kCase.fSteps, 1e-5);
    EXPECT_NEAR(m_pkNDL->scaledFrameSteps, kCase.fScaledSteps, 1e-5);
    EXPECT_EQ(m_pkNDL->measuredFrameRate, kCase.uiMeasuredRate);
    EXPECT_EQ(m_pkNDL->framesInWindow, kCase.uiFramesInWindow);
    EXPECT_EQ(m_pkNDL->frameCounter, u32(kCase.frames.size()));
    EXPECT_EQ(m_pkNDL->GetFrameStartTime(), kCase.frames.back().fClock);
  }
}

// A clock that moves a third of a 60 Hz retrace each time it is read, added
// up in single precision like the game's clock: three reads can come to a
// hair under 1/60 s.
f32 ThirdRetraceClock() {
  gClock += 1.0f / 180.0f;
  return gClock;
}

TEST_F(NDLInterface, FrameLockHoldsAFrameForOneStepEvenWhenTheClockRoundsItShort) {
  m_pkNDL->SetDisplayMode(640, 480, 0);
  ASSERT_TRUE(m_pkNDL->renderer);
  MAVOGetNDLInterfaceHooks().clock = &ThirdRetraceClock;
  m_pkNDL->frameLock = 1;
  gClock = 3.0f;
  m_pkNDL->frameStartTime = gClock;
  for (int i = 0; i < 300; ++i) {
    m_pkNDL->WaitForRenderer();
    m_pkNDL->EndFrame();
    // The wait ends on the third read (one step); the frame's own reading
    // is a third further on, which rounds to one step.
    ASSERT_NEAR(m_pkNDL->frameSteps, 1.0f, 1e-5) << "frame " << i;
  }
}

TEST_F(NDLInterface, FixedStepAdvancesAFixedAmountWhateverTheClock) {
  m_pkNDL->SetDisplayMode(640, 480, 0);
  ASSERT_TRUE(m_pkNDL->renderer);
  m_pkNDL->fixedStep = 1;
  m_pkNDL->fixedStepScale = 5.0f;
  m_pkNDL->fixedStepClock = 2.0f;
  m_pkNDL->fixedStepTicks = 1000;
  const f32 kClocks[] = {7.0f, 7.5f, 30.0f};
  for (f32 fClock : kClocks) FrameAt(fClock);
  EXPECT_NEAR(m_pkNDL->rawFrameTime, 1.0f / 300.0f, 1e-6);
  EXPECT_NEAR(m_pkNDL->frameSteps, 0.2f, 1e-4);
  EXPECT_EQ(m_pkNDL->frameCounter, 3u);
  // The frame start in ticks moves the same way: a 300th of a second a frame.
  EXPECT_EQ(m_pkNDL->GetFrameStartTicks(), 1000 + 2 * s64(OS_TIMER_CLOCK / 300));
  EXPECT_EQ(m_pkNDL->fixedStepTicks, 1000 + 3 * s64(OS_TIMER_CLOCK / 300));
}

s64 gTicks = 0;
s64 TestTicks() { return gTicks; }

// Out of fixed step the frame start in ticks is the tick clock's reading at
// the frame's end, beside the seconds of the other clock.
TEST_F(NDLInterface, TheFrameStartInTicksIsTheTickClocksReading) {
  m_pkNDL->SetDisplayMode(640, 480, 0);
  ASSERT_TRUE(m_pkNDL->renderer);
  MAVOGetNDLInterfaceHooks().ticks = &TestTicks;
  for (s64 ticks : {s64(675000), s64(1350000), s64(99) << 32}) {
    gTicks = ticks;
    FrameAt(f32(ticks) / f32(OS_TIMER_CLOCK));
    EXPECT_EQ(m_pkNDL->GetFrameStartTicks(), ticks);
    EXPECT_EQ(gMAVOFrameStartTicks, ticks);
  }
}

TEST_F(NDLInterface, DisplayModeKeepsOrReplacesTheRenderer) {
  m_pkNDL->SetDisplayMode(640, 480, 0);
  ASSERT_TRUE(m_pkNDL->renderer);
  // Two presented frames after the two warm-up frames tell this renderer
  // from a new one.
  FrameAt(0.1f);
  FrameAt(0.2f);
  ASSERT_EQ(NiConsoleRenderer::GetFrameCounter(), 4u);
  m_pkNDL->SetDisplayMode(640, 480, 0);
  EXPECT_EQ(NiConsoleRenderer::GetFrameCounter(), 4u);

  struct Mode {
    u32 uiWidth, uiHeight, uiFlags;
  };
  for (const Mode& kMode : {Mode{640, 480, 1}, Mode{640, 528, 1}, Mode{512, 528, 1}}) {
    FrameAt(0.3f);
    m_pkNDL->SetDisplayMode(kMode.uiWidth, kMode.uiHeight, kMode.uiFlags);
    ASSERT_TRUE(m_pkNDL->renderer);
    EXPECT_EQ(NiConsoleRenderer::GetFrameCounter(), 2u) << "a new renderer";
    EXPECT_EQ(NiRenderer::GetRendererList()->GetSize(), 1u) << "only one renderer at a time";
    EXPECT_EQ(m_pkNDL->renderer->GetScreenWidth(), kMode.uiWidth);
    EXPECT_EQ(m_pkNDL->flags, kMode.uiFlags);
  }

  // A failed creation leaves no renderer.
  HostVISetTvFormat(7);
  m_pkNDL->SetDisplayMode(640, 480, 0);
  EXPECT_FALSE(m_pkNDL->renderer);
  EXPECT_STREQ(NiConsoleRenderer::GetErrorText(), "Invalid VI mode detected.");
}

TEST_F(NDLInterface, SortersAndAspectCorrection) {
  m_pkNDL->SetDisplayMode(640, 528, 0);
  ASSERT_TRUE(m_pkNDL->renderer);
  EXPECT_FLOAT_EQ(m_pkNDL->GetAspectCorrection(), 1.1f);
  m_pkNDL->width = 640;
  m_pkNDL->height = 480;
  EXPECT_EQ(m_pkNDL->GetAspectCorrection(), 1.0f);

  m_pkNDL->CreateAlphaSorter();
  NiAccumulator* pkFirst = m_pkNDL->renderer->GetAccumulator();
  ASSERT_NE(pkFirst, nullptr);
  EXPECT_TRUE(IsExactKindOf(pkFirst, NiAlphaAccumulator::ms_kRTTI));
  NiRefPtr<NiAccumulator> spKeep = pkFirst;
  m_pkNDL->CreateTextureSorter();
  EXPECT_NE(m_pkNDL->renderer->GetAccumulator(), pkFirst);
  EXPECT_TRUE(IsExactKindOf(m_pkNDL->renderer->GetAccumulator(), NiAlphaAccumulator::ms_kRTTI));
  EXPECT_EQ(spKeep->GetRefCount(), 1u) << "the previous sorter was released";
}

TEST_F(NDLInterface, CallsWithoutARendererDoNothing) {
  ASSERT_FALSE(m_pkNDL->renderer);
  const u32 uiRetraces = VIGetRetraceCount();
  FrameAt(0.5f);
  m_pkNDL->CreateAlphaSorter();
  m_pkNDL->CreateTextureSorter();
  EXPECT_EQ(m_pkNDL->frameCounter, 0u);
  EXPECT_EQ(m_pkNDL->frameStartTime, 0.0f);
  EXPECT_EQ(VIGetRetraceCount(), uiRetraces);
}

// One run of frames cleared to distinct colours on the OS layer's clock:
// the presented frames and the frame times.
struct RunRecord {
  std::vector<u64> serials;
  std::vector<u8> reds;
  std::vector<f32> frameTimes;
  bool operator==(const RunRecord&) const = default;
};

OSTime gNDLRunStart = 0;
f32 NDLRunClock() { return f32(f64(OSGetTime() - gNDLRunStart) / f64(OS_TIMER_CLOCK)); }

TEST_F(NDLInterface, TwoRunsPresentTheSameFramesAtTheSameTimes) {
  MAVOGetNDLInterfaceHooks().clock = &NDLRunClock;
  auto fnRun = [this] {
    RunRecord kRun;
    Restore();
    gNDLRunStart = OSGetTime();
    const u64 uiFirstSerial = HostVIFrameSerial();
    m_pkNDL->SetDisplayMode(640, 480, 0);
    for (int i = 0; i < 20; ++i) {
      m_pkNDL->WaitForRenderer();
      NiRenderer* pkRenderer = m_pkNDL->renderer;
      pkRenderer->SetBackgroundColor(NiColor{f32(i * 10) / 255.0f, 0.0f, 0.0f});
      pkRenderer->ClearBuffers(nullptr, 5);
      m_pkNDL->EndFrame();
      HostVIFrame kFrame;
      if (HostVIGetLastFrame(&kFrame)) {
        kRun.serials.push_back(kFrame.serial - uiFirstSerial);
        kRun.reds.push_back(kFrame.rgb[0]);
      }
      kRun.frameTimes.push_back(m_pkNDL->frameTime);
    }
    m_pkNDL->ReleaseRenderer(0, 0, 0);
    return kRun;
  };
  const RunRecord kFirst = fnRun();
  const RunRecord kSecond = fnRun();
  EXPECT_EQ(kFirst, kSecond);
  EXPECT_GT(kFirst.reds.back(), 0) << "the frames reached the screen";
}

}  // namespace
