/*
 * Decodes block-compressed levels into RGBA32 by moving one read position, m_pucSource, through
 * the source bytes. Decompress picks a decoder pair for the format, checks the level table and
 * then has DecodeLevel call DecodeBlock for each 4x4 block. Each decoder reads 8 bytes and moves
 * the position past them, so the order of the decoders must match the order of the parts in a
 * block. Position, pitch and decoder pair are members, so one codec can work on only one image at
 * a time.
 */
#include "NiMain/NiTextureCodec.h"

#include <cstring>

#include "NiMain/NiPixelData.h"

namespace {

constexpr u32 kBlockPitch = 16;  // bytes per row of the 4x4 RGBA32 working block

inline u32 ReadLE16(const u8* pucBytes) { return u32(pucBytes[0]) | (u32(pucBytes[1]) << 8); }

// A 5:6:5 endpoint widened to 8 bits a channel, the low bits left zero.
inline void Endpoint(u32 uiColor, u8* pucRGB) {
  // Full channels do not reach 255: 0xFFFF becomes (248, 252, 248).
  pucRGB[0] = u8((uiColor >> 8) & 0xF8);
  pucRGB[1] = u8((uiColor >> 3) & 0xFC);
  pucRGB[2] = u8((uiColor << 3) & 0xF8);
}

// The four colours of a colour part. Three-colour mode (only with
// transparency and c0 <= c1): colour 2 is the mean and colour 3 the same
// colour with alpha 0.
inline void ColorTable(const u8* pucPart, bool bTransparency, u8 aucColors[4][4]) {
  const u32 uiC0 = ReadLE16(pucPart);
  const u32 uiC1 = ReadLE16(pucPart + 2);
  Endpoint(uiC0, aucColors[0]);
  Endpoint(uiC1, aucColors[1]);
  // The order of the endpoints picks the mode. Channels of 248 and 0 give 165 and 82 as the two
  // blends here, but 124 in three-colour mode.
  if (!bTransparency || uiC0 > uiC1) {
    for (int c = 0; c < 3; ++c) {
      aucColors[2][c] = u8((2 * aucColors[0][c] + aucColors[1][c]) / 3);
      aucColors[3][c] = u8((aucColors[0][c] + 2 * aucColors[1][c]) / 3);
    }
    aucColors[3][3] = 255;
  } else {
    for (int c = 0; c < 3; ++c) {
      aucColors[2][c] = aucColors[3][c] = u8((aucColors[0][c] + aucColors[1][c]) / 2);
    }
    aucColors[3][3] = 0;
  }
  aucColors[0][3] = aucColors[1][3] = aucColors[2][3] = 255;
}

}  // namespace

NiTextureCodec::NiTextureCodec() {
  // A byte holds two 4-bit alphas, low half first; times 17 spreads 0-15 evenly over 0-255. Byte
  // 0xF3 gives 51, then 255.
  for (u32 v = 0; v < 256; ++v) {
    m_aucExplicitAlpha[v][0] = u8(17 * (v & 15));
    m_aucExplicitAlpha[v][1] = u8(17 * (v >> 4));
  }
}

bool NiTextureCodec::SelectDecoders(u32 uiFormat) {
  switch (uiFormat) {
    case NiPixelFormatDesc::FORMAT_DXT1:
      // No alpha part exists in this format; the colour decoder writes the alpha itself.
      m_pfnAlphaDecoder = nullptr;
      m_pfnColorDecoder = &NiTextureCodec::DecodeColorWithTransparency;
      return true;
    case NiPixelFormatDesc::FORMAT_DXT3:
      m_pfnAlphaDecoder = &NiTextureCodec::DecodeExplicitAlpha;
      m_pfnColorDecoder = &NiTextureCodec::DecodeColor;
      return true;
    case NiPixelFormatDesc::FORMAT_DXT5:
      m_pfnAlphaDecoder = &NiTextureCodec::DecodeInterpolatedAlpha;
      m_pfnColorDecoder = &NiTextureCodec::DecodeColor;
      return true;
    default:
      // An unknown format leaves the pair chosen earlier in place.
      return false;
  }
}

