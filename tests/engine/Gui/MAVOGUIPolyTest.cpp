// GUI polygons and effect polygons against a renderer double: the quad's
// render state, positions and colours with their changed bits, blend modes,
// textures, autosize, the off-screen skip, the effect polygon's waveforms
// and texture transform, and their write-back.
#include <cmath>

#include "NiMain/NiVertexColorProperty.h"
#include "NiMain/NiZBufferProperty.h"

#include "engine/Gui/MAVOGUIFXPoly.h"
#include "engine/Gui/MAVOGUIPoly.h"
#include "gui_test_support.h"
#include "platform/os/OSRandom.h"
#include "tests/support/HooksGuard.h"

namespace {

using guitest::GuiTest;

using guitest::OwnLines;

// The fixture draws into a renderer double, so tests can inspect the polygons handed over and the
// changed bits left on each quad, with no real renderer to compare against.
class PolyTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    renderer = UseRendererDouble();
  }
  // Builds a script around the body and finds the result by name. The name is "p" every time, so a
  // test that makes several polys deletes the old one before making the next.
  template <class T = CMAVOGUIPoly>
  T* Make(const std::string& body, const char* cls = "CMAVOGUIPoly") {
    Read(std::string("class ") + cls + " { name \"p\" " + body + " }");
    return Named<T>("p");
  }
  // The changed bits since the last call.
  static u16 TakeFlags(CMAVOGUIPoly* poly) {
    const u16 flags = poly->GetScreenPolygon()->GetRendererFlags();
    // Reading also clears, so each step in a test sees just the bits its own change raised.
    // Without this the bits of earlier draws would pile up.
    poly->GetScreenPolygon()->SetRendererFlags(0);
    return flags;
  }
  // Set in SetUp and not deleted by this class.
  guitest::RendererDouble* renderer = nullptr;
};

TEST_F(PolyTest, QuadIsUnlitUndepthedAndAlphaTestedGreenUntilColoured) {
  CMAVOGUIPoly* poly = Make("");
  NiScreenPolygon* quad = poly->GetScreenPolygon();
  ASSERT_EQ(quad->GetVertexCount(), 4);
  NiPropertyState* state = quad->GetPropertyState();
  auto* colours = static_cast<NiVertexColorProperty*>(state->GetProperty(NiProperty::VERTEX_COLOR));
  EXPECT_EQ(colours->m_eSource, NiVertexColorProperty::SOURCE_EMISSIVE);
  EXPECT_EQ(colours->m_eLighting, NiVertexColorProperty::LIGHTING_E);
  auto* depth = static_cast<NiZBufferProperty*>(state->GetProperty(NiProperty::ZBUFFER));
  EXPECT_FALSE(depth->GetTest());
  EXPECT_FALSE(depth->GetWrite());
  // The comparison function is still set although test and write are both off, so it is checked
  // apart from them.
  EXPECT_EQ(depth->GetTestFunction(), NiZBufferProperty::TEST_LESSEQUAL);
  NiAlphaProperty* alpha = poly->GetAlphaProperty();
  EXPECT_EQ(state->GetProperty(NiProperty::ALPHA), alpha);
  EXPECT_TRUE(alpha->GetBlending());
  EXPECT_EQ(alpha->GetSourceBlend(), NiAlphaProperty::ALPHA_SRCALPHA);
  EXPECT_EQ(alpha->GetDestinationBlend(), NiAlphaProperty::ALPHA_INVSRCALPHA);
  EXPECT_TRUE(alpha->GetTesting());
  // Greater than a reference of 0 lets through every pixel with some alpha and drops the fully
  // transparent ones.
  EXPECT_EQ(alpha->GetTestFunction(), NiAlphaProperty::TEST_GREATER);
  EXPECT_EQ(alpha->GetTestReference(), 0);
  EXPECT_TRUE(alpha->GetNoSort());

  // Corner order is top-left, bottom-left, bottom-right, top-right. Texture v grows downwards, so
  // the top corners have v = 0, while the vertex positions in the next test have y growing
  // upwards.
  const NiPoint2 uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(quad->GetTextures()[i], uv[i]) << i;
    EXPECT_EQ(quad->GetColors()[i], NiColorRGBA(0, 1, 0, 1)) << i;
  }
  // A poly whose colours were never set keeps the green.
  FrameAndDraw();
  // Drawing must not overwrite the initial green with the poly's own stored corner colours,
  // because the script set none.
  EXPECT_EQ(quad->GetColors()[2], NiColorRGBA(0, 1, 0, 1));
}

