// Expands block-compressed pixel data (FORMAT_DXT1, FORMAT_DXT3,
// FORMAT_DXT5) into RGBA32 pixel data with the same levels.
//
// Images are cut into 4x4 blocks. A FORMAT_DXT1 block is 8 bytes of colour
// (two 5:6:5 endpoints and sixteen 2-bit indices) with 1-bit transparency; the
// other two formats put 8 bytes of alpha in front of 8 bytes of colour:
// sixteen explicit 4-bit alphas (FORMAT_DXT3) or two endpoint alphas and
// sixteen 3-bit indices (FORMAT_DXT5). Every number in a block is
// little-endian.
#pragma once

#include "platform/os/types.h"

class NiPixelData;

class NiTextureCodec {
 public:
  NiTextureCodec();

  // A new RGBA32 image (unheld) with the source's level-0 size and level
  // count, or null when the source is not in a block format or its level
  // table does not describe the chain the result has. The decoders chosen
  // for the source's format stay chosen.
  NiPixelData* Decompress(const NiPixelData& kSource);

  // Decodes the block at the source position into a 4x4 working block and
  // copies its first columns pixels of its first rows rows to the
  // destination, one destination pitch apart. Advances the source position
  // past the whole block.
  void DecodeBlock(u8* pucDestination, u32 uiColumns, u32 uiRows);

  // The next block's bytes, and the bytes from one destination row to the
  // next.
  void SetSource(const u8* pucSource) { m_pucSource = pucSource; }
  void SetPitch(u32 uiPitch) { m_uiPitch = uiPitch; }
  // Chooses the decoders of a block format; false for any other id.
  bool SelectDecoders(u32 uiFormat);

 private:
  using BlockDecoder = void (NiTextureCodec::*)(u8* pucBlock);

  // Alpha decoders write byte 3 of the 16 working pixels.
  void DecodeExplicitAlpha(u8* pucBlock);
  void DecodeInterpolatedAlpha(u8* pucBlock);
  // Writes bytes 0-2 of each pixel, leaving the alpha before it.
  void DecodeColor(u8* pucBlock);
  // Writes all four bytes of each pixel.
  void DecodeColorWithTransparency(u8* pucBlock);
  void DecodeLevel(u8* pucDestination, u32 uiWidth, u32 uiHeight);
  static bool LevelsMatch(const NiPixelData& kSource, const NiPixelData& kResult);

  BlockDecoder m_pfnAlphaDecoder = nullptr;
  BlockDecoder m_pfnColorDecoder = &NiTextureCodec::DecodeColor;
  const u8* m_pucSource = nullptr;
  u32 m_uiPitch = 0;
  // For each byte value v: (17 x (v & 15), 17 x (v >> 4)).
  u8 m_aucExplicitAlpha[256][2];
};
