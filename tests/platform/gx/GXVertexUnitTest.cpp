// The vertex unit's per-primitive paths against the per-vertex forms they
// stand for: colour channel 0 set up once per primitive (vertices side by
// side) against GXLightChannel0 on edge inputs, vertices that name their
// own matrix within one primitive, vertices by 16-bit index (whose array
// elements may be copied as they lie) against the same by 8-bit index,
// vertices of the current matrix (transformed and lit four or sixteen side
// by side) against the same naming that matrix, and indexed vertices against
// the same data sent directly, with every lane width, primitives reusing
// the plans of how to read their vertices made for the one before against
// the same with plans made anew, and texture coordinates generated side by
// side against the per-vertex generators.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/gx/GXTev.h"
#include "platform/gx/GXTexGen.h"
#include "tests/platform/gx/GXDrawSupport.h"
#include "tests/platform/gx/GXTexTestSupport.h"

namespace {

GXLightObj MakeLight(GXColor color, f32 px, f32 py, f32 pz, f32 dx, f32 dy, f32 dz, f32 a0, f32 a1, f32 a2, f32 k0,
                     f32 k1, f32 k2) {
  GXLightObj l{};
  GXInitLightColor(&l, color);
  GXInitLightPos(&l, px, py, pz);
  GXInitLightDir(&l, dx, dy, dz);
  GXInitLightAttn(&l, a0, a1, a2, k0, k1, k2);
  return l;
}

struct ChanCase {
  const char* name;
  GXChanCtrl color, alpha;
};

TEST(GXVertexUnitLightPlan, MatchesTheChannelFunctionBitForBit) {
  const f32 inf = std::numeric_limits<f32>::infinity();
  GXVertexUnitState s{};
  s.ambColor[0] = {50, 0, 255, 7};
  s.matColor[0] = {255, 128, 1, 200};
  // Lights on the vertex (no direction), behind it, far away, with zero,
  // negative and overflowing attenuation, a spot cone, and bright colours
  // that saturate the sum.
  s.lights[0] = MakeLight({200, 200, 180, 255}, 0.3f * 1048576.0f, 1048576.0f, -0.2f * 1048576.0f, 0.3f, -1, 0.2f, 1, 0,
                          0, 1, 0, 0);
  s.lights[1] = MakeLight({255, 80, 40, 255}, 0, 0, 0, 0, 0, -1, 0, 0, 1, 1, 0.1f, 0.02f);
  s.lights[2] = MakeLight({60, 120, 255, 0}, 5, 1.5f, -2, -5, -1.5f, 2, 0, 0, 1, 0, 0, 0);
  s.lights[3] = MakeLight({255, 255, 255, 255}, 0, 0, 5, 0, 0, -1, 0, -1, 2, 1, 0, 0);
  s.lights[4] = MakeLight({9, 99, 199, 99}, -3, 2, 1, 0.6f, 0, 0.8f, 0.5f, -0.25f, 0.75f, -1, 0.5f, 0);
  s.lights[5] = MakeLight({255, 0, 255, 0}, 1e20f, -1e20f, 1e20f, 1, 0, 0, 1, 0, 0, 0, 0, 1);
  s.lights[6] = MakeLight({1, 2, 3, 4}, 0.5f, 0.5f, 0.5f, 0, 1, 0, 0, 1, 0, 0, 1, 0);
  s.lights[7] = MakeLight({255, 255, 255, 255}, -1, -1, -1, 0, 0, 0, 2, 0, 0, 0.001f, 0, 0);

  const GXChanCtrl lit = {true, GX_SRC_REG, GX_SRC_VTX, 0x07, GX_DF_CLAMP, GX_AF_SPOT};
  std::vector<ChanCase> cases = {
      {"benchmark lights", lit, lit},
      {"both unlit",
       {false, GX_SRC_VTX, GX_SRC_REG, 0xFF, GX_DF_CLAMP, GX_AF_SPOT},
       {false, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE}},
      {"colour lit, alpha unlit", lit, {false, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE}},
      {"different masks", lit, {true, GX_SRC_VTX, GX_SRC_REG, 0x0C, GX_DF_CLAMP, GX_AF_SPOT}},
      {"different functions", lit, {true, GX_SRC_REG, GX_SRC_VTX, 0x07, GX_DF_SIGN, GX_AF_SPOT}},
      {"no lights",
       {true, GX_SRC_VTX, GX_SRC_REG, 0, GX_DF_CLAMP, GX_AF_SPOT},
       {true, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_CLAMP, GX_AF_SPOT}},
  };
  // Every function pair over one, four, five and all eight lights, with the
  // sources crossed between colour and alpha.
  const GXDiffuseFn diffuse[] = {GX_DF_NONE, GX_DF_SIGN, GX_DF_CLAMP};
  const GXAttnFn attn[] = {GX_AF_SPEC, GX_AF_SPOT, GX_AF_NONE};
  const u32 masks[] = {0x02, 0x0F, 0x1F, 0xFF, 0xA5};
  for (const GXDiffuseFn d : diffuse) {
    for (const GXAttnFn a : attn) {
      for (const u32 m : masks) {
        const GXChanCtrl c = {true, GX_SRC_REG, GX_SRC_VTX, m, d, a};
        const GXChanCtrl al = {true, GX_SRC_VTX, GX_SRC_REG, m, d, a};
        cases.push_back({"function and mask table", c, al});
      }
    }
  }

  std::vector<GXLitInput> inputs = {
      {{0, 0, 0}, {0, 0, 1}, {10, 20, 30, 40}},            // on light 1
      {{-1, -1, -1}, {0, 1, 0}, {255, 255, 255, 255}},     // on light 7
      {{0, 0, 2}, {0, 0, -1}, {0, 0, 0, 0}},               // light 3 ahead, facing away
      {{0.5f, 0.5f, 0.5f}, {0, 0, 0}, {128, 64, 32, 16}},  // no normal
      {{3, -2, 7}, {4, -3, 12}, {1, 254, 127, 128}},       // normal not of unit length
      {{1e19f, 1e19f, -1e19f}, {0, 1, 0}, {99, 98, 97, 96}},
      {{-0.0f, 0.0f, -0.0f}, {-0.0f, -1, 0}, {5, 6, 7, 8}},
      {{0, 0, 0}, {inf, 0, 0}, {200, 100, 50, 25}},  // infinite normal: NaN diffuse
  };
  u32 seed = 12345;
  const auto rnd = [&seed](f32 lo, f32 hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<f32>(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 501; ++i) {
    const f32 nx = rnd(-1, 1), ny = rnd(-1, 1), nz = rnd(-1, 1);
    const f32 l = std::sqrt(nx * nx + ny * ny + nz * nz);
    inputs.push_back({{rnd(-10, 10), rnd(-10, 10), rnd(-30, 0)},
                      {nx / l, ny / l, nz / l},
                      {static_cast<u8>(rnd(0, 255)), static_cast<u8>(rnd(0, 255)), static_cast<u8>(rnd(0, 255)),
                       static_cast<u8>(rnd(0, 255))}});
  }

  // Lit four at a time and, where the processor has AVX-512, sixteen.
  for (const u32 lanes : RasterLaneWidths()) {
    SetRasterLanes(lanes);
    for (const ChanCase& c : cases) {
      s.chan[GX_COLOR0] = c.color;
      s.chan[GX_ALPHA0] = c.alpha;
      GXLightPlan plan;
      GXLightPlanInit(s, plan);
      std::vector<GXColor> colors(inputs.size());
      GXLightPlanColors(plan, inputs.data(), static_cast<u32>(inputs.size()), colors.data());
      for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (plan.mode == GXLightPlan::Mode::kLit) {
          // Each light's factor, to the bit (NaN included).
          f32 factors[8];
          GXLightPlanFactors(plan, inputs[i], factors);
          u32 k = 0;
          for (u32 light = 0; light < 8; ++light) {
            if ((c.color.lightMask & (1u << light)) == 0) continue;
            const f32 want = GXLightFactor(c.color, s.lights[light], inputs[i]) * (1.0f / 255.0f);
            ASSERT_EQ(std::memcmp(&factors[k], &want, sizeof want), 0)
                << c.name << " (mask " << c.color.lightMask << ", diffuse " << c.color.diffFn << ", attenuation "
                << c.color.attnFn << "), light " << light << ", input " << i << ": got " << factors[k] << ", want "
                << want;
            ++k;
          }
        }
        const GXColor want = GXLightChannel0(s, inputs[i]);
        const GXColor got = colors[i];
        ASSERT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b && got.a == want.a)
            << c.name << " (mask " << c.color.lightMask << ", diffuse " << c.color.diffFn << ", attenuation "
            << c.color.attnFn << "), " << lanes << " lanes, input " << i << ": got " << int{got.r} << " " << int{got.g}
            << " " << int{got.b} << " " << int{got.a} << ", want " << int{want.r} << " " << int{want.g} << " "
            << int{want.b} << " " << int{want.a};
      }
    }
  }
}