NiPixelData* NiTextureCodec::Decompress(const NiPixelData& kSource) {
  if (!SelectDecoders(kSource.GetPixelFormat().GetFormat())) return nullptr;
  const u32 uiLevels = kSource.GetNumMipmapLevels();
  NiPixelData* pkResult =
      MAVO_NEW NiPixelData(kSource.GetWidth(0), kSource.GetHeight(0), NiPixelFormatDesc::RGBA32, uiLevels);
  if (pkResult == nullptr) return nullptr;
  // Must pass before any decoding, because the decoders check no bounds themselves.
  if (!LevelsMatch(kSource, *pkResult)) {
    delete pkResult;
    return nullptr;
  }
  for (u32 i = 0; i < uiLevels; ++i) {
    // Set anew from the offset table, so a level does not depend on where the one before it ended.
    m_pucSource = kSource.GetBuffer() + kSource.GetOffset(i);
    DecodeLevel(pkResult->GetPixels(0, 0, i), pkResult->GetWidth(i), pkResult->GetHeight(i));
  }
  return pkResult;
}

// Each source level must have the size of the result's level and hold the
// blocks that cover it, so that the blocks read and the pixels written stay
// inside both buffers.
bool NiTextureCodec::LevelsMatch(const NiPixelData& kSource, const NiPixelData& kResult) {
  const u32 uiLevels = kSource.GetNumMipmapLevels();
  if (kResult.GetNumMipmapLevels() != uiLevels) return false;
  if (uiLevels == 0) return true;
  if (kSource.GetBuffer() == nullptr || kResult.GetBuffer() == nullptr) return false;
  const u32 uiBlockBytes = kSource.GetPixelFormat().GetFormat() == NiPixelFormatDesc::FORMAT_DXT1 ? 8 : 16;
  for (u32 i = 0; i < uiLevels; ++i) {
    const u32 uiW = kResult.GetWidth(i);
    const u32 uiH = kResult.GetHeight(i);
    if (kSource.GetWidth(i) != uiW || kSource.GetHeight(i) != uiH) return false;
    // Partly covered blocks are stored whole, so sizes round up: 5x3 pixels in FORMAT_DXT1 need 2
    // x 1 blocks, 16 bytes. The product is taken in 64 bits so that it cannot wrap and match by
    // accident.
    if (u64(kSource.GetSizeInBytes(i)) != u64((uiW + 3) / 4) * ((uiH + 3) / 4) * uiBlockBytes) return false;
  }
  return true;
}

void NiTextureCodec::DecodeLevel(u8* pucDestination, u32 uiWidth, u32 uiHeight) {
  m_uiPitch = 4 * uiWidth;
  // Blocks over the right or bottom edge are cut to the visible pixels. A 6x5 level has one full
  // column and one 2 pixels wide, and its second block row writes a single pixel row.
  const u32 uiFullColumns = uiWidth / 4;
  const u32 uiLastColumns = uiWidth % 4;
  u8* pucRow = pucDestination;
  for (u32 y = 0; y < uiHeight; y += 4) {
    const u32 uiRows = uiHeight - y < 4 ? uiHeight - y : 4;
    u8* pucBlock = pucRow;
    for (u32 x = 0; x < uiFullColumns; ++x, pucBlock += 16) DecodeBlock(pucBlock, 4, uiRows);
    if (uiLastColumns != 0) DecodeBlock(pucBlock, uiLastColumns, uiRows);
    pucRow += std::size_t(4) * m_uiPitch;
  }
}

void NiTextureCodec::DecodeBlock(u8* pucDestination, u32 uiColumns, u32 uiRows) {
  // Zeroed so that a decoder pair without alpha leaves alpha 0, not garbage.
  alignas(16) u8 aucBlock[4 * kBlockPitch] = {};
  // Alpha goes first because its 8 bytes precede the colour; this call leaves the source position
  // at the colour part.
  if (m_pfnAlphaDecoder != nullptr) (this->*m_pfnAlphaDecoder)(aucBlock);
  (this->*m_pfnColorDecoder)(aucBlock);
  for (u32 r = 0; r < uiRows; ++r) {
    std::memcpy(pucDestination + std::size_t(r) * m_uiPitch, aucBlock + r * kBlockPitch, 4 * uiColumns);
  }
}

