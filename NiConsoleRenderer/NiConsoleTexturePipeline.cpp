/*
 * Turns the texturing property and texture effects of one object into graphics-processor state:
 * texture objects, palettes, texture coordinate generators and combiner (TEV) stages. Layers first
 * become records with a ready texture object; EmitStage then binds a record to a slot and programs
 * one TEV stage, passing results on in the TEV registers. Slot, stage, palette and matrix numbers
 * come from shared counters that are reset for each object, and FinishStages runs last to tell the
 * hardware how many were used. Apply does this for scene geometry, SetupScreenTexture for one
 * texture in texel coordinates.
 */
#include "NiConsoleRenderer/NiConsoleTexturePipeline.h"

#include <algorithm>
#include <cstring>

#include "NiConsoleRenderer/NiConsoleAlphaTestState.h"
#include "NiConsoleRenderer/NiConsoleLightState.h"
#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiConsoleRenderer/NiConsoleTextureData.h"
#include "NiMain/NiDynamicEffectState.h"
#include "NiMain/NiPropertyState.h"
#include "NiMain/NiSourceTexture.h"
#include "NiMain/NiTextureEffect.h"
#include "NiMain/NiTexturingProperty.h"
#include "engine/Mem/MAVONew.h"
#include "platform/gx/GXLighting.h"
#include "platform/gx/GXTev.h"
#include "platform/gx/GXTexGen.h"
#include "platform/gx/GXTexture.h"

namespace {
constexpr u32 kBlendAdd = 0;
constexpr u32 kBlendDecal = 1;
constexpr u32 kBlendModulate = 2;
constexpr u32 kBlendDoubleModulate = 3;
constexpr u32 kBlendAddKeepAlpha = 4;
// Limits of the graphics processor: TEV stages, texture maps, palette names and texture matrices.
// The counters are checked against them before a number is handed out.
constexpr u32 kMaxTevStages = 16;
constexpr u32 kMaxTextures = 8;
constexpr u32 kMaxPalettes = 16;
constexpr u32 kMaxTexMatrices = 10;
// Layers that need one more texture map (gloss, bump) come only while at
// most this many are bound.
constexpr u32 kMaxBoundForExtraLayer = 6;
// The emboss pair needs two stages.
constexpr u32 kMaxStagesBeforeEmboss = 14;

using Sel = NiConsoleTexturePipeline::Selector;

GXTevColorArg ColorArg(Sel eSel) {
  switch (eSel) {
    case Sel::REG0:
      return GX_CC_C0;
    case Sel::REG1:
      return GX_CC_C1;
    case Sel::REG2:
      return GX_CC_C2;
    case Sel::PREV:
      return GX_CC_CPREV;
    case Sel::TEXTURE:
      return GX_CC_TEXC;
    case Sel::RASTER:
      return GX_CC_RASC;
    default:
      return GX_CC_ZERO;
  }
}

// The selector's alpha as a colour input.
GXTevColorArg ColorAlphaArg(Sel eSel) {
  // Needed by the decal blend, where a layer's alpha is the weight between two colours and so has
  // to enter the colour combiner.
  switch (eSel) {
    case Sel::REG0:
      return GX_CC_A0;
    case Sel::REG1:
      return GX_CC_A1;
    case Sel::REG2:
      return GX_CC_A2;
    case Sel::PREV:
      return GX_CC_APREV;
    case Sel::TEXTURE:
      return GX_CC_TEXA;
    case Sel::RASTER:
      return GX_CC_RASA;
    default:
      return GX_CC_ZERO;
  }
}

GXTevAlphaArg AlphaArg(Sel eSel) {
  switch (eSel) {
    case Sel::REG0:
      return GX_CA_A0;
    case Sel::REG1:
      return GX_CA_A1;
    case Sel::REG2:
      return GX_CA_A2;
    case Sel::PREV:
      return GX_CA_APREV;
    case Sel::TEXTURE:
      return GX_CA_TEXA;
    case Sel::RASTER:
      return GX_CA_RASA;
    default:
      return GX_CA_ZERO;
  }
}

// Outputs 0 to 2 park a result in a register for later stages, while 3 continues the running
// result. The hardware takes the pixel from the previous-result register, so the last stage of a
// sequence has to write there.
GXTevRegID OutputReg(u32 uiOutput) {
  switch (uiOutput) {
    case 0:
      return GX_TEVREG0;
    case 1:
      return GX_TEVREG1;
    case 2:
      return GX_TEVREG2;
    default:
      return GX_TEVPREV;
  }
}

// Filter modes to GX filters: magnification, minification without and with
// mip levels.
constexpr GXTexFilter kMagFilters[6] = {GX_NEAR, GX_LINEAR, GX_LINEAR, GX_NEAR, GX_NEAR, GX_LINEAR};
// Without mip levels modes 3 and 4 still minify linearly, although they magnify with GX_NEAR.
constexpr GXTexFilter kMinFilters[6] = {GX_NEAR, GX_LINEAR, GX_LINEAR, GX_LINEAR, GX_LINEAR, GX_LINEAR};
// Indexed by the same mode as the two tables above: mode 2, for example, gives GX_LIN_MIP_LIN with
// mip levels and plain GX_LINEAR without.
constexpr GXTexFilter kMipMinFilters[6] = {GX_NEAR,          GX_LINEAR,       GX_LIN_MIP_LIN,
                                           GX_NEAR_MIP_NEAR, GX_NEAR_MIP_LIN, GX_LIN_MIP_NEAR};
// Indirect warps always use 8-bit offsets with signed bias and no wrapping.
void SetIndirectWarp(GXTevStageID eStage) {
  // The bias for 8-bit offsets is -128, so a bump texel of 128 leaves the coordinate alone, 0
  // shifts by -128 and 255 by 127, before the indirect matrix scales them.
  GXSetTevIndirect(eStage, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_STU, GX_ITM_0, GX_ITW_OFF, GX_ITW_OFF, GX_FALSE, GX_FALSE,
                   GX_ITBA_OFF);
}

// The texture coordinate type that shifts towards the bump light: one per
// hardware light bit, bump 0 for anything else.
GXTexGenType BumpType(u32 uiLightMask) {
  // The mask must be exactly one bit: mask 4 is 1 << 2 and gives GX_TG_BUMP0 + 2, while mask 6
  // matches no bit and falls through to bump 0.
  for (u32 n = 0; n < 8; ++n) {
    if (uiLightMask == (1u << n)) return GXTexGenType(GX_TG_BUMP0 + n);
  }
  return GX_TG_BUMP0;
}
}  // namespace

