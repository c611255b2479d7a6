#include "NiMain/NiImageReader.h"

#include <cstring>

#include "NiMain/NiPixelData.h"
#include "NiMain/Pak/MAVOFile.h"
#include "NiSystem/Console/NiSystem.h"

bool NiImageReader::ExtensionIn(const char* pcExtension, const char* const* ppcList) {
  if (pcExtension == nullptr) return false;
  for (; *ppcList != nullptr; ++ppcList) {
    if (NiStricmp(pcExtension, *ppcList) == 0) return true;
  }
  return false;
}

bool NiImageReader::SizeFits(u32 uiWidth, u32 uiHeight, u32 uiBytesPerPixel) {
  return u64(uiWidth) * uiHeight * uiBytesPerPixel <= 0xFFFFFFFFu;
}

NiPixelData* NiImageReader::PrepareTarget(NiPixelData* pkOptional, u32 uiWidth, u32 uiHeight,
                                          const NiPixelFormatDesc& kFormat, u32 uiLevels, bool bMatchLevels) {
  if (pkOptional != nullptr && pkOptional->GetNumMipmapLevels() != 0 && pkOptional->GetWidth(0) == uiWidth &&
      pkOptional->GetHeight(0) == uiHeight && pkOptional->GetPixelFormat() == kFormat &&
      (!bMatchLevels || pkOptional->GetNumMipmapLevels() == uiLevels) && pkOptional->GetBuffer() != nullptr) {
    pkOptional->SetRevision(pkOptional->GetRevision() + 1);
    return pkOptional;
  }
  NiPixelData* pkData = MAVO_NEW NiPixelData(uiWidth, uiHeight, kFormat, uiLevels);
  if (pkData == nullptr) return nullptr;
  if (pkData->GetNumMipmapLevels() != uiLevels || pkData->GetBuffer() == nullptr) {
    delete pkData;
    return nullptr;
  }
  return pkData;
}

void NiImageReader::DiscardTarget(NiPixelData* pkTarget, NiPixelData* pkOptional) {
  if (pkTarget != nullptr && pkTarget != pkOptional && pkTarget->GetRefCount() == 0) delete pkTarget;
}

bool NiHeaderImageReader::ReadHeader(CMAVOFile& kFile, u32& uiWidth, u32& uiHeight, NiPixelFormatDesc& kFormat,
                                     bool& bMipmap, const char*) {
  NiImageInput kInput(kFile);
  if (!ParseHeader(kInput)) return false;
  uiWidth = m_uiWidth;
  uiHeight = m_uiHeight;
  kFormat = m_kFormat;
  bMipmap = m_bMipmap;
  return true;
}

NiImageInput::NiImageInput(CMAVOFile& kFile) : m_kFile(kFile), m_uiSize(kFile.GetSize()) { m_kFile.Seek(0, 0); }

bool NiImageInput::Read(void* pvBuffer, u32 uiCount) {
  if (uiCount == 0) return true;
  u8* pucBuffer = static_cast<u8*>(pvBuffer);
  u32 uiGot = uiCount <= Left() ? m_kFile.Read(pucBuffer, uiCount) : 0;
  if (uiGot > uiCount) uiGot = uiCount;
  m_uiPosition += uiGot;
  if (uiGot == uiCount) return true;
  std::memset(pucBuffer + uiGot, 0, uiCount - uiGot);
  return false;
}

bool NiImageInput::Skip(u64 uiCount) {
  if (uiCount > Left()) return false;
  m_uiPosition += uiCount;
  m_kFile.Seek(int(u32(m_uiPosition)), 0);
  return true;
}
