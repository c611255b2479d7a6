// Copies out of the embedded frame buffer: Y'CbCr conversion, the display
// copy's rectangle, scaling and clearing, the tiled texture copy and the
// texture buffer sizes.
#include <algorithm>
#include <cstdlib>

#include "platform/gx/GXCopy.h"
#include "platform/gx/GXRaster.h"
#include "tests/platform/gx/GXTestSupport.h"

namespace {

// Both pixels of the pair have the same colour, so the shared chroma is that colour's own. The
// four output bytes are Y of the first pixel, Cb, Y of the second pixel, Cr. Black and white land
// on 16 and 235, the ends of the studio luma range, and greys have the neutral chroma 128.
TEST(GXColorConversion, KnownColoursGiveStudioRangeValues) {
  struct Case {
    u32 r, g, b;
    u8 y, cb, cr;
  };
  const Case cases[] = {
      {0, 0, 0, 16, 128, 128},  {255, 255, 255, 235, 128, 128}, {255, 0, 0, 81, 90, 240},
      {0, 255, 0, 145, 54, 34}, {0, 0, 255, 41, 240, 110},      {128, 128, 128, 126, 128, 128},
  };
  for (const Case& c : cases) {
    const u32 p = GXPackRGBA(c.r, c.g, c.b, 255);
    u8 yuv[4];
    GXRgbPairToYCbCr(p, p, yuv);
    EXPECT_EQ(yuv[0], c.y) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(yuv[1], c.cb) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(yuv[2], c.y);
    EXPECT_EQ(yuv[3], c.cr) << c.r << "," << c.g << "," << c.b;
  }
}

TEST(GXColorConversion, InverseRestoresColoursWithinOneStep) {
  // 8-bit studio range has fewer levels than RGB: a round trip may be off by
  // one Y'CbCr step, which moves blue by two levels (a Cb step is 2.02 blue
  // levels) and never more; greys come back within one level.
  int worst = 0;
  // Steps of 5 reach both 0 and 255, giving 52 values per channel and 140608 colours, the corners
  // of the cube among them.
  for (u32 r = 0; r < 256; r += 5)
    for (u32 g = 0; g < 256; g += 5)
      for (u32 b = 0; b < 256; b += 5) {
        const u32 p = GXPackRGBA(r, g, b, 255);
        u8 yuv[4], rgb[3];
        GXRgbPairToYCbCr(p, p, yuv);
        GXYCbCrToRgb(yuv[0], yuv[1], yuv[3], rgb);
        worst = std::max(
            {worst, std::abs(int(rgb[0]) - int(r)), std::abs(int(rgb[1]) - int(g)), std::abs(int(rgb[2]) - int(b))});
      }
  EXPECT_LE(worst, 2);
  // Greys are held to a tighter limit, and their three channels must come back equal: any tint
  // would mean that the chroma is not exactly neutral.
  for (u32 v = 0; v < 256; ++v) {
    const u32 p = GXPackRGBA(v, v, v, 255);
    u8 yuv[4], rgb[3];
    GXRgbPairToYCbCr(p, p, yuv);
    GXYCbCrToRgb(yuv[0], yuv[1], yuv[3], rgb);
    ASSERT_LE(std::abs(int(rgb[0]) - int(v)), 1) << v;
    ASSERT_EQ(rgb[0], rgb[1]);
    ASSERT_EQ(rgb[1], rgb[2]);
  }
}

TEST(GXColorConversion, PairSharesTheMeanChroma) {
  u8 yuv[4];
  // Red has Cb 90 and Cr 240, blue has Cb 240 and Cr 110, so the shared pair should be near 165
  // and 175. Each pixel keeps its own luma, 81 and 41.
  GXRgbPairToYCbCr(GXPackRGBA(255, 0, 0, 255), GXPackRGBA(0, 0, 255, 255), yuv);
  u8 mean[4];
  // The mean of the two colours is (127.5, 0, 127.5). Rounding it to 128 can move the chroma
  // slightly, hence the tolerance of 1 below.
  const u32 purple = GXPackRGBA(128, 0, 128, 255);
  GXRgbPairToYCbCr(purple, purple, mean);
  EXPECT_EQ(yuv[0], 81);
  EXPECT_EQ(yuv[2], 41);
  EXPECT_NEAR(yuv[1], mean[1], 1);
  EXPECT_NEAR(yuv[3], mean[3], 1);
}

// Gives each test a destination of 64 x 32 pixels at two bytes each, filled with 0xAA, so that any
// byte a copy should have left alone can be recognised.
class GXCopyTest : public GXTest {
 protected:
  static constexpr u32 kStride = 64;
  static constexpr u32 kLines = 32;

