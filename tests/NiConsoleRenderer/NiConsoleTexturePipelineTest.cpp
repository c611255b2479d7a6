// The texture stages: the recorded TEV program of each combination of
// texturing property, texture effects and coordinates, the effects'
// texture matrices, the indirect warp, the emboss pair, the filter table,
// the limits and the screen-texture stage; textured scenes rendered as
// golden images, into a render target, and across a rebuild that grows an
// image.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "NiConsoleRenderer/NiConsoleLightState.h"
#include "NiConsoleRenderer/NiConsoleTextureData.h"
#include "NiConsoleRenderer/NiConsoleTexturePipeline.h"
#include "NiMain/NiCameraFrustum.h"
#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiDirectionalLight.h"
#include "NiMain/NiDynamicEffectState.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiPalette.h"
#include "NiMain/NiPropertyState.h"
#include "NiMain/NiRenderedTexture.h"
#include "NiMain/NiSourceTexture.h"
#include "NiMain/NiTextureEffect.h"
#include "NiMain/NiTexturingProperty.h"
#include "NiMain/NiTriShape.h"
#include "engine/NDL/MAVONiCamera.h"
#include "platform/gx/GXEfb.h"
#include "platform/gx/GXHost.h"
#include "platform/gx/GXLighting.h"
#include "platform/gx/GXTev.h"
#include "platform/gx/GXTexGen.h"
#include "platform/gx/GXTexture.h"
#include "platform/gx/GXVertexUnit.h"
#include "tests/NiConsoleRenderer/NiConsoleDrawTestSupport.h"
#include "tests/NiConsoleRenderer/NiConsoleRendererTestSupport.h"

namespace {

using drawtest::Calls;
using rendertest::RendererTest;
using Map = NiTexturingPropertyMap;
using Prop = NiTexturingProperty;

// Builds the text of one recorded call, so expected programs can be compared with the recorder's
// lines as strings. Arguments appear in decimal, separated by a comma and a space:
// L("GXSetNumTevStages", {1}) gives "GXSetNumTevStages(1)", and an empty list gives "Name()". It
// takes only unsigned integers, so calls with fractions or negative numbers are spelled out as
// literals in the tests.
std::string L(const char* pcName, std::initializer_list<u32> kArgs) {
  std::string kLine = std::string(pcName) + "(";
  bool bFirst = true;
  for (u32 v : kArgs) {
    if (!bFirst) kLine += ", ";
    kLine += std::to_string(v);
    bFirst = false;
  }
  return kLine + ")";
}

// The program of one stage: order, colour and alpha inputs, colour op.
std::vector<std::string> Stage(u32 s, u32 coord, u32 map, std::initializer_list<u32> kColor,
                               std::initializer_list<u32> kAlpha, u32 uiScale, u32 uiOut) {
  // The lists are copied because an initializer_list cannot be indexed. Each must hold four
  // entries, the inputs a, b, c and d in that order; the indexing below does not check the length.
  std::vector<u32> c(kColor), a(kAlpha);
  // The order of these four lines matters, since the tests compare whole programs in sequence. The
  // rasterised channel, the add operation, the zero bias and the clamp flag 1 are fixed here, so a
  // stage that differs in one of them, such as the emboss pair, has to be written out by its test.
  return {L("GXSetTevOrder", {s, coord, map, GX_COLOR0A0}), L("GXSetTevColorIn", {s, c[0], c[1], c[2], c[3]}),
          L("GXSetTevAlphaIn", {s, a[0], a[1], a[2], a[3]}),
          L("GXSetTevColorOp", {s, GX_TEV_ADD, GX_TB_ZERO, uiScale, 1, uiOut})};
}

// Makes a square RGBA32 image with 0x80 in every byte of all its levels. The stage tests look at
// recorded calls and not at texels, so a uniform value is enough. The pointer comes back without a
// reference held here; callers pass it straight to CreateFromPixelData.
NiPixelData* Pixels(u32 uiSide, u32 uiLevels = 1) {
  auto* pkPixels = MAVO_NEW NiPixelData(uiSide, uiSide, NiPixelFormatDesc::RGBA32, uiLevels);
  std::memset(pkPixels->GetBuffer(), 0x80, pkPixels->GetTotalSizeInBytes());
  return pkPixels;
}

// Base fixture of the recording tests. Effect files texture effects in m_spEffects, Program
// applies a property together with those effects while the recorder runs, and the test compares
// the lines or reads the state left in m_pkStages. The reference lists keep effects and textures
// alive until TearDown, so tests can work with raw pointers.
class TextureStages : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    // Precaching is switched off so that a new source texture gets renderer data only when a test
    // asks for it. The case of an effect whose texture has no data depends on this. TearDown turns
    // the switch back on, as it is global.
    NiSourceTexture::SetUsePrecache(false);
    NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
    // A fatal failure here ends SetUp, and the test body is then skipped, so no test runs with a
    // null m_pkStages.
    ASSERT_NE(CreateRenderer(), nullptr);
    m_pkStages = m_spRenderer->GetTexturePipeline();
    m_spState = MAVO_NEW NiPropertyState;
  }
  // Undoes SetUp in reverse. The bump light values are static and would otherwise carry over from
  // the emboss test into the next one, where a bump map would suddenly add stages. The fixture's
  // own references are dropped before the base class tears down, and the global converter and
  // precache switch are restored last.
  void TearDown() override {
    NiConsoleLightState::ms_uiBumpLight = 0;
    NiConsoleLightState::ms_fBumpBrightness = 0.0f;
    m_spState = nullptr;
    m_spEffects = nullptr;
    m_akEffects.clear();
    m_akTextures.clear();
    RendererTest::TearDown();
    NiImageConverter::SetDefault(nullptr);
    NiSourceTexture::SetUsePrecache(true);
  }

  // Each call makes a new 4 x 4 texture, so no two maps of a test share one. The list holds the
  // reference that keeps the returned raw pointer valid until TearDown.
  NiTexture* Texture() {
    m_akTextures.emplace_back(NiSourceTexture::CreateFromPixelData(Pixels(4)));
    return m_akTextures.back();
  }

  // A texture effect of a mode and coordinate type over a texture that has
  // this renderer's data, filed in the effect state.
  NiTextureEffect* Effect(u32 uiMode, u32 uiCoords, bool bData = true) {
    auto* pkEffect = MAVO_NEW NiTextureEffect;
    m_akEffects.emplace_back(pkEffect);
    pkEffect->m_eTextureMode = uiMode;
    pkEffect->m_eCoordMode = uiCoords;
    NiTexture* pkTexture = Texture();
    // With bData false the texture stays without renderer data, which is how a test gets an effect
    // the pipeline has to skip. The cast holds because Texture creates nothing but source
    // textures.
    if (bData) {
      EXPECT_TRUE(m_spRenderer->PrecacheTexture(static_cast<NiSourceTexture*>(pkTexture)));
    }
    pkEffect->SetTexture(pkTexture);
    // The world projection is derived from the effect's fields, so this follows the assignments
    // above. A test that changes the projection matrix afterwards has to call it again.
    pkEffect->UpdateWorldProjection();
    // The state is made with the first effect, so a test without effects passes null to Apply.
    // Setting m_spEffects to null starts a new set: the next call makes an empty state, while the
    // earlier effects live on in m_akEffects without being applied.
    if (m_spEffects == nullptr) m_spEffects = MAVO_NEW NiDynamicEffectState;
    m_spEffects->AddEffect(pkEffect);
    return pkEffect;
  }

  // The stage program Apply records (with the effects made so far).
  std::vector<std::string> Program(Prop* pkProperty, u32 uiSets, std::initializer_list<const char*> kMore = {}) {
    m_spState->SetProperty(pkProperty);
    // Only Apply runs between start and stop, so set-up calls stay out of the recording. The
    // recording remains readable after Program returns; tests use GXRecorderLinesOf or Calls to
    // look at calls that the filter below leaves out. Each start discards the previous recording.
    GXRecorderStart();
    m_pkStages->Apply(m_spRenderer, m_spState, m_spEffects, nullptr, uiSets);
    GXRecorderStop();
    std::vector<std::string> kOut;
    // The opening parenthesis is part of each name so that a name does not match a longer one:
    // without it "GXSetTevKColor" would also pick up the GXSetTevKColorSel lines. A name listed
    // twice would put its lines into the result twice, so kMore should hold only names missing
    // here.
    std::vector<std::string> kNames = {"GXSetTevOrder(",    "GXSetTevColorIn(",   "GXSetTevAlphaIn(",
                                       "GXSetTevColorOp(",  "GXSetNumTevStages(", "GXSetNumTexGens(",
                                       "GXSetTexCoordGen2("};
    for (const char* pcName : kMore) kNames.push_back(std::string(pcName) + "(");
    for (const std::string& kLine : GXRecorderLines()) {
      for (const std::string& kName : kNames) {
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a prefix test. The outer loop runs over the recorded lines, so the result keeps the
        // order of the calls whatever the order of the names.
        if (kLine.rfind(kName, 0) == 0) kOut.push_back(kLine);
      }
    }
    return kOut;
  }

  // Borrowed from the renderer in SetUp and not owned by the fixture.
  NiConsoleTexturePipeline* m_pkStages = nullptr;
  NiRefPtr<NiPropertyState> m_spState;
  // Null until Effect is called, and again after a test resets it between cases.
  NiRefPtr<NiDynamicEffectState> m_spEffects;
  std::vector<NiRefPtr<NiTextureEffect>> m_akEffects;
  std::vector<NiRefPtr<NiSourceTexture>> m_akTextures;
};

// Strings the parts of an expected program together in the given order. A part may be a whole
// Stage or a braced list of single lines, so generators can be placed before the stage that uses
// them, as Apply records them.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> kParts) {
  std::vector<std::string> kOut;
  for (const auto& kPart : kParts) kOut.insert(kOut.end(), kPart.begin(), kPart.end());
  return kOut;
}

// The coordinate generator of an ordinary map: generator n passes the geometry's set uiSet through
// the identity matrix, without normalising and without a post-transform. Gen(1, 0) is the second
// generator reading the first set.
std::string Gen(u32 n, u32 uiSet) {
  return L("GXSetTexCoordGen2", {n, GX_TG_MTX2x4, GX_TG_TEX0 + uiSet, GX_IDENTITY, 0, GX_PTIDENTITY});
}

