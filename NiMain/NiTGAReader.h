// Reads TGA files: colour-mapped (8-bit indices into a 256-entry colour
// map), true-colour (15/16, 24 and 32 bits) and grey (8 bits) images, each
// uncompressed or run-length encoded. Rows are bottom-up unless the image
// descriptor's bit 0x20 says top-down. Colour-mapped images become PAL8, or
// PALA8 when the map's entries have 32 bits; the others RGB24, or RGBA32
// for 32-bit pixels.
#pragma once

#include "NiMain/NiImageReader.h"

class NiTGAReader : public NiHeaderImageReader {
 public:
  static constexpr u32 kHeaderSize = 18;

  NiTGAReader() = default;
  ~NiTGAReader() override;

  bool CanRead(const char* pcExtension) const override;
  NiPixelData* ReadFile(CMAVOFile& kFile, NiPixelData* pkOptional, const char* pcFileName) override;

 private:
  // Turns one file row (the image width in pixels of m_uiFileBytes bytes) into one
  // destination row.
  using RowRoutine = void (NiTGAReader::*)(const u8* pucSource, u8* pucDestination) const;

  bool ParseHeader(NiImageInput& kInput) override;
  bool ReadColorMap(NiImageInput& kInput);
  bool ReadRows(NiImageInput& kInput, NiPixelData& kData);
  bool DecodeRunLengthRow(NiImageInput& kInput, u8* pucRow);
  // Grows a kept buffer to at least uiSize bytes.
  static bool Reserve(u8*& pucBuffer, u32& uiCapacity, u32 uiSize);

  void IndexRow(const u8* pucSource, u8* pucDestination) const;
  void GreyRow(const u8* pucSource, u8* pucDestination) const;
  void Row16(const u8* pucSource, u8* pucDestination) const;
  void Row24(const u8* pucSource, u8* pucDestination) const;
  void Row32(const u8* pucSource, u8* pucDestination) const;

  // Header values.
  u8 m_ucIdLength = 0;
  u8 m_ucColorMapType = 0;
  u8 m_ucImageType = 0;
  u16 m_usColorMapFirst = 0;
  u16 m_usColorMapLength = 0;
  u8 m_ucColorMapBits = 0;
  u16 m_usWidth = 0;
  u16 m_usHeight = 0;
  u8 m_ucPixelDepth = 0;
  u8 m_ucDescriptor = 0;
  // Derived from them.
  bool m_bColorMapped = false;
  bool m_bRunLength = false;
  bool m_bBottomUp = true;
  bool m_bAlpha32 = false;
  u32 m_uiFileBytes = 0;
  RowRoutine m_pfnRow = nullptr;

  // Kept from file to file.
  u8* m_pucRow = nullptr;
  u32 m_uiRowCapacity = 0;
  u8* m_pucColorMap = nullptr;  // RGBA entries
  u32 m_uiColorMapCapacity = 0;

  // Run-length state: a run may go on into the next row.
  u32 m_uiRunLeft = 0;
  bool m_bRunRepeats = false;
  u8 m_aucRunValue[4] = {};
};
