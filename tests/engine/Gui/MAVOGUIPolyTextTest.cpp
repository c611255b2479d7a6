// Polygon texts with the fixture font: one screen polygon per glyph, its
// corners and texture coordinates, the colour gradient over the whole item,
// the polygon pool, blend modes and the purge of the pooled polygons.
#include <algorithm>

#include "engine/Gui/MAVOGUIPoly.h"
#include "engine/Gui/MAVOGUIPolyText.h"
#include "gui_test_support.h"

namespace {

using guitest::GuiTest;
using guitest::OwnLines;

class PolyTextTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    guitest::MakeFont("FIXFONT");
    renderer = UseRendererDouble();
  }
  CMAVOGUIPolyText* Make(const std::string& body) {
    Read("class CMAVOGUIPolyText { name \"pt\" font \"fixfont\" " + body + " }");
    return Named<CMAVOGUIPolyText>("pt");
  }
  guitest::RendererDouble* renderer = nullptr;
};

TEST_F(PolyTextTest, AGlyphIsAQuadOverExactlyItsTexels) {
  CMAVOGUIPolyText* text = Make("rectposition 20, 30, 0, 0 normal 4, 1, 1, 1, 1");
  text->SetText("a");
  FrameAndDraw();
  ASSERT_EQ(text->GetPolygonsInUse(), 1);
  NiScreenPolygon* glyph = text->GetPool().GetAt(0);
  // 'a': 5 x 8 at texel (8, 48) of the 128 x 128 page, one row below the
  // top. Corners top-left, bottom-left, bottom-right, top-right (the GUI
  // polygon's winding), the texels' top row on the top edge; one texel a
  // pixel, so that no column or row of the glyph is dropped.
  const NiPoint3 corners[4] = {{20.0f / 640, 449.0f / 480, 0},
                               {20.0f / 640, 441.0f / 480, 0},
                               {25.0f / 640, 441.0f / 480, 0},
                               {25.0f / 640, 449.0f / 480, 0}};
  const NiPoint2 uv[4] = {
      {8.0f / 128, 48.0f / 128}, {8.0f / 128, 56.0f / 128}, {13.0f / 128, 56.0f / 128}, {13.0f / 128, 48.0f / 128}};
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(glyph->GetVertices()[i].x, corners[i].x) << i;
    EXPECT_FLOAT_EQ(glyph->GetVertices()[i].y, corners[i].y) << i;
    EXPECT_FLOAT_EQ(glyph->GetTextures()[i].x, uv[i].x) << i;
    EXPECT_FLOAT_EQ(glyph->GetTextures()[i].y, uv[i].y) << i;
  }
  NiPropertyState* state = glyph->GetPropertyState();
  EXPECT_EQ(state->GetProperty(NiProperty::ALPHA), text->GetAlphaProperty());
  auto* texturing = static_cast<NiTexturingProperty*>(state->GetProperty(NiProperty::TEXTURING));
  EXPECT_EQ(texturing->GetApplyMode(), NiTexturingProperty::APPLY_MODULATE);
  NiTexture* page = text->GetGlyphTexture()->GetTexturingProperty()->GetMap(0)->m_spTexture;
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(texturing->GetMap(NiTexturingProperty::BASE_INDEX)->m_spTexture, page);
  EXPECT_EQ(texturing->GetMap(NiTexturingProperty::BASE_INDEX)->m_eClamp, NiTexturingPropertyMap::WRAP_S_WRAP_T);
  EXPECT_EQ(renderer->polygons.size(), 1u);
}

TEST_F(PolyTextTest, CornerColoursFadeOverTheWholeItemWhateverTheLine) {
  CMAVOGUIPolyText* text = Make(
      "rectposition 20, 30, 0, 0 wrap 100 normal topleft, 1, 1, 1, 1 "
      "normal topright, 1, 1, 1, 1 normal bottomleft, 0, 0, 0, 1 "
      "normal bottomright, 0, 0, 0, 1");
  text->SetText("a ^a");
  FrameAndDraw();
  FrameAndDraw();  // the item takes the height of the two lines laid out
  ASSERT_EQ(text->GetPolygonsInUse(), 2);
  // The item is 22 rows high; its gradient's bottom edge one row below.
  struct Case {
    u32 glyph;
    f32 top;
    f32 bottom;
  };
  const Case cases[] = {{0, 1.0f, 14.0f / 22.0f}, {1, 0.5f, 3.0f / 22.0f}};
  for (const Case& c : cases) {
    NiScreenPolygon* glyph = text->GetPool().GetAt(c.glyph);
    // Glyph corners: top-left, bottom-left, bottom-right, top-right.
    EXPECT_NEAR(glyph->GetColors()[0].r, c.top, 1e-5) << c.glyph;
    EXPECT_NEAR(glyph->GetColors()[3].g, c.top, 1e-5) << c.glyph;
    EXPECT_NEAR(glyph->GetColors()[2].b, c.bottom, 1e-5) << c.glyph;
    EXPECT_NEAR(glyph->GetColors()[1].r, c.bottom, 1e-5) << c.glyph;
    EXPECT_FLOAT_EQ(glyph->GetColors()[2].a, 1.0f) << c.glyph;
  }
  // A colour push recomputes the same gradient, here at half alpha.
  text->SetColour(NiColorRGBA(1, 1, 1, 0.5f), MAVO_GUI_TOPLEFT);
  FrameAndDraw();
  NiScreenPolygon* glyph = text->GetPool().GetAt(0);
  EXPECT_NEAR(glyph->GetColors()[0].a, 0.5f, 1e-5);
  EXPECT_NE(glyph->GetRendererFlags() & CMAVOGUIPoly::kColoursChanged, 0);
  EXPECT_NEAR(text->ColourAt(0.5f, 0.5f).a, 0.875f, 1e-6);
}