TEST_F(TextureStages, PropertyCombinationsGiveTheirStagePrograms) {
  // P is the running result that reaches the pixel after the last stage. R0 holds the base colour
  // when a later layer has to multiply by it, because P is overwritten by then.
  constexpr u32 P = GX_TEVPREV, R0 = GX_TEVREG0, N = GX_TEXCOORD_NULL, NM = GX_TEXMAP_NULL;
  constexpr u32 Z = GX_CC_ZERO, AZ = GX_CA_ZERO;
  struct Case {
    const char* m_pcName;
    u32 m_uiApply;
    std::vector<u32> m_auiSlots;  // maps with a texture
    u32 m_uiSets;
    std::vector<std::string> m_kProgram;
  };
  // A stage computes d + (1 - c) * a + c * b, times its scale. With a base channel of 100 and a
  // detail texel of 128, the detail stage gives 2 * 100 * 128 / 255, about 100, so mid-grey detail
  // leaves the base as it was. The base goes to R0 for detail and dark, which read it as C0, and
  // straight to P when glow or nothing follows.
  const Case akCases[] = {
      {"replace, base alone",
       Prop::APPLY_REPLACE,
       {Prop::BASE_INDEX},
       1,
       Join({{Gen(0, 0)},
             Stage(0, 0, 0, {Z, Z, Z, GX_CC_TEXC}, {AZ, AZ, AZ, GX_CA_TEXA}, GX_CS_SCALE_1, P),
             {L("GXSetNumTevStages", {1}), L("GXSetNumTexGens", {1})}})},
      {"decal base",
       Prop::APPLY_DECAL,
       {Prop::BASE_INDEX},
       1,
       Join({{Gen(0, 0)},
             Stage(0, 0, 0, {GX_CC_RASC, GX_CC_TEXC, GX_CC_TEXA, Z}, {AZ, AZ, AZ, GX_CA_APREV}, GX_CS_SCALE_1, P),
             {L("GXSetNumTevStages", {1}), L("GXSetNumTexGens", {1})}})},
      // 2 x detail x base, alpha 2 x base alpha.
      {"modulate with detail",
       Prop::APPLY_MODULATE,
       {Prop::BASE_INDEX, Prop::DETAIL_INDEX},
       1,
       Join({{Gen(0, 0)},
             Stage(0, 0, 0, {Z, GX_CC_TEXC, GX_CC_RASC, Z}, {AZ, GX_CA_TEXA, GX_CA_RASA, AZ}, GX_CS_SCALE_1, R0),
             {Gen(1, 0)},
             Stage(1, 1, 1, {Z, GX_CC_TEXC, GX_CC_C0, Z}, {AZ, AZ, AZ, GX_CA_A0}, GX_CS_SCALE_2, P),
             {L("GXSetNumTevStages", {2}), L("GXSetNumTexGens", {2})}})},
      // dark x base.
      {"modulate with dark",
       Prop::APPLY_MODULATE,
       {Prop::BASE_INDEX, Prop::DARK_INDEX},
       1,
       Join({{Gen(0, 0)},
             Stage(0, 0, 0, {Z, GX_CC_TEXC, GX_CC_RASC, Z}, {AZ, GX_CA_TEXA, GX_CA_RASA, AZ}, GX_CS_SCALE_1, R0),
             {Gen(1, 0)},
             Stage(1, 1, 1, {Z, GX_CC_TEXC, GX_CC_C0, Z}, {AZ, GX_CA_TEXA, GX_CA_A0, AZ}, GX_CS_SCALE_1, P),
             {L("GXSetNumTevStages", {2}), L("GXSetNumTexGens", {2})}})},
      // Glow adds the texture to the previous result.
      {"modulate with glow",
       Prop::APPLY_MODULATE,
       {Prop::BASE_INDEX, Prop::GLOW_INDEX},
       1,
       Join({{Gen(0, 0)},
             Stage(0, 0, 0, {Z, GX_CC_TEXC, GX_CC_RASC, Z}, {AZ, GX_CA_TEXA, GX_CA_RASA, AZ}, GX_CS_SCALE_1, P),
             {Gen(1, 0)},
             Stage(1, 1, 1, {GX_CC_TEXC, Z, Z, GX_CC_CPREV}, {AZ, AZ, AZ, GX_CA_APREV}, GX_CS_SCALE_1, P),
             {L("GXSetNumTevStages", {2}), L("GXSetNumTexGens", {2})}})},
      // No coordinates: no map stages, the rasterised colour passes.
      {"no texture coordinates",
       Prop::APPLY_MODULATE,
       {Prop::BASE_INDEX, Prop::DETAIL_INDEX},
       0,
       Join({Stage(0, N, NM, {Z, Z, Z, GX_CC_RASC}, {AZ, AZ, AZ, GX_CA_RASA}, GX_CS_SCALE_1, P),
             {L("GXSetNumTevStages", {1}), L("GXSetNumTexGens", {0})}})},
      // A detail map without a base stage adds nothing.
      {"detail without base",
       Prop::APPLY_MODULATE,
       {Prop::DETAIL_INDEX},
       1,
       Join({Stage(0, N, NM, {Z, Z, Z, GX_CC_RASC}, {AZ, AZ, AZ, GX_CA_RASA}, GX_CS_SCALE_1, P),
             {L("GXSetNumTevStages", {1}), L("GXSetNumTexGens", {0})}})},
  };
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.m_pcName);
    auto* pkProperty = MAVO_NEW Prop;
    pkProperty->SetApplyMode(kCase.m_uiApply);
    for (u32 uiSlot : kCase.m_auiSlots) pkProperty->SetMap(uiSlot, MAVO_NEW Map(Texture()));
    // The whole vector is compared, so an extra, absent or misplaced line among the filtered calls
    // fails the case. Calls outside the filter are not looked at here.
    EXPECT_EQ(Program(pkProperty, kCase.m_uiSets), kCase.m_kProgram);
  }
}

TEST_F(TextureStages, AMapBeyondTheGeometrysSetsUsesItsLastSet) {
  auto* pkProperty = MAVO_NEW Prop;
  // The geometry has two sets, 0 and 1, while the maps ask for 3 and 5. The base ignores its
  // index, and the dark map's 5 is reduced to 1, the last set there is. An index passed through
  // unchanged would name a coordinate source the vertices do not have.
  pkProperty->SetMap(Prop::BASE_INDEX, MAVO_NEW Map(Texture(), Map::WRAP_S_WRAP_T, Map::FILTER_NEAREST, 3));
  pkProperty->SetMap(Prop::DARK_INDEX, MAVO_NEW Map(Texture(), Map::WRAP_S_WRAP_T, Map::FILTER_NEAREST, 5));
  const std::vector<std::string> kProgram = Program(pkProperty, 2);
  EXPECT_EQ(kProgram[0], Gen(0, 0)) << "the base map always uses set 0";
  EXPECT_EQ(std::count(kProgram.begin(), kProgram.end(), Gen(1, 1)), 1);
}

TEST_F(TextureStages, FilterAndClampModesIncludingOutOfRangeOnes) {
  // An 8 x 8 image has four levels: 8, 4, 2 and 1. The rows run against this one or a single-level
  // texture, since the minification filter depends on both the requested mode and the levels: mode
  // 2 gives GX_LIN_MIP_LIN with mipmaps and plain GX_LINEAR without.
  NiRefPtr<NiSourceTexture> spMip = NiSourceTexture::CreateFromPixelData(
      Pixels(8, 4), NiTexture::FormatPrefs(NiTexture::FormatPrefs::LAYOUT_DEFAULT, NiTexture::FormatPrefs::MIP_YES,
                                           NiTexture::FormatPrefs::ALPHA_DEFAULT));
  NiTexture* pkSingle = Texture();
  struct Case {
    // Raw numbers rather than the map's enumerators, so that a row can also hold values such as 9
    // or 0xFFFFFFFF that no enumerator has. An out-of-range filter gives GX_NEAR both ways even on
    // the mipmapped texture.
    u32 m_uiClamp, m_uiFilter;
    bool m_bMip;
    u32 m_uiWrapS, m_uiWrapT, m_uiMag, m_uiMin;
  } akCases[] = {
      {0, 0, false, GX_CLAMP, GX_CLAMP, GX_NEAR, GX_NEAR},
      {1, 1, false, GX_CLAMP, GX_REPEAT, GX_LINEAR, GX_LINEAR},
      {2, 2, false, GX_REPEAT, GX_CLAMP, GX_LINEAR, GX_LINEAR},
      {3, 3, false, GX_REPEAT, GX_REPEAT, GX_NEAR, GX_LINEAR},
      {3, 2, true, GX_REPEAT, GX_REPEAT, GX_LINEAR, GX_LIN_MIP_LIN},
      {3, 3, true, GX_REPEAT, GX_REPEAT, GX_NEAR, GX_NEAR_MIP_NEAR},
      {3, 4, true, GX_REPEAT, GX_REPEAT, GX_NEAR, GX_NEAR_MIP_LIN},
      {3, 5, true, GX_REPEAT, GX_REPEAT, GX_LINEAR, GX_LIN_MIP_NEAR},
      // From a file: out of range acts as repeat / nearest.
      {7, 9, true, GX_REPEAT, GX_REPEAT, GX_NEAR, GX_NEAR},
      {0xFFFFFFFF, 0xFFFFFFFF, false, GX_REPEAT, GX_REPEAT, GX_NEAR, GX_NEAR},
  };
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(::testing::Message() << kCase.m_uiClamp << "/" << kCase.m_uiFilter << "/" << kCase.m_bMip);
    auto* pkProperty = MAVO_NEW Prop;
    pkProperty->SetMap(Prop::BASE_INDEX, MAVO_NEW Map(kCase.m_bMip ? static_cast<NiTexture*>(spMip) : pkSingle,
                                                      kCase.m_uiClamp, kCase.m_uiFilter));
    // The returned lines are not needed. The call is made so that Apply fills the stage record
    // read below.
    Program(pkProperty, 1);
    // Fatal, because without a map stage there would be no record 0 to read.
    ASSERT_EQ(m_pkStages->GetMapStageCount(), 1u);
    const NiConsoleTexturePipeline::StageRecord& kRecord = m_pkStages->GetMapStage(0);
    EXPECT_EQ(kRecord.m_uiWrapS, kCase.m_uiWrapS);
    EXPECT_EQ(kRecord.m_uiWrapT, kCase.m_uiWrapT);
    EXPECT_EQ(kRecord.m_uiMagFilter, kCase.m_uiMag);
    EXPECT_EQ(kRecord.m_uiMinFilter, kCase.m_uiMin);
  }
}

