/*
 * Decodes Targa images, raw or run-length packed, into palette, RGB or RGBA pixel data. ReadFile
 * runs the steps in file order: ParseHeader fills the members and picks the target format and a
 * row routine, ReadColorMap expands the map, and FillTarget is given a callback to ReadRows. Each
 * row is gathered in m_pucRow in file layout and then converted by m_pfnRow into its place in the
 * target. The steps share their state through members, so none of them works without a ParseHeader
 * that succeeded on the same file.
 */
#include "NiMain/NiTGAReader.h"

#include <cstring>

#include "NiMain/NiPalette.h"
#include "NiMain/NiPixelData.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

namespace {

constexpr u32 kMaxColorMapEnd = 16383;
constexpr u32 kPaletteEntries = 256;
constexpr u8 kTopDownBit = 0x20;
// A packet's control byte has seven bits of count, standing for 1 to 128 pixels.
constexpr u32 kLongestRun = 128;

// A 15/16-bit word ARRRRRGG GGGBBBBB (low byte first) as 8-bit red, green,
// blue; the top bit is dropped.
inline void Expand16(const u8* pucWord, u8* pucRGB) {
  const u8 ucLow = pucWord[0];
  const u8 ucHigh = pucWord[1];
  // The low three bits stay zero, so a full 5-bit value of 31 becomes 248, not 255. Word 0x03E0
  // gives red 0, green 0xC0 + 0x38 = 248 and blue 0.
  pucRGB[0] = u8((ucHigh << 1) & 0xF8);
  pucRGB[1] = u8(((ucHigh << 6) & 0xC0) + ((ucLow >> 2) & 0x38));
  pucRGB[2] = u8((ucLow << 3) & 0xF8);
}

}  // namespace

NiTGAReader::~NiTGAReader() {
  MAVODeleteArray(m_pucRow);
  MAVODeleteArray(m_pucColorMap);
}

bool NiTGAReader::CanRead(const char* pcExtension) const {
  static const char* const kExtensions[] = {".tga", ".targa", nullptr};
  return ExtensionIn(pcExtension, kExtensions);
}

// Grows a buffer without keeping its contents. The new block is had before the old one is freed,
// so a failure leaves buffer and capacity as they were.
bool NiTGAReader::Reserve(u8*& pucBuffer, u32& uiCapacity, u32 uiSize) {
  if (uiSize <= uiCapacity && pucBuffer != nullptr) return true;
  u8* pucNew = MAVO_NEW u8[uiSize != 0 ? uiSize : 1];
  if (pucNew == nullptr) return false;
  MAVODeleteArray(pucBuffer);
  pucBuffer = pucNew;
  uiCapacity = uiSize;
  return true;
}

bool NiTGAReader::ParseHeader(NiImageInput& kInput) {
  // A run left over from an earlier file would otherwise spill into the first row of this one.
  m_uiRunLeft = 0;
  m_bRunRepeats = false;
  u8 aucHeader[kHeaderSize];
  if (!kInput.Read(aucHeader, kHeaderSize)) return false;
  m_ucIdLength = aucHeader[0];
  m_ucColorMapType = aucHeader[1];
  m_ucImageType = aucHeader[2];
  m_usColorMapFirst = NiDecodeLE16(aucHeader + 3);
  m_usColorMapLength = NiDecodeLE16(aucHeader + 5);
  m_ucColorMapBits = aucHeader[7];
  m_usWidth = NiDecodeLE16(aucHeader + 12);
  m_usHeight = NiDecodeLE16(aucHeader + 14);
  m_ucPixelDepth = aucHeader[16];
  m_ucDescriptor = aucHeader[17];
  // The id field lies between the header and the colour map, and its length is known only from the
  // header.
  if (!kInput.Skip(m_ucIdLength)) return false;

  switch (m_ucImageType) {
    case 1:
    case 2:
    case 3:
      m_bRunLength = false;
      break;
    case 9:
    case 10:
    case 11:
      m_bRunLength = true;
      break;
    default:
      return false;
  }
  m_bColorMapped = m_ucImageType == 1 || m_ucImageType == 9;
  // A clear bit means that the file's first row is the bottom one.
  m_bBottomUp = (m_ucDescriptor & kTopDownBit) == 0;
  // For colour-mapped images the alpha is in the map entries, so their size decides and not that
  // of the 8-bit index.
  m_bAlpha32 = (m_bColorMapped ? m_ucColorMapBits : m_ucPixelDepth) == 32;

  if (m_bColorMapped) {
    // Indices are bytes: other depths have no routine that writes one
    // index per pixel.
    if (m_usColorMapLength != kPaletteEntries || m_ucPixelDepth != 8) return false;
    m_kFormat = m_bAlpha32 ? NiPixelFormatDesc::PALA8 : NiPixelFormatDesc::PAL8;
    m_uiFileBytes = 1;
    m_pfnRow = &NiTGAReader::IndexRow;
  } else {
    // The format and the row routine must agree on bytes per pixel: Row32 writes 4 and the other
    // three here write 3. The depth picks the routine, not the image type, so 8-bit pixels come
    // out grey.
    m_kFormat = m_bAlpha32 ? NiPixelFormatDesc::RGBA32 : NiPixelFormatDesc::RGB24;
    switch (m_ucPixelDepth) {
      case 8:
        m_uiFileBytes = 1;
        m_pfnRow = &NiTGAReader::GreyRow;
        break;
      case 15:
      case 16:
        m_uiFileBytes = 2;
        m_pfnRow = &NiTGAReader::Row16;
        break;
      case 24:
        m_uiFileBytes = 3;
        m_pfnRow = &NiTGAReader::Row24;
        break;
      case 32:
        m_uiFileBytes = 4;
        m_pfnRow = &NiTGAReader::Row32;
        break;
      default:
        return false;
    }
  }
  if (m_usWidth == 0 || m_usHeight == 0) return false;
  if (!SizeFits(m_usWidth, m_usHeight, m_kFormat.GetBitsPerPixel() / 8)) return false;
  m_uiWidth = m_usWidth;
  m_uiHeight = m_usHeight;
  m_bMipmap = false;
  return true;
}

