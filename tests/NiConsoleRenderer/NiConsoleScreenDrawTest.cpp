// Particles, screen polygons and screen textures through the console
// renderer: what reaches the call recorder (corners, pixel and texel
// values, depths, formats and projections) and what lands in the embedded
// frame buffer.
#include <string>
#include <vector>

#include "NiMain/NiParticlesData.h"
#include "NiMain/NiPixelData.h"
#include "NiMain/NiScreenPolygon.h"
#include "NiMain/NiScreenTexture.h"
#include "NiMain/NiSourceTexture.h"
#include "NiMain/NiVertexColorProperty.h"
#include "NiMain/NiWireframeProperty.h"
#include "tests/NiConsoleRenderer/NiConsoleDrawTestSupport.h"
#include "tests/NiConsoleRenderer/NiConsoleRendererTestSupport.h"

namespace {

using drawtest::Calls;
using drawtest::CountOf;
using drawtest::NewArray;
using Lines = std::vector<std::string>;

// Near 1, far 100; at distance 5 the view is 5 x 3.75 units, 128 pixels a
// unit.
const NiCameraFrustum kFrustum(-0.5f, 0.5f, 0.375f, -0.375f, 1.0f, 100.0f);

class ScreenDraw : public rendertest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    ASSERT_NE(CreateRenderer(), nullptr);
    Settle();
    m_spProperties = MAVO_NEW NiPropertyState;
    m_spRenderer->SetStates(m_spProperties, nullptr);
    // The camera at (0, 0, 5) looking along -z; its projection as set.
    GXRecorderStart();
    m_spRenderer->SetCameraData(NiPoint3(0, 0, 5), NiPoint3(0, 0, -1), NiPoint3(0, 1, 0), NiPoint3(1, 0, 0), kFrustum,
                                NiRect(0, 1, 1, 0));
    GXRecorderStop();
    m_kPerspective = GXRecorderLinesOf("GXSetProjection").at(0);
  }
  void TearDown() override {
    m_spProperties = nullptr;
    RendererTest::TearDown();
  }

  // Vertex colours go straight to the pixels, unlit.
  void PassVertexColors(NiPropertyState* pkProperties = nullptr) {
    auto* pkVertexColor = MAVO_NEW NiVertexColorProperty;
    pkVertexColor->m_eSource = NiVertexColorProperty::SOURCE_EMISSIVE;
    pkVertexColor->m_eLighting = NiVertexColorProperty::LIGHTING_E;
    (pkProperties != nullptr ? pkProperties : m_spProperties.Get())->SetProperty(pkVertexColor);
  }
  void SetWireframe() {
    auto* pkWireframe = MAVO_NEW NiWireframeProperty;
    pkWireframe->SetWireframe(true);
    m_spProperties->SetProperty(pkWireframe);
  }

  void Record(NiParticlesData* pkData) {
    GXRecorderStart();
    m_spRenderer->DrawParticles(pkData, m_kWorld, NiBound());
    GXRecorderStop();
  }
  void Record(NiScreenPolygon* pkPolygon) {
    GXRecorderStart();
    m_spRenderer->SetStates(m_spProperties, nullptr);
    m_spRenderer->DrawScreenPolygon(pkPolygon);
    GXRecorderStop();
  }
  void Record(NiScreenTexture* pkTexture) {
    GXRecorderStart();
    m_spRenderer->DrawScreenTexture(pkTexture);
    GXRecorderStop();
  }

  // The projection last set is the camera's again.
  void ExpectCameraProjectionRestored() {
    const Lines kProjections = GXRecorderLinesOf("GXSetProjection");
    ASSERT_EQ(kProjections.size(), 2u);
    EXPECT_EQ(kProjections[0].substr(kProjections[0].rfind(',')), ", 1)");  // orthographic
    EXPECT_EQ(kProjections[1], m_kPerspective);
  }

  // Clears to black, draws, and waits until the processor drew it.
  template <class Draw>
  void Render(const Draw& kDraw) {
    m_spRenderer->SetBackgroundColor(NiColor(0, 0, 0));
    m_spRenderer->ClearBuffers(nullptr, 5);
    kDraw();
    HostGXWaitIdle();
  }
  static u32 Pixel(u32 x, u32 y) { return GXHostGpuState().efb.Color(x, y) & 0x00FFFFFFu; }

  NiRefPtr<NiPropertyState> m_spProperties;
  NiTransformRecord m_kWorld;
  std::string m_kPerspective;
};

