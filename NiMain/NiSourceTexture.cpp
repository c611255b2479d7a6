/*
 * Makes, loads, saves and compares textures whose image is named by a file or held as pixel data.
 * Where both exist the file name wins: saving writes the name and leaves the pixels out. Loading
 * takes three steps: ReadFromStream reads the record and queues its link count, ResolveLinks takes
 * that count and fetches the pixel data, and FinishLoading offers the texture to the renderers.
 * Records naming the same file are merged through the stream's shared objects. Each texture owns
 * its two name strings but may share its pixel data.
 */
#include "NiMain/NiSourceTexture.h"

#include <cstring>

#include "NiMain/NiBltSource.h"
#include "NiMain/NiImageConverter.h"
#include "NiMain/NiRenderer.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"
#include "NiSystem/Console/NiSystem.h"

NiImplementRTTI(NiSourceTexture, NiTexture);

// Constant initialised, so the default argument of the create functions is ready even for a static
// object built before the other statics here.
constinit const NiTexture::FormatPrefs NiSourceTexture::ms_kDefaultPrefs;
bool NiSourceTexture::ms_bPrecache = true;

namespace {

bool SourceTextureSameText(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return std::strcmp(a, b) == 0;
}

}  // namespace

NiSourceTexture::NiSourceTexture() = default;

NiSourceTexture::~NiSourceTexture() {
  MAVOFree(m_pcFileName);
  MAVOFree(m_pcPlatformFileName);
}

// The pointers are cleared because the destructor frees them again.
void NiSourceTexture::FreeFileNames() {
  MAVOFree(m_pcFileName);
  MAVOFree(m_pcPlatformFileName);
  m_pcFileName = nullptr;
  m_pcPlatformFileName = nullptr;
}

NiObject* NiSourceTexture::Create() { return MAVO_NEW NiSourceTexture; }

void NiSourceTexture::RegisterLoaders() {
  NiStream::AddLoader("NiSourceTexture", NiSourceTexture::Create);
  NiStream::AddLoader("NiBltSource", NiBltSource::Create);
}

NiSourceTexture* NiSourceTexture::CreateFromFile(const char* pcFileName, const FormatPrefs& kPrefs) {
  NiSourceTexture* pkTexture = MAVO_NEW NiSourceTexture;
  if (pkTexture == nullptr) return nullptr;
  pkTexture->m_pcFileName = NiCopyFileName(pcFileName);
  // Standardised before the conversion, so that the platform name is made from the standard form.
  // Names and preferences must be set before Precache hands the texture to the renderers.
  NiStandardizePath(pkTexture->m_pcFileName);
  pkTexture->m_pcPlatformFileName = NiImageConverter::ConvertFilename(pkTexture->m_pcFileName);
  pkTexture->m_kFormatPrefs = kPrefs;
  if (ms_bPrecache && !pkTexture->Precache()) {
    // No reference is taken here, so a refused texture is deleted outright.
    delete pkTexture;
    return nullptr;
  }
  return pkTexture;
}

NiSourceTexture* NiSourceTexture::CreateFromPixelData(NiPixelData* pkPixelData, const FormatPrefs& kPrefs) {
  NiSourceTexture* pkTexture = MAVO_NEW NiSourceTexture;
  if (pkTexture == nullptr) return nullptr;
  pkTexture->m_spPixelData = pkPixelData;
  pkTexture->m_kFormatPrefs = kPrefs;
  if (ms_bPrecache && !pkTexture->Precache()) {
    delete pkTexture;
    return nullptr;
  }
  return pkTexture;
}

bool NiSourceTexture::Precache() { return NiRenderer::PrecacheTextureAll(this); }

u32 NiSourceTexture::GetWidth() const {
  if (GetRendererData() != nullptr) return GetRendererData()->GetWidth();
  return m_spPixelData != nullptr ? m_spPixelData->GetWidth(0) : 0;
}

u32 NiSourceTexture::GetHeight() const {
  if (GetRendererData() != nullptr) return GetRendererData()->GetHeight();
  return m_spPixelData != nullptr ? m_spPixelData->GetHeight(0) : 0;
}

