/*
 * Computes the start and end of linear fog and remembers them with the colour, so that a repeated
 * request makes no library call. Apply has two paths, one for fog already on and one for switching
 * it on, chosen by m_uiOn.
 */
#include "NiConsoleRenderer/NiConsoleFogState.h"

#include "NiConsoleRenderer/NiConsoleConversions.h"
#include "NiMain/NiFogProperty.h"
#include "platform/gx/gx.h"

void NiConsoleFogState::SetFarScale(f32 fScale) {
  // The negated test also catches NaN and keeps the division below from dividing by 0. A scale of
  // 0.5 gives an extension of 1 / 0.5 - 1 = 1.
  if (!(fScale > 0.0f)) fScale = 0.00001f;
  m_fFarScale = fScale;
  m_fExtension = 1.0f / fScale - 1.0f;
}

bool NiConsoleFogState::UpdateColor(const NiFogProperty* pkFog) {
  const u8 aucColor[3] = {NiConsoleSaturateByte(pkFog->m_color.r), NiConsoleSaturateByte(pkFog->m_color.g),
                          NiConsoleSaturateByte(pkFog->m_color.b)};
  // Comparing bytes, not floats, ignores colour changes too small to alter a byte.
  if (aucColor[0] == m_aucColor[0] && aucColor[1] == m_aucColor[1] && aucColor[2] == m_aucColor[2]) return false;
  m_aucColor[0] = aucColor[0];
  m_aucColor[1] = aucColor[1];
  m_aucColor[2] = aucColor[2];
  return true;
}

void NiConsoleFogState::Apply(const NiFogProperty* pkFog, f32 fNear, f32 fFar) {
  const GXColor kColor = {m_aucColor[0], m_aucColor[1], m_aucColor[2], m_aucColor[3]};
  if (pkFog == nullptr || !pkFog->GetFog()) {
    if (m_uiOn == 0) return;
    GXSetFog(GX_FOG_NONE, m_fStart, m_fEnd, m_fNear, m_fEnd, kColor);
    m_uiOn = 0;
    return;
  }

  const f32 fDepth = pkFog->m_fDepth;
  bool bChanged = false;
  if (m_uiOn != 0) {
    m_fNear = fNear;
    // With near 1, far 101, depth 0.5 and extension 1 the range is 50, the start 51 and the end
    // 151.
    const f32 fRange = (fFar - fNear) * fDepth;
    m_fDepth = fDepth;
    const f32 fEnd = m_fExtension * fRange + fFar;
    const f32 fStart = fFar - fRange;
    if (fEnd != m_fEnd || fStart != m_fStart) {
      m_fEnd = fEnd;
      m_fStart = fStart;
      bChanged = true;
    }
    // This call must run even when bChanged is already true, because it stores the colour that
    // kNewColor reads.
    if (UpdateColor(pkFog)) bChanged = true;
  } else {
    // The first application leaves the extension out of the end.
    m_fNear = fNear;
    m_fEnd = fFar;
    m_fDepth = fDepth;
    // Equals far minus range as in the other branch: 1 x 0.5 + 101 x 0.5 = 51.
    m_fStart = fNear * fDepth + fFar * (1.0f - fDepth);
    UpdateColor(pkFog);
    m_uiOn = 1;
    bChanged = true;
  }
  if (!bChanged) return;
  const GXColor kNewColor = {m_aucColor[0], m_aucColor[1], m_aucColor[2], m_aucColor[3]};
  GXSetFog(GX_FOG_LIN, m_fStart, m_fEnd, m_fNear, m_fEnd, kNewColor);
}

void NiConsoleFogState::Disable() {
  if (m_uiOn == 0) return;
  // The next Apply with fog on therefore takes the switching-on path and sends everything again.
  m_uiOn = 0;
  const GXColor kColor = {m_aucColor[0], m_aucColor[1], m_aucColor[2], m_aucColor[3]};
  GXSetFog(GX_FOG_NONE, 0.0f, 0.0f, 0.0f, 0.0f, kColor);
}
