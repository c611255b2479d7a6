// Textured drawing through the whole pipeline: coordinates sent with the
// vertices, generated and interpolated, sampled and combined per pixel;
// perspective, mip levels, alpha from the texture, a texture copy drawn
// back, emboss with the vertex tangent frame, and golden images.
#include <cmath>
#include <string>
#include <vector>

#include "platform/gx/GXTev.h"
#include "platform/gx/GXTexGen.h"
#include "tests/platform/gx/GXDrawSupport.h"
#include "tests/platform/gx/GXGolden.h"
#include "tests/platform/gx/GXTexTestSupport.h"

namespace {

constexpr u32 DrawRGBA(u32 r, u32 g, u32 b, u32 a) { return GXPackRGBA(r, g, b, a); }

struct TexVertex {
  f32 x, y, z;  // z: camera-space depth (positive away from the eye)
  u32 rgba;     // 0xRRGGBBAA
  f32 s, t;
};

class GXTexturedDrawTest : public GXDrawTest {
 protected:
  void SetUp() override {
    GXDrawTest::SetUp();
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    TexturedFormat();
    GXSetNumTexGens(1);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
  }

  static void TexturedFormat() {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  }

  // One stage on map 0 through coordinate 0: texture x rasterised colour,
  // or the texture alone.
  static void OneStage(bool modulate) {
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    if (modulate) {
      GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
      GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
    } else {
      GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
      GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
    }
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  }

  static void DrawTex(GXPrimitive type, const std::vector<TexVertex>& vertices) {
    GXBegin(type, GX_VTXFMT0, static_cast<u16>(vertices.size()));
    for (const TexVertex& v : vertices) {
      GXWriteF32x3(v.x, v.y, -v.z);
      GXWriteRGBA8(v.rgba);
      GXWriteF32x2(v.s, v.t);
    }
    GXEnd();
  }

  // A pixel-space rectangle mapped onto the whole texture.
  static void TexRect(f32 x0, f32 y0, f32 x1, f32 y1, f32 z, u32 rgba) {
    DrawTex(GX_QUADS,
            {{x0, y0, z, rgba, 0, 0}, {x1, y0, z, rgba, 1, 0}, {x1, y1, z, rgba, 1, 1}, {x0, y1, z, rgba, 0, 1}});
  }

  static void Perspective(f32 size) {
    Mtx44 m;
    C_MTXFrustum(m, 1, -1, -1, 1, 1, 100);
    GXSetProjection(m, GX_PERSPECTIVE);
    GXSetViewport(0, 0, size, size, 0, 1);
  }

  // A floor receding from the eye: y = -1, z from 1.2 to 30, x -2..2, the
  // texture repeated `repeats` times along its length.
  static void Floor(f32 repeats) {
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const f32 corners[4][4] = {{-2, 1.2f, 0, 0}, {2, 1.2f, 1, 0}, {2, 30, 1, repeats}, {-2, 30, 0, repeats}};
    for (const auto& c : corners) {
      GXWriteF32x3(c[0], -1, -c[1]);
      GXWriteRGBA8(0xFFFFFFFF);
      GXWriteF32x2(c[2], c[3]);
    }
    GXEnd();
  }
};

// Texel (x, y) of the 4 x 4 test texture.
u32 Checker(u32 x, u32 y) { return DrawRGBA(40 * x + 20, 40 * y + 20, 200, 255); }

TEST_F(GXTexturedDrawTest, NearestTexelsModulatedByTheVertexColour) {
  const std::vector<u8> tex = Rgba8Image(4, 4, Checker);
  LoadRgba8(tex, 4, 4, GX_TEXMAP0, GX_NEAR, GX_CLAMP);
  OneStage(true);
  TexRect(0, 0, 16, 16, 0.5f, 0xFF80FFFF);
  HostGXWaitIdle();
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) {
      const u32 t = Checker(x / 4, y / 4);
      // green x 128/255: (g x 129) / 256
      const u32 want = DrawRGBA(GXRed(t), (GXGreen(t) * 129) >> 8, GXBlue(t), 255);
      ASSERT_EQ(Gpu().efb.Color(x, y) & 0xFFFFFF, want & 0xFFFFFF) << x << "," << y;
    }
}