using GXVertexUnitTest = GXDrawTest;

TEST_F(GXVertexUnitTest, VerticesNamingTheirMatrixAreTransformedByItWithinOnePrimitive) {
  // One quad list: the same four indexed corners under matrix 0 (identity),
  // matrix 1 (20 pixels right) and matrix 0 again; the third copy must not
  // be taken for the second.
  Mtx right;
  PSMTXIdentity(right);
  right[0][3] = 20;
  GXLoadPosMtxImm(right, GX_PNMTX1);
  const f32 corners[4][3] = {{2, 2, -0.5f}, {8, 2, -0.5f}, {8, 6, -0.5f}, {2, 6, -0.5f}};
  const u8 colors[4][4] = {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}};
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_PNMTXIDX, GX_DIRECT);
  GXSetVtxDesc(GX_VA_POS, GX_INDEX8);
  GXSetVtxDesc(GX_VA_CLR0, GX_INDEX8);
  GXSetArray(GX_VA_POS, corners, 12);
  GXSetArray(GX_VA_CLR0, colors, 4);
  const u8 matrices[3] = {GX_PNMTX0, GX_PNMTX1, GX_PNMTX0};
  GXBegin(GX_QUADS, GX_VTXFMT0, 12);
  for (const u8 m : matrices) {
    for (u8 i = 0; i < 4; ++i) {
      GXWriteIndex8(m);
      GXWriteIndex8(i);
      GXWriteIndex8(i);
    }
  }
  GXEnd();
  const std::vector<std::string> expected = {
      "..............................", "..............................", "..######..............######..",
      "..######..............######..", "..######..............######..", "..######..............######..",
      "..............................",
  };
  EXPECT_EQ(Coverage(30, 7), expected);
}

TEST_F(GXVertexUnitTest, ColoursBySixteenBitIndexReadAsByEightBitIndexInEveryFormat) {
  // A blended triangle, positions and colours from arrays: what the colour
  // bytes mean (and the alpha blending shows) must not depend on the index
  // size, whatever the colour format.
  struct ColorFormat {
    const char* name;
    GXCompType type;
    u32 bytes;
  };
  const ColorFormat formats[] = {{"RGB565", GX_RGB565, 2}, {"RGB8", GX_RGB8, 3},   {"RGBX8", GX_RGBX8, 4},
                                 {"RGBA4", GX_RGBA4, 2},   {"RGBA6", GX_RGBA6, 3}, {"RGBA8", GX_RGBA8, 4}};
  const f32 corners[3][3] = {{2, 2, -0.5f}, {30, 5, -0.5f}, {6, 29, -0.5f}};
  u8 colorBytes[3 * 4 + 4];
  for (u32 i = 0; i < sizeof colorBytes; ++i) colorBytes[i] = static_cast<u8>(37 + 71 * i);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
  GXClearVtxDesc();
  GXSetArray(GX_VA_POS, corners, 12);
  for (const ColorFormat& f : formats) {
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, f.type, 0);
    GXSetArray(GX_VA_CLR0, colorBytes, f.bytes);
    std::vector<u32> images[2];
    for (int wide = 0; wide < 2; ++wide) {
      const GXAttrType index = wide != 0 ? GX_INDEX16 : GX_INDEX8;
      GXSetVtxDesc(GX_VA_POS, index);
      GXSetVtxDesc(GX_VA_CLR0, index);
      GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
      for (u8 i = 0; i < 3; ++i) {
        for (int attr = 0; attr < 2; ++attr) wide != 0 ? GXWriteIndex16(i) : GXWriteIndex8(i);
      }
      GXEnd();
      HostGXWaitIdle();
      for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 32; ++x) images[wide].push_back(Gpu().efb.Color(x, y));
      ClearFrame();
    }
    EXPECT_NE(images[0][8 * 32 + 8], 0u) << f.name << ": nothing drawn";
    EXPECT_EQ(images[1], images[0]) << f.name;
  }
}

