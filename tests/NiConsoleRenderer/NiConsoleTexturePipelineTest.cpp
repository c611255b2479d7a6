// The texture stages of the map layers: the recorded TEV program of each
// combination of texturing property and coordinates, the filter table, the
// limits and the screen-texture stage.
#include <algorithm>
#include <string>
#include <vector>

#include "NiConsoleRenderer/NiConsoleTextureData.h"
#include "NiMain/NiPalette.h"
#include "NiConsoleRenderer/NiConsoleTexturePipeline.h"
#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiPropertyState.h"
#include "NiMain/NiSourceTexture.h"
#include "NiMain/NiTexturingProperty.h"
#include "platform/gx/GXLighting.h"
#include "platform/gx/GXTev.h"
#include "platform/gx/GXTexGen.h"
#include "platform/gx/GXTexture.h"
#include "tests/NiConsoleRenderer/NiConsoleRendererTestSupport.h"

namespace {

using rendertest::RendererTest;
using Map = NiTexturingPropertyMap;
using Prop = NiTexturingProperty;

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
  std::vector<u32> c(kColor), a(kAlpha);
  return {L("GXSetTevOrder", {s, coord, map, GX_COLOR0A0}), L("GXSetTevColorIn", {s, c[0], c[1], c[2], c[3]}),
          L("GXSetTevAlphaIn", {s, a[0], a[1], a[2], a[3]}),
          L("GXSetTevColorOp", {s, GX_TEV_ADD, GX_TB_ZERO, uiScale, 1, uiOut})};
}

NiPixelData* Pixels(u32 uiSide, u32 uiLevels = 1) {
  auto* pkPixels = MAVO_NEW NiPixelData(uiSide, uiSide, NiPixelFormatDesc::RGBA32, uiLevels);
  std::memset(pkPixels->GetBuffer(), 0x80, pkPixels->GetTotalSizeInBytes());
  return pkPixels;
}

class TextureStages : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    NiSourceTexture::SetUsePrecache(false);
    NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
    ASSERT_NE(CreateRenderer(), nullptr);
    m_pkStages = m_spRenderer->GetTexturePipeline();
    m_spState = MAVO_NEW NiPropertyState;
  }
  void TearDown() override {
    m_spState = nullptr;
    m_akTextures.clear();
    RendererTest::TearDown();
    NiImageConverter::SetDefault(nullptr);
    NiSourceTexture::SetUsePrecache(true);
  }

  NiTexture* Texture() {
    m_akTextures.emplace_back(NiSourceTexture::CreateFromPixelData(Pixels(4)));
    return m_akTextures.back();
  }

  // The stage program Apply records.
  std::vector<std::string> Program(Prop* pkProperty, u32 uiSets) {
    m_spState->SetProperty(pkProperty);
    GXRecorderStart();
    m_pkStages->Apply(m_spRenderer, m_spState, nullptr, nullptr, uiSets);
    GXRecorderStop();
    std::vector<std::string> kOut;
    for (const std::string& kLine : GXRecorderLines()) {
      for (const char* pcName : {"GXSetTevOrder(", "GXSetTevColorIn(", "GXSetTevAlphaIn(", "GXSetTevColorOp(",
                                 "GXSetNumTevStages(", "GXSetNumTexGens(", "GXSetTexCoordGen2("}) {
        if (kLine.rfind(pcName, 0) == 0) kOut.push_back(kLine);
      }
    }
    return kOut;
  }

  NiConsoleTexturePipeline* m_pkStages = nullptr;
  NiRefPtr<NiPropertyState> m_spState;
  std::vector<NiRefPtr<NiSourceTexture>> m_akTextures;
};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> kParts) {
  std::vector<std::string> kOut;
  for (const auto& kPart : kParts) kOut.insert(kOut.end(), kPart.begin(), kPart.end());
  return kOut;
}

std::string Gen(u32 n, u32 uiSet) {
  return L("GXSetTexCoordGen2", {n, GX_TG_MTX2x4, GX_TG_TEX0 + uiSet, GX_IDENTITY, 0, GX_PTIDENTITY});
}

