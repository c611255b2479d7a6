#include "NiConsoleRenderer/NiConsoleTexturePipeline.h"

#include "NiConsoleRenderer/NiConsoleAlphaTestState.h"
#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiConsoleRenderer/NiConsoleTextureData.h"
#include "NiMain/NiPropertyState.h"
#include "NiMain/NiSourceTexture.h"
#include "NiMain/NiTexturingProperty.h"
#include "platform/gx/GXTexture.h"
#include "engine/Mem/MAVONew.h"
#include "platform/gx/GXLighting.h"
#include "platform/gx/GXTev.h"
#include "platform/gx/GXTexGen.h"

namespace {
constexpr u32 kBlendAdd = 0;
constexpr u32 kBlendDecal = 1;
constexpr u32 kBlendModulate = 2;
constexpr u32 kBlendDoubleModulate = 3;
constexpr u32 kBlendAddKeepAlpha = 4;
constexpr u32 kMaxTevStages = 16;
constexpr u32 kMaxTextures = 8;
constexpr u32 kMaxPalettes = 16;

using Sel = NiConsoleTexturePipeline::Selector;

GXTevColorArg ColorArg(Sel eSel) {
  switch (eSel) {
    case Sel::REG0: return GX_CC_C0;
    case Sel::REG1: return GX_CC_C1;
    case Sel::REG2: return GX_CC_C2;
    case Sel::PREV: return GX_CC_CPREV;
    case Sel::TEXTURE: return GX_CC_TEXC;
    case Sel::RASTER: return GX_CC_RASC;
    default: return GX_CC_ZERO;
  }
}

// The selector's alpha as a colour input.
GXTevColorArg ColorAlphaArg(Sel eSel) {
  switch (eSel) {
    case Sel::REG0: return GX_CC_A0;
    case Sel::REG1: return GX_CC_A1;
    case Sel::REG2: return GX_CC_A2;
    case Sel::PREV: return GX_CC_APREV;
    case Sel::TEXTURE: return GX_CC_TEXA;
    case Sel::RASTER: return GX_CC_RASA;
    default: return GX_CC_ZERO;
  }
}

GXTevAlphaArg AlphaArg(Sel eSel) {
  switch (eSel) {
    case Sel::REG0: return GX_CA_A0;
    case Sel::REG1: return GX_CA_A1;
    case Sel::REG2: return GX_CA_A2;
    case Sel::PREV: return GX_CA_APREV;
    case Sel::TEXTURE: return GX_CA_TEXA;
    case Sel::RASTER: return GX_CA_RASA;
    default: return GX_CA_ZERO;
  }
}

GXTevRegID OutputReg(u32 uiOutput) {
  switch (uiOutput) {
    case 0: return GX_TEVREG0;
    case 1: return GX_TEVREG1;
    case 2: return GX_TEVREG2;
    default: return GX_TEVPREV;
  }
}

// Filter modes to GX filters: magnification, minification without and with
// mip levels.
constexpr GXTexFilter kMagFilters[6] = {GX_NEAR, GX_LINEAR, GX_LINEAR, GX_NEAR, GX_NEAR, GX_LINEAR};
constexpr GXTexFilter kMinFilters[6] = {GX_NEAR, GX_LINEAR, GX_LINEAR, GX_LINEAR, GX_LINEAR, GX_LINEAR};
constexpr GXTexFilter kMipMinFilters[6] = {GX_NEAR,          GX_LINEAR,        GX_LIN_MIP_LIN,
                                           GX_NEAR_MIP_NEAR, GX_NEAR_MIP_LIN, GX_LIN_MIP_NEAR};
}  // namespace

NiConsoleTexturePipeline::NiConsoleTexturePipeline(NiConsoleBlendState* pkBlendState)
    : m_pkBlendState(pkBlendState) {
  m_pkAlphaTest = MAVO_NEW NiConsoleAlphaTestState;
  for (StageRecord& kRecord : m_akProjectedLights) kRecord.m_uiBlendKind = kBlendModulate;
  for (StageRecord& kRecord : m_akProjectedShadows) kRecord.m_uiBlendKind = kBlendModulate;
  m_kFogMap.m_uiBlendKind = kBlendDecal;
}

NiConsoleTexturePipeline::~NiConsoleTexturePipeline() { MAVODelete(m_pkAlphaTest); }

