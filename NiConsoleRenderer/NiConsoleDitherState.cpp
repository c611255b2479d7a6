/*
 * Passes bit 0 of the dither property's flags to the graphics library, a missing property counting
 * as off, with m_uiOn shared by both methods.
 */
#include "NiConsoleRenderer/NiConsoleDitherState.h"

#include "NiMain/NiDitherProperty.h"
#include "platform/gx/gx.h"

void NiConsoleDitherState::Apply(const NiDitherProperty* pkDither) {
  const u32 uiOn = pkDither != nullptr ? (pkDither->GetFlags() & 1) : 0;
  if (uiOn == m_uiOn) return;
  GXSetDither(u8(uiOn));
  m_uiOn = uiOn;
}

void NiConsoleDitherState::Disable() {
  if (m_uiOn == 0) return;
  GXSetDither(GX_DISABLE);
  m_uiOn = 0;
}