TEST_F(GXVertexUnitTest, VerticesOfTheCurrentMatrixDrawAsVerticesNamingIt) {
  // A fan of lit (or unlit) triangles with their own normals and colours,
  // 23 vertices (five groups of four and one of three; a group of sixteen
  // and one of seven), under each projection and with every lane width:
  // the same pixels whether the vertices name the matrix or not.
  struct Case {
    const char* name;
    bool perspective, lit;
  };
  const Case cases[] = {{"orthographic unlit", false, false},
                        {"orthographic lit", false, true},
                        {"perspective unlit", true, false},
                        {"perspective lit", true, true}};
  Mtx view;
  PSMTXIdentity(view);
  view[0][1] = 0.2f;  // a shear, so that the matrix's terms all count
  view[1][3] = 1.5f;
  GXLoadPosMtxImm(view, GX_PNMTX0);
  GXLoadNrmMtxImm(view, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXLightObj point = MakeLight({250, 180, 90, 255}, 30, 20, 10, 0, 0, -1, 1, 0, 0, 1, 0.01f, 0.001f);
  GXLoadLightObjImm(&point, GX_LIGHT0);
  GXSetChanAmbColor(GX_COLOR0A0, {40, 40, 40, 255});
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  for (const Case& c : cases) {
    if (c.perspective) {
      Mtx44 m;
      C_MTXFrustum(m, 1, -1, -1, 1, 1, 100);
      GXSetProjection(m, GX_PERSPECTIVE);
    } else {
      PixelSpace();
      GXLoadPosMtxImm(view, GX_PNMTX0);
      GXLoadNrmMtxImm(view, GX_PNMTX0);
    }
    GXSetChanCtrl(GX_COLOR0A0, c.lit ? GX_ENABLE : GX_DISABLE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT0, GX_DF_CLAMP,
                  GX_AF_SPOT);
    for (const u32 lanes : RasterLaneWidths()) {
      SetRasterLanes(lanes);
      std::vector<u32> images[2];
      for (int named = 0; named < 2; ++named) {
        GXClearVtxDesc();
        if (named != 0) GXSetVtxDesc(GX_VA_PNMTXIDX, GX_DIRECT);
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXBegin(GX_TRIANGLEFAN, GX_VTXFMT0, 23);
        for (int i = 0; i < 23; ++i) {
          const f32 angle = 0.28f * static_cast<f32>(i);
          const f32 r = i == 0 ? 0.0f : 26.0f;
          const f32 x = 32 + r * std::cos(angle), y = 32 + r * std::sin(angle);
          if (named != 0) GXWriteIndex8(GX_PNMTX0);
          if (c.perspective)
            GXWriteF32x3((x - 32) / 8, (y - 32) / 8, -4.0f - 0.05f * static_cast<f32>(i));
          else
            GXWriteF32x3(x, y, -0.5f);
          GXWriteF32x3(0.1f * static_cast<f32>(i), 0.3f, 0.9f);
          GXWriteRGBA8(0x30507090u + 0x1F2E3D4Cu * static_cast<u32>(i));
        }
        GXEnd();
        HostGXWaitIdle();
        for (u32 y = 0; y < kH; ++y)
          for (u32 x = 0; x < kW; ++x) images[named].push_back(Gpu().efb.Color(x, y));
        ClearFrame();
      }
      EXPECT_NE(images[0][32 * kW + 34], 0u) << c.name << ": nothing drawn";
      EXPECT_EQ(images[1], images[0]) << c.name << ", " << lanes << " lanes";
    }
  }
}

// Draws a scene with draw(indexed), its vertices sent directly and by
// index, with every lane width: the same w x h pixels each time, and more
// than a few of them drawn.
template <typename DrawFn>
void ExpectDirectAndIndexedAlike(const std::string& name, u32 w, u32 h, DrawFn draw) {
  std::vector<u32> reference;
  for (const u32 lanes : RasterLaneWidths()) {
    SetRasterLanes(lanes);
    for (int indexed = 0; indexed < 2; ++indexed) {
      draw(indexed != 0);
      const std::vector<u32> image = TakeImage(w, h);
      if (reference.empty()) {
        reference = image;
        EXPECT_GT(std::count_if(reference.begin(), reference.end(), [](u32 c) { return c != 0; }), 200)
            << name << ": little drawn";
      } else {
        EXPECT_EQ(image, reference) << name << (indexed != 0 ? ", indexed, " : ", direct, ") << lanes << " lanes";
      }
    }
  }
}

// The corners of the two triangles of each square of a side x side grid
// of points (numbered row by row).
std::vector<u16> GridCorners(int side) {
  std::vector<u16> corners;
  for (int y = 0; y + 1 < side; ++y) {
    for (int x = 0; x + 1 < side; ++x) {
      const u16 a = static_cast<u16>(y * side + x), b = static_cast<u16>(a + 1), c = static_cast<u16>(a + side),
                d = static_cast<u16>(c + 1);
      corners.insert(corners.end(), {a, b, c, b, d, c});
    }
  }
  return corners;
}

TEST_F(GXVertexUnitTest, PrimitivesReusingTheLastPlansDrawAsWithPlansMadeForEach) {
  // Primitives of quads one after the other, each in a 16 x 16 block of its
  // own, each differing from the one before in what the plans of how to read
  // its vertices are made from: the current matrix, the arrays' bases, an
  // array dropped, the strides, the vertex format, the index size, the
  // descriptor, vertices naming their matrix, the lights. Reusing the last
  // primitive's plans where their inputs match must draw what plans made
  // anew for every primitive draw: small primitives, primitives deferred to
  // the drawing threads and the two alternating, with one and several
  // threads and every lane width.
  constexpr u32 kBlocks = 16;
  constexpr int kMaxSide = 9;
  const auto corner = [](u32 block, int side, int i) {
    const f32 step = 13.0f / static_cast<f32>(side - 1);
    return std::array<f32, 3>{16.0f * (block % 4) + 1.25f + step * (i % side),
                              16.0f * (block / 4) + 1.75f + step * (i / side), -0.25f - 0.05f * (i % 3)};
  };
  // By block: positions and colours of a grid of each side, and the same
  // interleaved with another block's (stride 24 and 8).
  struct Arrays {
    std::vector<f32> pos, wide;
    std::vector<s16> pos16;  // 2 fractional bits; three values read, three not
    std::vector<u32> colors, colorsWide;
    std::vector<u16> colors565;  // one read, one not
    std::vector<f32> normals;
  };
  std::vector<Arrays> arrays[kMaxSide + 1];
  for (const int side : {3, kMaxSide}) {
    arrays[side].resize(kBlocks);
    for (u32 b = 0; b < kBlocks; ++b) {
      Arrays& a = arrays[side][b];
      for (int i = 0; i < side * side; ++i) {
        const auto p = corner(b, side, i), other = corner(15, side, i);
        a.pos.insert(a.pos.end(), p.begin(), p.end());
        a.wide.insert(a.wide.end(), p.begin(), p.end());
        a.wide.insert(a.wide.end(), other.begin(), other.end());
        for (const f32 c : p) a.pos16.push_back(static_cast<s16>(std::lround(c * 4)));
        a.pos16.insert(a.pos16.end(), {0x7FFF, -0x7FFF, 0x7FFF});
        const u32 color = GXPackRGBA(40 + 13 * b + 17 * i, 255 - 29 * i, 60 + 7 * b * i, 255);
        a.colors.push_back(color);
        a.colorsWide.insert(a.colorsWide.end(), {color, 0xFF00FFFFu});
        a.colors565.insert(a.colors565.end(), {static_cast<u16>(0x1234 + 977 * i + 131 * b), 0xF81F});
        a.normals.insert(a.normals.end(), {0.1f * (i % side) - 0.3f, 0.3f - 0.1f * (i / side), 0.9f});
      }
    }
  }
  // The block's arrays (strides 12 and 4), interleaved (24 and 8), the
  // interleaved positions without colours, or positions of three 16-bit
  // values and 565 colours (strides 12 and 4).
  enum ArraysOf { kOwn, kInterleaved, kNoColors, kPacked };
  struct Prim {
    const char* name;
    GXVtxFmt format;
    GXAttrType pos, clr, nrm;
    u32 block;  // of the positions' data
    ArraysOf arrays;
    u32 current;
    bool namesMatrix;  // PNMTX2
    u32 lights;        // lit by these
    bool apart;        // the alpha channel unlit (each vertex lit alone)
  };
  const Prim prims[] = {
      {"by 16-bit index", GX_VTXFMT0, GX_INDEX16, GX_INDEX16, GX_NONE, 0, kOwn, GX_PNMTX0, false, 0, false},
      {"current matrix 1", GX_VTXFMT0, GX_INDEX16, GX_INDEX16, GX_NONE, 0, kOwn, GX_PNMTX1, false, 0, false},
      {"other arrays", GX_VTXFMT0, GX_INDEX16, GX_INDEX16, GX_NONE, 2, kOwn, GX_PNMTX0, false, 0, false},
      {"other strides", GX_VTXFMT0, GX_INDEX16, GX_INDEX16, GX_NONE, 3, kInterleaved, GX_PNMTX0, false, 0, false},
      {"no colour array", GX_VTXFMT0, GX_INDEX16, GX_INDEX16, GX_NONE, 4, kNoColors, GX_PNMTX0, false, 0, false},
      {"by 16-bit index again", GX_VTXFMT0, GX_INDEX16, GX_INDEX16, GX_NONE, 5, kOwn, GX_PNMTX0, false, 0, false},
      {"other format", GX_VTXFMT1, GX_INDEX16, GX_INDEX16, GX_NONE, 6, kPacked, GX_PNMTX0, false, 0, false},
      {"by 8-bit index", GX_VTXFMT0, GX_INDEX8, GX_INDEX8, GX_NONE, 7, kOwn, GX_PNMTX0, false, 0, false},
      {"direct", GX_VTXFMT0, GX_DIRECT, GX_DIRECT, GX_NONE, 8, kOwn, GX_PNMTX0, false, 0, false},
      {"naming matrix 2", GX_VTXFMT0, GX_INDEX16, GX_INDEX16, GX_NONE, 0, kOwn, GX_PNMTX0, true, 0, false},
      {"lit by one light", GX_VTXFMT0, GX_INDEX16, GX_INDEX16, GX_INDEX16, 10, kOwn, GX_PNMTX0, false, GX_LIGHT0,
       false},
      {"lit by two", GX_VTXFMT0, GX_INDEX16, GX_INDEX16, GX_INDEX16, 11, kOwn, GX_PNMTX0, false, GX_LIGHT0 | GX_LIGHT1,
       false},
      {"unlit with normals", GX_VTXFMT0, GX_INDEX16, GX_INDEX16, GX_INDEX16, 12, kOwn, GX_PNMTX0, false, 0, false},
      {"lit apart", GX_VTXFMT0, GX_INDEX16, GX_INDEX16, GX_NONE, 13, kOwn, GX_PNMTX0, false, GX_LIGHT0, true},
      {"lit apart, current matrix 1", GX_VTXFMT0, GX_INDEX16, GX_INDEX16, GX_NONE, 13, kOwn, GX_PNMTX1, false,
       GX_LIGHT0, true},
  };
  // Each draws in the block after the one before's.
  Mtx moved;
  PSMTXIdentity(moved);
  moved[0][3] = 16;  // a block to the right
  GXLoadPosMtxImm(moved, GX_PNMTX1);
  moved[1][3] = 32;  // and two down
  GXLoadPosMtxImm(moved, GX_PNMTX2);
  GXLightObj lights[2] = {MakeLight({250, 180, 90, 255}, 30, 20, 10, 0, 0, -1, 1, 0, 0, 1, 0.01f, 0.001f),
                          MakeLight({60, 120, 240, 255}, -10, 50, 20, 0, 0, -1, 1, 0, 0, 1, 0.02f, 0.0f)};
  GXLoadLightObjImm(&lights[0], GX_LIGHT0);
  GXLoadLightObjImm(&lights[1], GX_LIGHT1);
  GXSetChanAmbColor(GX_COLOR0A0, {40, 40, 40, 255});
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  // The formats differ in their types alone (single precision has no
  // fractional bits).
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 2);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_S16, 2);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGBA, GX_RGB565, 0);
  const auto draw = [&](const Prim& p, int side) {
    const Arrays& a = arrays[side][p.block];
    GXClearVtxDesc();
    if (p.namesMatrix) GXSetVtxDesc(GX_VA_PNMTXIDX, GX_DIRECT);
    GXSetVtxDesc(GX_VA_POS, p.pos);
    if (p.nrm != GX_NONE) GXSetVtxDesc(GX_VA_NRM, p.nrm);
    GXSetVtxDesc(GX_VA_CLR0, p.clr);
    const bool wide = p.arrays == kInterleaved || p.arrays == kNoColors;
    GXSetArray(GX_VA_POS,
               wide                  ? a.wide.data()
               : p.arrays == kPacked ? static_cast<const void*>(a.pos16.data())
                                     : a.pos.data(),
               wide ? 24 : 12);
    GXSetArray(GX_VA_CLR0,
               p.arrays == kInterleaved ? a.colorsWide.data()
               : p.arrays == kNoColors  ? nullptr
               : p.arrays == kPacked    ? static_cast<const void*>(a.colors565.data())
                                        : a.colors.data(),
               wide ? 8 : 4);
    GXSetArray(GX_VA_NRM, a.normals.data(), 12);
    GXSetCurrentMtx(p.current);
    GXSetChanCtrl(GX_COLOR0A0, p.lights != 0 ? GX_ENABLE : GX_DISABLE, GX_SRC_REG, GX_SRC_VTX, p.lights, GX_DF_CLAMP,
                  GX_AF_SPOT);
    if (p.apart) GXSetChanCtrl(GX_ALPHA0, GX_DISABLE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    const int quads = (side - 1) * (side - 1);
    GXBegin(GX_QUADS, p.format, static_cast<u16>(4 * quads));
    for (int q = 0; q < quads; ++q) {
      const int c = q / (side - 1) * side + q % (side - 1);
      for (const int i : {c, c + 1, c + 1 + side, c + side}) {
        if (p.namesMatrix) GXWriteIndex8(GX_PNMTX2);
        if (p.pos == GX_DIRECT) {
          GXWriteF32x3(a.pos[3 * i], a.pos[3 * i + 1], a.pos[3 * i + 2]);
          GXWriteRGBA8(a.colors[i]);
          continue;
        }
        const auto index = [&p](int k) {
          p.pos == GX_INDEX8 ? GXWriteIndex8(static_cast<u8>(k)) : GXWriteIndex16(static_cast<u16>(k));
        };
        index(i);
        if (p.nrm != GX_NONE) index(i);
        index(i);
      }
    }
    GXEnd();
  };
  // Sides by primitive: all small, all deferred (from 128 vertices), or
  // alternating.
  const int sides[3][2] = {{3, 3}, {kMaxSide, kMaxSide}, {3, kMaxSide}};
  for (const auto& side : sides) {
    std::vector<u32> reference;
    for (const u32 lanes : RasterLaneWidths()) {
      SetRasterLanes(lanes);
      for (const u32 threads : {1u, 3u, 0u}) {
        HostGXSetRasterThreads(threads);
        for (const bool reuse : {false, true}) {
          HostGXWaitIdle();
          GXVertexUnitReusePlans(reuse);
          for (std::size_t k = 0; k < std::size(prims); ++k) draw(prims[k], side[k % 2]);
          const std::vector<u32> image = TakeImage(kW, kH);
          if (reference.empty()) {
            reference = image;
            for (std::size_t k = 0; k < std::size(prims); ++k) {
              const u32 b = static_cast<u32>(k);
              EXPECT_NE(image[(16 * (b / 4) + 8) * kW + 16 * (b % 4) + 8] & 0xFFFFFF, 0u)
                  << prims[k].name << ", sides " << side[0] << " and " << side[1] << ": nothing drawn";
            }
            continue;
          }
          EXPECT_EQ(image, reference) << "sides " << side[0] << " and " << side[1] << ", " << lanes << " lanes, "
                                      << threads << " threads, " << (reuse ? "reused" : "made for each");
        }
      }
    }
  }
  HostGXWaitIdle();
  GXVertexUnitReusePlans(true);
}