TEST_F(PolyTest, VerticesFollowTheScreenRectAndChangeOnlyWhenItOrTheColoursDo) {
  // The rectangles add up: x is 100 + 28 = 128 and y is 60 + 36 = 96. Divided by 640 the x edges
  // are 0.2 and 0.4; the y edges are 1 - 96 / 480 = 0.8 and 1 - 192 / 480 = 0.6.
  Read(
      "class CMAVOGUIPoly { name \"parent\" rectposition 100, 60, 300, 300"
      "  class CMAVOGUIPoly { name \"p\" rectposition 28, 36, 128, 96 colour 0, 1, 0.5, 0.25, 1 } }");
  auto* poly = Named<CMAVOGUIPoly>("p");
  FrameAndDraw();
  NiScreenPolygon* quad = poly->GetScreenPolygon();
  // Screen rectangle (128, 96, 128, 96) on 640 x 480, y up.
  const NiPoint3 expected[4] = {{0.2f, 0.8f, 0}, {0.2f, 0.6f, 0}, {0.4f, 0.6f, 0}, {0.4f, 0.8f, 0}};
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(quad->GetVertices()[i].x, expected[i].x) << i;
    EXPECT_FLOAT_EQ(quad->GetVertices()[i].y, expected[i].y) << i;
    EXPECT_EQ(quad->GetVertices()[i].z, 0.0f);
  }
  EXPECT_EQ(quad->GetColors()[0], NiColorRGBA(1, 0.5f, 0.25f, 1));
  // The script coloured corner 0 alone. Once one corner is set the stored colours are used for the
  // whole quad, so the others turn to zero and no longer show the initial green.
  EXPECT_EQ(quad->GetColors()[1], NiColorRGBA(0, 0, 0, 0));
  // The first draw fills in both positions and colours. Taking the bits here also gives the steps
  // below a clean start.
  EXPECT_EQ(TakeFlags(poly), CMAVOGUIPoly::kPositionsChanged | CMAVOGUIPoly::kColoursChanged);

  struct Step {
    const char* what;
    std::function<void()> change;
    u16 flags;
  };
  auto* parent = Named<CMAVOGUIPoly>("parent");
  // The steps run in order on the same poly and their changes add up: the last one still has the
  // white of the second and the position of the third. The first step shows that a draw without
  // changes raises no bits.
  const Step steps[] = {
      {"nothing changed", [] {}, 0},
      {"a colour", [&] { poly->SetColour(NiColorRGBA(1, 1, 1, 1), MAVO_GUI_ALLCORNERS); },
       CMAVOGUIPoly::kColoursChanged},
      {"a move", [&] { poly->rectposition.x = 30.0f; }, CMAVOGUIPoly::kPositionsChanged},
      {"an ancestor's alpha",
       [&] {
         parent->alpha = 0.5f;
         parent->flag |= MAVO_GUI_OWN_ALPHA;
       },
       CMAVOGUIPoly::kColoursChanged},
  };
  for (const Step& step : steps) {
    step.change();
    FrameAndDraw();
    EXPECT_EQ(TakeFlags(poly), step.flags) << step.what;
  }
  // The corner's own alpha of 1 times the parent's 0.5.
  EXPECT_FLOAT_EQ(quad->GetColors()[3].a, 0.5f);
  // The move took x from 28 to 30, so the left edge is at 100 + 30 = 130 pixels.
  EXPECT_FLOAT_EQ(quad->GetVertices()[0].x, 130.0f / 640.0f);
}

