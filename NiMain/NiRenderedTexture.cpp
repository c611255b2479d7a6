/*
 * Makes textures that serve as render targets. Create hands one out only after the renderer has
 * accepted it, while NewClone copies size, preferences and base members without involving a
 * renderer.
 */
#include "NiMain/NiRenderedTexture.h"

#include "NiMain/NiRenderer.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiRenderedTexture, NiTexture);

constinit const NiTexture::FormatPrefs NiRenderedTexture::ms_kDefaultPrefs;

namespace {

// A power of two shares no bit with the number below it: 8 & 7 is 0, but 12 & 11 is 8. Zero would
// pass that test, hence the separate check.
bool IsPowerOfTwo(u32 uiValue) { return uiValue != 0 && (uiValue & (uiValue - 1)) == 0; }

}  // namespace

NiRenderedTexture::NiRenderedTexture(u32 uiWidth, u32 uiHeight, const FormatPrefs& kPrefs)
    : m_uiWidth(uiWidth), m_uiHeight(uiHeight) {
  m_kFormatPrefs = kPrefs;
}

NiRenderedTexture* NiRenderedTexture::Create(u32 uiWidth, u32 uiHeight, NiRenderer* pkRenderer,
                                             const FormatPrefs& kPrefs) {
  if (pkRenderer == nullptr || !IsPowerOfTwo(uiWidth) || !IsPowerOfTwo(uiHeight)) return nullptr;
  NiRenderedTexture* pkTexture = MAVO_NEW NiRenderedTexture(uiWidth, uiHeight, kPrefs);
  if (pkTexture == nullptr) return nullptr;
  if (!pkRenderer->CreateRenderTarget(pkTexture)) {
    // The new texture has a count of 0, so DecRefCount would wrap to 4294967295 instead of
    // destroying it.
    delete pkTexture;
    return nullptr;
  }
  return pkTexture;
}

NiObject* NiRenderedTexture::NewClone() {
  NiRenderedTexture* pkClone = MAVO_NEW NiRenderedTexture(m_uiWidth, m_uiHeight, m_kFormatPrefs);
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

void NiRenderedTexture::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiTexture::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiRenderedTexture"));
  pkStrings->Add(NiGetViewerString("m_uiWidth", m_uiWidth));
  pkStrings->Add(NiGetViewerString("m_uiHeight", m_uiHeight));
}
