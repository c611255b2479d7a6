// The renderer's creation and failures, its clears and clear values, and the
// release of its records on geometry data.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "NiConsoleRenderer/NiConsoleGeometryRendererData.h"
#include "NiConsoleRenderer/NiConsoleZBufferState.h"
#include "NiMain/NiTriShapeData.h"
#include "platform/gx/gx.h"
#include "tests/NiConsoleRenderer/NiConsoleRendererTestSupport.h"

namespace {

using rendertest::CountingAllocator;
using rendertest::RendererTest;
using rendertest::UseAllocator;
using Lines = std::vector<std::string>;

// A null list counts as empty, because the list does not exist until a first renderer has been
// made.
bool RendererListEmpty() {
  NiTList<NiRenderer*>* pkList = NiRenderer::GetRendererList();
  return pkList == nullptr || pkList->IsEmpty();
}

// Whether any of the three frame-queue callbacks is registered (and leaves
// none registered).
bool CallbacksRegistered() {
  // Each setter hands back the callback it replaces, so installing null both tests and clears. The
  // three calls stand apart from the || below because its short circuit would otherwise leave the
  // later callbacks registered.
  const bool bPre = VISetPreRetraceCallback(nullptr) != nullptr;
  const bool bPost = VISetPostRetraceCallback(nullptr) != nullptr;
  const bool bBreak = GXSetBreakPtCallback(nullptr) != nullptr;
  return bPre || bPost || bBreak;
}

class Creation : public RendererTest {};

TEST_F(Creation, TvFormatChoosesTheRenderModeAndBufferSize) {
  struct Case {
    u32 uiFormat;
    const GXRenderModeObj* pkMode;
    u32 uiLines;
  };
  // PAL is the one format here with a taller buffer: 528 lines against 480.
  const Case kCases[] = {
      {VI_NTSC, &GXNtsc480IntDf, 480},
      {VI_PAL, &GXPal528IntDf, 528},
      {VI_MPAL, &GXMpal480IntDf, 480},
  };
  for (const Case& kCase : kCases) {
    // The format has to be set before creation, which picks the render mode from it.
    HostVISetTvFormat(kCase.uiFormat);
    NiConsoleRenderer* pkRenderer = CreateRenderer();
    ASSERT_NE(pkRenderer, nullptr) << NiConsoleRenderer::GetErrorText();
    EXPECT_STREQ(NiConsoleRenderer::GetErrorText(), "");
    EXPECT_EQ(pkRenderer->GetRenderMode(), kCase.pkMode);
    EXPECT_EQ(pkRenderer->GetExternalFrameBufferLines(), kCase.uiLines);
    // A pixel takes two bytes, so 480 lines need 640 * 480 * 2 = 614400 bytes and PAL's 528 lines
    // need 675840.
    EXPECT_EQ(NiConsoleRenderer::GetFrameBufferSize(), 640u * kCase.uiLines * 2);
    // The size is the one asked for, not the mode's.
    EXPECT_EQ(pkRenderer->GetScreenWidth(), 640u);
    EXPECT_EQ(pkRenderer->GetScreenHeight(), 480u);
    // Released before the next pass, since CreateRenderer builds the new renderer before it drops
    // the old reference and two would otherwise exist at once.
    m_spRenderer = nullptr;
  }

  // A format outside the table makes creation return null, with the reason kept in the static
  // error text and no half-built renderer left in the list.
  HostVISetTvFormat(3);
  EXPECT_EQ(CreateRenderer(), nullptr);
  EXPECT_STREQ(NiConsoleRenderer::GetErrorText(), "Invalid VI mode detected.");
  EXPECT_TRUE(RendererListEmpty());
}

TEST_F(Creation, ConstantAnswers) {
  NiConsoleRenderer* pkRenderer = CreateRenderer();
  ASSERT_NE(pkRenderer, nullptr);
  EXPECT_STREQ(pkRenderer->GetDriverDescription(), "GX API on the console");
  EXPECT_EQ(pkRenderer->GetFlags(), 105u);
  EXPECT_EQ(pkRenderer->GetBitDepth(), 24u);
  EXPECT_EQ(pkRenderer->GetMemoryLimit(), 0x800000u);
  EXPECT_STREQ(pkRenderer->GetTypeRecord()->GetName(), "NiConsoleRenderer");
  // A negative scale is raised to a small positive floor, while 2.0 is stored unchanged.
  pkRenderer->SetScaleSetting(-1.0f);
  EXPECT_EQ(pkRenderer->GetScaleSetting(), 0.00001f);
  pkRenderer->SetScaleSetting(2.0f);
  EXPECT_EQ(pkRenderer->GetScaleSetting(), 2.0f);
}

TEST_F(Creation, EachFailedAllocationReportsItsReasonAndLeavesNothingBehind) {
  // A first renderer makes the renderer list, which outlives renderers.
  ASSERT_NE(CreateRenderer(), nullptr);
  // The list now exists and is empty. Had it first been made under the counting allocator below,
  // its block would stay live and upset the counts of zero.
  m_spRenderer = nullptr;

  MAVORefPtr spAllocator(new CountingAllocator);
  auto* pkAllocator = static_cast<CountingAllocator*>(spAllocator.Get());
  std::vector<std::string> reasons;
  bool bCreated = false;
  // Refuses request 1, then request 2 and so on, until an attempt makes fewer requests than the
  // mark and succeeds. The bound of 100 ends the loop if that never happens.
  for (u32 uiRefuse = 1; uiRefuse < 100 && !bCreated; ++uiRefuse) {
    // Request numbers restart with each attempt, so the mark refers to a position within this one
    // creation.
    pkAllocator->m_requests = 0;
    pkAllocator->m_refuse = uiRefuse;
    {
      // The counting allocator is current during Create alone; the scope's end restores the
      // previous one before the checks run.
      UseAllocator kUse(pkAllocator);
      m_spRenderer = NiConsoleRenderer::Create(640, 480, nullptr);
    }
    if (m_spRenderer) {
      bCreated = true;
      break;
    }
    const std::string reason = NiConsoleRenderer::GetErrorText();
    // Neighbouring equal reasons collapse into one entry, so a stage that makes several requests
    // is listed once and the list shows the order of the stages.
    if (reasons.empty() || reasons.back() != reason) reasons.push_back(reason);
    // Whatever was obtained before the refused request must have been given back.
    EXPECT_EQ(pkAllocator->m_live, 0) << "request " << uiRefuse << ": " << reason;
    EXPECT_TRUE(RendererListEmpty()) << "request " << uiRefuse;
    EXPECT_FALSE(CallbacksRegistered()) << "request " << uiRefuse;
  }
  ASSERT_TRUE(bCreated);
  EXPECT_EQ(reasons, (std::vector<std::string>{"Renderer allocation failed.", "State manager allocation failed.",
                                               "FIFO allocation failed.", "FB allocation failed."}));
  m_spRenderer = nullptr;
  // The successful attempt is held to the same rule: releasing the renderer returns every counted
  // block.
  EXPECT_EQ(pkAllocator->m_live, 0);
}

TEST_F(Creation, VideoStaysBlackThroughTheWarmUpAndBothBuffersStartBlack) {
  GXRecorderStart();
  ASSERT_NE(CreateRenderer(), nullptr);
  GXRecorderStop();
  const Lines kLines = GXRecorderLines();
  // The first unblanking call splits the recording; the counts below look only at the calls before
  // it.
  const auto itBlackOff = std::find(kLines.begin(), kLines.end(), "VISetBlack(0)");
  ASSERT_NE(itBlackOff, kLines.end());
  // Two warm-up frames were copied out, after three retraces, before video
  // starts.
  EXPECT_EQ(std::count(kLines.begin(), itBlackOff, "VIWaitForRetrace()"), 4);
  EXPECT_EQ(
      std::count_if(kLines.begin(), itBlackOff, [](const std::string& s) { return s.rfind("GXCopyDisp(", 0) == 0; }),
      2);
  // No retrace is waited for after the unblanking call, so it has not taken effect yet and the
  // output still reads as black. The single retrace at the end of the test makes it visible.
  EXPECT_EQ(std::find(itBlackOff + 1, kLines.end(), "VIWaitForRetrace()"), kLines.end());
  EXPECT_TRUE(HostVIIsBlack());

  rendertest::DrainQueue();
  // The buffers are read directly below, so queued frames and outstanding graphics work must
  // finish first.
  HostGXWaitIdle();
  for (u32 i = 0; i < 2; ++i) {
    const u8* pucBuffer = static_cast<const u8*>(NiConsoleRenderer::GetFrameBuffer(i));
    bool bBlack = true;
    // Steps one four-byte word (Y, Cb, Y, Cr) at a time, which covers two pixels; black is luma 16
    // with neutral chroma 128.
    for (u32 j = 0; j < NiConsoleRenderer::GetFrameBufferSize() && bBlack; j += 4) {
      bBlack = pucBuffer[j] == 16 && pucBuffer[j + 1] == 128 && pucBuffer[j + 2] == 16 && pucBuffer[j + 3] == 128;
    }
    EXPECT_TRUE(bBlack) << "buffer " << i;
  }
  VIWaitForRetrace();
  EXPECT_FALSE(HostVIIsBlack());
}

TEST(ClearFrameBuffer, WritesTwoPixelsAWordInStudioRange) {
  struct Case {
    u8 r, g, b;
    u8 expected[4];
  };
  // Red gives different Cb and Cr values, so swapping the two chroma bytes would fail here, which
  // grey levels cannot show.
  const Case kCases[] = {
      {0, 0, 0, {16, 128, 16, 128}},
      {255, 255, 255, {235, 128, 235, 128}},
      {255, 0, 0, {81, 90, 81, 239}},
  };
  for (const Case& kCase : kCases) {
    alignas(32) u8 aucBuffer[64];
    // The filler 0xEE (238) occurs in none of the expected words, so an unwritten byte cannot pass
    // for a written one.
    std::memset(aucBuffer, 0xEE, sizeof aucBuffer);
    NiConsoleRenderer::ClearFrameBuffer(kCase.r, kCase.g, kCase.b, 32, aucBuffer);
    for (u32 j = 0; j < 32; ++j) EXPECT_EQ(aucBuffer[j], kCase.expected[j % 4]) << "byte " << j;
    // The first byte past the requested 32 must keep the filler: the clear stops at the given
    // size.
    EXPECT_EQ(aucBuffer[32], 0xEE);
  }
}

class Clears : public RendererTest {
 protected:
  // The calls of one clear.
  Lines Clear(const NiRect* pkRect, u32 uiFlags) {
    // Starting the recorder again discards earlier lines, so the result holds this clear alone. A
    // renderer must already exist.
    GXRecorderStart();
    m_spRenderer->ClearBuffers(pkRect, uiFlags);
    GXRecorderStop();
    return GXRecorderLines();
  }
};

TEST_F(Clears, RectanglesAreAlignedToTwoPixels) {
  ASSERT_NE(CreateRenderer(), nullptr);
  struct Case {
    NiRect kRect;
    const char* pcSource;
  };
  // Rectangles are fractions in the order left, right, top, bottom, with y pointing up. A top of
  // 0.96875 leaves 0.03125 * 480 = 15 lines above it: the start rounds down to 14 and the height
  // of 465 rounds up to 466. Likewise a left edge of 5 becomes 4 and the width of 315 becomes 316.
  const Case kCases[] = {
      {NiRect(0.25f, 0.5f, 1.0f, 0.0f), "GXSetDispCopySrc(160, 0, 160, 480)"},
      {NiRect(5.0f / 640.0f, 0.5f, 1.0f, 0.0f), "GXSetDispCopySrc(4, 0, 316, 480)"},    // odd left edge
      {NiRect(0.0f, 255.0f / 640.0f, 1.0f, 0.0f), "GXSetDispCopySrc(0, 0, 256, 480)"},  // 255 wide
      {NiRect(0.0f, 1.0f, 0.96875f, 0.0f), "GXSetDispCopySrc(0, 14, 640, 466)"},        // odd top and height
      {NiRect(-0.5f, std::nanf(""), 1.0f, 0.0f), "GXSetDispCopySrc(0, 0, 0, 480)"},     // nothing to convert
  };
  for (const Case& kCase : kCases) {
    // Flags 5 are colour (1) plus depth (4). Depth writing is already on after the warm-up, so no
    // state calls precede the copy.
    const Lines kLines = Clear(&kCase.kRect, 5);
    // The copy line is taken from the recording itself and checked separately below, as its full
    // text is not fixed here. With too few lines it stays empty and the comparison fails.
    const std::string area = kLines.size() > 2 ? kLines[2] : "";
    // The copy source and destination go back to the full 640 x 480 after the clear, so a partial
    // rectangle does not carry over into later copies.
    EXPECT_EQ(kLines, (Lines{kCase.pcSource, "GXSetDispCopyDst(0, 0)", area, "GXSetDispCopyDst(640, 480)",
                             "GXSetDispCopySrc(0, 0, 640, 480)"}));
    EXPECT_EQ(area.rfind("GXCopyDisp(", 0), 0u);
    EXPECT_NE(area.find(", 1)"), std::string::npos) << "a clearing copy";
  }
}

TEST_F(Clears, FlagsChooseColourAndDepth) {
  NiConsoleRenderer* pkRenderer = CreateRenderer();
  ASSERT_NE(pkRenderer, nullptr);
  NiConsoleZBufferState* pkZ = pkRenderer->GetZBufferState();
  // The steps below depend on this start: each clear begins with the depth state the previous one
  // left, and the expected GXSetZMode calls are the changes between them.
  ASSERT_EQ(pkZ->GetWrite(), 1u) << "the warm-up frames switched depth writing on";

  // Colour only: depth writing goes off and stays off in the cache.
  Lines lines = Clear(nullptr, 1);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "GXSetZMode(0, 3, 0)");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "GXSetColorUpdate(0)"), 0);
  EXPECT_EQ(pkZ->GetWrite(), 0u);

  // Depth only: colour updates off around the copy; depth writing back on.
  lines = Clear(nullptr, 4);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "GXSetColorUpdate(0)");
  EXPECT_EQ(lines[1], "GXSetZMode(0, 3, 1)");
  EXPECT_EQ(lines.back(), "GXSetColorUpdate(1)");
  EXPECT_EQ(pkZ->GetWrite(), 1u);

  // Stencil alone (nothing to clear here) keeps colour and depth.
  lines = Clear(nullptr, 2);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "GXSetColorUpdate(0)");
  EXPECT_EQ(lines[1], "GXSetZMode(0, 3, 0)");
}

