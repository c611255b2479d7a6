// The performance overlay with its figures fixed (60 FPS, a 1/60 s period,
// a 0.005 s render, 2,048,000 bytes in use, a 3,072,000 peak, 5 voices):
// the twelve lines, the bars' corners and clipping, the histories' sampling
// and length, the delete without a camera, a period of 0, and frames that
// allocate nothing. Then the tiny text blocks: glyph placement, wrapping,
// cells without glyphs, the capacity rules and the shared font's life.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/Game/mavogamecamera.h"
#include "engine/Mem/MAVOAllocTracker.h"
#include "engine/Plugin/mavopluginperformance.h"
#include "tests/engine/Game/frame_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

// The fixed figures; the clock moves by the test's period between frames.
struct OverlayClock {
  f32 time = 1.0f;
  f32 period = 1.0f / 60.0f;
};
OverlayClock g_overlayClock;

// Without a camera only the time is set, and the other figures stay as the caller passed them.
// With one, the numbers come out round: 2048000 / 1024 is 2000 KB, 3072000 / 1024 is 3000 KB, and
// 0.005 s of rendering in a period of 1/60 s is 30%.
void FixedOverlayFigures(CMAVOGameCamera* camera, MAVOPerformanceFigures* figures) {
  figures->time = g_overlayClock.time;
  if (camera == nullptr) return;
  figures->voices = 5;
  figures->bytesInUse = 2048000;
  figures->peakBytes = 3072000;
  figures->renderTime = 0.005f;
  figures->frameRate = 60;
}

class OverlayTest : public gametest::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // The clock is a global and the tests move it, so each one starts again from 1.0 s and a
    // period of 1/60 s.
    g_overlayClock = OverlayClock();
    // The guard takes the hooks before figures is replaced. Made after the next line, it would
    // take the test's function for the one to put back.
    performanceHooks.emplace(MAVOGetPerformanceHooks());
    MAVOGetPerformanceHooks().figures = FixedOverlayFigures;
    // Both are class statics that outlive an overlay. A last end time kept from an earlier test
    // would make the first frame here measure against that test's clock.
    CMAVOPluginPerformance::ms_bLastEndTimeSet = false;
    CMAVOPluginPerformance::ms_uiBytesTransferred = 0;
  }
  void TearDown() override {
    performanceHooks.reset();
    FrameTest::TearDown();
  }
  // A world with a camera, then the overlay (or overlays) of the lines.
  CMAVOPluginPerformance* MakeOverlay(const char* lines = "", bool camera = true) {
    if (camera) Read(R"(class CMAVOGameWorld{ node class CMAVOGameCamera{ name "cam" } })");
    Read(std::string(R"(class CMAVOPluginPerformance{ name "overlay" enablestage 4 )") + lines + " }");
    return Named<CMAVOPluginPerformance>("overlay");
  }
  // One render walk, then the clock moves on by the period.
  void Frame() {
    // The clock moves only after the walk, so overlays in the same walk read the same time and a
    // new period shows in the next frame.
    top->RunStage2(MAVO_ALLSTAGES, 0);
    g_overlayClock.time += g_overlayClock.period;
  }
  static std::string Text(const CMAVOTinyText* block) { return std::string(block->buffer, block->length); }

  std::optional<zmtest::HooksGuard<MAVOPerformanceHooks>> performanceHooks;
};