NiConsoleTexturePipeline::NiConsoleTexturePipeline(NiConsoleBlendState* pkBlendState) : m_pkBlendState(pkBlendState) {
  m_pkAlphaTest = MAVO_NEW NiConsoleAlphaTestState;
  for (StageRecord& kRecord : m_akProjectedLights) kRecord.m_uiBlendKind = kBlendModulate;
  for (StageRecord& kRecord : m_akProjectedShadows) kRecord.m_uiBlendKind = kBlendModulate;
  m_kFogMap.m_uiBlendKind = kBlendDecal;
}

// The alpha test state was allocated by the constructor and belongs to this object; the blend
// state was handed in and is left alone.
NiConsoleTexturePipeline::~NiConsoleTexturePipeline() { MAVODelete(m_pkAlphaTest); }

// Must run before InitTextureObject, which copies the wrap and filter values from the record into
// the texture object.
void NiConsoleTexturePipeline::SetModes(StageRecord& kRecord, u32 uiClamp, u32 uiFilter, bool bMipmaps) {
  // Modes come from files: out of range acts as the default.
  if (uiClamp > NiTexturingPropertyMap::WRAP_S_WRAP_T) uiClamp = NiTexturingPropertyMap::WRAP_S_WRAP_T;
  // The mode indexes the six-entry filter tables below, so it has to be bounded before the
  // lookups.
  if (uiFilter > NiTexturingPropertyMap::FILTER_BILERP_MIPNEAREST) uiFilter = NiTexturingPropertyMap::FILTER_NEAREST;
  // Bit 1 of the clamp mode repeats S and bit 0 repeats T: mode 2 repeats S and clamps T, and mode
  // 3 repeats both.
  kRecord.m_uiWrapS = (uiClamp & 2) != 0 ? GX_REPEAT : GX_CLAMP;
  kRecord.m_uiWrapT = (uiClamp & 1) != 0 ? GX_REPEAT : GX_CLAMP;
  kRecord.m_uiMagFilter = kMagFilters[uiFilter];
  kRecord.m_uiMinFilter = bMipmaps ? kMipMinFilters[uiFilter] : kMinFilters[uiFilter];
}

// Fills the record's texture object, and its palette object for a palettised image, from
// descriptor 0 of the data's image. False means no image or no free palette name; no name is used
// up in either case.
bool NiConsoleTexturePipeline::InitTextureObject(StageRecord& kRecord, NiConsoleTextureData* pkData) {
  TEXDescriptor* pkDesc = pkData->GetDescriptor();
  if (pkDesc == nullptr) return false;
  // The texture object will point straight at the texels inside the image, so that memory has to
  // stay in place until the processor has drawn with it.
  const TEXHeader& kHeader = *pkDesc->textureHeader;
  // Both tests count: an image whose lowest and highest level are the same, say 0 and 0, is set up
  // as a single level even if its data reports mip levels.
  const bool bMipmaps = pkData->HasMipmaps() && kHeader.minLOD != kHeader.maxLOD;
  // A single-level image has no mip filter.
  if (!bMipmaps && kRecord.m_uiMinFilter != GX_NEAR) kRecord.m_uiMinFilter = GX_LINEAR;
  const GXTexWrapMode eWrapS = GXTexWrapMode(kRecord.m_uiWrapS);
  const GXTexWrapMode eWrapT = GXTexWrapMode(kRecord.m_uiWrapT);
  if (pkDesc->clutHeader != nullptr) {
    // Names run from 0 to 15 within one object. A seventeenth palettised texture is refused, and
    // its layer is dropped rather than overwriting a palette still in use.
    if (m_uiPaletteCounter >= kMaxPalettes) return false;
    kRecord.m_uiPaletteName = m_uiPaletteCounter++;
    GXInitTlutObj(&kRecord.m_kPalette, pkDesc->clutHeader->data, GXTlutFmt(pkDesc->clutHeader->format),
                  pkDesc->clutHeader->numEntries);
    GXInitTexObjCI(&kRecord.m_kTexture, kHeader.data, kHeader.width, kHeader.height, GXTexFmt(kHeader.format), eWrapS,
                   eWrapT, bMipmaps ? GX_TRUE : GX_FALSE, kRecord.m_uiPaletteName);
  } else {
    // Tells LoadTexture that there is no palette to load, and clears a name left in the record by
    // an earlier object.
    kRecord.m_uiPaletteName = kNoId;
    GXInitTexObj(&kRecord.m_kTexture, kHeader.data, kHeader.width, kHeader.height, GXTexFmt(kHeader.format), eWrapS,
                 eWrapT, bMipmaps ? GX_TRUE : GX_FALSE);
  }
  GXInitTexObjLOD(&kRecord.m_kTexture, GXTexFilter(kRecord.m_uiMinFilter), GXTexFilter(kRecord.m_uiMagFilter),
                  f32(kHeader.minLOD), f32(kHeader.maxLOD), kHeader.LODBias, GX_FALSE, kHeader.edgeLODEnable,
                  GX_ANISO_1);
  return true;
}