void NiTextureCodec::DecodeExplicitAlpha(u8* pucBlock) {
  for (u32 i = 0; i < 8; ++i) {
    // Byte i covers pixels 2i and 2i+1, so i = 1 writes bytes 11 and 15, the alphas of pixels 2
    // and 3.
    const u8* pucPair = m_aucExplicitAlpha[m_pucSource[i]];
    pucBlock[8 * i + 3] = pucPair[0];
    pucBlock[8 * i + 7] = pucPair[1];
  }
  m_pucSource += 8;
}

void NiTextureCodec::DecodeInterpolatedAlpha(u8* pucBlock) {
  const u32 uiA0 = m_pucSource[0];
  const u32 uiA1 = m_pucSource[1];
  u8 aucAlpha[8] = {u8(uiA0), u8(uiA1)};
  // With the first endpoint larger, six blends lie between them: 240 and 30 give 210 down to 60.
  // Otherwise there are four blends, 50 and 100 giving 60 to 90, and the last two entries are
  // fixed at 0 and 255.
  if (uiA0 > uiA1) {
    for (u32 i = 2; i < 8; ++i) aucAlpha[i] = u8(((8 - i) * uiA0 + (i - 1) * uiA1) / 7);
  } else {
    for (u32 i = 2; i < 6; ++i) aucAlpha[i] = u8(((6 - i) * uiA0 + (i - 1) * uiA1) / 5);
    aucAlpha[6] = 0;
    aucAlpha[7] = 255;
  }
  // The 48 index bits are read as two 24-bit groups of eight pixels (two rows each), since a 3-bit
  // index can straddle bytes: pixel 5 uses bits 15 to 17.
  for (u32 g = 0; g < 2; ++g) {
    const u8* pucGroup = m_pucSource + 2 + 3 * g;
    const u32 uiBits = u32(pucGroup[0]) | (u32(pucGroup[1]) << 8) | (u32(pucGroup[2]) << 16);
    for (u32 k = 0; k < 8; ++k) pucBlock[4 * (8 * g + k) + 3] = aucAlpha[(uiBits >> (3 * k)) & 7];
  }
  m_pucSource += 8;
}

void NiTextureCodec::DecodeColor(u8* pucBlock) {
  u8 aucColors[4][4];
  // Always four colours here, whatever the endpoint order, as alpha has its own part.
  ColorTable(m_pucSource, false, aucColors);
  for (u32 y = 0; y < 4; ++y) {
    // One byte per row, leftmost pixel in the lowest two bits: 0xE4 selects colours 0, 1, 2, 3.
    u32 uiIndices = m_pucSource[4 + y];
    for (u32 x = 0; x < 4; ++x, uiIndices >>= 2) {
      u8* pucPixel = pucBlock + y * kBlockPitch + 4 * x;
      const u8* pucColor = aucColors[uiIndices & 3];
      pucPixel[0] = pucColor[0];
      pucPixel[1] = pucColor[1];
      pucPixel[2] = pucColor[2];
    }
  }
  m_pucSource += 8;
}

void NiTextureCodec::DecodeColorWithTransparency(u8* pucBlock) {
  u8 aucColors[4][4];
  ColorTable(m_pucSource, true, aucColors);
  for (u32 y = 0; y < 4; ++y) {
    u32 uiIndices = m_pucSource[4 + y];
    for (u32 x = 0; x < 4; ++x, uiIndices >>= 2) {
      // Copies the table's alpha too, so pixels are either opaque or, for colour 3 of three-colour
      // mode, fully transparent.
      std::memcpy(pucBlock + y * kBlockPitch + 4 * x, aucColors[uiIndices & 3], 4);
    }
  }
  m_pucSource += 8;
}