TEST_F(TextureStages, LimitsOfMapStagesTexturesAndPaletteNames) {
  // Eight map stages, then none.
  for (u32 i = 0; i < 8; ++i) EXPECT_NE(m_pkStages->AddMapStage(m_spRenderer, Texture(), 3, 0, 2, 0), nullptr);
  // Stages added by hand count against the same limit as those Apply adds, and a full table is
  // reported by a null return. The count stays at eight until the next Apply, which is why one
  // comes before the palette part.
  EXPECT_EQ(m_pkStages->AddMapStage(m_spRenderer, Texture(), 3, 0, 2, 0), nullptr);

  // Sixteen palette names, then a palettised layer is skipped.
  auto* pkProperty = MAVO_NEW Prop;
  // A property without maps, so Apply adds no map stage of its own and all eight are free for the
  // calls below.
  m_spState->SetProperty(pkProperty);
  m_pkStages->Apply(m_spRenderer, m_spState, nullptr, nullptr, 1);  // counters back to 0
  // All entries are zero. Only the presence of a palette matters here, not its colours.
  NiPaletteEntry akEntries[256] = {};
  std::vector<NiRefPtr<NiSourceTexture>> kPalettised;
  for (u32 i = 0; i < 17; ++i) {
    auto* pkPixels = MAVO_NEW NiPixelData(8, 4, NiPixelFormatDesc::PAL8, 1);
    pkPixels->SetPalette(MAVO_NEW NiPalette(akEntries, false));
    kPalettised.emplace_back(NiSourceTexture::CreateFromPixelData(pkPixels));
  }
  u32 uiMade = 0;
  for (u32 i = 0; i < 17; ++i) {
    // Apply stands for the start of a new object at i = 0, 8 and 16, and clears both the map
    // stages and the palette names. The seventeen textures are therefore added as 8 + 8 + 1. If
    // the names were not reset with the stages, they would keep counting up across the three
    // objects.
    if (i % 8 == 0) m_pkStages->Apply(m_spRenderer, m_spState, nullptr, nullptr, 1);
    if (m_pkStages->AddMapStage(m_spRenderer, kPalettised[i], 3, 0, 2, 0) != nullptr) ++uiMade;
  }
  EXPECT_EQ(uiMade, 17u) << "each object starts at palette 0";
}

TEST_F(TextureStages, TheScreenTextureStage) {
  constexpr u32 P = GX_TEVPREV, Z = GX_CC_ZERO, AZ = GX_CA_ZERO;
  // The inputs of the single stage the screen path uses. Modulate multiplies texture and
  // rasterised colour only when vertex colours are present, and otherwise passes the texture
  // through input d. Replace passes the colour through input a and sets all alpha inputs to zero,
  // so its alpha is 0.
  struct Case {
    const char* m_pcName;
    u32 m_uiApply;
    bool m_bColors;
    std::vector<u32> m_kColor, m_kAlpha;
  } akCases[] = {
      {"modulate with colours",
       Prop::APPLY_MODULATE,
       true,
       {Z, GX_CC_TEXC, GX_CC_RASC, Z},
       {AZ, GX_CA_TEXA, GX_CA_RASA, AZ}},
      {"add without colours", Prop::APPLY_MODULATE, false, {Z, Z, Z, GX_CC_TEXC}, {AZ, AZ, AZ, GX_CA_TEXA}},
      {"replace ignores colours", Prop::APPLY_REPLACE, true, {GX_CC_TEXC, Z, Z, Z}, {AZ, AZ, AZ, AZ}},
  };
  NiRefPtr<NiSourceTexture> spTexture = NiSourceTexture::CreateFromPixelData(Pixels(16));
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.m_pcName);
    NiRefPtr<Prop> spProperty = MAVO_NEW Prop;
    spProperty->SetApplyMode(kCase.m_uiApply);
    spProperty->SetMap(Prop::BASE_INDEX, MAVO_NEW Map(spTexture));
    // SetupScreenTexture is called directly and not through Apply, so Program cannot be used and
    // the recorder is started by hand.
    GXRecorderStart();
    m_pkStages->SetupScreenTexture(m_spRenderer, spProperty, kCase.m_bColors);
    GXRecorderStop();
    const auto& c = kCase.m_kColor;
    const auto& a = kCase.m_kAlpha;
    EXPECT_EQ(GXRecorderLinesOf("GXSetTevColorIn"),
              (std::vector<std::string>{L("GXSetTevColorIn", {0, c[0], c[1], c[2], c[3]})}));
    EXPECT_EQ(GXRecorderLinesOf("GXSetTevAlphaIn"),
              (std::vector<std::string>{L("GXSetTevAlphaIn", {0, a[0], a[1], a[2], a[3]})}));
    EXPECT_EQ(GXRecorderLinesOf("GXSetTevColorOp")[0],
              L("GXSetTevColorOp", {0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, P}));
    // Texel coordinates through the texel matrix.
    EXPECT_EQ(GXRecorderLinesOf("GXSetTexCoordGen2"),
              (std::vector<std::string>{
                  L("GXSetTexCoordGen2", {0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0, 0, GX_PTIDENTITY})}));
    ASSERT_EQ(GXRecorderLinesOf("GXLoadTexMtxImm").size(), 1u);
    const std::string kLoad = GXRecorderLinesOf("GXLoadTexMtxImm")[0];
    // What stands before the first comma belongs to the matrix argument and is not compared. From
    // the comma on, the line gives the matrix slot and its type, which have to agree with the
    // generator checked above.
    EXPECT_EQ(kLoad.substr(kLoad.find(',')),
              ", " + std::to_string(GX_TEXMTX0) + ", " + std::to_string(GX_MTX2x4) + ")");
  }
}

// Generated coordinates of an effect: (n, type, source, matrix, normalise,
// post-transform).
std::string EffectGen(u32 n, u32 uiType, u32 uiSource, u32 uiMatrix, u32 uiNormalise = 0, u32 uiPost = GX_PTIDENTITY) {
  // The two defaults suit the parallel and perspective projections, which load one matrix and need
  // nothing after it. A sphere map passes 1 and a post-transform matrix as well.
  return L("GXSetTexCoordGen2", {n, uiType, uiSource, uiMatrix, uiNormalise, uiPost});
}

using Effect = NiTextureEffect;

// In these tests Effect(...) calls the fixture's method, while Effect:: means the alias above: a
// name in front of :: is looked up among types and namespaces only, so the method does not hide
// it.
TEST_F(TextureStages, EffectCombinationsGiveTheirStagePrograms) {
  constexpr u32 P = GX_TEVPREV, R0 = GX_TEVREG0, R1 = GX_TEVREG1, N = GX_TEXCOORD_NULL, NM = GX_TEXMAP_NULL;
  constexpr u32 Z = GX_CC_ZERO, AZ = GX_CA_ZERO, S1 = GX_CS_SCALE_1;
  // The base stage is the same in all cases that have one except for its output. It is R0 when
  // projected lights have to multiply by the base, and P otherwise.
  const auto kModulateBase = [](u32 uiOut) {
    return Stage(0, 0, 0, {Z, GX_CC_TEXC, GX_CC_RASC, Z}, {AZ, GX_CA_TEXA, GX_CA_RASA, AZ}, S1, uiOut);
  };
  struct Case {
    const char* m_pcName;
    std::vector<u32> m_auiSlots;  // maps with a texture (modulate)
    u32 m_uiSets;
    // A function and not a ready list, because the table is built before any case runs. Effects
    // made at that point would all end up in one state; this way each row files its own just
    // before Program.
    std::function<void()> m_kEffects;
    std::vector<std::string> m_kProgram;
  };
  const Case akCases[] = {
      // base x (light 1 + light 2 + dark).
      {"base, two projected lights and a dark map", {Prop::BASE_INDEX, Prop::DARK_INDEX}, 1,
       [&] {
         // Effects of one kind take their stages and matrices in turn: the first light gets
         // generator 1 with GX_TEXMTX0, the second generator 2 with GX_TEXMTX1. The first light's
         // stage starts the sum and the later ones add CPREV. A base of 200 with light texels 100
         // and 50 and a dark texel of 25 gives 200 * 175 / 255, about 137.
         Effect(Effect::PROJECTED_LIGHT, Effect::WORLD_PARALLEL);
         Effect(Effect::PROJECTED_LIGHT, Effect::WORLD_PARALLEL);
       },
       Join({{Gen(0, 0)}, kModulateBase(R0),
             {EffectGen(1, GX_TG_MTX2x4, GX_TG_POS, GX_TEXMTX0)},
             Stage(1, 1, 1, {Z, GX_CC_TEXC, GX_CC_C0, Z}, {AZ, GX_CA_TEXA, GX_CA_A0, AZ}, S1, P),
             {EffectGen(2, GX_TG_MTX2x4, GX_TG_POS, GX_TEXMTX1)},
             Stage(2, 2, 2, {Z, GX_CC_TEXC, GX_CC_C0, GX_CC_CPREV}, {AZ, GX_CA_TEXA, GX_CA_A0, GX_CA_APREV}, S1, P),
             {Gen(3, 0)},
             Stage(3, 3, 3, {Z, GX_CC_TEXC, GX_CC_C0, GX_CC_CPREV}, {AZ, GX_CA_TEXA, GX_CA_A0, GX_CA_APREV}, S1, P),
             {L("GXSetNumTevStages", {4}), L("GXSetNumTexGens", {4})}})},
      // No coordinates: no map stages; the effects still apply.
      {"no coordinates, a perspective light and a shadow", {Prop::BASE_INDEX, Prop::DETAIL_INDEX}, 0,
       [&] {
         // The perspective effect needs a 3 x 4 generator, as its third coordinate is the divisor
         // of the other two. The parallel shadow has no divide and makes do with 2 x 4.
         Effect(Effect::PROJECTED_LIGHT, Effect::WORLD_PERSPECTIVE);
         Effect(Effect::PROJECTED_SHADOW, Effect::WORLD_PARALLEL);
       },
       Join({Stage(0, N, NM, {Z, Z, Z, GX_CC_RASC}, {AZ, AZ, AZ, GX_CA_RASA}, S1, R0),
             {EffectGen(0, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0)},
             Stage(1, 0, 0, {GX_CC_TEXC, Z, Z, Z}, {AZ, AZ, AZ, AZ}, S1, P),
             {EffectGen(1, GX_TG_MTX2x4, GX_TG_POS, GX_TEXMTX1)},
             Stage(2, 1, 1, {Z, GX_CC_TEXC, GX_CC_CPREV, Z}, {AZ, GX_CA_TEXA, GX_CA_APREV, AZ}, S1, P),
             {L("GXSetNumTevStages", {3}), L("GXSetNumTexGens", {2})}})},
      // Reflection vectors through post-transform 0; the gloss map in
      // register 1 masks the environment.
      {"sphere-map environment with a gloss map", {Prop::BASE_INDEX, Prop::GLOSS_INDEX}, 1,
       [&] { Effect(Effect::ENVIRONMENT_MAP, Effect::SPHERE_MAP); },
       Join({{Gen(0, 0)}, kModulateBase(P), {Gen(1, 0)},
             Stage(1, 1, 1, {Z, Z, Z, GX_CC_TEXC}, {AZ, AZ, AZ, GX_CA_APREV}, S1, R1),
             {EffectGen(2, GX_TG_MTX3x4, GX_TG_BINRM, GX_IDENTITY, 1, GX_PTTEXMTX0)},
             Stage(2, 2, 2, {Z, GX_CC_TEXC, GX_CC_C1, GX_CC_CPREV}, {AZ, GX_CA_TEXA, GX_CA_A1, GX_CA_APREV}, S1, P),
             {L("GXSetNumTevStages", {3}), L("GXSetNumTexGens", {3})}})},
      {"environment without gloss adds its texture", {Prop::BASE_INDEX}, 1,
       [&] { Effect(Effect::ENVIRONMENT_MAP, Effect::WORLD_PARALLEL); },
       Join({{Gen(0, 0)}, kModulateBase(P), {EffectGen(1, GX_TG_MTX2x4, GX_TG_POS, GX_TEXMTX0)},
             Stage(1, 1, 1, {GX_CC_TEXC, Z, Z, GX_CC_CPREV}, {AZ, AZ, AZ, GX_CA_APREV}, S1, P),
             {L("GXSetNumTevStages", {2}), L("GXSetNumTexGens", {2})}})},
      {"a bump map without environment or bump light adds no stage", {Prop::BASE_INDEX, Prop::BUMP_INDEX}, 1, [] {},
       Join({{Gen(0, 0)}, kModulateBase(P), {L("GXSetNumTevStages", {1}), L("GXSetNumTexGens", {1})}})},
      // The shadow darkens, the fog map lies over everything as a decal.
      {"a projected shadow and a fog map", {Prop::BASE_INDEX}, 1,
       [&] {
         // The fog map is filed first and still comes out last. The order of the stages follows
         // the kind of effect, which matters here: a shadow applied after the fog would darken the
         // fog too.
         Effect(Effect::FOG_MAP, Effect::WORLD_PARALLEL);
         Effect(Effect::PROJECTED_SHADOW, Effect::WORLD_PARALLEL);
       },
       Join({{Gen(0, 0)}, kModulateBase(P), {EffectGen(1, GX_TG_MTX2x4, GX_TG_POS, GX_TEXMTX0)},
             Stage(1, 1, 1, {Z, GX_CC_TEXC, GX_CC_CPREV, Z}, {AZ, GX_CA_TEXA, GX_CA_APREV, AZ}, S1, P),
             {EffectGen(2, GX_TG_MTX2x4, GX_TG_POS, GX_TEXMTX1)},
             Stage(2, 2, 2, {GX_CC_CPREV, GX_CC_TEXC, GX_CC_TEXA, Z}, {AZ, AZ, AZ, GX_CA_APREV}, S1, P),
             {L("GXSetNumTevStages", {3}), L("GXSetNumTexGens", {3})}})},
      // Switched off, without renderer data (effects never make it), and a
      // cube map: none of them is used.
      {"effects that cannot be used", {Prop::BASE_INDEX}, 1,
       [&] {
         Effect(Effect::PROJECTED_LIGHT, Effect::WORLD_PARALLEL)->SetSwitch(false);
         Effect(Effect::PROJECTED_LIGHT, Effect::WORLD_PARALLEL, false);
         Effect(Effect::ENVIRONMENT_MAP, Effect::SPECULAR_CUBE_MAP);
       },
       Join({{Gen(0, 0)}, kModulateBase(P), {L("GXSetNumTevStages", {1}), L("GXSetNumTexGens", {1})}})},
  };
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.m_pcName);
    // Without this the effects of the earlier rows would still be applied in this one.
    m_spEffects = nullptr;
    kCase.m_kEffects();
    auto* pkProperty = MAVO_NEW Prop;
    for (u32 uiSlot : kCase.m_auiSlots) {
      // The bump slot needs the derived map type, which carries the bump matrix. A plain Map there
      // would have no such fields.
      if (uiSlot == Prop::BUMP_INDEX) {
        pkProperty->SetMap(uiSlot, MAVO_NEW NiTexturingPropertyBumpMap(Texture()));
      } else {
        pkProperty->SetMap(uiSlot, MAVO_NEW Map(Texture()));
      }
    }
    EXPECT_EQ(Program(pkProperty, kCase.m_uiSets), kCase.m_kProgram);
    // The expected value comes from the row's name. A new sphere-map row has to have "sphere" in
    // its name, and no other row may.
    const bool bSphere = std::string(kCase.m_pcName).find("sphere") != std::string::npos;
    EXPECT_EQ(m_pkStages->NeedsReflectionVectors(), bSphere ? 1u : 0u);
    // No row wants tangent frames, the one with a bump map included, since ms_uiBumpLight is 0
    // throughout this test.
    EXPECT_EQ(m_pkStages->NeedsTangentFrames(), 0u);
  }
}

