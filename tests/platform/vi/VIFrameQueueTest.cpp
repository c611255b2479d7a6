// The frame protocol a renderer builds on the breakpoint, the draw-sync
// token and the retrace callbacks: up to four frames queued ahead of the
// processor, each copy held at its breakpoint until the buffer it targets is
// off screen. Run in deterministic time it must neither deadlock nor copy
// into the buffer on screen, and every frame must be shown, in order.
#include <array>

#include "platform/gx/GXCopy.h"
#include "platform/vi/VIHost.h"
#include "platform/vi/vi.h"
#include "tests/platform/gx/GXTestSupport.h"

namespace {

constexpr u16 kEmpty = 5;

struct Entry {
  void* writePtr;
  int buffer;
};

struct Queue {
  std::array<Entry, 5> entries{};
  u16 head = kEmpty, tail = 0;
  bool armed = false, waiting = false, switched = false;
  u16 token = 1, lastToken = 0;
  int back = 1, displayed = 0;
  std::array<std::vector<u8>, 2> buffers;
  OSThreadQueue sleepers;
  // What the test observes.
  std::vector<int> shownFrames;  // frame number on screen after each switch
  u8 shownLuma = 0;              // luma of the buffer on screen at its switch
  bool displayedOverwritten = false;
  bool misuse = false;

  int Count() const { return head == kEmpty ? 0 : head >= tail ? head - tail + 1 : head - tail + 6; }
};
Queue* gQ = nullptr;

// Frame n is a uniform grey whose luma identifies it.
u8 LumaOfFrame(int n) {
  u8 yuv[4];
  const u32 v = static_cast<u32>(20 + 9 * (n % 24));
  GXRgbPairToYCbCr(GXPackRGBA(v, v, v, 255), GXPackRGBA(v, v, v, 255), yuv);
  return yuv[0];
}

void Pop() {
  Queue& q = *gQ;
  if (q.head == kEmpty) {
    q.misuse = true;
    return;
  }
  if (q.tail == q.head) {
    q.head = kEmpty;
  } else {
    q.tail = (q.tail + 1) % 5;
  }
  OSWakeupThread(&q.sleepers);
  if (q.head == kEmpty) {
    GXDisableBreakPt();
    q.armed = false;
  } else {
    GXEnableBreakPt(q.entries[q.tail].writePtr);
  }
}

void OnBreakPt() {
  Queue& q = *gQ;
  if (q.head == kEmpty) {
    q.misuse = true;
    return;
  }
  if (q.entries[q.tail].buffer == q.displayed) {
    q.waiting = true;
  } else {
    Pop();
  }
}

void OnPreRetrace(u32) {
  Queue& q = *gQ;
  // Whatever is on screen must still be the frame that was switched to.
  if (!q.shownFrames.empty() && q.buffers[q.displayed][0] != q.shownLuma) q.displayedOverwritten = true;
  const u16 token = GXReadDrawSync();
  if ((token & 1) != q.lastToken) {
    q.lastToken = token & 1;
    q.displayed ^= 1;
    VISetNextFrameBuffer(q.buffers[q.displayed].data());
    VIFlush();
    q.switched = true;
    q.shownLuma = q.buffers[q.displayed][0];
    int frame = -1;
    for (int n = 0; n < 24; ++n)
      if (LumaOfFrame(n) == q.shownLuma) frame = n;
    q.shownFrames.push_back(frame);
  }
}

void OnPostRetrace(u32) {
  Queue& q = *gQ;
  if (q.waiting && q.switched) {
    Pop();
    q.waiting = q.switched = false;
  }
}

class VIFrameQueueTest : public GXTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    GXTest::SetUp();
    gQ = &q_;
    for (auto& b : q_.buffers) b.assign(640 * 480 * 2, 0);
    OSInitThreadQueue(&q_.sleepers);
    VIInit();
    VIConfigure(&GXNtsc480IntDf);
    GXSetDispCopySrc(0, 0, 640, 480);
    GXSetDispCopyYScale(1.0f);
    GXSetDispCopyDst(640, 480);
    VISetPreRetraceCallback(&OnPreRetrace);
    VISetPostRetraceCallback(&OnPostRetrace);
    GXSetBreakPtCallback(&OnBreakPt);
    VISetNextFrameBuffer(q_.buffers[0].data());
    VIFlush();
    VISetBlack(FALSE);
  }
  void TearDown() override {
    VISetPreRetraceCallback(nullptr);
    VISetPostRetraceCallback(nullptr);
    GXTest::TearDown();
    gQ = nullptr;
  }

  void WaitForQueuedFrames() {
    const BOOL level = OSDisableInterrupts();
    if (q_.Count() != 0) OSSleepThread(&q_.sleepers);
    OSRestoreInterrupts(level);
  }

  void Render(int n) {
    const u8 v = static_cast<u8>(20 + 9 * (n % 24));
    // Clear the whole frame to the frame's grey with a clearing copy.
    GXSetCopyClear(GXColor{v, v, v, 0}, GX_MAX_DEPTH);
    GXSetDispCopyDst(0, 0);
    GXCopyDisp(clearArea_, GX_TRUE);
    GXSetDispCopyDst(640, 480);
  }

  void PresentFrame() {
    GXFlush();
    const BOOL level = OSDisableInterrupts();
    Entry entry{WritePtr(), q_.back};
    if (q_.head == kEmpty) {
      q_.head = q_.tail = 0;
    } else {
      q_.head = (q_.head + 1) % 5;
      if (q_.head == q_.tail) q_.misuse = true;  // overflow
    }
    q_.entries[q_.head] = entry;
    OSRestoreInterrupts(level);
    if (!q_.armed) {
      q_.armed = true;
      GXEnableBreakPt(entry.writePtr);
    }
    GXSetDrawSync(q_.token);
    GXCopyDisp(q_.buffers[q_.back].data(), GX_TRUE);
    GXFlush();
    q_.token ^= 1;
    q_.back ^= 1;
  }

  Queue q_;
  u8 clearArea_[1280] = {};
};

