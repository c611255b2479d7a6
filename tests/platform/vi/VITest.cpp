// The video interface: retrace callbacks, the latched frame-buffer switch,
// black-out, deterministic retraces on every kind of wait, and a headless
// run whose dumped frame is read back.
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gx/GXCopy.h"
#include "platform/os/OSHost.h"
#include "platform/vi/VIHost.h"
#include "platform/vi/vi.h"
#include "tests/platform/gx/GXTestSupport.h"

namespace {

// One callback's view of a retrace, sampled while the callback runs, because the buffer on display
// can change between the pre and post callbacks of the same retrace.
struct RetraceEvent {
  char kind;  // 'p' pre, 'P' post
  u32 count;
  void* displayed;
  bool locked;
};
std::vector<RetraceEvent> gEvents;

// Disabling returns the previous state, so FALSE means interrupts were already off when this was
// called. Restoring that same level leaves the caller's state as it was.
bool InterruptsHeld() {
  const BOOL level = OSDisableInterrupts();
  OSRestoreInterrupts(level);
  return level == FALSE;
}

void OnPre(u32 count) { gEvents.push_back({'p', count, HostVIDisplayedBuffer(), InterruptsHeld()}); }
void OnPost(u32 count) { gEvents.push_back({'P', count, HostVIDisplayedBuffer(), InterruptsHeld()}); }

class VITest : public GXTest {
 protected:
  void SetUp() override {
    GXTest::SetUp();
    // The event list is a global and would otherwise still hold the entries of an earlier test.
    gEvents.clear();
    VIInit();
    VIConfigure(&GXNtsc480IntDf);
  }
  // Callbacks and the dump folder are global settings, so they are undone here before the base
  // fixture shuts down.
  void TearDown() override {
    VISetPreRetraceCallback(nullptr);
    VISetPostRetraceCallback(nullptr);
    HostVISetDumpDirectory("");
    GXTest::TearDown();
  }