TEST_F(PolyTest, BlendModesSetTheAlphaFactorsAndOtherValuesAreOnlyStored) {
  for (const guitest::BlendCase& c : guitest::kBlendModes) {
    CMAVOGUIPoly* poly = Make("alpha " + std::to_string(c.mode));
    EXPECT_EQ(poly->GetAlphaProperty()->GetSourceBlend(), c.source) << c.mode;
    EXPECT_EQ(poly->GetAlphaProperty()->GetDestinationBlend(), c.destination) << c.mode;
    delete poly;
  }
  // Both alpha entries apply in turn. Starting from blend_add shows that 9 leaves the factors as
  // they were: a fall back to the default would give ALPHA_INVSRCALPHA as the destination, not
  // ALPHA_ONE. The 9 itself is kept and written back.
  CMAVOGUIPoly* poly = Make("alpha blend_add alpha 9");
  EXPECT_EQ(poly->GetBlendMode(), 9u);
  EXPECT_EQ(poly->GetAlphaProperty()->GetSourceBlend(), NiAlphaProperty::ALPHA_SRCALPHA);
  EXPECT_EQ(poly->GetAlphaProperty()->GetDestinationBlend(), NiAlphaProperty::ALPHA_ONE);
  EXPECT_NE(OwnLines(poly).find("alpha 9"), std::string::npos);
}

TEST_F(PolyTest, AQuadWhollyOffTheDisplayIsNeitherDrawnNorUpdated) {
  struct Case {
    const char* rect;
    bool drawn;
  };
  // Rectangles just past each edge of the 640 x 480 display are mixed with two that overlap it.
  // For instance y = -60 with height 50 ends at -10, which is outside, while x = 600 still shows
  // 40 columns.
  const Case cases[] = {
      {"-100, 10, 50, 50", false},  // right edge at -50
      {"-25, 10, 50, 50", true},    // half off the left edge
      {"641, 10, 50, 50", false},  {"10, -60, 50, 50", false}, {"10, 481, 50, 50", false}, {"600, 450, 50, 50", true},
  };
  for (const Case& c : cases) {
    CMAVOGUIPoly* poly = Make(std::string("rectposition ") + c.rect);
    // The double collects polygons across draws, so it is emptied to count this one alone.
    renderer->polygons.clear();
    FrameAndDraw();
    EXPECT_EQ(renderer->polygons.size(), c.drawn ? 1u : 0u) << c.rect;
    EXPECT_EQ(poly->GetScreenPolygon()->GetRendererFlags() != 0, c.drawn) << c.rect;
    // A non-zero x serves as the sign that the vertices were filled in. This works because no
    // drawn case has its left edge at 0: they start at -25 and 600. A new drawn case at x = 0
    // would fail here.
    EXPECT_EQ(poly->GetScreenPolygon()->GetVertices()[0].x != 0.0f, c.drawn) << c.rect;
    delete poly;
  }
}

TEST_F(PolyTest, TextureNamesRebuildTheTexturingPropertyAroundTheSharedTexture) {
  NiTexture* texture = guitest::MakeTexture("GUITEX64", 64, 32);
  // The script spells the name in lower case and still finds the texture made in upper case. Clamp
  // and filter come before the texture, so they have to be remembered until the base map exists.
  CMAVOGUIPoly* poly = Make("clamp wrap_s_wrap_t filter filter_bilerp texture \"guitex64\"");
  NiPropertyState* state = poly->GetScreenPolygon()->GetPropertyState();
  // This reference keeps the first property alive after the poly drops it. The comparison of
  // addresses below depends on that, since freed memory could be handed out again for the new
  // property.
  NiRefPtr<NiTexturingProperty> first = poly->GetTexturingProperty();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(poly->GetTexture(), texture);
  EXPECT_EQ(state->GetProperty(NiProperty::TEXTURING), first);
  EXPECT_EQ(first->GetApplyMode(), NiTexturingProperty::APPLY_MODULATE);
  NiTexturingPropertyMap* map = first->GetMap(NiTexturingProperty::BASE_INDEX);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->m_spTexture, texture);
  EXPECT_EQ(map->m_eClamp, NiTexturingPropertyMap::WRAP_S_WRAP_T);
  EXPECT_EQ(map->m_eFilter, NiTexturingPropertyMap::FILTER_BILERP);

  // A later clamp reaches the base map.
  poly->SetClamp(NiTexturingPropertyMap::CLAMP_S_WRAP_T);
  EXPECT_EQ(map->m_eClamp, NiTexturingPropertyMap::CLAMP_S_WRAP_T);

  // Setting the same name again still builds a new property. The texture object is shared, and the
  // clamp set above carries over to the new base map.
  poly->SetTexture("guitex64");
  EXPECT_NE(poly->GetTexturingProperty(), first);
  EXPECT_EQ(poly->GetTexture(), texture);
  EXPECT_EQ(state->GetProperty(NiProperty::TEXTURING), poly->GetTexturingProperty());
  EXPECT_EQ(poly->GetTexturingProperty()->GetMap(NiTexturingProperty::BASE_INDEX)->m_eClamp,
            NiTexturingPropertyMap::CLAMP_S_WRAP_T);

  poly->SetTexture("");
  EXPECT_EQ(poly->GetTexturingProperty(), nullptr);
  EXPECT_EQ(poly->GetTexture(), nullptr);
  // A fresh property state supplies the value to compare with: a poly without its own texturing
  // property must leave the library's default in that slot.
  NiPropertyState defaults;
  EXPECT_EQ(state->GetProperty(NiProperty::TEXTURING), defaults.GetProperty(NiProperty::TEXTURING));
  EXPECT_EQ(OwnLines(poly).find("texture"), std::string::npos);
}