TEST_F(PolyTextTest, AShorterTextDrawsFewerPolygonsAndKeepsThePool) {
  CMAVOGUIPolyText* text = Make("normal 4, 1, 1, 1, 1");
  text->SetText("abcdefghijklmnopqrst");
  FrameAndDraw();
  EXPECT_EQ(text->GetPolygonsInUse(), 20);
  EXPECT_EQ(text->GetPool().GetSize(), 20u);
  EXPECT_EQ(text->GetPool().GetAllocatedSize(), 20u);
  NiScreenPolygon* first = text->GetPool().GetAt(0);

  text->SetText("abcde");
  renderer->polygons.clear();
  FrameAndDraw();
  EXPECT_EQ(text->GetPolygonsInUse(), 5);
  EXPECT_EQ(text->GetPool().GetSize(), 20u);
  EXPECT_EQ(renderer->polygons.size(), 5u);
  EXPECT_EQ(text->GetPool().GetAt(0), first);  // reused

  text->SetText("abcdefghijklmnopqrstu");
  FrameAndDraw();
  EXPECT_EQ(text->GetPool().GetSize(), 21u);
  EXPECT_EQ(text->GetPool().GetAllocatedSize(), 30u);

  std::vector<NiScreenPolygon*> pooled;
  for (u32 i = 0; i < text->GetPool().GetSize(); ++i) pooled.push_back(text->GetPool().GetAt(i));
  renderer->purged.clear();
  text->DestroyGlyphPolygons();
  EXPECT_EQ(text->GetPool().GetSize(), 0u);
  EXPECT_EQ(text->GetPolygonsInUse(), 0);
  for (NiScreenPolygon* polygon : pooled) {
    EXPECT_NE(std::find(renderer->purged.begin(), renderer->purged.end(), polygon), renderer->purged.end());
  }
  // Laid out again, new polygons fill the pool.
  text->SetText("ab");
  FrameAndDraw();
  EXPECT_EQ(text->GetPolygonsInUse(), 2);
}

TEST_F(PolyTextTest, BlendModesAndFilterAreTheItemsOwnAndWrittenBack) {
  for (const guitest::BlendCase& c : guitest::kBlendModes) {
    CMAVOGUIPolyText* text = Make("alpha " + std::to_string(c.mode));
    EXPECT_EQ(text->GetAlphaProperty()->GetSourceBlend(), c.source) << c.mode;
    EXPECT_EQ(text->GetAlphaProperty()->GetDestinationBlend(), c.destination) << c.mode;
    delete text;
  }
  CMAVOGUIPolyText* text = Make(
      "alpha blend_add alpha 8 filter filter_bilerp normal bottomright, 1, 0, 0, 1 "
      "text \"ab\"");
  EXPECT_EQ(text->GetAlphaProperty()->GetDestinationBlend(), NiAlphaProperty::ALPHA_ONE);
  const std::string lines = OwnLines(text);
  EXPECT_EQ(lines,
            "normal 0, 0.0, 0.0, 0.0, 0.0|normal 1, 0.0, 0.0, 0.0, 0.0|normal 2, 1.0, 0.0, 0.0, 1.0|"
            "normal 3, 0.0, 0.0, 0.0, 0.0|font \"fixfont\"|text \"ab\"|alpha 8|filter 1");
  delete text;
  std::string body = lines.substr(lines.find("normal"));
  for (char& ch : body) ch = ch == '|' ? ' ' : ch;
  text = Make(body);
  EXPECT_EQ(OwnLines(text), lines);
}

}  // namespace
