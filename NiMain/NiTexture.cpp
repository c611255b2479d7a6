#include "NiMain/NiTexture.h"

#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiTexture, NiObjectNET);

NiTexture::NiTexture() = default;

NiTexture::~NiTexture() { delete m_pkRendererData; }

void NiTexture::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiObjectNET::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiTexture"));
}
