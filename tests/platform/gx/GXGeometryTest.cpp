// Vertex formats, arrays, immediate mode and display lists; the primitive
// kinds, projection and viewport mapping, and pixels independent of the
// number of drawing threads.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "tests/platform/gx/GXDrawSupport.h"

namespace {

constexpr u32 kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF, kWhite = 0xFFFFFFFF;

class GXGeometryTest : public GXDrawTest {
 protected:
  // The colour plane once the processor is idle.
  static std::vector<u32> IdleColorPlane() {
    HostGXWaitIdle();
    return std::vector<u32>(Gpu().efb.ColorPlane(), Gpu().efb.ColorPlane() + GXEfb::kWidth * GXEfb::kHeight);
  }

  // Draws `scene` into a cleared frame with one drawing thread, then with
  // each count of kThreadCounts, expecting the same pixels; returns the
  // first. Each count draws twice: with large primitives' runs handed out
  // as this machine's cores allow, and handed out early (taken by the
  // workers while the processor goes on with the commands).
  template <typename Scene>
  static std::vector<u32> DrawnAlikeByEveryThreadCount(Scene scene) {
    ClearFrame();
    HostGXSetRasterThreads(1);
    const std::vector<u32> one = scene();
    for (const u32 threads : kThreadCounts) {
      for (const bool early : {false, true}) {
        ClearFrame();
        HostGXSetRasterThreads(threads);
        HostGXSetRasterEarlyRuns(early);
        EXPECT_EQ(one, scene()) << "threads " << threads << (early ? ", runs handed out early" : "");
      }
    }
    HostGXSetRasterEarlyRuns(false);
    return one;
  }
};

struct PrimitiveCase {
  const char* name;
  GXPrimitive type;
  std::vector<PixelVertex> vertices;
  std::vector<std::string> expected;  // 8 x 8 coverage
};

const std::vector<PrimitiveCase>& PrimitiveCases() {
  static const std::vector<PrimitiveCase> cases = {
      {"quad",
       GX_QUADS,
       {{1, 1, 0, kRed}, {5, 1, 0, kRed}, {5, 4, 0, kRed}, {1, 4, 0, kRed}},
       {"........", ".####...", ".####...", ".####...", "........", "........", "........", "........"}},
      {"triangles",
       GX_TRIANGLES,
       {{0, 0, 0, kRed}, {4, 0, 0, kRed}, {0, 4, 0, kRed}, {8, 8, 0, kRed}, {8, 6, 0, kRed}, {6, 8, 0, kRed}},
       // Centres on the long edges belong to the triangle only where the edge is top or left.
       {"###.....", "##......", "#.......", "........", "........", "........", ".......#", "......##"}},
      // Strip 0-1-2-3 covers the rectangle x 2..6, y 0..8 with alternating winding.
      {"strip",
       GX_TRIANGLESTRIP,
       {{2, 0, 0, kRed}, {6, 0, 0, kRed}, {2, 8, 0, kRed}, {6, 8, 0, kRed}},
       {"..####..", "..####..", "..####..", "..####..", "..####..", "..####..", "..####..", "..####.."}},
      {"fan",
       GX_TRIANGLEFAN,
       {{4, 4, 0, kRed}, {0, 0, 0, kRed}, {8, 0, 0, kRed}, {8, 8, 0, kRed}},
       {"########", ".#######", "..######", "...#####", "....####", ".....###", "......##", ".......#"}},
      // Separate segments: a horizontal and a vertical one-pixel line.
      {"lines",
       GX_LINES,
       {{0, 1.5f, 0, kRed}, {6, 1.5f, 0, kRed}, {6.5f, 3, 0, kRed}, {6.5f, 8, 0, kRed}},
       {"........", "######..", "........", "......#.", "......#.", "......#.", "......#.", "......#."}},
      {"line strip",
       GX_LINESTRIP,
       {{0, 0.5f, 0, kRed}, {4, 0.5f, 0, kRed}, {4, 6.5f, 0, kRed}},
       {"####....", "...#....", "...#....", "...#....", "...#....", "...#....", "........", "........"}},
  };
  return cases;
}

TEST_F(GXGeometryTest, EachPrimitiveKindDrawsTheSamePixelsImmediatelyAndFromADisplayList) {
  for (const PrimitiveCase& c : PrimitiveCases()) {
    SCOPED_TRACE(c.name);
    ClearFrame();
    Draw(c.type, c.vertices);
    EXPECT_EQ(Coverage(8, 8), c.expected) << "immediate";

    ClearFrame();
    AlignedList list(1024);
    GXBeginDisplayList(list.data, list.size);
    Draw(c.type, c.vertices);
    const u32 size = GXEndDisplayList();
    EXPECT_EQ(Coverage(8, 8), std::vector<std::string>(8, "........")) << "recording drew";
    GXCallDisplayList(list.data, size);
    EXPECT_EQ(Coverage(8, 8), c.expected) << "display list";
  }
}

TEST_F(GXGeometryTest, DisplayListsKeepTheConsoleByteLayoutAndSizeRule) {
  // Indexed positions and colours: 4 bytes a vertex.
  const f32 positions[] = {0, 0, 0, 8, 0, 0, 0, 8, 0, 8, 8, 0};
  const u8 colors[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
  GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
  GXSetArray(GX_VA_POS, positions, 12);
  GXSetArray(GX_VA_CLR0, colors, 4);

  const u32 vertices = 3, perVertex = 4;
  const u32 capacity = (vertices * perVertex + 35 + 31) / 32 * 32;
  AlignedList list(capacity);
  GXBeginDisplayList(list.data, capacity);
  GXResetWriteGatherPipe();
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, vertices);
  for (u16 i : {u16{1}, u16{0}, u16{258}}) {
    GXWriteIndex16(i);
    GXWriteIndex16(i);
  }
  GXEnd();
  const u32 size = GXEndDisplayList();
  EXPECT_EQ(size, 32u);
  EXPECT_EQ(size % 32, 0u);
  const u8 expected[] = {0x90, 0x00, 0x03, 0, 1, 0, 1, 0, 0, 0, 0, 1, 2, 1, 2};
  EXPECT_EQ(std::memcmp(list.data, expected, sizeof expected), 0);
  for (u32 i = sizeof expected; i < size; ++i) EXPECT_EQ(list.data[i], GX_CMD_NOP) << i;

  // Direct data: big-endian floats and the colour bytes in order.
  AlignedList direct(64);
  DirectColored();
  GXBeginDisplayList(direct.data, direct.size);
  GXBegin(GX_QUADS, GX_VTXFMT0, 1);
  GXWriteF32x3(1.0f, -2.0f, 0.5f);
  GXWriteRGBA8(0x11223344);
  GXEnd();
  EXPECT_EQ(GXEndDisplayList(), 32u);
  const u8 bytes[] = {0x80, 0, 1, 0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0, 0x3F, 0, 0, 0, 0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(std::memcmp(direct.data, bytes, sizeof bytes), 0);

  // A list that does not fit reports 0.
  AlignedList small(32);
  GXBeginDisplayList(small.data, small.size);
  Draw(GX_TRIANGLES, {{0, 0, 0, kRed}, {1, 0, 0, kRed}, {0, 1, 0, kRed}});
  EXPECT_EQ(GXEndDisplayList(), 0u);
}

TEST_F(GXGeometryTest, IndexedDirectFormatOneAndWholeUnitU16VerticesDrawAlike) {
  // The same lit triangle four ways: format 0 direct, format 0 indexed,
  // format 1 with normal/binormal/tangent triples (the normal lights it),
  // and u16 positions with no fraction bits.
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_NBT, GX_NRM_NBT, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_POS, GX_POS_XYZ, GX_U16, 0);
  GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXLightObj light{};
  GXInitLightColor(&light, {255, 255, 255, 255});
  GXInitLightPos(&light, 0, 0, 1e6f);  // straight in front
  GXLoadLightObjImm(&light, GX_LIGHT0);
  GXSetChanAmbColor(GX_COLOR0A0, {0, 0, 0, 255});
  GXSetChanCtrl(GX_COLOR0A0, GX_ENABLE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);

  const f32 pos[3][3] = {{2, 2, 0}, {30, 4, 0}, {6, 28, 0}};
  const f32 nbt[3][9] = {
      {0, 0, 1, 1, 0, 0, 0, 1, 0}, {0.6f, 0, 0.8f, 1, 0, 0, 0, 1, 0}, {0, 0, 0.5f, 1, 0, 0, 0, 1, 0}};
  const u8 colors[3][4] = {{200, 100, 50, 255}, {20, 220, 90, 255}, {255, 255, 255, 255}};
  const u32 packed[3] = {0xC86432FF, 0x14DC5AFF, 0xFFFFFFFF};

  std::vector<std::vector<u32>> images;
  auto capture = [&] {
    HostGXWaitIdle();
    std::vector<u32> img;
    for (u32 y = 0; y < 32; ++y)
      for (u32 x = 0; x < 32; ++x) img.push_back(Gpu().efb.Color(x, y));
    images.push_back(img);
    ClearFrame();
  };

  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
  for (int i = 0; i < 3; ++i) {
    GXWriteF32x3(pos[i][0], pos[i][1], pos[i][2]);
    GXWriteF32x3(nbt[i][0], nbt[i][1], nbt[i][2]);
    GXWriteRGBA8(packed[i]);
  }
  GXEnd();
  capture();

  f32 normals[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) normals[i][j] = nbt[i][j];
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
  GXSetVtxDesc(GX_VA_NRM, GX_INDEX16);
  GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
  GXSetArray(GX_VA_POS, pos, 12);
  GXSetArray(GX_VA_NRM, normals, 12);
  GXSetArray(GX_VA_CLR0, colors, 4);
  auto drawIndexed = [&](GXVtxFmt format) {
    GXBegin(GX_TRIANGLES, format, 3);
    for (u16 i = 0; i < 3; ++i) {
      for (int attr = 0; attr < 3; ++attr) GXWriteIndex16(i);
    }
    GXEnd();
    capture();
  };
  drawIndexed(GX_VTXFMT0);
  GXSetVtxDesc(GX_VA_NBT, GX_INDEX16);
  GXSetArray(GX_VA_NBT, nbt, 36);
  drawIndexed(GX_VTXFMT1);

  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_NRM, GX_INDEX16);
  GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
  GXBegin(GX_TRIANGLES, GX_VTXFMT2, 3);
  for (u16 i = 0; i < 3; ++i) {
    GXWriteU16x3(static_cast<u16>(pos[i][0]), static_cast<u16>(pos[i][1]), 0);
    GXWriteIndex16(i);
    GXWriteIndex16(i);
  }
  GXEnd();
  capture();