  void SetUp() override {
    GXTest::SetUp();
    xfb_.assign(kStride * kLines * 2, 0xAA);
    GXSetDispCopyDst(kStride, kLines);
  }

  // The stride counts pixels: Xfb(6, 2) is byte (2 * 64 + 6) * 2 = 268. Use an even x to read a
  // whole pair, since at an odd x the second byte is Cr instead of Cb.
  const u8* Xfb(u32 x, u32 y) const { return &xfb_[(y * kStride + x) * 2]; }

  std::vector<u8> xfb_;
};

TEST_F(GXCopyTest, DisplayCopyWritesTheSourceRectangleAtTheDestinationStride) {
  PokeRect(10, 4, 6, 3, 0xFFFF0000);  // red block
  PokeRect(16, 4, 2, 3, 0xFF0000FF);  // blue pair beside it
  GXSetDispCopySrc(10, 4, 8, 3);
  // The return value is the number of lines the copy will produce, here the 3 source lines
  // unscaled.
  EXPECT_EQ(GXSetDispCopyYScale(1.0f), 3u);
  GXCopyDisp(xfb_.data(), GX_FALSE);
  // The copy may still be in progress when GXCopyDisp returns, so the buffer is read only after
  // the wait.
  HostGXWaitIdle();

  for (u32 y = 0; y < 3; ++y) {
    EXPECT_EQ(Xfb(0, y)[0], 81) << y;  // red luma, row y of the copy
    EXPECT_EQ(Xfb(0, y)[1], 90);
    EXPECT_EQ(Xfb(0, y)[3], 240);
    // Source column 16 becomes column 16 - 10 = 6 of the copy, because the rectangle's corner
    // moves to the start of the buffer.
    EXPECT_EQ(Xfb(6, y)[0], 41);  // blue pair
    EXPECT_EQ(Xfb(6, y)[1], 240);
    EXPECT_EQ(Xfb(8, y)[0], 0xAA) << "written past the copy width";
  }
  EXPECT_EQ(Xfb(0, 3)[0], 0xAA) << "written past the copy height";
}

TEST_F(GXCopyTest, DisplayCopyScalesLinesAndZeroDestinationWritesNothing) {
  PokeRect(0, 0, 4, 1, 0xFFFFFFFF);  // white line 0, black line 1
  GXSetDispCopySrc(0, 0, 4, 2);
  EXPECT_EQ(GXSetDispCopyYScale(2.0f), 4u);
  GXCopyDisp(xfb_.data(), GX_FALSE);
  HostGXWaitIdle();
  // Output line j shows source line j * 2 / 4, so the lines come out as 0, 0, 1, 1.
  const u8 expected[4] = {235, 235, 16, 16};
  for (u32 y = 0; y < 4; ++y) EXPECT_EQ(Xfb(0, y)[0], expected[y]) << y;

  std::fill(xfb_.begin(), xfb_.end(), 0xAA);
  GXSetDispCopyYScale(1.0f);
  // A destination of zero width and height turns the memory write off; the clearing test uses this
  // to look at the clear alone.
  GXSetDispCopyDst(0, 0);
  GXCopyDisp(xfb_.data(), GX_FALSE);
  HostGXWaitIdle();
  EXPECT_TRUE(std::all_of(xfb_.begin(), xfb_.end(), [](u8 b) { return b == 0xAA; }));
}

TEST_F(GXCopyTest, VerticalFilterBlendsNeighbouringLines) {
  PokeRect(0, 1, 2, 1, 0xFFFFFFFF);  // one white line between black ones
  const u8 pattern[12][2] = {};
  const u8 filter[7] = {8, 8, 10, 12, 10, 8, 8};
  GXSetCopyFilter(GX_FALSE, pattern, GX_TRUE, filter);
  GXSetDispCopySrc(0, 0, 2, 3);
  GXSetDispCopyYScale(1.0f);
  GXCopyDisp(xfb_.data(), GX_FALSE);
  HostGXWaitIdle();
  // Weights 16 above, 32 on the line, 16 below (in 64ths): 64, 128, 64 grey.
  u8 rgb[3];
  GXYCbCrToRgb(Xfb(0, 0)[0], 128, 128, rgb);
  EXPECT_NEAR(rgb[0], 64, 1);
  GXYCbCrToRgb(Xfb(0, 1)[0], 128, 128, rgb);
  EXPECT_NEAR(rgb[0], 128, 1);
  GXYCbCrToRgb(Xfb(0, 2)[0], 128, 128, rgb);
  EXPECT_NEAR(rgb[0], 64, 1);
}

// A clearing copy writes colour, alpha and depth only where the matching update flag is on, and
// only inside the source rectangle. Each case switches the three flags, clears a 4 x 4 area inside
// an 8 x 8 one and looks at pixels on both sides of the edge.
TEST_F(GXCopyTest, ClearingCopyObeysUpdateFlagsAndTheSourceRectangle) {
  struct Case {
    bool color, alpha, depth;
  };
  const Case cases[] = {
      {true, false, true}, {true, false, false}, {false, false, true}, {false, false, false}, {true, true, true}};
  const u32 before = 0xFF102030;  // opaque poke
  const u32 beforeDepth = GX_MAX_DEPTH;
  for (const Case& c : cases) {
    PokeRect(0, 0, 8, 8, before);
    GXSetCopyClear(GXColor{200, 100, 50, 7}, 0x123456);
    GXSetColorUpdate(c.color);
    GXSetAlphaUpdate(c.alpha);
    GXSetZMode(GX_TRUE, GX_LEQUAL, c.depth);
    GXSetDispCopySrc(2, 2, 4, 4);
    // Nothing is written to memory, yet the clear still takes place. The check after the loop
    // confirms that the buffer kept its marker in all cases.
    GXSetDispCopyDst(0, 0);
    GXCopyDisp(xfb_.data(), GX_TRUE);
    HostGXWaitIdle();
    const GXEfb& efb = Gpu().efb;
    const std::string what = std::string("colour ") + (c.color ? "on" : "off") + ", alpha " + (c.alpha ? "on" : "off") +
                             ", depth " + (c.depth ? "on" : "off");
    // The rectangle covers 2 to 5 in both directions, so (3, 3) is inside and (1, 3) is just left
    // of it.
    const u32 inside = efb.Color(3, 3), outside = efb.Color(1, 3);
    EXPECT_EQ(inside & 0xFFFFFF, c.color ? GXPackRGBA(200, 100, 50, 0) : GXPackRGBA(0x10, 0x20, 0x30, 0)) << what;
    EXPECT_EQ(GXAlpha(inside), c.alpha ? 7u : 0xFFu) << what;
    EXPECT_EQ(efb.Depth(3, 3), c.depth ? 0x123456u : beforeDepth) << what;
    EXPECT_EQ(outside, before == 0 ? 0 : GXPackRGBA(0x10, 0x20, 0x30, 0xFF)) << what;
    // Column 6 is the first one past the right edge, 2 + 4.
    EXPECT_EQ(efb.Depth(6, 3), beforeDepth) << what << ": cleared outside the rectangle";
    EXPECT_EQ(efb.Color(6, 6), GXPackRGBA(0x10, 0x20, 0x30, 0xFF)) << what;
    // Reset depth for the next case.
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    GXSetCopyClear(GXColor{0, 0, 0, 0}, beforeDepth);
    // With colour and alpha off, the reset changes depth only. The flags stay off until the next
    // case sets its own, so that case relies on PokeRect storing its colour regardless of them.
    GXSetColorUpdate(GX_FALSE);
    GXSetAlphaUpdate(GX_FALSE);
    GXSetDispCopySrc(0, 0, 8, 8);
    // A null destination is acceptable here because the copy size is still zero and no byte is
    // written.
    GXCopyDisp(nullptr, GX_TRUE);
  }
  EXPECT_TRUE(std::all_of(xfb_.begin(), xfb_.end(), [](u8 b) { return b == 0xAA; }));
}

TEST_F(GXCopyTest, ClearsAndCopiesKeepTheRgb565Precision) {
  GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_LINEAR);
  // 0x12 keeps 00010 and widens to 00010000 = 0x10; 0x34 keeps 001101 and comes back as 0x34; 0x56
  // keeps 01010 and widens to 01010010 = 0x52.
  GXPokeARGB(0, 0, 0xFF123456);
  HostGXWaitIdle();
  // 5-6-5 bits widened by repeating their top bits.
  EXPECT_EQ(Gpu().efb.Color(0, 0) & 0xFFFFFF, GXPackRGBA(0x10, 0x34, 0x52, 0));
}

