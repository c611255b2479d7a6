// The frame queue on the real host graphics and video layers in
// deterministic time: where frames retire, what the waits return after,
// what reaches the screen, the misuse panics, and a renderer replaced while
// frames are queued.
#include <algorithm>
#include <csetjmp>
#include <string>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "tests/NiConsoleRenderer/NiConsoleRendererTestSupport.h"
#include "tests/support/HooksGuard.h"

namespace {

using rendertest::DrainQueue;
using rendertest::FirstWord;
using rendertest::RendererTest;

// The renderer's callbacks wrapped to log where frames retire and what each
// retrace shows.
struct QueueLog {
  std::vector<std::string> events;
  // Per retrace: the buffer on screen and its first word, read before the
  // renderer's post-retrace callback lets a waiting frame copy.
  std::vector<std::pair<const void*, u32>> shown;
  GXBreakPtCallback pfnBreakpoint = nullptr;
  VIRetraceCallback pfnPostRetrace = nullptr;
};
QueueLog gLog;

void LogBreakpoint() {
  const u32 uiBefore = NiConsoleRenderer::GetQueuedFrameCount();
  gLog.pfnBreakpoint();
  gLog.events.push_back(NiConsoleRenderer::GetQueuedFrameCount() < uiBefore ? "breakpoint: retired"
                                                                            : "breakpoint: held");
}

void LogPostRetrace(u32 uiCount) {
  const void* pvShown = HostVIDisplayedBuffer();
  gLog.shown.emplace_back(pvShown, pvShown != nullptr ? FirstWord(pvShown) : 0);
  const u32 uiBefore = NiConsoleRenderer::GetQueuedFrameCount();
  gLog.pfnPostRetrace(uiCount);
  if (NiConsoleRenderer::GetQueuedFrameCount() < uiBefore) gLog.events.push_back("retrace: retired");
}

class FrameQueue : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_NE(CreateRenderer(), nullptr);
    Settle();
    gLog = QueueLog{};
    gLog.pfnBreakpoint = GXSetBreakPtCallback(&LogBreakpoint);
    gLog.pfnPostRetrace = VISetPostRetraceCallback(&LogPostRetrace);
    ASSERT_EQ(gLog.pfnBreakpoint, &NiConsoleRenderer::OnBreakpoint);
    ASSERT_EQ(gLog.pfnPostRetrace, &NiConsoleRenderer::OnPostRetrace);
  }

  // One frame cleared to a grey level.
  void Frame(f32 fGrey) {
    m_spRenderer->SetBackgroundColor(NiColor{fGrey, fGrey, fGrey});
    m_spRenderer->ClearBuffers(nullptr, 5);
    m_spRenderer->PresentFrame();
  }
};

TEST_F(FrameQueue, HiddenTargetRetiresAtItsBreakpointShownTargetAfterTheSwitch) {
  ASSERT_NE(NiConsoleRenderer::GetBackBuffer(), NiConsoleRenderer::GetDisplayedBuffer());
  Frame(0.2f);  // copies into the hidden buffer
  Frame(0.4f);  // copies into the buffer on screen
  EXPECT_EQ(NiConsoleRenderer::GetQueuedFrameCount(), 2u);
  DrainQueue();
  EXPECT_EQ(gLog.events, (std::vector<std::string>{"breakpoint: retired", "breakpoint: held", "retrace: retired"}));
}

TEST_F(FrameQueue, WaitReturnsAtOnceWhenEmptyElseAfterARetire) {
  const u32 uiRetraces = VIGetRetraceCount();
  NiConsoleRenderer::WaitForQueuedFrames();
  EXPECT_EQ(VIGetRetraceCount(), uiRetraces);

  // Four frames. The first wait sees the first frame retire at its
  // breakpoint and, at the same retrace, the second (waiting for that
  // switch); from then on each frame waits for a switch, one per wait.
  for (int i = 0; i < 4; ++i) Frame(0.1f * f32(i + 1));
  std::vector<u32> counts;
  while (NiConsoleRenderer::GetQueuedFrameCount() != 0) {
    const u32 uiStart = VIGetRetraceCount();
    NiConsoleRenderer::WaitForQueuedFrames();
    counts.push_back(NiConsoleRenderer::GetQueuedFrameCount());
    EXPECT_EQ(VIGetRetraceCount(), uiStart + 1);
  }
  EXPECT_EQ(counts, (std::vector<u32>{2, 1, 0}));
}