constexpr u32 kRed = 0x0000FF;
constexpr u32 kGreen = 0x00FF00;

// ---- Particles --------------------------------------------------------------

// Turned a quarter about z and scaled by 2, the camera's up (0, 1, 0) is
// (2, 0, 0) in the model and its right (1, 0, 0) is (0, -2, 0): with radius
// 0.5 and size 1, A = (1, -1, 0) and B = (1, 1, 0). A particle of size 0 is
// still sent, its four corners on the particle.
TEST_F(ScreenDraw, ParticleCornersComeFromTheCameraVectorsInTheModelFrame) {
  NiRefPtr<NiParticlesData> spData =
      MAVO_NEW NiParticlesData(3, NewArray<NiPoint3>({{0, 0, 0}, {1, 2, 3}, {5, 5, 5}}), nullptr, nullptr);
  spData->SetRadius(0.5f);
  spData->SetSizes(NewArray<f32>({1.0f, 0.5f, 0.0f}));
  m_kWorld.m_kRotate = NiMatrix3(0, -1, 0, 1, 0, 0, 0, 0, 1);
  m_kWorld.m_fScale = 2.0f;
  Record(spData);
  EXPECT_EQ(Calls({"GXSetVtxDesc"}), (Lines{"GXSetVtxDesc(9, 1)", "GXSetVtxDesc(13, 1)"}));
  EXPECT_EQ(GXRecorderLinesOf("GXBegin"), Lines{"GXBegin(128, 0, 12)"});
  EXPECT_EQ(Calls({"GXWriteF32x3", "GXWriteF32x2", "GXWriteIndex16"}),
            (Lines{"GXWriteF32x3(-1, 1, 0)",    "GXWriteF32x2(0, 1)",  //
                   "GXWriteF32x3(-1, -1, 0)",   "GXWriteF32x2(1, 1)",  //
                   "GXWriteF32x3(1, -1, 0)",    "GXWriteF32x2(1, 0)",  //
                   "GXWriteF32x3(1, 1, 0)",     "GXWriteF32x2(0, 0)",  //
                   "GXWriteF32x3(0.5, 2.5, 3)", "GXWriteF32x2(0, 1)",  //
                   "GXWriteF32x3(0.5, 1.5, 3)", "GXWriteF32x2(1, 1)",  //
                   "GXWriteF32x3(1.5, 1.5, 3)", "GXWriteF32x2(1, 0)",  //
                   "GXWriteF32x3(1.5, 2.5, 3)", "GXWriteF32x2(0, 0)",  //
                   "GXWriteF32x3(5, 5, 5)",     "GXWriteF32x2(0, 1)",  //
                   "GXWriteF32x3(5, 5, 5)",     "GXWriteF32x2(1, 1)",  //
                   "GXWriteF32x3(5, 5, 5)",     "GXWriteF32x2(1, 0)",  //
                   "GXWriteF32x3(5, 5, 5)",     "GXWriteF32x2(0, 0)"}));
}

