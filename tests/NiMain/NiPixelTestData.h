// NIF records of palettes and pixel data as bytes, and loading them through
// the NIF stream, for the pixel-data, block-decoding and conversion tests.
#pragma once

#include <string>
#include <vector>

#include "NiMain/NiPixelData.h"
#include "NiMain/NiStream.h"
#include "tests/NiMain/NiTestObjects.h"

struct NiPixelRecordLevel {
  u32 width, height, offset;
};

// A "NiPixelData" record (class name included) with the given level table;
// the pixel bytes are total bytes counting up from 1.
inline void AppendPixelDataRecord(NifBytes& nif, const NiPixelFormatDesc& format, u32 paletteLink, u32 stride,
                                  const std::vector<NiPixelRecordLevel>& levels, u32 total) {
  nif.Str("NiPixelData")
      .U32(format.GetFormat())
      .U32(format.GetRedMask())
      .U32(format.GetGreenMask())
      .U32(format.GetBlueMask())
      .U32(format.GetAlphaMask())
      .U32(format.GetBitsPerPixel())
      .U32(format.GetPackedA())
      .U32(format.GetPackedB())
      .U32(paletteLink)
      .U32(u32(levels.size()))
      .U32(stride);
  for (const NiPixelRecordLevel& level : levels) nif.U32(level.width).U32(level.height).U32(level.offset);
  nif.U32(total);
  for (u32 i = 0; i < total; ++i) nif.bytes.push_back(u8(i + 1));
}

// A "NiPalette" record whose entry i is (i, 255 - i, i / 2, 128 + i / 2).
inline void AppendPaletteRecord(NifBytes& nif, u8 hasAlpha, u32 count) {
  nif.Str("NiPalette").Raw(std::string(1, char(hasAlpha))).U32(count);
  for (u32 i = 0; i < 256; ++i) {
    nif.bytes.insert(nif.bytes.end(), {u8(i), u8(255 - i), u8(i / 2), u8(128 + i / 2)});
  }
}

// One pixel-data record (no palette) as a whole file with it as the top
// object; loads it and answers it, or null when the load failed.
inline NiRefPtr<NiPixelData> LoadPixelDataRecord(const NiPixelFormatDesc& format, u32 stride,
                                                 const std::vector<NiPixelRecordLevel>& levels, u32 total) {
  NiPixelData::RegisterLoaders();
  NifBytes nif;
  nif.Header(0x04020100, 1);
  AppendPixelDataRecord(nif, format, 0xFFFFFFFF, stride, levels, total);
  nif.U32(1).U32(0);
  NiStream stream;
  if (!stream.LoadMemory(nif.bytes.data(), u32(nif.bytes.size()))) return nullptr;
  return NiKindCast<NiPixelData>(stream.GetObjectAt(0));
}