  ASSERT_EQ(images.size(), 4u);
  EXPECT_NE(images[0][3 * 32 + 3], 0u) << "nothing drawn";
  // Vertex 0 faces the light head on; vertex 1 at 0.8.
  for (std::size_t i = 1; i < images.size(); ++i) EXPECT_EQ(images[i], images[0]) << "variant " << i;
}

TEST_F(GXGeometryTest, IndexedVerticesEndingAListExactlyDrawAsFromTheFifo) {
  // Vertex data is read where the list lies: two indexed triangles whose
  // last byte is the list's last byte (an allocation of exactly that size)
  // draw the same pixels as the same triangles sent through the FIFO; one
  // byte fewer and the primitive is not drawn.
  const f32 pos[4][3] = {{2, 2, 0}, {20, 3, 0}, {4, 18, 0}, {22, 21, 0}};
  const u8 colors[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
  GXSetVtxDesc(GX_VA_CLR0, GX_INDEX8);
  GXSetArray(GX_VA_POS, pos, 12);
  GXSetArray(GX_VA_CLR0, colors, 4);
  auto draw = [] {
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 6);
    for (u8 i : {0, 1, 2, 2, 1, 3}) {
      GXWriteIndex16(i);
      GXWriteIndex8(i);
    }
    GXEnd();
  };
  auto image = [] {
    std::vector<u32> pixels;
    for (u32 y = 0; y < 24; ++y)
      for (u32 x = 0; x < 24; ++x) pixels.push_back(At(x, y));
    return pixels;
  };
  const std::vector<u32> blank = image();
  draw();
  const std::vector<u32> fifo = image();
  ASSERT_NE(fifo, blank) << "nothing drawn";

  AlignedList list(64);
  GXBeginDisplayList(list.data, list.size);
  draw();
  ASSERT_EQ(GXEndDisplayList(), 32u);
  const u32 used = 3 + 6 * 3;
  for (const u32 size : {used, used - 1}) {
    ClearFrame();
    const std::vector<u8> exact(list.data, list.data + size);
    GXCallDisplayList(exact.data(), size);
    EXPECT_EQ(image(), size == used ? fifo : blank) << size << " bytes";
  }
}

