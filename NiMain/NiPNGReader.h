// Claims ".png" names but reads no file: every header is refused, so PNG
// images never load.
#pragma once

#include "NiMain/NiImageReader.h"

class NiPNGReader : public NiImageReader {
 public:
  bool CanRead(const char* pcExtension) const override;
  NiPixelData* ReadFile(CMAVOFile& kFile, NiPixelData* pkOptional, const char* pcFileName) override;
  bool ReadHeader(CMAVOFile& kFile, u32& uiWidth, u32& uiHeight, NiPixelFormatDesc& kFormat, bool& bMipmap,
                  const char* pcFileName) override;
};