// Prepares the next free map record for a texture, making the texture's data if it has none yet.
// The returned pointer refers into the member array and stays usable until the records are
// refilled for the next object; null means the layer is left out. Nothing is bound here: the
// record gets its slot when its stage is emitted.
NiConsoleTexturePipeline::StageRecord* NiConsoleTexturePipeline::AddMapStage(NiConsoleRenderer* pkRenderer,
                                                                             NiTexture* pkTexture, u32 uiClamp,
                                                                             u32 uiFilter, u32 uiKind,
                                                                             u32 uiTextureSet) {
  if (m_uiMapStageCount >= kMaxRecords || pkTexture == nullptr) return nullptr;
  NiConsoleTextureData* pkData = NiConsoleTextureData::Find(pkTexture, pkRenderer);
  auto* pkSource = NiKindCast<NiSourceTexture>(pkTexture);
  if (pkData == nullptr) {
    // Only source textures can be converted on demand; any other texture must already have its
    // data.
    if (pkSource == nullptr || pkRenderer == nullptr || !pkRenderer->PrecacheTexture(pkSource)) return nullptr;
    // PrecacheTexture reports success but does not hand over the data, so it is looked up again in
    // the texture's chain.
    pkData = NiConsoleTextureData::Find(pkTexture, pkRenderer);
    if (pkData == nullptr) return nullptr;
  } else if (pkSource != nullptr && pkSource->GetKept() == 0) {
    // The pixels of a texture that is not kept may have changed since the last use. The check can
    // park the data for a later rebuild, and this draw goes on with the image it has. The cast
    // relies on source textures carrying source texture data.
    if (!static_cast<NiConsoleSourceTextureData*>(pkData)->CheckForChange()) return nullptr;
  }
  StageRecord& kRecord = m_akMapStages[m_uiMapStageCount];
  // PrepareEffect stores the same pointer type here, which the casts in GenerateFromSet and
  // EmitEmboss rely on.
  kRecord.m_pvTextureData = pkData;
  SetModes(kRecord, uiClamp, uiFilter, pkData->HasMipmaps());
  kRecord.m_uiBlendKind = uiKind;
  kRecord.m_uiTextureSet = uiTextureSet;
  if (!InitTextureObject(kRecord, pkData)) return nullptr;
  // Counted only after success, so a record that failed halfway is simply overwritten by the next
  // layer.
  ++m_uiMapStageCount;
  return &kRecord;
}

// Copies an effect's projection, coordinate mode and texture into a record, for BindStage to use
// later. On false the record may be partly filled, so callers must not count it or mark it active.
bool NiConsoleTexturePipeline::PrepareEffect(NiConsoleRenderer* pkRenderer, const NiTextureEffect* pkEffect,
                                             StageRecord& kRecord) {
  // During preparation this counter runs over the lights, shadows, environment and fog together,
  // so they share one limit. After ResetCounters the same counter numbers texture matrices
  // instead.
  if (m_uiEffectCounter >= kMaxRecords || pkEffect == nullptr || !pkEffect->GetSwitch()) return false;
  NiTexture* pkTexture = pkEffect->GetTexture();
  if (pkTexture == nullptr) return false;
  // Effects never make texture data; they use what the texture has.
  NiConsoleTextureData* pkData = NiConsoleTextureData::Find(pkTexture, pkRenderer);
  if (pkData == nullptr) return false;
  switch (pkEffect->m_eCoordMode) {
    case NiTextureEffect::WORLD_PARALLEL:
      kRecord.m_uiPerspective = 0;
      kRecord.m_uiReflection = 0;
      break;
    case NiTextureEffect::WORLD_PERSPECTIVE:
      kRecord.m_uiPerspective = 1;
      kRecord.m_uiReflection = 0;
      break;
    case NiTextureEffect::SPHERE_MAP:
      kRecord.m_uiPerspective = 1;
      kRecord.m_uiReflection = 1;
      break;
    default:
      return false;
  }
  const NiMatrix3& kProjection = pkEffect->GetWorldProjectionMatrix();
  const NiPoint3& kTranslate = pkEffect->GetWorldProjectionTranslation();
  // The 3x3 projection and the translation are joined into one 3x4 matrix, with the translation as
  // column 3.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) kRecord.m_aafEffectMatrix[i][j] = kProjection.GetEntry(i, j);
  }
  kRecord.m_aafEffectMatrix[0][3] = kTranslate.x;
  kRecord.m_aafEffectMatrix[1][3] = kTranslate.y;
  kRecord.m_aafEffectMatrix[2][3] = kTranslate.z;
  // Marks the record so that BindStage derives coordinates from position or reflection instead of
  // one of the geometry's texture coordinate sets.
  kRecord.m_uiTextureSet = kGeneratedSet;
  kRecord.m_pvTextureData = pkData;
  SetModes(kRecord, pkEffect->m_eClamp, pkEffect->m_eFilter, pkData->HasMipmaps());
  if (!InitTextureObject(kRecord, pkData)) return false;
  ++m_uiEffectCounter;
  return true;
}

void NiConsoleTexturePipeline::LoadTexture(StageRecord& kRecord, u32 uiSlot) {
  // The palette goes in under the name that was written into the texture object, so the two find
  // each other when the texture is sampled.
  if (kRecord.m_uiPaletteName != kNoId) GXLoadTlut(&kRecord.m_kPalette, kRecord.m_uiPaletteName);
  GXLoadTexObj(&kRecord.m_kTexture, GXTexMapID(uiSlot));
}

// Passes one of the geometry's coordinate sets to the generator numbered like the slot, unchanged
// except in screen mode.
void NiConsoleTexturePipeline::GenerateFromSet(StageRecord& kRecord, u32 uiSlot) {
  u32 uiMatrix = GX_IDENTITY;
  if (m_uiScreenMode != 0) {
    // Texel coordinates become normalised.
    auto* pkData = static_cast<NiConsoleTextureData*>(kRecord.m_pvTextureData);
    // On a texture 256 texels wide, for example, the coordinate 128 becomes 128 / 256 = 0.5.
    const f32 aafTexel[2][4] = {{1.0f / f32(pkData->GetWidth()), 0, 0, 0}, {0, 1.0f / f32(pkData->GetHeight()), 0, 0}};
    // The first matrix can be used without asking the matrix counter, because the screen path
    // emits no effect that would take one.
    GXLoadTexMtxImm(aafTexel, GX_TEXMTX0, GX_MTX2x4);
    uiMatrix = GX_TEXMTX0;
  }
  GXSetTexCoordGen2(GXTexCoordID(uiSlot), GX_TG_MTX2x4, GXTexGenSrc(GX_TG_TEX0 + kRecord.m_uiTextureSet), uiMatrix,
                    GX_FALSE, GX_PTIDENTITY);
}