TEST_F(TextureStages, EffectMatricesProjectModelPositions) {
  // The quad's placement: scale 2, then moved by (1, 2, 3).
  f32(&afModel)[3][4] = m_pkStages->GetModelToWorld();
  // Written straight into the pipeline's own matrix through the reference, in place of the
  // transform that drawing a shape would supply. The last column is the translation.
  const f32 aafModel[3][4] = {{2, 0, 0, 1}, {0, 2, 0, 2}, {0, 0, 2, 3}};
  std::memcpy(afModel, aafModel, sizeof(aafModel));
  NiTextureEffect* pkParallel = Effect(Effect::PROJECTED_LIGHT, Effect::WORLD_PARALLEL);
  NiTextureEffect* pkPerspective = Effect(Effect::PROJECTED_SHADOW, Effect::WORLD_PERSPECTIVE);
  Effect(Effect::ENVIRONMENT_MAP, Effect::SPHERE_MAP);
  // World to texture: s = 0.5 x + 0.25, t = 0.5 y - 0.5, q = z + 1.
  for (NiTextureEffect* pkEffect : {pkParallel, pkPerspective}) {
    // The effect already derived its world projection when it was made, so changing the model
    // fields alone would have no effect. The call after them derives it again.
    pkEffect->m_kModelProjMat = NiMatrix3(0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 1);
    pkEffect->m_kModelProjTrans = NiPoint3(0.25f, -0.5f, 1.0f);
    pkEffect->UpdateWorldProjection();
  }
  Settle();  // the processor passes the warm-up frames' breakpoints
  Program(MAVO_NEW Prop, 0);
  // The matrices reach the host's state only when the queued commands have been processed. Reading
  // before that could show older values.
  HostGXWaitIdle();
  const GXTexGenState& kGen = GXHostTexGenState();
  // E x M: the parallel one loses its third row.
  const f32 aafParallel[3][4] = {{1, 0, 0, 0.75f}, {0, 1, 0, 0.5f}, {0, 0, 0, 0}};
  // Each row puts the world position 2p + (1, 2, 3) into the projection. For s that is 0.5 * (2x +
  // 1) + 0.25 = x + 0.75, for t 0.5 * (2y + 2) - 0.5 = y + 0.5, and for q (2z + 3) + 1 = 2z + 4.
  // All the numbers are exact in binary, so the comparison below needs no tolerance.
  const f32 aafPerspective[3][4] = {{1, 0, 0, 0.75f}, {0, 1, 0, 0.5f}, {0, 0, 2, 4}};
  // The sphere map's post-transform: its projection with q = 1.
  const f32 aafSphere[3][4] = {{0, 0, 0.5f, 0.5f}, {0, -0.5f, 0, 0.5f}, {0, 0, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      // The parallel projection is used as a 2 x 4 matrix, so only its first two rows are
      // compared.
      if (i < 2) {
        EXPECT_EQ(kGen.texMtx[0][i][j], aafParallel[i][j]) << i << "," << j;
      }
      EXPECT_EQ(kGen.texMtx[1][i][j], aafPerspective[i][j]) << i << "," << j;
      EXPECT_EQ(kGen.postMtx[0][i][j], aafSphere[i][j]) << i << "," << j;
    }
  }
}

TEST_F(TextureStages, TheBumpMapWarpsTheEnvironmentUntilAnObjectWithoutIt) {
  Effect(Effect::ENVIRONMENT_MAP, Effect::WORLD_PARALLEL);
  auto* pkBump = MAVO_NEW NiTexturingPropertyBumpMap(Texture());
  // Four different values, one of them negative, so that a swapped row or column or a lost sign
  // would show in the recorded GXSetIndTexMtx line: row 0 is 0.25, 0.5, 0 and row 1 is -0.5, 0.75,
  // 0.
  pkBump->m_fBumpMat00 = 0.25f;
  pkBump->m_fBumpMat01 = 0.5f;
  pkBump->m_fBumpMat10 = -0.5f;
  pkBump->m_fBumpMat11 = 0.75f;
  // Held by a reference of the test's own, because the same property is changed and applied again
  // further down.
  NiRefPtr<Prop> spWarped = MAVO_NEW Prop;
  spWarped->SetMap(Prop::BASE_INDEX, MAVO_NEW Map(Texture()));
  spWarped->SetMap(Prop::BUMP_INDEX, pkBump);
  constexpr u32 Z = GX_CC_ZERO, AZ = GX_CA_ZERO;
  const std::initializer_list<const char*> kIndirect = {"GXSetIndTexMtx",        "GXSetIndTexOrder",
                                                        "GXSetIndTexCoordScale", "GXSetTevIndirect",
                                                        "GXSetNumIndStages",     "GXSetTevDirect"};
  const auto kBase = [&](u32 uiOut) {
    return Stage(0, 0, 0, {Z, GX_CC_TEXC, GX_CC_RASC, Z}, {AZ, GX_CA_TEXA, GX_CA_RASA, AZ}, GX_CS_SCALE_1, uiOut);
  };
  // Stage and map numbers are separate parameters because they drift apart here. The bump map
  // takes a texture and a coordinate but no stage of its own, so stage 1 reads map 2.
  const auto kEnvironment = [&](u32 s, u32 n) {
    return Stage(s, n, n, {GX_CC_TEXC, Z, Z, GX_CC_CPREV}, {AZ, AZ, AZ, GX_CA_APREV}, GX_CS_SCALE_1, GX_TEVPREV);
  };
  // The bump map takes map and coordinate 1 as the indirect texture; the
  // environment's stage 1 reads map 2 through it.
  EXPECT_EQ(Program(spWarped, 1, kIndirect),
            Join({{Gen(0, 0)},
                  kBase(GX_TEVPREV),
                  {Gen(1, 0), EffectGen(2, GX_TG_MTX2x4, GX_TG_POS, GX_TEXMTX0),
                   "GXSetIndTexMtx(1, 0.25, 0.5, 0, -0.5, 0.75, 0, 0)", "GXSetIndTexOrder(0, 1, 1)",
                   "GXSetIndTexCoordScale(0, 0, 0)", "GXSetTevIndirect(1, 0, 0, 7, 1, 0, 0, 0, 0, 0)"},
                  kEnvironment(1, 2),
                  {L("GXSetNumTevStages", {2}), L("GXSetNumTexGens", {3}), L("GXSetNumIndStages", {1})}}));
  EXPECT_TRUE(m_pkStages->IsIndirectEnabled());

  // The next object warps stage 2: stage 1 goes back to direct texturing.
  spWarped->SetMap(Prop::DETAIL_INDEX, MAVO_NEW Map(Texture()));
  const std::vector<std::string> kSecond = Program(spWarped, 1, {"GXSetTevIndirect", "GXSetTevDirect"});
  // Calls reads the recording Program has just made. The indirect setting of a stage persists from
  // object to object, so moving it takes two calls: one for the new stage 2 and one that puts
  // stage 1 back. Without the second, the detail layer now in stage 1 would be warped as well.
  EXPECT_EQ(Calls({"GXSetTevIndirect", "GXSetTevDirect", "GXSetNumIndStages"}),
            (std::vector<std::string>{"GXSetTevIndirect(2, 0, 0, 7, 1, 0, 0, 0, 0, 0)", "GXSetTevDirect(1)",
                                      "GXSetNumIndStages(1)"}));
  EXPECT_EQ(m_pkStages->GetIndirectTevStage(), 2u);

  // An object without the environment switches the indirect stage off.
  m_spEffects = nullptr;
  // The property still has its bump map, but there is no environment to warp. The indirect stage
  // is switched off and stage 2, the last one to use it, is set back to direct.
  Program(spWarped, 1);
  EXPECT_EQ(Calls({"GXSetTevIndirect", "GXSetTevDirect", "GXSetNumIndStages"}),
            (std::vector<std::string>{"GXSetNumIndStages(0)", "GXSetTevDirect(2)"}));
  EXPECT_FALSE(m_pkStages->IsIndirectEnabled());
}

