/*
 * Decodes BMP files into pixel data. ReadFile calls ParseHeader first, because the fields it fills
 * say how to walk the rest of the input: the colour table, a possible gap, then the rows.
 * FillTarget then passes the target to ReadRows, which goes on from the point where ReadFile left
 * the input. The input is read strictly forwards, so these steps cannot change places.
 */
#include "NiMain/NiBMPReader.h"

#include <cstring>

#include "NiMain/NiPalette.h"
#include "NiMain/NiPixelData.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

namespace {

constexpr u16 kMagic = 0x4D42;  // "BM"
constexpr u32 kMaxColors = 256;

// Bytes of one file row: width x bits, padded to whole 32-bit words.
u64 FileRowBytes(u32 uiWidth, u32 uiBits) { return ((u64(uiWidth) * uiBits + 31) / 32) * 4; }

}  // namespace

bool NiBMPReader::CanRead(const char* pcExtension) const {
  static const char* const kExtensions[] = {".bmp", nullptr};
  return ExtensionIn(pcExtension, kExtensions);
}

bool NiBMPReader::ParseHeader(NiImageInput& kInput) {
  u8 aucHeader[kHeaderSize];
  if (!kInput.Read(aucHeader, kHeaderSize)) return false;
  if (NiDecodeLE16(aucHeader) != kMagic) return false;
  if (NiDecodeLE32(aucHeader + 14) == 4) return false;
  const s32 iWidth = s32(NiDecodeLE32(aucHeader + 18));
  const s32 iHeight = s32(NiDecodeLE32(aucHeader + 22));
  const u16 usBits = NiDecodeLE16(aucHeader + 28);
  const u32 uiCompression = NiDecodeLE32(aucHeader + 30);
  u32 uiColors = NiDecodeLE32(aucHeader + 46);
  // 1 and 2 are the run-length encodings, which ReadRows cannot unpack.
  if (uiCompression == 1 || uiCompression == 2) return false;

  switch (usBits) {
    case 4:
      // A count of zero stands for the full table, 2 to the power of the bit count.
      if (uiColors == 0) uiColors = 16;
      m_kFormat = NiPixelFormatDesc::PAL8;
      break;
    case 8:
      if (uiColors == 0) uiColors = 256;
      m_kFormat = NiPixelFormatDesc::PAL8;
      break;
    case 24:
      m_kFormat = NiPixelFormatDesc::RGB24;
      break;
    case 32:
      m_kFormat = NiPixelFormatDesc::RGBA32;
      break;
    default:
      return false;
  }
  // A palette holds 256 colours; a table claiming more is not a BMP this
  // reader can place.
  if (usBits <= 8 && uiColors > kMaxColors) return false;

  // Negative heights store the rows top-down; a negative or empty width,
  // or an empty height, is no image.
  const u32 uiHeightMagnitude = iHeight < 0 ? 0u - u32(iHeight) : u32(iHeight);
  // The height was negated in unsigned arithmetic, so even the lowest s32 value has a valid
  // magnitude; -2 gives 2.
  if (iWidth <= 0 || uiHeightMagnitude == 0) return false;
  if (!SizeFits(u32(iWidth), uiHeightMagnitude, m_kFormat.GetBitsPerPixel() / 8)) return false;

  // The size and layout fields are set only after the checks above have passed, while m_kFormat
  // has already changed by then.
  m_uiWidth = u32(iWidth);
  m_uiHeight = uiHeightMagnitude;
  m_bBottomUp = iHeight >= 0;
  m_usBitCount = usBits;
  m_uiColorsUsed = uiColors;
  m_uiPixelOffset = NiDecodeLE32(aucHeader + 10);
  m_bMipmap = false;
  return true;
}

