// The credits over a fixture GUI root and a credits script written to a
// disc folder: the column of lines, the strings taken as lines wrap, the
// prefixes, the end of the race, and the roots the credits cannot use.
// Every update is one frame at 60 a second.
#include "game/VellHUD/ZMCredits.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOStringManager.h"
#include "engine/ResManager/MAVOResourceInstanceFont.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/game/FrontEnd/frontend_picture_support.h"
#include "tests/game/VellHUD/hud_test_support.h"
#include "tests/platform/gx/GXGolden.h"

namespace {

std::string CreditsScript(const std::vector<const char*>& lines) {
  std::string text = "class CMAVOStringManager { name \"credits\"";
  int n = 0;
  for (const char* line : lines) text += " entry \"k" + std::to_string(n++) + "\", \"" + line + "\"";
  return text + " }";
}

class CreditsTest : public hudtest::HUDTest {
 protected:
  void SetUp() override {
    HUDTest::SetUp();
    Read(R"(class CMAVOGUIRoot { name "message box gui" })");
  }
  // A root of that height, laid out.
  CMAVOGUIRoot* MakeRoot(const char* rootName, u32 height) {
    Read(std::string("class CMAVOGUIRoot { name \"") + rootName + "\" rectposition 0, 0, 640, " +
         std::to_string(height) + " }");
    auto* root = static_cast<CMAVOGUIRoot*>(
        CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(rootName), CMAVOGUIRoot::ms_classId, 1));
    root->Update();
    root->UpdateScreenRect();
    return root;
  }
  CZMCredits* MakeCredits(const std::vector<const char*>& lines) {
    disc.Write("data/vellguigraphics/credits_e.kec", CreditsScript(lines));
    credits = static_cast<CZMCredits*>(CZMCredits::Create(holder));
    return credits;
  }
  void Update(int count = 1) {
    for (int i = 0; i < count; ++i) credits->RunStage1(MAVO_PRESTAGE1, 0);
  }
  bool Ended() const { return race->phase == CMAVOKel::StateIdA(); }
  // Updates until the line holds a text other than empty; answers them.
  int UpdatesUntilText(u32 line) {
    int n = 0;
    while (n < 2000) {
      Update();
      ++n;
      const char* text = credits->GetLine(line)->GetText();
      if (text != nullptr && text[0] != '\0') return n;
    }
    return n;
  }
  static std::string FontOf(CMAVOGUIText* line) {
    return line->GetFont() != nullptr ? line->GetFont()->GetName().c_str() : "(none)";
  }

  DiscRoot disc;
  CZMCredits* credits = nullptr;
};

TEST_F(CreditsTest, TheColumnRisesAndTakesTheStringsAsItsLinesWrap) {
  MakeRoot("ngui", 480);
  CMAVOGUIRoot* root = MakeRoot("creditsroot", 480);
  MakeCredits({"**Credits", "*Design", "a*b"});
  Update();
  ASSERT_EQ(credits->lineCount, 22u) << "480 / 24 + 2";
  for (u32 i = 0; i < 22; ++i) {
    CMAVOGUIText* line = credits->GetLine(i);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetParent(), static_cast<CMAVOKelChildList*>(root)) << "ngui passed over";
    EXPECT_EQ(line->rectposition.x, 320.0f);
    EXPECT_NEAR(line->rectposition.y, 24.0f * static_cast<f32>(i) - 56.0f / 60.0f, 1e-4) << i;
    EXPECT_EQ(line->alignarea, static_cast<u32>(MAVO_ALIGN_PERCENT_WIDTH));
    EXPECT_EQ(line->rectpercent.left, 50.0f);
    EXPECT_EQ(line->flag, MAVO_GUI_IGNORE_COLLISION);
  }
  struct Expected {
    int update;
    const char* text;
    const char* font;
    NiColorRGBA colour;
  };
  const NiColorRGBA white(1.0f, 1.0f, 1.0f, 1.0f);
  const Expected expected[3] = {{26, "Credits", "DATA\\GUI\\FONT\\FEMBLEM", CZMCredits::kGreen},
                                {52, "Design", "DATA\\GUI\\FONT\\FEMBLEM", white},
                                {78, "a*b", "DATA\\GUI\\FONT\\FEMBLEMSM", white}};
  int updates = 1;
  for (u32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    updates += UpdatesUntilText(i);
    CMAVOGUIText* line = credits->GetLine(i);
    EXPECT_EQ(updates, expected[i].update);
    EXPECT_STREQ(line->GetText(), expected[i].text);
    EXPECT_EQ(FontOf(line), expected[i].font);
    EXPECT_EQ(line->GetDrawnColour(0), expected[i].colour);
    EXPECT_EQ(credits->GetLastLine(), i == 2 ? line : nullptr);
  }
  EXPECT_STREQ(credits->GetLine(3)->GetText(), "") << "not wrapped yet";
  while (!Ended() && updates < 2000) {
    Update();
    ++updates;
  }
  EXPECT_NEAR(updates, 643, 1) << "when the last string's line next passes the top";
  EXPECT_STREQ(credits->GetLine(3)->GetText(), " ") << "blank lines follow the last";
}