TEST_F(GXVertexUnitTest, IndicesOfEverySizeAndPlaceDrawAsTheDataSentDirectly) {
  // Lit triangles of a small mesh whose vertices name their position by
  // 16-bit index, their normal by 8-bit index and their colour by a 16-bit
  // index across a four-byte boundary (five bytes a vertex), and the same
  // vertices with their data in the stream, with every lane width: the same
  // pixels. 60 triangles over 36 corners: several groups of sixteen.
  constexpr int kSide = 6;
  std::vector<f32> positions, normals;
  std::vector<u8> colors;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      positions.insert(positions.end(), {4.0f + 11.0f * x + (y % 2) * 3.0f, 3.0f + 11.5f * y, -0.5f});
      colors.insert(colors.end(), {static_cast<u8>(40 * x), static_cast<u8>(255 - 40 * y), 128, 255});
    }
  }
  for (int i = 0; i < 7; ++i) normals.insert(normals.end(), {0.15f * static_cast<f32>(i - 3), 0.2f, 0.9f});
  const std::vector<u16> corners = GridCorners(kSide);
  GXLightObj point = MakeLight({250, 180, 90, 255}, 30, 20, 10, 0, 0, -1, 1, 0, 0, 1, 0.01f, 0.001f);
  GXLightObj spot = MakeLight({60, 120, 255, 255}, 10, 50, 20, 0.3f, -0.8f, -0.5f, 0.2f, 0.5f, 0.3f, 1, 0.02f, 0);
  GXLoadLightObjImm(&point, GX_LIGHT0);
  GXLoadLightObjImm(&spot, GX_LIGHT1);
  GXSetChanAmbColor(GX_COLOR0A0, {40, 40, 40, 255});
  GXSetChanCtrl(GX_COLOR0A0, GX_ENABLE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT0 | GX_LIGHT1, GX_DF_CLAMP, GX_AF_SPOT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  GXSetArray(GX_VA_POS, positions.data(), 12);
  GXSetArray(GX_VA_NRM, normals.data(), 12);
  GXSetArray(GX_VA_CLR0, colors.data(), 4);
  ExpectDirectAndIndexedAlike("lit mesh", kW, kH, [&](bool indexed) {
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, indexed ? GX_INDEX16 : GX_DIRECT);
    GXSetVtxDesc(GX_VA_NRM, indexed ? GX_INDEX8 : GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, indexed ? GX_INDEX16 : GX_DIRECT);
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, static_cast<u16>(corners.size()));
    for (const u16 i : corners) {
      const u8 n = static_cast<u8>(i % 7);
      if (indexed) {
        GXWriteIndex16(i);
        GXWriteIndex8(n);
        GXWriteIndex16(i);
      } else {
        GXWriteF32x3(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
        GXWriteF32x3(normals[3 * n], normals[3 * n + 1], normals[3 * n + 2]);
        const u8* c = &colors[4 * i];
        GXWriteRGBA8((u32{c[0]} << 24) | (u32{c[1]} << 16) | (u32{c[2]} << 8) | c[3]);
      }
    }
    GXEnd();
  });
}