TEST_P(VIFrameQueueTest, EveryFrameIsShownInOrderAndNoCopyHitsTheScreen) {
  const int ahead = GetParam();
  constexpr int kFrames = 40;
  for (int n = 0; n < kFrames; ++n) {
    // Sleep while `ahead` frames are queued (one retirement per sleep).
    for (;;) {
      const BOOL level = OSDisableInterrupts();
      const int count = q_.Count();
      OSRestoreInterrupts(level);
      if (count < ahead) break;
      WaitForQueuedFrames();
    }
    Render(n);
    PresentFrame();
  }
  // Drain: until the last frame is on screen (a bounded number of retraces).
  for (int i = 0; i < 100; ++i) {
    const BOOL level = OSDisableInterrupts();
    const bool done = q_.Count() == 0 && q_.shownFrames.size() >= std::size_t{kFrames};
    OSRestoreInterrupts(level);
    if (done) break;
    VIWaitForRetrace();
  }

  EXPECT_FALSE(q_.misuse);
  EXPECT_FALSE(q_.displayedOverwritten);
  EXPECT_EQ(q_.Count(), 0);
  ASSERT_EQ(q_.shownFrames.size(), static_cast<std::size_t>(kFrames));
  for (int n = 0; n < kFrames; ++n) EXPECT_EQ(q_.shownFrames[n], n % 24) << "switch " << n;
  HostVIFrame frame;
  ASSERT_TRUE(HostVIGetLastFrame(&frame));
  const u8 v = static_cast<u8>(20 + 9 * ((kFrames - 1) % 24));
  EXPECT_NEAR(frame.rgb[0], v, 1);
}

INSTANTIATE_TEST_SUITE_P(FramesAhead, VIFrameQueueTest, ::testing::Values(1, 2, 4));

}  // namespace
