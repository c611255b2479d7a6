// CodecFormat decoding: hand-made blocks with known texels, partial blocks at the
// right and bottom edges, whole chains and the level checks.
#include "NiMain/NiTextureCodec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "NiMain/NiPixelData.h"
#include "tests/NiMain/NiPixelTestData.h"

namespace {

using Desc = NiPixelFormatDesc;
using Rgba = std::array<u8, 4>;

Desc CodecFormat(u32 id) {
  Desc d;
  d.InitFromFormat(id);
  return d;
}

// 8 colour bytes: endpoints and one index byte per row.
std::vector<u8> ColorPart(u16 c0, u16 c1, std::array<u8, 4> rows) {
  return {u8(c0), u8(c0 >> 8), u8(c1), u8(c1 >> 8), rows[0], rows[1], rows[2], rows[3]};
}

// 8 interpolated-alpha bytes with a 3-bit index per pixel.
std::vector<u8> AlphaPart(u8 a0, u8 a1, const std::array<u8, 16>& indices) {
  std::vector<u8> part = {a0, a1};
  for (int group = 0; group < 2; ++group) {
    u32 bits = 0;
    for (int k = 0; k < 8; ++k) bits |= u32(indices[8 * group + k]) << (3 * k);
    part.insert(part.end(), {u8(bits), u8(bits >> 8), u8(bits >> 16)});
  }
  return part;
}

std::vector<u8> Concat(std::vector<u8> a, const std::vector<u8>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Decodes one 4x4 block of the format; the 16 pixels in row order.
std::vector<Rgba> DecodeOne(u32 format, const std::vector<u8>& block) {
  NiPixelData source(4, 4, CodecFormat(format), 1);
  EXPECT_EQ(source.GetTotalSizeInBytes(), block.size());
  std::memcpy(source.GetBuffer(), block.data(), block.size());
  NiTextureCodec codec;
  NiRefPtr<NiPixelData> result = codec.Decompress(source);
  std::vector<Rgba> pixels(16);
  if (result == nullptr) {
    ADD_FAILURE() << "no result";
    return pixels;
  }
  EXPECT_EQ(result->GetPixelFormat(), Desc::RGBA32);
  std::memcpy(pixels.data(), result->GetPixels(), 64);
  return pixels;
}

// Row 0 shows colours 0-3 left to right, row 1 3-0, row 2 all 0, row 3 all 3.
constexpr std::array<u8, 4> kRows = {0xE4, 0x1B, 0x00, 0xFF};
constexpr int kRowColour[4][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {0, 0, 0, 0}, {3, 3, 3, 3}};

TEST(NiTextureCodec, ColourTablesAndIndexOrder) {
  struct Case {
    const char* name;
    u32 format;
    u16 c0, c1;
    std::array<Rgba, 4> colours;
  } const cases[] = {
      {"DXT1 four colours",
       4,
       0xF800,
       0x001F,
       {{{248, 0, 0, 255}, {0, 0, 248, 255}, {165, 0, 82, 255}, {82, 0, 165, 255}}}},
      {"DXT1 white to black",
       4,
       0xFFFF,
       0x0000,
       {{{248, 252, 248, 255}, {0, 0, 0, 255}, {165, 168, 165, 255}, {82, 84, 82, 255}}}},
      {"DXT1 equal endpoints: transparent colour 3 keeps its colour",
       4,
       0x07E0,
       0x07E0,
       {{{0, 252, 0, 255}, {0, 252, 0, 255}, {0, 252, 0, 255}, {0, 252, 0, 0}}}},
      {"DXT1 c0 below c1: mean and transparent",
       4,
       0x001F,
       0xF800,
       {{{0, 0, 248, 255}, {248, 0, 0, 255}, {124, 0, 124, 255}, {124, 0, 124, 0}}}},
      // The four-colour decoder never switches mode; alpha comes from the
      // alpha part (all 0xFF here).
      {"DXT3 equal endpoints stay four colours",
       5,
       0x07E0,
       0x07E0,
       {{{0, 252, 0, 255}, {0, 252, 0, 255}, {0, 252, 0, 255}, {0, 252, 0, 255}}}},
      {"DXT3 c0 below c1 stays four colours",
       5,
       0x001F,
       0xF800,
       {{{0, 0, 248, 255}, {248, 0, 0, 255}, {82, 0, 165, 255}, {165, 0, 82, 255}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<u8> block = ColorPart(c.c0, c.c1, kRows);
    if (c.format != 4) block = Concat(std::vector<u8>(8, 0xFF), block);
    const std::vector<Rgba> pixels = DecodeOne(c.format, block);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) EXPECT_EQ(pixels[4 * y + x], c.colours[kRowColour[y][x]]) << x << "," << y;
    }
  }
}

TEST(NiTextureCodec, ExplicitAlpha) {
  const std::vector<u8> alpha = {0x5F, 0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC};
  const std::vector<Rgba> pixels = DecodeOne(5, Concat(alpha, ColorPart(0xF800, 0xF800, {0, 0, 0, 0})));
  EXPECT_EQ(pixels[0], (Rgba{248, 0, 0, 255}));
  EXPECT_EQ(pixels[1][3], 85);
  for (int i = 0; i < 16; ++i) {
    const u8 nibble = (i % 2 == 0) ? (alpha[i / 2] & 15) : (alpha[i / 2] >> 4);
    EXPECT_EQ(pixels[i][3], 17 * nibble) << i;
    EXPECT_EQ(pixels[i][0], 248) << i;
  }
}

TEST(NiTextureCodec, InterpolatedAlpha) {
  // Pixels 0-7 use indices 0-7, pixels 8-15 indices 7-0.
  std::array<u8, 16> indices;
  for (int i = 0; i < 8; ++i) indices[i] = u8(i), indices[8 + i] = u8(7 - i);
  struct Case {
    u8 a0, a1;
    std::array<u8, 8> table;
  } const cases[] = {
      {255, 0, {255, 0, 218, 182, 145, 109, 72, 36}},
      {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
      {100, 100, {100, 100, 100, 100, 100, 100, 0, 255}},
      {200, 60, {200, 60, 180, 160, 140, 120, 100, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.a0));
    const std::vector<Rgba> pixels =
        DecodeOne(6, Concat(AlphaPart(c.a0, c.a1, indices), ColorPart(0x001F, 0x001F, {0, 0, 0, 0})));
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(pixels[i][3], c.table[indices[i]]) << i;
      EXPECT_EQ(pixels[i][2], 248) << i;
    }
  }
}

// A 6x6 level: four blocks, each a solid colour and alpha of its own; the
// right and bottom blocks give two columns or rows each.
TEST(NiTextureCodec, PartialBlocksAtTheEdges) {
  const u16 colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  const u8 alphas[4] = {10, 20, 30, 40};
  NiPixelData source(6, 6, CodecFormat(6), 1);
  ASSERT_EQ(source.GetTotalSizeInBytes(), 64u);
  for (int b = 0; b < 4; ++b) {
    const std::vector<u8> block =
        Concat(AlphaPart(alphas[b], alphas[b], {}), ColorPart(colours[b], colours[b], {0, 0, 0, 0}));
    std::memcpy(source.GetBuffer() + 16 * b, block.data(), 16);
  }
  NiTextureCodec codec;
  NiRefPtr<NiPixelData> result = codec.Decompress(source);
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->GetTotalSizeInBytes(), 36u * 4);
  const Rgba expected[4] = {{248, 0, 0, 10}, {0, 252, 0, 20}, {0, 0, 248, 30}, {248, 252, 248, 40}};
  for (u32 y = 0; y < 6; ++y) {
    for (u32 x = 0; x < 6; ++x) {
      Rgba pixel;
      std::memcpy(pixel.data(), result->GetPixels(x, y), 4);
      EXPECT_EQ(pixel, expected[(x / 4) + 2 * (y / 4)]) << x << "," << y;
    }
  }
}

// A whole chain: each level is one block, and the small levels take the
// block's top-left pixels.
TEST(NiTextureCodec, WholeChainOfSmallLevels) {
  NiPixelData source(4, 4, CodecFormat(5), 0);
  ASSERT_EQ(source.GetNumMipmapLevels(), 3u);
  const u16 c0[3] = {0xF800, 0x07E0, 0x001F};
  for (u32 level = 0; level < 3; ++level) {
    const std::vector<u8> block = Concat(std::vector<u8>(8, u8(0x11 * (level + 1))), ColorPart(c0[level], 0, kRows));
    std::memcpy(source.GetBuffer() + source.GetOffset(level), block.data(), 16);
  }
  NiTextureCodec codec;
  NiRefPtr<NiPixelData> result = codec.Decompress(source);
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->GetNumMipmapLevels(), 3u);
  EXPECT_EQ(result->GetSizeInBytes(0), 64u);
  EXPECT_EQ(result->GetSizeInBytes(1), 16u);
  EXPECT_EQ(result->GetSizeInBytes(2), 4u);
  // Level 1 (2x2): row 0 colours 0 and 1, row 1 colours 3 and 2.
  auto pixel = [&](u32 x, u32 y, u32 level) {
    Rgba p;
    std::memcpy(p.data(), result->GetPixels(x, y, level), 4);
    return p;
  };
  EXPECT_EQ(pixel(0, 0, 1), (Rgba{0, 252, 0, 0x22}));
  EXPECT_EQ(pixel(1, 0, 1), (Rgba{0, 0, 0, 0x22}));
  EXPECT_EQ(pixel(0, 1, 1), (Rgba{0, 84, 0, 0x22}));
  EXPECT_EQ(pixel(1, 1, 1), (Rgba{0, 168, 0, 0x22}));
  EXPECT_EQ(pixel(0, 0, 2), (Rgba{0, 0, 248, 0x33}));
  EXPECT_EQ(pixel(3, 3, 0), (Rgba{82, 0, 0, 0x11}));
}

TEST(NiTextureCodec, RefusesOtherFormatsAndLevelsOffTheChain) {
  NiTextureCodec codec;
  NiPixelData rgba(4, 4, Desc::RGBA32, 0);
  EXPECT_EQ(codec.Decompress(rgba), nullptr);

  // Level 1 claims 8x8 with the blocks to match: consistent in itself, but
  // not the 2x2 level the result has.
  NiRefPtr<NiPixelData> offChain = LoadPixelDataRecord(CodecFormat(4), 0, {{4, 4, 0}, {8, 8, 8}}, 40);
  ASSERT_NE(offChain, nullptr);
  ASSERT_EQ(offChain->GetNumMipmapLevels(), 2u);
  EXPECT_EQ(codec.Decompress(*offChain), nullptr);
}

}  // namespace