// Normals and colours are indexed by particle; a data without sizes draws
// every particle at size 1; wireframe sends the same vertices as one line
// strip; only live particles are sent, and none means no call at all.
TEST_F(ScreenDraw, ParticleAttributesSizesAndPrimitives) {
  PassVertexColors();
  NiRefPtr<NiParticlesData> spData = MAVO_NEW NiParticlesData(
      3, NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}, {9, 9, 9}}), NewArray<NiPoint3>({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}),
      NewArray<NiColorRGBA>({{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}));
  spData->SetSizes(nullptr);
  spData->SetActiveCount(2);
  Record(spData);
  EXPECT_EQ(Calls({"GXSetVtxDesc"}),
            (Lines{"GXSetVtxDesc(9, 1)", "GXSetVtxDesc(10, 3)", "GXSetVtxDesc(11, 3)", "GXSetVtxDesc(13, 1)"}));
  EXPECT_EQ(GXRecorderLinesOf("GXBegin"), Lines{"GXBegin(128, 0, 8)"});
  const Lines kVertices = Calls({"GXWriteF32x3", "GXWriteIndex16"});
  ASSERT_EQ(kVertices.size(), 8u * 3u);
  // Radius 1, size 1: corners one unit up and right of the second particle.
  EXPECT_EQ(Lines(kVertices.begin() + 12, kVertices.begin() + 15),
            (Lines{"GXWriteF32x3(0, -1, 0)", "GXWriteIndex16(1)", "GXWriteIndex16(1)"}));
  EXPECT_EQ(kVertices.back(), "GXWriteIndex16(1)");

  SetWireframe();
  Record(spData);
  EXPECT_EQ(GXRecorderLinesOf("GXBegin"), Lines{"GXBegin(176, 0, 8)"});

  spData->SetActiveCount(0);
  Record(spData);
  EXPECT_TRUE(GXRecorderLines().empty());
}

// 16,385 live particles are 65,540 vertices: one quads primitive of 16,383
// particles and one of the last two.
TEST_F(ScreenDraw, ManyParticlesSplitIntoPrimitivesOfAtMost16383) {
  constexpr u16 kParticles = 16385;
  auto* pkPositions = MAVO_NEW_ARRAY(NiPoint3, kParticles);
  for (u32 i = 0; i < kParticles; ++i) pkPositions[i] = NiPoint3(f32(i), 0, 0);
  NiRefPtr<NiParticlesData> spData = MAVO_NEW NiParticlesData(kParticles, pkPositions, nullptr, nullptr);
  spData->SetRadius(0.0f);
  Record(spData);
  EXPECT_EQ(GXRecorderLinesOf("GXBegin"), (Lines{"GXBegin(128, 0, 65532)", "GXBegin(128, 0, 8)"}));
  const Lines kPositions = GXRecorderLinesOf("GXWriteF32x3");
  ASSERT_EQ(kPositions.size(), 4u * kParticles);
  EXPECT_EQ(kPositions[4 * 16383], "GXWriteF32x3(16383, 0, 0)");
  EXPECT_EQ(kPositions.back(), "GXWriteF32x3(16384, 0, 0)");
}

// A particle of radius 0.5 at the origin covers one unit (128 pixels)
// around the centre of the screen, in its vertex colour; the quad faces the
// camera. One of size 0 beside it leaves no pixel.
TEST_F(ScreenDraw, ParticlesInPixels) {
  PassVertexColors();
  NiRefPtr<NiParticlesData> spData = MAVO_NEW NiParticlesData(2, NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}}), nullptr,
                                                              NewArray<NiColorRGBA>({{1, 0, 0, 1}, {0, 1, 0, 1}}));
  spData->SetRadius(0.5f);
  spData->GetSizes()[1] = 0.0f;
  Render([&] { m_spRenderer->DrawParticles(spData, m_kWorld, NiBound()); });
  EXPECT_EQ(Pixel(320, 240), kRed);
  EXPECT_EQ(Pixel(320 + 60, 240 - 60), kRed);
  EXPECT_EQ(Pixel(320 - 60, 240 + 60), kRed);
  EXPECT_EQ(Pixel(320 + 70, 240), 0u);
  EXPECT_EQ(Pixel(320, 240 - 70), 0u);
  EXPECT_EQ(Pixel(320 + 128, 240), 0u);
}

// ---- Screen polygons --------------------------------------------------------

