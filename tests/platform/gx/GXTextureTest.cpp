// Texture formats decoded from hand-made tiles, the sampler's wrap, filter
// and mip selection, and texture objects and palettes loaded through the
// processor (decoded-image cache, invalidation, a texture copy sampled back).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/gx/GXTev.h"
#include "platform/gx/GXTexture.h"
#include "tests/platform/gx/GXTestSupport.h"
#include "tests/platform/gx/GXTexTestSupport.h"

namespace {

// Stores `v` high byte first, the byte order the texture and palette data here use. `offset`
// counts bytes, not texels, so callers write 2 * index; offset + 1 must lie inside `bytes`,
// because operator[] does not check.
void PutBE16(std::vector<u8>& bytes, std::size_t offset, u16 v) {
  bytes[offset] = static_cast<u8>(v >> 8);
  bytes[offset + 1] = static_cast<u8>(v);
}

constexpr u32 TexRGBA(u32 r, u32 g, u32 b, u32 a) { return GXPackRGBA(r, g, b, a); }

// One expected result: the position in the whole image, not in its tile, and the packed colour the
// decoder must put there.
struct Texel {
  u32 x, y, rgba;
};

// `bytes` must be exactly the tiled size of a width x height level, which the test asserts before
// decoding. `expect` lists chosen texels only; the others go unchecked.
struct DecodeCase {
  const char* name;
  GXTexFmt format;
  u32 width, height;
  std::vector<u8> bytes;
  std::vector<Texel> expect;
};

// A tile holds 16 two-byte texels row by row, so texel (x, y) of a tile starts at byte 2 * (4 * y
// + x). Texels left at zero decode to opaque black, since the format has no alpha.
std::vector<u8> Rgb565Image() {
  // 8 x 4: two 4 x 4 tiles side by side.
  std::vector<u8> b(64, 0);
  PutBE16(b, 2 * 1, 0xF800);       // (1, 0) red
  PutBE16(b, 2 * 2, 0x07E0);       // (2, 0) green
  PutBE16(b, 2 * 3, 0x001F);       // (3, 0) blue
  // Widening repeats the top bits at the bottom: 5-bit 16 gives 128 + 4 = 132 and 6-bit 32 gives
  // 128 + 2 = 130, hence the expected (132, 130, 132).
  PutBE16(b, 2 * 4, 0x8410);       // (0, 1) mid grey: 5/6-bit values widened
  // The second tile starts at byte 32. Index 9 is column 1 of row 2 inside it, and the tile begins
  // at x = 4, which makes (5, 2).
  PutBE16(b, 32 + 2 * 9, 0xFFFF);  // (5, 2) in the second tile
  return b;
}

// The top bit of each texel picks its layout: set means opaque 5:5:5, clear means 3 bits of alpha
// and 4 bits per colour.
std::vector<u8> Rgb5a3Image() {
  std::vector<u8> b(32, 0);
  PutBE16(b, 0, 0xFC00);   // opaque 5:5:5 red
  // The top bit is clear, so the next three bits (011) are alpha 3. Repeating the bits to fill a
  // byte gives 96 + 12 + 1 = 109, the alpha the test expects.
  PutBE16(b, 2, 0x3F00);   // alpha 3 of 7, red 15 of 15
  PutBE16(b, 4, 0x70F0);   // alpha 7, green
  // Byte 30 is texel 15, the tile's last one at (3, 3). Zero has the top bit clear, so it is
  // transparent here, unlike a zero texel in RGB565.
  PutBE16(b, 30, 0x0000);  // transparent black
  return b;
}

std::vector<u8> Rgba8Fixture() {
  // 4 x 8: two tiles stacked; each tile is 32 bytes of alpha-red pairs then
  // 32 bytes of green-blue pairs.
  std::vector<u8> b(128, 0);
  // `index` runs 0 to 15 row by row inside a tile. The two halves of a texel lie 32 bytes apart:
  // tile 0, index 5 puts alpha and red at bytes 10 and 11, green and blue at 42 and 43.
  const auto put = [&](u32 tile, u32 index, u8 r, u8 g, u8 bl, u8 a) {
    b[tile * 64 + index * 2] = a;
    b[tile * 64 + index * 2 + 1] = r;
    b[tile * 64 + 32 + index * 2] = g;
    b[tile * 64 + 33 + index * 2] = bl;
  };
  put(0, 5, 10, 20, 30, 40);      // (1, 1)
  // Index 15 is (3, 3) in the lower tile, so y is 4 + 3 = 7. Its blue lands in byte 127, the last
  // of the buffer.
  put(1, 15, 200, 150, 100, 50);  // (3, 7)
  return b;
}

// One 8 x 4 tile with a palette index per byte, row by row: byte 31 is 3 * 8 + 7. Bytes left at
// zero select palette entry 0. The palette tests below load the same image through the processor.
std::vector<u8> C8Image() {
  std::vector<u8> b(32, 0);
  b[0] = 1;
  b[7] = 2;     // (7, 0)
  b[31] = 255;  // (7, 3)
  return b;
}

// Each 4 x 4 block takes 8 bytes: two RGB565 colours, then one byte of 2-bit indices per row, with
// the leftmost texel in the highest bits. The order of the two colours chooses between the
// four-colour and the transparent mode.
std::vector<u8> CmprImage() {
  // 8 x 8: blocks top-left, top-right, bottom-left, bottom-right.
  std::vector<u8> b(32, 0);
  // Top-left: four colours (c0 > c1); row 0 indices 0, 1, 2, 3.
  PutBE16(b, 0, 0xF800);
  PutBE16(b, 2, 0x001F);
  // 0x1B is 00 01 10 11 in binary. Indices 2 and 3 lie a third and two thirds of the way from red
  // to blue: (170, 0, 85) and (85, 0, 170).
  b[4] = 0x1B;
  // Bottom-right: three colours and transparent (c0 <= c1); row 3 indices
  // 3, 2, 1, 0.
  PutBE16(b, 24, 0x07E0);
  PutBE16(b, 26, 0x07E0);
  // Byte 24 starts the fourth block, + 4 skips its two colours and + 3 reaches its last row, which
  // is image row 7. 0xE4 is 11 10 01 00, so the transparent texel comes first, at x = 4.
  b[24 + 4 + 3] = 0xE4;
  return b;
}

// Fills just the entries C8Image refers to besides 0. Entry 0 stays 0, which is why the C8 case
// expects 0 at (1, 0).
std::vector<u32> TestTlut() {
  std::vector<u32> t(256, 0);
  t[1] = TexRGBA(1, 2, 3, 255);
  t[2] = TexRGBA(9, 8, 7, 255);
  t[255] = TexRGBA(255, 0, 255, 255);
  return t;
}

TEST(GXTextureDecode, HandMadeTilesGiveTheirTexels) {
  const DecodeCase cases[] = {
      {"RGB565",
       GX_TF_RGB565,
       8,
       4,
       Rgb565Image(),
       {{0, 0, TexRGBA(0, 0, 0, 255)},
        {1, 0, TexRGBA(255, 0, 0, 255)},
        {2, 0, TexRGBA(0, 255, 0, 255)},
        {3, 0, TexRGBA(0, 0, 255, 255)},
        {0, 1, TexRGBA(132, 130, 132, 255)},
        {5, 2, TexRGBA(255, 255, 255, 255)}}},
      {"RGB5A3",
       GX_TF_RGB5A3,
       4,
       4,
       Rgb5a3Image(),
       {{0, 0, TexRGBA(255, 0, 0, 255)},
        {1, 0, TexRGBA(255, 0, 0, 109)},
        {2, 0, TexRGBA(0, 255, 0, 255)},
        {3, 3, TexRGBA(0, 0, 0, 0)}}},
      {"RGBA8",
       GX_TF_RGBA8,
       4,
       8,
       Rgba8Fixture(),
       {{1, 1, TexRGBA(10, 20, 30, 40)}, {3, 7, TexRGBA(200, 150, 100, 50)}, {0, 0, 0}}},
      {"C8",
       GX_TF_C8,
       8,
       4,
       C8Image(),
       {{0, 0, TexRGBA(1, 2, 3, 255)}, {7, 0, TexRGBA(9, 8, 7, 255)}, {7, 3, TexRGBA(255, 0, 255, 255)}, {1, 0, 0}}},
      {"CMPR",
       GX_TF_CMPR,
       8,
       8,
       CmprImage(),
       {{0, 0, TexRGBA(255, 0, 0, 255)},
        {1, 0, TexRGBA(0, 0, 255, 255)},
        {2, 0, TexRGBA(170, 0, 85, 255)},
        {3, 0, TexRGBA(85, 0, 170, 255)},
        // Transparent mode: the third colour is the mean, the fourth keeps
        // that colour with alpha 0.
        {4, 7, TexRGBA(0, 255, 0, 0)},
        {5, 7, TexRGBA(0, 255, 0, 255)},
        {6, 7, TexRGBA(0, 255, 0, 255)},
        {7, 7, TexRGBA(0, 255, 0, 255)}}},
  };
  const std::vector<u32> tlut = TestTlut();
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A size mismatch stops the test here, before the decoder is given a buffer shorter than the
    // level it is told to read.
    ASSERT_EQ(GXTexLevelSize(c.format, c.width, c.height), c.bytes.size());
    // The fill value matches none of the expected colours, so a texel the decoder leaves unwritten
    // fails its check.
    std::vector<u32> out(c.width * c.height, 0xDEADBEEF);
    ASSERT_TRUE(GXDecodeTexLevel(c.bytes.data(), c.format, c.width, c.height, tlut.data(), out.data()));
    // The decoder's output is linear, row after row of c.width texels, with the tiling undone.
    for (const Texel& t : c.expect) EXPECT_EQ(out[t.y * c.width + t.x], t.rgba) << "texel " << t.x << "," << t.y;
  }
}

