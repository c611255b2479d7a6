// Reads DDS files holding block-compressed images (the four-character codes
// "DXT1", "DXT3" and "DXT5") with their mip-map chains. The blocks are kept
// as stored; the block decoder expands them when another format is wanted.
#pragma once

#include "NiMain/NiImageReader.h"

class NiDDSReader : public NiHeaderImageReader {
 public:
  static constexpr u32 kHeaderSize = 128;

  bool CanRead(const char* pcExtension) const override;
  NiPixelData* ReadFile(CMAVOFile& kFile, NiPixelData* pkOptional, const char* pcFileName) override;

 private:
  bool ParseHeader(NiImageInput& kInput) override;

  u32 m_uiLevels = 0;
};