TEST_F(OverlayTest, LinesShowTheFiguresFromTheSecondFrame) {
  CMAVOPluginPerformance* overlay = MakeOverlay();
  ASSERT_NE(overlay, nullptr);
  for (u32 i = 0; i < CMAVOPluginPerformance::kLines; ++i) EXPECT_EQ(Text(overlay->GetTextBlock(i)), "TEST");
  Frame();
  // The first frame only gives a time to measure from. The second sees a period of 1/60 s, so DRAW
  // is 0.005 * 60 = 30.0% and CODE the remaining 70.0%.
  Frame();
  const char* const expected[CMAVOPluginPerformance::kLines] = {
      "FPS: 60\n",
      "DRAW: 30.0% \t CODE: 70.0%\n",
      "ALLOCATED: 2000(KB) \t MAX: 3000(KB) \n",
      "",
      "SOUND CHANNELS: 5\n",
      "LOADED TEXTURES: 0\n",
      "NEW TEXTURES: 0\n",
      "EVICTED TEXTURES: 0\n",
      "BYTES TRANSFERRED: 0(KB)\n",
      "",
      "",
      "OBJ:0 \t TRI:0 \t VERT:0 \n",
  };
  for (u32 i = 0; i < CMAVOPluginPerformance::kLines; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(overlay->GetLine(i), expected[i]);
    EXPECT_EQ(Text(overlay->GetTextBlock(i)), expected[i]);
  }
  // Blocks at x 32, y 60 + 20 i; the last shares the tenth's place.
  EXPECT_EQ(overlay->GetTextBlock(0)->y, 60);
  EXPECT_EQ(overlay->GetTextBlock(10)->y, 260);
  EXPECT_EQ(overlay->GetTextBlock(11)->y, 260);
  EXPECT_EQ(overlay->GetTextBlock(11)->x, 32);
  // Every block's screen texture hangs on the camera once.
  CMAVONiCamera* camera = Named<CMAVOGameCamera>("cam")->GetCamera();
  ASSERT_NE(camera, nullptr);
  // Two frames have run, so a count of exactly kLines shows that a frame does not attach the
  // textures again.
  EXPECT_EQ(camera->GetScreenTextures().GetEffectiveSize(), CMAVOPluginPerformance::kLines);
}

TEST_F(OverlayTest, PeriodOfZeroShowsNoSharesAndNoCameraDeletesTheOverlay) {
  // A second overlay in the same frame sees a period of 0.
  MakeOverlay();
  // Both overlays measure from a shared last end time, so the second, at the same clock reading,
  // gets 1.0 - 1.0 = 0. Its shares must come out as 0.0% and not from a division by 0.
  Read(R"(class CMAVOPluginPerformance{ name "second" enablestage 4 })");
  Frame();
  EXPECT_STREQ(Named<CMAVOPluginPerformance>("second")->GetLine(1), "DRAW: 0.0% \t CODE: 0.0%\n");
  top->DeleteAllChildren();

  MakeOverlay("", false);
  Frame();
  EXPECT_EQ(Named<CMAVOKel>("overlay"), nullptr);
}

TEST_F(OverlayTest, BarsFillTheBoxAndClipAtItsTop) {
  CMAVOPluginPerformance* overlay = MakeOverlay();
  MAVOArray<f32> history;
  for (f32 v : {0.0f, 0.025f, 0.06f}) history.PushBack(v);
  // Bar i shows entry i + 1 against a full scale of 0.05, in a box from y 0.1 to 0.4. Entry 0.025
  // is half the scale: 0.1 + 0.3 * 0.5 = 0.25, with the top edge 0.0025 above it. Entry 0.06 would
  // reach 0.46 and is cut to 0.4. A filled bar starts at the bottom of the box. A line bar starts
  // 0.0025 below its value, and where it is clipped both edges meet at 0.4.
  struct Case {
    bool filled;
    f32 bottom0, top0, bottom1, top1;
  } const cases[] = {
      {true, 0.1f, 0.2525f, 0.1f, 0.4f},
      {false, 0.2475f, 0.2525f, 0.4f, 0.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filled ? "filled" : "line");
    MAVOArray<NiRefPtr<NiScreenPolygon>> bars;
    const NiPoint3 zero[4] = {};
    for (int i = 0; i < 2; ++i) bars.PushBack(MAVO_NEW NiScreenPolygon(4, zero, nullptr, nullptr));
    overlay->SetSampleCounter(0);
    overlay->DrawBars(history, bars, c.filled, 0.05f);
    const NiPoint3* a = bars[0]->GetVertices();
    const NiPoint3* b = bars[1]->GetVertices();
    const f32 got[] = {a[0].x, a[1].x, a[0].y, a[2].y, b[0].x, b[1].x, b[0].y, b[2].y};
    const f32 want[] = {0.05f, 0.25f, c.bottom0, c.top0, 0.25f, 0.35f, c.bottom1, c.top1};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << i;
    EXPECT_NE(bars[0]->GetRendererFlags() & NiScreenPolygon::CHANGED, 0);
  }
  // One entry: nothing drawn or moved.
  MAVOArray<f32> single;
  single.PushBack(0.04f);
  MAVOArray<NiRefPtr<NiScreenPolygon>> untouched;
  const NiPoint3 zero[4] = {};
  untouched.PushBack(MAVO_NEW NiScreenPolygon(4, zero, nullptr, nullptr));
  // A bar needs two entries. Had this one been drawn, 0.04 of 0.05 would have put the top near 0.1
  // + 0.3 * 0.8 = 0.34 instead of the 0 it started with.
  overlay->DrawBars(single, untouched, true, 0.05f);
  EXPECT_EQ(untouched[0]->GetVertices()[2].y, 0.0f);
}