TEST_F(GXTexturedDrawTest, CoordinatesAreInterpolatedWithPerspectiveAndClipped) {
  // A floor from z0 to 6 with t running 0 to 1 along it, on a texture of
  // four rows of different greys: each screen row shows the texel row of
  // t = (z - z0) / (6 - z0) at the depth the row sees (an affine
  // interpolation would put the texel rows at even screen spacing). The
  // second floor starts behind the eye's near plane (z 1) and is clipped.
  const std::vector<u8> tex =
      Rgba8Image(4, 4, [](u32, u32 y) { return DrawRGBA(60 * (y + 1), 60 * (y + 1), 60 * (y + 1), 255); });
  LoadRgba8(tex, 4, 4, GX_TEXMAP0, GX_NEAR, GX_CLAMP);
  OneStage(false);
  Perspective(32);
  for (const f32 z0 : {1.2f, 0.5f}) {
    ClearFrame();
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const f32 corners[4][4] = {{-2, z0, 0, 0}, {2, z0, 1, 0}, {2, 6, 1, 1}, {-2, 6, 0, 1}};
    for (const auto& c : corners) {
      GXWriteF32x3(c[0], -1, -c[1]);
      GXWriteRGBA8(0xFFFFFFFF);
      GXWriteF32x2(c[2], c[3]);
    }
    GXEnd();
    HostGXWaitIdle();
    u32 checked = 0;
    // The floor's rows: y = 16 + 16 / z, from the far edge to the nearest
    // visible depth.
    const u32 lastRow = z0 < 1.0f ? 31 : 28;
    for (u32 y = 19; y <= lastRow; ++y) {
      const f32 z = 16.0f / (static_cast<f32>(y) + 0.5f - 16.0f);
      const f32 texelRow = (z - z0) / (6.0f - z0) * 4.0f;
      if (std::fabs(texelRow - std::round(texelRow)) < 0.05f) continue;  // too near an edge to tell
      const u32 grey = 60 * (static_cast<u32>(texelRow) + 1);
      EXPECT_EQ(Rgb(16, y), (grey << 16) | (grey << 8) | grey)
          << "floor from " << z0 << " row " << y << " texel row " << texelRow;
      ++checked;
    }
    EXPECT_GE(checked, 8u) << "floor from " << z0;
  }
}