NiScreenPolygon* Triangle(bool bColors) {
  const NiPoint3 akPositions[] = {{0, 0, 0}, {1, 0, 0.5f}, {1, 1, 1}};
  const NiPoint2 akTextures[] = {{0, 0}, {1, 0}, {1, 1}};
  const NiColorRGBA akColors[] = {{1, 0, 0, 1}, {0, 1, 0, 0.5f}, {2, -1, 0, 1}};
  return MAVO_NEW NiScreenPolygon(3, akPositions, akTextures, bColors ? akColors : nullptr);
}

// Depth 0..1 goes from the near to the far plane (1 to 100) as negative
// camera depth; colours go inline as saturated bytes from the packed array,
// which the first draw makes and flags; the camera's projection comes back.
TEST_F(ScreenDraw, ScreenPolygonIsAFanInScreenUnits) {
  PassVertexColors();
  NiRefPtr<NiScreenPolygon> spPolygon = Triangle(true);
  Record(spPolygon);
  EXPECT_EQ(Calls({"GXSetVtxDesc"}), (Lines{"GXSetVtxDesc(9, 1)", "GXSetVtxDesc(11, 1)", "GXSetVtxDesc(13, 1)"}));
  EXPECT_EQ(GXRecorderLinesOf("GXBegin"), Lines{"GXBegin(160, 0, 3)"});
  EXPECT_EQ(Calls({"GXWriteF32x3", "GXWriteRGBA8", "GXWriteF32x2"}),
            (Lines{"GXWriteF32x3(0, 0, -1)", "GXWriteRGBA8(4278190335)", "GXWriteF32x2(0, 0)",
                   "GXWriteF32x3(1, 0, -50.5)", "GXWriteRGBA8(16711807)", "GXWriteF32x2(1, 0)",
                   "GXWriteF32x3(1, 1, -100)", "GXWriteRGBA8(4278190335)", "GXWriteF32x2(1, 1)"}));
  EXPECT_EQ(GXRecorderLinesOf("GXLoadPosMtxImm"), Lines{"GXLoadPosMtxImm(0)"});
  ExpectCameraProjectionRestored();
  EXPECT_NE(spPolygon->GetRendererData(), nullptr);
  EXPECT_EQ(spPolygon->GetRendererFlags() & NiScreenPolygon::PACKED_COLORS, NiScreenPolygon::PACKED_COLORS);

  SetWireframe();
  Record(spPolygon);
  EXPECT_EQ(GXRecorderLinesOf("GXBegin"), Lines{"GXBegin(176, 0, 3)"});

  m_spRenderer->PurgeScreenPolygonData(spPolygon);
  EXPECT_EQ(spPolygon->GetRendererData(), nullptr);
}

// Without a vertex-colour property the lighting drops the colours: none are
// sent and no packed array is made. No vertices: no call at all.
TEST_F(ScreenDraw, ScreenPolygonWithoutColoursOrVertices) {
  NiRefPtr<NiScreenPolygon> spPolygon = Triangle(true);
  Record(spPolygon);
  EXPECT_EQ(Calls({"GXSetVtxDesc"}), (Lines{"GXSetVtxDesc(9, 1)", "GXSetVtxDesc(13, 1)"}));
  EXPECT_EQ(CountOf("GXWriteRGBA8"), 0u);
  EXPECT_EQ(spPolygon->GetRendererData(), nullptr);
  EXPECT_EQ(spPolygon->GetRendererFlags() & NiScreenPolygon::PACKED_COLORS, 0);

  NiRefPtr<NiScreenPolygon> spEmpty = MAVO_NEW NiScreenPolygon(3, nullptr, nullptr, nullptr);
  Record(spEmpty);
  EXPECT_EQ(CountOf("GXBegin"), 0u);
  EXPECT_EQ(CountOf("GXSetProjection"), 0u);
}