TEST_F(GXGeometryTest, PatchedOpcodeSelectsTheVertexFormat) {
  // Format 1 reads positions as whole-unit u16s; format 0 as floats. A list
  // built for format 1 and patched to the opcode of format 0 is read with
  // format 0's layout, as the renderer relies on when it rewrites byte 0.
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  AlignedList list(128);
  GXBeginDisplayList(list.data, list.size);
  Draw(GX_TRIANGLES, {{0, 0, 0, kGreen}, {8, 0, 0, kGreen}, {0, 8, 0, kGreen}});
  const u32 size = GXEndDisplayList();
  ASSERT_EQ(list.data[0], 0x90);
  list.data[0] = 0x91;
  GXCallDisplayList(list.data, size);
  EXPECT_EQ(Rgb(1, 1), 0x00FF00u);
  ClearFrame();
  // Format 1 now reads colours as RGB8 (3 bytes): the stream is misread.
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGB, GX_RGB8, 0);
  GXCallDisplayList(list.data, size);
  EXPECT_NE(Rgb(1, 1), 0x00FF00u);
}

TEST_F(GXGeometryTest, PerspectiveProjectionAndViewportPlacePixelsAndDepth) {
  // Frustum with near 1, far 101 onto a 32 x 16 viewport at (16, 8).
  Mtx44 m;
  C_MTXFrustum(m, 1, -1, -2, 2, 1, 101);
  GXSetProjection(m, GX_PERSPECTIVE);
  GXSetViewport(16, 8, 32, 16, 0, 1);
  // A camera-space square filling the view at depth 11.
  const f32 d = 11;
  Draw(GX_QUADS, {{-2 * d, d, d, kWhite}, {2 * d, d, d, kWhite}, {2 * d, -d, d, kWhite}, {-2 * d, -d, d, kWhite}});
  const auto cov = Coverage(64, 32);
  for (u32 y = 0; y < 32; ++y)
    for (u32 x = 0; x < 64; ++x) EXPECT_EQ(cov[y][x] == '#', x >= 16 && x < 48 && y >= 8 && y < 24) << x << "," << y;
  // Window depth: ndc depth (-n/(f-n) * z - f n/(f-n)) / -z, mapped from [-1, 0] to [0, 1].
  const f64 ndc = (-(1.0 / 100) * -d - 101.0 / 100) / d;
  EXPECT_NEAR(static_cast<f64>(DepthAt(20, 10)), (ndc + 1) * GX_MAX_DEPTH, 2.0);

  // Pixel (40, 16) is ndc x 0.5 .. 0.5625 and y 0 .. -0.125; at depth d a
  // camera-space unit is 1 / (2 d) of ndc in x and 1 / d in y.
  ClearFrame();
  const f32 x0 = d, x1 = d * 1.125f, y0 = 0, y1 = -d / 8;
  Draw(GX_QUADS, {{x0, y0, d, kWhite}, {x1, y0, d, kWhite}, {x1, y1, d, kWhite}, {x0, y1, d, kWhite}});
  EXPECT_EQ(Rgb(40, 16), 0xFFFFFFu);
  for (auto [x, y] : {std::pair{39u, 16u}, {41u, 16u}, {40u, 15u}, {40u, 17u}})
    EXPECT_EQ(Rgb(x, y), 0u) << x << "," << y;
}