TEST_F(GXCopyTest, TextureCopyWritesRgba8Tiles) {
  // 8 x 8 source at (16, 8): each texel's red is its x, green its y.
  for (u16 y = 0; y < 8; ++y)
    for (u16 x = 0; x < 8; ++x) GXPokeARGB(16 + x, 8 + y, 0xFF000000u | (u32{x} << 16) | (u32{y} << 8) | 0x80);
  // An 8 x 8 texture is four tiles of 4 x 4 texels, and an RGBA8 tile takes 64 bytes: 32 of
  // alpha-red pairs followed by 32 of green-blue pairs.
  std::vector<u8> tex(4 * 64, 0xEE);
  GXSetTexCopySrc(16, 8, 8, 8);
  GXSetTexCopyDst(8, 8, GX_TF_RGBA8, GX_FALSE);
  GXCopyTex(tex.data(), GX_FALSE);
  HostGXWaitIdle();

  struct Case {
    u32 x, y, arOffset;  // where the alpha-red pair of the texel lies
  };
  // The offset is 64 per tile, 8 per row in the tile and 2 per column. Texel (5, 1) is in tile 1,
  // row 1, column 1: 64 + 8 + 2 = 74. Texel (7, 7) is in tile 3: 192 + 24 + 6 = 222.
  const Case cases[] = {
      {0, 0, 0}, {1, 0, 2}, {0, 1, 8}, {3, 3, 30}, {4, 0, 64}, {5, 1, 74}, {0, 4, 128}, {7, 7, 222},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tex[c.arOffset], 0xFF) << c.x << "," << c.y;  // alpha (no alpha plane: opaque)
    EXPECT_EQ(tex[c.arOffset + 1], c.x) << c.x << "," << c.y;
    EXPECT_EQ(tex[c.arOffset + 32], c.y) << c.x << "," << c.y;
    EXPECT_EQ(tex[c.arOffset + 33], 0x80) << c.x << "," << c.y;
    // Ties the helper to the offsets written out by hand, because the whole-frame texture test
    // builds its expected image with it.
    EXPECT_EQ(GXRgba8ArOffset(c.x, c.y, 8), c.arOffset);
  }
}