// The packed array goes with the polygon, through the purge its destructor
// broadcasts, and also when the renderer that made it has gone first.
TEST_F(ScreenDraw, DestroyedPolygonFreesItsPackedColours) {
  MAVORefPtr spAllocator(new rendertest::CountingAllocator);
  auto* pkAllocator = static_cast<rendertest::CountingAllocator*>(spAllocator.Get());
  for (bool bRendererFirst : {false, true}) {
    SCOPED_TRACE(bRendererFirst ? "renderer destroyed first" : "renderer alive");
    {
      rendertest::UseAllocator kUse(pkAllocator);
      NiRefPtr<NiScreenPolygon> spPolygon = Triangle(true);
      PassVertexColors(spPolygon->GetPropertyState());
      const s32 iBefore = pkAllocator->m_live;
      spPolygon->Draw(m_spRenderer);
      EXPECT_EQ(pkAllocator->m_live, iBefore + 1);
      if (bRendererFirst) m_spRenderer = nullptr;
    }
    EXPECT_EQ(pkAllocator->m_live, 0);
  }
}

// The middle half of the screen in the vertex colour.
TEST_F(ScreenDraw, ScreenPolygonInPixels) {
  const NiPoint3 akPositions[] = {
      {0.25f, 0.25f, 0.5f}, {0.75f, 0.25f, 0.5f}, {0.75f, 0.75f, 0.5f}, {0.25f, 0.75f, 0.5f}};
  const NiColorRGBA akColors[] = {{0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}};
  NiRefPtr<NiScreenPolygon> spPolygon = MAVO_NEW NiScreenPolygon(4, akPositions, nullptr, akColors);
  PassVertexColors(spPolygon->GetPropertyState());
  Render([&] { spPolygon->Draw(m_spRenderer); });
  EXPECT_EQ(Pixel(320, 240), kGreen);
  EXPECT_EQ(Pixel(170, 130), kGreen);
  EXPECT_EQ(Pixel(470, 350), kGreen);
  EXPECT_EQ(Pixel(150, 240), 0u);
  EXPECT_EQ(Pixel(320, 110), 0u);
}

// ---- Screen textures --------------------------------------------------------

// An 8 x 8 texture: the left four columns red, the right four green.
NiSourceTexture* HalvesTexture() {
  auto* pkPixels = MAVO_NEW NiPixelData(8, 8, NiPixelFormatDesc::RGBA32, 1);
  u8* pucOut = pkPixels->GetBuffer();
  for (u32 y = 0; y < 8; ++y) {
    for (u32 x = 0; x < 8; ++x, pucOut += 4) {
      pucOut[0] = x < 4 ? 255 : 0;
      pucOut[1] = x < 4 ? 0 : 255;
      pucOut[2] = 0;
      pucOut[3] = 255;
    }
  }
  return NiSourceTexture::CreateFromPixelData(pkPixels);
}