void NiSourceTexture::LoadPixelDataFromFile() {
  // A texture made from pixel data stops here; going on would replace its image with the
  // converter's answer. Further down, a missing default converter clears the pixel data just as a
  // failed read does.
  if (m_pcFileName == nullptr) return;
  NiImageConverter* pkConverter = NiImageConverter::GetDefault();
  m_spPixelData = pkConverter != nullptr ? pkConverter->ReadImageFile(m_pcPlatformFileName, m_spPixelData) : nullptr;
}

void NiSourceTexture::DropPixelData() { m_spPixelData = nullptr; }

void NiSourceTexture::FinishLoading() {
  NiTexture::FinishLoading();
  // The answer is ignored: a texture that a renderer refuses stays loaded, whereas the create
  // functions delete it.
  if (ms_bPrecache) Precache();
}

NiObject* NiSourceTexture::NewClone() {
  NiSourceTexture* pkClone = MAVO_NEW NiSourceTexture;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  pkClone->m_uiKept = m_uiKept;
  // The names are copied because each texture frees its own; the pixel data below is shared.
  pkClone->m_pcFileName = NiCopyFileName(m_pcFileName);
  pkClone->m_pcPlatformFileName = NiCopyFileName(m_pcPlatformFileName);
  pkClone->m_spPixelData = m_spPixelData;
  pkClone->m_kFormatPrefs = m_kFormatPrefs;
  return pkClone;
}

void NiSourceTexture::ReadFileNames(NiStream& kStream, char*& pcFileName, char*& pcPlatformFileName, bool bLocate) {
  MAVOFree(pcFileName);
  // Cleared so that ReadString is not handed a freed pointer.
  pcFileName = nullptr;
  kStream.ReadString(pcFileName);
  MAVOFree(pcPlatformFileName);
  pcPlatformFileName = NiImageConverter::ConvertFilename(pcFileName);
  if (bLocate && pcPlatformFileName != nullptr) kStream.LocateFile(pcPlatformFileName);
}

void NiSourceTexture::ReadFromStream(NiStream& kStream) {
  NiTexture::ReadFromStream(kStream);
  // Held while the record is read: the load table may let go of it below.
  IncRefCount();
  u8 ucExternal = 0;
  NiBinaryLoad(kStream, ucExternal);
  if (ucExternal != 0) {
    ReadFileNames(kStream, m_pcFileName, m_pcPlatformFileName, GetName() == nullptr);
    // Every record naming the same file links to one texture.
    NiTexture* pkShared = NiKindCast<NiTexture>(kStream.FindSharedObject(m_pcPlatformFileName));
    // After a replacement the rest of the record is still read, into this discarded texture,
    // because the stream must end up at the next record.
    if (pkShared != nullptr) {
      kStream.ReplaceLastLoadedObject(pkShared);
    } else {
      kStream.AddSharedObject(m_pcPlatformFileName, this);
    }
    // Each path through the record queues exactly one count, because ResolveLinks takes one
    // whether or not a link follows.
    kStream.QueueLinkCount(0);
  } else {
    // The first pixel-data texture of a given name is entered as shared; a later one of that name
    // is loaded as it is and not merged.
    if (GetName() != nullptr && kStream.FindSharedObject(GetName()) == nullptr) {
      kStream.AddSharedObject(GetName(), this);
    }
    u8 ucHasPixelData = 0;
    NiBinaryLoad(kStream, ucHasPixelData);
    if (ucHasPixelData == 1) {
      kStream.QueueLinkCount(1);
      kStream.ReadLinkID();
    } else {
      kStream.QueueLinkCount(0);
    }
  }
  u32 auiPrefs[3] = {};
  NiBinaryLoad(kStream, auiPrefs, 3);
  m_kFormatPrefs.m_ePixelLayout = FormatPrefs::PixelLayout(auiPrefs[0]);
  m_kFormatPrefs.m_eMipMapped = FormatPrefs::MipFlag(auiPrefs[1]);
  m_kFormatPrefs.m_eAlphaFormat = FormatPrefs::AlphaFormat(auiPrefs[2]);
  // A BUMPMAP record of version 0x0303000B becomes LAYOUT_DEFAULT, while one of version 0x0303000C
  // keeps its layout.
  if (kStream.GetVersion() < kBumpLayoutVersion && m_kFormatPrefs.m_ePixelLayout == FormatPrefs::BUMPMAP) {
    m_kFormatPrefs.m_ePixelLayout = FormatPrefs::LAYOUT_DEFAULT;
  }
  u8 ucKept = 0;
  NiBinaryLoad(kStream, ucKept);
  m_uiKept = ucKept;
  // Last: when a shared texture took this one's place, this drops it.
  DecRefCount();
}