TEST_F(TextureStages, PropertyCombinationsGiveTheirStagePrograms) {
  constexpr u32 P = GX_TEVPREV, R0 = GX_TEVREG0, N = GX_TEXCOORD_NULL, NM = GX_TEXMAP_NULL;
  constexpr u32 Z = GX_CC_ZERO, AZ = GX_CA_ZERO;
  struct Case {
    const char* m_pcName;
    u32 m_uiApply;
    std::vector<u32> m_auiSlots;  // maps with a texture
    u32 m_uiSets;
    std::vector<std::string> m_kProgram;
  };
  const Case akCases[] = {
      {"replace, base alone", Prop::APPLY_REPLACE, {Prop::BASE_INDEX}, 1,
       Join({{Gen(0, 0)},
             Stage(0, 0, 0, {Z, Z, Z, GX_CC_TEXC}, {AZ, AZ, AZ, GX_CA_TEXA}, GX_CS_SCALE_1, P),
             {L("GXSetNumTevStages", {1}), L("GXSetNumTexGens", {1})}})},
      {"decal base", Prop::APPLY_DECAL, {Prop::BASE_INDEX}, 1,
       Join({{Gen(0, 0)},
             Stage(0, 0, 0, {GX_CC_RASC, GX_CC_TEXC, GX_CC_TEXA, Z}, {AZ, AZ, AZ, GX_CA_APREV}, GX_CS_SCALE_1, P),
             {L("GXSetNumTevStages", {1}), L("GXSetNumTexGens", {1})}})},
      // 2 x detail x base, alpha 2 x base alpha.
      {"modulate with detail", Prop::APPLY_MODULATE, {Prop::BASE_INDEX, Prop::DETAIL_INDEX}, 1,
       Join({{Gen(0, 0)},
             Stage(0, 0, 0, {Z, GX_CC_TEXC, GX_CC_RASC, Z}, {AZ, GX_CA_TEXA, GX_CA_RASA, AZ}, GX_CS_SCALE_1, R0),
             {Gen(1, 0)},
             Stage(1, 1, 1, {Z, GX_CC_TEXC, GX_CC_C0, Z}, {AZ, AZ, AZ, GX_CA_A0}, GX_CS_SCALE_2, P),
             {L("GXSetNumTevStages", {2}), L("GXSetNumTexGens", {2})}})},
      // dark x base.
      {"modulate with dark", Prop::APPLY_MODULATE, {Prop::BASE_INDEX, Prop::DARK_INDEX}, 1,
       Join({{Gen(0, 0)},
             Stage(0, 0, 0, {Z, GX_CC_TEXC, GX_CC_RASC, Z}, {AZ, GX_CA_TEXA, GX_CA_RASA, AZ}, GX_CS_SCALE_1, R0),
             {Gen(1, 0)},
             Stage(1, 1, 1, {Z, GX_CC_TEXC, GX_CC_C0, Z}, {AZ, GX_CA_TEXA, GX_CA_A0, AZ}, GX_CS_SCALE_1, P),
             {L("GXSetNumTevStages", {2}), L("GXSetNumTexGens", {2})}})},
      // Glow adds the texture to the previous result.
      {"modulate with glow", Prop::APPLY_MODULATE, {Prop::BASE_INDEX, Prop::GLOW_INDEX}, 1,
       Join({{Gen(0, 0)},
             Stage(0, 0, 0, {Z, GX_CC_TEXC, GX_CC_RASC, Z}, {AZ, GX_CA_TEXA, GX_CA_RASA, AZ}, GX_CS_SCALE_1, P),
             {Gen(1, 0)},
             Stage(1, 1, 1, {GX_CC_TEXC, Z, Z, GX_CC_CPREV}, {AZ, AZ, AZ, GX_CA_APREV}, GX_CS_SCALE_1, P),
             {L("GXSetNumTevStages", {2}), L("GXSetNumTexGens", {2})}})},
      // No coordinates: no map stages, the rasterised colour passes.
      {"no texture coordinates", Prop::APPLY_MODULATE, {Prop::BASE_INDEX, Prop::DETAIL_INDEX}, 0,
       Join({Stage(0, N, NM, {Z, Z, Z, GX_CC_RASC}, {AZ, AZ, AZ, GX_CA_RASA}, GX_CS_SCALE_1, P),
             {L("GXSetNumTevStages", {1}), L("GXSetNumTexGens", {0})}})},
      // A detail map without a base stage adds nothing.
      {"detail without base", Prop::APPLY_MODULATE, {Prop::DETAIL_INDEX}, 1,
       Join({Stage(0, N, NM, {Z, Z, Z, GX_CC_RASC}, {AZ, AZ, AZ, GX_CA_RASA}, GX_CS_SCALE_1, P),
             {L("GXSetNumTevStages", {1}), L("GXSetNumTexGens", {0})}})},
  };
  for (const Case& kCase : akCases) {
    SCOPED_TRACE(kCase.m_pcName);
    auto* pkProperty = MAVO_NEW Prop;
    pkProperty->SetApplyMode(kCase.m_uiApply);
    for (u32 uiSlot : kCase.m_auiSlots) pkProperty->SetMap(uiSlot, MAVO_NEW Map(Texture()));
    EXPECT_EQ(Program(pkProperty, kCase.m_uiSets), kCase.m_kProgram);
  }
}