// Pixels count from the top-left, y upwards from H - top; a negative top
// or left counts from the bottom or right edge (top -10 on 480 lines is 10
// lines above the bottom). Replace mode sends no colours; any other mode
// sends each rectangle's colour with each corner. Formats and projection
// are the camera's again afterwards.
TEST_F(ScreenDraw, ScreenTextureRectanglesInPixelsAndTexels) {
  struct Case {
    u32 uiApply;
    bool bColors;
  };
  NiRefPtr<NiSourceTexture> spTexture = HalvesTexture();
  for (const Case& kCase :
       {Case{NiTexturingProperty::APPLY_REPLACE, false}, Case{NiTexturingProperty::APPLY_MODULATE, true}}) {
    SCOPED_TRACE(kCase.bColors ? "modulate" : "replace");
    NiRefPtr<NiScreenTexture> spScreen = MAVO_NEW NiScreenTexture(spTexture);
    spScreen->GetTexturingProperty()->SetApplyMode(kCase.uiApply);
    spScreen->AddRect(10, 20, 30, 40, 5, 6, NiColorRGBA(1, 0, 1, 1));
    spScreen->AddRect(-10, -20, 4, 4, 0, 0, NiColorRGBA(1, 0, 1, 1));
    Record(spScreen);
    Lines kDesc = {"GXSetVtxDesc(9, 1)", "GXSetVtxDesc(13, 1)"};
    if (kCase.bColors) kDesc.insert(kDesc.begin() + 1, "GXSetVtxDesc(11, 1)");
    EXPECT_EQ(Calls({"GXSetVtxDesc"}), kDesc);
    EXPECT_EQ(GXRecorderLinesOf("GXBegin"), Lines{"GXBegin(128, 0, 8)"});
    const Lines kCorners = {
        "GXWriteU16x3(20, 470, 0)", "GXWriteU16x2(6, 5)",   "GXWriteU16x3(20, 430, 0)", "GXWriteU16x2(6, 45)",
        "GXWriteU16x3(50, 430, 0)", "GXWriteU16x2(36, 45)", "GXWriteU16x3(50, 470, 0)", "GXWriteU16x2(36, 5)",
        "GXWriteU16x3(620, 10, 0)", "GXWriteU16x2(0, 0)",   "GXWriteU16x3(620, 6, 0)",  "GXWriteU16x2(0, 4)",
        "GXWriteU16x3(624, 6, 0)",  "GXWriteU16x2(4, 4)",   "GXWriteU16x3(624, 10, 0)", "GXWriteU16x2(4, 0)"};
    EXPECT_EQ(Calls({"GXWriteU16x3", "GXWriteU16x2"}), kCorners);
    const Lines kColors(kCase.bColors ? 8 : 0, "GXWriteRGBA8(4278255615)");
    EXPECT_EQ(GXRecorderLinesOf("GXWriteRGBA8"), kColors);
    EXPECT_EQ(GXRecorderLinesOf("GXSetVtxAttrFmt"),
              (Lines{"GXSetVtxAttrFmt(0, 9, 1, 2, 0)", "GXSetVtxAttrFmt(0, 13, 1, 2, 0)",
                     "GXSetVtxAttrFmt(0, 9, 1, 4, 0)", "GXSetVtxAttrFmt(0, 13, 1, 4, 0)"}));
    ExpectCameraProjectionRestored();
  }

  // Without its texturing property (a loaded one whose link was not one)
  // it draws nothing; nor without rectangles.
  NiRefPtr<NiScreenTexture> spLoaded = static_cast<NiScreenTexture*>(NiScreenTexture::Create());
  spLoaded->AddRect(0, 0, 4, 4, 0, 0, NiColorRGBA(1, 1, 1, 1));
  Record(spLoaded);
  EXPECT_TRUE(GXRecorderLines().empty());
  NiRefPtr<NiScreenTexture> spEmpty = MAVO_NEW NiScreenTexture(spTexture);
  Record(spEmpty);
  EXPECT_TRUE(GXRecorderLines().empty());
}

// Texels land one to one: the red half left of the green; the rectangle
// with top -10 and left -20 shows its green texels 10 lines above the
// bottom and 20 columns from the right edge.
TEST_F(ScreenDraw, ScreenTextureInPixels) {
  NiRefPtr<NiScreenTexture> spScreen = MAVO_NEW NiScreenTexture(HalvesTexture());
  spScreen->AddRect(100, 100, 8, 8, 0, 0, NiColorRGBA(1, 1, 1, 1));
  spScreen->AddRect(-10, -20, 4, 4, 0, 4, NiColorRGBA(1, 1, 1, 1));
  Render([&] { spScreen->Draw(m_spRenderer); });
  EXPECT_EQ(Pixel(101, 104), kRed);
  EXPECT_EQ(Pixel(106, 104), kGreen);
  EXPECT_EQ(Pixel(110, 104), 0u);
  EXPECT_EQ(Pixel(621, 472), kGreen);
  EXPECT_EQ(Pixel(621, 465), 0u);
  EXPECT_EQ(Pixel(621, 477), 0u);
  EXPECT_EQ(Pixel(617, 472), 0u);
}

}  // namespace