TEST_F(TextureStages, TheEmbossPairUnderEachBumpLight) {
  constexpr u32 Z = GX_CC_ZERO, AZ = GX_CA_ZERO;
  NiRefPtr<Prop> spProperty = MAVO_NEW Prop;
  spProperty->SetMap(Prop::BASE_INDEX, MAVO_NEW Map(Texture()));
  spProperty->SetMap(Prop::BUMP_INDEX, MAVO_NEW NiTexturingPropertyBumpMap(Texture()));
  // Nothing follows the pair.
  spProperty->SetMap(Prop::GLOW_INDEX, MAVO_NEW Map(Texture()));
  // The fog map and the glow map would each add a stage to an ordinary program. The expected lines
  // below end at three stages, which shows that neither is applied next to the emboss pair.
  Effect(Effect::FOG_MAP, Effect::WORLD_PARALLEL);
  struct Case {
    // A mask with one bit per light. The bit's position selects the bump generator, so 0x40, bit
    // 6, gives GX_TG_BUMP6. The constant colour is the brightness times 128: 0.75 gives 96.
    u32 m_uiLight;
    f32 m_fBrightness;
    u32 m_uiBumpType;
    u8 m_ucK;
  } akCases[] = {
      {0x01, 1.0f, GX_TG_BUMP0, 128}, {0x02, 0.5f, GX_TG_BUMP1, 64},
      {0x40, 0.25f, GX_TG_BUMP6, 32}, {0x80, 0.75f, GX_TG_BUMP7, 96},  // the light made from point and spot lights
      {0x03, 1.0f, GX_TG_BUMP0, 128},                                  // not one light: bump 0
  };
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.m_uiLight);
    // These static fields are the pipeline's input from the lighting side. No light is set up in
    // this test, so they are filled by hand for each row.
    NiConsoleLightState::ms_uiBumpLight = kCase.m_uiLight;
    NiConsoleLightState::ms_fBumpBrightness = kCase.m_fBrightness;
    NiConsoleLightState::ms_afBumpLightPosition[0] = 1.0f;
    const std::vector<std::string> kProgram =
        Program(spProperty, 1,
                {"GXSetTevAlphaOp", "GXSetTevKColor", "GXSetTevKColorSel", "GXSetTevSwapMode", "GXLoadLightObjImm"});
    const std::string kK = std::to_string(kCase.m_ucK);
    // The brightness goes into all four components of constant colour 0, which both stages then
    // select.
    std::vector<std::string> kWant = {"GXSetTevKColor(0, {" + kK + ", " + kK + ", " + kK + ", " + kK + "})"};
    for (u32 s = 1; s <= 2; ++s) {
      // Both stages read the bump map, at coordinates 1 and 2, and together add the height
      // difference. The first leaves clamping off, because its sum may pass 255. With a base of
      // 160, a constant of 128 and equal heights of 255, it reaches 160 + 128 + 128 = 416, and the
      // second takes 256 off again, back to 160. Clamped at 255, flat ground would come out black.
      const std::vector<std::string> kStage = {
          L("GXSetTevOrder", {s, s, 1, GX_COLOR0A0}),
          L("GXSetTevKColorSel", {s, GX_TEV_KCSEL_K0}),
          L("GXSetTevSwapMode", {s, GX_TEV_SWAP0, GX_TEV_SWAP1}),
          L("GXSetTevColorIn", {s, Z, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV}),
          L("GXSetTevAlphaIn", {s, AZ, AZ, AZ, GX_CA_APREV}),
          s == 1 ? L("GXSetTevColorOp", {s, GX_TEV_ADD, GX_TB_ADDHALF, GX_CS_SCALE_1, 0, GX_TEVPREV})
                 : L("GXSetTevColorOp", {s, GX_TEV_SUB, GX_TB_SUBHALF, GX_CS_SCALE_1, 1, GX_TEVPREV}),
          L("GXSetTevAlphaOp", {s, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV})};
      kWant.insert(kWant.end(), kStage.begin(), kStage.end());
    }
    kWant.push_back(L("GXSetNumTevStages", {3}));
    kWant.push_back(L("GXSetNumTexGens", {3}));
    // After the base stage: the bump map's own coordinates, then the same
    // shifted towards the light.
    const auto itFirst = std::find(kProgram.begin(), kProgram.end(), Gen(1, 0));
    // Fatal, since the iterator is moved on and dereferenced below.
    ASSERT_NE(itFirst, kProgram.end());
    // The synthetic light is loaded into light 7 first.
    const std::vector<std::string> kLight =
        kCase.m_uiLight == 0x80 ? std::vector<std::string>{"GXLoadLightObjImm(128)"} : std::vector<std::string>{};
    EXPECT_EQ(GXRecorderLinesOf("GXLoadLightObjImm"), kLight);
    // The light load, where there is one, stands between the two generators, so the shifted
    // generator is one line further on in the 0x80 row.
    const auto itShifted = itFirst + 1 + std::ptrdiff_t(kLight.size());
    ASSERT_NE(itShifted, kProgram.end());
    // A bump generator takes another generator's output as its source, here coordinate 1, so that
    // one has to be set up before it.
    EXPECT_EQ(*itShifted, EffectGen(2, kCase.m_uiBumpType, GX_TG_TEXCOORD1, GX_IDENTITY));
    EXPECT_EQ(std::vector<std::string>(itShifted + 1, kProgram.end()), kWant);
    // Shifting the coordinates towards the light needs the tangent directions at each vertex, so
    // the geometry has to supply them for this object.
    EXPECT_EQ(m_pkStages->NeedsTangentFrames(), 1u);
    EXPECT_EQ(m_pkStages->GetBumpScale(), 0.25f);  // 1 / max(4, 4)
    if (kCase.m_uiLight == 0x80) {
      // The light is read from the host's vertex unit, so the queued commands have to be processed
      // first. The 1.0 is the x position stored in ms_afBumpLightPosition above.
      Settle();
      HostGXWaitIdle();
      EXPECT_EQ(GXVertexUnit().lights[7].px, 1.0f);
    }
  }

  // With an active environment there is no emboss: the bump map warps it.
  NiConsoleLightState::ms_uiBumpLight = 0x01;
  // Added to the state that already holds the fog map. The bump light is set and the bump map
  // present, so the environment alone decides that the pair is left out.
  Effect(Effect::ENVIRONMENT_MAP, Effect::WORLD_PARALLEL);
  Program(spProperty, 1);
  EXPECT_EQ(GXRecorderLinesOf("GXSetTevKColor").size(), 0u);
  EXPECT_EQ(m_pkStages->NeedsTangentFrames(), 0u);
}