TEST_F(FrameQueue, FramesFourAheadAllReachTheScreenInOrderAndNoneIntoTheShownBuffer) {
  constexpr int kFrames = 14;
  for (int i = 0; i < kFrames; ++i) {
    if (NiConsoleRenderer::GetQueuedFrameCount() == 4) NiConsoleRenderer::WaitForQueuedFrames();
    Frame(f32(40 + 12 * i) / 255.0f);
  }
  DrainQueue();
  VIWaitForRetrace();
  VIWaitForRetrace();

  // What each retrace showed, one entry per frame shown (the first frame
  // comes on at the first retrace). A buffer that stays on screen keeps its
  // picture.
  std::vector<u32> ys;
  for (size_t i = 0; i < gLog.shown.size(); ++i) {
    const auto& [pvBuffer, uiWord] = gLog.shown[i];
    if (i > 0 && pvBuffer == gLog.shown[i - 1].first) {
      EXPECT_EQ(uiWord, gLog.shown[i - 1].second) << "copied into the buffer on screen at retrace " << i;
      continue;
    }
    ys.push_back(uiWord >> 24);
  }
  ASSERT_EQ(ys.size(), size_t(kFrames));
  EXPECT_GT(ys[0], 16u) << "not black";
  for (int i = 1; i < kFrames; ++i) EXPECT_GT(ys[i], ys[i - 1]) << "frame " << i << " out of order";
}

std::jmp_buf gPanicJump;
std::string gPanic;

void CatchPanic(const char* pcFile, int iLine, const char* pcMessage) {
  gPanic = std::string(pcFile) + ":" + std::to_string(iLine) + ": " + pcMessage;
  std::longjmp(gPanicJump, 1);
}

// The panic of the call, or "" when it returned.
template <class F>
std::string PanicOf(F&& fnCall) {
  gPanic.clear();
  const zmtest::HooksGuard<HostHooks> hooks(HostGetHooks());
  HostGetHooks().panic = &CatchPanic;
  ::testing::internal::CaptureStderr();
  if (setjmp(gPanicJump) == 0) fnCall();
  ::testing::internal::GetCapturedStderr();
  // A panic inside a section with interrupts disabled left them so.
  OSEnableInterrupts();
  return gPanic;
}

TEST_F(FrameQueue, MisuseStopsWithItsPanic) {
  EXPECT_EQ(PanicOf([] { NiConsoleRenderer::PopRenderQueue(); }),
            "NiConsoleRenderer.inl:94: NiConsoleRenderer RenderQueue Underflow");
  EXPECT_EQ(PanicOf([] { NiConsoleRenderer::OnBreakpoint(); }),
            "NiConsoleRenderer.inl:114: NiConsoleRenderer RenderQueue Empty");

  // Nothing retires without a wait: the fifth frame finds four queued.
  for (int i = 0; i < 4; ++i) m_spRenderer->PresentFrame();
  EXPECT_EQ(PanicOf([this] { m_spRenderer->PresentFrame(); }),
            "NiConsoleRenderer.inl:80: NiConsoleRenderer RenderQueue Overflow");
  // The four queued frames are intact and still retire.
  EXPECT_EQ(NiConsoleRenderer::GetQueuedFrameCount(), 4u);
  DrainQueue();
  EXPECT_EQ(std::count_if(gLog.events.begin(), gLog.events.end(),
                          [](const std::string& e) { return e.find("retired") != std::string::npos; }),
            4);
}

TEST_F(FrameQueue, DestroyedWithFramesQueuedThenANewRendererWorks) {
  for (int i = 0; i < 3; ++i) Frame(0.5f);
  ASSERT_EQ(NiConsoleRenderer::GetQueuedFrameCount(), 3u);
  m_spRenderer = nullptr;
  EXPECT_EQ(NiConsoleRenderer::GetQueuedFrameCount(), 0u);
  EXPECT_TRUE(HostVIIsBlack());
  EXPECT_EQ(VISetPreRetraceCallback(nullptr), nullptr);
  EXPECT_EQ(VISetPostRetraceCallback(nullptr), nullptr);
  EXPECT_EQ(GXSetBreakPtCallback(nullptr), nullptr);
  // Retraces go on without the callbacks and show no freed buffer.
  VIWaitForRetrace();

  ASSERT_NE(CreateRenderer(), nullptr);
  Settle();
  for (int i = 0; i < 6; ++i) {
    NiConsoleRenderer::WaitForQueuedFrames();
    Frame(1.0f);
  }
  DrainQueue();
  VIWaitForRetrace();
  VIWaitForRetrace();
  HostVIFrame kFrame;
  ASSERT_TRUE(HostVIGetLastFrame(&kFrame));
  EXPECT_EQ(kFrame.rgb[0], 255);
  EXPECT_EQ(NiConsoleRenderer::GetFrameCounter(), 2u + 6u);
}

}  // namespace