// Generates coordinates from the effect's matrix: from the reflection vector for a sphere map,
// otherwise from the vertex position. False means that no texture matrix was left.
bool NiConsoleTexturePipeline::GenerateFromEffect(StageRecord& kRecord, u32 uiSlot) {
  const f32(&E)[3][4] = kRecord.m_aafEffectMatrix;
  if (kRecord.m_uiReflection != 0) {
    // Sphere map: the reflection vector (sent as the binormal), normalised,
    // through the effect's projection with 1 added to q.
    f32 aafPost[3][4];
    // Works on a copy, so the record keeps the matrix it was prepared with.
    std::memcpy(aafPost, E, sizeof(aafPost));
    aafPost[2][3] = 1.0f;
    GXLoadTexMtxImm(aafPost, GX_PTTEXMTX0, GX_MTX3x4);
    // The sphere map uses the identity and a post-transform matrix, so it takes none of the ten
    // texture matrices. That is why BindStage exempts it from the matrix limit.
    GXSetTexCoordGen2(GXTexCoordID(uiSlot), GX_TG_MTX3x4, GX_TG_BINRM, GX_IDENTITY, GX_TRUE, GX_PTTEXMTX0);
    return true;
  }
  if (m_uiEffectCounter >= kMaxTexMatrices) return false;
  // Matrix names count rows, three to a matrix: the third one handed out has counter 2 and is
  // GX_TEXMTX0 + 6.
  const u32 uiMatrix = GX_TEXMTX0 + 3 * m_uiEffectCounter++;
  // Model positions to texture coordinates: the effect's world projection
  // after the model-to-world placement.
  const f32(&M)[3][4] = m_aafModelToWorld;
  f32 aafProduct[3][4];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      // Both matrices have an implied last row 0 0 0 1, so the effect's own translation enters in
      // column 3 alone. With an identity projection, a model offset of 2 and an effect offset of
      // 0.5, the combined offset is 2 + 0.5 = 2.5.
      f32 fSum = E[i][0] * M[0][j] + E[i][1] * M[1][j] + E[i][2] * M[2][j];
      if (j == 3) fSum += E[i][3];
      aafProduct[i][j] = fSum;
    }
  }
  // With three rows the hardware divides s and t by the third coordinate, which gives the
  // perspective. A parallel projection needs just two rows and no division.
  if (kRecord.m_uiPerspective != 0) {
    GXLoadTexMtxImm(aafProduct, uiMatrix, GX_MTX3x4);
    GXSetTexCoordGen2(GXTexCoordID(uiSlot), GX_TG_MTX3x4, GX_TG_POS, uiMatrix, GX_FALSE, GX_PTIDENTITY);
  } else {
    for (int j = 0; j < 4; ++j) aafProduct[2][j] = 0.0f;
    GXLoadTexMtxImm(aafProduct, uiMatrix, GX_MTX2x4);
    GXSetTexCoordGen2(GXTexCoordID(uiSlot), GX_TG_MTX2x4, GX_TG_POS, uiMatrix, GX_FALSE, GX_PTIDENTITY);
  }
  return true;
}

// Gives the record the next slot, loads its texture and sets up its coordinates. One number serves
// as both map and coordinate, so indirect textures count towards it too. Every test comes before
// the first hardware call, so a false return leaves no state changed.
bool NiConsoleTexturePipeline::BindStage(StageRecord& kRecord, u32 uiTevStage, u32& uiCoord, u32& uiMap) {
  const u32 uiSlot = m_uiBoundTextures + m_uiIndirectTextures;
  if (uiSlot >= kMaxTextures) return false;
  const bool bGenerated = kRecord.m_uiTextureSet == kGeneratedSet;
  if (bGenerated && kRecord.m_uiReflection == 0 && m_uiEffectCounter >= kMaxTexMatrices) return false;
  LoadTexture(kRecord, uiSlot);
  if (bGenerated) {
    // The result can be ignored: the one case that fails, no matrix left, was ruled out above.
    GenerateFromEffect(kRecord, uiSlot);
  } else {
    GenerateFromSet(kRecord, uiSlot);
  }
  if (kRecord.m_pkBumpMap != nullptr && kRecord.m_uiBumpTexMap != kNoId) {
    // The bump map's offsets warp this stage's coordinates.
    const NiTexturingPropertyBumpMap& kBump = *kRecord.m_pkBumpMap;
    const f32 aafOffset[2][3] = {{kBump.m_fBumpMat00, kBump.m_fBumpMat01, 0.0f},
                                 {kBump.m_fBumpMat10, kBump.m_fBumpMat11, 0.0f}};
    // The upper 2x2 of the bump map's matrix turns the offset pair read from the bump texture into
    // a shift of s and t; the third column stays zero.
    GXSetIndTexMtx(GX_ITM_0, aafOffset, 0);
    GXSetIndTexOrder(GX_INDTEXSTAGE0, GXTexCoordID(kRecord.m_uiBumpTexCoord), GXTexMapID(kRecord.m_uiBumpTexMap));
    GXSetIndTexCoordScale(GX_INDTEXSTAGE0, GX_ITS_1, GX_ITS_1);
    SetIndirectWarp(GXTevStageID(uiTevStage));
    // An earlier object may have left the warp on another stage. If that was stage 3 and this one
    // is stage 2, stage 3 is made direct again, or it would be warped as well.
    if (m_uiIndirectEnabled != 0 && m_uiIndirectTevStage != uiTevStage) {
      GXSetTevDirect(GXTevStageID(m_uiIndirectTevStage));
    }
    m_uiIndirectTevStage = uiTevStage;
  }
  kRecord.m_uiTexMap = uiSlot;
  kRecord.m_uiTexCoord = uiSlot;
  ++m_uiBoundTextures;
  uiCoord = uiSlot;
  uiMap = uiSlot;
  return true;
}