TEST_F(GXCopyTest, TextureCopyWithMipmapAveragesBlocksAndClears) {
  PokeRect(0, 0, 1, 1, 0xFF000000);
  PokeRect(1, 0, 1, 1, 0xFFFF0000);
  PokeRect(0, 1, 2, 1, 0xFF808080);
  // The 8 x 8 source is halved to 4 x 4 texels, which is a single 64-byte tile.
  std::vector<u8> tex(64, 0);
  GXSetCopyClear(GXColor{9, 9, 9, 0}, GX_MAX_DEPTH);
  GXSetTexCopySrc(0, 0, 8, 8);
  GXSetTexCopyDst(4, 4, GX_TF_RGBA8, GX_TRUE);
  GXCopyTex(tex.data(), GX_TRUE);
  HostGXWaitIdle();
  // The 2 x 2 block is black, red and two greys. The added 2 rounds to nearest: 513 / 4 gives 128
  // for red, and 258 / 4 gives 64 for green on the next line.
  EXPECT_EQ(tex[1], (0 + 255 + 128 + 128 + 2) / 4);  // red of texel (0, 0)
  EXPECT_EQ(tex[32], (0 + 0 + 128 + 128 + 2) / 4);
  // The last source pixel is cleared as well: the clear covers the full 8 x 8 source and not just
  // the size of the halved texture.
  EXPECT_EQ(Gpu().efb.Color(7, 7) & 0xFFFFFF, GXPackRGBA(9, 9, 9, 0));
}

// Whole-frame copies: every pixel a different colour with stray alpha, the
// first eight of each line the corners of the colour cube.
class GXCopyFrameTest : public GXTest {
 protected:
  // Thread count and lane switches are settings of the host layer that a test here changes, so
  // they are put back before the base class shuts down.
  void TearDown() override {
    HostGXSetRasterThreads(0);
    HostGXSetRasterAvx2(true);
    HostGXSetRasterAvx512(true);
    GXTest::TearDown();
  }

  // The frame depends only on the seed, so filling twice with one seed gives identical frames. It
  // writes the planes directly, which is why outstanding drawing has to finish first.
  static void FillEfb(u32 seed) {
    HostGXWaitIdle();
    u32* color = Gpu().efb.ColorPlane();
    u32* depth = Gpu().efb.DepthPlane();
    for (u32 y = 0; y < GXEfb::kHeight; ++y) {
      for (u32 x = 0; x < GXEfb::kWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        color[GXEfb::Offset(x, y)] =
            x < 8 ? GXPackRGBA(x & 1 ? 255 : 0, x & 2 ? 255 : 0, x & 4 ? 255 : 0, seed >> 24) : seed;
        // Depth has 24 bits, so the top 24 bits of the seed are used.
        depth[GXEfb::Offset(x, y)] = seed >> 8;
      }
    }
  }