TEST_F(GXVertexUnitTest, PositionsSentDirectlyDrawAsByIndex) {
  // Blended triangles of positions alone (three or two components), in the
  // stream one vertex after the other and by 16-bit index, with every lane
  // width: the same pixels. 48 vertices: three groups of sixteen.
  std::vector<f32> positions;
  for (int i = 0; i < 48; ++i) {
    const f32 angle = 0.7f * static_cast<f32>(i);
    const f32 r = 6.0f + static_cast<f32>(i % 3) * 9.0f;
    positions.insert(positions.end(), {32 + r * std::cos(angle), 32 + r * std::sin(angle), -0.25f});
  }
  GXSetChanCtrl(GX_COLOR0A0, GX_DISABLE, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
  GXSetChanMatColor(GX_COLOR0A0, {200, 120, 40, 100});
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
  GXSetArray(GX_VA_POS, positions.data(), 12);
  for (const GXCompCnt components : {GX_POS_XYZ, GX_POS_XY}) {
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, components, GX_F32, 0);
    ExpectDirectAndIndexedAlike(components == GX_POS_XYZ ? "x, y, z" : "x, y", kW, kH, [&](bool indexed) {
      GXClearVtxDesc();
      GXSetVtxDesc(GX_VA_POS, indexed ? GX_INDEX16 : GX_DIRECT);
      GXBegin(GX_TRIANGLES, GX_VTXFMT0, 48);
      for (u16 i = 0; i < 48; ++i) {
        if (indexed) {
          GXWriteIndex16(i);
        } else if (components == GX_POS_XYZ) {
          GXWriteF32x3(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
        } else {
          GXWriteF32x2(positions[3 * i], positions[3 * i + 1]);
        }
      }
      GXEnd();
    });
  }
}

TEST_F(GXVertexUnitTest, ADisplayListRewrittenInPlaceDrawsItsNewIndices) {
  // A mesh of 16-bit position and colour indices (four bytes a vertex,
  // more than a hundred vertices) called from a display list, and again
  // after the list's bytes were rewritten in place with other colour
  // indices (each vertex its own colour, or each triangle one colour, so
  // that other corners are the same vertex): each call draws what the same
  // indices sent in the stream draw.
  constexpr int kSide = 8;
  std::vector<f32> positions;
  std::vector<u8> colors;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      positions.insert(positions.end(), {2.0f + 8.5f * x + (y % 2) * 2.0f, 3.0f + 8.0f * y, -0.5f});
      colors.insert(colors.end(), {static_cast<u8>(30 * x), static_cast<u8>(255 - 30 * y), 90, 255});
    }
  }
  const std::vector<u16> corners = GridCorners(kSide);
  GXSetChanCtrl(GX_COLOR0A0, GX_DISABLE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
  GXSetArray(GX_VA_POS, positions.data(), 12);
  GXSetArray(GX_VA_CLR0, colors.data(), 4);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
  GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
  const auto send = [&](bool flat) {
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, static_cast<u16>(corners.size()));
    for (std::size_t k = 0; k < corners.size(); ++k) {
      GXWriteIndex16(corners[k]);
      GXWriteIndex16(flat ? static_cast<u16>(k / 3 * 5 % (kSide * kSide)) : corners[k]);
    }
    GXEnd();
  };
  const bool flat[] = {false, true, true, false};
  std::vector<std::vector<u32>> direct;
  HostGXSetRasterThreads(1);
  for (const bool f : flat) {
    send(f);
    direct.push_back(TakeImage(kW, kH));
  }
  ASSERT_NE(direct[0], direct[1]);
  AlignedList list(2048);
  for (const u32 threads : {1u, 2u, 3u, 8u, 0u}) {
    HostGXSetRasterThreads(threads);
    for (std::size_t k = 0; k < std::size(flat); ++k) {
      GXBeginDisplayList(list.data, list.size);
      send(flat[k]);
      const u32 size = GXEndDisplayList();
      ASSERT_NE(size, 0u);
      GXCallDisplayList(list.data, size);
      EXPECT_EQ(TakeImage(kW, kH), direct[k])
          << "threads " << threads << ", call " << k << (flat[k] ? ", flat" : ", smooth");
    }
  }
}