  // Two bytes per pixel, as luma and shared chroma: 614400 bytes for 640 x 480. The video code is
  // handed the raw pointer, so a test must keep the vector alive while it is on display.
  static std::vector<u8> Buffer() { return std::vector<u8>(640 * 480 * 2, 0); }
};

TEST_F(VITest, CallbacksRunOncePerRetraceUnderTheInterruptLockAroundTheSwitch) {
  std::vector<u8> a = Buffer(), b = Buffer();
  VISetPreRetraceCallback(&OnPre);
  VISetPostRetraceCallback(&OnPost);
  VISetNextFrameBuffer(a.data());
  VIFlush();
  VIWaitForRetrace();
  VISetNextFrameBuffer(b.data());
  // The second buffer is set but still pending, so both callbacks of this retrace must report the
  // first one.
  VIWaitForRetrace();  // not flushed: no switch
  VIFlush();
  VIWaitForRetrace();

  // Three retraces with two callbacks each.
  ASSERT_EQ(gEvents.size(), 6u);
  // The switch falls between the callbacks: at the first retrace pre still sees no buffer while
  // post sees `a`, and at the third pre sees `a` and post sees `b`.
  const void* expectedPre[3] = {nullptr, a.data(), a.data()};
  const void* expectedPost[3] = {a.data(), a.data(), b.data()};
  for (std::size_t i = 0; i < 3; ++i) {
    const RetraceEvent& pre = gEvents[2 * i];
    const RetraceEvent& post = gEvents[2 * i + 1];
    EXPECT_EQ(pre.kind, 'p');
    EXPECT_EQ(post.kind, 'P');
    EXPECT_EQ(pre.count, post.count);
    if (i > 0) {
      // Compares with the post event of the previous retrace, so the test needs no particular
      // starting count, just steps of one.
      EXPECT_EQ(pre.count, gEvents[2 * i - 1].count + 1);
    }
    EXPECT_TRUE(pre.locked && post.locked) << "retrace " << i;
    EXPECT_EQ(pre.displayed, expectedPre[i]) << "retrace " << i;
    EXPECT_EQ(post.displayed, expectedPost[i]) << "retrace " << i;
  }
}

// A buffer set and flushed from the pre-retrace callback goes on screen at
// that same retrace, as the renderer's buffer switch relies on.
std::vector<u8>* gSwitchTo = nullptr;
// Acts once: clearing the pointer makes later retraces return early instead of flushing the same
// buffer again.
void SwitchInPre(u32) {
  if (gSwitchTo == nullptr) return;
  VISetNextFrameBuffer(gSwitchTo->data());
  VIFlush();
  gSwitchTo = nullptr;
}

TEST_F(VITest, BufferFlushedInPreRetraceIsShownAtThatRetrace) {
  std::vector<u8> a = Buffer();
  VISetPreRetraceCallback(&SwitchInPre);
  VISetPostRetraceCallback(&OnPost);
  gSwitchTo = &a;
  VIWaitForRetrace();
  // SwitchInPre records nothing, so one retrace leaves a single event, from OnPost.
  ASSERT_EQ(gEvents.size(), 1u);
  EXPECT_EQ(gEvents[0].displayed, a.data());
}

OSThreadQueue gQueue;
// Runs at every retrace of the test below, including those in the cases where no thread sleeps on
// the queue.
void WakeQueue(u32) { OSWakeupThread(&gQueue); }

TEST_F(VITest, EveryKindOfMainThreadWaitRunsRetraces) {
  VISetPostRetraceCallback(&WakeQueue);
  OSInitThreadQueue(&gQueue);
  struct Case {
    const char* what;
    void (*wait)();
  };
  const Case cases[] = {
      {"waiting for the retrace", [] { VIWaitForRetrace(); }},
      {"asleep on a thread queue woken by a retrace callback",
       [] {
         // Interrupts go off before the sleep so that a wake-up can't arrive between deciding to
         // sleep and joining the queue, where it would be lost.
         const BOOL level = OSDisableInterrupts();
         OSSleepThread(&gQueue);
         OSRestoreInterrupts(level);
       }},
      {"a loop waiting for the clock",
       [] {
         // The loop ends once the clock has moved. Time has to advance through HostWaitStep, and
         // the check below expects a retrace to have run on the way.
         const OSTime start = OSGetTime();
         while (OSGetTime() == start) HostWaitStep();
       }},
  };
  for (const Case& c : cases) {
    const u32 before = VIGetRetraceCount();
    c.wait();
    // A lower bound, because a wait may run more than one retrace.
    EXPECT_GE(VIGetRetraceCount(), before + 1) << c.what;
  }
}

TEST_F(VITest, RetraceWaitsFinishTheProcessorsWorkFirst) {
  // The copy queued before the wait has landed when the retrace shows it.
  std::vector<u8> xfb = Buffer();
  // Two pixels wide because horizontal neighbours share one pair of chroma values in the frame
  // buffer; a full pair converts to pure white without mixing in the colour beside it.
  PokeRect(0, 0, 2, 1, 0xFFFFFFFF);
  GXSetDispCopySrc(0, 0, 640, 480);
  GXSetDispCopyDst(640, 480);
  // No flush or draw-done follows, so the retrace wait itself has to see the copy through.
  GXCopyDisp(xfb.data(), GX_FALSE);
  VISetNextFrameBuffer(xfb.data());
  VIFlush();
  VISetBlack(FALSE);
  VIWaitForRetrace();
  HostVIFrame frame;
  ASSERT_TRUE(HostVIGetLastFrame(&frame));
  EXPECT_EQ(frame.rgb[0], 255);
  // The red byte of the third pixel, the first one outside the white pair.
  EXPECT_EQ(frame.rgb[3 * 2], 0);
}

TEST_F(VITest, VideoStaysBlackUntilTurnedOn) {
  std::vector<u8> xfb = Buffer();
  // Four bytes describe two pixels: luma, chroma, luma, chroma. Luma 235 is the top of the video
  // range and chroma 128 is neutral, so both come out as 255, 255, 255.
  for (std::size_t i = 0; i < xfb.size(); i += 4) {
    xfb[i] = 235, xfb[i + 1] = 128, xfb[i + 2] = 235, xfb[i + 3] = 128;  // white
  }
  VISetNextFrameBuffer(xfb.data());
  VIFlush();
  VIWaitForRetrace();
  HostVIFrame frame;
  ASSERT_TRUE(HostVIGetLastFrame(&frame));
  // The white buffer is already the one on display, so the black pixel read next comes from the
  // black-out and not from the contents.
  EXPECT_TRUE(HostVIIsBlack());
  EXPECT_EQ(frame.rgb[0], 0);

  VISetBlack(FALSE);
  EXPECT_TRUE(HostVIIsBlack()) << "takes effect at the retrace";
  VIWaitForRetrace();
  ASSERT_TRUE(HostVIGetLastFrame(&frame));
  EXPECT_FALSE(HostVIIsBlack());
  EXPECT_EQ(frame.width, 640u);
  EXPECT_EQ(frame.height, 480u);
  EXPECT_EQ(frame.rgb[0], 255);
  // The last byte is the blue of the bottom right pixel, which shows that the conversion reached
  // the end of the frame.
  EXPECT_EQ(frame.rgb.back(), 255);
}

TEST_F(VITest, TvFormatIsAHostSettingAndPalRetracesAt50Hz) {
  EXPECT_EQ(VIGetTvFormat(), VI_NTSC);
  HostVISetTvFormat(VI_PAL);
  EXPECT_EQ(VIGetTvFormat(), VI_PAL);
  VIConfigure(&GXPal528IntDf);
  // The period is in timer ticks: the clock rate divided by 50, against 60 for NTSC below.
  EXPECT_EQ(HostGetRetracePeriod(), OSTime{OS_TIMER_CLOCK / 50});
  // The format is global, so NTSC is put back for the tests that follow, and the return to the 60
  // Hz period is checked as well.
  HostVISetTvFormat(VI_NTSC);
  VIConfigure(&GXNtsc480IntDf);
  EXPECT_EQ(HostGetRetracePeriod(), OSTime{OS_TIMER_CLOCK / 60});
  EXPECT_EQ(GXPal528IntDf.efbHeight, 528);
  EXPECT_EQ(GXMpal480IntDf.viTvFormat, VI_MPAL);
}

// Returns false if the file can't be opened, libpng reports an error or the picture isn't 8-bit
// RGB. `width` and `height` may already have been written when it fails.
bool ReadPng(const std::string& path, u32* width, u32* height, std::vector<u8>* rgb) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Changed after setjmp and read after a possible longjmp; without volatile its value would then
  // be indeterminate.
  volatile bool ok = false;
  // libpng reports errors by jumping back here with a non-zero result, which skips the reading and
  // falls through to the cleanup both paths share.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    // The row arithmetic below counts three bytes per pixel, so other layouts have to be turned
    // away before any row is read.
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8) {
      rgb->resize(std::size_t(*width) * *height * 3);
      for (u32 y = 0; y < *height; ++y) png_read_row(png, rgb->data() + std::size_t(y) * *width * 3, nullptr);
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}

