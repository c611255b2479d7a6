// The command FIFO and the processor thread: breakpoints, draw sync, raw
// commands, a ring that wraps, the state commands and the call recorder.
#include <atomic>
#include <cstring>
#include <utility>

#include "tests/platform/gx/GXTestSupport.h"
#include "tests/support/HooksGuard.h"

namespace {

constexpr u32 kPokeRed = 0xFFFF0000, kPokeGreen = 0xFF00FF00, kPokeBlue = 0xFF0000FF;

struct BreakPtLog {
  int calls = 0;
  bool heldInterruptLock = true;
  void* moveTo = nullptr;  // where the callback moves the breakpoint (null: stay)
  bool disable = false;
};
BreakPtLog gLog;

void OnBreakPt() {
  gLog.calls += 1;
  // Interrupts are already off in a callback: disabling them again reports so.
  const BOOL level = OSDisableInterrupts();
  if (level != FALSE) gLog.heldInterruptLock = false;
  OSRestoreInterrupts(level);
  if (gLog.disable) {
    GXDisableBreakPt();
  } else if (gLog.moveTo != nullptr) {
    GXEnableBreakPt(gLog.moveTo);
    gLog.moveTo = nullptr;
  }
}

class GXGpuTest : public GXTest {
 protected:
  void SetUp() override {
    GXTest::SetUp();
    gLog = BreakPtLog{};
    GXSetBreakPtCallback(&OnBreakPt);
  }