void NiConsoleTexturePipeline::SetModes(StageRecord& kRecord, u32 uiClamp, u32 uiFilter, bool bMipmaps) {
  // Modes come from files: out of range acts as the default.
  if (uiClamp > NiTexturingPropertyMap::WRAP_S_WRAP_T) uiClamp = NiTexturingPropertyMap::WRAP_S_WRAP_T;
  if (uiFilter > NiTexturingPropertyMap::FILTER_BILERP_MIPNEAREST) uiFilter = NiTexturingPropertyMap::FILTER_NEAREST;
  kRecord.m_uiWrapS = (uiClamp & 2) != 0 ? GX_REPEAT : GX_CLAMP;
  kRecord.m_uiWrapT = (uiClamp & 1) != 0 ? GX_REPEAT : GX_CLAMP;
  kRecord.m_uiMagFilter = kMagFilters[uiFilter];
  kRecord.m_uiMinFilter = bMipmaps ? kMipMinFilters[uiFilter] : kMinFilters[uiFilter];
}

bool NiConsoleTexturePipeline::InitTextureObject(StageRecord& kRecord, NiConsoleTextureData* pkData) {
  TEXDescriptor* pkDesc = pkData->GetDescriptor();
  if (pkDesc == nullptr) return false;
  const TEXHeader& kHeader = *pkDesc->textureHeader;
  const bool bMipmaps = pkData->HasMipmaps() && kHeader.minLOD != kHeader.maxLOD;
  // A single-level image has no mip filter.
  if (!bMipmaps && kRecord.m_uiMinFilter != GX_NEAR) kRecord.m_uiMinFilter = GX_LINEAR;
  const GXTexWrapMode eWrapS = GXTexWrapMode(kRecord.m_uiWrapS);
  const GXTexWrapMode eWrapT = GXTexWrapMode(kRecord.m_uiWrapT);
  if (pkDesc->clutHeader != nullptr) {
    if (m_uiPaletteCounter >= kMaxPalettes) return false;
    kRecord.m_uiPaletteName = m_uiPaletteCounter++;
    GXInitTlutObj(&kRecord.m_kPalette, pkDesc->clutHeader->data, GXTlutFmt(pkDesc->clutHeader->format),
                  pkDesc->clutHeader->numEntries);
    GXInitTexObjCI(&kRecord.m_kTexture, kHeader.data, kHeader.width, kHeader.height, GXTexFmt(kHeader.format),
                   eWrapS, eWrapT, bMipmaps ? GX_TRUE : GX_FALSE, kRecord.m_uiPaletteName);
  } else {
    kRecord.m_uiPaletteName = kNoId;
    GXInitTexObj(&kRecord.m_kTexture, kHeader.data, kHeader.width, kHeader.height, GXTexFmt(kHeader.format), eWrapS,
                 eWrapT, bMipmaps ? GX_TRUE : GX_FALSE);
  }
  GXInitTexObjLOD(&kRecord.m_kTexture, GXTexFilter(kRecord.m_uiMinFilter), GXTexFilter(kRecord.m_uiMagFilter),
                  f32(kHeader.minLOD), f32(kHeader.maxLOD), kHeader.LODBias, GX_FALSE, kHeader.edgeLODEnable,
                  GX_ANISO_1);
  return true;
}

NiConsoleTexturePipeline::StageRecord* NiConsoleTexturePipeline::AddMapStage(NiConsoleRenderer* pkRenderer,
                                                                             NiTexture* pkTexture, u32 uiClamp,
                                                                             u32 uiFilter, u32 uiKind,
                                                                             u32 uiTextureSet) {
  if (m_uiMapStageCount >= kMaxRecords || pkTexture == nullptr) return nullptr;
  NiConsoleTextureData* pkData = NiConsoleTextureData::Find(pkTexture, pkRenderer);
  auto* pkSource = NiKindCast<NiSourceTexture>(pkTexture);
  if (pkData == nullptr) {
    if (pkSource == nullptr || pkRenderer == nullptr || !pkRenderer->PrecacheTexture(pkSource)) return nullptr;
    pkData = NiConsoleTextureData::Find(pkTexture, pkRenderer);
    if (pkData == nullptr) return nullptr;
  } else if (pkSource != nullptr && pkSource->GetKept() == 0) {
    if (!static_cast<NiConsoleSourceTextureData*>(pkData)->CheckForChange()) return nullptr;
  }
  StageRecord& kRecord = m_akMapStages[m_uiMapStageCount];
  kRecord.m_pvTextureData = pkData;
  SetModes(kRecord, uiClamp, uiFilter, pkData->HasMipmaps());
  kRecord.m_uiBlendKind = uiKind;
  kRecord.m_uiTextureSet = uiTextureSet;
  if (!InitTextureObject(kRecord, pkData)) return nullptr;
  ++m_uiMapStageCount;
  return &kRecord;
}