TEST(GXTextureDecode, SmallLevelsOccupyWholeTilesAndReadOnlyTheirTexels) {
  // A 2 x 2 C8 level still takes one 8 x 4 tile; its texels are the tile's
  // top-left corner.
  EXPECT_EQ(GXTexLevelSize(GX_TF_C8, 2, 2), 32u);
  // The size rounds up to whole tiles: one CMPR tile covers 8 x 8 texels in 32 bytes. The 256 x
  // 128 RGBA8 level below fills its tiles exactly, 256 * 128 * 4 = 131072 bytes.
  EXPECT_EQ(GXTexLevelSize(GX_TF_CMPR, 1, 1), 32u);
  EXPECT_EQ(GXTexLevelSize(GX_TF_RGBA8, 256, 128), 131072u);
  // A format number without a decoder has size 0, and the decoder refuses it at the end of this
  // test.
  EXPECT_EQ(GXTexLevelSize(3, 4, 4), 0u);
  std::vector<u8> tile(32, 0);
  tile[1] = 2;
  // The tile's rows stay 8 bytes apart although the level is 2 wide: byte 9 is (1, 1), which goes
  // to out[3] in the packed 2 x 2 output.
  tile[9] = 255;
  const std::vector<u32> tlut = TestTlut();
  u32 out[4];
  ASSERT_TRUE(GXDecodeTexLevel(tile.data(), GX_TF_C8, 2, 2, tlut.data(), out));
  EXPECT_EQ(out[1], TexRGBA(9, 8, 7, 255));
  EXPECT_EQ(out[3], TexRGBA(255, 0, 255, 255));
  // `out` has room for four texels, fewer than the 4 x 4 named here, so the refusal has to come
  // before any texel is written.
  EXPECT_FALSE(GXDecodeTexLevel(tile.data(), 3, 4, 4, tlut.data(), out));
}