bool NiTGAReader::ReadColorMap(NiImageInput& kInput) {
  if (u32(m_usColorMapFirst) + m_usColorMapLength + 1 > kMaxColorMapEnd) return false;
  u32 uiEntryBytes;
  switch (m_ucColorMapBits) {
    case 8:
      uiEntryBytes = 1;
      break;
    case 15:
    case 16:
      uiEntryBytes = 2;
      break;
    case 24:
      uiEntryBytes = 3;
      break;
    case 32:
      uiEntryBytes = 4;
      break;
    default:
      return false;  // entries of a size nothing here can read
  }
  const u32 uiLength = m_usColorMapLength;
  // Room for at least 256 entries of 4 bytes, since ReadFile copies that many into the palette. A
  // map of 16 entries still gets 1024 bytes.
  if (!Reserve(m_pucColorMap, m_uiColorMapCapacity, 4 * (uiLength > kPaletteEntries ? uiLength : kPaletteEntries))) {
    return false;
  }
  // The row buffer serves as scratch space for the raw entries; ReadRows reserves it again for its
  // own size.
  if (!Reserve(m_pucRow, m_uiRowCapacity, uiLength * uiEntryBytes)) return false;
  if (!kInput.Read(m_pucRow, uiLength * uiEntryBytes)) return false;
  std::memset(m_pucColorMap, 0, 4 * kPaletteEntries);
  const u8* pucSource = m_pucRow;
  u8* pucEntry = m_pucColorMap;
  // Entries are stored as red, green, blue, alpha, while the file has blue first; sizes without
  // alpha get 0xFF.
  for (u32 i = 0; i < uiLength; ++i, pucSource += uiEntryBytes, pucEntry += 4) {
    switch (uiEntryBytes) {
      case 1:
        pucEntry[0] = pucEntry[1] = pucEntry[2] = pucSource[0];
        pucEntry[3] = 0xFF;
        break;
      case 2:
        Expand16(pucSource, pucEntry);
        pucEntry[3] = 0xFF;
        break;
      case 3:
        pucEntry[0] = pucSource[2];
        pucEntry[1] = pucSource[1];
        pucEntry[2] = pucSource[0];
        pucEntry[3] = 0xFF;
        break;
      default:
        pucEntry[0] = pucSource[2];
        pucEntry[1] = pucSource[1];
        pucEntry[2] = pucSource[0];
        pucEntry[3] = pucSource[3];
        break;
    }
  }
  return true;
}

NiPixelData* NiTGAReader::ReadFile(CMAVOFile& kFile, NiPixelData* pkOptional, const char*) {
  NiImageInput kInput(kFile);
  if (!ParseHeader(kInput)) return nullptr;
  // The map is read even for images that do not use it, because the pixels come after it in the
  // file.
  if (m_ucColorMapType != 0) {
    if (!ReadColorMap(kInput)) return nullptr;
  } else if (m_bColorMapped) {
    return nullptr;
  }

  // The pixels must be able to come from what is left of the file: all of
  // them for uncompressed rows, and for run-length rows at least one packet
  // (a control byte and a pixel) per 128 pixels.
  const u64 uiPixels = u64(m_usWidth) * m_usHeight;
  // For 300 pixels of 24 bits, raw rows need 900 bytes, while run-length rows need at least 3
  // packets of 4 bytes, 12 in all.
  const u64 uiNeeded =
      m_bRunLength ? (uiPixels + kLongestRun - 1) / kLongestRun * (1 + m_uiFileBytes) : uiPixels * m_uiFileBytes;
  if (uiNeeded > kInput.Left()) return nullptr;

  NiRefPtr<NiPalette> spPalette;
  if (m_bColorMapped) {
    NiPaletteEntry akEntries[kPaletteEntries];
    std::memcpy(akEntries, m_pucColorMap, sizeof akEntries);
    spPalette = MAVO_NEW NiPalette(akEntries, m_bAlpha32);
    if (spPalette == nullptr) return nullptr;
  }
  // The input now stands at the first pixel. spPalette is null unless the image is colour-mapped.
  return FillTarget(pkOptional, 1, false, spPalette, [&](NiPixelData& kData) { return ReadRows(kInput, kData); });
}

