// The console: lines stacked from its own bottom edge (wherever its top
// is), sliding in from below with scroll on, pruned when they leave the
// top; settings for later lines only, wrapping at the console's width,
// other children left in place, the GUI trace as lines, and bad keyword
// lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Gui/MAVOGUIConsole.h"
#include "tests/support/HooksGuard.h"
#include "window_kit_support.h"

namespace {

// Lines of the kit's font: 18 high + line spacing 1.
constexpr f32 kConsoleLine = 19.0f;

class ConsoleTest : public guitest::KitTest {
 protected:
  // A console at (50, 100), 200 x 120, with the kit's font and the extra
  // script lines.
  CMAVOGUIConsole* MakeConsole(const std::string& extra = "") {
    Read(R"(class CMAVOGUIConsole { name "console" rectposition 50, 100, 200, 120 normal allcorners, 0, 0, 0, 1
  font "data\fonts\feuro" )" +
         extra + " }");
    auto* console = Named<CMAVOGUIConsole>("console");
    Layout();
    return console;
  }
  static std::vector<CMAVOGUIText*> Lines(CMAVOGUIConsole* console) {
    std::vector<CMAVOGUIText*> lines;
    for (CMAVOKel* child = console->First(); child != nullptr; child = console->Next(child)) {
      if (child->IsA(CMAVOGUIText::ms_classId)) lines.push_back(static_cast<CMAVOGUIText*>(child));
    }
    return lines;
  }
};

TEST_F(ConsoleTest, LinesStackUpFromTheConsolesOwnBottomEdge) {
  CMAVOGUIConsole* console = MakeConsole();
  for (const char* text : {"one", "two", "three"}) console->AddLine(text);
  console->LayoutLines();
  const std::vector<CMAVOGUIText*> lines = Lines(console);
  ASSERT_EQ(lines.size(), 3u);
  // The newest lowest, its bottom on the console's bottom edge (220).
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i]->screenRect.y, 220.0f - kConsoleLine * f32(3 - i)) << i;
    EXPECT_EQ(lines[i]->screenRect.x, 50.0f) << i;
  }
  EXPECT_EQ(lines[2]->screenRect.y + lines[2]->screenRect.h, 220.0f);
}

TEST_F(ConsoleTest, ANewLineSlidesInFromBelowOnePixelAFrameWithFourLines) {
  CMAVOGUIConsole* console = MakeConsole("scroll 1");
  for (const char* text : {"a", "b", "c"}) console->AddLine(text);
  // The three come to rest.
  for (u32 i = 0; i < 200; ++i) console->LayoutLines();
  ASSERT_EQ(console->scrollOffset, 0u);
  console->AddLine("d");
  EXPECT_EQ(console->scrollOffset, u32(kConsoleLine));
  CMAVOGUIConsole::ms_scrollCounter = 0;
  const std::vector<CMAVOGUIText*> lines = Lines(console);
  // The newest line starts a line height below its place (just under the
  // console) and rises one pixel per layout of the four lines.
  for (u32 frame = 0; frame <= 20; ++frame) {
    console->LayoutLines();
    const f32 rest = 220.0f - kConsoleLine;
    EXPECT_EQ(lines[3]->screenRect.y, std::max(rest, rest + kConsoleLine - f32(frame))) << frame;
  }
  // The whole stack moved with it: the oldest sits three lines above.
  EXPECT_EQ(lines[0]->screenRect.y, 220.0f - 4.0f * kConsoleLine);
}

TEST_F(ConsoleTest, ALineWhollyAboveTheTopIsDeletedAtTheNextLayout) {
  CMAVOGUIConsole* console = MakeConsole("class CMAVOGUIPoly { name \"badge\" rectposition 5, 5, 10, 10 }");
  // Seven lines of 19 reach 13 above the console's top; the eighth pushes
  // the first wholly out.
  for (u32 i = 1; i <= 8; ++i) console->AddLine(("line " + std::to_string(i)).c_str());
  console->LayoutLines();
  std::vector<CMAVOGUIText*> lines = Lines(console);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_STREQ(lines[0]->GetText(), "line 2");
  EXPECT_EQ(lines[0]->screenRect.y, 220.0f - 7.0f * kConsoleLine);
  // The polygon child keeps its place and takes no room.
  EXPECT_EQ(Named<CMAVOGUI>("badge")->rectposition.y, 5.0f);
  EXPECT_EQ(lines[6]->screenRect.y, 220.0f - kConsoleLine);
}