TEST_F(PolyTest, AutosizeTakesTheTextureSizeIntoRectposition) {
  guitest::MakeTexture("GUITEX64", 64, 32);
  CMAVOGUIPoly* poly =
      Make("rectposition 5, 5, 300, 300 alignarea autosize_width | autosize_height texture \"guitex64\"");
  // Layout alone applies the size, with no draw needed. It overwrites width and height in
  // rectposition itself, so the scripted 300 x 300 is lost, and the position stays.
  Frame();
  EXPECT_EQ(poly->rectposition, CMAVOGUIArea(5, 5, 64, 32));
  EXPECT_EQ(poly->screenRect, CMAVOGUIArea(5, 5, 64, 32));
  delete poly;
  // Without a texture the size stays.
  CMAVOGUIPoly* plain = Make("rectposition 5, 5, 300, 300 alignarea autosize_width | autosize_height");
  Frame();
  EXPECT_EQ(plain->rectposition, CMAVOGUIArea(5, 5, 300, 300));
}

TEST_F(PolyTest, WriteBackGivesOneNormalLineForEqualCornersAndReadsBack) {
  guitest::MakeTexture("GUITEX64", 64, 32);
  CMAVOGUIPoly* equal = Make("normal 4, 1, 1, 1, 1");
  EXPECT_EQ(OwnLines(equal), "normal 4, 1.0, 1.0, 1.0, 1.0");
  delete equal;

  CMAVOGUIPoly* poly = Make(
      "normal allcorners, 1, 1, 1, 1 colour bottomright, 0, 0, 0, 0.5 texture \"GUITEX64\" alpha 3 filter 2 "
      "clamp 1");
  const std::string lines = OwnLines(poly);
  // One differing corner makes all four be written singly. The colour keyword comes back as
  // normal, since both set the same corners, and the names come back as numbers, such as 2 for
  // bottomright.
  EXPECT_EQ(lines,
            "normal 0, 1.0, 1.0, 1.0, 1.0|normal 1, 1.0, 1.0, 1.0, 1.0|normal 2, 0.0, 0.0, 0.0, 0.5000|"
            "normal 3, 1.0, 1.0, 1.0, 1.0|texture \"GUITEX64\"|alpha 3|filter 2|clamp 1");
  delete poly;
  // OwnLines joins the lines with bars. Turned into spaces they form a script body again, and the
  // second write-back must equal the first.
  std::string body = lines;
  for (char& ch : body) ch = ch == '|' ? ' ' : ch;
  CMAVOGUIPoly* again = Make(body);
  EXPECT_EQ(OwnLines(again), lines);
}

// ---- Waveforms and the effect polygon -------------------------------------------

s32 FixedRandom() { return 0x7FF12345; }