TEST_F(GXTexturedDrawTest, MipLevelsFollowTheFootprintOnAReceedingFloor) {
  // 16 x 16 with levels of one colour each: red, green, blue, white, grey.
  const u32 levelColors[5] = {DrawRGBA(255, 0, 0, 255), DrawRGBA(0, 255, 0, 255), DrawRGBA(0, 0, 255, 255),
                              DrawRGBA(255, 255, 255, 255), DrawRGBA(128, 128, 128, 255)};
  std::vector<u8> image;
  for (u32 l = 0, size = 16; l < 5; ++l, size /= 2) {
    const std::vector<u8> level = Rgba8Image(size, size, [&](u32, u32) { return levelColors[l]; });
    image.insert(image.end(), level.begin(), level.end());
  }
  GXTexObj obj;
  GXInitTexObj(&obj, image.data(), 16, 16, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, GX_TRUE);
  GXInitTexObjLOD(&obj, GX_LIN_MIP_NEAR, GX_LINEAR, 0, 4, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  OneStage(false);
  Perspective(64);
  Floor(8);
  HostGXWaitIdle();
  // Nearest row: about 1.3 texels a pixel down the screen (level 0); the
  // far rows several levels down.
  EXPECT_EQ(Gpu().efb.Color(32, 58) & 0xFFFFFF, levelColors[0] & 0xFFFFFF);
  const u32 far = Gpu().efb.Color(32, 34) & 0xFFFFFF;
  EXPECT_TRUE(far == (levelColors[3] & 0xFFFFFF) || far == (levelColors[4] & 0xFFFFFF)) << std::hex << far;
  // Down the column the level never goes back up towards the eye.
  u32 last = 0;
  for (u32 y = 60; y > 32; --y) {
    const u32 c = Gpu().efb.Color(32, y) & 0xFFFFFF;
    u32 level = 0;
    while (level < 5 && (levelColors[level] & 0xFFFFFF) != c) ++level;
    if (level == 5) continue;  // background
    EXPECT_GE(level, last) << "row " << y;
    last = level;
  }
}

TEST_F(GXTexturedDrawTest, TextureAlphaKillsPixelsBeforeTheirDepthIsWritten) {
  // Alpha from a checker texture, compared after texturing; depth compared
  // after the alpha test, so killed pixels leave the depth alone and a
  // farther red rectangle shows through the holes.
  const std::vector<u8> tex = Rgba8Image(2, 2, [](u32 x, u32 y) { return (x + y) % 2 ? 0x00FFFFFFu : 0xFF00FF00u; });
  LoadRgba8(tex, 2, 2, GX_TEXMAP0, GX_NEAR, GX_CLAMP);
  OneStage(false);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXSetZCompLoc(GX_FALSE);
  GXSetAlphaCompare(GX_GREATER, 0, GX_AOP_AND, GX_ALWAYS, 0);
  TexRect(0, 0, 8, 8, 0.25f, 0xFFFFFFFF);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
  TexRect(0, 0, 8, 8, 0.75f, 0xFF0000FF);
  EXPECT_EQ(Rgb(1, 1), 0x00FF00u);
  EXPECT_EQ(Rgb(6, 1), 0xFF0000u);
  EXPECT_EQ(Rgb(1, 6), 0xFF0000u);
  EXPECT_EQ(Rgb(6, 6), 0x00FF00u);
}

TEST_F(GXTexturedDrawTest, TextureCopyDrawsBackAsTheCopiedPixels) {
  // A shaded rectangle, copied into an RGBA8 texture and drawn beside
  // itself texel for pixel.
  DirectColored();
  Draw(GX_QUADS,
       {{0, 0, 0.5f, 0xFF0000FF}, {8, 0, 0.5f, 0x00FF00FF}, {8, 8, 0.5f, 0x0000FFFF}, {0, 8, 0.5f, 0xFFFFFFFF}});
  std::vector<u8> copy(GXGetTexBufferSize(8, 8, GX_TF_RGBA8, GX_FALSE, 0), 0);
  GXInvalidateTexAll();
  GXSetTexCopySrc(0, 0, 8, 8);
  GXSetTexCopyDst(8, 8, GX_TF_RGBA8, GX_FALSE);
  GXCopyTex(copy.data(), GX_FALSE);
  LoadRgba8(copy, 8, 8, GX_TEXMAP0, GX_NEAR, GX_CLAMP);
  OneStage(false);
  TexturedFormat();
  TexRect(16, 0, 24, 8, 0.5f, 0xFFFFFFFF);
  HostGXWaitIdle();
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 8; ++x) ASSERT_EQ(Rgb(16 + x, y), Rgb(x, y)) << x << "," << y;
  EXPECT_NE(Rgb(1, 1), Rgb(6, 6));
}

