// GUI texts with the fixture font against a renderer double: advances and
// measuring, wrapping, clipping, the per-frame layout decision, text keys
// through the string manager, texts without a font and the write-back.
#include <limits>
#include <map>

#include "engine/Gui/MAVOGUIFXPoly.h"
#include "engine/Mem/MAVOAllocTracker.h"

#include "engine/Gui/MAVOGUIText.h"
#include "engine/Gui/MAVOStringManager.h"
#include "gui_test_support.h"
#include "tests/support/HooksGuard.h"

namespace {

using guitest::CTestText;
using guitest::GuiTest;
using guitest::OwnLines;

class TextTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    guitest::MakeFont("FIXFONT");
    renderer = UseRendererDouble();
  }
  // The text is found again by the fixed name "t", so an earlier one has to be deleted first or
  // the lookup could return it. The body follows the default font and colour and can override
  // them. The font lookup ignores case: fixfont finds FIXFONT.
  CTestText* Make(const std::string& body, CMAVOKel* parent = nullptr) {
    Read("class CTestText { name \"t\" font \"fixfont\" normal 1, 1, 1, 1 " + body + " }", parent);
    return Named<CTestText>("t");
  }
  // The drawn glyphs line by line ("one/two"), read back from each
  // rectangle's texture position (unclipped glyphs only).
  static std::string Lines(CMAVOGUIText* text) {
    // Sorting by top and then left gives reading order, whatever order the glyphs were added in.
    std::map<s32, std::map<s32, char>> rows;
    NiScreenTexture* glyphs = text->GetGlyphTexture();
    for (u32 i = 0; i < glyphs->GetRectCount(); ++i) {
      const NiScreenTexture::ScreenRect& r = glyphs->GetRect(i);
      // The font texture holds 16 cells of 8 x 8 texels per row, ordered by character code. For
      // 'a' at left 8, top 48 this gives 48 / 8 * 16 + 8 / 8 = 97.
      rows[r.m_sPixTop][r.m_sPixLeft] = static_cast<char>(r.m_usTexTop / 8 * 16 + r.m_usTexLeft / 8);
    }
    std::string out;
    for (const auto& row : rows) {
      if (!out.empty()) out += "/";
      for (const auto& glyph : row.second) out += glyph.second;
    }
    return out;
  }
  guitest::RendererDouble* renderer = nullptr;
};

// Width adds up advance plus letter gap, with the gap after the last character included. The gap
// is the second and third spacing values together: 0, 3, 1, 2 makes it 4, so "a a" is 10 + (2 + 4)
// + 10 = 26. A non-zero first value replaces the whole step, for spaces too: three characters at
// 10 give 30. Codes outside the font's range add nothing, not even the gap.
TEST_F(TextTest, AdvancesCountOnlyCharactersWithAGlyph) {
  struct Case {
    const char* text;
    const char* spacing;
    u32 width;
    u32 glyphs;
  };
  const Case cases[] = {
      {" ", "", 6, 0},                        // space width 4 + letter gap 2
      {"a", "", 8, 1},                        // advance 6 + 2
      {"i", "", 5, 1},                        // the glyph's own advance
      {"^", "", 8, 0},                        // measured, never drawn
      {"\xC8", "", 9, 1},                     // code 200 inside the range
      {"\xFB", "", 0, 0},                     // code 251 beyond the last
      {"\x1F\x03", "", 0, 0},                 // below the first
      {"ai ", "spacing 10, 1, 1, 4", 30, 2},  // fixed advance
      {"a a", "spacing 0, 3, 1, 2", 26, 2},   // letter gap 4, space 2
  };
  for (const Case& c : cases) {
    CTestText* text = Make(c.spacing);
    text->SetText(c.text);
    FrameAndDraw();
    EXPECT_EQ(text->GetTextWidth(), c.width) << c.spacing << " '" << c.text << "'";
    EXPECT_EQ(text->layoutRect.w, static_cast<f32>(c.width)) << c.text;
    EXPECT_EQ(text->GetGlyphTexture()->GetRectCount(), c.glyphs) << c.text;
    delete text;
  }
}