TEST_F(TextureStages, LimitsOfEffectsTexturesAndTheExtraLayers) {
  // Nine projected lights over four map layers: eight effects, twelve
  // stages, eight textures; the stages after the eighth texture pass the
  // previous result.
  NiRefPtr<Prop> spFull = MAVO_NEW Prop;
  for (u32 uiSlot : {Prop::BASE_INDEX, Prop::DARK_INDEX, Prop::DETAIL_INDEX, Prop::DECAL_BASE}) {
    spFull->SetMap(uiSlot, MAVO_NEW Map(Texture()));
  }
  // The ninth light is dropped by the limit on effects, not by the one on textures, which is
  // reached earlier.
  for (u32 i = 0; i < 9; ++i) Effect(Effect::PROJECTED_LIGHT, Effect::WORLD_PARALLEL);
  Program(spFull, 1);
  EXPECT_EQ(m_pkStages->GetProjectedLightCount(), 8u);
  // One base, eight lights and the dark, detail and decal maps make 1 + 8 + 3 = 12 stages, though
  // only the first eight can have a texture and a generator.
  EXPECT_EQ(GXRecorderLinesOf("GXSetNumTevStages"), (std::vector<std::string>{"GXSetNumTevStages(12)"}));
  EXPECT_EQ(GXRecorderLinesOf("GXSetNumTexGens"), (std::vector<std::string>{"GXSetNumTexGens(8)"}));
  const std::vector<std::string> kOrders = GXRecorderLinesOf("GXSetTevOrder");
  ASSERT_EQ(kOrders.size(), 12u);
  // A stage without a texture must still hand CPREV on unchanged. With the texture as an input but
  // no map bound, it would spoil the result of the stages before it.
  for (u32 s = 8; s < 12; ++s) {
    EXPECT_EQ(kOrders[s], L("GXSetTevOrder", {s, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0}));
    EXPECT_EQ(GXRecorderLinesOf("GXSetTevColorIn")[s],
              L("GXSetTevColorIn", {s, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV}));
  }

  // Gloss and bump layers come only while at most six textures are bound
  // (base, dark, decal and the projected lights before them).
  struct Case {
    // The count before the extra layers is 3 maps plus the lights. Two lights make 5, so bump and
    // gloss both fit; three make 6, so bump fits and gloss would be one too many; four make 7 and
    // neither is taken. That leaves room for the environment as the eighth texture in each row.
    u32 m_uiLights;
    u32 m_uiIndirect, m_uiGloss;
  } akCases[] = {{2, 1, 1}, {3, 1, 0}, {4, 0, 0}};
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.m_uiLights);
    m_spEffects = nullptr;
    Effect(Effect::ENVIRONMENT_MAP, Effect::WORLD_PARALLEL);
    for (u32 i = 0; i < kCase.m_uiLights; ++i) Effect(Effect::PROJECTED_LIGHT, Effect::WORLD_PARALLEL);
    NiRefPtr<Prop> spProperty = MAVO_NEW Prop;
    for (u32 uiSlot : {Prop::BASE_INDEX, Prop::DARK_INDEX, Prop::DECAL_BASE, Prop::GLOSS_INDEX}) {
      spProperty->SetMap(uiSlot, MAVO_NEW Map(Texture()));
    }
    spProperty->SetMap(Prop::BUMP_INDEX, MAVO_NEW NiTexturingPropertyBumpMap(Texture()));
    Program(spProperty, 1);
    EXPECT_EQ(GXRecorderLinesOf("GXSetIndTexOrder").size(), kCase.m_uiIndirect);
    // The gloss stage writes register 1.
    const std::vector<std::string> kOps = GXRecorderLinesOf("GXSetTevColorOp");
    // The output register is the last argument of the line, so ", 2)" with the closing parenthesis
    // matches only there. The value 2 is GX_TEVREG1, which among these stages only the gloss layer
    // writes.
    EXPECT_EQ(u32(std::count_if(kOps.begin(), kOps.end(),
                                [](const std::string& kLine) { return kLine.find(", 2)") != std::string::npos; })),
              kCase.m_uiGloss);
    // Three maps, the lights, the gloss stage if there is one, and the environment. The bump map
    // is left out of the sum, as it uses no stage of its own.
    const u32 uiStages = 3 + kCase.m_uiLights + kCase.m_uiGloss + 1;
    EXPECT_EQ(GXRecorderLinesOf("GXSetNumTevStages"), (std::vector<std::string>{L("GXSetNumTevStages", {uiStages})}));
    // The environment's stage still has its texture, the eighth.
    EXPECT_EQ(GXRecorderLinesOf("GXSetTevOrder").back(), L("GXSetTevOrder", {uiStages - 1, 7, 7, GX_COLOR0A0}));
  }
}

TEST_F(TextureStages, AnEffectsPaletteAndAMapsPaletteTakeDifferentNames) {
  NiPaletteEntry akEntries[256] = {};
  auto Palettised = [&] {
    auto* pkPixels = MAVO_NEW NiPixelData(8, 4, NiPixelFormatDesc::PAL8, 1);
    pkPixels->SetPalette(MAVO_NEW NiPalette(akEntries, false));
    // The list keeps the reference, so the raw pointer returned stays valid for the rest of the
    // test.
    m_akTextures.emplace_back(NiSourceTexture::CreateFromPixelData(pkPixels));
    return m_akTextures.back().Get();
  };
  NiTextureEffect* pkLight = Effect(Effect::PROJECTED_LIGHT, Effect::WORLD_PARALLEL);
  NiSourceTexture* pkLightTexture = Palettised();
  // Precached by hand like the texture Effect made at first, because the pipeline skips an effect
  // whose texture has no renderer data. The effect's original texture is replaced on the next
  // line.
  ASSERT_TRUE(m_spRenderer->PrecacheTexture(pkLightTexture));
  pkLight->SetTexture(pkLightTexture);
  auto* pkProperty = MAVO_NEW Prop;
  pkProperty->SetMap(Prop::BASE_INDEX, MAVO_NEW Map(Palettised()));
  Program(pkProperty, 1);
  const std::vector<std::string> kLoads = GXRecorderLinesOf("GXLoadTlut");
  ASSERT_EQ(kLoads.size(), 2u);
  // Base first (name 1, after the effect's), then the light (name 0).
  EXPECT_EQ(kLoads[0].substr(kLoads[0].rfind(',')), ", 1)");
  EXPECT_EQ(kLoads[1].substr(kLoads[1].rfind(',')), ", 0)");
}

// ---- Rendered scenes ---------------------------------------------------------

// A texture of side n whose texels follow f(x, y, rgba).
template <class F>
NiSourceTexture* PatternTexture(u32 uiSide, F kTexel) {
  auto* pkPixels = MAVO_NEW NiPixelData(uiSide, uiSide, NiPixelFormatDesc::RGBA32, 1);
  // Four bytes per texel, row after row, with no gap between rows. The pointer moves on in the
  // inner loop's header and so runs through the whole image in step with x and y.
  u8* pucOut = pkPixels->GetBuffer();
  for (u32 y = 0; y < uiSide; ++y) {
    for (u32 x = 0; x < uiSide; ++x, pucOut += 4) kTexel(x, y, pucOut);
  }
  return NiSourceTexture::CreateFromPixelData(pkPixels);
}

// Keeps the low byte of each value. The patterns in this file stay within 0 to 255, and a larger
// value would wrap and not saturate.
void SetTexel(u8* p, u32 r, u32 g, u32 b, u32 a) {
  p[0] = u8(r);
  p[1] = u8(g);
  p[2] = u8(b);
  p[3] = u8(a);
}

// Textured quads seen by a camera: a 3 x 3 quad facing the camera at
// (0, 0, 5), lit by a white directional light from the upper left front.
class TexturedScenes : public TextureStages {
 protected:
  void SetUp() override {
    TextureStages::SetUp();
    Settle();
    m_spCamera = MAVO_NEW CMAVONiCamera;
    m_spCamera->SetRenderer(m_spRenderer);
    // The first column of the matrix is the viewing direction, here (0, 0, -1), the second is up
    // and the third is right, so x grows to the right on screen and y upwards. The light in Scene
    // takes its direction from the first column in the same way.
    m_spCamera->SetRotate(NiMatrix3(0, 0, 1, 0, 1, 0, -1, 0, 0));
    m_spCamera->SetTranslate(NiPoint3(0, 0, 5));
    // Half a unit to each side and 0.375 up and down at distance 1. At the quad's distance of 5
    // the view is 2.5 and 1.875 to each side, the numbers At divides by.
    m_spCamera->SetViewFrustum(NiCameraFrustum(-0.5f, 0.5f, 0.375f, -0.375f, 1.0f, 50.0f));
    m_spCamera->SetViewPort(NiRect(0, 1, 1, 0));
    m_spCamera->Update(0.0f);
  }
  void TearDown() override {
    // The camera was given the renderer and the scene, so it goes before the base fixture is taken
    // down.
    m_spCamera = nullptr;
    TextureStages::TearDown();
  }

  // The scene root: the light, and the quad (normals, one coordinate set)
  // with the texturing property.
  NiNode* Scene(Prop* pkTexturing, NiTriShape** ppkShape = nullptr) {
    // The root comes back without a reference, so the caller has to put it into a NiRefPtr, which
    // then keeps the light and the shape alive too.
    auto* pkRoot = MAVO_NEW NiNode;
    auto* pkLight = MAVO_NEW NiDirectionalLight;
    pkLight->SetRotate(NiMatrix3(0.6f, 0, 0.8f, 0, 1, 0, -0.8f, 0, 0.6f));  // towards (0.6, 0, -0.8)
    pkLight->SetAmbientColor(NiColor(0.2f, 0.2f, 0.2f));
    pkLight->SetDiffuseColor(NiColor(1, 1, 1));
    // The light is both a child, so that Update reaches it, and an attached effect, so that it
    // lights what is below the root. SceneEffect does the same for texture effects.
    pkRoot->AddChild(pkLight);
    pkRoot->AttachEffect(pkLight);
    auto* pkShape = MAVO_NEW NiTriShape(drawtest::QuadShape({true, false, 1}));
    // The unit quad, scaled by 3 and moved by -1.5, covers -1.5 to 1.5 in x and y at z = 0. At
    // relies on exactly this placement.
    pkShape->SetScale(3.0f);
    pkShape->SetTranslate(NiPoint3(-1.5f, -1.5f, 0));
    pkShape->GetPropertyList().AddHead(pkTexturing);
    pkRoot->AddChild(pkShape);
    // A borrowed pointer for callers that want to move the quad. It lasts as long as the root
    // does.
    if (ppkShape != nullptr) *ppkShape = pkShape;
    return pkRoot;
  }

  // A bilinear texture effect of the scene (its texture precached, as
  // effects never make texture data).
  NiTextureEffect* SceneEffect(NiNode* pkRoot, u32 uiMode, u32 uiCoords, NiSourceTexture* pkTexture) {
    auto* pkEffect = MAVO_NEW NiTextureEffect;
    pkEffect->m_eTextureMode = uiMode;
    pkEffect->m_eCoordMode = uiCoords;
    pkEffect->m_eFilter = Map::FILTER_BILERP;
    // The reference is taken before the texture is used, so the fixture keeps it alive until
    // TearDown. Unlike Effect, this method does not derive the world projection: the caller can
    // still set the matrix on the returned effect, as long as that happens before Render updates
    // the scene.
    m_akTextures.emplace_back(pkTexture);
    EXPECT_TRUE(m_spRenderer->PrecacheTexture(pkTexture));
    pkEffect->SetTexture(pkTexture);
    pkRoot->AddChild(pkEffect);
    pkRoot->AttachEffect(pkEffect);
    return pkEffect;
  }

