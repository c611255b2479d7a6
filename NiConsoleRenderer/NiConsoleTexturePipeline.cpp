#include "NiConsoleRenderer/NiConsoleTexturePipeline.h"

#include "NiConsoleRenderer/NiConsoleAlphaTestState.h"
#include "platform/gx/GXTexture.h"
#include "engine/Mem/MAVONew.h"
#include "platform/gx/GXLighting.h"
#include "platform/gx/GXTev.h"
#include "platform/gx/GXTexGen.h"

namespace {
constexpr u32 kBlendModulate = 2;
constexpr u32 kBlendDecal = 1;
}  // namespace

NiConsoleTexturePipeline::NiConsoleTexturePipeline(NiConsoleBlendState* pkBlendState)
    : m_pkBlendState(pkBlendState) {
  m_pkAlphaTest = MAVO_NEW NiConsoleAlphaTestState;
  for (StageRecord& kRecord : m_akProjectedLights) kRecord.m_uiBlendKind = kBlendModulate;
  for (StageRecord& kRecord : m_akProjectedShadows) kRecord.m_uiBlendKind = kBlendModulate;
  m_kFogMap.m_uiBlendKind = kBlendDecal;
}

NiConsoleTexturePipeline::~NiConsoleTexturePipeline() { MAVODelete(m_pkAlphaTest); }

void NiConsoleTexturePipeline::Apply(NiConsoleRenderer*, const NiPropertyState* pkProperties,
                                     const NiDynamicEffectState*, const f32 (*)[4], u32) {
  m_pkAlphaTest->Apply(pkProperties);
  m_uiMapStageCount = 0;
  m_uiBoundTextures = 0;
  m_uiIndirectTextures = 0;
  // A layer without texture as the first stage: the rasterised colour and
  // alpha (lighting and vertex colour) pass unchanged.
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
  GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
  GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  m_uiTevStages = 1;
  GXSetNumTevStages(u8(m_uiTevStages));
  GXSetNumTexGens(u8(m_uiBoundTextures + m_uiIndirectTextures));
}