TEST_F(Clears, BackgroundColourKeepsTheLowByteAndDepthClearStopsAtItsRange) {
  NiConsoleRenderer* pkRenderer = CreateRenderer();
  ASSERT_NE(pkRenderer, nullptr);
  struct ColourCase {
    NiColor kColor;
    u8 expected[3];
  };
  // Components are scaled by 255, truncated to an integer and cut to the low byte: 0.5 gives
  // 127.5, then 127; 2.0 gives 510 = 0x1FE, then 254. Huge values saturate as 32-bit integers
  // first, so 1e20 ends in 0xFF and -1e20 in 0x00, and NaN gives 0.
  const ColourCase kColours[] = {
      {{1.0f, 0.5f, 0.0f}, {255, 127, 0}},
      {{2.0f, -1.0f, 1.5f}, {254, 1, 126}},  // 510, -255, 382
      {{std::nanf(""), 1e20f, -1e20f}, {0, 255, 0}},
  };
  for (const ColourCase& kCase : kColours) {
    GXRecorderStart();
    pkRenderer->SetBackgroundColor(kCase.kColor);
    GXRecorderStop();
    const u8* pucColor = pkRenderer->GetClearColor();
    EXPECT_EQ(pucColor[0], kCase.expected[0]);
    EXPECT_EQ(pucColor[1], kCase.expected[1]);
    EXPECT_EQ(pucColor[2], kCase.expected[2]);
    EXPECT_EQ(pucColor[3], 0);
    // Setting the colour issues exactly one call, which also carries the depth clear value, here
    // the 24-bit maximum 0xFFFFFF.
    EXPECT_EQ(GXRecorderLines(),
              Lines{"GXSetCopyClear({" + std::to_string(kCase.expected[0]) + ", " + std::to_string(kCase.expected[1]) +
                    ", " + std::to_string(kCase.expected[2]) + ", 0}, 16777215)"});
    EXPECT_TRUE(pkRenderer->IsBackgroundSet());
  }

  struct DepthCase {
    f32 fDepth;
    u32 uiExpected;
  };
  // Unlike the colours, depth is clamped rather than wrapped: fractions are cut off, values above
  // 0xFFFFFF stop there, and negatives and NaN become 0.
  const DepthCase kDepths[] = {{100.9f, 100}, {16777215.0f, 0xFFFFFF}, {2e7f, 0xFFFFFF}, {1e30f, 0xFFFFFF},
                               {-5.0f, 0},    {std::nanf(""), 0}};
  for (const DepthCase& kCase : kDepths) {
    pkRenderer->SetDepthClear(kCase.fDepth);
    EXPECT_EQ(pkRenderer->GetDepthClear(), kCase.uiExpected) << kCase.fDepth;
  }
}

