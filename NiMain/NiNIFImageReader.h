// Reads NIF files whose only top object is a NiPixelData (or a class
// derived from it). The image stays held by the reader's own stream until
// its next read.
#pragma once

#include "NiMain/NiImageReader.h"
#include "NiMain/NiStream.h"

class NiNIFImageReader : public NiImageReader {
 public:
  bool CanRead(const char* pcExtension) const override;
  // The offered pixel data is not used.
  NiPixelData* ReadFile(CMAVOFile& kFile, NiPixelData* pkOptional, const char* pcFileName) override;
  // Reads the whole file; mip-mapped when the image has more than one level.
  bool ReadHeader(CMAVOFile& kFile, u32& uiWidth, u32& uiHeight, NiPixelFormatDesc& kFormat, bool& bMipmap,
                  const char* pcFileName) override;

 private:
  NiStream m_kStream;
};
