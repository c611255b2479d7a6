/*
 * Holds an image for copying to the screen, by file name or as pixel data, and loads, saves and
 * clones it. Loading takes two steps: ReadFromStream reads either the file names or a link, and
 * ResolveLinks turns that link into the pixel data and then offers the blit source to the
 * renderers. Saving hands the file name and the pixel data to helpers of NiSourceTexture.
 */
#include "NiMain/NiBltSource.h"

#include "NiMain/NiImageConverter.h"
#include "NiMain/NiRenderer.h"
#include "NiMain/NiSourceTexture.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiBltSource, NiObject);

NiBltSource::NiBltSource() = default;

NiBltSource::~NiBltSource() {
  MAVOFree(m_pcFileName);
  MAVOFree(m_pcPlatformFileName);
  delete m_pkRendererData;
}

NiObject* NiBltSource::Create() { return MAVO_NEW NiBltSource; }

bool NiBltSource::Precache() {
  const NiTList<NiRenderer*>* pkList = NiRenderer::GetRendererList();
  // Without a renderer list there is nobody to refuse, so this counts as success.
  if (pkList == nullptr) return true;
  for (const NiTList<NiRenderer*>::Node* pkNode = pkList->GetHead(); pkNode != nullptr; pkNode = pkNode->m_pkNext) {
    if (!pkNode->m_element->PrecacheBltSource(this)) return false;
  }
  return true;
}

u32 NiBltSource::GetWidth() const {
  if (m_pkRendererData != nullptr) return m_pkRendererData->GetWidth();
  return m_spPixelData != nullptr ? m_spPixelData->GetWidth(0) : 0;
}

u32 NiBltSource::GetHeight() const {
  if (m_pkRendererData != nullptr) return m_pkRendererData->GetHeight();
  return m_spPixelData != nullptr ? m_spPixelData->GetHeight(0) : 0;
}

NiObject* NiBltSource::NewClone() {
  NiBltSource* pkClone = MAVO_NEW NiBltSource;
  if (pkClone == nullptr) return nullptr;
  // The clone gets its own copies of the names because each destructor frees its own. The pixel
  // data is shared by reference count. The renderer data is left out, as both destructors would
  // otherwise delete the same chain.
  pkClone->m_pcFileName = NiCopyFileName(m_pcFileName);
  pkClone->m_pcPlatformFileName = NiCopyFileName(m_pcPlatformFileName);
  pkClone->m_spPixelData = m_spPixelData;
  return pkClone;
}

void NiBltSource::ReadFromStream(NiStream& kStream) {
  NiObject::ReadFromStream(kStream);
  m_bPixelDataLinked = false;
  u8 ucExternal = 0;
  NiBinaryLoad(kStream, ucExternal);
  if (ucExternal != 0) {
    // A blit source has no object name: its file is always looked for.
    NiSourceTexture::ReadFileNames(kStream, m_pcFileName, m_pcPlatformFileName, true);
  } else {
    u8 ucHasPixelData = 0;
    NiBinaryLoad(kStream, ucHasPixelData);
    if (ucHasPixelData == 1) {
      kStream.ReadLinkID();
      m_bPixelDataLinked = true;
    }
  }
}

void NiBltSource::ResolveLinks(NiStream& kStream) {
  NiObject::ResolveLinks(kStream);
  // A link is taken only if ReadFromStream recorded one; otherwise this would use up a link that
  // belongs to another object.
  if (m_bPixelDataLinked) m_spPixelData = NiKindCast<NiPixelData>(kStream.GetNextLinkedObject());
  m_bPixelDataLinked = false;
  Precache();
}

bool NiBltSource::RegisterForSave(NiStream& kStream) {
  if (!NiObject::RegisterForSave(kStream)) return false;
  return NiSourceTexture::RegisterImageSource(kStream, m_pcFileName, m_spPixelData);
}

void NiBltSource::WriteToStream(NiStream& kStream) {
  NiObject::WriteToStream(kStream);
  NiSourceTexture::WriteImageSource(kStream, m_pcFileName, m_spPixelData);
}

void NiBltSource::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiObject::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiBltSource"));
}