  // Renders on black; answers a checksum of the colours and how many
  // pixels are not black.
  u32 Render(NiNode* pkScene, u32& uiDrawn) {
    // Transforms, properties and effects have to be brought up to date before the scene is drawn.
    // Without the two propagate calls, the shape would not see the light and the texture effects
    // attached at the root.
    pkScene->Update(0.0f);
    pkScene->PropagateProperties();
    pkScene->PropagateEffects();
    m_spCamera->SetScene(pkScene);
    m_spRenderer->SetBackgroundColor(NiColor(0, 0, 0));
    m_spRenderer->ClearBuffers(nullptr, 5);
    m_spCamera->RenderScene();
    // The draw calls only queue commands. The frame buffer holds the finished picture once the
    // host has worked through them.
    HostGXWaitIdle();
    const GXEfb& kEfb = GXHostGpuState().efb;
    // The checksum depends on every pixel's colour and on the order of the rows. A change to its
    // constants, to the pixel order or to the packing below would invalidate all the golden values
    // at once.
    u32 uiHash = 2166136261u;
    uiDrawn = 0;
    m_auiFrame.assign(640 * 480, 0);
    for (u32 y = 0; y < 480; ++y) {
      for (u32 x = 0; x < 640; ++x) {
        // The top byte is masked off, so alpha has no part in the checksum and the tests compare
        // against colours packed with alpha 0.
        const u32 uiColor = kEfb.Color(x, y) & 0x00FFFFFFu;
        m_auiFrame[y * 640 + x] = uiColor;
        uiDrawn += uiColor != 0;
        uiHash = (uiHash ^ uiColor) * 16777619u;
      }
    }
    // ZM_DUMP_SCENES=DIR writes each named frame there as a PPM picture,
    // for looking at a golden before its checksum is accepted.
    const char* pcDump = std::getenv("ZM_DUMP_SCENES");
    // Only the golden image cases set m_pcName. The reference render of the plain base and the
    // other scene tests leave it empty and write nothing.
    if (pcDump != nullptr && m_pcName[0] != 0) {
      const std::string kPath = std::string(pcDump) + "/" + m_pcName + ".ppm";
      // If the file cannot be opened, for instance because the directory does not exist, the dump
      // is skipped and the test goes on.
      if (FILE* pkFile = std::fopen(kPath.c_str(), "wb")) {
        std::fprintf(pkFile, "P6 640 480 255\n");
        for (u32 uiColor : m_auiFrame) {
          const u8 aucRGB[3] = {u8(uiColor), u8(uiColor >> 8), u8(uiColor >> 16)};
          std::fwrite(aucRGB, 1, 3, pkFile);
        }
        std::fclose(pkFile);
      }
    }
    // The pixels were copied to m_auiFrame before this, so the checks after Render do not depend
    // on what presenting does to the frame buffer.
    m_spRenderer->PresentFrame();
    rendertest::DrainQueue();
    return uiHash;
  }

  // The colour of the last frame at the quad's point (u, v) (0..1 across
  // it).
  u32 At(f32 u, f32 v) const {
    // Turns u into world x, 3u - 1.5, divides by the half width of the view and scales to pixels.
    // u = 0 gives column 128, 0.5 gives 320 and 1 gives 512. In y the quad reaches from row 48 to
    // row 432, with v = 0 at the bottom because rows count downwards. It holds only for the quad
    // as Scene places it.
    const u32 x = u32(320.0f + (3.0f * u - 1.5f) / 2.5f * 320.0f);
    const u32 y = u32(240.0f - (3.0f * v - 1.5f) / 1.875f * 240.0f);
    return m_auiFrame[y * 640 + x];
  }

  NiRefPtr<CMAVONiCamera> m_spCamera;
  // Names the dump file of the next Render; an empty string means no dump.
  const char* m_pcName = "";
  // Overwritten by each Render, so a test that needs two frames has to copy the first.
  std::vector<u32> m_auiFrame;
};

// Channel 0 is red, in the lowest byte, 1 is green and 2 is blue.
u32 Channel(u32 uiColor, u32 c) { return (uiColor >> (8 * c)) & 0xFF; }

// Each channel of the colour is the reference's times its factor, within
// two levels.
void ExpectScaled(u32 uiColor, u32 uiReference, const f32 (&afFactor)[3]) {
  for (u32 c = 0; c < 3; ++c) {
    // The wanted value is capped at 255, as the last stage clamps its result. A reference of 80
    // with the factor 192 / 255 wants 60.2, so 59 to 62 pass; the margin covers rounding in the
    // stages.
    const f32 fWant = std::min(255.0f, f32(Channel(uiReference, c)) * afFactor[c]);
    EXPECT_NEAR(f32(Channel(uiColor, c)), fWant, 2.0f) << "channel " << c << std::hex << " of " << uiColor;
  }
}

TEST_F(TexturedScenes, GoldenImages) {
  // A base of coloured 2 x 2 blocks and a detail of grey steps around 128.
  auto Base = [] {
    // Red grows with x from 60 to 200, green falls with y from 200 to 95, and blue depends on
    // both. Neighbouring texels therefore differ, and a shifted, mirrored or turned image changes
    // the picture. Texel (1, 1) is (80, 185, 0).
    return PatternTexture(8, [](u32 x, u32 y, u8* p) { SetTexel(p, 60 + x * 20, 200 - y * 15, (x ^ y) * 30, 255); });
  };
  auto Detail = [] {
    return PatternTexture(4, [](u32 x, u32 y, u8* p) { SetTexel(p, 96 + x * 16, 96 + y * 16, 128, 255); });
  };
  // N . L = 0.8, plus ambient 0.2: the lit colour is white.
  struct Case {
    const char* m_pcName;
    // Builds the scene when its row runs, so only one of them exists at a time.
    std::function<NiNode*()> m_kScene;
    u32 m_uiHash;
    // What some pixels must be, against the base alone.
    std::function<void()> m_kCheck;
  };
  // Texel centres of the 8 x 8 base.
  constexpr f32 T1 = 1.5f / 8, T3 = 3.5f / 8, T6 = 6.5f / 8;
  u32 uiBaseAt11 = 0, uiBaseAt33 = 0, uiBaseAt61 = 0, uiBaseAt00 = 0;
  {
    // The plain base is rendered first, because the checks in the table read these colours by
    // reference and compare the layered scenes with them.
    auto* pkProperty = MAVO_NEW Prop;
    pkProperty->SetMap(Prop::BASE_INDEX, MAVO_NEW Map(Base()));
    NiRefPtr<NiNode> spScene = Scene(pkProperty);
    u32 uiDrawn = 0;
    Render(spScene, uiDrawn);
    uiBaseAt11 = At(T1, T1);
    uiBaseAt33 = At(T3, T3);
    uiBaseAt61 = At(T6, T1);
    uiBaseAt00 = At(0.03f, 0.03f);
    // A black reference would let every scaled comparison pass on a black picture.
    EXPECT_NE(uiBaseAt11, 0u);
  }
  // The checksum catches any change in a frame but does not say what the picture shows. The check
  // beside it ties a few pixels to numbers that follow from the layers, so a new checksum cannot
  // simply be accepted for a wrong picture.
  const Case akCases[] = {
      {"modulate with detail",
       [&] {
         auto* pkProperty = MAVO_NEW Prop;
         pkProperty->SetMap(Prop::BASE_INDEX, MAVO_NEW Map(Base()));
         pkProperty->SetMap(Prop::DETAIL_INDEX, MAVO_NEW Map(Detail()));
         return Scene(pkProperty);
       },
       0x989e9dc5u,
       [&] {
         // The point 1.5 / 8 lies in texel 0 of the 4 x 4 detail map, as 4 * 0.1875 = 0.75, and
         // that texel is (96, 96, 128). Doubled, red and green come to about 0.75 of the base,
         // while blue stays practically unchanged.
         ExpectScaled(At(T1, T1), uiBaseAt11, {2 * 96 / 255.0f, 2 * 96 / 255.0f, 2 * 128 / 255.0f});
       }},
      {"decal",
       [&] {
         auto* pkProperty = MAVO_NEW Prop;
         pkProperty->SetMap(Prop::BASE_INDEX, MAVO_NEW Map(Base()));
         // A red cross, transparent elsewhere.
         pkProperty->SetMap(Prop::DECAL_BASE, MAVO_NEW Map(PatternTexture(8, [](u32 x, u32 y, u8* p) {
                              SetTexel(p, 255, 0, 0, x == 3 || y == 4 ? 255 : 0);
                            })));
         return Scene(pkProperty);
       },
       0xde8ed5c5u,
       [&] {
         // Column 3 belongs to the cross, with alpha 255, so the red replaces the base completely.
         // Texel (1, 1) has alpha 0 and must equal the base exactly, without a tolerance.
         EXPECT_EQ(At(T3, T1), GXPackRGBA(255, 0, 0, 0));
         EXPECT_EQ(At(T1, T1), uiBaseAt11);
       }},
      {"projected light",
       [&] {
         auto* pkProperty = MAVO_NEW Prop;
         pkProperty->SetMap(Prop::BASE_INDEX, MAVO_NEW Map(Base()));
         NiNode* pkRoot = Scene(pkProperty);
         // A disc of light over the quad's middle: world x, y in -1.5..1.5
         // map to 0..1.
         NiSourceTexture* pkDisc = PatternTexture(16, [](u32 x, u32 y, u8* p) {
           // The conversion to int comes first, since x and y are unsigned and x - 8 would wrap
           // for the left half. The disc has a radius of 6 texels around texel 8.
           const int dx = int(x) - 8, dy = int(y) - 8;
           const u32 v = dx * dx + dy * dy < 36 ? 255 : 40;
           SetTexel(p, v, v, v, 255);
         });
         NiTextureEffect* pkEffect = SceneEffect(pkRoot, Effect::PROJECTED_LIGHT, Effect::WORLD_PARALLEL, pkDisc);
         pkEffect->m_eClamp = Map::CLAMP_S_CLAMP_T;
         // Set after SceneEffect has attached the effect, which is early enough because Render
         // updates the scene before drawing. x = -1.5 gives -0.5 + 0.5 = 0, and x = 1.5 gives 1.
         pkEffect->m_kModelProjMat = NiMatrix3(1.0f / 3, 0, 0, 0, 1.0f / 3, 0, 0, 0, 0);
         pkEffect->m_kModelProjTrans = NiPoint3(0.5f, 0.5f, 0);
         return pkRoot;
       },
       0x9895665eu,
       [&] {
         // Inside the disc: the lit base; outside: 40 / 255 of it.
         ExpectScaled(At(T3, T3), uiBaseAt33, {1.0f, 1.0f, 1.0f});
         ExpectScaled(At(0.03f, 0.03f), uiBaseAt00, {40 / 255.0f, 40 / 255.0f, 40 / 255.0f});
       }},
      {"environment with gloss",
       [&] {
         auto* pkProperty = MAVO_NEW Prop;
         pkProperty->SetMap(Prop::BASE_INDEX, MAVO_NEW Map(Base()));
         // Glossy on the left half only.
         pkProperty->SetMap(Prop::GLOSS_INDEX, MAVO_NEW Map(PatternTexture(8, [](u32 x, u32, u8* p) {
                              const u32 v = x < 4 ? 160 : 0;
                              SetTexel(p, v, v, v, 255);
                            })));
         NiNode* pkRoot = Scene(pkProperty);
         SceneEffect(pkRoot, Effect::ENVIRONMENT_MAP, Effect::SPHERE_MAP,
                     PatternTexture(16, [](u32 x, u32 y, u8* p) { SetTexel(p, x * 16, 64, y * 16, 255); }));
         return pkRoot;
       },
       0x098199c5u,
       [&] {
         // No gloss on the right: the base alone; the left gains the sky.
         EXPECT_EQ(At(T6, T1), uiBaseAt61);
         for (u32 c = 0; c < 3; ++c) EXPECT_GE(Channel(At(T1, T1), c), Channel(uiBaseAt11, c));
         EXPECT_NE(At(T1, T1), uiBaseAt11);
       }},
      {"emboss",
       [&] {
         auto* pkProperty = MAVO_NEW Prop;
         // A uniform grey base, so that any difference in brightness across the quad comes from
         // the bump map.
         pkProperty->SetMap(Prop::BASE_INDEX,
                            MAVO_NEW Map(PatternTexture(8, [](u32, u32, u8* p) { SetTexel(p, 160, 160, 160, 255); })));
         // Raised squares in a grid.
         pkProperty->SetMap(Prop::BUMP_INDEX,
                            MAVO_NEW NiTexturingPropertyBumpMap(PatternTexture(16, [](u32 x, u32 y, u8* p) {
                              // Texels 2 to 5 and 10 to 13 in each direction are raised, which
                              // gives four squares with flat ground between them. The point (0.03,
                              // 0.03) used below lies in texel 0, on flat ground.
                              const u32 v = (x % 8 >= 2 && x % 8 < 6 && y % 8 >= 2 && y % 8 < 6) ? 255 : 0;
                              SetTexel(p, v, v, v, 255);
                            })));
         return Scene(pkProperty);
       },
       0xdc8220a6u,
       [&] {
         // Flat ground keeps the lit base; the squares' edges towards the
         // light brighten and the far ones go dark.
         const u32 uiFlat = At(0.03f, 0.03f);
         EXPECT_NE(uiFlat, 0u);
         u32 uiBright = 0, uiDark = 0;
         for (u32 i = 0; i < 640 * 480; ++i) {
           const u32 uiColor = m_auiFrame[i];
           // A margin of 20 levels keeps small rounding differences on flat ground from being
           // counted as bright edges.
           uiBright += Channel(uiColor, 0) > Channel(uiFlat, 0) + 20;
           // The background is black too, so only pixels well inside the quad count: rows 61 to
           // 419 and columns 141 to 499, against the quad's 48 to 432 and 128 to 512.
           uiDark += uiColor == 0 && i / 640 > 60 && i / 640 < 420 && i % 640 > 140 && i % 640 < 500;
         }
         EXPECT_GT(uiBright, 5000u);
         EXPECT_GT(uiDark, 5000u);
       }},
  };
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.m_pcName);
    NiRefPtr<NiNode> spScene = kCase.m_kScene();
    m_pcName = kCase.m_pcName;
    u32 uiDrawn = 0;
    const u32 uiHash = Render(spScene, uiDrawn);
    // The quad covers 384 x 384 = 147456 pixels, so this catches a scene that is largely missing,
    // even if a new checksum was taken from it.
    EXPECT_GT(uiDrawn, 100000u);
    // The message prints the actual checksum in hexadecimal, in the form in which the table holds
    // it.
    EXPECT_EQ(uiHash, kCase.m_uiHash) << std::hex << uiHash;
    // The checks read m_auiFrame, so they have to run before the next Render replaces it.
    kCase.m_kCheck();
  }
}

