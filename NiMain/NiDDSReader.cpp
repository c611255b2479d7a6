/*
 * Reads DXT1, DXT3 and DXT5 images from a DDS file, with or without a mipmap chain. ParseHeader
 * has to succeed first: it fills the size, level count and format members that ReadFile then uses
 * to check the remaining length and copy the levels. The compressed blocks are stored as they
 * come, without decoding.
 */
#include "NiMain/NiDDSReader.h"

#include "NiMain/NiPixelData.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

namespace {

constexpr u32 kDDSReaderMagic = 0x20534444;  // "DDS "
constexpr u32 kRequiredFlags = 0x81007;      // caps, height, width, pixel format, linear size
constexpr u32 kBackBufferCountFlag = 0x20;
constexpr u32 kFourCCFlag = 0x4;
constexpr u32 kComplexCaps = 0x8;
constexpr u32 kMipmapCaps = 0x400000;
constexpr u32 kRejectedCaps = 0x102;
constexpr u32 kCubeMapCaps = 0x200;

// The first character becomes the lowest byte, matching a little-endian read of the file: DXT1
// gives 0x31545844.
constexpr u32 FourCC(char a, char b, char c, char d) {
  return u32(u8(a)) | (u32(u8(b)) << 8) | (u32(u8(c)) << 16) | (u32(u8(d)) << 24);
}

// Levels from the full image down to 1 x 1, halving both sides each time.
u32 ChainLength(u32 uiWidth, u32 uiHeight) {
  // The longer side decides: 256 x 64 gives 9 levels.
  u32 uiLongest = uiWidth > uiHeight ? uiWidth : uiHeight;
  u32 uiLevels = 1;
  for (; uiLongest > 1; uiLongest >>= 1) ++uiLevels;
  return uiLevels;
}

// Bytes of uiLevels levels of whole 4 x 4 blocks.
u64 ChainBytes(u32 uiWidth, u32 uiHeight, u32 uiLevels, u32 uiBlockBytes) {
  u64 uiTotal = 0;
  for (u32 i = 0; i < uiLevels; ++i) {
    // A side halved to 0 still counts as 1. An 8 x 2 image with 3 levels and 8-byte blocks has 2 +
    // 1 + 1 blocks, so 32 bytes.
    const u64 uiW = uiWidth != 0 ? uiWidth : 1;
    const u64 uiH = uiHeight != 0 ? uiHeight : 1;
    uiTotal += ((uiW + 3) / 4) * ((uiH + 3) / 4) * uiBlockBytes;
    uiWidth >>= 1;
    uiHeight >>= 1;
  }
  return uiTotal;
}

}  // namespace

bool NiDDSReader::CanRead(const char* pcExtension) const {
  static const char* const kExtensions[] = {".dds", nullptr};
  return ExtensionIn(pcExtension, kExtensions);
}

bool NiDDSReader::ParseHeader(NiImageInput& kInput) {
  u8 aucHeader[kHeaderSize];
  if (!kInput.Read(aucHeader, kHeaderSize)) return false;
  // Offsets count from the magic word, so they include its four bytes.
  auto Word = [&](u32 uiOffset) { return NiDecodeLE32(aucHeader + uiOffset); };
  if (Word(0) != kDDSReaderMagic) return false;
  const u32 uiFlags = Word(8);
  if ((uiFlags & kRequiredFlags) != kRequiredFlags) return false;
  // The back buffer flag is tolerated as long as the count itself is 0.
  if ((uiFlags & kBackBufferCountFlag) != 0 && Word(24) != 0) return false;
  if ((Word(80) & kFourCCFlag) == 0) return false;
  u32 uiFormat;
  switch (Word(84)) {
    case FourCC('D', 'X', 'T', '1'):
      uiFormat = NiPixelFormatDesc::FORMAT_DXT1;
      break;
    case FourCC('D', 'X', 'T', '3'):
      uiFormat = NiPixelFormatDesc::FORMAT_DXT3;
      break;
    case FourCC('D', 'X', 'T', '5'):
      uiFormat = NiPixelFormatDesc::FORMAT_DXT5;
      break;
    default:
      return false;
  }
  const u32 uiCaps1 = Word(108);
  if ((uiCaps1 & kRejectedCaps) != 0 || (Word(112) & kCubeMapCaps) != 0) return false;

  const u32 uiHeight = Word(12);
  const u32 uiWidth = Word(16);
  if (uiWidth == 0 || uiHeight == 0) return false;
  u32 uiLevels = 1;
  bool bMipmap = false;
  const u32 uiMipmapCount = Word(28);
  // A chain needs both caps bits. A count of 0 then means a length worked out from the image size,
  // while a count of 1 is read as a single image.
  if ((uiCaps1 & kComplexCaps) != 0 && (uiCaps1 & kMipmapCaps) != 0 && uiMipmapCount != 1) {
    uiLevels = uiMipmapCount != 0 ? uiMipmapCount : NiPixelData::ComputeMipmapLevels(uiWidth, uiHeight);
    // A chain goes no further than 1 x 1.
    if (uiLevels > ChainLength(uiWidth, uiHeight)) return false;
    bMipmap = true;
  }
  const u32 uiBlockBytes = uiFormat == NiPixelFormatDesc::FORMAT_DXT1 ? 8 : 16;
  if (ChainBytes(uiWidth, uiHeight, uiLevels, uiBlockBytes) > 0xFFFFFFFFu) return false;

  // The members change only after the last check, so a refused header leaves them as they were.
  m_uiWidth = uiWidth;
  m_uiHeight = uiHeight;
  m_uiLevels = uiLevels;
  m_bMipmap = bMipmap;
  m_kFormat.InitFromFormat(uiFormat);
  return true;
}

NiPixelData* NiDDSReader::ReadFile(CMAVOFile& kFile, NiPixelData* pkOptional, const char*) {
  NiImageInput kInput(kFile);
  if (!ParseHeader(kInput)) return nullptr;
  const u32 uiBlockBytes = m_kFormat.GetFormat() == NiPixelFormatDesc::FORMAT_DXT1 ? 8 : 16;
  // Too few bytes end the read before FillTarget is called; extra bytes after the chain are
  // accepted.
  if (ChainBytes(m_uiWidth, m_uiHeight, m_uiLevels, uiBlockBytes) > kInput.Left()) return nullptr;

  // Level after level, each exactly its whole blocks, as stored.
  return FillTarget(pkOptional, m_uiLevels, true, nullptr, [&](NiPixelData& kData) {
    for (u32 i = 0; i < m_uiLevels; ++i) {
      // Each level goes to the offset the pixel data gives it, and a short read ends the copy with
      // false.
      if (!kInput.Read(kData.GetBuffer() + kData.GetOffset(i), kData.GetSizeInBytes(i))) return false;
    }
    return true;
  });
}
