// Reads uncompressed BMP files of 4, 8, 24 and 32 bits per pixel: 4- and
// 8-bit images become PAL8 with the file's colour table as the palette,
// 24-bit images RGB24 and 32-bit images RGBA32 (the fourth byte is alpha).
// Rows are stored bottom-up unless the height is negative.
#pragma once

#include "NiMain/NiImageReader.h"

class NiBMPReader : public NiHeaderImageReader {
 public:
  static constexpr u32 kHeaderSize = 54;

  bool CanRead(const char* pcExtension) const override;
  NiPixelData* ReadFile(CMAVOFile& kFile, NiPixelData* pkOptional, const char* pcFileName) override;

 private:
  bool ParseHeader(NiImageInput& kInput) override;
  bool ReadRows(NiImageInput& kInput, NiPixelData& kData);

  u16 m_usBitCount = 0;
  u32 m_uiColorsUsed = 0;
  u32 m_uiPixelOffset = 0;
  bool m_bBottomUp = true;
};