// Programs the next TEV stage from up to three inputs and writes the result to the chosen
// register. False means that all 16 stages are taken, and the caller then ends the sequence. A
// layer that cannot be bound still uses up a stage but does not stop the sequence.
bool NiConsoleTexturePipeline::EmitStage(StageRecord* pkRecord, u32 uiKind, Selector eX1, Selector eX2, Selector eX3,
                                         u32 uiOutput) {
  if (m_uiTevStages >= kMaxTevStages) return false;
  const GXTevStageID eStage = GXTevStageID(m_uiTevStages);
  const GXTevRegID eOut = OutputReg(uiOutput);
  u32 uiCoord = GX_TEXCOORD_NULL;
  u32 uiMap = GX_TEXMAP_NULL;
  const bool bBound = pkRecord != nullptr && BindStage(*pkRecord, m_uiTevStages, uiCoord, uiMap);
  // Advanced after BindStage, which is passed this stage's index for the indirect warp.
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
  // EmitEmboss leaves its stages reading texels through swap table 1. A later object that uses the
  // same stage for an ordinary layer needs table 0 back.
  GXSetTevSwapMode(eStage, GX_TEV_SWAP0, GX_TEV_SWAP0);
  GXTevScale eScale = GX_CS_SCALE_1;
  // A stage computes d + (1 - c) x a + c x b, from the inputs given in the order a, b, c, d, and
  // then applies the scale. The kinds differ in where they place the three selectors.
  switch (uiKind) {
    case kBlendDecal:
      // Blends from the second input to the first by the first's alpha: with alpha 0.25 the result
      // is 0.75 x second + 0.25 x first, plus the third. The running alpha is passed on.
      GXSetTevColorIn(eStage, ColorArg(eX2), ColorArg(eX1), ColorAlphaArg(eX1), ColorArg(eX3));
      GXSetTevAlphaIn(eStage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
      break;
    case kBlendModulate:
      // With a = 0 this is first x second + third. A third input of PREV therefore accumulates
      // products over several stages.
      GXSetTevColorIn(eStage, GX_CC_ZERO, ColorArg(eX1), ColorArg(eX2), ColorArg(eX3));
      GXSetTevAlphaIn(eStage, GX_CA_ZERO, AlphaArg(eX1), AlphaArg(eX2), AlphaArg(eX3));
      break;
    case kBlendDoubleModulate:
      GXSetTevColorIn(eStage, GX_CC_ZERO, ColorArg(eX1), ColorArg(eX2), ColorArg(eX3));
      GXSetTevAlphaIn(eStage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_A0);
      eScale = GX_CS_SCALE_2;
      break;
    case kBlendAddKeepAlpha:
      // Same colour sum as the add kind, but alpha is taken from the previous result instead of
      // the third input.
      GXSetTevColorIn(eStage, ColorArg(eX1), GX_CC_ZERO, GX_CC_ZERO, ColorArg(eX3));
      GXSetTevAlphaIn(eStage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
      break;
    // With b and c zero this is first + third. Alpha comes from the third input alone, so the
    // first adds colour without touching alpha.
    default:  // add
      GXSetTevColorIn(eStage, ColorArg(eX1), GX_CC_ZERO, GX_CC_ZERO, ColorArg(eX3));
      GXSetTevAlphaIn(eStage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, AlphaArg(eX3));
      break;
  }
  GXSetTevColorOp(eStage, GX_TEV_ADD, GX_TB_ZERO, eScale, GX_TRUE, eOut);
  GXSetTevAlphaOp(eStage, GX_TEV_ADD, GX_TB_ZERO, eScale, GX_TRUE, eOut);
  return true;
}

// Clears what was collected for the previous object. Must run before any effect or layer is
// prepared, because palette names are handed out during preparation.
void NiConsoleTexturePipeline::ResetObject() {
  m_uiMapStageCount = 0;
  m_uiProjectedLightCount = 0;
  m_uiProjectedShadowCount = 0;
  m_uiEffectCounter = 0;
  m_uiEnvironmentActive = 0;
  m_uiEnvironmentNeedsReflection = 0;
  m_uiFogMapActive = 0;
  m_uiBumpNeedsTangentFrames = 0;
  // Without this the environment stage would be warped by the bump map of an earlier object.
  m_kEnvironment.m_pkBumpMap = nullptr;
  m_kEnvironment.m_uiBumpTexMap = kNoId;
  m_kEnvironment.m_uiBumpTexCoord = kNoId;
  // Palette names are counted from here for the whole object: the effects'
  // textures take theirs first and the map layers continue after them, so
  // no two palettes of one object share a name.
  m_uiPaletteCounter = 0;
}

// Starts the count of slots, stages and matrices for emission. The palette counter is left out on
// purpose: the effects prepared before this call already hold names.
void NiConsoleTexturePipeline::ResetCounters() {
  m_uiEffectCounter = 0;
  m_uiScreenMode = 0;
  m_uiBoundTextures = 0;
  m_uiIndirectTextures = 0;
  m_uiTevStages = 0;
  m_uiMapStageCount = 0;
}

// Tells the hardware how many stages and coordinates the object uses. It has to run even when the
// sequence ended early, since the stages emitted until then are still drawn.
void NiConsoleTexturePipeline::FinishStages() {
  GXSetNumTevStages(u8(m_uiTevStages));
  // Slots are handed out without gaps, so the sum of direct and indirect textures is also the
  // number of coordinate generators.
  GXSetNumTexGens(u8(m_uiBoundTextures + m_uiIndirectTextures));
  if (m_uiIndirectTextures != 0) {
    GXSetNumIndStages(1);
    m_uiIndirectEnabled = 1;
  } else if (m_uiIndirectEnabled != 0) {
    GXSetNumIndStages(0);
    // The stage that was warped for an earlier object is made direct again; otherwise it would
    // still refer to an indirect stage that is now switched off.
    GXSetTevDirect(GXTevStageID(m_uiIndirectTevStage));
    m_uiIndirectEnabled = 0;
  }
}

NiConsoleTexturePipeline::StageRecord* NiConsoleTexturePipeline::AddLayer(NiConsoleRenderer* pkRenderer,
                                                                          const NiTexturingPropertyMap* pkMap,
                                                                          bool bBase, u32 uiKind, u32 uiTextureSets) {
  // A null result just leaves the layer out. The zero test also protects the subtraction below,
  // which would wrap around for an unsigned count of 0.
  if (pkMap == nullptr || uiTextureSets == 0) return nullptr;
  // A map that asks for a set the geometry lacks uses the last one: index 2 with two sets becomes
  // 1. The base map takes set 0 whatever it asks for.
  const u32 uiSet = bBase ? 0 : (pkMap->m_uiTexCoord < uiTextureSets ? pkMap->m_uiTexCoord : uiTextureSets - 1);
  return AddMapStage(pkRenderer, pkMap->m_spTexture, pkMap->m_eClamp, pkMap->m_eFilter, uiKind, uiSet);
}

// Adds the environment map to the running result, optionally warped by the bump map and masked by
// the gloss map. Both extras are dropped when slots run short, so that the environment itself
// still finds one.
bool NiConsoleTexturePipeline::EmitEnvironment(NiConsoleRenderer* pkRenderer, const NiTexturingProperty* pkTexturing,
                                               u32 uiTextureSets) {
  const bool bSets = pkTexturing != nullptr && uiTextureSets > 0;
  // The bump map as the indirect texture that warps the environment.
  bool bReady = true;
  // The slot limit is tested again for the gloss map. With six slots taken, the bump map gets slot
  // 6, the gloss map is skipped at a count of 7, and the environment takes slot 7.
  const NiTexturingPropertyBumpMap* pkBumpMap = bSets ? pkTexturing->GetBumpMap() : nullptr;
  if (pkBumpMap != nullptr && pkBumpMap->m_spTexture != nullptr &&
      m_uiBoundTextures + m_uiIndirectTextures <= kMaxBoundForExtraLayer) {
    StageRecord* pkBump = AddLayer(pkRenderer, pkBumpMap, false, kBlendAdd, uiTextureSets);
    bReady = pkBump != nullptr;
    if (bReady) {
      const u32 uiSlot = m_uiBoundTextures + m_uiIndirectTextures;
      // The bump map is bound by hand because it gets no TEV stage of its own; it is read by the
      // indirect stage that BindStage sets up for the environment.
      LoadTexture(*pkBump, uiSlot);
      GenerateFromSet(*pkBump, uiSlot);
      pkBump->m_uiTexMap = pkBump->m_uiTexCoord = uiSlot;
      // From here on BindStage counts this slot as taken, so the gloss map and the environment
      // come after it.
      m_uiIndirectTextures = 1;
      m_kEnvironment.m_pkBumpMap = pkBumpMap;
      m_kEnvironment.m_uiBumpTexMap = uiSlot;
      m_kEnvironment.m_uiBumpTexCoord = uiSlot;
    }
  }
  // The gloss map into register 1, masking the environment.
  StageRecord* pkGloss = nullptr;
  const NiTexturingPropertyMap* pkGlossMap = bSets ? pkTexturing->GetMap(NiTexturingProperty::GLOSS_INDEX) : nullptr;
  if (bReady && pkGlossMap != nullptr && pkGlossMap->m_spTexture != nullptr &&
      m_uiBoundTextures + m_uiIndirectTextures <= kMaxBoundForExtraLayer) {
    pkGloss = AddLayer(pkRenderer, pkGlossMap, false, kBlendAddKeepAlpha, uiTextureSets);
    if (pkGloss != nullptr &&
        !EmitStage(pkGloss, kBlendAddKeepAlpha, Selector::ZERO, Selector::ZERO, Selector::TEXTURE, 1)) {
      return false;
    }
  }
  if (pkGloss != nullptr) {
    // Adds environment x gloss to the previous result. The gloss stage wrote to register 1, so the
    // colour built so far is still in the previous-result register.
    return EmitStage(&m_kEnvironment, kBlendModulate, Selector::TEXTURE, Selector::REG1, Selector::PREV, 3);
  }
  return EmitStage(&m_kEnvironment, kBlendAdd, Selector::TEXTURE, Selector::ZERO, Selector::PREV, 3);
}

// Lights a height map by drawing it twice, the second time subtracted and shifted towards the
// light. It takes two TEV stages and two coordinates but one texture map.
bool NiConsoleTexturePipeline::EmitEmboss(StageRecord& kBump) {
  const u32 uiSlot = m_uiBoundTextures + m_uiIndirectTextures;
  // Starting at 14 stages the pair just fits into 16, and slot 6 is the last start that leaves
  // room for coordinates 6 and 7.
  if (m_uiTevStages > kMaxStagesBeforeEmboss || uiSlot + 1 >= kMaxTextures) return false;
  // Coordinate c reads the height map, c + 1 the same shifted towards the
  // bump light in the vertex's tangent frame.
  LoadTexture(kBump, uiSlot);
  GenerateFromSet(kBump, uiSlot);
  const u32 uiLight = NiConsoleLightState::GetBumpLightMask();
  if (uiLight == NiConsoleLightState::kSyntheticBumpLight) {
    // The light made from point and spot lights lives in hardware light 7.
    const f32* pfPosition = NiConsoleLightState::GetBumpLightPosition();
    GXLightObj kLight = {};
    GXInitLightPos(&kLight, pfPosition[0], pfPosition[1], pfPosition[2]);
    GXLoadLightObjImm(&kLight, GX_LIGHT7);
  }
  // The bump generator takes the coordinate generated just above as its source, so coordinate c
  // has to be set up first.
  GXSetTexCoordGen2(GXTexCoordID(uiSlot + 1), BumpType(uiLight), GXTexGenSrc(GX_TG_TEXCOORD0 + uiSlot), GX_IDENTITY,
                    GX_FALSE, GX_PTIDENTITY);
  kBump.m_uiTexMap = kBump.m_uiTexCoord = uiSlot;
  // The pair uses one map but two coordinates. Since slots number both alike, the count moves on
  // by two and FinishStages enables both generators.
  m_uiBoundTextures += 2;

  // previous + height x k + 0.5, then minus the shifted height x k - 0.5:
  // the height difference towards the light, scaled by its brightness.
  const f32 fScaled = std::min(NiConsoleLightState::GetBumpLightBrightness() * 128.0f, 255.0f);
  // Brightness 1 gives 128, about half of full scale; from just under 2 upwards it stays at 255,
  // and zero or less gives 0.
  const u8 ucK = fScaled > 0.0f ? u8(fScaled) : u8(0);
  GXSetTevKColor(GX_KCOLOR0, GXColor{ucK, ucK, ucK, ucK});
  for (u32 i = 0; i < 2; ++i) {
    const GXTevStageID eStage = GXTevStageID(m_uiTevStages + i);
    GXSetTevOrder(eStage, GXTexCoordID(uiSlot + i), uiSlot, GX_COLOR0A0);
    GXSetTevKColorSel(eStage, GX_TEV_KCSEL_K0);
    GXSetTevSwapMode(eStage, GX_TEV_SWAP0, GX_TEV_SWAP1);
    GXSetTevColorIn(eStage, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV);
    GXSetTevAlphaIn(eStage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    if (i == 0) {
      // No clamping here, because the sum can pass 1 before the second stage brings it back. With
      // previous 0.7 and scaled heights 0.4 and 0.3, it is 0.7 + 0.4 + 0.5 = 1.6, then 1.6 - 0.3 -
      // 0.5 = 0.8. Clamping at 1 would leave 0.2.
      GXSetTevColorOp(eStage, GX_TEV_ADD, GX_TB_ADDHALF, GX_CS_SCALE_1, GX_FALSE, GX_TEVPREV);
    } else {
      GXSetTevColorOp(eStage, GX_TEV_SUB, GX_TB_SUBHALF, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    }
    GXSetTevAlphaOp(eStage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  }
  m_uiTevStages += 2;

  auto* pkData = static_cast<NiConsoleTextureData*>(kBump.m_pvTextureData);
  const u32 uiSide = std::max(pkData->GetWidth(), pkData->GetHeight());
  // One texel along the longer side, in normalised coordinates: a 256 x 128 height map gives 1 /
  // 256.
  m_fBumpScale = uiSide != 0 ? 1.0f / f32(uiSide) : 0.0f;
  // The shifted coordinate is computed from each vertex's tangent and binormal, so the geometry
  // must supply them.
  m_uiBumpNeedsTangentFrames = 1;
  return true;
}

// Sets up all texturing for one object in two passes: effects and layers are first prepared as
// records, then emitted as stages in a fixed order. Knowing which layers exist before emitting
// lets each stage choose the register it writes to.
void NiConsoleTexturePipeline::Apply(NiConsoleRenderer* pkRenderer, const NiPropertyState* pkProperties,
                                     const NiDynamicEffectState* pkEffects, const f32 (*)[4], u32 uiTextureSets) {
  m_pkAlphaTest->Apply(pkProperties);
  ResetObject();

  // The texture effects, each into its record.
  if (pkEffects != nullptr) {
    for (const auto* pkItem = pkEffects->GetProjLightList(); pkItem != nullptr; pkItem = pkItem->m_pkNext) {
      if (m_uiProjectedLightCount < kMaxRecords &&
          PrepareEffect(pkRenderer, NiKindCast<NiTextureEffect>(pkItem->m_pkItem),
                        m_akProjectedLights[m_uiProjectedLightCount])) {
        ++m_uiProjectedLightCount;
      }
    }
    for (const auto* pkItem = pkEffects->GetProjShadowList(); pkItem != nullptr; pkItem = pkItem->m_pkNext) {
      if (m_uiProjectedShadowCount < kMaxRecords &&
          PrepareEffect(pkRenderer, NiKindCast<NiTextureEffect>(pkItem->m_pkItem),
                        m_akProjectedShadows[m_uiProjectedShadowCount])) {
        ++m_uiProjectedShadowCount;
      }
    }
    if (NiTextureEffect* pkEnvironment = pkEffects->GetEnvironmentMap()) {
      // An effect that cannot be prepared leaves its flag at 0 and is skipped during emission.
      m_uiEnvironmentActive = PrepareEffect(pkRenderer, pkEnvironment, m_kEnvironment) ? 1 : 0;
      m_uiEnvironmentNeedsReflection = m_uiEnvironmentActive != 0 ? m_kEnvironment.m_uiReflection : 0;
    }
    if (NiTextureEffect* pkFog = pkEffects->GetFogMap()) {
      m_uiFogMapActive = PrepareEffect(pkRenderer, pkFog, m_kFogMap) ? 1 : 0;
    }
  }
  // Has to come between preparing the effects and emitting: the effect counter restarts at 0 to
  // number texture matrices, while the prepared records and their palette names remain.
  ResetCounters();

  const NiTexturingProperty* pkTexturing =
      pkProperties != nullptr
          ? static_cast<const NiTexturingProperty*>(pkProperties->GetProperty(NiProperty::TEXTURING))
          : nullptr;
  const u32 uiApply = pkTexturing != nullptr ? pkTexturing->GetApplyMode() : NiTexturingProperty::APPLY_MODULATE;
  const bool bReplace = uiApply == NiTexturingProperty::APPLY_REPLACE;
  const u32 uiBaseKind = bReplace                                      ? kBlendAdd
                         : uiApply == NiTexturingProperty::APPLY_DECAL ? kBlendDecal
                                                                       : kBlendModulate;

  // The map stages of the layers, when the geometry has coordinates.
  const bool bSets = pkTexturing != nullptr && uiTextureSets > 0;
  StageRecord* pkBase = nullptr;
  StageRecord* pkDetail = nullptr;
  StageRecord* pkDark = nullptr;
  StageRecord* pkGlow = nullptr;
  if (bSets) {
    pkBase =
        AddLayer(pkRenderer, pkTexturing->GetMap(NiTexturingProperty::BASE_INDEX), true, uiBaseKind, uiTextureSets);
    // The detail map multiplies the base result in register 0, so it is left out when there is no
    // base.
    if (pkBase != nullptr) {
      pkDetail = AddLayer(pkRenderer, pkTexturing->GetMap(NiTexturingProperty::DETAIL_INDEX), false,
                          kBlendDoubleModulate, uiTextureSets);
    }
    pkDark = AddLayer(pkRenderer, pkTexturing->GetMap(NiTexturingProperty::DARK_INDEX), false, kBlendModulate,
                      uiTextureSets);
    pkGlow =
        AddLayer(pkRenderer, pkTexturing->GetMap(NiTexturingProperty::GLOW_INDEX), false, kBlendAdd, uiTextureSets);
  }

  // The stages in their order; the sequence ends at the first that fails.
  const bool bLights = m_uiProjectedLightCount != 0;
  // The base goes to register 0 when a later layer multiplies by it, and straight to the final
  // result otherwise.
  const u32 uiBaseOut = pkDetail != nullptr || pkDark != nullptr || bLights ? 0 : 3;
  // Replace passes the texture as the third input because the add kind takes its alpha from there.
  // Without a base map EmitStage gets null and outputs the rasterised colour.
  bool bOk = bReplace && pkBase != nullptr
                 ? EmitStage(pkBase, kBlendAdd, Selector::ZERO, Selector::ZERO, Selector::TEXTURE, uiBaseOut)
                 : EmitStage(pkBase, uiBaseKind, Selector::TEXTURE, Selector::RASTER, Selector::ZERO, uiBaseOut);
  if (bOk && pkDetail != nullptr) {
    // The product is doubled, so a detail texel of 0.5 leaves the base unchanged, darker texels
    // darken it and brighter ones brighten it.
    bOk = EmitStage(pkDetail, kBlendDoubleModulate, Selector::TEXTURE, Selector::REG0, Selector::ZERO,
                    pkDark != nullptr || bLights ? 0 : 3);
  }
  // Projected lights and the dark map add texture x base.
  const u32 uiBaseUseKind = pkBase != nullptr ? kBlendModulate : kBlendAdd;
  // Without a base map the projected lights and the dark map are added as they are, not
  // multiplied.
  const Selector eBase = pkBase != nullptr ? Selector::REG0 : Selector::ZERO;
  bool bLightEmitted = false;
  for (u32 i = 0; bOk && i < m_uiProjectedLightCount; ++i) {
    // The first light starts the sum from zero and the others add to it: two lights give L0 x base
    // + L1 x base.
    bOk = EmitStage(&m_akProjectedLights[i], uiBaseUseKind, Selector::TEXTURE, eBase,
                    i == 0 ? Selector::ZERO : Selector::PREV, 3);
    bLightEmitted = bLightEmitted || bOk;
  }
  if (bOk && pkDark != nullptr) {
    // Continues the lights' sum if there is one, otherwise starts from zero.
    bOk =
        EmitStage(pkDark, uiBaseUseKind, Selector::TEXTURE, eBase, bLightEmitted ? Selector::PREV : Selector::ZERO, 3);
  }
  if (bSets) {
    // Decals are prepared and emitted one at a time, each blended by its own alpha over the result
    // so far. A decal slot that yields no record is passed over.
    for (u32 uiSlot = NiTexturingProperty::DECAL_BASE; bOk && uiSlot < pkTexturing->GetMapCount(); ++uiSlot) {
      StageRecord* pkDecal = AddLayer(pkRenderer, pkTexturing->GetMap(uiSlot), false, kBlendDecal, uiTextureSets);
      if (pkDecal != nullptr) {
        bOk = EmitStage(pkDecal, kBlendDecal, Selector::TEXTURE, Selector::PREV, Selector::ZERO, 3);
      }
    }
  }
  for (u32 i = 0; bOk && i < m_uiProjectedShadowCount; ++i) {
    // Each shadow multiplies the whole result so far, so it darkens lights and decals as well as
    // the base.
    bOk = EmitStage(&m_akProjectedShadows[i], kBlendModulate, Selector::TEXTURE, Selector::PREV, Selector::ZERO, 3);
  }
  bool bEmbossed = false;
  // With an active environment the bump map serves to warp it; the emboss is tried only when there
  // is none.
  if (bOk && m_uiEnvironmentActive != 0) {
    bOk = EmitEnvironment(pkRenderer, pkTexturing, uiTextureSets);
  } else if (bOk && bSets && NiConsoleLightState::GetBumpLightMask() != 0 &&
             m_uiBoundTextures + m_uiIndirectTextures <= kMaxBoundForExtraLayer) {
    const NiTexturingPropertyBumpMap* pkBumpMap = pkTexturing->GetBumpMap();
    if (pkBumpMap != nullptr && pkBumpMap->m_spTexture != nullptr) {
      StageRecord* pkBump = AddLayer(pkRenderer, pkBumpMap, false, kBlendAdd, uiTextureSets);
      if (pkBump != nullptr) {
        bOk = EmitEmboss(*pkBump);
        bEmbossed = true;
      }
    }
  }
  // Nothing follows the emboss pair.
  if (bOk && !bEmbossed && pkGlow != nullptr) {
    // Added after the shadows, so they do not darken the glow.
    bOk = EmitStage(pkGlow, kBlendAdd, Selector::TEXTURE, Selector::ZERO, Selector::PREV, 3);
  }
  if (bOk && !bEmbossed && m_uiFogMapActive != 0) {
    // Fog covers everything before it, so it comes last, and its result need not be checked
    // because no stage depends on it.
    EmitStage(&m_kFogMap, kBlendDecal, Selector::TEXTURE, Selector::PREV, Selector::ZERO, 3);
  }
  FinishStages();

  // The forced settings are applied at the end so that they override what the object's own maps
  // asked for.
  if (m_uiForcedReflection != 0) m_uiEnvironmentNeedsReflection = 1;
  if (m_uiForcedTangentFrames != 0) {
    m_uiBumpNeedsTangentFrames = 1;
    m_fBumpScale = m_fForcedBumpScale;
  }
}

// Sets up a single stage for screen drawing whose coordinates are given in texels. No effects or
// further layers are used, and the alpha test is not touched.
void NiConsoleTexturePipeline::SetupScreenTexture(NiConsoleRenderer* pkRenderer, const NiTexturingProperty* pkTexturing,
                                                  bool bColors) {
  ResetObject();
  ResetCounters();
  // Must follow ResetCounters, which clears the mode. The same reset in Apply returns the next
  // scene object to ordinary coordinates.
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
    EmitStage(pkBase, bModulate ? kBlendModulate : kBlendAdd, Selector::TEXTURE, Selector::RASTER, Selector::ZERO, 3);
  } else {
    // Without vertex colours the texture's colour and alpha go out unchanged.
    EmitStage(pkBase, kBlendAdd, Selector::ZERO, Selector::ZERO, Selector::TEXTURE, 3);
  }
  FinishStages();
}
