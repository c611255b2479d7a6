#include "NiConsoleRenderer/NiConsoleTexturePipeline.h"

#include "NiConsoleRenderer/NiConsoleAlphaTestState.h"
#include "engine/Mem/MAVONew.h"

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