class GeometryRecords : public RendererTest {
 protected:
  // A geometry data whose arrays and renderer record come from the counting
  // allocator, last drawn in the given frame.
  NiTriShapeData* MakeDrawnData(CountingAllocator* pkAllocator, u32 uiLastDraw) {
    NiPoint3* pkVertices;
    NiPoint3* pkNormals;
    NiColorRGBA* pkColors;
    NiPoint2* pkTextures;
    NiConsoleGeometryRendererData* pkRecord;
    {
      UseAllocator kUse(pkAllocator);
      pkVertices = MAVO_NEW_ARRAY(NiPoint3, 3);
      pkNormals = MAVO_NEW_ARRAY(NiPoint3, 3);
      pkColors = MAVO_NEW_ARRAY(NiColorRGBA, 3);
      pkTextures = MAVO_NEW_ARRAY(NiPoint2, 3);
      pkRecord = MAVO_NEW NiConsoleGeometryRendererData;
      // 36 bytes hold three positions of three floats. These blocks belong to the record, so
      // freeing it must return them too.
      pkRecord->m_apvPositions[0] = MAVOAlloc(36, __LINE__, __FILE__);
      pkRecord->m_apvDisplayLists[1] = MAVOAlloc(64, __LINE__, __FILE__);
      pkRecord->m_puiDisplayListUsed = static_cast<u32*>(MAVOAlloc(4, __LINE__, __FILE__));
    }
    // The data object itself is not counted: only what its record keeps.
    auto* pkData = new NiTriShapeData(3, pkVertices, pkNormals, pkColors, pkTextures, 0, nullptr);
    // The age of the record is judged from this frame number when the data is destroyed.
    pkRecord->m_uiLastDrawFrame = uiLastDraw;
    pkData->SetRendererData(pkRecord);
    return pkData;
  }