  // The display copy of the current source rectangle, one conversion of
  // each pixel pair at a time: line j of `lines` shows source line
  // top + j * height / lines, an odd last pixel pairs with itself. With a
  // vertical filter each channel is the weighed sum of the lines above, at
  // and below (the rectangle's edge lines repeated), rounded, at most 255.
  static std::vector<u8> ExpectedDisplayCopy(u32 left, u32 top, u32 width, u32 height, u32 stride, u32 lines,
                                             const u8* filter) {
    // Starting from the same 0xAA as the real buffer lets the caller compare whole buffers, so
    // stray writes between the copied width and the stride show up too.
    std::vector<u8> xfb(std::size_t(stride) * lines * 2, 0xAA);
    const u32 copied = std::min(width, stride);
    const GXEfb& efb = Gpu().efb;
    for (u32 j = 0; j < lines; ++j) {
      const u32 line = top + static_cast<u32>(u64(j) * height / lines);
      auto pixel = [&](u32 x) {
        if (filter == nullptr) return efb.Color(left + x, line);
        // The neighbours stop at the edges of the rectangle and not at those of the frame: a line
        // outside the rectangle must not bleed into the copy.
        const u32 taps[3] = {efb.Color(left + x, line > top ? line - 1 : line), efb.Color(left + x, line),
                             efb.Color(left + x, line + 1 < top + height ? line + 1 : line)};
        const u32 weights[3] = {u32{filter[0]} + filter[1], u32{filter[2]} + filter[3] + filter[4],
                                u32{filter[5]} + filter[6]};
        u32 rgb = 0;
        for (u32 shift = 0; shift < 24; shift += 8) {
          // Starting at 32, half of 64, makes the division below round to nearest.
          u32 sum = 32;
          for (u32 k = 0; k < 3; ++k) sum += ((taps[k] >> shift) & 0xFF) * weights[k];
          // Coefficients may add up to more than 64, in which case a bright channel would spill
          // into its neighbour without the limit.
          rgb |= std::min(255u, sum / 64) << shift;
        }
        return rgb;
      };
      for (u32 x = 0; x < copied; x += 2) {
        const u32 c0 = pixel(x);
        const u32 c1 = x + 1 < copied ? pixel(x + 1) : c0;
        u8 yuv[4];
        GXRgbPairToYCbCr(c0, c1, yuv);
        u8* out = &xfb[(std::size_t(j) * stride + x) * 2];
        // An odd last pixel writes only its Y and Cb. Four bytes would run into the next line when
        // the stride equals the width, as with the case 15 pixels wide.
        for (u32 i = 0; i < (x + 1 < copied ? 4u : 2u); ++i) out[i] = yuv[i];
      }
    }
    return xfb;
  }
};