TEST_F(OverlayTest, HistoriesSampleEverySixthFrameAndKeepAtMost41) {
  CMAVOPluginPerformance* overlay = MakeOverlay();
  // Each frame's period differs, so every sample is known by its value.
  auto PeriodOf = [](int frame) { return 0.001f * f32(frame); };
  std::vector<f32> samples;
  for (int frame = 1; frame <= 6 * 80; ++frame) {
    // The period set here is added to the clock after this frame's PreStage2, so the next frame is
    // the one that measures it; hence frame + 1. Frame 6 thus samples 0.006 s.
    g_overlayClock.period = PeriodOf(frame + 1);
    overlay->PreStage2(0);
    g_overlayClock.time += g_overlayClock.period;
    const MAVOArray<f32>& periods = overlay->GetHistory(0);
    if (frame < 6) {
      ASSERT_EQ(periods.size(), 1u) << "nothing before the sixth frame";
    }
    if (frame % 6 == 0) samples.push_back(periods[periods.size() - 1]);
    ASSERT_LE(periods.size(), 41u);
  }
  const MAVOArray<f32>& periods = overlay->GetHistory(0);
  ASSERT_EQ(periods.size(), 41u);
  // After the growth's repeats have scrolled out, the newest 40 samples.
  for (u32 i = 1; i <= 40; ++i) EXPECT_FLOAT_EQ(periods[i], samples[samples.size() - 41 + i]) << i;
  // The samples are the frame periods of the sampling frames.
  EXPECT_NEAR(samples[0], PeriodOf(6), 1e-5f);
  // And the render times and the (cleared) triangle counts alongside.
  EXPECT_FLOAT_EQ(overlay->GetHistory(1)[40], 0.005f);
  EXPECT_FLOAT_EQ(overlay->GetHistory(2)[40], 0.0f);
}

TEST_F(OverlayTest, FramesAllocateNothingOnceTheHistoriesAreFull) {
  CMAVOPluginPerformance* overlay = MakeOverlay("backgroundpoly 1, 0.5");
  // 252 frames take 42 samples, more than the 41 entries a history holds, so the arrays have
  // stopped growing before the allocations are counted.
  for (int frame = 0; frame < 6 * 42; ++frame) {
    overlay->PreStage2(0);
    g_overlayClock.time += g_overlayClock.period;
  }
  CMAVOAllocTracker* tracker = CMAVOAllocTracker::Get();
  const u32 before = tracker->GetAllocCount();
  // Ten frames in a row hold at least one sampling frame, so dropping an old entry and adding a
  // new one is counted too.
  for (int frame = 0; frame < 10; ++frame) {
    overlay->PreStage2(0);
    g_overlayClock.time += g_overlayClock.period;
  }
  EXPECT_EQ(tracker->GetAllocCount(), before);
}