TEST_F(GXTexturedDrawTest, EmbossWithTheVertexTangentFrameAndALight) {
  // Vertices carry normal, binormal and tangent (binormal and tangent scaled
  // by 1/8 for the 8-texel height map); the bump coordinate moves one texel
  // towards light 0, far along +x, and the two emboss stages shade the
  // height difference: 100 + (h(s) - h(s + 1 texel)) / 2.
  const std::vector<u8> heights = Rgba8Image(8, 8, [](u32 x, u32) { return GXPackRGBA(32 * x, 0, 0, 255); });
  LoadRgba8(heights, 8, 8, GX_TEXMAP0, GX_NEAR, GX_CLAMP);
  GXLightObj light{};
  GXInitLightPos(&light, 1.0e6f, 8, 0);
  GXLoadLightObjImm(&light, GX_LIGHT0);
  GXSetNumTexGens(2);
  GXSetTexCoordGen2(GX_TEXCOORD1, GX_TG_BUMP0, GX_TG_TEXCOORD0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
  EmbossStages();

  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_NBT, GX_NRM_NBT, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_NBT, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  const f32 corners[4][4] = {{0, 0, 0, 0}, {16, 0, 1, 0}, {16, 16, 1, 1}, {0, 16, 0, 1}};
  GXBegin(GX_QUADS, GX_VTXFMT1, 4);
  for (const auto& c : corners) {
    GXWriteF32x3(c[0], c[1], -0.5f);
    GXWriteF32x3(0, 0, 1);
    GXWriteF32x3(0.125f, 0, 0);
    GXWriteF32x3(0, 0.125f, 0);
    GXWriteRGBA8(0x646464FF);
    GXWriteF32x2(c[2], c[3]);
  }
  GXEnd();
  HostGXWaitIdle();
  for (u32 x = 0; x < 16; ++x) {
    // Texel x / 2; one texel on, clamped at the last one.
    const u32 h = 32 * (x / 2), h1 = 32 * std::min(7u, x / 2 + 1);
    const u32 shade = 100 + ((h * 129) >> 8) - ((h1 * 129) >> 8);
    EXPECT_EQ(Gpu().efb.Color(x, 5) & 0xFFFFFF, DrawRGBA(shade, shade, shade, 0) & 0xFFFFFF) << "x " << x;
  }
}

// Overlapping blended, fogged triangles with a bilinear, repeating
// texture, one of them with coordinates beyond the range the many-pixel
// sampler covers over part of it: more pixel groups in a tile than are
// sampled together (also within one triangle), groups partly covered and
// partly behind others, triangles one, two and many rows high in one tile.
// Every lane width gives the pixels of four lanes at a time, with fog and
// without.
TEST_F(GXTexturedDrawTest, OverlappingBlendedTrianglesAreTheSameWithEveryLaneWidth) {
  const std::vector<u8> tex =
      Rgba8Image(8, 8, [](u32 x, u32 y) { return DrawRGBA(30 * x + 15, 255 - 30 * y, (x ^ y) * 30, 60 + 24 * x); });
  LoadRgba8(tex, 8, 8, GX_TEXMAP0, GX_LINEAR, GX_REPEAT);
  OneStage(true);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  const auto draw = [](bool fogged) {
    ClearFrame();
    GXSetFog(fogged ? GX_FOG_LIN : GX_FOG_NONE, 0.42f, 0.58f, 0.0f, 1.0f, {20, 200, 90, 0});
    DrawTex(GX_QUADS, {{0, 0, 0.5f, 0xFFFFFFFF, 0, 0},
                       {64, 0, 0.5f, 0xFFFFFFFF, 3, 0},
                       {64, 64, 0.5f, 0xFFFFFFFF, 3, 3},
                       {0, 64, 0.5f, 0xFFFFFFFF, 0, 3}});
    DrawTex(GX_QUADS, {{4, 6, 0.45f, 0x80FF80FF, 0, 0},
                       {60, 2, 0.45f, 0x80FF80C0, 3e6f, 0},
                       {58, 60, 0.45f, 0xFF8080FF, 2, 1},
                       {2, 58, 0.45f, 0x8080FF80, 0, 2}});
    // One row and two rows high over those, between taller triangles, all
    // of one state: their texels wait in the same batches.
    DrawTex(GX_TRIANGLES, {{3, 20.2f, 0.42f, 0xFFC040A0, 0.5f, 0.2f},
                           {61, 20.3f, 0.42f, 0x40C0FFA0, 2.5f, 0.7f},
                           {30, 20.9f, 0.42f, 0xC0FF40A0, 1.5f, 2.5f},
                           {2, 22.2f, 0.42f, 0xFF40C0C0, 0.2f, 1.0f},
                           {62, 22.3f, 0.42f, 0x40FFC0C0, 3.0f, 1.2f},
                           {40, 23.9f, 0.42f, 0xC040FFC0, 1.0f, 3.5f}});
    DrawTex(GX_TRIANGLES, {{32, 1, 0.4f, 0xFF4020FF, 0.3f, 0.1f},
                           {63, 50, 0.4f, 0x2040FFC0, 5, 2},
                           {1, 40, 0.4f, 0x40FF40FF, -2, 4},
                           // Behind the first where they overlap.
                           {40, 10, 0.6f, 0xFFFFFFFF, 0, 0},
                           {60, 63, 0.6f, 0xFFFFFFFF, 1, 3},
                           {10, 50, 0.6f, 0xFFFFFFFF, 2, 1}});
    return RefReadFrame(kW, kH);
  };
  for (const bool fogged : {false, true}) {
    std::vector<u32> four;
    for (const u32 lanes : RasterLaneWidths()) {
      SetRasterLanes(lanes);
      const RefImage frame = draw(fogged);
      if (four.empty()) four = frame.color;
      EXPECT_EQ(frame.color, four) << "lanes " << lanes << (fogged ? ", fogged" : "");
    }
  }
  // The fog (none at the front triangles' depth, all at the back ones')
  // shows.
  const std::vector<u32> clear = draw(false).color, fogged = draw(true).color;
  u32 changed = 0;
  for (size_t i = 0; i < clear.size(); ++i) changed += clear[i] != fogged[i] ? 1 : 0;
  EXPECT_GT(changed, clear.size() / 2);
}

// Bilinear textured triangles tested for depth before texturing (or not
// at all) wait for their texels in the tile's batches; every depth state,
// in both pixel formats, gives the same colours and depths with every lane
// width, over triangles of a few pixels (some flat at the depth already
// there, for the equality tests) and larger ones.
TEST_F(GXTexturedDrawTest, BatchedDepthStatesAreTheSameWithEveryLaneWidth) {
  const std::vector<u8> tex =
      Rgba8Image(8, 8, [](u32 x, u32 y) { return DrawRGBA(30 * x + 15, 255 - 30 * y, (x ^ y) * 30, 255); });
  LoadRgba8(tex, 8, 8, GX_TEXMAP0, GX_LINEAR, GX_REPEAT);
  OneStage(true);
  struct State {
    u8 test;
    GXCompare func;
    u8 write;
  };
  const State states[] = {
      {GX_FALSE, GX_ALWAYS, GX_FALSE}, {GX_TRUE, GX_LESS, GX_TRUE},    {GX_TRUE, GX_LESS, GX_FALSE},
      {GX_TRUE, GX_LEQUAL, GX_TRUE},   {GX_TRUE, GX_LEQUAL, GX_FALSE}, {GX_TRUE, GX_GREATER, GX_TRUE},
      {GX_TRUE, GX_EQUAL, GX_TRUE},    {GX_TRUE, GX_NEQUAL, GX_FALSE}, {GX_TRUE, GX_GEQUAL, GX_TRUE}};
  // Colour and depth of the frame: a flat layer at depth 0.5, then the
  // triangles in the state.
  const auto draw = [](GXPixelFmt format, const State& st, bool triangles) {
    ClearFrame();
    GXSetPixelFmt(format, GX_ZC_LINEAR);
    GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
    TexRect(0, 0, kW, kH, 0.5f, 0x808080FF);
    GXSetZMode(st.test, st.func, st.write);
    u32 seed = 11;
    auto rnd = [&seed](f32 range) {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<f32>(seed >> 8) / 16777216.0f * range;
    };
    std::vector<TexVertex> tris;
    for (int i = 0; triangles && i < 120; ++i) {
      const f32 size = i % 10 == 0 ? 48.0f : 7.0f;
      const f32 cx = rnd(kW), cy = rnd(kH);
      for (int k = 0; k < 3; ++k) {
        const f32 z = i % 3 == 0 ? 0.5f : 0.3f + rnd(0.4f);
        const u32 rgba = (static_cast<u32>(rnd(16777216)) << 8) | 0xFF;
        tris.push_back({cx + rnd(size) - size / 2, cy + rnd(size) - size / 2, z, rgba, rnd(3), rnd(3)});
      }
    }
    if (!tris.empty()) DrawTex(GX_TRIANGLES, tris);
    HostGXWaitIdle();
    const GXEfb& efb = Gpu().efb;
    std::vector<u32> planes;
    for (u32 y = 0; y < kH; ++y)
      for (u32 x = 0; x < kW; ++x) planes.insert(planes.end(), {efb.Color(x, y), efb.Depth(x, y)});
    return planes;
  };
  for (const GXPixelFmt format : {GX_PF_RGB8_Z24, GX_PF_RGB565_Z16}) {
    SetRasterLanes(4);
    const std::vector<u32> layer = draw(format, states[0], false);
    for (const State& st : states) {
      std::vector<u32> four;
      for (const u32 lanes : RasterLaneWidths()) {
        SetRasterLanes(lanes);
        const std::vector<u32> frame = draw(format, st, true);
        if (four.empty()) four = frame;
        EXPECT_EQ(frame, four) << "format " << format << ", compare " << st.func << (st.test ? "" : " (no test)")
                               << (st.write ? ", written" : "") << ", lanes " << lanes;
      }
      EXPECT_NE(four, layer) << "format " << format << ", compare " << st.func;
    }
  }
}

// A stage reading the first, a middle or the last of the eight texture
// coordinates (all generated alike) shows the same pixels at every lane
// width: the wider lanes' set-up reads a coordinate's values together with
// those after it, where there are any.
TEST_F(GXTexturedDrawTest, EveryTextureCoordinateGivesTheSamePixelsWithEveryLaneWidth) {
  const std::vector<u8> tex =
      Rgba8Image(8, 8, [](u32 x, u32 y) { return DrawRGBA(30 * x + 15, 255 - 30 * y, (x ^ y) * 30, 255); });
  LoadRgba8(tex, 8, 8, GX_TEXMAP0, GX_LINEAR, GX_REPEAT);
  OneStage(true);
  GXSetNumTexGens(8);
  for (u32 c = 0; c < 8; ++c) {
    GXSetTexCoordGen2(static_cast<GXTexCoordID>(GX_TEXCOORD0 + c), GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE,
                      GX_PTIDENTITY);
  }
  Perspective(kW);
  const auto draw = [](GXTexCoordID coord) {
    GXSetTevOrder(GX_TEVSTAGE0, coord, GX_TEXMAP0, GX_COLOR0A0);
    ClearFrame();
    Floor(5);
    return RefReadFrame(kW, kH).color;
  };
  SetRasterLanes(4);
  const std::vector<u32> first = draw(GX_TEXCOORD0);
  for (const GXTexCoordID coord : {GX_TEXCOORD0, GX_TEXCOORD6, GX_TEXCOORD7}) {
    for (const u32 lanes : RasterLaneWidths()) {
      SetRasterLanes(lanes);
      EXPECT_EQ(draw(coord), first) << "coordinate " << coord << ", lanes " << lanes;
    }
  }
  // The floor fills the lower half with the texture's colours.
  u32 distinct = 0;
  for (size_t i = kW * kH / 2 + 1; i < first.size(); ++i) distinct += first[i] != first[i - 1] ? 1 : 0;
  EXPECT_GT(distinct, kW * kH / 8);
}

// A map of one level and one filter, modulated, replaced or as a decal, is
// sampled and combined without the general texture stage: the same pixels
// as through the stage, for each filter and wrap mode, on sides that are
// powers of two and sides that are not, at every lane width.
TEST_F(GXTexturedDrawTest, OneLevelMapsGiveTheStagesPixelsAtEveryLaneWidth) {
  enum class Program { kModulate, kReplace, kDecal };
  struct Case {
    Program program;
    GXTexFilter filter;
    GXTexWrapMode wrap;
    u16 w, h;
    f32 far = 0;  // added to every coordinate
  };
  const Case cases[] = {
      {Program::kModulate, GX_NEAR, GX_CLAMP, 8, 8},
      {Program::kModulate, GX_NEAR, GX_REPEAT, 8, 8},
      {Program::kModulate, GX_LINEAR, GX_CLAMP, 8, 8},
      {Program::kModulate, GX_LINEAR, GX_MIRROR, 6, 10},
      {Program::kReplace, GX_NEAR, GX_MIRROR, 8, 8},
      {Program::kReplace, GX_LINEAR, GX_REPEAT, 6, 10},
      {Program::kDecal, GX_LINEAR, GX_CLAMP, 16, 16},
      {Program::kDecal, GX_LINEAR, GX_REPEAT, 8, 8},
      {Program::kDecal, GX_NEAR, GX_REPEAT, 6, 10},
      {Program::kDecal, GX_NEAR, GX_CLAMP, 8, 8},
      // Beyond 2^22 texels from the origin on a repeating side.
      {Program::kModulate, GX_NEAR, GX_REPEAT, 8, 8, 3e6f},
      {Program::kDecal, GX_LINEAR, GX_REPEAT, 8, 8, -3e6f},
      {Program::kModulate, GX_LINEAR, GX_CLAMP, 8, 8, 3e6f},
  };
  const auto stages = [](Program program) {
    if (program != Program::kDecal) return OneStage(program == Program::kModulate);
    // The rasterised colour, then the texel over it by the texel's alpha.
    GXSetNumTevStages(2);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_CPREV, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO);
    GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    for (const GXTevStageID stage : {GX_TEVSTAGE0, GX_TEVSTAGE1}) {
      GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
      GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    }
  };
  // A receding floor whose coordinates run well outside the map on both
  // sides, with a colour per corner.
  const auto draw = [](f32 far) {
    ClearFrame();
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const f32 corners[4][4] = {{-2, 1.2f, -1.5f, -0.5f}, {2, 1.2f, 2.5f, -0.5f}, {2, 30, 2.5f, 4}, {-2, 30, -1.5f, 4}};
    const u32 shades[4] = {0xFFFFFFFF, 0xFF8040C0, 0x4080FF80, 0x80FF8040};
    for (int k = 0; k < 4; ++k) {
      GXWriteF32x3(corners[k][0], -1, -corners[k][1]);
      GXWriteRGBA8(shades[k]);
      GXWriteF32x2(far + corners[k][2], far + corners[k][3]);
    }
    GXEnd();
    return RefReadFrame(kW, kH).color;
  };
  Perspective(kW);
  for (const Case& c : cases) {
    const std::vector<u8> tex = Rgba8Image(
        c.w, c.h, [](u32 x, u32 y) { return DrawRGBA(37 * x + 11, 255 - 23 * y, (x ^ y) * 29, 40 * x + 13 * y); });
    LoadRgba8(tex, c.w, c.h, GX_TEXMAP0, c.filter, c.wrap);
    stages(c.program);
    const std::string name = "program " + std::to_string(static_cast<int>(c.program)) + ", filter " +
                             std::to_string(c.filter) + ", wrap " + std::to_string(c.wrap) + ", " +
                             std::to_string(c.w) + " x " + std::to_string(c.h) + ", from " + std::to_string(c.far);
    SetRasterLanes(4);
    HostGXSetRasterOneLevel(false);
    const std::vector<u32> stage = draw(c.far);
    HostGXSetRasterOneLevel(true);
    for (const u32 lanes : RasterLaneWidths()) {
      SetRasterLanes(lanes);
      EXPECT_EQ(draw(c.far), stage) << name << ", lanes " << lanes;
    }
    ASSERT_TRUE(GXTevCurrentProgram()->oneLevel) << name;
    u32 distinct = 0;
    for (size_t i = kW * kH / 2 + 1; i < stage.size(); ++i) distinct += stage[i] != stage[i - 1] ? 1 : 0;
    EXPECT_GT(distinct, kW * kH / 8) << name;
  }
}