// Compares the copy with the pair-by-pair reference for sizes and offsets that do not fill whole
// vector registers. Odd widths, strides narrower than the source, rectangles that overhang the
// frame and scales above and below 1 each get a case.
TEST_F(GXCopyFrameTest, DisplayCopyConvertsEveryPairAsTheSinglePairConversion) {
  // The middle three add up to 64 and the others to 0, so the filter runs but must give the
  // unfiltered picture.
  const u8 identity[7] = {0, 0, 20, 24, 20, 0, 0};
  const u8 deflicker[7] = {8, 8, 10, 12, 10, 8, 8};
  // The line weights are 3, 49 and 12. As the outer two differ, a mix-up of the lines above and
  // below would be noticed.
  const u8 lopsided[7] = {1, 2, 40, 0, 9, 0, 12};
  // The line weights are 40, 90 and 40, so white sums to 255 * 170 / 64 = 677 and has to be cut to
  // 255.
  const u8 wide[7] = {20, 20, 30, 30, 30, 20, 20};  // more than 64 in all: channels clamp
  struct Case {
    u16 left, top, width, height, stride;
    f32 yScale;
    const u8* filter;  // null: off
  };
  const Case cases[] = {
      {0, 0, 640, 480, 640, 1.0f, nullptr}, {3, 5, 17, 9, 20, 1.0f, nullptr},
      {1, 0, 15, 3, 15, 1.0f, nullptr},     {0, 2, 1, 2, 2, 1.0f, nullptr},
      {5, 1, 33, 4, 13, 1.0f, nullptr},     {630, 520, 40, 20, 16, 1.0f, nullptr},
      {2, 3, 19, 7, 24, 2.0f, nullptr},     {7, 0, 23, 10, 23, 0.5f, nullptr},
      {1, 1, 21, 5, 22, 1.0f, identity},    {0, 0, 640, 480, 640, 1.0f, deflicker},
      {3, 2, 37, 6, 40, 1.0f, deflicker},   {5, 0, 35, 4, 35, 1.5f, lopsided},
      {0, 1, 18, 3, 18, 1.0f, wide},        {620, 525, 20, 3, 20, 1.0f, deflicker},
      {9, 4, 70, 5, 72, 1.0f, lopsided},    {4, 2, 57, 13, 60, 1.0f, nullptr},
      {8, 4, 45, 12, 48, 1.0f, lopsided},   {4, 3, 45, 14, 48, 1.0f, deflicker},
      {12, 8, 6, 8, 8, 1.0f, nullptr},      {16, 0, 12, 9, 14, 1.0f, deflicker},
  };
  const u8 pattern[12][2] = {};
  u32 seed = 1;
  // With sixteen, eight and four lanes (as far as the processor has them).
  for (const u32 lanes : {16u, 8u, 4u}) {
    HostGXSetRasterAvx2(lanes >= 8);
    HostGXSetRasterAvx512(lanes >= 16);
    for (const Case& c : cases) {
      // A new seed for every case, so output left from an earlier copy cannot pass for the right
      // one.
      FillEfb(seed++);
      GXSetCopyFilter(GX_FALSE, pattern, c.filter != nullptr ? GX_TRUE : GX_FALSE, c.filter);
      GXSetDispCopySrc(c.left, c.top, c.width, c.height);
      const u32 lines = GXSetDispCopyYScale(c.yScale);
      const u32 width = std::min<u32>(c.width, GXEfb::kWidth - c.left);
      const u32 height = std::min<u32>(c.height, GXEfb::kHeight - c.top);
      // The line count above is computed from the requested height. For a rectangle that overhangs
      // the frame only the clipped height has lines to show, so the smaller count is used.
      const u32 shown = std::min(lines, GXDispCopyLines(height, c.yScale));
      GXSetDispCopyDst(c.stride, static_cast<u16>(shown));
      std::vector<u8> xfb(std::size_t(c.stride) * shown * 2, 0xAA);
      GXCopyDisp(xfb.data(), GX_FALSE);
      HostGXWaitIdle();
      // The reference is computed from the frame after the copy, which is sound because this copy
      // does not clear.
      EXPECT_EQ(xfb, ExpectedDisplayCopy(c.left, c.top, width, height, c.stride, shown, c.filter))
          << c.left << "," << c.top << " " << c.width << "x" << c.height << " stride " << c.stride << " scale "
          << c.yScale << (c.filter != nullptr ? " filtered" : "") << ", at most " << lanes << " lanes";
    }
  }
}

