// Tiny image files built in memory for the reader, converter and texture
// tests: BMP, TGA, SGI and DDS files and a NIF file holding pixel data,
// written into a fresh disc root and opened through the engine's files.
#pragma once

#include <string>
#include <vector>

#include "NiMain/NiPixelData.h"
#include "NiMain/Pak/MAVOFile.h"
#include "tests/NiMain/NiPixelTestData.h"
#include "tests/NiSystem/Console/DiscRoot.h"

using ImageBytes = std::vector<u8>;

inline void PutLE16(ImageBytes& out, u32 value) {
  out.push_back(u8(value));
  out.push_back(u8(value >> 8));
}
inline void PutLE32(ImageBytes& out, u32 value) {
  for (int i = 0; i < 4; ++i) out.push_back(u8(value >> (8 * i)));
}
inline void PutBE16(ImageBytes& out, u32 value) {
  out.push_back(u8(value >> 8));
  out.push_back(u8(value));
}
inline void PutBE32(ImageBytes& out, u32 value) {
  for (int i = 3; i >= 0; --i) out.push_back(u8(value >> (8 * i)));
}
inline void PutBytes(ImageBytes& out, const ImageBytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
inline void SetLE32(ImageBytes& out, std::size_t at, u32 value) {
  for (int i = 0; i < 4; ++i) out[at + i] = u8(value >> (8 * i));
}

// A BMP: the 54-byte header, a colour table of (blue, green, red, 0)
// entries, then the rows exactly as given (already padded).
struct BmpSpec {
  s32 width = 2;
  s32 height = 2;
  u16 bits = 24;
  u32 colorsUsed = 0;
  u32 infoSize = 40;
  u32 compression = 0;
  std::vector<NiPaletteEntry> table = {};  // written as blue, green, red, 0
  u32 gap = 0;                             // bytes between the table and the rows
  ImageBytes rows = {};
};
inline ImageBytes MakeBmp(const BmpSpec& spec) {
  ImageBytes out;
  const u32 offset = 54 + 4 * u32(spec.table.size()) + spec.gap;
  PutLE16(out, 0x4D42);
  PutLE32(out, offset + u32(spec.rows.size()));
  PutLE32(out, 0);
  PutLE32(out, offset);
  PutLE32(out, spec.infoSize);
  PutLE32(out, u32(spec.width));
  PutLE32(out, u32(spec.height));
  PutLE16(out, 1);
  PutLE16(out, spec.bits);
  PutLE32(out, spec.compression);
  PutLE32(out, u32(spec.rows.size()));
  PutLE32(out, 2835);
  PutLE32(out, 2835);
  PutLE32(out, spec.colorsUsed);
  PutLE32(out, 0);
  for (const NiPaletteEntry& e : spec.table) out.insert(out.end(), {e.m_ucBlue, e.m_ucGreen, e.m_ucRed, 0});
  out.insert(out.end(), spec.gap, 0xEE);
  PutBytes(out, spec.rows);
  return out;
}

// A TGA: the 18-byte header, an image id, the colour map as given and the
// pixel bytes as given.
struct TgaSpec {
  u8 imageType = 2;
  u8 colorMapType = 0;
  u16 colorMapFirst = 0;
  u16 colorMapLength = 0;
  u8 colorMapBits = 0;
  u16 width = 2;
  u16 height = 2;
  u8 depth = 24;
  u8 descriptor = 0;
  std::string id = {};
  ImageBytes colorMap = {};
  ImageBytes pixels = {};
};
inline ImageBytes MakeTga(const TgaSpec& spec) {
  ImageBytes out;
  out.push_back(u8(spec.id.size()));
  out.push_back(spec.colorMapType);
  out.push_back(spec.imageType);
  PutLE16(out, spec.colorMapFirst);
  PutLE16(out, spec.colorMapLength);
  out.push_back(spec.colorMapBits);
  PutLE16(out, 0);
  PutLE16(out, 0);
  PutLE16(out, spec.width);
  PutLE16(out, spec.height);
  out.push_back(spec.depth);
  out.push_back(spec.descriptor);
  out.insert(out.end(), spec.id.begin(), spec.id.end());
  PutBytes(out, spec.colorMap);
  PutBytes(out, spec.pixels);
  return out;
}

// An SGI file: the 512-byte header and the body as given (verbatim data, or
// the two row tables and the encoded rows).
struct SgiSpec {
  u8 storage = 0;
  u8 bytesPerChannel = 1;
  u16 x = 2, y = 2, z = 3;
  ImageBytes body = {};
};
inline ImageBytes MakeSgi(const SgiSpec& spec) {
  ImageBytes out;
  PutBE16(out, 474);
  out.push_back(spec.storage);
  out.push_back(spec.bytesPerChannel);
  PutBE16(out, spec.z > 2 ? 3 : 2);
  PutBE16(out, spec.x);
  PutBE16(out, spec.y);
  PutBE16(out, spec.z);
  PutBE32(out, 0);
  PutBE32(out, 255);
  out.resize(512, 0);
  PutBytes(out, spec.body);
  return out;
}
// The run-length body of an SGI file from its encoded rows, listed by
// channel and then by row (bottom row first): the start and length tables
// and the rows one after another.
inline ImageBytes SgiRunLengthBody(const std::vector<ImageBytes>& rows) {
  ImageBytes out;
  u32 start = 512 + 8 * u32(rows.size());
  for (const ImageBytes& row : rows) {
    PutBE32(out, start);
    start += u32(row.size());
  }
  for (const ImageBytes& row : rows) PutBE32(out, u32(row.size()));
  for (const ImageBytes& row : rows) PutBytes(out, row);
  return out;
}

// A DDS file: the 128-byte header and the block bytes as given.
struct DdsSpec {
  u32 flags = 0x81007;
  u32 width = 4, height = 4;
  u32 depth = 0;
  u32 mipmapCount = 0;
  u32 pixelFlags = 0x4;
  std::string fourCC = "DXT1";
  u32 caps1 = 0x1000;
  u32 caps2 = 0;
  ImageBytes blocks = {};
};
inline ImageBytes MakeDds(const DdsSpec& spec) {
  ImageBytes out;
  out.insert(out.end(), {'D', 'D', 'S', ' '});
  PutLE32(out, 124);
  PutLE32(out, spec.flags);
  PutLE32(out, spec.height);
  PutLE32(out, spec.width);
  PutLE32(out, 0);
  PutLE32(out, spec.depth);
  PutLE32(out, spec.mipmapCount);
  out.resize(76, 0);
  PutLE32(out, 32);
  PutLE32(out, spec.pixelFlags);
  out.insert(out.end(), spec.fourCC.begin(), spec.fourCC.end());
  out.resize(108, 0);
  PutLE32(out, spec.caps1);
  PutLE32(out, spec.caps2);
  out.resize(128, 0);
  PutBytes(out, spec.blocks);
  return out;
}

// A NIF file whose top objects are the given records: one RGBA32 2 x 1
// pixel data (pixel bytes 1..8), or anything else the caller appends.
inline ImageBytes MakePixelDataNif() {
  NifBytes nif;
  nif.Header(0x04020100, 1);
  AppendPixelDataRecord(nif, NiPixelFormatDesc::RGBA32, 0xFFFFFFFF, 4, {{2, 1, 0}}, 8);
  nif.U32(1).U32(0);
  return nif.bytes;
}

// Bytes of one level of an image, in storage order.
inline ImageBytes LevelBytes(const NiPixelData& data, u32 level = 0) {
  const u8* start = data.GetBuffer() + data.GetOffset(level);
  return ImageBytes(start, start + data.GetSizeInBytes(level));
}