// Golden images: a bilinear, repeating, modulated texture on a lit
// perspective floor, and a C8 texture with its palette on a rotated quad;
// the same pixels with one drawing thread and with all of them, with every
// lane width.
class GXTexturedGoldenTest : public GXTexturedDrawTest {
 public:
  RefImage DrawFloorScene() {
    ClearFrame();
    const std::vector<u8> tex =
        Rgba8Image(8, 8, [](u32 x, u32 y) { return DrawRGBA(30 * x + 15, 30 * y + 15, (x ^ y) * 30, 255); });
    LoadRgba8(tex, 8, 8, GX_TEXMAP0, GX_LINEAR, GX_REPEAT);
    OneStage(true);
    Perspective(32);
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const f32 corners[4][5] = {{-2, 1.2f, 0, 0, 0}, {2, 1.2f, 3, 0, 1}, {2, 12, 3, 4, 2}, {-2, 12, 0, 4, 3}};
    const u32 shades[4] = {0xFFFFFFFF, 0xFF8040FF, 0x4080FFFF, 0x80FF80FF};
    for (const auto& c : corners) {
      GXWriteF32x3(c[0], -1, -c[1]);
      GXWriteRGBA8(shades[static_cast<int>(c[4])]);
      GXWriteF32x2(c[2], c[3]);
    }
    GXEnd();
    return Region(32, 32);
  }