TEST_F(TexturedScenes, ASceneRenderedIntoATargetThenDrawnOnAQuad) {
  NiRefPtr<NiRenderedTexture> spTarget = NiRenderedTexture::Create(128, 128, m_spRenderer);
  ASSERT_NE(spTarget, nullptr);
  auto* pkScene = MAVO_NEW Prop;
  pkScene->SetMap(Prop::BASE_INDEX, MAVO_NEW Map(PatternTexture(8, [](u32 x, u32 y, u8* p) {
                    SetTexel(p, 60 + x * 20, 200 - y * 15, (x ^ y) * 30, 255);
                  })));
  NiRefPtr<NiNode> spScene = Scene(pkScene);
  ASSERT_TRUE(m_spRenderer->SetRenderTarget(spTarget));
  u32 uiDrawn = 0;
  Render(spScene, uiDrawn);
  EXPECT_GT(uiDrawn, 1000u);
  // What the target received: the top left 128 x 128 of the frame.
  std::vector<u32> auiTarget(128 * 128);
  // Copied out because the second Render overwrites m_auiFrame.
  for (u32 y = 0; y < 128; ++y) {
    for (u32 x = 0; x < 128; ++x) auiTarget[y * 128 + x] = m_auiFrame[y * 640 + x];
  }
  // Back to the screen before the target is used as a texture; otherwise the quad would be drawn
  // into the image it is reading.
  ASSERT_TRUE(m_spRenderer->SetRenderTarget(nullptr));

  // On screen, a unit quad covers 128 x 128 pixels (256..383, 176..303); in
  // replace mode it shows the target's texels one to one, its first row at
  // the quad's bottom.
  auto* pkOnQuad = MAVO_NEW Prop;
  // Replace leaves the lit colour out, so the target's texels arrive unchanged and can be compared
  // exactly. Nearest filtering, set below, keeps neighbouring texels from being mixed.
  pkOnQuad->SetApplyMode(Prop::APPLY_REPLACE);
  pkOnQuad->SetMap(Prop::BASE_INDEX, MAVO_NEW Map(spTarget, Map::CLAMP_S_CLAMP_T, Map::FILTER_NEAREST));
  NiTriShape* pkQuad = nullptr;
  NiRefPtr<NiNode> spScreen = Scene(pkOnQuad, &pkQuad);
  // One unit at distance 5 takes 320 / 2.5 = 128 pixels, the size of the target, so each texel
  // falls on one pixel.
  pkQuad->SetScale(1.0f);
  pkQuad->SetTranslate(NiPoint3(-0.5f, -0.5f, 0));
  Render(spScreen, uiDrawn);
  u32 uiWrong = 0;
  for (u32 k = 0; k < 128; ++k) {
    for (u32 i = 0; i < 128; ++i) {
      // k counts screen rows down from the quad's top, while the target's first row lies at the
      // bottom, so screen row 0 of the quad shows target row 127.
      const u32 uiWant = auiTarget[(127 - k) * 128 + i];
      const u32 uiGot = m_auiFrame[(176 + k) * 640 + 256 + i];
      // The count goes up for each wrong pixel, but only the first five are reported one by one,
      // so a completely wrong picture does not flood the log.
      if (uiGot != uiWant && uiWrong++ < 5)
        ADD_FAILURE() << i << "," << k << std::hex << ": " << uiGot << " want " << uiWant;
    }
  }
  EXPECT_EQ(uiWrong, 0u);
  // Around the quad: the black background.
  EXPECT_EQ(m_auiFrame[170 * 640 + 320], 0u);
  EXPECT_EQ(m_auiFrame[240 * 640 + 250], 0u);
}

TEST_F(TexturedScenes, ARebuildThatGrowsTheImageWaitsForTheQueuedFramesDrawingTheOldOne) {
  // Palettised pixels without a palette: the one-texel magenta image.
  NiRefPtr<NiPixelData> spPixels = MAVO_NEW NiPixelData(8, 8, NiPixelFormatDesc::PAL8, 1);
  // Each pixel has index 3, the one palette entry that gets a colour below, so the whole quad
  // changes colour when the palette arrives.
  std::memset(spPixels->GetBuffer(), 3, spPixels->GetTotalSizeInBytes());
  NiRefPtr<NiSourceTexture> spTexture = NiSourceTexture::CreateFromPixelData(spPixels);
  auto* pkProperty = MAVO_NEW Prop;
  pkProperty->SetApplyMode(Prop::APPLY_REPLACE);
  pkProperty->SetMap(Prop::BASE_INDEX, MAVO_NEW Map(spTexture));
  NiRefPtr<NiNode> spScene = Scene(pkProperty);
  u32 uiDrawn = 0;
  Render(spScene, uiDrawn);
  EXPECT_EQ(At(0.5f, 0.5f), GXPackRGBA(255, 0, 255, 0));
  // The data exists only now, since it was the first draw that made it.
  auto* pkData = static_cast<NiConsoleSourceTextureData*>(NiConsoleTextureData::Find(spTexture, m_spRenderer));
  ASSERT_NE(pkData, nullptr);
  const u8* pucOld = pkData->GetImage();
  // A copy of the bytes and not just the pointer, so that the loop below also notices if the old
  // image is overwritten in place while queued frames still draw it.
  const std::vector<u8> aucOld(pucOld, pucOld + pkData->GetImageSize());

  // The palette arrives: the C8 image with its palette is larger.
  NiPaletteEntry akEntries[256] = {};
  akEntries[3] = {10, 200, 30, 255};
  spPixels->SetPalette(MAVO_NEW NiPalette(akEntries, false));
  // Two frames drawing the old image are queued. (A texture made in code
  // is kept, so its draws do not look for changes: each frame's use is
  // checked here, as the draw of a changing texture does.)
  for (u32 i = 0; i < 2; ++i) {
    m_spRenderer->ClearBuffers(nullptr, 5);
    m_spCamera->RenderScene();
    ASSERT_TRUE(pkData->CheckForChange());
    m_spRenderer->PresentFrame();
  }
  EXPECT_TRUE(pkData->IsParked());
  EXPECT_EQ(NiConsoleRenderer::GetParkedTextureCount(), 1u);
  // Frames finish one after another. As long as one is left that draws the old image, the data has
  // to keep both the same pointer and the same contents. The rebuild may happen only once the
  // queue is empty, so nothing is compared after the last wait.
  while (NiConsoleRenderer::GetQueuedFrameCount() != 0) {
    NiConsoleRenderer::WaitForQueuedFrames();
    if (NiConsoleRenderer::GetQueuedFrameCount() != 0) {
      // Fatal, so the bytes at pucOld are not read once the data has moved on to another image.
      ASSERT_EQ(pkData->GetImage(), pucOld);
      ASSERT_TRUE(std::equal(aucOld.begin(), aucOld.end(), pucOld));
    }
  }
  EXPECT_FALSE(pkData->IsParked());
  EXPECT_NE(pkData->GetImage(), pucOld);
  EXPECT_GT(pkData->GetImageSize(), aucOld.size());
  // The old image waits for the frame being built, which may still use it.
  EXPECT_EQ(NiConsoleRenderer::GetRetiringImageCount(), 1u);
  Render(spScene, uiDrawn);
  // Each channel loses its low bits and is widened again by repeating the high ones. Red 10
  // becomes 1 in five bits and 8 again, green 200 becomes 50 in six bits and 203, and blue 30
  // becomes 3 and 24.
  EXPECT_EQ(At(0.5f, 0.5f), GXPackRGBA(8, 203, 24, 0)) << std::hex << At(0.5f, 0.5f);  // RGB565 of the entry
  // A second frame is needed before the old image can be released. After it the count of retiring
  // images has to be back to zero, or each rebuild would leave an image behind.
  Render(spScene, uiDrawn);
  EXPECT_EQ(NiConsoleRenderer::GetRetiringImageCount(), 0u);
}

}  // namespace