// A word moves down when it would pass the wrap width: in the last row a pair of code 200 is 9 + 9
// = 18, and 18 + 6 + 18 = 42 does not fit in 30. With wrapping on, a '^' that opens a word starts
// a new line even if the word would fit. Inside a word it does not break the line.
TEST_F(TextTest, WrappingBreaksAtTheSpaceBeforeAWordThatDoesNotFit) {
  struct Case {
    const char* text;
    u32 wrap;
    const char* lines;
    u32 lineIndex;
  };
  const Case cases[] = {
      {"one two ^three", 100, "onetwo/three", 1},
      {"one two^three", 100, "one/twothree", 1},
      {"aaa bbb ^ccc", 100, "aaabbb/ccc", 1},
      {"aa bb cc", 40, "aabb/cc", 1},
      {"abcdefghij klm", 40, "abcdefghij/klm", 1},  // a first word wider than the wrap stays
      {"one^two", 0, "onetwo", 0},                  // '^' without wrapping
      {"\xC8\xC8 \xC8\xC8", 30, "\xC8\xC8/\xC8\xC8", 1},
  };
  for (const Case& c : cases) {
    CTestText* text = Make("wrap " + std::to_string(c.wrap));
    text->SetText(c.text);
    FrameAndDraw();
    EXPECT_EQ(Lines(text), c.lines) << c.text;
    EXPECT_EQ(text->GetLineIndex(), c.lineIndex) << c.text;
    EXPECT_EQ(text->GetTextHeight(), (c.lineIndex + 1) * 11) << c.text;
    delete text;
  }
  // Lines are line spacing + font height apart; a line starts at pen 0.
  CTestText* text = Make("rectposition 20, 30, 0, 0 wrap 100");
  text->SetText("ab ^c");
  FrameAndDraw();
  const NiScreenTexture::ScreenRect& c = text->GetGlyphTexture()->GetRect(2);
  EXPECT_EQ(c.m_sPixLeft, 20);
  // The item's top, one line of 11, and the one row by which glyphs sit below the line top.
  EXPECT_EQ(c.m_sPixTop, 30 + 11 + 1);
}

TEST_F(TextTest, GlyphsAreCutToTheParentWhenClipping) {
  struct Case {
    const char* what;
    const char* parentRect;
    const char* textPos;
    s16 top, left;
    u16 width, height, texTop, texLeft;
  };
  // 'a' is at texel (8, 48): 5 x 8 pixels, one row below the line top.
  const Case cases[] = {
      {"inside", "100, 100, 50, 20", "0, 0", 101, 100, 5, 8, 48, 8},
      {"one row over the bottom", "100, 100, 50, 8", "0, 0", 101, 100, 5, 7, 48, 8},
      {"over the top", "100, 100, 50, 20", "0, -3", 100, 100, 5, 6, 50, 8},
      {"over the left", "100, 100, 50, 20", "-3, 0", 101, 100, 2, 8, 48, 11},
      {"over the right", "100, 100, 3, 20", "0, 0", 101, 100, 3, 8, 48, 8},
  };
  // Cutting the top or left also shifts the texture position: at y -3 the glyph would start at row
  // 98, so 2 rows go, the top becomes 100, the height 6 and texTop 48 + 2 = 50. Cutting the bottom
  // or right only shrinks the size: a box 8 high ends before row 108, which leaves 7 of the rows
  // 101 to 108.
  for (const Case& c : cases) {
    Read(std::string("class CMAVOGUI { name \"box\" rectposition ") + c.parentRect + " }");
    CMAVOGUI* box = Named<CMAVOGUI>("box");
    CTestText* text = Make(std::string("clip 1 rectposition ") + c.textPos + ", 0, 0", box);
    text->SetText("a");
    FrameAndDraw();
    ASSERT_EQ(text->GetGlyphTexture()->GetRectCount(), 1u) << c.what;
    const NiScreenTexture::ScreenRect& r = text->GetGlyphTexture()->GetRect(0);
    EXPECT_EQ(r.m_sPixTop, c.top) << c.what;
    EXPECT_EQ(r.m_sPixLeft, c.left) << c.what;
    EXPECT_EQ(r.m_usPixWidth, c.width) << c.what;
    EXPECT_EQ(r.m_usPixHeight, c.height) << c.what;
    EXPECT_EQ(r.m_usTexTop, c.texTop) << c.what;
    EXPECT_EQ(r.m_usTexLeft, c.texLeft) << c.what;
    delete box;
  }
  // A second line wholly below the clip bottom is not placed at all.
  Read("class CMAVOGUI { name \"box\" rectposition 100, 100, 200, 11 }");
  // The box ends at 100 + 11 = 111, exactly where the second line begins.
  CTestText* text = Make("clip 1 wrap 100", Named<CMAVOGUI>("box"));
  text->SetText("ab ^cd");
  FrameAndDraw();
  EXPECT_EQ(Lines(text), "ab");
}