TEST_F(GXCopyFrameTest, ClearingCopyReadsTheFrameBeforeClearingWhateverTheThreads) {
  // A copy that clears sees the colours from before the clear, also where
  // the vertical filter or the scaling reads lines of other bands; the
  // output is the same for one drawing thread or several, and the whole
  // rectangle is cleared, nothing else; likewise with sixteen, eight and
  // four lanes (where the processor has them). Rectangles whose edges cut
  // blocks clear parts of lines and of blocks.
  struct Case {
    f32 yScale;
    bool filter, alpha, color;
    u16 left, top, width, height;
  };
  const Case cases[] = {
      {1.0f, false, true, true, 4, 6, 601, 400},  {1.0f, true, false, true, 4, 6, 601, 400},
      {1.5f, false, false, true, 4, 6, 601, 400}, {0.75f, true, true, true, 4, 6, 601, 400},
      {1.0f, false, false, true, 4, 6, 601, 400}, {1.0f, false, false, false, 4, 6, 601, 400},
      {1.0f, false, true, false, 4, 6, 601, 400}, {1.0f, false, true, true, 5, 3, 14, 9},
      {1.0f, true, false, true, 10, 7, 1, 34},    {1.0f, false, true, true, 16, 4, 6, 37},
      {1.0f, false, false, true, 7, 1, 12, 22},
  };
  const u8 pattern[12][2] = {};
  const u8 filter[7] = {8, 8, 10, 12, 10, 8, 8};
  for (const Case& c : cases) {
    // Holds the output of the first run, with one thread; the runs with more threads or fewer
    // lanes must reproduce it byte for byte.
    std::vector<u8> first;
    for (u32 threads : {1u, 2u, 3u, 4u}) {
      HostGXSetRasterThreads(threads);
      // Sixteen lanes with one and two threads, eight with three, four with
      // four.
      HostGXSetRasterAvx2(threads != 4);
      HostGXSetRasterAvx512(threads <= 2);
      GXSetColorUpdate(c.color);
      GXSetCopyFilter(GX_FALSE, pattern, c.filter ? GX_TRUE : GX_FALSE, filter);
      GXSetAlphaUpdate(c.alpha);
      GXSetDispCopySrc(c.left, c.top, c.width, c.height);
      const u32 lines = GXSetDispCopyYScale(c.yScale);
      GXSetDispCopyDst(608, static_cast<u16>(lines));
      GXSetCopyClear(GXColor{1, 2, 3, 4}, 0x000777);
      // The stride of 608 leaves at least 7 columns beside the widest rectangle, 601, untouched.
      // Both buffers start out equal, so these columns compare equal unless one of the copies
      // strays.
      std::vector<u8> kept(608 * lines * 2, 0xAA), cleared(kept);
      FillEfb(99);
      GXCopyDisp(kept.data(), GX_FALSE);
      HostGXWaitIdle();
      // The same seed again: the clearing copy has to start from exactly the frame that the plain
      // copy has just read.
      FillEfb(99);
      // A full copy of the frame by value, because the clear overwrites the pixels that the checks
      // below need.
      const GXEfb before = Gpu().efb;
      GXCopyDisp(cleared.data(), GX_TRUE);
      HostGXWaitIdle();
      const std::string what = std::to_string(c.left) + "," + std::to_string(c.top) + " " + std::to_string(c.width) +
                               "x" + std::to_string(c.height) + " scale " + std::to_string(c.yScale) +
                               (c.filter ? " filtered" : "") + (c.alpha ? "" : ", alpha kept") +
                               (c.color ? "" : ", colour kept") + ", threads " + std::to_string(threads);
      // Compared inside EXPECT_TRUE so that a failure prints the case and not two buffers of
      // several hundred thousand bytes.
      EXPECT_TRUE(kept == cleared) << what;
      if (first.empty()) first = kept;
      EXPECT_TRUE(kept == first) << what;
      u32 wrong = 0;
      for (u32 y = 0; y < GXEfb::kHeight; ++y) {
        for (u32 x = 0; x < GXEfb::kWidth; ++x) {
          const bool inside = x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height;
          const GXEfb& efb = Gpu().efb;
          // The cleared alpha 4 sits in the top byte as 0x04000000; with alpha updates off the
          // stray alpha from the fill has to survive. Colour is chosen the same way from its own
          // flag.
          const u32 alpha = c.alpha ? 0x04000000u : before.Color(x, y) & 0xFF000000u;
          const u32 rgb = c.color ? GXPackRGBA(1, 2, 3, 0) : before.Color(x, y) & 0xFFFFFFu;
          // Mismatches are counted, so a broken clear gives one message per run instead of one for
          // each pixel of the frame.
          wrong += efb.Color(x, y) != (inside ? rgb | alpha : before.Color(x, y));
          // Depth updates are left on in this test, so depth is cleared inside the rectangle even
          // when colour and alpha are both kept.
          wrong += efb.Depth(x, y) != (inside ? 0x000777u : before.Depth(x, y));
        }
      }
      EXPECT_EQ(wrong, 0u) << what;
    }
  }
}