bool NiTGAReader::ReadRows(NiImageInput& kInput, NiPixelData& kData) {
  const u32 uiRowBytes = m_usWidth * m_uiFileBytes;
  if (!Reserve(m_pucRow, m_uiRowCapacity, uiRowBytes)) return false;
  // In a bottom-up image of height 4, file row 0 goes to target row 3 and file row 3 to row 0. A
  // failed read ends the loop with the earlier rows already written.
  for (u32 uiRow = 0; uiRow < m_usHeight; ++uiRow) {
    const bool bGood = m_bRunLength ? DecodeRunLengthRow(kInput, m_pucRow) : kInput.Read(m_pucRow, uiRowBytes);
    if (!bGood) return false;
    (this->*m_pfnRow)(m_pucRow, kData.GetPixels(0, m_bBottomUp ? m_usHeight - 1u - uiRow : uiRow));
  }
  return true;
}

// Fills exactly one row. The run's state lives in members because a packet may cross the row end:
// with width 4, a run of 6 gives 4 pixels to this row and 2 to the next.
bool NiTGAReader::DecodeRunLengthRow(NiImageInput& kInput, u8* pucRow) {
  const u32 uiBytes = m_uiFileBytes;
  u32 uiFilled = 0;
  while (uiFilled < m_usWidth) {
    if (m_uiRunLeft == 0) {
      u8 ucControl;
      if (!kInput.Read(&ucControl, 1)) return false;
      m_bRunRepeats = ucControl >= 0x80;
      // Control 0x85 (133) means one pixel repeated 6 times, and 0x05 means 6 separate pixels. The
      // result is at least 1, so the loop always moves on.
      m_uiRunLeft = m_bRunRepeats ? ucControl - 127u : ucControl + 1u;
      // A repeated pixel is read once, with its control byte; separate pixels are read below as
      // rows take them.
      if (m_bRunRepeats && !kInput.Read(m_aucRunValue, uiBytes)) return false;
    }
    // As much of the run as the row still takes; the rest goes on into the
    // next row.
    const u32 uiTake = m_uiRunLeft < m_usWidth - uiFilled ? m_uiRunLeft : m_usWidth - uiFilled;
    u8* pucDst = pucRow + uiFilled * uiBytes;
    if (m_bRunRepeats) {
      for (u32 i = 0; i < uiTake; ++i, pucDst += uiBytes) std::memcpy(pucDst, m_aucRunValue, uiBytes);
    } else if (!kInput.Read(pucDst, uiTake * uiBytes)) {
      return false;
    }
    uiFilled += uiTake;
    m_uiRunLeft -= uiTake;
  }
  return true;
}

void NiTGAReader::IndexRow(const u8* pucSource, u8* pucDestination) const {
  const u8 ucFirst = u8(m_usColorMapFirst);
  // Turns file indices into palette positions, wrapping within a byte: with a first index of 10,
  // pixel 12 becomes 2 and pixel 5 becomes 251.
  for (u32 x = 0; x < m_usWidth; ++x) pucDestination[x] = u8(pucSource[x] - ucFirst);
}

void NiTGAReader::GreyRow(const u8* pucSource, u8* pucDestination) const {
  for (u32 x = 0; x < m_usWidth; ++x, pucDestination += 3) {
    // Grey is spread over three channels because the target format is RGB24.
    pucDestination[0] = pucDestination[1] = pucDestination[2] = pucSource[x];
  }
}

void NiTGAReader::Row16(const u8* pucSource, u8* pucDestination) const {
  for (u32 x = 0; x < m_usWidth; ++x, pucSource += 2, pucDestination += 3) Expand16(pucSource, pucDestination);
}

void NiTGAReader::Row24(const u8* pucSource, u8* pucDestination) const {
  for (u32 x = 0; x < m_usWidth; ++x, pucSource += 3, pucDestination += 3) {
    // The file has blue first, so the outer two bytes change places.
    pucDestination[0] = pucSource[2];
    pucDestination[1] = pucSource[1];
    pucDestination[2] = pucSource[0];
  }
}

void NiTGAReader::Row32(const u8* pucSource, u8* pucDestination) const {
  for (u32 x = 0; x < m_usWidth; ++x, pucSource += 4, pucDestination += 4) {
    pucDestination[0] = pucSource[2];
    pucDestination[1] = pucSource[1];
    pucDestination[2] = pucSource[0];
    // Alpha is copied as stored; the colours are not scaled by it.
    pucDestination[3] = pucSource[3];
  }
}
