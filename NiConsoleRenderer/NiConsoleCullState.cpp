#include "NiConsoleRenderer/NiConsoleCullState.h"

#include "NiMain/NiStencilProperty.h"
#include "platform/gx/gx.h"

namespace {
// Stencil draw mode -> graphics cull mode: counter-clockwise or both, and
// counter-clockwise, drop front faces; clockwise drops back faces; both
// drops none.
constexpr u32 kCullModes[] = {GX_CULL_FRONT, GX_CULL_FRONT, GX_CULL_BACK, GX_CULL_NONE};
}  // namespace

u32 NiConsoleCullState::GetCullMode(u32 uiDrawMode) { return kCullModes[uiDrawMode < 4 ? uiDrawMode : 0]; }

void NiConsoleCullState::Apply(const NiStencilProperty* pkStencil) {
  u32 uiDrawMode = pkStencil != nullptr ? pkStencil->m_eDrawMode : 0;
  if (uiDrawMode >= 4) uiDrawMode = 0;
  if (uiDrawMode == m_uiDrawMode) return;
  m_uiDrawMode = uiDrawMode;
  GXSetCullMode(GXCullMode(kCullModes[uiDrawMode]));
}
