#include "NiConsoleRenderer/NiConsoleLightState.h"

#include "engine/Mem/MAVONew.h"

u32 NiConsoleLightState::ms_uiBumpLight = 0;
f32 NiConsoleLightState::ms_fBumpBrightness = 0.0f;
f32 NiConsoleLightState::ms_afBumpLightPosition[3] = {0.0f, 0.0f, 0.0f};

NiConsoleLightState::NiConsoleLightState() {
  m_pkSlots = MAVO_NEW_ARRAY(LightSlot, kMaxLights);
  m_puiLightMasks = MAVO_NEW_ARRAY(u32, kMaxLights);
  if (m_puiLightMasks != nullptr) {
    for (s32 i = 0; i < kMaxLights; ++i) m_puiLightMasks[i] = 1u << i;
  }
}

NiConsoleLightState::~NiConsoleLightState() {
  MAVODeleteArray(m_pkSlots);
  MAVODeleteArray(m_puiLightMasks);
}

s32 NiConsoleLightState::RemoveLight(s32 iLightId) {
  if (m_pkSlots == nullptr || iLightId < 0) return -1;
  for (s32 i = 0; i < m_iSlotsInUse; ++i) {
    LightSlot& kSlot = m_pkSlots[i];
    if (kSlot.m_iLightId != iLightId) continue;
    kSlot.m_iLightId = -1;
    kSlot.m_uiRevision = 0;
    kSlot.m_uiUsedThisDraw = 0;
    return i;
  }
  return -1;
}
