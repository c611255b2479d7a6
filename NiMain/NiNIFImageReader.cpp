/*
 * Loads the whole file through one stream kept in the reader and returns a plain pointer into it,
 * so asking for a header costs a full load too.
 */
#include "NiMain/NiNIFImageReader.h"

#include "NiMain/NiPixelData.h"
#include "NiMain/Pak/MAVOFile.h"

bool NiNIFImageReader::CanRead(const char* pcExtension) const {
  static const char* const kExtensions[] = {".nif", nullptr};
  return ExtensionIn(pcExtension, kExtensions);
}

NiPixelData* NiNIFImageReader::ReadFile(CMAVOFile& kFile, NiPixelData*, const char*) {
  m_kStream.RemoveAllTopObjects();
  kFile.Seek(0, 0);
  if (!m_kStream.LoadFromFile(&kFile)) return nullptr;
  if (m_kStream.GetObjectCount() != 1) return nullptr;
  return NiKindCast<NiPixelData>(m_kStream.GetObjectAt(0));
}

bool NiNIFImageReader::ReadHeader(CMAVOFile& kFile, u32& uiWidth, u32& uiHeight, NiPixelFormatDesc& kFormat,
                                  bool& bMipmap, const char* pcFileName) {
  // This replaces the stream's object, so an image returned by an earlier ReadFile lives on only
  // if its caller holds a reference.
  const NiPixelData* pkData = ReadFile(kFile, nullptr, pcFileName);
  if (pkData == nullptr) return false;
  uiWidth = pkData->GetWidth(0);
  uiHeight = pkData->GetHeight(0);
  kFormat = pkData->GetPixelFormat();
  bMipmap = pkData->GetNumMipmapLevels() > 1;
  return true;
}