TEST_F(GXGeometryTest, NearPlaneClipsATriangleCrossingIt) {
  Mtx44 m;
  C_MTXFrustum(m, 1, -1, -1, 1, 1, 100);
  GXSetProjection(m, GX_PERSPECTIVE);
  GXSetViewport(0, 0, 64, 64, 0, 1);
  // One corner behind the camera: the visible part is still drawn, and
  // nothing lands where the wrapped-around projection would put it.
  // A floor at y = -2 reaching behind the camera: it stays below the horizon.
  Draw(GX_TRIANGLES, {{-5, -2, 10, kRed}, {5, -2, 10, kRed}, {0, -2, -10, kRed}});
  EXPECT_EQ(Rgb(32, 40), 0xFF0000u);
  for (u32 y = 0; y < 32; ++y) EXPECT_EQ(Rgb(32, y), 0u) << y;
}

TEST_F(GXGeometryTest, PixelsAreTheSameWithAnyThreadCountAndLaneWidth) {
  // Random triangles, small and screen-sized, through the pixel pipeline's
  // variants: blending with the usual and other factors, an alpha compare
  // after texturing, fog, a scissor at odd places, and perspective ones.
  auto scene = [](GXPixelFmt format) {
    GXSetPixelFmt(format, GX_ZC_LINEAR);
    GXSetScissor(3, 5, 601, 467);
    u32 seed = 3;
    auto rnd = [&seed](f32 range) {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<f32>(seed >> 8) / 16777216.0f * range;
    };
    for (int pass = 0; pass < 2; ++pass) {
      GXSetViewport(0, 0, 640, 480, 0, 1);
      Mtx44 m;
      if (pass == 0) {
        C_MTXOrtho(m, 0, 480, 0, 640, 0, 1);
        GXSetProjection(m, GX_ORTHOGRAPHIC);
      } else {
        C_MTXFrustum(m, 240, -240, -320, 320, 400, 2000);
        GXSetProjection(m, GX_PERSPECTIVE);
      }
      for (int i = 0; i < 300; ++i) {
        const int kind = i % 4;
        GXSetZMode(GX_TRUE, GX_LEQUAL, kind != 1 ? GX_TRUE : GX_FALSE);
        GXSetZCompLoc(kind == 2 ? GX_FALSE : GX_TRUE);
        GXSetAlphaCompare(kind == 2 ? GX_GREATER : GX_ALWAYS, 100, GX_AOP_AND, GX_ALWAYS, 0);
        if (kind == 3) {
          GXSetBlendMode(GX_BM_BLEND, GX_BL_DSTCLR, GX_BL_ONE, GX_LO_NOOP);
        } else {
          GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
        }
        if (kind == 1) {
          GXSetFog(GX_FOG_LIN, 0.2f, 0.8f, 0, 1, {90, 20, 200, 0});
        } else {
          GXSetFog(GX_FOG_NONE, 0, 0, 0, 0, {0, 0, 0, 0});
        }
        const f32 size = i % 5 == 0 ? 640 : 24;
        const f32 cx = rnd(640), cy = rnd(480);
        std::vector<PixelVertex> tri;
        for (int k = 0; k < 3; ++k) {
          const f32 x = cx + rnd(size) - size / 2, y = cy + rnd(size) - size / 2;
          const u32 rgba = (static_cast<u32>(rnd(16777216)) << 8) | static_cast<u32>(rnd(256));
          if (pass == 0) {
            tri.push_back({x, y, rnd(1), rgba});
          } else {
            // The same screen place at distances from 400 to 1,600.
            const f32 z = 400 + rnd(1200);
            tri.push_back({(x - 320) * z / 400, (240 - y) * z / 400, z, rgba});
          }
        }
        Draw(GX_TRIANGLES, tri);
      }
    }
    HostGXWaitIdle();
    return std::vector<u32>(Gpu().efb.ColorPlane(), Gpu().efb.ColorPlane() + GXEfb::kWidth * GXEfb::kHeight);
  };
  for (GXPixelFmt format : {GX_PF_RGB8_Z24, GX_PF_RGB565_Z16}) {
    HostGXSetRasterThreads(1);
    std::vector<u32> reference;
    for (const u32 lanes : RasterLaneWidths()) {
      SetRasterLanes(lanes);
      const std::vector<u32> frame = scene(format);
      ClearFrame();
      if (reference.empty()) {
        reference = frame;
      } else {
        EXPECT_EQ(reference, frame) << "format " << format << " lanes " << lanes;
      }
    }
    for (const u32 threads : kThreadCounts) {
      HostGXSetRasterThreads(threads);
      const std::vector<u32> several = scene(format);
      ClearFrame();
      EXPECT_EQ(reference, several) << "format " << format << " threads " << threads;
    }
    const auto drawn = std::count_if(reference.begin(), reference.end(), [](u32 c) { return (c & 0xFFFFFF) != 0; });
    EXPECT_GT(drawn, 200000) << "the scene covers most of the frame";
  }
  EXPECT_GT(HostGXRasterThreads(), 0u);
}