TEST_F(CreditsTest, AnEmptyListEndsWhenTheFirstWrappedLinePassesTheTopAgain) {
  struct Case {
    const char* name;
    bool script;
  };
  for (const Case& c : {Case{"empty list", true}, Case{"no credits script", false}}) {
    SCOPED_TRACE(c.name);
    Restart();
    MakeRoot("creditsroot", 480);
    if (c.script) {
      MakeCredits({});
    } else {
      disc.Write("data/vellguigraphics/credits_e.kec", "");
      credits = static_cast<CZMCredits*>(CZMCredits::Create(holder));
    }
    const int wrapped = UpdatesUntilText(0);
    EXPECT_EQ(wrapped, 26);
    EXPECT_STREQ(credits->GetLine(0)->GetText(), " ");
    EXPECT_EQ(credits->GetLastLine(), credits->GetLine(0));
    int updates = wrapped;
    while (!Ended() && updates < 2000) {
      Update();
      ++updates;
    }
    EXPECT_NEAR(updates, 592, 1);
  }
}

TEST_F(CreditsTest, RootsItCannotUseOrThatAreTooTallOrThatGo) {
  // A root taller than 62 lines gets the 64 slots.
  MakeRoot("creditsroot", 2000);
  MakeCredits({"one"});
  Update();
  EXPECT_EQ(credits->lineCount, 64u);
  for (u32 i = 0; i < 64; ++i) ASSERT_NE(credits->GetLine(i), nullptr) << i;

  // Only the start-up's roots: the race ends on the first update.
  Restart();
  MakeRoot("ngui", 480);
  MakeCredits({"one"});
  Update();
  EXPECT_TRUE(Ended());
  EXPECT_EQ(credits->lineCount, 0u);

  // The lines go with their root: they are skipped, and the credits end
  // once the last line is gone.
  Restart();
  CMAVOGUIRoot* root = MakeRoot("creditsroot", 480);
  MakeCredits({"one"});
  Update();
  delete credits->GetLine(5);
  Update(30);
  EXPECT_EQ(credits->GetLine(5), nullptr);
  ASSERT_NE(credits->GetLastLine(), nullptr);
  EXPECT_FALSE(Ended());
  delete root;
  Update();
  EXPECT_EQ(credits->GetLine(0), nullptr);
  EXPECT_TRUE(Ended()) << "the last line went with its root";
}

// The credits as the player sees them: the column drawn by the console
// renderer headless over a black root, against a golden picture.
class CreditsPictureTest : public CreditsTest {
 protected:
  void SetUp() override {
    CreditsTest::SetUp();
    HostVISetTvFormat(VI_NTSC);
    NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
  }
  void TearDown() override {
    frontendtest::ReleasePictureRenderer();
    CreditsTest::TearDown();
  }
  // One frame of the root as it stands (the credits' updates run on the
  // fixture's frame time, not the renderer's).
  HostVIFrame Draw(CMAVOGUIRoot* root) {
    CMAVONDLInterface* ndl = CMAVONDLInterface::Get();
    ndl->WaitForRenderer();
    root->RunStage1(MAVO_ALLSTAGES, race->phase);
    root->RunStage2(MAVO_ALLSTAGES, race->phase);
    ndl->EndFrame();
    return frontendtest::ShownFrame();
  }
};

TEST_F(CreditsPictureTest, TheHeadingLineIsDrawnInTheGreenOverTheRoot) {
  CMAVONDLInterface::Get()->SetDisplayMode(640, 480, 0);
  ASSERT_NE(CMAVONDLInterface::Get()->renderer, nullptr);
  CMAVOGUIRoot* root = MakeRoot("creditsroot", 480);
  MakeCredits({"**ZARMINDALE", "*Thanks for playing", "Lanes and lights"});
  // Three lines wrapped, the column part way up the screen.
  Update(123);
  HostVIFrame frame{};
  for (int i = 0; i < 3; ++i) frame = Draw(root);
  ASSERT_EQ(frame.width, 640u);
  ASSERT_EQ(frame.height, 480u);
  ExpectMatchesGolden("credits_column", RefImageOfFrame(frame));

  auto At = [&frame](u32 x, u32 y) { return &frame.rgb[3 * (y * 640 + x)]; };
  // Pixels in the colour given, within `levels`, across the line's row of
  // the column (its line height down from its top).
  auto Count = [&At, this](CMAVOGUIText* line, const u8(&want)[3], int levels) {
    u32 n = 0;
    const s32 top = s32(line->screenRect.y);
    for (s32 y = std::max(0, top); y < std::min(480, top + s32(credits->lineHeight)); ++y) {
      for (u32 x = 0; x < 640; ++x) {
        bool near = true;
        for (u32 c = 0; c < 3; ++c) near = near && std::abs(int(At(x, u32(y))[c]) - int(want[c])) <= levels;
        n += near ? 1 : 0;
      }
    }
    return n;
  };
  CMAVOGUIText* heading = credits->GetLine(0);
  CMAVOGUIText* thanks = credits->GetLine(1);
  ASSERT_NE(heading, nullptr);
  ASSERT_NE(thanks, nullptr);
  ASSERT_STREQ(heading->GetText(), "ZARMINDALE");
  const u8 green[3] = {0, 88, 38};
  const u8 white[3] = {255, 255, 255};
  // The green (0, 88, 38) comes back from the external frame buffer's
  // Y'CbCr two levels darker at most.
  EXPECT_GT(Count(heading, green, 2), 0u) << "the heading's glyphs in the green";
  EXPECT_EQ(Count(heading, white, 8), 0u);
  EXPECT_GT(Count(thanks, white, 8), 0u) << "a single star: white";
  EXPECT_EQ(Count(thanks, green, 2), 0u);
}

}  // namespace