  void PresentFrame() {
    m_spRenderer->PresentFrame();
    // Draining the queue makes each call count as one finished frame, which the frame counts in
    // the cases rely on.
    rendertest::DrainQueue();
  }
};

TEST_F(GeometryRecords, FreedOnceTheProcessorCannotReadThem) {
  ASSERT_NE(CreateRenderer(), nullptr);
  MAVORefPtr spAllocator(new CountingAllocator);
  auto* pkAllocator = static_cast<CountingAllocator*>(spAllocator.Get());

  struct Case {
    u32 uiAge;         // frames since the last draw when the data goes
    u32 uiFramesKept;  // screen frames until the record is freed
  };
  // Data last drawn two or more frames ago is freed at once. Ages 1 and 0 wait 2 and 3 frames, so
  // both are freed three frames after their last draw.
  const Case kCases[] = {{5, 0}, {2, 0}, {1, 2}, {0, 3}};
  for (const Case& kCase : kCases) {
    // Read anew for each case, because earlier cases have presented frames and moved the counter
    // on.
    const u32 uiNow = NiConsoleRenderer::GetFrameCounter();
    NiRefPtr<NiTriShapeData> spData = MakeDrawnData(pkAllocator, uiNow - kCase.uiAge);
    const s32 iLive = pkAllocator->m_live;
    spData = nullptr;  // the data goes: its record adopts its arrays
    // The live count must hold before each further frame, so freeing too early fails as well as
    // freeing too late. With zero frames kept, the loop is skipped and the record must already be
    // gone.
    for (u32 uiFrame = 0; uiFrame < kCase.uiFramesKept; ++uiFrame) {
      EXPECT_EQ(pkAllocator->m_live, iLive) << "age " << kCase.uiAge << ", after " << uiFrame << " frames";
      PresentFrame();
    }
    EXPECT_EQ(pkAllocator->m_live, 0) << "age " << kCase.uiAge;
  }
  // Freed records leave free slots, and the list shrinks from its end.
  EXPECT_EQ(NiConsoleRenderer::GetDeferredGeometryData()->GetEffectiveSize(), 0u);
  EXPECT_EQ(NiConsoleRenderer::GetDeferredGeometryData()->GetSize(), 0u);

  // Parked records go with the renderer.
  NiRefPtr<NiTriShapeData> spData = MakeDrawnData(pkAllocator, NiConsoleRenderer::GetFrameCounter());
  // The second data is built before the assignment releases the first, which parks the first
  // record; the null assignment below parks the second, making two.
  spData = MakeDrawnData(pkAllocator, NiConsoleRenderer::GetFrameCounter());
  spData = nullptr;
  EXPECT_EQ(NiConsoleRenderer::GetDeferredGeometryData()->GetEffectiveSize(), 2u);
  EXPECT_GT(pkAllocator->m_live, 0);
  // Destroying the renderer frees parked records without waiting for their frames and removes the
  // list itself.
  m_spRenderer = nullptr;
  EXPECT_EQ(pkAllocator->m_live, 0);
  EXPECT_EQ(NiConsoleRenderer::GetDeferredGeometryData(), nullptr);
}

TEST_F(GeometryRecords, DataWithoutARecordIsLeftAlone) {
  ASSERT_NE(CreateRenderer(), nullptr);
  MAVORefPtr spAllocator(new CountingAllocator);
  auto* pkAllocator = static_cast<CountingAllocator*>(spAllocator.Get());
  {
    UseAllocator kUse(pkAllocator);
    // Locals die in reverse order, so the data is released while the counting allocator is still
    // current.
    NiRefPtr<NiTriShapeData> spData =
        new NiTriShapeData(3, MAVO_NEW_ARRAY(NiPoint3, 3), nullptr, nullptr, nullptr, 0, nullptr);
  }
  EXPECT_EQ(pkAllocator->m_live, 0);
  // With no record to park, the deferred list is not even created.
  EXPECT_EQ(NiConsoleRenderer::GetDeferredGeometryData(), nullptr);
}

}  // namespace