NiPixelData* NiBMPReader::ReadFile(CMAVOFile& kFile, NiPixelData* pkOptional, const char*) {
  NiImageInput kInput(kFile);
  if (!ParseHeader(kInput)) return nullptr;

  const bool bPalettised = m_usBitCount <= 8;
  NiRefPtr<NiPalette> spPalette;
  if (bPalettised) {
    u8 aucTable[kMaxColors * 4];
    // ParseHeader limits palettised images to 256 colours, so the read is at most 1024 bytes and
    // fits aucTable.
    if (!kInput.Read(aucTable, m_uiColorsUsed * 4)) return nullptr;
    NiPaletteEntry akEntries[NiPalette::kNumEntries];
    for (u32 i = 0; i < NiPalette::kNumEntries; ++i) {
      // Entries past the file's table are black.
      const u8* pucColor = aucTable + 4 * i;
      // Table entries are stored blue, green, red and a fourth byte, which is ignored; alpha is
      // set to opaque.
      akEntries[i] = i < m_uiColorsUsed ? NiPaletteEntry{pucColor[2], pucColor[1], pucColor[0], 0xFF}
                                        : NiPaletteEntry{0, 0, 0, 0xFF};
    }
    spPalette = MAVO_NEW NiPalette(akEntries, false);
    // Deeper images may still carry a colour table. It is stepped over, with the size in 64 bits
    // because the count has no limit here.
    if (spPalette == nullptr) return nullptr;
  } else if (!kInput.Skip(u64(m_uiColorsUsed) * 4)) {
    return nullptr;
  }
  // Bytes between the table and the pixels. With 256 colours and an offset of 1078 the gap is 1078
  // - 54 - 1024 = 0; a gap of zero or less skips nothing.
  const s64 iGap = s64(m_uiPixelOffset) - s64(kHeaderSize) - 4 * s64(m_uiColorsUsed);
  if (iGap > 0 && !kInput.Skip(u64(iGap))) return nullptr;
  // A file too short for its rows is refused before a target is requested.
  if (FileRowBytes(m_uiWidth, m_usBitCount) * m_uiHeight > kInput.Left()) return nullptr;

  return FillTarget(pkOptional, 1, false, spPalette, [&](NiPixelData& kData) { return ReadRows(kInput, kData); });
}

bool NiBMPReader::ReadRows(NiImageInput& kInput, NiPixelData& kData) {
  const u32 uiFileRow = u32(FileRowBytes(m_uiWidth, m_usBitCount));
  const u32 uiStride = kData.GetPixelStride();
  const u32 uiRowBytes = m_uiWidth * uiStride;
  u8* pucPacked = nullptr;
  // Only 4-bit rows need a buffer, since their indices must be spread to one per byte.
  if (m_usBitCount == 4) {
    pucPacked = MAVO_NEW u8[uiFileRow];
    if (pucPacked == nullptr) return false;
  }
  bool bGood = true;
  for (u32 uiRow = 0; uiRow < m_uiHeight && bGood; ++uiRow) {
    // The first file row of a bottom-up image is its lowest: with a height of 4, file row 0 lands
    // in row 3.
    u8* pucDst = kData.GetPixels(0, m_bBottomUp ? m_uiHeight - 1 - uiRow : uiRow);
    if (m_usBitCount == 4) {
      // Two indices a byte, the high nibble first.
      bGood = kInput.Read(pucPacked, uiFileRow);
      for (u32 x = 0; x < m_uiWidth; ++x) {
        const u8 ucByte = pucPacked[x / 2];
        pucDst[x] = (x & 1) == 0 ? u8(ucByte >> 4) : u8(ucByte & 0x0F);
      }
    } else {
      // The skip drops the row padding: 3 pixels of 24 bits take 9 bytes in a 12-byte file row,
      // leaving 3. This relies on the target's stride matching the file's bytes per pixel.
      bGood = kInput.Read(pucDst, uiRowBytes) && kInput.Skip(uiFileRow - uiRowBytes);
    }
  }
  MAVODeleteArray(pucPacked);
  if (!bGood) return false;

  // The file's blue, green, red order becomes red, green, blue.
  if (m_usBitCount > 8) {
    u8* pucPixel = kData.GetPixels();
    const std::size_t uiCount = std::size_t(m_uiWidth) * m_uiHeight;
    // Bytes 0 and 2 change places; green and any alpha byte stay. The walk crosses row ends
    // without a break, so it relies on tightly packed rows.
    for (std::size_t i = 0; i < uiCount; ++i, pucPixel += uiStride) {
      const u8 ucBlue = pucPixel[0];
      pucPixel[0] = pucPixel[2];
      pucPixel[2] = ucBlue;
    }
  }
  return true;
}