// ---- Sampling ------------------------------------------------------------------

// A map over hand-made levels (each level a single colour unless given).
GXTexMap MakeMap(std::vector<std::vector<u32>> levels, u32 width, u32 height) {
  auto tex = std::make_shared<GXDecodedTexture>();
  u32 w = width, h = height;
  for (auto& level : levels) {
    // The offset is the texel count so far, so it must be recorded before this level's texels are
    // appended.
    tex->levels.push_back({static_cast<u32>(tex->texels.size()), w, h});
    if (level.size() == 1) level.assign(w * h, level[0]);
    tex->texels.insert(tex->texels.end(), level.begin(), level.end());
    // Each side halves on its own and stops at 1, so an 8 x 8 map has levels 8, 4, 2 and 1.
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  GXTexMap m;
  m.width = width;
  m.height = height;
  // The index of the last level, 0 for a single one. `levels` must not be empty, or the unsigned
  // subtraction wraps round.
  m.maxLod = static_cast<f32>(levels.size() - 1);
  m.needsLod = levels.size() > 1;
  m.texture = std::move(tex);
  return m;
}

// 4 x 1 texels 0, 1, 2, 3 (red = 10 x index).
GXTexMap Strip(GXTexWrapMode wrap, GXTexFilter filter) {
  GXTexMap m =
      MakeMap({{TexRGBA(0, 0, 0, 255), TexRGBA(10, 0, 0, 255), TexRGBA(20, 0, 0, 255), TexRGBA(30, 0, 0, 255)}}, 4, 1);
  // One mode serves both directions. The strip is one texel high, so sampling at t = 0.5 hits the
  // centre of its row and the red values depend on s alone.
  m.wrapS = m.wrapT = wrap;
  m.minFilter = m.magFilter = filter;
  return m;
}

TEST(GXTextureSample, WrapModesAndFiltersPickTexels) {
  struct Case {
    GXTexWrapMode wrap;
    GXTexFilter filter;
    f32 s;
    u32 red;
  };
  // Nearest takes floor(4 * s): -0.05 gives -1, which wraps to texel 3. Mirroring turns texel 4
  // into 3 and texel 7 into 0. Linear measures from texel centres, 4 * s - 0.5: s = 0.25 gives
  // 0.5, half of 0 and 10; s = 0 gives -0.5, which blends 30 and 0 to 15 when repeating and stays
  // on texel 0 when clamped.
  const Case cases[] = {
      {GX_REPEAT, GX_NEAR, 0.30f, 10},   {GX_REPEAT, GX_NEAR, 1.30f, 10},  {GX_REPEAT, GX_NEAR, -0.05f, 30},
      {GX_CLAMP, GX_NEAR, 1.30f, 30},    {GX_CLAMP, GX_NEAR, -0.5f, 0},    {GX_MIRROR, GX_NEAR, 1.10f, 30},
      {GX_MIRROR, GX_NEAR, 1.90f, 0},    {GX_REPEAT, GX_LINEAR, 0.25f, 5},  // half-way between texels 0 and 1
      {GX_REPEAT, GX_LINEAR, 0.125f, 0}, {GX_REPEAT, GX_LINEAR, 0.0f, 15},  // between texel 3 and texel 0
      {GX_CLAMP, GX_LINEAR, 0.0f, 0},    {GX_CLAMP, GX_LINEAR, 1.0f, 30},
  };
  for (const Case& c : cases) {
    const GXTexMap m = Strip(c.wrap, c.filter);
    EXPECT_EQ(GXRed(GXTexMapSample(m, c.s, 0.5f, 0.0f)), c.red)
        << "wrap " << c.wrap << " filter " << c.filter << " s " << c.s;
  }
}

TEST(GXTextureSample, LevelOfDetailSelectsAndBlendsMipLevels) {
  // 8 x 8 with levels red 0, 80, 160, 240.
  const GXTexMap base = MakeMap(
      {{TexRGBA(0, 0, 0, 255)}, {TexRGBA(80, 0, 0, 255)}, {TexRGBA(160, 0, 0, 255)}, {TexRGBA(240, 0, 0, 255)}}, 8, 8);
  struct Case {
    GXTexFilter minFilter;
    f32 texelsPerPixel;
    f32 bias, minLod, maxLod;
    u32 red;
  };
  // The level of detail is log2 of the texels stepped per pixel, plus the bias, held between
  // minLod and maxLod. For example 2.0 gives 1 and a bias of 1 makes it 2 (red 160), while 8.0
  // gives 3 and a maximum of 1 brings it back to red 80.
  const Case cases[] = {
      {GX_LIN_MIP_NEAR, 1.0f, 0, 0, 3, 0},        // lod 0: magnification
      {GX_LIN_MIP_NEAR, 2.0f, 0, 0, 3, 80},       // lod 1
      {GX_LIN_MIP_NEAR, 2.9f, 0, 0, 3, 160},      // lod 1.54 rounds to 2
      {GX_LIN_MIP_LIN, 2.828427f, 0, 0, 3, 120},  // lod 1.5: half of 80 and 160
      {GX_LIN_MIP_LIN, 64.0f, 0, 0, 3, 240},      // beyond the last level
      {GX_LIN_MIP_NEAR, 2.0f, 1.0f, 0, 3, 160},   // bias moves one level
      {GX_LIN_MIP_NEAR, 8.0f, 0, 0, 1, 80},       // maximum level
      {GX_LIN_MIP_NEAR, 2.0f, 0, 2, 3, 160},      // minimum level
      {GX_LINEAR, 8.0f, 0, 0, 3, 0},              // no mip filter: level 0
  };
  for (const Case& c : cases) {
    GXTexMap m = base;
    m.minFilter = c.minFilter;
    m.lodBias = c.bias;
    m.minLod = c.minLod;
    m.maxLod = c.maxLod;
    // Coordinates run from 0 to 1 over 8 texels, so the step per pixel is the texel count divided
    // by 8. The same step is used in both directions.
    const f32 d = c.texelsPerPixel / 8.0f;
    const f32 lod = GXTexMapLod(m, d, 0.0f, 0.0f, d);
    EXPECT_EQ(GXRed(GXTexMapSample(m, 0.5f, 0.5f, lod)), c.red)
        << "filter " << c.minFilter << " texels/pixel " << c.texelsPerPixel << " lod " << lod;
  }
}

TEST(GXTextureSample, MagnificationAndMinificationFiltersDiffer) {
  // Nearest when magnified, linear when minified, on a two-texel strip.
  GXTexMap m = MakeMap({{TexRGBA(0, 0, 0, 255), TexRGBA(100, 0, 0, 255)}}, 2, 1);
  m.magFilter = GX_NEAR;
  m.minFilter = GX_LINEAR;
  // MakeMap leaves this false for a single level, but here the level of detail has to decide
  // between two different filters.
  m.needsLod = true;
  const f32 s = 0.5f;  // the edge between the texels
  // 0.1 of a 2-texel width is 0.2 texels per pixel, a magnification. Nearest at s = 0.5 takes
  // floor(1.0), texel 1, red 100.
  EXPECT_EQ(GXRed(GXTexMapSample(m, s, 0.5f, GXTexMapLod(m, 0.1f, 0, 0, 0.1f))), 100u);
  // 4 texels per pixel is a minification. Linear at 2 * 0.5 - 0.5 = 0.5 averages 0 and 100.
  EXPECT_EQ(GXRed(GXTexMapSample(m, s, 0.5f, GXTexMapLod(m, 2.0f, 0, 0, 2.0f))), 50u);
}

// ---- Through the processor -----------------------------------------------------

class GXTextureLoadTest : public GXTest {
 protected:
  void SetUp() override {
    GXTest::SetUp();
    HostGXWaitIdle();  // the reset below touches the processor's state directly
    // Tests rely on starting with empty maps and an empty image cache, for example when they
    // expect map 0 to be unbound or the cache to hold one entry.
    GXHostTexReset();
  }
};

TEST_F(GXTextureLoadTest, PaletteAndIndexedTextureLoadIntoTheirMaps) {
  // 256 entries of two bytes. Entries 1 and 255 are the ones C8Image uses at (0, 0) and (7, 3),
  // the two texels sampled below.
  std::vector<u8> palette(512, 0);
  PutBE16(palette, 2 * 1, 0xF800);
  PutBE16(palette, 2 * 255, 0x001F);
  std::vector<u8> image = C8Image();
  GXTlutObj tlut;
  GXInitTlutObj(&tlut, palette.data(), GX_TL_RGB565, 256);
  // Palette slot 3 must be the slot named in GXInitTexObjCI below; that number is the link between
  // the indexed image and its colours.
  GXLoadTlut(&tlut, 3);
  GXTexObj obj;
  GXInitTexObjCI(&obj, image.data(), 8, 4, GX_TF_C8, GX_CLAMP, GX_REPEAT, GX_FALSE, 3);
  GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP5);
  // The palette was taken when loaded: changing it afterwards changes nothing.
  PutBE16(palette, 2 * 1, 0x07E0);
  // Loads are carried out by the processor, so its state may be read only once it is idle. The
  // palette was changed before this wait, so its bytes must have been copied by the GXLoadTlut
  // call itself.
  HostGXWaitIdle();
  const GXTexMap& m = GXHostTexMap(5);
  ASSERT_NE(m.texture, nullptr);
  EXPECT_EQ(m.width, 8u);
  EXPECT_EQ(m.wrapS, GX_CLAMP);
  EXPECT_EQ(m.wrapT, GX_REPEAT);
  EXPECT_FALSE(m.needsLod);
  // Adding half a texel aims at the texel's centre, away from the edges where rounding could pick
  // a neighbour.
  EXPECT_EQ(GXTexMapSample(m, 0.5f / 8, 0.5f / 4, 0), TexRGBA(255, 0, 0, 255));
  EXPECT_EQ(GXTexMapSample(m, 7.5f / 8, 3.5f / 4, 0), TexRGBA(0, 0, 255, 255));
  EXPECT_EQ(GXHostTlutEntry(3, 1), TexRGBA(255, 0, 0, 255));
  EXPECT_EQ(GXHostTexMap(0).texture, nullptr);
}