// Update first moves the phase by frequency x dt, takes off 1 only if the result is above 1, then
// shapes the value. For example 0.75 + 1 x 0.5 = 1.25 wraps to 0.25, and the ramp gives 0.25 x 2 =
// 0.5. A phase of exactly 1 or below 0 stays as it is.
TEST(WaveformTest, WaveFormsShapeThePhase) {
  struct Case {
    const char* what;
    u32 type;
    f32 start;
    f32 frequency;
    f32 dt;
    f32 phase;
    f32 value;
  };
  // An amplitude other than 1 shows how each form scales: the sine swings by half of it, the ramp
  // and the sawtooth reach all of it, and the square jumps between minus and plus the whole.
  const f32 A = 2.0f;
  const Case cases[] = {
      {"sine at a quarter", MAVO_SINE_WAVE, 0.0f, 1.0f, 0.25f, 0.25f, std::sin(0.25f * 6.2831926f) * A * 0.5f},
      {"sine at exactly 1.0", MAVO_SINE_WAVE, 0.5f, 1.0f, 0.5f, 1.0f, std::sin(6.2831926f) * A * 0.5f},
      {"triangle_wave is the ramp", MAVO_TRIANGLE_WAVE, 0.0f, 0.5f, 0.5f, 0.25f, 0.5f},
      {"ramp at exactly 1.0 is not wrapped", MAVO_TRIANGLE_WAVE, 0.5f, 1.0f, 0.5f, 1.0f, A},
      {"ramp wrapped above 1.0", MAVO_TRIANGLE_WAVE, 0.75f, 1.0f, 0.5f, 0.25f, 0.5f},
      {"negative frequency not wrapped", MAVO_TRIANGLE_WAVE, 0.25f, -1.0f, 0.5f, -0.25f, -0.5f},
      {"sawtooth_wave rises", MAVO_SAWTOOTH_WAVE, 0.0f, 1.0f, 0.25f, 0.25f, 1.0f},
      {"sawtooth_wave peaks at the middle", MAVO_SAWTOOTH_WAVE, 0.0f, 1.0f, 0.5f, 0.5f, A},
      {"sawtooth_wave falls", MAVO_SAWTOOTH_WAVE, 0.5f, 1.0f, 0.25f, 0.75f, 1.0f},
      {"square low up to 0.5", MAVO_SQUARE_WAVE, 0.0f, 1.0f, 0.5f, 0.5f, -A},
      {"square high above 0.5", MAVO_SQUARE_WAVE, 0.5f, 1.0f, 0.25f, 0.75f, A},
      {"random from the shared source", MAVO_RANDOM_WAVE, 0.0f, 1.0f, 0.25f, 0.25f, 0x2345 / 65535.0f * A},
      {"unknown type keeps the value", 9, 0.0f, 1.0f, 0.25f, 0.25f, 7.0f},
  };
  // A fixed source makes the random row repeatable: its expected value uses the low 16 bits of the
  // number, 0x2345, over 65535.
  OSSetRandomSource(FixedRandom);
  for (const Case& c : cases) {
    CMAVOWaveform wave;
    wave.type = c.type;
    wave.phase = c.start;
    wave.frequency = c.frequency;
    wave.amplitude = A;
    // A starting value that no other row expects, so the unknown type can be seen to leave it
    // alone while its phase still advances.
    wave.value = 7.0f;
    wave.Update(c.dt);
    EXPECT_FLOAT_EQ(wave.phase, c.phase) << c.what;
    EXPECT_FLOAT_EQ(wave.value, c.value) << c.what;
  }
  // The checks in the loop do not end the test when they fail, so this line is reached and later
  // tests do not inherit the fixed source.
  OSSetRandomSource(nullptr);
}

class FXPolyTest : public PolyTest {
 protected:
  // Both arguments are needed: the class name decides what the script creates, the template
  // argument the type of the pointer returned.
  CMAVOGUIFXPoly* MakeFX(const std::string& body) { return Make<CMAVOGUIFXPoly>(body, "CMAVOGUIFXPoly"); }
};

