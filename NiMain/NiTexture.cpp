#include "NiMain/NiTexture.h"

#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiTexture, NiObjectNET);

NiTexture* NiTexture::ms_pkHead = nullptr;

NiTexture::NiTexture() {
  m_pkNext = ms_pkHead;
  if (ms_pkHead != nullptr) ms_pkHead->m_pkPrev = this;
  ms_pkHead = this;
}

NiTexture::~NiTexture() {
  delete m_pkRendererData;
  if (m_pkPrev != nullptr) {
    m_pkPrev->m_pkNext = m_pkNext;
  } else {
    ms_pkHead = m_pkNext;
  }
  if (m_pkNext != nullptr) m_pkNext->m_pkPrev = m_pkPrev;
}

void NiTexture::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiObjectNET::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiTexture"));
}