TEST_F(VITest, HeadlessRunDumpsPresentedFramesAsPng) {
  // The process id keeps test runs going on at the same time out of each other's folders.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zm-vi-dump-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  HostVISetDumpDirectory(dir.string());

  // Frame: orange left half, dark blue right half, copied out by the processor.
  std::vector<u8> xfb = Buffer();
  // Colours are given as alpha, red, green, blue, so 0xFFFF8000 is 255, 128, 0 and 0xFF000040 is
  // 0, 0, 64, the values looked for in the PNG.
  PokeRect(0, 0, 320, 480, 0xFFFF8000);
  PokeRect(320, 0, 320, 480, 0xFF000040);
  GXSetDispCopySrc(0, 0, 640, 480);
  GXSetDispCopyDst(640, 480);
  GXCopyDisp(xfb.data(), GX_TRUE);
  GXFlush();
  VISetNextFrameBuffer(xfb.data());
  VIFlush();
  VISetBlack(FALSE);
  VIWaitForRetrace();
  VIWaitForRetrace();  // nothing new: no second file
  EXPECT_EQ(HostVIDumpedFrames(), 1u);

  u32 w = 0, h = 0;
  std::vector<u8> rgb;
  ASSERT_TRUE(ReadPng((dir / "frame_000000.png").string(), &w, &h, &rgb));
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 480u);
  // Two steps of tolerance per channel absorb the rounding of the trip from RGB to YCbCr and back.
  auto near = [&](u32 x, u32 y, int r, int g, int b) {
    const u8* p = &rgb[(std::size_t(y) * w + x) * 3];
    return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
  };
  EXPECT_TRUE(near(10, 10, 255, 128, 0));
  EXPECT_TRUE(near(630, 470, 0, 0, 64));
  // Close to the colour edge at x = 320: pixels 318 and 319 share their chroma and are both
  // orange, so the blue half must not tint them.
  EXPECT_TRUE(near(318, 240, 255, 128, 0));
  std::filesystem::remove_all(dir);
}