TEST_F(ConsoleTest, SettingsApplyToLaterLinesOnly) {
  CMAVOGUIConsole* console = MakeConsole();
  console->AddLine("white");
  console->AddLine("white too");
  Read("textcolour 1, 0, 0, 1\nclip 0", console);
  console->AddLine("red");
  const std::vector<CMAVOGUIText*> lines = Lines(console);
  ASSERT_EQ(lines.size(), 3u);
  for (u32 i = 0; i < 2; ++i) {
    EXPECT_EQ(lines[i]->GetDrawnColour(0), NiColorRGBA(1, 1, 1, 1)) << i;
    EXPECT_EQ(lines[i]->clip, 1u) << i;
  }
  EXPECT_EQ(lines[2]->GetDrawnColour(0), NiColorRGBA(1, 0, 0, 1));
  EXPECT_EQ(lines[2]->clip, 0u);
  EXPECT_EQ(lines[2]->GetFontHeight(), guitest::kKitFontHeight);
}

TEST_F(ConsoleTest, AWrappingConsoleBreaksLinesAtItsWidth) {
  UseRendererDouble();
  CMAVOGUIConsole* console = MakeConsole("wrap 1");
  // 14 a letter and 6 a space: 130 fits the 200 of the console, 304 does
  // not and breaks once.
  CMAVOGUIText* shortLine = console->AddLine("AB CD EF GH");
  CMAVOGUIText* longLine = console->AddLine("AAAA BBBB CCCC DDDD EEEE");
  FrameAndDraw();
  EXPECT_EQ(shortLine->wrapWidth, 200u);
  EXPECT_EQ(shortLine->GetLineIndex(), 0u);
  EXPECT_EQ(longLine->GetLineIndex(), 1u);
  const NiScreenTexture* glyphs = longLine->GetGlyphTexture();
  ASSERT_NE(glyphs, nullptr);
  for (u32 i = 0; i < glyphs->GetRectCount(); ++i) {
    EXPECT_LE(glyphs->GetRect(i).m_sPixLeft + glyphs->GetRect(i).m_usPixWidth, 250) << i;
  }
}

TEST_F(ConsoleTest, EveryGuiTraceLineBecomesALine) {
  EXPECT_FALSE(MAVOGUITraceOn());
  CMAVOGUIConsole* console = MakeConsole();
  EXPECT_TRUE(MAVOGUITraceOn());
  Read(R"(class CMAVOGUI { name "traced" id 7 })");
  CMAVOGUIEvent click(Named<CMAVOGUI>("traced"), MAVO_GUI_CLICK);
  click.parameter = 1;
  MAVOGUITraceEvent(&click);
  MAVOGUITraceLine("page logic");
  const std::vector<CMAVOGUIText*> lines = Lines(console);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_STREQ(lines[0]->GetText(), "gui event 3 item \"traced\" id 7 param 1");
  EXPECT_STREQ(lines[1]->GetText(), "page logic");
  delete console;
  EXPECT_FALSE(MAVOGUITraceOn());
}

TEST_F(ConsoleTest, MalformedSettingLinesAreScriptErrorsThatChangeNothing) {
  const char* const bad[] = {
      "textcolour 1, 0", "shadow 1, 2, 3", "wrap \"x\"", "clip \"x\"", "font 3", "scroll \"y\"",
  };
  for (const char* line : bad) {
    CMAVOGUIConsole* console = MakeConsole();
    std::vector<std::string>& errors = guitest::Errors();
    errors.clear();
    const zmtest::HooksGuard<MAVOTokenCacheHooks> errorHooks(MAVOGetTokenCacheHooks());
    MAVOGetTokenCacheHooks().scriptError = guitest::CollectError;
    // A line follows, as in a script.
    Read(std::string(line) + "\nclip 1", console);
    EXPECT_FALSE(errors.empty()) << line;
    EXPECT_EQ(console->textColour, NiColorRGBA(1, 1, 1, 1)) << line;
    EXPECT_EQ(console->shadowOffset[0], 0.0f) << line;
    EXPECT_EQ(console->shadowColour, NiColorRGBA(0, 0, 0, 1)) << line;
    EXPECT_EQ(console->wrap, 0u) << line;
    EXPECT_EQ(console->clip, 1u) << line;
    EXPECT_EQ(console->scroll, 0u) << line;
    EXPECT_STREQ(console->fontName.c_str(), "data\\fonts\\feuro") << line;
    delete console;
  }
  // And the good forms.
  CMAVOGUIConsole* console = MakeConsole("shadow 1, 2, 0.5, 0.5, 0.5, 1 wrap 3 clip 0 scroll 2");
  EXPECT_EQ(console->shadowOffset[1], 2.0f);
  EXPECT_EQ(console->shadowColour, NiColorRGBA(0.5f, 0.5f, 0.5f, 1));
  EXPECT_EQ(console->wrap, 1u);
  EXPECT_EQ(console->clip, 0u);
  EXPECT_EQ(console->scroll, 1u);
}

}  // namespace