// Rectangles come from scripts: a value that is not finite counts as 0 and
// one far off the screen clips the text away, never an undefined conversion.
TEST_F(TextTest, NonFiniteAndHugeRectanglesLayOutWithoutOverflow) {
  struct Case {
    const char* rect;
    u32 glyphs;
    s16 left, top;  // of the one glyph, when placed
  };
  // Non-finite values are replaced per coordinate: a NaN x with y 10 puts the glyph at 0 and 10 +
  // 1 = 11. 2147483520 is the largest f32 below 2^31; it fits an s32 with only 127 to spare, so
  // adding offsets to it is the hard case.
  const Case cases[] = {
      {"0.0 / 0.0, 10.0, 100.0, 20.0", 1, 0, 11},  // a NaN x
      {"1.0 / 0.0, -1.0 / 0.0, 0, 0", 1, 0, 1},    // infinities
      {"3000000000.0, 10, 0, 0", 0, 0, 0},        {"-3000000000.0, -3000000000.0, 0, 0", 0, 0, 0},
      {"2147483520, 2147483520, 0, 0", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect);
    CTestText* text = Make(std::string("rectposition ") + c.rect);
    text->SetText("a");
    FrameAndDraw();
    ASSERT_EQ(text->GetGlyphTexture()->GetRectCount(), c.glyphs);
    if (c.glyphs != 0) {
      EXPECT_EQ(text->GetGlyphTexture()->GetRect(0).m_sPixLeft, c.left);
      EXPECT_EQ(text->GetGlyphTexture()->GetRect(0).m_sPixTop, c.top);
      text->MoveGlyphs(2147483520.0f, 0.5f);  // a huge move wraps, never overflows
    }
    delete text;
  }
  // Finite values beyond the s32 range stop at its ends, and the rest are cut towards zero, so
  // -12.7 gives -12, unlike screen rectangles, which round down.
  const struct {
    f32 value;
    s32 pixels;
  } conversions[] = {
      {std::numeric_limits<f32>::quiet_NaN(), 0},
      {std::numeric_limits<f32>::infinity(), 0},
      {-std::numeric_limits<f32>::infinity(), 0},
      {3e9f, 0x7FFFFFFF},
      {-3e9f, -0x7FFFFFFF - 1},
      {12.7f, 12},
      {-12.7f, -12},
  };
  for (const auto& c : conversions) EXPECT_EQ(MAVOGUIPixels(c.value), c.pixels) << c.value;
}

