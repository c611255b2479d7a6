/*
 * Translates the alpha and texturing properties of a property state into graphics calls and a
 * remembered apply mode. A missing state or alpha property reads as flags 0, which means no test,
 * no blending and an early depth compare.
 */
#include "NiConsoleRenderer/NiConsoleAlphaTestState.h"

#include "NiConsoleRenderer/NiConsoleZBufferState.h"
#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiPropertyState.h"
#include "NiMain/NiTexturingProperty.h"
#include "platform/gx/gx.h"

void NiConsoleAlphaTestState::Apply(const NiPropertyState* pkState) {
  const NiProperty* pkAlpha = pkState != nullptr ? pkState->GetProperty(NiProperty::ALPHA) : nullptr;
  const u32 uiFlags = pkAlpha != nullptr ? pkAlpha->GetFlags() : 0;
  if ((uiFlags & NiAlphaProperty::TEST_ENABLE_MASK) != 0) {
    const u32 uiCompare = NiConsoleZBufferState::GetCompareFunction((uiFlags >> 10) & 7);
    const u8 ucReference = static_cast<const NiAlphaProperty*>(pkAlpha)->GetTestReference();
    // The second compare always passes, so under AND the first one alone decides.
    GXSetAlphaCompare(GXCompare(uiCompare), ucReference, GX_AOP_AND, GX_ALWAYS, 0);
    // Compared before texturing, a pixel that the alpha test then rejects would already have
    // written its depth.
    GXSetZCompLoc(GX_FALSE);
  } else {
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetZCompLoc((uiFlags & NiAlphaProperty::ALPHA_BLEND_MASK) != 0 ? GX_FALSE : GX_TRUE);
  }
  const NiProperty* pkTexturing = pkState != nullptr ? pkState->GetProperty(NiProperty::TEXTURING) : nullptr;
  // Without a texturing property the mode recorded earlier stays in force.
  if (pkTexturing != nullptr) m_uiApplyMode = static_cast<const NiTexturingProperty*>(pkTexturing)->GetApplyMode();
}