void NiSourceTexture::ResolveLinks(NiStream& kStream) {
  NiTexture::ResolveLinks(kStream);
  if (kStream.GetNextLinkCount() == 1) m_spPixelData = NiKindCast<NiPixelData>(kStream.GetNextLinkedObject());
}

// Must choose as WriteImageSource does: a link id is written only when there is no file name, and
// then the pixel data has to be registered.
bool NiSourceTexture::RegisterImageSource(NiStream& kStream, const char* pcFileName, NiPixelData* pkPixelData) {
  if (pcFileName != nullptr) return true;
  return pkPixelData == nullptr || pkPixelData->RegisterForSave(kStream);
}

void NiSourceTexture::WriteImageSource(NiStream& kStream, const char* pcFileName, const NiPixelData* pkPixelData) {
  if (pcFileName != nullptr) {
    NiBinarySave(kStream, u8(1));
    kStream.WriteString(pcFileName);
  } else {
    NiBinarySave(kStream, u8(0));
    NiBinarySave(kStream, u8(pkPixelData != nullptr ? 1 : 0));
    if (pkPixelData != nullptr) kStream.WriteLinkID(pkPixelData);
  }
}

bool NiSourceTexture::RegisterForSave(NiStream& kStream) {
  if (!NiTexture::RegisterForSave(kStream)) return false;
  return RegisterImageSource(kStream, m_pcFileName, m_spPixelData);
}

void NiSourceTexture::WriteToStream(NiStream& kStream) {
  NiTexture::WriteToStream(kStream);
  WriteImageSource(kStream, m_pcFileName, m_spPixelData);
  const u32 auiPrefs[3] = {m_kFormatPrefs.m_ePixelLayout, m_kFormatPrefs.m_eMipMapped, m_kFormatPrefs.m_eAlphaFormat};
  NiBinarySave(kStream, auiPrefs, 3);
  // One byte is enough: the value starts at 1 and otherwise comes from a byte in a file or from a
  // cloned texture.
  NiBinarySave(kStream, u8(m_uiKept));
}

bool NiSourceTexture::Equals(const NiObject* pkObject) const {
  if (!NiTexture::Equals(pkObject)) return false;
  const NiSourceTexture* pkOther = static_cast<const NiSourceTexture*>(pkObject);
  if (!SourceTextureSameText(m_pcFileName, pkOther->m_pcFileName)) return false;
  // Whether pixels are held counts as a difference, so two textures naming the same file are
  // unequal when only one has loaded them. The platform name is not compared.
  if ((m_spPixelData == nullptr) != (pkOther->m_spPixelData == nullptr)) return false;
  if (m_spPixelData != nullptr && !m_spPixelData->Equals(pkOther->m_spPixelData)) return false;
  return m_kFormatPrefs == pkOther->m_kFormatPrefs && m_uiKept == pkOther->m_uiKept;
}

void NiSourceTexture::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiTexture::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiSourceTexture"));
  pkStrings->Add(NiGetViewerString("m_pcFileName", static_cast<const char*>(m_pcFileName)));
  pkStrings->Add(NiGetViewerString("m_pcPlatformFileName", static_cast<const char*>(m_pcPlatformFileName)));
  pkStrings->Add(NiGetViewerString("m_spPixelData", static_cast<const void*>(m_spPixelData.Get())));
  pkStrings->Add(NiGetViewerString("m_uiKept", m_uiKept));
}