TEST_F(FXPolyTest, CornerCoordinatesFollowTheTransform) {
  guitest::MakeTexture("FX64X32", 64, 32);
  guitest::MakeTexture("FX32X64", 32, 64);
  guitest::MakeTexture("FX64X64", 64, 64);
  struct Case {
    const char* what;
    const char* body;
    NiPoint2 uv[4];  // top-left, bottom-left, bottom-right, top-right
  };
  // Each coordinate is (corner - centre) x extent x scale + offset + half a texel. The extent is
  // 128 / 64 x q = 4 across and 64 / 32 = 2 down. With centre 0.5, offset 0.25 and scale 2, the
  // left edge is -0.5 x 4 x 2 + 0.25 + 0.5 / 64 = -3.7421875. The rotation row swaps the axes: the
  // 2 down becomes 2 across, and the 4 across becomes -4 down.
  const Case cases[] = {
      // q = 2: one texel per pixel across, half a texel in.
      {"defaults",
       "rectposition 0, 0, 128, 64 texture \"FX64X32\"",
       {{0.0078125f, 0.015625f}, {0.0078125f, 2.015625f}, {4.0078125f, 2.015625f}, {4.0078125f, 0.015625f}}},
      {"centre, offset and scale",
       "rectposition 0, 0, 128, 64 texture \"FX64X32\" tmatrix 0, 0.5, 0.5, 0.25, 1, 2, 0.5",
       {{-3.7421875f, 0.515625f}, {-3.7421875f, 1.515625f}, {4.2578125f, 1.515625f}, {4.2578125f, 0.515625f}}},
      // A negative scale mirrors and shifts one texel left.
      {"negative scale",
       "rectposition 0, 0, 128, 64 texture \"FX64X32\" tmatrix 0, 0, 0, 0, 0, -1, 1",
       {{-0.0078125f, 0.015625f}, {-0.0078125f, 2.015625f}, {-4.0078125f, 2.015625f}, {-4.0078125f, 0.015625f}}},
      // q = 0 for a texture taller than wide.
      {"tall texture",
       "rectposition 0, 0, 128, 64 texture \"FX32X64\"",
       {{0.015625f, 0.0078125f}, {0.015625f, 1.0078125f}, {0.015625f, 1.0078125f}, {0.015625f, 0.0078125f}}},
      // The angle feeder at -90 degrees (a square wave at its low half).
      {"rotation",
       "rectposition 0, 0, 128, 64 texture \"FX64X32\" feeder 0, square_wave, 0, 0.001, 90",
       {{0.0078125f, 0.015625f}, {2.0078125f, 0.015625f}, {2.0078125f, -3.984375f}, {0.0078125f, -3.984375f}}},
      {"autoscale",
       "rectposition 0, 0, 128, 32 flag autoscale texture \"FX64X64\"",
       {{0.0078125f, 0.0078125f}, {0.0078125f, 1.0078125f}, {1.0078125f, 1.0078125f}, {1.0078125f, 0.0078125f}}},
  };
  for (const Case& c : cases) {
    CMAVOGUIFXPoly* poly = MakeFX(c.body);
    FrameAndDraw();
    const NiPoint2* uv = poly->GetScreenPolygon()->GetTextures();
    for (u32 i = 0; i < 4; ++i) {
      // The tolerance is far below half a texel, the smallest shift these cases tell apart.
      EXPECT_NEAR(uv[i].x, c.uv[i].x, 1e-4) << c.what << " corner " << i;
      EXPECT_NEAR(uv[i].y, c.uv[i].y, 1e-4) << c.what << " corner " << i;
    }
    EXPECT_NE(poly->GetScreenPolygon()->GetRendererFlags() & CMAVOGUIPoly::kTexturesChanged, 0) << c.what;
    delete poly;
  }
}

TEST_F(FXPolyTest, AutoscaleWritesTheScaleAndAutoscale2WinsOverIt) {
  guitest::MakeTexture("FX64X64", 64, 64);
  CMAVOGUIFXPoly* poly = MakeFX("rectposition 0, 0, 128, 32 flag autoscale texture \"FX64X64\"");
  FrameAndDraw();
  // Autoscale stores texture size over rectangle size: 64 / 128 = 0.5 and 64 / 32 = 2. Because it
  // writes the fields themselves, the write-back gains a tmatrix line that the script never had.
  EXPECT_EQ(poly->scale[0], 0.5f);
  EXPECT_EQ(poly->scale[1], 2.0f);
  EXPECT_NE(OwnLines(poly).find("tmatrix 0.0, 0.0, 0.0, 0.0, 0.0, 0.5000, 2.0"), std::string::npos);
  delete poly;

  // The screen rectangle is whole pixels; rectposition is not.
  poly = MakeFX("rectposition 0, 0, 96.5, 32.25 flag autoscale | autoscale2 texture \"FX64X64\"");
  FrameAndDraw();
  // Autoscale2 stores rectposition over the screen rectangle, here 97 x 33 whole pixels. Autoscale
  // would have given 64 / 96.5, so the result shows which flag won.
  EXPECT_EQ(poly->scale[0], 96.5f / 97.0f);
  EXPECT_EQ(poly->scale[1], 32.25f / 33.0f);
}

