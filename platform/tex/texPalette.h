// Texture palettes: several textures, each with its optional colour palette,
// in one image laid out as texture palette files store them. Every value is
// big-endian and every header and data block is found through an offset
// from the image start:
//
//   0   version (2142000), texture count, descriptor table offset
//   table: per texture an image header offset and a palette header offset
//          (0: no palette)
//   image header (36 bytes): height u16, width u16, format u32, data offset
//          u32, wrap s u32, wrap t u32, minification filter u32,
//          magnification filter u32, level-of-detail bias f32, edge
//          level of detail u8, minimum level u8, maximum level u8, unpacked u8
//   palette header (12 bytes): entry count u16, unpacked u8, pad u8,
//          format u32, data offset u32
//
// On this host the offsets stay in the image; unpacking builds the headers
// below beside it, with pointers into the image.
#pragma once

#include "platform/os/types.h"

struct TEXHeader {
  u16 height;
  u16 width;
  u32 format;
  u8* data;
  u32 wrapS;
  u32 wrapT;
  u32 minFilter;
  u32 magFilter;
  f32 LODBias;
  u8 edgeLODEnable;
  u8 minLOD;
  u8 maxLOD;
  u8 unpacked;
};

struct CLUTHeader {
  u16 numEntries;
  u8 unpacked;
  u8 pad;
  u32 format;
  u8* data;
};

struct TEXDescriptor {
  TEXHeader* textureHeader;
  CLUTHeader* clutHeader;  // null: the texture has no palette
};

struct TEXPalette {
  u32 versionNumber;
  u32 numDescriptors;
  TEXDescriptor* descriptorArray;
};

constexpr u32 TEX_PALETTE_VERSION = 2142000;  // 0x0020AF30

// Unpacks the palette image [image, image + size): checks every header and
// data block lies inside it and that every texture's format is one the
// graphics processor decodes, sets the unpacked bytes in the image, and
// returns the headers (the image must outlive them). Null when the image is
// malformed.
TEXPalette* TEXUnpackPalette(void* image, u32 size);
// Reads and unpacks a texture palette file from the disc; *pal is null when
// the file is missing, unreadable or malformed. The palette owns the bytes
// it read.
void TEXGetPalette(TEXPalette** pal, const char* name);
// Frees what TEXUnpackPalette or TEXGetPalette made (null is ignored).
void TEXFreePalette(TEXPalette* pal);
// Descriptor `id` of the palette, or null when there is none.
TEXDescriptor* TEXGet(TEXPalette* pal, u32 id);