// The large primitives of the thread test: separate triangles or quads sent
// vertex by vertex, or triangles whose vertices are indexed from arrays
// (found once per run through the vertex cache).
struct GeometryLargeCase {
  const char* name;
  GXPrimitive type;
  bool indexed;
};

// Positions and colours of a 100 x 60 lattice 6 pixels apart, for the
// indexed form.
struct GeometryLattice {
  static constexpr int kColumns = 100, kRows = 60;
  std::vector<f32> positions;
  std::vector<u32> colors;  // RGBA8 bytes in memory order
  GeometryLattice() {
    for (int y = 0; y < kRows; ++y) {
      for (int x = 0; x < kColumns; ++x) {
        const int i = y * kColumns + x;
        positions.insert(positions.end(), {x * 6.0f + (i % 7 == 0 ? 700.0f : 0.0f), y * 8.0f, -0.25f});
        const u32 rgba = (static_cast<u32>(i * 2654435761u) & 0xFFFFFF00u) | 0x60;
        const u8 bytes[4] = {static_cast<u8>(rgba >> 24), static_cast<u8>(rgba >> 16), static_cast<u8>(rgba >> 8),
                             static_cast<u8>(rgba)};
        u32 packed;
        std::memcpy(&packed, bytes, 4);
        colors.push_back(packed);
      }
    }
  }
};

// Thousands of overlapping blended shapes of one large primitive: the
// order of their pixels shows in the blend. Every third is a back face and
// every seventh lies beyond the screen's right side, so runs drop shapes.
void DrawGeometryLargePrimitive(const GeometryLargeCase& c, int first, int shapes) {
  if (c.indexed) {
    static const GeometryLattice lattice;
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
    GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
    GXSetArray(GX_VA_POS, lattice.positions.data(), 12);
    GXSetArray(GX_VA_CLR0, lattice.colors.data(), 4);
    GXInvalidateVtxCache();
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, static_cast<u16>(shapes * 3));
    for (int i = first; i < first + shapes; ++i) {
      // A corner, the point four to its right and the one three rows down:
      // neighbouring triangles share lattice points and overlap.
      const int corner = (i * 37) % ((GeometryLattice::kRows - 3) * GeometryLattice::kColumns - 4);
      const u16 k[3] = {static_cast<u16>(corner), static_cast<u16>(corner + 4),
                        static_cast<u16>(corner + 3 * GeometryLattice::kColumns)};
      for (int n = 0; n < 3; ++n) {
        const u16 index = k[i % 3 == 0 ? 2 - n : n];
        GXWriteIndex16(index);
        GXWriteIndex16(index);
      }
    }
    GXEnd();
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    return;
  }
  const bool quads = c.type == GX_QUADS;
  GXBegin(c.type, GX_VTXFMT0, static_cast<u16>(shapes * (quads ? 4 : 3)));
  for (int i = first; i < first + shapes; ++i) {
    const f32 x = static_cast<f32>(i % 100) * 6 + (i % 7 == 0 ? 700.0f : 0.0f), y = static_cast<f32>(i / 100 % 50) * 9;
    const u32 rgba = (static_cast<u32>(i * 2654435761u) & 0xFFFFFF00u) | 0x60;
    const std::pair<f32, f32> triangle[3] = {{0.0f, 0.0f}, {23.0f, 5.0f}, {4.0f, 27.0f}};
    const std::pair<f32, f32> quad[4] = {{0.0f, 0.0f}, {23.0f, 5.0f}, {25.0f, 30.0f}, {4.0f, 27.0f}};
    const int corners = quads ? 4 : 3;
    for (int k = 0; k < corners; ++k) {
      const int n = i % 3 == 0 ? corners - 1 - k : k;
      const auto& [dx, dy] = quads ? quad[n] : triangle[n];
      GXWriteF32x3(x + dx, y + dy, -0.25f);
      GXWriteRGBA8(rgba);
    }
  }
  GXEnd();
}