bool NiConsoleTexturePipeline::BindStage(StageRecord& kRecord, u32& uiCoord, u32& uiMap) {
  const u32 uiSlot = m_uiBoundTextures + m_uiIndirectTextures;
  if (uiSlot >= kMaxTextures) return false;
  if (kRecord.m_uiPaletteName != kNoId) GXLoadTlut(&kRecord.m_kPalette, kRecord.m_uiPaletteName);
  GXLoadTexObj(&kRecord.m_kTexture, GXTexMapID(uiSlot));
  u32 uiMatrix = GX_IDENTITY;
  if (m_uiScreenMode != 0) {
    // Texel coordinates become normalised.
    auto* pkData = static_cast<NiConsoleTextureData*>(kRecord.m_pvTextureData);
    const f32 aafTexel[2][4] = {{1.0f / f32(pkData->GetWidth()), 0, 0, 0}, {0, 1.0f / f32(pkData->GetHeight()), 0, 0}};
    GXLoadTexMtxImm(aafTexel, GX_TEXMTX0, GX_MTX2x4);
    uiMatrix = GX_TEXMTX0;
  }
  GXSetTexCoordGen2(GXTexCoordID(uiSlot), GX_TG_MTX2x4, GXTexGenSrc(GX_TG_TEX0 + kRecord.m_uiTextureSet), uiMatrix,
                    GX_FALSE, GX_PTIDENTITY);
  kRecord.m_uiTexMap = uiSlot;
  kRecord.m_uiTexCoord = uiSlot;
  ++m_uiBoundTextures;
  uiCoord = uiSlot;
  uiMap = uiSlot;
  return true;
}

