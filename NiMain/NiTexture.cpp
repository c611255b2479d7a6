/*
 * Deletes the renderer data chains that textures own, either for one dying texture or for the
 * whole live list.
 */
#include "NiMain/NiTexture.h"

#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiTexture, NiObjectNET);

NiTexture::NiTexture() = default;

NiTexture::~NiTexture() { delete m_pkRendererData; }

void NiTexture::DropAllRendererData() {
  for (NiTexture* pkTexture = GetListHead(); pkTexture != nullptr; pkTexture = pkTexture->GetListNext()) {
    delete pkTexture->m_pkRendererData;
    // Cleared so that the destructor, which runs later, does not delete the chain again.
    pkTexture->m_pkRendererData = nullptr;
  }
}

void NiTexture::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiObjectNET::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiTexture"));
}