// A generator of texture coordinate 0 or 1.
struct TexGenForm {
  const char* name;
  GXTexGenType type;
  GXTexGenSrc src;
  u32 mtx;
};

TEST(GXVertexUnitTexGen, SideBySideCoordinatesMatchThePerVertexGeneratorsBitForBit) {
  const f32 inf = std::numeric_limits<f32>::infinity();
  GXTexGenState base;
  // Matrices with negative zero, large, tiny (subnormal) and negative terms,
  // and one of ordinary values.
  const f32 awkward[3][4] = {{1.5f, -0.0f, 3e38f, 0.25f}, {-2.0f, 1e-30f, 0.5f, -0.0f}, {1e-40f, 7.0f, -1.0f, 1e20f}};
  const f32 rotate[3][4] = {{0.6f, -0.8f, 0.1f, 0.5f}, {0.8f, 0.6f, 0.2f, 0.25f}, {0.0f, 0.1f, 1.0f, -2.0f}};
  std::memcpy(base.texMtx[0], awkward, sizeof awkward);
  std::memcpy(base.texMtx[4], rotate, sizeof rotate);
  const TexGenForm forms[] = {
      {"position, 2 x 4, awkward matrix", GX_TG_MTX2x4, GX_TG_POS, GX_TEXMTX0},
      {"position, 3 x 4, awkward matrix", GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0},
      {"position, 3 x 4, identity", GX_TG_MTX3x4, GX_TG_POS, GX_IDENTITY},
      {"normal, 2 x 4, matrix", GX_TG_MTX2x4, GX_TG_NRM, GX_TEXMTX4},
      {"normal, 3 x 4, identity", GX_TG_MTX3x4, GX_TG_NRM, GX_IDENTITY},
      {"set 0, 2 x 4, awkward matrix", GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0},
      {"set 0, 3 x 4, matrix", GX_TG_MTX3x4, GX_TG_TEX0, GX_TEXMTX4},
      {"set 1, 3 x 4, awkward matrix", GX_TG_MTX3x4, GX_TG_TEX1, GX_TEXMTX0},
      {"set 1, 3 x 4, identity", GX_TG_MTX3x4, GX_TG_TEX1, GX_IDENTITY},
      {"set 1, 2 x 4, id naming no matrix", GX_TG_MTX2x4, GX_TG_TEX1, GX_TEXMTX0 + 1},
      {"set 1 passed through", GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY},
  };
  struct Case {
    std::string name;
    GXTexGenState state;
    u32 mask;
  };
  std::vector<Case> cases;
  // Each form alone as coordinate 0, and as coordinate 2 beside the next
  // form as coordinate 5.
  const std::size_t count = std::size(forms);
  for (std::size_t f = 0; f < count; ++f) {
    const TexGenForm& a = forms[f];
    const TexGenForm& b = forms[(f + 1) % count];
    Case alone{a.name, base, 1};
    alone.state.gens[0] = {a.type, a.src, a.mtx, false, GX_PTIDENTITY};
    cases.push_back(alone);
    Case pair{std::string(a.name) + " beside " + b.name, base, 0x24};
    pair.state.numTexGens = 6;
    pair.state.gens[2] = {a.type, a.src, a.mtx, false, GX_PTIDENTITY};
    pair.state.gens[5] = {b.type, b.src, b.mtx, false, GX_PTIDENTITY};
    cases.push_back(pair);
  }
  // Beside generators that are not of that form: a post-transform matrix,
  // normalisation, the binormal, a bump, a coordinate past the count.
  const GXTexGen others[] = {{GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, false, GX_PTTEXMTX0},
                             {GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX4, true, GX_PTIDENTITY},
                             {GX_TG_MTX3x4, GX_TG_BINRM, GX_IDENTITY, false, GX_PTIDENTITY},
                             {GX_TG_BUMP0, GX_TG_TEXCOORD0, GX_IDENTITY, false, GX_PTIDENTITY}};
  for (const GXTexGen& other : others) {
    Case mixed{"beside a generator of another form", base, 3};
    mixed.state.numTexGens = 2;
    mixed.state.gens[0] = {GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0, false, GX_PTIDENTITY};
    mixed.state.gens[1] = other;
    std::memcpy(mixed.state.postMtx[0], rotate, sizeof rotate);
    cases.push_back(mixed);
  }
  Case past{"a coordinate past the count", base, 3};
  past.state.gens[0] = {GX_TG_MTX2x4, GX_TG_NRM, GX_TEXMTX4, false, GX_PTIDENTITY};
  cases.push_back(past);

  // Vertices with awkward components (negative zero, infinite, large, tiny,
  // not a number), then ordinary ones: 37 of them, so that a group of four
  // and of sixteen is left part full.
  constexpr u32 kVertices = 37;
  std::vector<GXTexGenVertex> vertices(kVertices);
  const f32 edges[] = {-0.0f, 0.0f, inf, -inf, 3.4e38f, -1e-45f, 1e-38f, std::numeric_limits<f32>::quiet_NaN()};
  u32 seed = 777;
  const auto rnd = [&seed](f32 lo, f32 hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<f32>(seed >> 8) / 16777216.0f;
  };
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    GXTexGenVertex& v = vertices[i];
    for (f32* vector : {v.pos, v.nrm, v.binrm, v.tangent}) {
      for (int k = 0; k < 3; ++k) vector[k] = rnd(-50, 50);
    }
    for (f32(&set)[2] : v.tex) {
      for (f32& c : set) c = rnd(-50, 50);
    }
    // One edge value in one component of each of the first vertices, each
    // value in each source.
    if (i < 4 * std::size(edges)) {
      f32* targets[] = {&v.pos[i / 4 % 3], &v.nrm[(i / 4 + 1) % 3], &v.tex[0][i / 4 % 2], &v.tex[1][(i / 4 + 1) % 2]};
      *targets[i % 4] = edges[i / 4];
    }
  }

  const GXTexGenView view{};
  for (const u32 lanes : RasterLaneWidths()) {
    SetRasterLanes(lanes);
    for (const Case& c : cases) {
      GXTexCoordValue got[kVertices][GX_MAX_TEXCOORD];
      GXVertexUnitTexCoords(c.state, view, c.mask, vertices.data(), kVertices, got);
      for (std::size_t v = 0; v < vertices.size(); ++v) {
        GXTexCoordValue want[GX_MAX_TEXCOORD];
        for (GXTexCoordValue& w : want) w = {0.0f, 0.0f, 1.0f};
        GXTexGenCompute(c.state, vertices[v], view, want);
        for (u32 i = 0; i < GX_MAX_TEXCOORD; ++i) {
          if ((c.mask & (1u << i)) == 0) continue;
          ASSERT_EQ(std::memcmp(&got[v][i], &want[i], sizeof want[i]), 0)
              << c.name << ", " << lanes << " lanes, vertex " << v << ", coordinate " << i << ": got " << got[v][i].s
              << " " << got[v][i].t << " " << got[v][i].q << ", want " << want[i].s << " " << want[i].t << " "
              << want[i].q;
        }
      }
    }
  }
}

