// A texture that is a render target: a renderer draws into it. Both sides
// are powers of two; the renderer that the texture is made for prepares the
// target when it is made.
#pragma once

#include "NiMain/NiTexture.h"

class NiRenderer;

class NiRenderedTexture : public NiTexture {
  NiDeclareRTTI

      public : static const FormatPrefs ms_kDefaultPrefs;

  // Null for a null renderer, a side that is not a power of two (0 is not
  // one) or a renderer that cannot make the target; otherwise unheld.
  static NiRenderedTexture* Create(u32 uiWidth, u32 uiHeight, NiRenderer* pkRenderer,
                                   const FormatPrefs& kPrefs = ms_kDefaultPrefs);

  u32 GetWidth() const override { return m_uiWidth; }
  u32 GetHeight() const override { return m_uiHeight; }

  // A target of the same size and preferences that no renderer has made
  // yet.
  NiObject* NewClone() override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

 private:
  NiRenderedTexture(u32 uiWidth, u32 uiHeight, const FormatPrefs& kPrefs);

  u32 m_uiWidth;
  u32 m_uiHeight;
};
