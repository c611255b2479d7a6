/*
 * Keeps a copy of the current blend switch and factors and compares each request with it before
 * calling the graphics library. Both apply methods update the same copy, so they can be mixed
 * freely. A blend mode set elsewhere would not show in the copy, and a later request could then be
 * skipped although the hardware differs.
 */
#include "NiConsoleRenderer/NiConsoleBlendState.h"

#include "NiMain/NiAlphaProperty.h"
#include "platform/gx/gx.h"

namespace {
// Alpha property blend function -> graphics blend factor.
constexpr u32 kBlendFactors[] = {
    GX_BL_ONE,      GX_BL_ZERO,        GX_BL_DSTCLR,   GX_BL_INVDSTCLR,   GX_BL_SRCCLR, GX_BL_INVSRCCLR,
    GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_BL_DSTALPHA, GX_BL_INVDSTALPHA, GX_BL_DSTCLR, GX_BL_ZERO,
};
constexpr u32 kDefaultSourceFunction = 6;       // source alpha
constexpr u32 kDefaultDestinationFunction = 7;  // inverse source alpha
}  // namespace

u32 NiConsoleBlendState::GetBlendFactor(u32 uiFunction, bool bSource) {
  // The 4-bit fields in the flags reach 15 but the table has 12 entries, so 12 to 15 must be
  // replaced before the lookup.
  if (uiFunction >= sizeof kBlendFactors / sizeof kBlendFactors[0]) {
    uiFunction = bSource ? kDefaultSourceFunction : kDefaultDestinationFunction;
  }
  return kBlendFactors[uiFunction];
}

void NiConsoleBlendState::Apply(const NiAlphaProperty* pkAlpha) {
  const u32 uiFlags = pkAlpha != nullptr ? pkAlpha->GetFlags() : 0;
  if ((uiFlags & 1) == 0) {
    if (m_uiEnabled == 0) return;
    GXSetBlendMode(GX_BM_NONE, GXBlendFactor(m_uiSource), GXBlendFactor(m_uiDestination), GX_LO_NOOP);
    // The factors stay stored while blending is off, which is why the comparison below must also
    // test m_uiEnabled.
    m_uiEnabled = 0;
    return;
  }
  // Bit 0 is the switch, bits 1 to 4 the source and bits 5 to 8 the destination function. Flags of
  // 0xED give 6 and 7, source alpha and inverse source alpha.
  const u32 uiSource = GetBlendFactor((uiFlags >> 1) & 15, true);
  const u32 uiDestination = GetBlendFactor((uiFlags >> 5) & 15, false);
  if (m_uiEnabled != 0 && uiSource == m_uiSource && uiDestination == m_uiDestination) return;
  m_uiEnabled = 1;
  m_uiSource = uiSource;
  m_uiDestination = uiDestination;
  GXSetBlendMode(GX_BM_BLEND, GXBlendFactor(uiSource), GXBlendFactor(uiDestination), GX_LO_NOOP);
}

void NiConsoleBlendState::ApplyStandardAlphaBlend() {
  if (m_uiEnabled != 0 && m_uiSource == GX_BL_SRCALPHA && m_uiDestination == GX_BL_INVSRCALPHA) return;
  m_uiEnabled = 1;
  m_uiSource = GX_BL_SRCALPHA;
  m_uiDestination = GX_BL_INVSRCALPHA;
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetZCompLoc(GX_FALSE);
}
