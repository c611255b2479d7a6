// Pixel format descriptors: the packed words of the standard descriptors and
// of the initialisations, and the same-format rule.
#include "NiMain/NiPixelFormatDesc.h"

#include <gtest/gtest.h>

namespace {

using Desc = NiPixelFormatDesc;

Desc FromMasks(u32 r, u32 g, u32 b, u32 a, u32 bits) {
  Desc d;
  d.InitFromMasks(r, g, b, a, bits);
  return d;
}

// Packed words worked out by hand from the field layout: A = format field,
// bytes per pixel << 5, widths << 8, 14, 20, 26; B = shifts << 0, 5, 10, 15.
TEST(NiPixelFormatDesc, PackedWordsOfStandardAndMaskDescriptors) {
  struct Case {
    const char* name;
    Desc desc;
    u32 format, bits, packedA, packedB;
  } const cases[] = {
      {"PAL8", Desc::PAL8, 2, 8, 0x22, 0},
      {"PALA8", Desc::PALA8, 3, 8, 0x23, 0},
      {"RGB24", Desc::RGB24, 0, 24, 0x00820860, 0x4100},
      {"RGBA32", Desc::RGBA32, 1, 32, 0x20820881, 0xC4100},
      {"BUMP16", Desc::BUMP16, 8, 16, 0x00020848, 0x100},
      {"BUMPLUMA32", Desc::BUMPLUMA32, 9, 32, 0x20020889, 0x80100},
      {"ABGR1555", Desc::ABGR1555, 1, 16, 0x04514541, 0x7A8A0},
      {"ARGB1555", Desc::ARGB1555, 1, 16, 0x04514541, 0x780AA},
      {"565", FromMasks(0xF800, 0x7E0, 0x1F, 0, 16), 0, 16, 0x00518540, 0xAB},
      // Only 16, 24 and 32 bits set the bytes-per-pixel field.
      {"332 in 8 bits", FromMasks(0xE0, 0x1C, 0x3, 0, 8), 0, 8, 0x0020C300, 0x45},
      // The width is the run of set bits from the lowest one.
      {"broken mask", FromMasks(0x0F0F, 0, 0, 0, 16), 0, 16, 0x440, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.desc.GetFormat(), c.format);
    EXPECT_EQ(c.desc.GetBitsPerPixel(), c.bits);
    EXPECT_EQ(c.desc.GetPackedA(), c.packedA);
    EXPECT_EQ(c.desc.GetPackedB(), c.packedB);
  }
  EXPECT_EQ(Desc::ARGB1555.GetShift(Desc::CHANNEL_RED), 10u);
  EXPECT_EQ(Desc::RGBA32.GetWidth(Desc::CHANNEL_ALPHA), 8u);
  EXPECT_EQ(Desc::RGBA32.GetBytesPerPixelField(), 4u);
}

TEST(NiPixelFormatDesc, InitialisationsByIdPaletteAndBump) {
  const u32 ids[] = {0, 1, 2, 3, 8, 9};
  const Desc* standards[] = {&Desc::RGB24, &Desc::RGBA32, &Desc::PAL8, &Desc::PALA8, &Desc::BUMP16, &Desc::BUMPLUMA32};
  for (int i = 0; i < 6; ++i) {
    Desc d;
    d.InitFromFormat(ids[i]);
    EXPECT_EQ(d, *standards[i]) << ids[i];
    EXPECT_EQ(d.GetRedMask(), standards[i]->GetRedMask()) << ids[i];
    EXPECT_EQ(d.GetBitsPerPixel(), standards[i]->GetBitsPerPixel()) << ids[i];
  }
  for (u32 id = 4; id <= 6; ++id) {
    Desc d = Desc::RGBA32;
    d.InitFromFormat(id);
    EXPECT_EQ(d.GetFormat(), id);
    EXPECT_EQ(d.GetPackedA(), id);
    EXPECT_EQ(d.GetPackedB(), 0u);
    EXPECT_EQ(d.GetBitsPerPixel(), 0u);
    EXPECT_EQ(d.GetAlphaMask(), 0u);
    EXPECT_TRUE(d.IsBlockFormat());
  }
  Desc plain;
  plain.InitFromFormat(7);
  EXPECT_EQ(plain.GetFormat(), 7u);
  EXPECT_EQ(plain.GetBitsPerPixel(), 24u);
  EXPECT_EQ(plain.GetPackedA(), 7u | (3u << 5));
  EXPECT_EQ(plain.GetRedMask(), 0u);

  Desc unknown = Desc::ARGB1555;
  unknown.InitFromFormat(10);
  EXPECT_EQ(unknown, Desc::ARGB1555);
  EXPECT_EQ(unknown.GetRedMask(), 0x7C00u);

  Desc pal = Desc::RGBA32;
  pal.InitPalettized(true);
  EXPECT_EQ(pal, Desc::PALA8);
  EXPECT_EQ(pal.GetRedMask(), 0u);
  pal.InitPalettized(false);
  EXPECT_EQ(pal, Desc::PAL8);

  Desc bump;
  bump.InitBump(0xFF, 0xFF00, 0xFF0000, 32);
  EXPECT_EQ(bump, Desc::BUMPLUMA32);
  EXPECT_EQ(bump.GetBlueMask(), 0u);
  bump.InitBump(0xF, 0xF0, 0, 16);
  EXPECT_EQ(bump.GetFormat(), 8u);
  EXPECT_EQ(bump.GetFormatField(), 8u);
}

TEST(NiPixelFormatDesc, SameFormatComparesOnlyThePackedWords) {
  // Same masks, different bits: the bytes-per-pixel field differs.
  EXPECT_FALSE(FromMasks(0x1F, 0x3E0, 0x7C00, 0x8000, 16) == FromMasks(0x1F, 0x3E0, 0x7C00, 0x8000, 15));
  EXPECT_TRUE(FromMasks(0x1F, 0x3E0, 0x7C00, 0x8000, 16) == Desc::ABGR1555);
  EXPECT_FALSE(Desc::ABGR1555 == Desc::ARGB1555);
  // Masks and bits are not compared: a descriptor whose packed words match
  // RGBA32 is RGBA32.
  Desc odd;
  odd.Set(1, 0x1, 0x2, 0x4, 0x8, 8, Desc::RGBA32.GetPackedA(), Desc::RGBA32.GetPackedB());
  EXPECT_TRUE(odd == Desc::RGBA32);
  // Alpha makes a different format even with the same colour masks.
  EXPECT_FALSE(FromMasks(0xFF, 0xFF00, 0xFF0000, 0xFF000000, 24) == Desc::RGB24);
}

}  // namespace