TEST_F(OverlayTest, KeywordsSwitchHistogramAndBackground) {
  struct Case {
    const char* lines;
    bool histogram, background;
    f32 alpha;
  } const cases[] = {
      {"", true, false, 0.5f},
      {"histogram 0", false, false, 0.5f},
      {"backgroundpoly 1, 0.25", true, true, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    CMAVOPluginPerformance* overlay = MakeOverlay(c.lines);
    ASSERT_TRUE(gametest::ErrorLog.empty()) << gametest::ErrorLog.front();
    EXPECT_EQ(overlay->GetHistogramOn(), c.histogram);
    EXPECT_EQ(overlay->GetBackgroundOn(), c.background);
    EXPECT_FLOAT_EQ(overlay->GetBackgroundAlpha(), c.alpha);
    Frame();
    if (c.background) {
      EXPECT_FLOAT_EQ(overlay->GetBackgroundMaterial()->GetAlpha(), c.alpha);
    }
    // The switch is not written back: even the case that reads "histogram 0" leaves no such word
    // in the block.
    EXPECT_EQ(Write(overlay).find("histogram"), std::string::npos);
    top->DeleteAllChildren();
  }
  // The overlay is idle until a script switches pre-stage 2 on.
  Read(R"(class CMAVOPluginPerformance{ name "idle" })");
  EXPECT_EQ(Named<CMAVOKel>("idle")->GetEnableStage(), 0);
}

// ---- Tiny text ----------------------------------------------------------------

using TinyTextTest = gametest::GameTest;

struct TinyRect {
  s16 top, left;
  u16 texTop, texLeft;
};

std::vector<TinyRect> TinyRects(const CMAVOTinyText& block) {
  std::vector<TinyRect> out;
  const NiScreenTexture* texture = block.GetScreenTexture();
  for (u32 i = 0; texture != nullptr && i < texture->GetRectCount(); ++i) {
    const NiScreenTexture::ScreenRect& r = texture->GetRect(i);
    EXPECT_EQ(r.m_usPixWidth, 5);
    EXPECT_EQ(r.m_usPixHeight, 8);
    out.push_back({r.m_sPixTop, r.m_sPixLeft, r.m_usTexTop, r.m_usTexLeft});
  }
  return out;
}

void TinySet(CMAVOTinyText& block, const std::string& text) {
  // Rebuilding with length 0 clears the glyphs placed before. The text then goes in one character
  // at a time, so it is AddChar's own placing that gets tested.
  block.length = 0;
  block.Rebuild();
  for (char c : text) block.AddChar(c);
}

TEST_F(TinyTextTest, CharactersTakeCellsRowsAndGlyphsOfTheFont) {
  CMAVOTinyText block(120);
  ASSERT_NE(block.GetScreenTexture(), nullptr);
  EXPECT_EQ(std::string(block.buffer, block.length), "TEST");
  EXPECT_EQ(TinyRects(block).size(), 4u);
  // A row has 40 cells of 6 by 9 pixels, and the first row starts at y 9. The font has 12 glyphs a
  // row from '!' on: 'A' is glyph 32, so row 2, column 8, at 18, 48; 'z' is glyph 89, so row 7,
  // column 5, at 63, 30. Line feed, space, tab and '{' add no rectangle. A line feed straight
  // after the 40th character does not skip a second row, so the 'z' lies at y 18.
  struct Case {
    const char* what;
    std::string text;
    u32 rects;
    u32 index;  // the rectangle checked
    TinyRect rect;
  } const cases[] = {
      {"A", "AB\nC", 3, 0, {9, 0, 18, 48}},
      {"B", "AB\nC", 3, 1, {9, 6, 18, 54}},
      {"C after the line feed", "AB\nC", 3, 2, {18, 0, 18, 60}},
      {"the 41st character wraps", std::string(41, '!'), 41, 40, {18, 0, 0, 0}},
      {"a line feed after the 40th: one row", std::string(40, '!') + "\nz", 41, 40, {18, 0, 63, 30}},
      {"space takes a cell", "! !", 2, 1, {9, 12, 0, 0}},
      {"tab takes a cell", "!\t!", 2, 1, {9, 12, 0, 0}},
      {"'{' takes a cell", "!{!", 2, 1, {9, 12, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TinySet(block, c.text);
    const std::vector<TinyRect> rects = TinyRects(block);
    ASSERT_EQ(rects.size(), c.rects);
    const TinyRect& r = rects[c.index];
    EXPECT_EQ(std::vector<int>({r.top, r.left, r.texTop, r.texLeft}),
              std::vector<int>({c.rect.top, c.rect.left, c.rect.texTop, c.rect.texLeft}));
  }
  // The block's origin moves every glyph; a rebuild places the same text.
  block.x = 32;
  block.y = 60;
  TinySet(block, "A");
  EXPECT_EQ(TinyRects(block)[0].top, 69);
  EXPECT_EQ(TinyRects(block)[0].left, 32);
}

TEST_F(TinyTextTest, CapacityBoundsTheTextWhateverTheLength) {
  struct Case {
    u32 capacity;
    u32 added;
    u32 kept;
  } const cases[] = {{120, 200, 119}, {5, 5, 4}, {1, 3, 0}, {0, 3, 0}};
  // AddChar stops one short of the capacity: 200 characters into 120 keep 119, and a capacity of 1
  // or 0 keeps none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    CMAVOTinyText block(c.capacity);
    TinySet(block, std::string(c.added, 'x'));
    EXPECT_EQ(block.length, c.kept);
    EXPECT_EQ(TinyRects(block).size(), c.kept);
  }
  // An owner's length beyond the capacity places capacity characters.
  CMAVOTinyText block(8);
  for (u32 i = 0; i < 8; ++i) block.buffer[i] = 'x';
  // This goes round AddChar's limit. Rebuild has to stop at the capacity, 8, or it would read
  // beyond the buffer.
  block.length = 500;
  block.Rebuild();
  EXPECT_EQ(TinyRects(block).size(), 8u);
}

TEST_F(TinyTextTest, FontIsSharedByLiveBlocksAndRebuildsAllocateNothing) {
  EXPECT_EQ(CMAVOTinyText::GetFontTexture(), nullptr);
  std::vector<CMAVOTinyText*> blocks;
  for (int i = 0; i < 12; ++i) blocks.push_back(MAVO_NEW CMAVOTinyText(120));
  NiSourceTexture* font = CMAVOTinyText::GetFontTexture();
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(font->GetFileName(), "DATA/asciitiny.tga");
  for (CMAVOTinyText* block : blocks) {
    EXPECT_EQ(block->GetScreenTexture()->GetTexturingProperty()->GetMap(NiTexturingProperty::BASE_INDEX)->m_spTexture,
              font);
  }

  CMAVOTinyText* block = blocks[0];
  TinySet(*block, std::string(100, 'A'));
  CMAVOAllocTracker* tracker = CMAVOAllocTracker::Get();
  const u32 before = tracker->GetAllocCount();
  for (int i = 0; i < 10; ++i) block->Rebuild();
  EXPECT_EQ(tracker->GetAllocCount(), before);

  // Deleting the last block lets the font go, and the next block made has to get one again.
  for (CMAVOTinyText* b : blocks) delete b;
  EXPECT_EQ(CMAVOTinyText::GetFontTexture(), nullptr);
  CMAVOTinyText again(4);
  EXPECT_NE(CMAVOTinyText::GetFontTexture(), nullptr);
}

}  // namespace
