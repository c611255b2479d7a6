// Reads SGI image files (big-endian), verbatim or run-length encoded, with
// one to four channels of one or two bytes (of two-byte channels the high
// byte is kept). One channel is grey, two are grey and alpha, three are red,
// green and blue, four add alpha. Rows are stored bottom row first.
#pragma once

#include "NiMain/NiImageReader.h"

class NiSGIReader : public NiHeaderImageReader {
 public:
  static constexpr u32 kHeaderSize = 512;

  bool CanRead(const char* pcExtension) const override;
  NiPixelData* ReadFile(CMAVOFile& kFile, NiPixelData* pkOptional, const char* pcFileName) override;

 private:
  bool ParseHeader(NiImageInput& kInput) override;
  bool ReadVerbatim(NiImageInput& kInput, NiPixelData& kData);
  bool ReadRunLength(NiImageInput& kInput, NiPixelData& kData);
  // Decodes one encoded row of channel uiChannel into the destination row;
  // false when a packet reaches past the row's bytes.
  bool DecodeRow(const u8* pucData, u32 uiLength, u8* pucRow, u32 uiChannel, u32 uiStride) const;

  u16 m_usXSize = 0;
  u16 m_usYSize = 0;
  u16 m_usZSize = 0;
  u8 m_ucBytesPerChannel = 0;
  u32 m_uiStorage = 0;
};