  static u32 Pixel(u32 x, u32 y) { return Gpu().efb.Color(x, y) & 0xFFFFFF; }
  static constexpr u32 Rgb(u32 argb) { return GXPackRGBA((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, 0); }
};

TEST_F(GXGpuTest, BreakpointHoldsTheProcessorUntilDisabled) {
  GXPokeARGB(0, 0, kPokeRed);
  GXFlush();
  GXEnableBreakPt(WritePtr());
  GXPokeARGB(1, 0, kPokeGreen);
  GXFlush();

  HostGXWaitIdle();
  EXPECT_TRUE(HostGXStoppedAtBreakPt());
  EXPECT_EQ(Pixel(0, 0), Rgb(kPokeRed));
  EXPECT_EQ(Pixel(1, 0), 0u) << "a command past the breakpoint ran";
  EXPECT_EQ(gLog.calls, 0) << "the callback runs at interrupt level, not from the processor";

  HostRunPumps();  // time may move on only after the breakpoint was reported
  EXPECT_EQ(gLog.calls, 1);
  EXPECT_TRUE(gLog.heldInterruptLock);
  HostGXWaitIdle();
  EXPECT_EQ(Pixel(1, 0), 0u) << "the processor went on without the breakpoint moving";

  HostRunPumps();
  EXPECT_EQ(gLog.calls, 1) << "one report per arming";

  GXDisableBreakPt();
  HostGXWaitIdle();
  EXPECT_EQ(Pixel(1, 0), Rgb(kPokeGreen));
}

// In step, whoever lets the processor past a breakpoint (disabling it, or
// moving it from the callback as the renderer retires a frame) goes on only
// once the processor has stopped again: nothing it reads for a queued frame
// is read later, while the game goes on.
TEST_F(GXGpuTest, InStepTheProcessorLetGoOnStopsBeforeItsReleaserGoesOn) {
  HostGXSetInStep(true);
  GXPokeARGB(0, 0, kPokeRed);
  GXFlush();
  GXEnableBreakPt(WritePtr());
  for (u32 x = 0; x < 64; ++x) GXPokeARGB(x, 1, kPokeGreen);
  GXFlush();
  void* const frameEnd = WritePtr();
  for (u32 x = 0; x < 64; ++x) GXPokeARGB(x, 2, kPokeBlue);
  GXFlush();
  HostGXWaitIdle();
  ASSERT_TRUE(HostGXStoppedAtBreakPt());

  gLog.moveTo = frameEnd;
  HostRunPumps();  // the callback moves the breakpoint past the first run
  EXPECT_TRUE(HostGXStoppedAtBreakPt());
  EXPECT_EQ(Pixel(63, 1), Rgb(kPokeGreen)) << "the callback returned before the processor reached the breakpoint";
  EXPECT_EQ(Pixel(0, 2), 0u);

  GXDisableBreakPt();
  EXPECT_EQ(Pixel(63, 2), Rgb(kPokeBlue)) << "the processor was still running when the breakpoint went";
  HostGXSetInStep(false);
}

TEST_F(GXGpuTest, BreakpointMovedByItsCallbackStopsAtEachFrame) {
  // Three "frames", each ending at a recorded position, like a frame queue.
  // The processor is held where they begin until the breakpoint is armed at
  // the first end (it could otherwise run past that end first); moving the
  // breakpoint drops the unreported stop.
  GXEnableBreakPt(WritePtr());
  void* ends[3];
  const u32 colors[3] = {kPokeRed, kPokeGreen, kPokeBlue};
  for (int i = 0; i < 3; ++i) {
    GXPokeARGB(static_cast<u16>(i), 0, colors[i]);
    GXFlush();
    ends[i] = WritePtr();
  }
  GXEnableBreakPt(ends[0]);
  HostGXWaitIdle();
  EXPECT_EQ(Pixel(0, 0), Rgb(kPokeRed));
  EXPECT_EQ(Pixel(1, 0), 0u);

  gLog.moveTo = ends[1];
  HostRunPumps();  // delivers the first stop; the callback moves on to the second
  EXPECT_EQ(gLog.calls, 2) << "the second stop is reported in the same pump run";
  HostGXWaitIdle();
  EXPECT_EQ(Pixel(1, 0), Rgb(kPokeGreen));
  EXPECT_EQ(Pixel(2, 0), 0u);

  GXDisableBreakPt();
  HostGXWaitIdle();
  EXPECT_EQ(Pixel(2, 0), Rgb(kPokeBlue));
}

TEST_F(GXGpuTest, BreakpointArmedWhereAnIdleProcessorStandsStillFires) {
  GXPokeARGB(0, 0, kPokeRed);
  GXFlush();
  HostGXWaitIdle();
  EXPECT_FALSE(HostGXStoppedAtBreakPt());

  GXEnableBreakPt(WritePtr());
  EXPECT_EQ(gLog.calls, 0) << "never inside the arming call";
  HostRunPumps();
  EXPECT_EQ(gLog.calls, 1);

  // Re-arming at the same place is a new arming and reports again.
  GXEnableBreakPt(WritePtr());
  HostRunPumps();
  EXPECT_EQ(gLog.calls, 2);

  // Disabled before it was reported: nothing is reported.
  GXEnableBreakPt(WritePtr());
  GXDisableBreakPt();
  HostRunPumps();
  EXPECT_EQ(gLog.calls, 2);
}

TEST_F(GXGpuTest, BreakpointIsDeliveredByDeterministicWaits) {
  GXPokeARGB(0, 0, kPokeRed);
  GXFlush();
  GXEnableBreakPt(WritePtr());
  gLog.disable = true;
  HostWaitStep();
  EXPECT_EQ(gLog.calls, 1);
}

TEST_F(GXGpuTest, DrawSyncTokenAppearsOnlyAfterTheFollowingDisplayCopy) {
  std::vector<u8> xfb(640 * 2 * 480);
  EXPECT_EQ(GXReadDrawSync(), 0);
  GXSetDrawSync(7);
  GXFlush();
  GXEnableBreakPt(WritePtr());
  GXCopyDisp(xfb.data(), GX_FALSE);
  GXFlush();
  HostGXWaitIdle();
  EXPECT_EQ(GXReadDrawSync(), 0) << "token seen before its frame was copied";

  GXDisableBreakPt();
  HostGXWaitIdle();
  EXPECT_EQ(GXReadDrawSync(), 7);

  // A texture copy does not publish the next token; the display copy does.
  GXSetDrawSync(8);
  GXSetTexCopySrc(0, 0, 4, 4);
  GXSetTexCopyDst(4, 4, GX_TF_RGBA8, GX_FALSE);
  std::vector<u8> tex(64);
  GXCopyTex(tex.data(), GX_FALSE);
  HostGXWaitIdle();
  EXPECT_EQ(GXReadDrawSync(), 7);
  GXCopyDisp(xfb.data(), GX_FALSE);
  HostGXWaitIdle();
  EXPECT_EQ(GXReadDrawSync(), 8);
}

TEST_F(GXGpuTest, RawRegisterCommandsAreParsedAndDropped) {
  struct Case {
    const char* what;
    std::vector<u32> words;  // bytes of the command, as written
  };
  const Case cases[] = {
      {"register load", {0x61, 0x24, 0x02, 0xC0, 0x04}},
      {"transform load of one word", {0x10, 0x00, 0x00, 0x10, 0x06, 0x00, 0x08, 0x44, 0x00}},
      {"transform load of three words", {0x10, 0x00, 0x02, 0x10, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"no-ops", {0x00, 0x00, 0x00}},
  };
  u16 x = 0;
  for (const Case& c : cases) {
    for (u32 b : c.words) GXWriteFifoU8(static_cast<u8>(b));
    GXPokeARGB(x, 0, kPokeGreen);  // lands only if the stream stayed in step
    HostGXWaitIdle();
    EXPECT_EQ(Pixel(x, 0), Rgb(kPokeGreen)) << c.what;
    ++x;
  }
  // The same through the typed writers, as the renderer sends them.
  GXWriteFifoU8(0x10);
  GXWriteFifoU16(0);
  GXWriteFifoU16(0x1006);
  GXWriteFifoU32(0x00084400);
  GXPokeARGB(x, 0, kPokeBlue);
  HostGXWaitIdle();
  EXPECT_EQ(Pixel(x, 0), Rgb(kPokeBlue));
}

TEST_F(GXGpuTest, RingWrapsManyTimesWithoutLosingCommands) {
  // Far more than the FIFO holds, while a breakpoint holds the processor for
  // a while: the writer waits (moving deterministic time) until there is room.
  GXPokeARGB(0, 0, kPokeRed);
  GXFlush();
  GXEnableBreakPt(WritePtr());
  gLog.disable = true;  // the first deterministic wait releases it
  for (u16 y = 0; y < 100; ++y)
    for (u16 x = 0; x < 200; ++x) GXPokeARGB(x, y, 0xFF000000u | (u32{y} << 8) | (x & 0xFF));
  HostGXWaitIdle();
  EXPECT_EQ(gLog.calls, 1);
  bool all = true;
  for (u32 y = 0; y < 100 && all; ++y)
    for (u32 x = 0; x < 200 && all; ++x) all = Pixel(x, y) == GXPackRGBA(0, y, x & 0xFF, 0);
  EXPECT_TRUE(all);
  void* read = nullptr;
  void* write = nullptr;
  GXGetFifoPtrs(GXGetCPUFifo(), &read, &write);
  EXPECT_EQ(read, write) << "an idle processor has read everything";
}

TEST_F(GXGpuTest, StateCallsReachTheProcessorInOrder) {
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
  GXSetAlphaCompare(GX_GREATER, 12, GX_AOP_AND, GX_LESS, 200);
  GXSetZMode(GX_TRUE, GX_GEQUAL, GX_FALSE);
  GXSetZCompLoc(GX_FALSE);
  GXSetCullMode(GX_CULL_FRONT);
  GXSetDither(GX_FALSE);
  GXSetFog(GX_FOG_LIN, 1.5f, 9.0f, 0.5f, 100.0f, GXColor{1, 2, 3, 0});
  GXSetLineWidth(12, GX_TO_ZERO);
  GXSetScissor(10, 20, 300, 200);
  GXSetColorUpdate(GX_FALSE);
  GXSetAlphaUpdate(GX_FALSE);
  GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_LINEAR);
  GXSetCullMode(GX_CULL_NONE);  // the later call wins
  HostGXWaitIdle();

  const GXRasterState& r = Gpu().raster;
  EXPECT_EQ(r.blendMode, GX_BM_BLEND);
  EXPECT_EQ(r.blendSrc, GX_BL_SRCALPHA);
  EXPECT_EQ(r.blendDst, GX_BL_INVSRCALPHA);
  EXPECT_EQ(r.alphaComp0, GX_GREATER);
  EXPECT_EQ(r.alphaRef0, 12);
  EXPECT_EQ(r.alphaComp1, GX_LESS);
  EXPECT_EQ(r.alphaRef1, 200);
  EXPECT_TRUE(r.zCompare);
  EXPECT_EQ(r.zFunc, GX_GEQUAL);
  EXPECT_FALSE(r.zUpdate);
  EXPECT_FALSE(r.zCompareBeforeTex);
  EXPECT_EQ(r.cullMode, GX_CULL_NONE);
  EXPECT_FALSE(r.dither);
  EXPECT_EQ(r.fogType, GX_FOG_LIN);
  EXPECT_FLOAT_EQ(r.fogStartZ, 1.5f);
  EXPECT_FLOAT_EQ(r.fogEndZ, 9.0f);
  EXPECT_FLOAT_EQ(r.fogNearZ, 0.5f);
  EXPECT_FLOAT_EQ(r.fogFarZ, 100.0f);
  EXPECT_EQ(r.fogColor.b, 3);
  EXPECT_EQ(r.lineWidth, 12);
  EXPECT_EQ(r.scissor.left, 10u);
  EXPECT_EQ(r.scissor.height, 200u);
  EXPECT_FALSE(r.colorUpdate);
  EXPECT_FALSE(r.alphaUpdate);
  EXPECT_EQ(Gpu().efb.Format(), GX_PF_RGB565_Z16);
}

TEST_F(GXGpuTest, RecorderListsCallsWithArgumentsInOrder) {
  GXRecorderStart();
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
  GXSetCopyClear(GXColor{255, 127, 0, 0}, 0xFFFFFF);
  GXSetFog(GX_FOG_LIN, 0.25f, 2.0f, 0.1f, 2.0f, GXColor{0, 0, 0, 0});
  GXSetGPMetric(11, 21);
  GXRecorderStop();
  GXSetDither(GX_TRUE);  // not recorded
  const std::vector<std::string> expected = {
      "GXSetBlendMode(1, 4, 5, 5)",
      "GXSetCopyClear({255, 127, 0, 0}, 16777215)",
      "GXSetFog(2, 0.25, 2, 0.1, 2, {0, 0, 0, 0})",
      "GXSetGPMetric(11, 21)",
  };
  EXPECT_EQ(GXRecorderLines(), expected);
  EXPECT_EQ(GXRecorderLinesOf("GXSetGPMetric"), std::vector<std::string>{"GXSetGPMetric(11, 21)"});
}

TEST_F(GXGpuTest, DisplayListsRunThroughTheSameParser) {
  // A recorded list of host and raw commands, run from memory.
  std::vector<u8> list(256);
  GXHostBeginRedirect(list.data(), static_cast<u32>(list.size()));
  GXPokeARGB(3, 3, kPokeBlue);
  GXWriteFifoU8(0x61);
  GXWriteFifoU32(0x23000020);
  GXPokeARGB(4, 3, kPokeRed);
  bool overflow = true;
  const u32 used = GXHostEndRedirect(&overflow);
  EXPECT_FALSE(overflow);
  HostGXWaitIdle();
  EXPECT_EQ(Pixel(3, 3), 0u) << "recorded commands must not reach the FIFO";

  GXMemorySource source(list.data(), used);
  GXHostExecute(source);  // the test thread stands in for the processor here
  EXPECT_EQ(Pixel(3, 3), Rgb(kPokeBlue));
  EXPECT_EQ(Pixel(4, 3), Rgb(kPokeRed));

  GXHostBeginRedirect(list.data(), 8);
  GXPokeARGB(5, 3, kPokeBlue);
  EXPECT_EQ(GXHostEndRedirect(&overflow), 8u);
  EXPECT_TRUE(overflow);
}

// A stand-in vertex pipeline: each vertex is one 16-bit index.
struct PrimitiveLog {
  std::vector<std::pair<u8, std::vector<u16>>> seen;
  int invalidations = 0;
};
PrimitiveLog gPrims;

bool TakePrimitive(u8 opcode, u16 count, GXCommandSource& source) {
  std::vector<u16> indices(count);
  for (u16& index : indices)
    if (!source.ReadU16(index)) return false;
  gPrims.seen.emplace_back(opcode, indices);
  return true;
}

TEST_F(GXGpuTest, PrimitivesAndTextureInvalidationReachTheirHooks) {
  gPrims = PrimitiveLog{};
  const zmtest::HooksGuard<GXHostHooks> hooks(GXHostGetHooks(), {&TakePrimitive, [] { gPrims.invalidations += 1; }});
  // Immediate: opcode with vertex format 1, big-endian count, then data.
  GXWriteFifoU8(0x91);
  GXWriteFifoU16(3);
  for (u16 i : {7, 8, 0x1234}) GXWriteFifoU16(i);
  GXInvalidateTexAll();
  // A display list run from memory, its first byte patched afterwards.
  const u8 list[32] = {0x98, 0x00, 0x02, 0x00, 0x05, 0x00, 0x06};
  u8 patched[32];
  std::memcpy(patched, list, sizeof list);
  patched[0] = 0xB0;
  HostGXWaitIdle();
  GXMemorySource source(patched, sizeof patched);  // trailing zeros are no-ops
  GXHostExecute(source);

  ASSERT_EQ(gPrims.seen.size(), 2u);
  EXPECT_EQ(gPrims.seen[0].first, 0x91);
  EXPECT_EQ(gPrims.seen[0].second, (std::vector<u16>{7, 8, 0x1234}));
  EXPECT_EQ(gPrims.seen[1].first, 0xB0);
  EXPECT_EQ(gPrims.seen[1].second, (std::vector<u16>{5, 6}));
  EXPECT_EQ(gPrims.invalidations, 1);
}

TEST_F(GXGpuTest, ListsCutAnywhereRunOnlyTheirWholeCommands) {
  // A host command, then a primitive, recorded and run from memory cut at
  // every length: what lies whole runs, a cut command runs not at all (or
  // its handler finds its data short), and nothing is read past the cut.
  gPrims = PrimitiveLog{};
  const zmtest::HooksGuard<GXHostHooks> hooks(GXHostGetHooks(), {&TakePrimitive, nullptr});
  std::vector<u8> list(64);
  GXHostBeginRedirect(list.data(), static_cast<u32>(list.size()));
  GXPokeARGB(6, 3, kPokeBlue);
  const u32 pokeEnd = GXHostEndRedirect(nullptr);
  GXHostBeginRedirect(list.data() + pokeEnd, static_cast<u32>(list.size() - pokeEnd));
  GXWriteFifoU8(0x90);
  GXWriteFifoU16(2);
  for (u16 i : {9, 10}) GXWriteFifoU16(i);
  const u32 used = pokeEnd + GXHostEndRedirect(nullptr);
  HostGXWaitIdle();
  for (u32 cut = 0; cut <= used; ++cut) {
    SCOPED_TRACE(cut);
    gPrims = PrimitiveLog{};
    Gpu().efb.ColorPlane()[GXEfb::Offset(6, 3)] = 0;
    // The cut list alone in memory of its own size (the sanitizer build
    // reports any read past it).
    std::vector<u8> cutList(list.begin(), list.begin() + cut);
    GXMemorySource source(cutList.data(), cut);
    GXHostExecute(source);
    EXPECT_EQ(Pixel(6, 3), cut >= pokeEnd ? Rgb(kPokeBlue) : 0u);
    if (cut == used) {
      ASSERT_EQ(gPrims.seen.size(), 1u);
      EXPECT_EQ(gPrims.seen[0].second, (std::vector<u16>{9, 10}));
    } else {
      EXPECT_TRUE(gPrims.seen.empty());
    }
  }
}

TEST_F(GXGpuTest, SmallWritesKeepTheirPlaceAcrossRingWrapsAndRecordedLists) {
  // Primitives written a few bytes at a time, between host commands and
  // recorded lists, several times round the ring while a breakpoint holds
  // the processor at first: each arrives whole and in order, the lists'
  // bytes stay out of the FIFO, and an idle processor has read up to the
  // write position.
  gPrims = PrimitiveLog{};
  const zmtest::HooksGuard<GXHostHooks> hooks(GXHostGetHooks(), {&TakePrimitive, [] { gPrims.invalidations += 1; }});
  GXEnableBreakPt(WritePtr());
  gLog.disable = true;
  std::vector<u8> list(64);
  constexpr u16 kPrimitives = 5000;  // 44 bytes each on average: several times round the ring
  u64 bytes = 0;
  for (u16 p = 0; p < kPrimitives; ++p) {
    const u16 count = static_cast<u16>(1 + p % 40);
    GXWriteFifoU8(0x90 | (p & 7));
    GXWriteFifoU16(count);
    for (u16 i = 0; i < count; ++i) GXWriteFifoU16(static_cast<u16>(p * 41 + i));
    bytes += 3 + 2u * count;
    if (p % 7 == 0) GXInvalidateTexAll();
    if (p % 50 == 0) {
      GXHostBeginRedirect(list.data(), static_cast<u32>(list.size()));
      GXWriteFifoU8(0x98);
      GXWriteFifoU16(1);
      GXWriteFifoU16(0xFFFF);
      ASSERT_EQ(GXHostEndRedirect(nullptr), 5u);
      ASSERT_EQ(list[0], 0x98);
    }
  }
  ASSERT_GT(bytes, 3u * kFifoSize);
  HostGXWaitIdle();

  ASSERT_EQ(gPrims.seen.size(), kPrimitives);
  bool whole = true;
  for (u16 p = 0; p < kPrimitives && whole; ++p) {
    const auto& [opcode, indices] = gPrims.seen[p];
    whole = opcode == (0x90 | (p & 7)) && indices.size() == 1u + p % 40;
    for (u16 i = 0; i < indices.size() && whole; ++i) whole = indices[i] == static_cast<u16>(p * 41 + i);
    EXPECT_TRUE(whole) << "primitive " << p;
  }
  EXPECT_EQ(gPrims.invalidations, (kPrimitives + 6) / 7);
  EXPECT_EQ(gLog.calls, 1);
  void* read = nullptr;
  void* write = nullptr;
  GXGetFifoPtrs(GXGetCPUFifo(), &read, &write);
  EXPECT_EQ(read, write);
}

}  // namespace