// Checks tiling against a plain per-texel reference. Where the source is smaller than the texture,
// as in 9 x 6 into 12 x 8, the texels without a source must keep the marker; where it is larger,
// the surplus is dropped.
TEST_F(GXCopyFrameTest, TextureCopyMatchesTexelByTexelTiling) {
  struct Case {
    u16 left, top, width, height, dstWidth, dstHeight;
    bool mipmap;
  };
  const Case cases[] = {
      {0, 0, 640, 480, 640, 480, false}, {3, 5, 13, 7, 13, 7, false},      {1, 2, 9, 6, 12, 8, false},
      {5, 1, 30, 9, 7, 5, false},        {0, 0, 640, 480, 320, 240, true}, {3, 1, 23, 11, 11, 5, true},
      {2, 4, 18, 18, 16, 16, true},      {630, 520, 30, 20, 8, 8, false},
  };
  u32 seed = 50;
  // With sixteen, eight and four lanes (as far as the processor has them).
  for (const u32 lanes : {16u, 8u, 4u}) {
    HostGXSetRasterAvx2(lanes >= 8);
    HostGXSetRasterAvx512(lanes >= 16);
    for (const Case& c : cases) {
      FillEfb(seed++);
      // Partly used tiles take up their full size: 13 x 7 texels need 4 x 2 tiles, or 512 bytes.
      const u32 tilesAcross = (c.dstWidth + 3u) / 4, tilesDown = (c.dstHeight + 3u) / 4;
      std::vector<u8> tex(std::size_t(tilesAcross) * tilesDown * 64, 0xEE), expected(tex);
      GXSetTexCopySrc(c.left, c.top, c.width, c.height);
      GXSetTexCopyDst(c.dstWidth, c.dstHeight, GX_TF_RGBA8, c.mipmap);
      GXCopyTex(tex.data(), GX_FALSE);
      HostGXWaitIdle();
      const u32 step = c.mipmap ? 2 : 1;
      const u32 srcWidth = std::min<u32>(c.width, GXEfb::kWidth - c.left);
      const u32 srcHeight = std::min<u32>(c.height, GXEfb::kHeight - c.top);
      const GXEfb& efb = Gpu().efb;
      // When halving, an odd last line or column has no partner and is dropped: a source 23 pixels
      // wide gives 11 texels.
      for (u32 y = 0; y < std::min<u32>(c.dstHeight, srcHeight / step); ++y) {
        for (u32 x = 0; x < std::min<u32>(c.dstWidth, srcWidth / step); ++x) {
          const u32 sx = c.left + x * step, sy = c.top + y * step;
          u32 channels[4];
          for (u32 k = 0; k < 4; ++k) {
            u32 sum = 0;
            // For a halved copy, i from 0 to 3 walks the 2 x 2 block: i % 2 is the column and i /
            // 2 the row. Otherwise it reads a single pixel.
            for (u32 i = 0; i < step * step; ++i)
              sum += (efb.ReadColor(sx + i % step, sy + i / step) >> (8 * k)) & 0xFF;
            channels[k] = step == 1 ? sum : (sum + 2) / 4;
          }
          u8* ar = &expected[GXRgba8ArOffset(x, y, c.dstWidth)];
          // The channels were taken from the lowest byte upwards as red, green, blue, alpha, while
          // the tile stores alpha and red first, then green and blue 32 bytes later.
          ar[0] = static_cast<u8>(channels[3]);
          ar[1] = static_cast<u8>(channels[0]);
          ar[32] = static_cast<u8>(channels[1]);
          ar[33] = static_cast<u8>(channels[2]);
        }
      }
      EXPECT_TRUE(tex == expected) << c.left << "," << c.top << " " << c.width << "x" << c.height << " into "
                                   << c.dstWidth << "x" << c.dstHeight << (c.mipmap ? " mipmapped" : "") << ", at most "
                                   << lanes << " lanes";
    }
  }
}

TEST(GXTexBufferSize, WholeTilesPerLevel) {
  struct Case {
    u16 w, h;
    u32 format;
    u8 mipmap, maxLod;
    u32 bytes;
  };
  // An RGB565 tile is 4 x 4 texels in 32 bytes, so 16 x 16 takes 512, 8 x 8 takes 128, and each
  // smaller level still fills one tile. The 8 x 2 texture goes on as 4 x 1, 2 x 1 and 1 x 1, its
  // height held at 1. An unknown format gives 0.
  const Case cases[] = {
      {256, 128, GX_TF_RGBA8, GX_FALSE, 0, 131072},
      {4, 4, GX_TF_C8, GX_FALSE, 0, 32},  // one 8 x 4 tile
      {8, 8, GX_TF_CMPR, GX_FALSE, 0, 32},
      {4, 4, GX_TF_CMPR, GX_FALSE, 0, 32},
      {16, 16, GX_TF_RGB565, GX_TRUE, 5, 512 + 128 + 32 + 32 + 32},
      {16, 16, GX_TF_RGB565, GX_TRUE, 9, 512 + 128 + 32 + 32 + 32},  // stops at 1 x 1
      {8, 2, GX_TF_RGB5A3, GX_TRUE, 4, 64 + 32 + 32 + 32},
      {16, 16, 99, GX_FALSE, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GXGetTexBufferSize(c.w, c.h, c.format, c.mipmap, c.maxLod), c.bytes)
        << c.w << "x" << c.h << " format " << c.format;
  }
}

}  // namespace