bool NiConsoleTexturePipeline::EmitStage(StageRecord* pkRecord, u32 uiKind, Selector eX1, Selector eX2,
                                         Selector eX3, u32 uiOutput) {
  if (m_uiTevStages >= kMaxTevStages) return false;
  const GXTevStageID eStage = GXTevStageID(m_uiTevStages);
  const GXTevRegID eOut = OutputReg(uiOutput);
  u32 uiCoord = GX_TEXCOORD_NULL;
  u32 uiMap = GX_TEXMAP_NULL;
  const bool bBound = pkRecord != nullptr && BindStage(*pkRecord, uiCoord, uiMap);
  ++m_uiTevStages;
  if (!bBound) {
    GXSetTevOrder(eStage, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    if (pkRecord != nullptr) {
      // A layer that found no free texture map passes the previous result.
      GXSetTevColorIn(eStage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
      GXSetTevAlphaIn(eStage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    } else if (eStage != GX_TEVSTAGE0) {
      // No texture after the first stage: the previous result times the
      // rasterised colour.
      GXSetTevColorIn(eStage, GX_CC_ZERO, GX_CC_CPREV, GX_CC_RASC, GX_CC_ZERO);
      GXSetTevAlphaIn(eStage, GX_CA_ZERO, GX_CA_APREV, GX_CA_RASA, GX_CA_ZERO);
    } else {
      // The first stage without texture: the rasterised colour and alpha.
      GXSetTevColorIn(eStage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
      GXSetTevAlphaIn(eStage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    }
    GXSetTevColorOp(eStage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, eOut);
    GXSetTevAlphaOp(eStage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, eOut);
    return true;
  }
  GXSetTevOrder(eStage, GXTexCoordID(uiCoord), uiMap, GX_COLOR0A0);
  GXSetTevSwapMode(eStage, GX_TEV_SWAP0, GX_TEV_SWAP0);
  GXTevScale eScale = GX_CS_SCALE_1;
  switch (uiKind) {
    case kBlendDecal:
      GXSetTevColorIn(eStage, ColorArg(eX2), ColorArg(eX1), ColorAlphaArg(eX1), ColorArg(eX3));
      GXSetTevAlphaIn(eStage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
      break;
    case kBlendModulate:
      GXSetTevColorIn(eStage, GX_CC_ZERO, ColorArg(eX1), ColorArg(eX2), ColorArg(eX3));
      GXSetTevAlphaIn(eStage, GX_CA_ZERO, AlphaArg(eX1), AlphaArg(eX2), AlphaArg(eX3));
      break;
    case kBlendDoubleModulate:
      GXSetTevColorIn(eStage, GX_CC_ZERO, ColorArg(eX1), ColorArg(eX2), ColorArg(eX3));
      GXSetTevAlphaIn(eStage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_A0);
      eScale = GX_CS_SCALE_2;
      break;
    case kBlendAddKeepAlpha:
      GXSetTevColorIn(eStage, ColorArg(eX1), GX_CC_ZERO, GX_CC_ZERO, ColorArg(eX3));
      GXSetTevAlphaIn(eStage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
      break;
    default:  // add
      GXSetTevColorIn(eStage, ColorArg(eX1), GX_CC_ZERO, GX_CC_ZERO, ColorArg(eX3));
      GXSetTevAlphaIn(eStage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, AlphaArg(eX3));
      break;
  }
  GXSetTevColorOp(eStage, GX_TEV_ADD, GX_TB_ZERO, eScale, GX_TRUE, eOut);
  GXSetTevAlphaOp(eStage, GX_TEV_ADD, GX_TB_ZERO, eScale, GX_TRUE, eOut);
  return true;
}

void NiConsoleTexturePipeline::ResetObject() {
  m_uiMapStageCount = 0;
  m_uiProjectedLightCount = 0;
  m_uiProjectedShadowCount = 0;
  m_uiEffectCounter = 0;
  m_uiEnvironmentActive = 0;
  m_uiFogMapActive = 0;
  // The geometry requests (reflection vectors, tangent frames, bump scale)
  // belong to the environment and emboss layers, which are not built yet;
  // until then they keep what SetGeometryRequests gave.
  m_kEnvironment.m_pkBumpMap = nullptr;
  m_uiScreenMode = 0;
  m_uiBoundTextures = 0;
  m_uiIndirectTextures = 0;
  m_uiTevStages = 0;
  m_uiPaletteCounter = 0;
}

void NiConsoleTexturePipeline::FinishStages() {
  GXSetNumTevStages(u8(m_uiTevStages));
  GXSetNumTexGens(u8(m_uiBoundTextures + m_uiIndirectTextures));
  if (m_uiIndirectTextures != 0) {
    GXSetNumIndStages(1);
    m_uiIndirectEnabled = 1;
  } else if (m_uiIndirectEnabled != 0) {
    GXSetNumIndStages(0);
    GXSetTevDirect(GXTevStageID(m_uiIndirectTevStage));
    m_uiIndirectEnabled = 0;
  }
}

void NiConsoleTexturePipeline::Apply(NiConsoleRenderer* pkRenderer, const NiPropertyState* pkProperties,
                                     const NiDynamicEffectState*, const f32 (*)[4], u32 uiTextureSets) {
  m_pkAlphaTest->Apply(pkProperties);
  ResetObject();

  const NiTexturingProperty* pkTexturing =
      pkProperties != nullptr
          ? static_cast<const NiTexturingProperty*>(pkProperties->GetProperty(NiProperty::TEXTURING))
          : nullptr;
  const u32 uiApply = pkTexturing != nullptr ? pkTexturing->GetApplyMode() : NiTexturingProperty::APPLY_MODULATE;
  const bool bReplace = uiApply == NiTexturingProperty::APPLY_REPLACE;
  const u32 uiBaseKind =
      bReplace ? kBlendAdd : uiApply == NiTexturingProperty::APPLY_DECAL ? kBlendDecal : kBlendModulate;

  // The map stages of the layers, when the geometry has coordinates.
  StageRecord* pkBase = nullptr;
  StageRecord* pkDetail = nullptr;
  StageRecord* pkDark = nullptr;
  StageRecord* pkGlow = nullptr;
  auto AddMap = [&](u32 uiSlot, u32 uiKind) -> StageRecord* {
    const NiTexturingPropertyMap* pkMap = pkTexturing->GetMap(uiSlot);
    if (pkMap == nullptr) return nullptr;
    const u32 uiSet = uiSlot == NiTexturingProperty::BASE_INDEX
                          ? 0
                          : (pkMap->m_uiTexCoord < uiTextureSets ? pkMap->m_uiTexCoord : uiTextureSets - 1);
    return AddMapStage(pkRenderer, pkMap->m_spTexture, pkMap->m_eClamp, pkMap->m_eFilter, uiKind, uiSet);
  };
  if (pkTexturing != nullptr && uiTextureSets > 0) {
    pkBase = AddMap(NiTexturingProperty::BASE_INDEX, uiBaseKind);
    if (pkBase != nullptr) pkDetail = AddMap(NiTexturingProperty::DETAIL_INDEX, kBlendDoubleModulate);
    pkDark = AddMap(NiTexturingProperty::DARK_INDEX, kBlendModulate);
    pkGlow = AddMap(NiTexturingProperty::GLOW_INDEX, kBlendAdd);
  }

  // The stages in their order; the sequence ends at the first that fails.
  const bool bLaterUsesBase = pkDetail != nullptr || pkDark != nullptr || m_uiProjectedLightCount != 0;
  bool bOk = bReplace && pkBase != nullptr
                 ? EmitStage(pkBase, kBlendAdd, Selector::ZERO, Selector::ZERO, Selector::TEXTURE,
                             bLaterUsesBase ? 0 : 3)
                 : EmitStage(pkBase, uiBaseKind, Selector::TEXTURE, Selector::RASTER, Selector::ZERO,
                             bLaterUsesBase ? 0 : 3);
  if (bOk && pkDetail != nullptr) {
    const bool bLater = pkDark != nullptr || m_uiProjectedLightCount != 0;
    bOk = EmitStage(pkDetail, kBlendDoubleModulate, Selector::TEXTURE, Selector::REG0, Selector::ZERO,
                    bLater ? 0 : 3);
  }
  if (bOk && pkDark != nullptr) {
    bOk = pkBase != nullptr
              ? EmitStage(pkDark, kBlendModulate, Selector::TEXTURE, Selector::REG0, Selector::ZERO, 3)
              : EmitStage(pkDark, kBlendAdd, Selector::TEXTURE, Selector::ZERO, Selector::ZERO, 3);
  }
  if (pkTexturing != nullptr && uiTextureSets > 0) {
    for (u32 uiSlot = NiTexturingProperty::DECAL_BASE; bOk && uiSlot < pkTexturing->GetMapCount(); ++uiSlot) {
      StageRecord* pkDecal = AddMap(uiSlot, kBlendDecal);
      if (pkDecal != nullptr) {
        bOk = EmitStage(pkDecal, kBlendDecal, Selector::TEXTURE, Selector::PREV, Selector::ZERO, 3);
      }
    }
  }
  if (bOk && pkGlow != nullptr) EmitStage(pkGlow, kBlendAdd, Selector::TEXTURE, Selector::ZERO, Selector::PREV, 3);
  FinishStages();
}

void NiConsoleTexturePipeline::SetupScreenTexture(NiConsoleRenderer* pkRenderer,
                                                  const NiTexturingProperty* pkTexturing, bool bColors) {
  ResetObject();
  m_uiScreenMode = 1;
  const bool bModulate =
      bColors && pkTexturing != nullptr && pkTexturing->GetApplyMode() != NiTexturingProperty::APPLY_REPLACE;
  StageRecord* pkBase = nullptr;
  if (pkTexturing != nullptr) {
    const NiTexturingPropertyMap* pkMap = pkTexturing->GetMap(NiTexturingProperty::BASE_INDEX);
    if (pkMap != nullptr) {
      pkBase = AddMapStage(pkRenderer, pkMap->m_spTexture, pkMap->m_eClamp, pkMap->m_eFilter,
                           bModulate ? kBlendModulate : kBlendAdd, 0);
    }
  }
  if (bColors) {
    EmitStage(pkBase, bModulate ? kBlendModulate : kBlendAdd, Selector::TEXTURE, Selector::RASTER, Selector::ZERO,
              3);
  } else {
    EmitStage(pkBase, kBlendAdd, Selector::ZERO, Selector::ZERO, Selector::TEXTURE, 3);
  }
  FinishStages();
}