// A frame does the least that fits the change: nothing, a move of the placed glyphs, a colour push
// or a full layout. A move is enough only while the clip area cuts no glyph; crossing the edge
// either way needs new sizes and texture positions.
TEST_F(TextTest, EachFrameLaysOutOnlyWhatChanged) {
  Read("class CMAVOGUI { name \"box\" rectposition 100, 100, 200, 100 }");
  CMAVOGUI* box = Named<CMAVOGUI>("box");
  CTestText* text = Make("clip 1 rectposition 10, 10, 0, 0", box);
  text->SetText("move me");
  FrameAndDraw();
  FrameAndDraw();  // the first layout is made again at the first change
  text->rectposition.x = 12.0f;
  FrameAndDraw();
  // A step starts from the state the previous one left, so the rows cannot be reordered. firstLeft
  // is the box's 100 plus x: 20 gives 120, while -2 would give 98 and is cut to 100.
  struct Step {
    const char* what;
    std::function<void()> change;
    int layouts, moves, pushes;
    s16 firstLeft;
  };
  const Step steps[] = {
      {"nothing", [] {}, 0, 0, 0, 112},
      {"the same text", [&] { text->SetText("move me"); }, 0, 0, 0, 112},
      {"a move",
       [&] {
         text->rectposition.x = 20.0f;
         text->rectposition.y = 13.0f;
       },
       0, 1, 0, 120},
      {"a colour", [&] { text->SetColour(NiColorRGBA(1, 0, 0, 1), 4); }, 0, 0, 1, 120},
      {"a move and a colour",
       [&] {
         text->rectposition.x = 25.0f;
         text->SetColour(NiColorRGBA(0, 0, 1, 1), 4);
       },
       0, 1, 1, 125},
      {"a new text", [&] { text->SetText("moved"); }, 1, 0, 0, 125},
      {"crossing the clip edge", [&] { text->rectposition.x = -2.0f; }, 1, 0, 0, 100},
      {"back inside", [&] { text->rectposition.x = 30.0f; }, 1, 0, 0, 130},
  };
  for (const Step& step : steps) {
    // Reset before the change, so that work done directly inside SetText or SetColour is counted
    // too.
    text->layouts = text->moves = text->colourPushes = 0;
    step.change();
    FrameAndDraw();
    EXPECT_EQ(text->layouts, step.layouts) << step.what;
    EXPECT_EQ(text->moves, step.moves) << step.what;
    EXPECT_EQ(text->colourPushes, step.pushes) << step.what;
    EXPECT_EQ(text->GetGlyphTexture()->GetRect(0).m_sPixLeft, step.firstLeft) << step.what;
  }
  // The 13 comes from the move step and has to survive the layouts made since.
  EXPECT_EQ(text->GetGlyphTexture()->GetRect(0).m_sPixTop, 100 + 13 + 1);
  EXPECT_EQ(text->GetGlyphTexture()->GetRect(0).m_kColor, NiColorRGBA(0, 0, 1, 1));

  // Wholly outside the clip area: not drawn; drawn in place on return.
  renderer->textures.clear();
  text->rectposition.x = 400.0f;
  FrameAndDraw();
  EXPECT_TRUE(renderer->textures.empty());
  text->rectposition.x = 35.0f;
  FrameAndDraw();
  EXPECT_EQ(renderer->textures.size(), 1u);
  EXPECT_EQ(text->GetGlyphTexture()->GetRect(0).m_sPixLeft, 135);
}

// A key goes through the string manager, while SetText bypasses it: literal stays "RACE OVER" in
// both languages although that is also a key.
TEST_F(TextTest, KeysAreTranslatedByTheStringManagerAndRefreshed) {
  Read("class CMAVOStringManager { name \"StringManager\" entry \"RACE OVER\", \"FIN DE COURSE\" }");
  CTestText* keyed = Make("text \"RACE OVER\"");
  CMAVOGUIText* unknown = static_cast<CMAVOGUIText*>(CMAVOGUIText::Create(root));
  unknown->SetTextKey("FINAL LAP");
  CMAVOGUIText* literal = static_cast<CMAVOGUIText*>(CMAVOGUIText::Create(root));
  literal->SetText("RACE OVER");
  EXPECT_STREQ(keyed->GetText(), "FIN DE COURSE");
  EXPECT_STREQ(keyed->GetResolvedKey().c_str(), "RACE OVER");
  // The key is written, not its translation, so the script does not depend on the current
  // language.
  EXPECT_NE(OwnLines(keyed).find("text \"RACE OVER\""), std::string::npos);
  EXPECT_STREQ(unknown->GetText(), "FINAL LAP");
  // A key without an entry is shown as it is and leaves the resolved key empty. It is still
  // remembered, or the refresh below could not translate it.
  EXPECT_EQ(unknown->GetResolvedKey().Length(), 0u);

  // Another language.
  delete Named<CMAVOStringManager>("StringManager");
  Read(
      "class CMAVOStringManager { name \"StringManager\" entry \"RACE OVER\", \"RENNEN VORBEI\" "
      "entry \"FINAL LAP\", \"LETZTE RUNDE\" }");
  CMAVOGUIText::RefreshAllTexts();
  EXPECT_STREQ(keyed->GetText(), "RENNEN VORBEI");
  EXPECT_STREQ(unknown->GetText(), "LETZTE RUNDE");
  EXPECT_STREQ(literal->GetText(), "RACE OVER");

  // An empty key empties the text.
  keyed->SetTextKey("");
  // An emptied text is a null pointer, not an empty string, so callers have to check it.
  EXPECT_EQ(keyed->GetText(), nullptr);
  EXPECT_EQ(OwnLines(keyed).find("text "), std::string::npos);
  delete Named<CMAVOStringManager>("StringManager");
}