TEST_F(GXVertexUnitTest, GeneratedCoordinatesDrawAsThePerVertexGeneratorsDrawThem) {
  // Two meshes of 50 triangles, each over its own copy of the arrays, with
  // coordinates 0 and 1 each generated in one of the forms from the
  // position, the normal or a coordinate set, sampled from one checked
  // texture and added; the second mesh drawn after its texture matrices
  // were loaded anew (a primitive processed later keeps its own). Every
  // lane width, thread count and layout (by 16-bit index, directly, naming
  // the matrix) draws what the same generators draw one vertex at a time:
  // behind the identity as post-transform matrix (to the bit for these
  // values).
  constexpr int kSide = 6;
  std::vector<f32> positions[2], normals, sets;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      for (int m = 0; m < 2; ++m)
        positions[m].insert(positions[m].end(), {2.0f + 32.0f * m + 5.5f * x + (y % 2) * 1.5f, 2.0f + 12.0f * y,
                                                 -0.25f - 0.1f * static_cast<f32>((x + y) % 5)});
      normals.insert(normals.end(), {0.1f * static_cast<f32>(x - 2), 0.2f * static_cast<f32>(y - 3), 0.9f});
      sets.insert(sets.end(), {0.2f * static_cast<f32>(x), 0.2f * static_cast<f32>(y), 1.0f - 0.15f * x, 0.1f * y});
    }
  }
  const std::vector<u16> corners = GridCorners(kSide);
  const std::vector<u8> checks =
      Rgba8Image(16, 16, [](u32 x, u32 y) { return GXPackRGBA(16 * x, 16 * y, (x ^ y) & 1 ? 200 : 40, 255); });
  LoadRgba8(checks, 16, 16, GX_TEXMAP0, GX_NEAR, GX_REPEAT);
  GXSetNumTevStages(2);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD1, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
  GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_TEXC, GX_CC_HALF, GX_CC_CPREV);
  for (GXTevStageID stage : {GX_TEVSTAGE0, GX_TEVSTAGE1}) {
    GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
    GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  }
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX1, GX_TEX_ST, GX_F32, 0);
  GXSetArray(GX_VA_NRM, normals.data(), 12);
  GXSetArray(GX_VA_TEX0, sets.data(), 16);
  GXSetArray(GX_VA_TEX1, sets.data() + 2, 16);
  const f32 identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadTexMtxImm(identity, GX_PTTEXMTX0, GX_MTX3x4);
  // Positions (pixels) to about one texture across, q = 1 - z; then the
  // same turned; then coordinate sets skewed, q from s and t.
  const f32 matrices[2][3][3][4] = {
      {{{1 / 60.0f, 0.1f / 60, 0, 0.05f}, {0, 1 / 60.0f, 0.2f, 0}, {0, 0, -1, 1}},
       {{0.6f, -0.8f, 0.1f, 0.5f}, {0.8f, 0.6f, 0.2f, 0.25f}, {0, 0, 1, 0}},
       {{0.5f, 0.25f, 0, 0.1f}, {-0.25f, 0.5f, 0, 0.2f}, {0.1f, 0.05f, 1, 0}}},
      {{{0, 1 / 60.0f, 0, 0.3f}, {1 / 60.0f, 0, 0.1f, 0}, {0, 0, -0.5f, 1}},
       {{0.8f, 0.6f, 0, 0.1f}, {-0.6f, 0.8f, 0.3f, 0.4f}, {0, 0, 1, 0}},
       {{0.25f, -0.5f, 0, 0.3f}, {0.5f, 0.25f, 0, 0.1f}, {0.05f, 0.1f, 1, 0}}},
  };
  const TexGenForm forms[] = {
      {"position, 2 x 4", GX_TG_MTX2x4, GX_TG_POS, GX_TEXMTX0},
      {"position, 3 x 4", GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0},
      {"normal, 3 x 4, identity", GX_TG_MTX3x4, GX_TG_NRM, GX_IDENTITY},
      {"normal, 2 x 4", GX_TG_MTX2x4, GX_TG_NRM, GX_TEXMTX1},
      {"set 0, 2 x 4", GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX1},
      {"set 1, 3 x 4", GX_TG_MTX3x4, GX_TG_TEX1, GX_TEXMTX2},
      {"set 1, 3 x 4, identity", GX_TG_MTX3x4, GX_TG_TEX1, GX_IDENTITY},
      {"set 0 passed through", GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY},
  };
  const std::size_t count = std::size(forms);
  // layout 0: by index; 1: directly; 2: directly, naming the matrix.
  const auto draw = [&](const TexGenForm& a, const TexGenForm& b, u32 post, int layout) {
    GXSetNumTexGens(2);
    GXSetTexCoordGen2(GX_TEXCOORD0, a.type, a.src, a.mtx, GX_FALSE, post);
    GXSetTexCoordGen2(GX_TEXCOORD1, b.type, b.src, b.mtx, GX_FALSE, post);
    GXClearVtxDesc();
    if (layout == 2) GXSetVtxDesc(GX_VA_PNMTXIDX, GX_DIRECT);
    for (const GXAttr attr : {GX_VA_POS, GX_VA_NRM, GX_VA_TEX0, GX_VA_TEX1})
      GXSetVtxDesc(attr, layout == 0 ? GX_INDEX16 : GX_DIRECT);
    for (int m = 0; m < 2; ++m) {
      for (int k = 0; k < 3; ++k) GXLoadTexMtxImm(matrices[m][k], GX_TEXMTX0 + 3 * k, GX_MTX3x4);
      GXSetArray(GX_VA_POS, positions[m].data(), 12);
      GXBegin(GX_TRIANGLES, GX_VTXFMT0, static_cast<u16>(corners.size()));
      for (const u16 i : corners) {
        if (layout == 2) GXWriteIndex8(GX_PNMTX0);
        if (layout == 0) {
          for (int attr = 0; attr < 4; ++attr) GXWriteIndex16(i);
          continue;
        }
        GXWriteF32x3(positions[m][3 * i], positions[m][3 * i + 1], positions[m][3 * i + 2]);
        GXWriteF32x3(normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]);
        GXWriteF32x2(sets[4 * i], sets[4 * i + 1]);
        GXWriteF32x2(sets[4 * i + 2], sets[4 * i + 3]);
      }
      GXEnd();
    }
  };
  const u32 widths[] = {4, 8, 16};
  for (std::size_t f = 0; f < count; ++f) {
    const TexGenForm& a = forms[f];
    const TexGenForm& b = forms[(f + 3) % count];
    SetRasterLanes(4);
    HostGXSetRasterThreads(1);
    draw(a, b, GX_PTTEXMTX0, 1);
    const std::vector<u32> reference = TakeImage(kW, kH);
    std::vector<u32> colors = reference;
    std::sort(colors.begin(), colors.end());
    EXPECT_GT(std::unique(colors.begin(), colors.end()) - colors.begin(), 12) << a.name << ": few colours";
    for (const u32 lanes : widths) {
      SetRasterLanes(lanes);
      for (const u32 threads : {1u, 3u, 0u}) {
        HostGXSetRasterThreads(threads);
        for (int layout = 0; layout < 3; ++layout) {
          draw(a, b, GX_PTIDENTITY, layout);
          EXPECT_EQ(TakeImage(kW, kH), reference)
              << a.name << " and " << b.name << ", " << lanes << " lanes, " << threads << " threads, layout " << layout;
        }
      }
    }
  }
}

}  // namespace