// Frames named by race are counted from the frame after the race's mark,
// one counting per race; frames of a race that never begins are not
// written, and frames listed from the start keep their own numbers.
TEST_F(VITest, ListedFramesOfRacesCountFromEachRacesFirstFrame) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zm-vi-races-" + std::to_string(::getpid()));
  // The whole folder listing is compared later, so leftovers from an earlier run with the same
  // process id would make it fail.
  std::filesystem::remove_all(dir);
  HostVISetDumpDirectory(dir.string());
  // Entries are race, frame and, where given, reset; race 0 counts from the start. With marks
  // after frames 1 and 5, {1, 2} and {0, 4} both mean frame 4, which is written under two names.
  // {3, 0} matches nothing, as there are just two marks.
  HostVISetDumpOnly({{0, 1}, {1, 0}, {1, 2}, {0, 4}, {2, 0}, {3, 0}});
  EXPECT_EQ(HostVIFrameFileName({0, 12}), "frame_000012.png");
  EXPECT_EQ(HostVIFrameFileName({1, 12}), "race_000012.png");
  EXPECT_EQ(HostVIFrameFileName({2, 12}), "race2_000012.png");
  EXPECT_EQ(HostVIFrameFileName({0, 12, 1}), "reset_000012.png");
  EXPECT_EQ(HostVIFrameFileName({0, 12, 3}), "reset3_000012.png");
  EXPECT_EQ(HostVIFrameFileName({1, 12, 1}), "reset_race_000012.png");
  EXPECT_EQ(HostVIFrameFileName({2, 12, 3}), "reset3_race2_000012.png");
  std::vector<u8> a = Buffer(), b = Buffer();
  VISetBlack(FALSE);
  auto show = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      // Alternates the buffers by frame number so that every retrace presents a new one; a retrace
      // with nothing new to show is not dumped.
      VISetNextFrameBuffer(HostVIFrameSerial() % 2 == 0 ? a.data() : b.data());
      VIFlush();
      VIWaitForRetrace();
    }
  };
  show(2);  // frames 0 and 1
  HostVIMarkRace();
  show(4);  // frames 2 to 5: the first race's 0 to 3
  HostVIMarkRace();
  show(1);  // frame 6: the second race's 0
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path().filename().string());
  // Directory iteration has no defined order. After sorting, "race2_" precedes "race_" because the
  // digit 2 sorts before the underscore.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"frame_000001.png", "frame_000004.png", "race2_000000.png",
                                             "race_000000.png", "race_000002.png"}));
  // Counts files written, not frames shown: seven frames were presented, and frame 4 counts twice.
  EXPECT_EQ(HostVIDumpedFrames(), 5u);
  // A new folder starts the counting again, races and all.
  HostVISetDumpDirectory(dir.string());
  HostVISetDumpOnly({{1, 0}});
  show(2);
  // No race was marked since the folder was set, so {1, 0} matches neither frame. The two earlier
  // marks and the count of five must both be forgotten.
  EXPECT_EQ(HostVIDumpedFrames(), 0u);
  // In the program after a reset its race's frames are the ones listed
  // with that reset, not the first program's.
  std::filesystem::remove_all(dir);
  HostVISetResets(1);
  HostVISetDumpDirectory(dir.string());
  // With one reset set, {1, 0, 0} belongs to the program before it and must not match. {1, 1, 1}
  // is the second frame after the mark, so just the last of the three frames shown is written.
  HostVISetDumpOnly({{1, 0, 0}, {1, 1, 1}});
  show(1);
  HostVIMarkRace();
  show(2);
  // Also global: left at 1, it would make later tests dump as the program after a reset.
  HostVISetResets(0);
  // The vector still holds the first listing, and push_back would add to it.
  files.clear();
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"reset_race_000001.png"});
  std::filesystem::remove_all(dir);
}

}  // namespace