TEST_F(GXTextureLoadTest, MipLevelsFollowTheImageAndItsLodRange) {
  // 8 x 8 RGB565 with levels 8, 4, 2, 1, each a single colour.
  const u16 colors[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  std::vector<u8> image;
  for (u32 l = 0, size = 8; l < 4; ++l, size /= 2) {
    // The levels take 128, 32, 32 and 32 bytes, since the 2 x 2 and 1 x 1 levels still fill a
    // whole tile. The fill below covers the padding as well.
    const u32 bytes = GXTexLevelSize(GX_TF_RGB565, size, size);
    const std::size_t at = image.size();
    image.resize(at + bytes);
    for (u32 i = 0; i < bytes; i += 2) PutBE16(image, at + i, colors[l]);
  }
  ASSERT_EQ(image.size(), GXGetTexBufferSize(8, 8, GX_TF_RGB565, GX_TRUE, 4));
  GXTexObj obj;
  GXInitTexObj(&obj, image.data(), 8, 8, GX_TF_RGB565, GX_REPEAT, GX_REPEAT, GX_TRUE);
  // The range 0 to 3 admits all four levels, and the nearest-level filter keeps neighbouring
  // levels from blending, so each sample must return one pure colour.
  GXInitTexObjLOD(&obj, GX_LIN_MIP_NEAR, GX_LINEAR, 0, 3, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  HostGXWaitIdle();
  const GXTexMap& m = GXHostTexMap(0);
  ASSERT_NE(m.texture, nullptr);
  ASSERT_EQ(m.texture->levels.size(), 4u);
  EXPECT_TRUE(m.needsLod);
  const u32 want[4] = {TexRGBA(255, 0, 0, 255), TexRGBA(0, 255, 0, 255), TexRGBA(0, 0, 255, 255),
                       TexRGBA(255, 255, 255, 255)};
  for (u32 l = 0; l < 4; ++l) {
    // A step of 2^l / 8 is 2^l texels per pixel, which is level of detail l. Each level has one
    // colour, so the sampling position does not matter.
    const f32 d = static_cast<f32>(1u << l) / 8.0f;
    const u32 c = GXTexMapSample(m, 0.3f, 0.6f, GXTexMapLod(m, d, 0, 0, d));
    EXPECT_EQ(c, want[l]) << "level " << l;
  }
}

TEST_F(GXTextureLoadTest, ObjectsTheProcessorCannotSampleLeaveTheMapEmpty) {
  // Sized for the widest case, 2048 x 4, so every case with an image points at enough memory for
  // its size.
  std::vector<u8> image(GXTexLevelSize(GX_TF_RGBA8, 2048, 4), 0xFF);
  struct Case {
    const char* name;
    const void* image;
    u16 width, height;
    // Kept as a plain number so that a value without a decoder can be listed; it is cast to
    // GXTexFmt at the call.
    u32 format;
  };
  const Case cases[] = {
      {"wider than 1024", image.data(), 2048, 4, GX_TF_RGBA8},
      {"format without a decoder", image.data(), 4, 4, 3},
      {"no image", nullptr, 4, 4, GX_TF_RGBA8},
      {"no texels", image.data(), 0, 4, GX_TF_RGBA8},
  };
  for (const Case& c : cases) {
    GXTexObj good, bad;
    GXInitTexObj(&good, image.data(), 4, 4, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXInitTexObj(&bad, c.image, c.width, c.height, static_cast<GXTexFmt>(c.format), GX_CLAMP, GX_CLAMP, GX_FALSE);
    // A good texture goes into the same map first. The map can then end up empty only if the bad
    // load clears it, not because nothing was ever bound.
    GXLoadTexObj(&good, GX_TEXMAP4);
    GXLoadTexObj(&bad, GX_TEXMAP4);
    HostGXWaitIdle();
    EXPECT_EQ(GXHostTexMap(4).texture, nullptr) << c.name;
    // Sampling an empty map yields 0, transparent black.
    EXPECT_EQ(GXTexMapSample(GXHostTexMap(4), 0.5f, 0.5f, 0), 0u) << c.name;
  }
}

TEST_F(GXTextureLoadTest, ChangedBytesAreDecodedAgainAndInvalidationReadsMemoryAfresh) {
  std::vector<u8> image(32, 0);
  PutBE16(image, 0, 0xF800);
  GXTexObj obj;
  GXInitTexObj(&obj, image.data(), 4, 4, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, GX_FALSE);
  GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  // Looks the map up on every call, so it sees the latest state, but it must be called only after
  // HostGXWaitIdle. 0.1 of 4 texels falls in texel 0.
  const auto texel0 = [] { return GXTexMapSample(GXHostTexMap(1), 0.1f, 0.1f, 0); };

  GXLoadTexObj(&obj, GX_TEXMAP1);
  GXLoadTexObj(&obj, GX_TEXMAP2);
  HostGXWaitIdle();
  EXPECT_EQ(texel0(), TexRGBA(255, 0, 0, 255));
  EXPECT_EQ(GXHostTexMap(1).texture, GXHostTexMap(2).texture);  // decoded once
  EXPECT_EQ(GXHostTexCacheSize(), 1u);

  // The image is rewritten (a rebuild into the same memory) and loaded again.
  PutBE16(image, 0, 0x07E0);
  GXLoadTexObj(&obj, GX_TEXMAP1);
  HostGXWaitIdle();
  EXPECT_EQ(texel0(), TexRGBA(0, 255, 0, 255));

  // Rewritten without a new load: the map reads the memory again after
  // the invalidation.
  PutBE16(image, 0, 0x001F);
  // No load follows, so the bound map still refers to the caller's image: that memory has to stay
  // alive and in place for as long as the map is bound.
  GXInvalidateTexAll();
  HostGXWaitIdle();
  EXPECT_EQ(texel0(), TexRGBA(0, 0, 255, 255));
}

TEST_F(GXTextureLoadTest, ALoadNoticesAChangeInTheImagesLastByteOrInItsPalette) {
  // The last texel of an RGB565 image rewritten, then loaded again.
  std::vector<u8> image(32, 0);
  GXTexObj obj;
  GXInitTexObj(&obj, image.data(), 4, 4, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, GX_FALSE);
  GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP1);
  HostGXWaitIdle();
  EXPECT_EQ(GXTexMapSample(GXHostTexMap(1), 3.5f / 4, 3.5f / 4, 0), TexRGBA(0, 0, 0, 255));
  // Bytes 30 and 31 are texel 15 at (3, 3), the very end of the 32-byte image. A change check that
  // stopped short of the end would keep returning black.
  PutBE16(image, 30, 0x001F);
  GXLoadTexObj(&obj, GX_TEXMAP1);
  HostGXWaitIdle();
  EXPECT_EQ(GXTexMapSample(GXHostTexMap(1), 3.5f / 4, 3.5f / 4, 0), TexRGBA(0, 0, 255, 255));

  // The same C8 bytes loaded again after a new palette was loaded.
  std::vector<u8> palette(512, 0);
  PutBE16(palette, 2 * 255, 0x001F);
  std::vector<u8> indexed = C8Image();
  GXTlutObj tlut;
  GXInitTlutObj(&tlut, palette.data(), GX_TL_RGB565, 256);
  GXInitTexObjCI(&obj, indexed.data(), 8, 4, GX_TF_C8, GX_CLAMP, GX_CLAMP, GX_FALSE, 3);
  GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  // The image bytes are the same in both passes and only palette entry 255 changes. If decoded
  // images were matched by image bytes alone, the second pass would still give blue.
  for (const auto& [entry, expected] :
       {std::pair<u16, u32>{0x001F, TexRGBA(0, 0, 255, 255)}, std::pair<u16, u32>{0xF800, TexRGBA(255, 0, 0, 255)}}) {
    PutBE16(palette, 2 * 255, entry);
    GXLoadTlut(&tlut, 3);
    GXLoadTexObj(&obj, GX_TEXMAP2);
    HostGXWaitIdle();
    EXPECT_EQ(GXTexMapSample(GXHostTexMap(2), 7.5f / 8, 3.5f / 4, 0), expected);
  }
}

// The row pairs of the bilinear shortcut: made for repeating, bilinear
// power-of-two maps without levels only, from the same decoded image as
// the general sampler (also when it was first bound without them), and
// renewed with it when the bytes change.
TEST_F(GXTextureLoadTest, BilinearPairsFollowTheDecodedImage) {
  // `gen` marks a generation of the image: it changes red and blue in every texel, so stale data
  // shows wherever it is read.
  const auto texel = [](u32 x, u32 y, u32 gen) { return TexRGBA(x * 30 + gen, y * 60, 255 - gen, 255); };
  std::vector<u8> image = ::Rgba8Image(8, 4, [&](u32 x, u32 y) { return texel(x, y, 0); });
  // Resizing may move the vector's storage, so it happens before the first load takes the address.
  image.resize(1024, 0);  // room for the mip levels (whole tiles each)
  const auto load = [&image](GXTexMapID map, GXTexWrapMode wrap, GXTexFilter filter, u8 mipmap) {
    GXTexObj obj;
    GXInitTexObj(&obj, image.data(), 8, 4, GX_TF_RGBA8, wrap, wrap, mipmap);
    // With mip levels the settings from GXInitTexObj stay in force and `filter` has no effect.
    if (!mipmap) GXInitTexObjLOD(&obj, filter, filter, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&obj, map);
  };
  // Each entry holds a texel and the one below it, with row 3 followed by row 0. Column 8 repeats
  // column 0, so a blend starting at x = 7 finds its right neighbour without wrapping.
  const auto expectPairs = [&texel](const GXTexMap& m, u32 gen) {
    // A failed ASSERT returns from this lambda only, and the calling test carries on.
    ASSERT_NE(m.pairs, nullptr);
    for (u32 y = 0; y < 4; ++y)
      for (u32 x = 0; x <= 8; ++x) {
        EXPECT_EQ(m.pairs[GXTexPairIndex(x, y, 8)], texel(x % 8, y, gen)) << x << "," << y;
        EXPECT_EQ(m.pairs[GXTexPairIndex(x, y, 8) + 1], texel(x % 8, (y + 1) % 4, gen)) << x << "," << y;
      }
  };

  // The clamped load comes first, so the image is decoded for a map that needs no pairs. Map 2
  // must then get pairs added to that same decoded image.
  load(GX_TEXMAP1, GX_CLAMP, GX_LINEAR, GX_FALSE);
  load(GX_TEXMAP2, GX_REPEAT, GX_LINEAR, GX_FALSE);
  load(GX_TEXMAP3, GX_REPEAT, GX_NEAR, GX_FALSE);
  load(GX_TEXMAP4, GX_REPEAT, GX_LINEAR, GX_TRUE);
  HostGXWaitIdle();
  // Maps 1, 3 and 4 each break one condition: clamped instead of repeating, nearest instead of
  // linear, and mip levels present.
  EXPECT_EQ(GXHostTexMap(1).pairs, nullptr);
  EXPECT_EQ(GXHostTexMap(3).pairs, nullptr);
  EXPECT_EQ(GXHostTexMap(4).pairs, nullptr);
  EXPECT_EQ(GXHostTexMap(1).texture, GXHostTexMap(2).texture);  // one decode serves both
  expectPairs(GXHostTexMap(2), 0);

  // Rewritten and loaded again; then rewritten and invalidated.
  const auto rewrite = [&](u32 gen) {
    // The new bytes are copied over the old ones so the address the maps hold stays the same. Only
    // level 0 is rewritten.
    const std::vector<u8> bytes = ::Rgba8Image(8, 4, [&](u32 x, u32 y) { return texel(x, y, gen); });
    std::memcpy(image.data(), bytes.data(), bytes.size());
  };
  rewrite(1);
  load(GX_TEXMAP2, GX_REPEAT, GX_LINEAR, GX_FALSE);
  HostGXWaitIdle();
  expectPairs(GXHostTexMap(2), 1);
  rewrite(2);
  GXInvalidateTexAll();
  HostGXWaitIdle();
  expectPairs(GXHostTexMap(2), 2);
  // Map 1 was not loaded again after either rewrite, so it shows that an invalidation refreshes
  // every bound map checked here, with or without pairs.
  EXPECT_EQ(GXTexMapSample(GXHostTexMap(1), 0.5f / 8, 0.5f / 4, 0), texel(0, 0, 2));
}

// A load that leaves the map as it was (the same decoded image and every
// parameter) keeps its version; any other change, an invalidation or a reset
// gives it one no map had before.
TEST_F(GXTextureLoadTest, AMapsVersionMovesOnlyWhenItChanges) {
  std::vector<u8> image = ::Rgba8Image(4, 4, [](u32 x, u32 y) { return TexRGBA(x * 60, y * 60, 0, 255); });
  const auto load = [&image](GXTexMapID map, GXTexWrapMode wrap, GXTexFilter minFilter, f32 lodBias) {
    GXTexObj obj;
    GXInitTexObj(&obj, image.data(), 4, 4, GX_TF_RGBA8, wrap, wrap, GX_FALSE);
    GXInitTexObjLOD(&obj, minFilter, GX_LINEAR, 0, 0, lodBias, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&obj, map);
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    bool moves;  // map 1's version
  };
  // The order matters: each step is judged against the state the previous one left, so the 0.5
  // bias stays in place while wrap and filter change one at a time.
  const Step steps[] = {
      {"first load", [&] { load(GX_TEXMAP1, GX_REPEAT, GX_LINEAR, 0); }, true},
      {"the same again", [&] { load(GX_TEXMAP1, GX_REPEAT, GX_LINEAR, 0); }, false},
      {"another map", [&] { load(GX_TEXMAP3, GX_CLAMP, GX_NEAR, 0); }, false},
      {"lod bias", [&] { load(GX_TEXMAP1, GX_REPEAT, GX_LINEAR, 0.5f); }, true},
      {"clamped", [&] { load(GX_TEXMAP1, GX_CLAMP, GX_LINEAR, 0.5f); }, true},
      {"minification nearest", [&] { load(GX_TEXMAP1, GX_CLAMP, GX_NEAR, 0.5f); }, true},
      {"minification from the nearest level", [&] { load(GX_TEXMAP1, GX_CLAMP, GX_NEAR_MIP_NEAR, 0.5f); }, true},
      {"as at first", [&] { load(GX_TEXMAP1, GX_REPEAT, GX_LINEAR, 0); }, true},
      {"image rewritten",
       [&] {
         // Byte 1 is the red of texel 0. The object's address and parameters stay the same, so
         // only the image's contents can move the version.
         image[1] ^= 0xFF;
         load(GX_TEXMAP1, GX_REPEAT, GX_LINEAR, 0);
       },
       true},
      {"the same again", [&] { load(GX_TEXMAP1, GX_REPEAT, GX_LINEAR, 0); }, false},
      {"invalidation", [] { GXInvalidateTexAll(); }, true},
      {"reset",
       [] {
         HostGXWaitIdle();
         GXHostTexReset();
       },
       true},
  };
  u64 version = GXHostTexMapVersions()[1];
  // Collects versions of maps 1 and 3, because a new version must differ from those of other maps
  // too, not just from map 1's last one.
  std::vector<u64> seen = {version, GXHostTexMapVersions()[3]};
  GXTexMap before = GXHostTexMap(1);
  for (const Step& step : steps) {
    const u64 map3 = GXHostTexMapVersions()[3];
    step.change();
    HostGXWaitIdle();
    const u64 now = GXHostTexMapVersions()[1];
    if (step.moves) {
      // Searching the whole history matters for "as at first": it restores earlier parameters but
      // must still get a fresh version, or a user comparing versions could mistake it for an old
      // state.
      EXPECT_EQ(std::count(seen.begin(), seen.end(), now), 0) << step.name;
    } else {
      EXPECT_EQ(now, version) << step.name;
      EXPECT_TRUE(SameMapFields(GXHostTexMap(1), before)) << step.name;
    }
    if (GXHostTexMapVersions()[3] != map3) seen.push_back(GXHostTexMapVersions()[3]);
    seen.push_back(version = now);
    // A copy, so that the next step's changes to the map cannot alter what it is compared with.
    before = GXHostTexMap(1);
  }
}

TEST_F(GXTextureLoadTest, TextureCopySamplesBackAsTheFrameBufferPixels) {
  const u32 argb[4] = {0xFF102030, 0x80405060, 0x00A0B0C0, 0xFFFFFFFF};
  for (u16 y = 0; y < 8; ++y)
    for (u16 x = 0; x < 8; ++x) GXPokeARGB(static_cast<u16>(100 + x), static_cast<u16>(50 + y), argb[(x + 2 * y) % 4]);
  std::vector<u8> tex(GXGetTexBufferSize(8, 8, GX_TF_RGBA8, GX_FALSE, 0), 0);
  GXInvalidateTexAll();
  // The source and destination are both 8 x 8, so each pixel becomes one texel and can be compared
  // directly.
  GXSetTexCopySrc(100, 50, 8, 8);
  GXSetTexCopyDst(8, 8, GX_TF_RGBA8, GX_FALSE);
  GXCopyTex(tex.data(), GX_FALSE);
  GXTexObj obj;
  GXInitTexObj(&obj, tex.data(), 8, 8, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
  GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  // One wait covers both the copy and the load. The load was issued after the copy and must decode
  // the bytes the copy wrote, not the zeros `tex` began with.
  HostGXWaitIdle();
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 8; ++x) {
      const u32 c = argb[(x + 2 * y) % 4];
      const u32 want = Gpu().efb.ReadColor(100 + x, 50 + y);
      // Alpha is taken from `want` itself, so only red, green and blue are held to the poked
      // colour. The sampled texel below must then match the frame buffer in all four channels.
      ASSERT_EQ(want, TexRGBA((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, want >> 24));
      EXPECT_EQ(GXTexMapSample(GXHostTexMap(0), (x + 0.5f) / 8, (y + 0.5f) / 8, 0), want) << x << "," << y;
    }
}

}  // namespace