TEST_F(GXGeometryTest, LargePrimitivesDrawTheSameWithOneAndWithAllThreads) {
  // Large primitives between small ones in other states, all in one frame:
  // one drawing thread draws them in several runs as they go; several set
  // the large ones up while processing their vertices and the small ones
  // at the flush, and the pixels must come out in the order sent.
  const GeometryLargeCase cases[] = {
      {"triangles", GX_TRIANGLES, false}, {"quads", GX_QUADS, false}, {"indexed triangles", GX_TRIANGLES, true}};
  for (const GeometryLargeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto scene = [&c] {
      GXSetViewport(0, 0, 640, 480, 0, 1);
      Mtx44 ortho;
      C_MTXOrtho(ortho, 0, 480, 0, 640, 0, 1);
      GXSetProjection(ortho, GX_ORTHOGRAPHIC);
      GXSetCullMode(GX_CULL_NONE);
      GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
      Rect(0, 0, 320, 240, 0.5f, kBlue);
      GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
      GXSetZMode(GX_TRUE, GX_LEQUAL, GX_FALSE);
      GXSetCullMode(GX_CULL_BACK);
      DrawGeometryLargePrimitive(c, 0, 5000);
      // A small blended shape over the first, then a second large one over both.
      Rect(100, 50, 500, 300, 0.25f, 0xFFFFFF80);
      DrawGeometryLargePrimitive(c, 2500, 3000);
      GXSetCullMode(GX_CULL_NONE);
      return IdleColorPlane();
    };
    const std::vector<u32> one = DrawnAlikeByEveryThreadCount(scene);
    EXPECT_NE(one[GXEfb::Offset(100, 100)], one[GXEfb::Offset(500, 400)]) << "the scene draws something";
    const auto drawn = std::count_if(one.begin(), one.end(), [](u32 p) { return (p & 0xFFFFFF) != 0; });
    EXPECT_GT(drawn, 100000) << "the shapes cover much of the frame";
  }
}

}  // namespace

namespace {

TEST_F(GXGeometryTest, LargePrimitivesKeepTheStateTheyWereSentUnder) {
  // Several drawing threads process a large primitive's vertices later than
  // it is sent (at the flush, or while the processor waits for commands):
  // four views of a split screen, each with its own viewport, scissor,
  // matrix and material colour, their shapes sent from a display list (read
  // where they lie) and vertex by vertex (read from the FIFO), each view's
  // state replaced by the next one's straight after.
  static const GeometryLattice lattice;
  AlignedList list(40000);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
  GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
  GXBeginDisplayList(list.data, list.size);
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3 * 3000);
  for (int i = 0; i < 3000; ++i) {
    const int corner = (i * 37) % ((GeometryLattice::kRows - 3) * GeometryLattice::kColumns - 4);
    for (const int k : {corner, corner + 4, corner + 3 * GeometryLattice::kColumns}) {
      GXWriteIndex16(static_cast<u16>(k));
      GXWriteIndex16(static_cast<u16>(k));
    }
  }
  GXEnd();
  const u32 size = GXEndDisplayList();
  ASSERT_GT(size, 0u);
  const GeometryLargeCase direct{"quads", GX_QUADS, false};