TEST_F(TextureStages, AMapBeyondTheGeometrysSetsUsesItsLastSet) {
  auto* pkProperty = MAVO_NEW Prop;
  pkProperty->SetMap(Prop::BASE_INDEX, MAVO_NEW Map(Texture(), Map::WRAP_S_WRAP_T, Map::FILTER_NEAREST, 3));
  pkProperty->SetMap(Prop::DARK_INDEX, MAVO_NEW Map(Texture(), Map::WRAP_S_WRAP_T, Map::FILTER_NEAREST, 5));
  const std::vector<std::string> kProgram = Program(pkProperty, 2);
  EXPECT_EQ(kProgram[0], Gen(0, 0)) << "the base map always uses set 0";
  EXPECT_EQ(std::count(kProgram.begin(), kProgram.end(), Gen(1, 1)), 1);
}

TEST_F(TextureStages, FilterAndClampModesIncludingOutOfRangeOnes) {
  NiRefPtr<NiSourceTexture> spMip = NiSourceTexture::CreateFromPixelData(
      Pixels(8, 4), NiTexture::FormatPrefs(NiTexture::FormatPrefs::LAYOUT_DEFAULT, NiTexture::FormatPrefs::MIP_YES,
                                           NiTexture::FormatPrefs::ALPHA_DEFAULT));
  NiTexture* pkSingle = Texture();
  struct Case {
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
    pkProperty->SetMap(Prop::BASE_INDEX,
                       MAVO_NEW Map(kCase.m_bMip ? static_cast<NiTexture*>(spMip) : pkSingle, kCase.m_uiClamp,
                                    kCase.m_uiFilter));
    Program(pkProperty, 1);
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
  EXPECT_EQ(m_pkStages->AddMapStage(m_spRenderer, Texture(), 3, 0, 2, 0), nullptr);

  // Sixteen palette names, then a palettised layer is skipped.
  auto* pkProperty = MAVO_NEW Prop;
  m_spState->SetProperty(pkProperty);
  m_pkStages->Apply(m_spRenderer, m_spState, nullptr, nullptr, 1);  // counters back to 0
  NiPaletteEntry akEntries[256] = {};
  std::vector<NiRefPtr<NiSourceTexture>> kPalettised;
  for (u32 i = 0; i < 17; ++i) {
    auto* pkPixels = MAVO_NEW NiPixelData(8, 4, NiPixelFormatDesc::PAL8, 1);
    pkPixels->SetPalette(MAVO_NEW NiPalette(akEntries, false));
    kPalettised.emplace_back(NiSourceTexture::CreateFromPixelData(pkPixels));
  }
  u32 uiMade = 0;
  for (u32 i = 0; i < 17; ++i) {
    if (i % 8 == 0) m_pkStages->Apply(m_spRenderer, m_spState, nullptr, nullptr, 1);
    if (m_pkStages->AddMapStage(m_spRenderer, kPalettised[i], 3, 0, 2, 0) != nullptr) ++uiMade;
  }
  EXPECT_EQ(uiMade, 17u) << "each object starts at palette 0";
}

TEST_F(TextureStages, TheScreenTextureStage) {
  constexpr u32 P = GX_TEVPREV, Z = GX_CC_ZERO, AZ = GX_CA_ZERO;
  struct Case {
    const char* m_pcName;
    u32 m_uiApply;
    bool m_bColors;
    std::vector<u32> m_kColor, m_kAlpha;
  } akCases[] = {
      {"modulate with colours", Prop::APPLY_MODULATE, true, {Z, GX_CC_TEXC, GX_CC_RASC, Z},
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
    GXRecorderStart();
    m_pkStages->SetupScreenTexture(m_spRenderer, spProperty, kCase.m_bColors);
    GXRecorderStop();
    const auto& c = kCase.m_kColor;
    const auto& a = kCase.m_kAlpha;
    EXPECT_EQ(GXRecorderLinesOf("GXSetTevColorIn"), (std::vector<std::string>{L("GXSetTevColorIn", {0, c[0], c[1], c[2], c[3]})}));
    EXPECT_EQ(GXRecorderLinesOf("GXSetTevAlphaIn"), (std::vector<std::string>{L("GXSetTevAlphaIn", {0, a[0], a[1], a[2], a[3]})}));
    EXPECT_EQ(GXRecorderLinesOf("GXSetTevColorOp")[0], L("GXSetTevColorOp", {0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, P}));
    // Texel coordinates through the texel matrix.
    EXPECT_EQ(GXRecorderLinesOf("GXSetTexCoordGen2"),
              (std::vector<std::string>{L("GXSetTexCoordGen2", {0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0, 0, GX_PTIDENTITY})}));
    ASSERT_EQ(GXRecorderLinesOf("GXLoadTexMtxImm").size(), 1u);
    const std::string kLoad = GXRecorderLinesOf("GXLoadTexMtxImm")[0];
    EXPECT_EQ(kLoad.substr(kLoad.find(',')), ", " + std::to_string(GX_TEXMTX0) + ", " + std::to_string(GX_MTX2x4) + ")");
  }
}

}  // namespace