TEST_F(TextTest, WithoutAFontNothingIsDrawnOrMeasured) {
  const char* const fonts[] = {"", "font \"NOSUCHFONT\""};
  for (const char* font : fonts) {
    Read(std::string("class CTestText { name \"bare\" normal 1, 1, 1, 1 text \"abc\" ") + font + " }");
    auto* text = Named<CTestText>("bare");
    renderer->textures.clear();
    FrameAndDraw();
    EXPECT_EQ(text->GetFont(), nullptr) << font;
    EXPECT_TRUE(renderer->textures.empty()) << font;
    EXPECT_EQ(text->GetTextWidth(), 0u) << font;
    // Without a font a line is only the line spacing of 2 high, against 11 with the fixture font.
    EXPECT_EQ(text->GetTextHeight(), 2u) << font;
    // A text set before its font is laid out once the font arrives.
    text->SetFont("FIXFONT");
    FrameAndDraw();
    EXPECT_EQ(Lines(text), "abc") << font;
    delete text;
  }
}

TEST_F(TextTest, WriteBackReadsBackAndRefusesNegativeSizes) {
  CTestText* text = Make("text \"Hello\" clip 1 wrap 120 spacing 3, 0, 2, 5 normal 0.5, 0.25, 1, 0.75");
  const std::string lines = OwnLines(text);
  EXPECT_EQ(lines,
            "normal 0.5000, 0.2500, 1.0, 0.7500|font \"fixfont\"|text \"Hello\"|clip 1|wrap 120|"
            "spacing 3, 0, 2, 5");
  delete text;
  std::string body = lines;
  // OwnLines joins the lines with '|'; as spaces they form a script body again. Make puts its own
  // font and colour first, so the written ones must win for the texts to match.
  for (char& ch : body) ch = ch == '|' ? ' ' : ch;
  text = Make(body);
  EXPECT_EQ(OwnLines(text), lines);
  delete text;

  // The default spacing is not written; negative sizes are script errors
  // that leave the fields.
  guitest::Errors().clear();
  // Built while the usual hooks are still in place; after the next line it would be given the
  // test's collector instead.
  const zmtest::HooksGuard<MAVOTokenCacheHooks> errorHooks(MAVOGetTokenCacheHooks());
  MAVOGetTokenCacheHooks().scriptError = guitest::CollectError;
  text = Make("spacing 0, 1, 1, 4 wrap 50 wrap -3 spacing 1, -1, 1, 1");
  EXPECT_EQ(guitest::Errors().size(), 2u);
  EXPECT_EQ(text->wrapWidth, 50u);
  EXPECT_EQ(text->letterGap, 2u);
  // The refused spacing begins with a valid 1, so 0 here shows that one bad value rejects the
  // whole keyword.
  EXPECT_EQ(text->fixedAdvance, 0u);
  EXPECT_EQ(OwnLines(text), "normal 1.0, 1.0, 1.0, 1.0|font \"fixfont\"|wrap 50");
}

TEST_F(TextTest, FramesOfUnchangedQuadsAndTextsAllocateNothing) {
  guitest::MakeTexture("ALLOC64", 64, 64);
  Read(
      "class CMAVOGUIPoly { rectposition 0, 0, 100, 100 normal 4, 1, 0, 0, 1 texture \"ALLOC64\" }\n"
      "class CMAVOGUIFXPoly { rectposition 100, 0, 100, 100 texture \"ALLOC64\" feeder 1, sine_wave, 0, 1, 1 }\n"
      "class CMAVOGUIPoly { rectposition 0, 0, 300, 300 class CMAVOGUIText { font \"fixfont\" normal 1, 1, 1, 1 "
      "clip 1 wrap 60 text \"a text of three lines\" } }");
  CMAVONDLInterface::Get()->frameTime = 1.0f / 60.0f;
  // Two frames run before the count is taken, which leaves out what the items allocate while they
  // settle.
  FrameAndDraw();
  FrameAndDraw();
  CMAVOAllocTracker* tracker = CMAVOAllocTracker::Get();
  const u32 before = tracker->GetAllocCount();
  for (int i = 0; i < 10; ++i) FrameAndDraw();
  EXPECT_EQ(tracker->GetAllocCount(), before);
  // Two frames before the count and ten after it, with one glyph texture each, so the text was
  // really drawn and not skipped.
  EXPECT_EQ(renderer->textures.size(), 12u);
}

}  // namespace