  auto scene = [&] {
    GXSetCullMode(GX_CULL_NONE);
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_FALSE);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, GX_DISABLE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    for (int view = 0; view < 4; ++view) {
      const f32 x = (view % 2) * 320.0f, y = (view / 2) * 240.0f;
      GXSetViewport(x, y, 320, 240, 0, 1);
      GXSetScissor(static_cast<u32>(x), static_cast<u32>(y), 320, 240);
      Mtx44 ortho;
      C_MTXOrtho(ortho, 0, 480 - 40.0f * view, 0, 640 - 60.0f * view, 0, 1);
      GXSetProjection(ortho, GX_ORTHOGRAPHIC);
      Mtx shift;
      PSMTXIdentity(shift);
      shift[0][3] = view * 37.0f;
      shift[1][3] = view * -23.0f;
      GXLoadPosMtxImm(shift, GX_PNMTX0);
      GXSetCurrentMtx(GX_PNMTX0);
      GXSetChanMatColor(GX_COLOR0A0, {static_cast<u8>(60 * view), 200, static_cast<u8>(255 - 50 * view), 160});
      GXSetChanAmbColor(GX_COLOR0A0, {static_cast<u8>(90 + 40 * view), 70, 30, 255});
      if (view % 2 == 0) {
        GXSetChanCtrl(GX_COLOR0A0, GX_DISABLE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
      } else {
        // Colour and alpha lit apart: each vertex lit alone from the state.
        GXSetChanCtrl(GX_COLOR0, GX_ENABLE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
        GXSetChanCtrl(GX_ALPHA0, GX_DISABLE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
      }
      GXClearVtxDesc();
      GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
      GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
      GXSetArray(GX_VA_POS, lattice.positions.data(), 12);
      GXSetArray(GX_VA_CLR0, lattice.colors.data(), 4);
      GXCallDisplayList(list.data, size);
      GXClearVtxDesc();
      GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
      GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
      DrawGeometryLargePrimitive(direct, 1000 * view, 800);
      // Out of commands for a while: the processor works ahead on its runs.
      GXFlush();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Mtx identity;
    PSMTXIdentity(identity);
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetChanCtrl(GX_COLOR0A0, GX_DISABLE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    GXSetViewport(0, 0, 640, 480, 0, 1);
    GXSetScissor(0, 0, 640, 480);
    return IdleColorPlane();
  };
  const std::vector<u32> one = DrawnAlikeByEveryThreadCount(scene);
  for (int view = 0; view < 4; ++view) {
    const int x = (view % 2) * 320, y = (view / 2) * 240;
    u32 drawn = 0;
    for (int row = y; row < y + 240; ++row) {
      for (int col = x; col < x + 320; ++col) drawn += (one[GXEfb::Offset(col, row)] & 0xFFFFFF00u) != 0;
    }
    EXPECT_GT(drawn, 20000u) << "view " << view << " is drawn";
  }
  EXPECT_NE(one[GXEfb::Offset(100, 100)], one[GXEfb::Offset(420, 340)]) << "the views differ";
}

TEST_F(GXGeometryTest, ClearingCopiesKeepTheirPlaceAmongTheTriangles) {
  // A clearing copy into no destination (how a renderer clears each view)
  // clears between the triangles sent before and after it, in the tiles
  // they share, whether those before are drawn with it or behind the
  // processor: colour, and depth while its update is on.
  constexpr u32 kYellow = 0xFFFF00FF, kMagenta = 0xFF00FFFF;
  const auto clear = [](u16 x, u16 y, u16 size, u32 rgba, bool depth) {
    GXSetZMode(GX_TRUE, GX_LEQUAL, depth ? GX_TRUE : GX_FALSE);
    GXSetCopyClear(GXColor{static_cast<u8>(rgba >> 24), static_cast<u8>(rgba >> 16), static_cast<u8>(rgba >> 8), 255},
                   GX_MAX_DEPTH);
    GXSetDispCopySrc(x, y, size, size);
    GXSetDispCopyDst(0, 0);
    GXCopyDisp(nullptr, GX_TRUE);
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  };
  auto scene = [&] {
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    Rect(0, 0, kW, kH, 0.5f, kRed);
    clear(16, 16, 32, kGreen, true);
    Rect(24, 24, 40, 40, 0.5f, kBlue);
    clear(32, 0, 32, kYellow, false);
    // Nearer than the far plane only where the green clear left it.
    Rect(0, 0, kW, kH, 0.75f, kMagenta);
    GXSetCopyClear(GXColor{0, 0, 0, 0}, GX_MAX_DEPTH);
    return IdleColorPlane();
  };
  const std::vector<u32> one = DrawnAlikeByEveryThreadCount(scene);
  const auto inside = [](u32 x, u32 y, u32 x0, u32 y0, u32 x1, u32 y1) {
    return x >= x0 && x < x1 && y >= y0 && y < y1;
  };
  u32 wrong = 0;
  for (u32 y = 0; y < kH; ++y) {
    for (u32 x = 0; x < kW; ++x) {
      const bool green = inside(x, y, 16, 16, 48, 48), blue = inside(x, y, 24, 24, 40, 40);
      const bool yellow = inside(x, y, 32, 0, 64, 32);
      const u32 rgba = green && !blue ? kMagenta : yellow ? kYellow : blue ? kBlue : kRed;
      wrong +=
          (one[GXEfb::Offset(x, y)] & 0xFFFFFF) != GXPackRGBA(rgba >> 24, (rgba >> 16) & 0xFF, (rgba >> 8) & 0xFF, 0);
    }
  }
  EXPECT_EQ(wrong, 0u);
}

TEST_F(GXGeometryTest, ClearsLeaveWhatEachLeavesInTurn) {
  // Clears with nothing drawn between them (a split screen clears the whole
  // screen, then each view): a later clear may stand for an earlier one only
  // where it writes all the earlier writes. And clears among the drawing
  // whose tiles the drawing after them does not reach (each view's clear
  // comes with the drawing of the view before): those tiles are cleared in
  // turn, before whatever reaches them later, however many clears pass
  // first. Depth cleared to the far plane shows through a last rectangle
  // drawn nearer than it.
  constexpr u32 kYellow = 0xFFFF00FF, kMagenta = 0xFF00FFFF;
  struct Step {
    u16 x, y, w, h;
    u32 rgba;
    bool color = true, depth = true;
    bool draw = false;  // a rectangle drawn (depth written), not a clear
  };
  const auto draw = [](u16 x, u16 y, u16 w, u16 h, u32 rgba) { return Step{x, y, w, h, rgba, true, true, true}; };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool reveal = true;  // the depth shown by the last rectangle
  };
  const Case cases[] = {
      {"whole, then one tile", {{0, 0, 64, 64, kGreen}, {0, 0, 32, 32, kYellow}}},
      {"whole, then a tile and part of the next", {{0, 0, 64, 64, kGreen}, {0, 0, 32, 40, kYellow}}},
      {"whole, then its colour only", {{0, 0, 64, 64, kGreen}, {0, 0, 64, 64, kYellow, true, false}}},
      {"depth only, then both", {{0, 0, 64, 64, kGreen, false, true}, {0, 0, 64, 64, kYellow}}},
      {"colour only, then depth only", {{0, 0, 64, 64, kGreen, true, false}, {0, 0, 64, 64, kYellow, false, true}}, false},
      {"inside a tile, then the tile", {{8, 8, 16, 16, kBlue}, {0, 0, 32, 32, kYellow}}},
      {"three", {{0, 0, 32, 32, kYellow}, {0, 0, 64, 64, kGreen}, {16, 16, 32, 32, kBlue, true, false}}},
      {"whole, one tile drawn, then the next tile's clear",
       {{0, 0, 64, 64, kGreen}, draw(4, 4, 24, 24, kBlue), {32, 0, 32, 32, kYellow}, draw(40, 8, 16, 16, kWhite)}},
      {"whole, one tile drawn, then drawing across the tiles left",
       {{0, 0, 64, 64, kGreen}, draw(0, 0, 32, 32, kBlue), {32, 0, 32, 32, kYellow, true, false},
        draw(16, 40, 32, 16, kWhite)}},
      {"left through three views",
       {{0, 0, 64, 64, kGreen},
        draw(0, 0, 32, 32, kBlue),
        {32, 0, 32, 32, kYellow, true, false},
        draw(36, 4, 8, 8, kWhite),
        {0, 32, 32, 32, kBlue, false, true},
        draw(4, 36, 8, 8, kWhite),
        {36, 36, 8, 24, kYellow, true, false}}},
      {"part of each tile, then part of one drawn",
       {{8, 8, 48, 48, kGreen}, draw(0, 0, 20, 20, kBlue), {40, 40, 8, 8, kYellow, true, false},
        draw(44, 12, 4, 4, kWhite)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto scene = [&] {
      GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
      Rect(0, 0, kW, kH, 0.5f, kRed);
      for (const Step& k : c.steps) {
        if (k.draw) {
          Rect(k.x, k.y, k.x + k.w, k.y + k.h, 0.5f, k.rgba);
          continue;
        }
        GXSetColorUpdate(k.color ? GX_TRUE : GX_FALSE);
        GXSetZMode(GX_TRUE, GX_LEQUAL, k.depth ? GX_TRUE : GX_FALSE);
        GXSetCopyClear(
            GXColor{static_cast<u8>(k.rgba >> 24), static_cast<u8>(k.rgba >> 16), static_cast<u8>(k.rgba >> 8), 255},
            GX_MAX_DEPTH);
        GXSetDispCopySrc(k.x, k.y, k.w, k.h);
        GXSetDispCopyDst(0, 0);
        GXCopyDisp(nullptr, GX_TRUE);
        GXSetColorUpdate(GX_TRUE);
        GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
      }
      GXSetZMode(GX_TRUE, GX_LEQUAL, GX_FALSE);
      if (c.reveal) Rect(0, 0, kW, kH, 0.75f, kMagenta);
      GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
      GXSetCopyClear(GXColor{0, 0, 0, 0}, GX_MAX_DEPTH);
      return IdleColorPlane();
    };
    const std::vector<u32> drawn = DrawnAlikeByEveryThreadCount(scene);
    u32 wrong = 0;
    for (u32 y = 0; y < kH; ++y) {
      for (u32 x = 0; x < kW; ++x) {
        u32 rgba = kRed;
        bool far = false;
        for (const Step& k : c.steps) {
          if (x < k.x || x >= k.x + k.w || y < k.y || y >= k.y + k.h) continue;
          if (k.color) rgba = k.rgba;
          if (k.depth) far = !k.draw;
        }
        if (far && c.reveal) rgba = kMagenta;
        wrong += (drawn[GXEfb::Offset(x, y)] & 0xFFFFFF) !=
                 GXPackRGBA(rgba >> 24, (rgba >> 16) & 0xFF, (rgba >> 8) & 0xFF, 0);
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