  RefImage DrawPaletteScene() {
    ClearFrame();
    std::vector<u8> palette(512);
    for (u32 i = 0; i < 256; ++i) {
      const u32 v = ((i & 31) << 11) | ((i >> 3) << 5) | (31 - (i & 31));
      palette[2 * i] = static_cast<u8>(v >> 8);
      palette[2 * i + 1] = static_cast<u8>(v);
    }
    std::vector<u8> image(GXTexLevelSize(GX_TF_C8, 16, 16));
    for (u32 i = 0; i < image.size(); ++i) image[i] = static_cast<u8>(i * 7);
    GXTlutObj tlut;
    GXInitTlutObj(&tlut, palette.data(), GX_TL_RGB565, 256);
    GXLoadTlut(&tlut, 2);
    GXTexObj obj;
    GXInitTexObjCI(&obj, image.data(), 16, 16, GX_TF_C8, GX_REPEAT, GX_REPEAT, GX_FALSE, 2);
    GXInitTexObjLOD(&obj, GX_LINEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    OneStage(false);
    PixelSpace();
    DrawTex(GX_TRIANGLEFAN, {{16, 1, 0.5f, 0xFFFFFFFF, 0, 0},
                             {31, 16, 0.5f, 0xFFFFFFFF, 2, 0},
                             {16, 31, 0.5f, 0xFFFFFFFF, 2, 2},
                             {1, 16, 0.5f, 0xFFFFFFFF, 0, 2}});
    return Region(32, 32);
  }

  // The w x h region; most of it must be drawn.
  static RefImage Region(u32 w, u32 h) {
    const RefImage frame = RefReadFrame(w, h);
    u32 drawn = 0;
    for (const u32 c : frame.color) drawn += (c & 0xFFFFFF) != 0;
    EXPECT_GT(drawn, w * h / 4);
    return frame;
  }
};

TEST_F(GXTexturedGoldenTest, ScenesMatchTheirImagesWithAnyThreadCountAndLaneWidth) {
  struct Case {
    const char* name;
    RefImage (GXTexturedGoldenTest::*draw)();
  };
  const Case cases[] = {
      {"bilinear_modulated_floor", &GXTexturedGoldenTest::DrawFloorScene},
      {"palette_texture_turned_quad", &GXTexturedGoldenTest::DrawPaletteScene},
  };
  for (const Case& c : cases) {
    HostGXSetRasterThreads(0);
    const RefImage all = (this->*c.draw)();
    ExpectMatchesGolden(c.name, all);
    HostGXSetRasterThreads(1);
    for (const u32 lanes : RasterLaneWidths()) {
      SetRasterLanes(lanes);
      const RefImage one = (this->*c.draw)();
      EXPECT_EQ(one.color, all.color) << c.name << ": one thread, lanes " << lanes;
    }
    for (const u32 threads : kThreadCounts) {
      HostGXSetRasterThreads(threads);
      const RefImage several = (this->*c.draw)();
      EXPECT_EQ(several.color, all.color) << c.name << ": threads " << threads;
    }
    HostGXSetRasterThreads(0);
  }
}

}  // namespace
