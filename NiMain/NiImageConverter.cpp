#include "NiMain/NiImageConverter.h"

#include <cstring>

#include "NiMain/NiPixelData.h"
#include "NiMain/Pak/MAVOFile.h"
#include "NiSystem/Console/NiFilename.h"
#include "NiSystem/Console/NiSystem.h"

NiImageConverter* NiImageConverter::ms_pkDefault = nullptr;
char* NiImageConverter::ms_pcPlatformSubDir = nullptr;

char* NiCopyFileName(const char* pcFileName) {
  if (pcFileName == nullptr) return nullptr;
  const std::size_t uiLength = std::strlen(pcFileName) + 1;
  char* pcCopy = static_cast<char*>(MAVOAlloc(uiLength, __LINE__, __FILE__));
  if (pcCopy != nullptr) std::memcpy(pcCopy, pcFileName, uiLength);
  return pcCopy;
}

NiImageConverter* NiImageConverter::GetDefault() {
  if (ms_pkDefault == nullptr) {
    ms_pkDefault = MAVO_NEW NiImageConverter;
    if (ms_pkDefault != nullptr) ms_pkDefault->IncRefCount();
  }
  return ms_pkDefault;
}

void NiImageConverter::SetDefault(NiImageConverter* pkConverter) {
  if (pkConverter == ms_pkDefault) return;
  // Hold the new one first: the old one may be what keeps it alive.
  if (pkConverter != nullptr) pkConverter->IncRefCount();
  NiImageConverter* pkOld = ms_pkDefault;
  ms_pkDefault = pkConverter;
  if (pkOld != nullptr) pkOld->DecRefCount();
}

char* NiImageConverter::ConvertFilename(const char* pcFileName) {
  if (pcFileName == nullptr) return nullptr;
  if (ms_pcPlatformSubDir == nullptr) return NiCopyFileName(pcFileName);
  NiFilename kName(pcFileName);
  if (!kName.SetSubDir(ms_pcPlatformSubDir)) return nullptr;
  char acPath[260];
  if (!kName.GetFullPath(acPath, sizeof acPath)) return nullptr;
  return NiCopyFileName(acPath);
}

void NiImageConverter::SetPlatformSubDirectory(const char* pcSubDirectory) {
  MAVOFree(ms_pcPlatformSubDir);
  ms_pcPlatformSubDir = pcSubDirectory != nullptr ? NiCopyFileName(pcSubDirectory) : nullptr;
}

bool NiImageConverter::HasExtension(const char* pcFileName, const char* pcExtension) {
  if (pcFileName == nullptr) return false;
  NiFilename kName(pcFileName);
  return NiStricmp(kName.GetExt(), pcExtension) == 0;
}

bool NiImageConverter::ReadImageFileInfo(char* pcFileName, NiPixelFormatDesc& kFormat, bool& bMipmap, u32& uiWidth,
                                         u32& uiHeight) {
  if (!HasExtension(pcFileName, ".nif")) return false;
  CMAVOFile kFile(pcFileName, 0);
  if (!kFile.IsGood()) return false;
  return m_kNIFReader.ReadHeader(kFile, uiWidth, uiHeight, kFormat, bMipmap, pcFileName);
}

NiPixelData* NiImageConverter::ReadImageFile(char* pcFileName, NiPixelData* pkOptional) {
  if (!HasExtension(pcFileName, ".nif")) return nullptr;
  CMAVOFile kFile(pcFileName, 0);
  if (!kFile.IsGood()) return nullptr;
  return m_kNIFReader.ReadFile(kFile, pkOptional, pcFileName);
}

bool NiImageConverter::CanConvertPixelData(const NiPixelFormatDesc& kSource,
                                           const NiPixelFormatDesc& kDestination) const {
  return kSource == kDestination;
}

NiPixelData* NiImageConverter::ConvertPixelData(NiPixelData& kSource, const NiPixelFormatDesc& kDestination,
                                                NiPixelData* pkOptional, bool) {
  if (!(kSource.GetPixelFormat() == kDestination)) return nullptr;
  if (pkOptional == &kSource) return &kSource;
  const u32 uiLevels = kSource.GetNumMipmapLevels();
  if (pkOptional != nullptr && pkOptional->GetPixelFormat() == kDestination && pkOptional->GetNumMipmapLevels() != 0 &&
      pkOptional->GetWidth(0) == kSource.GetWidth(0) && pkOptional->GetHeight(0) == kSource.GetHeight(0) &&
      pkOptional->GetNumMipmapLevels() <= uiLevels) {
    // Level by level, each the size the source gives it, as far as the
    // offered buffer has room for it.
    bool bFits = true;
    for (u32 i = 0; i < pkOptional->GetNumMipmapLevels() && bFits; ++i) {
      bFits = pkOptional->GetOffset(i) == kSource.GetOffset(i) &&
              u64(pkOptional->GetOffset(i)) + kSource.GetSizeInBytes(i) <= pkOptional->GetTotalSizeInBytes();
    }
    if (bFits && pkOptional->GetBuffer() != nullptr && kSource.GetBuffer() != nullptr) {
      for (u32 i = 0; i < pkOptional->GetNumMipmapLevels(); ++i) {
        std::memcpy(pkOptional->GetBuffer() + pkOptional->GetOffset(i), kSource.GetBuffer() + kSource.GetOffset(i),
                    kSource.GetSizeInBytes(i));
      }
      if (NiPalette* pkPalette = kSource.GetPalette()) {
        if (pkOptional->GetPalette() == nullptr) {
          pkOptional->SetPalette(MAVO_NEW NiPalette(*pkPalette));
        } else {
          *pkOptional->GetPalette() = *pkPalette;
        }
      }
      pkOptional->SetRevision(pkOptional->GetRevision() + 1);
      return pkOptional;
    }
  }
  NiPixelData* pkCopy = MAVO_NEW NiPixelData(kSource);
  return pkCopy;
}