TEST_F(FXPolyTest, FeedersRunOnlyWhileDrawnWithATexture) {
  guitest::MakeTexture("FX64X32", 64, 32);
  CMAVOGUIFXPoly* poly =
      MakeFX("rectposition 0, 0, 128, 64 texture \"FX64X32\" feeder 1, triangle_wave, 0.125, 0.5, 1");
  // With this frame time and a frequency of 0.5, each draw that runs the feeders moves the phase
  // by 0.125.
  CMAVONDLInterface::Get()->frameTime = 0.25f;
  const CMAVOWaveform& feeder = poly->feeders[1];
  EXPECT_EQ(feeder.phase, 0.125f);
  struct Step {
    const char* what;
    std::function<void()> change;
    f32 phase;
  };
  // The steps build on each other. The phase goes from 0.125 to 0.25 on the first draw, holds
  // through the three steps where nothing textured is drawn, then goes on to 0.375 without
  // catching up on the time missed.
  const Step steps[] = {
      {"drawn", [] {}, 0.25f},
      {"hidden", [&] { poly->SetVisible(false); }, 0.25f},
      {"off the display",
       [&] {
         poly->SetVisible(true);
         poly->rectposition.x = -500.0f;
       },
       0.25f},
      {"without a texture",
       [&] {
         poly->rectposition.x = 0.0f;
         poly->SetTexture("");
       },
       0.25f},
      {"textured again", [&] { poly->SetTexture("FX64X32"); }, 0.375f},
  };
  for (const Step& step : steps) {
    step.change();
    FrameAndDraw();
    EXPECT_FLOAT_EQ(feeder.phase, step.phase) << step.what;
  }
  // The horizontal offset moved by the ramp's value.
  EXPECT_NEAR(poly->GetScreenPolygon()->GetTextures()[0].x, 0.375f + 0.0078125f, 1e-6);
  // The write-back gives the scripted starting phase of 0.125, not the running 0.375, so saving a
  // poly in motion does not change its script.
  EXPECT_EQ(OwnLines(poly), "normal 4, 0.0, 0.0, 0.0, 0.0|texture \"FX64X32\"|feeder 1, 1, 0.1250, 0.5000, 1.0");
}

TEST_F(FXPolyTest, AFeederSlotOutsideTheSevenIsAScriptErrorAndIgnored) {
  std::vector<std::string>& errors = guitest::Errors();
  // The list is shared, so it is emptied before the errors of this script are counted.
  errors.clear();
  const zmtest::HooksGuard<MAVOTokenCacheHooks> errorHooks(MAVOGetTokenCacheHooks());
  MAVOGetTokenCacheHooks().scriptError = guitest::CollectError;
  CMAVOGUIFXPoly* poly =
      MakeFX("feeder 7, sine_wave, 0.5, 1, 1\nfeeder -1, sine_wave, 0.5, 1, 1\nfeeder 6, 3, 0.5, 1, 1");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("(1)"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("(2)"), std::string::npos) << errors[1];
  // The rejected slots, 7 and -1, must not spill into a valid one; an untouched feeder has
  // frequency 0.
  for (u32 slot = 0; slot < 6; ++slot) EXPECT_EQ(poly->feeders[slot].frequency, 0.0f) << slot;
  // Slot 6 is the highest valid one, and it is still read after the two errors before it.
  EXPECT_EQ(poly->feeders[6].type, static_cast<u32>(MAVO_SQUARE_WAVE));
  EXPECT_EQ(poly->feeders[6].phase, 0.5f);
}

}  // namespace
