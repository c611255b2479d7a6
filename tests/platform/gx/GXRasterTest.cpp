// Triangle set-up at its limits: triangles reaching far past the screen
// (edge functions beyond 32 bits, the guard band), vertices behind the eye
// and beyond the far plane, lines of every width at any angle, each
// primitive kind under each cull mode, perspective and flat w, textured
// planes, scissors cutting boxes; set up many triangles to a vector with
// AVX2 and AVX-512, one at a time without. The pixels and depths are
// checked against a checksum of the exact frame.
#include <sched.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/gx/GXRaster.h"
#include "platform/gx/GXTev.h"
#include "platform/gx/GXTexture.h"
#include "tests/platform/gx/GXDrawSupport.h"

namespace {

using GXRasterTest = GXDrawTest;

// The whole frame buffer's colours and depths.
u32 FrameHash() {
  HostGXWaitIdle();
  const GXEfb& efb = GXHostGpuState().efb;
  u32 hash = 2166136261u;
  for (u32 y = 0; y < GXEfb::kHeight; ++y) {
    for (u32 x = 0; x < GXEfb::kWidth; ++x) {
      hash = (hash ^ efb.Color(x, y)) * 16777619u;
      hash = (hash ^ efb.Depth(x, y)) * 16777619u;
    }
  }
  return hash;
}

TEST_F(GXRasterTest, SetUpLimitsGiveTheirExactPixels) {
  alignas(32) static u8 texels[8 * 8 * 4];
  u32 seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  const auto rnd = [&next](f32 lo, f32 hi) { return lo + (hi - lo) * static_cast<f32>(next() >> 8) / 16777216.0f; };
  for (u8& b : texels) b = static_cast<u8>(next() >> 13);
  const u32 sceneSeed = seed;
  GXTexObj obj;
  GXInitTexObj(&obj, texels, 8, 8, GX_TF_RGBA8, GX_REPEAT, GX_MIRROR, GX_FALSE);
  GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXSetNumTevStages(1);
  GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  const GXPrimitive kinds[] = {GX_TRIANGLES, GX_TRIANGLESTRIP, GX_TRIANGLEFAN, GX_QUADS, GX_LINES, GX_LINESTRIP};
  struct Case {
    bool perspective, textured;
    f32 left, top, width, height;  // viewport
    GXCullMode cull;
    u32 expected;
    u32 scissor[4] = {0, 0, 640, 480};  // left, top, width, height
  };
  const Case cases[] = {
      {false, false, 0, 0, 640, 480, GX_CULL_NONE, 0x1d335d28u},
      {true, true, 13.25f, 7.5f, 301.3f, 207.7f, GX_CULL_FRONT, 0x4f8d02bcu},
      {false, true, -3000, -2500, 7000, 6000, GX_CULL_BACK, 0x91e8c323u},
      {true, false, 100, 50, 37, 19, GX_CULL_NONE, 0xe12a4438u},
      {true, false, -3000, -2500, 7000, 6000, GX_CULL_FRONT, 0x86afbf58u},
      {false, false, 0, 0, 640, 480, GX_CULL_ALL, 0x32d215dbu},
      // Scissors that cut boxes on every side, and one that holds a view.
      {true, true, -40, -30, 720, 540, GX_CULL_NONE, 0xe0ba6ab6u, {97, 61, 203, 149}},
      {false, false, 0, 240, 320, 240, GX_CULL_BACK, 0x654478afu, {0, 240, 320, 240}},
  };
  // Set up sixteen triangles to a vector where the processor has AVX-512
  // (with sixteen lanes), eight where it has AVX2, and one at a time
  // without; shaded with every lane count it has.
  for (const u32 lanes : RasterLaneWidths()) {
    SetRasterLanes(lanes);
    seed = sceneSeed;
    for (const Case& c : cases) {
      ClearFrame();
      if (c.textured) {
        GXSetNumTexGens(1);
        GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
        GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
      } else {
        GXSetNumTexGens(0);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
        GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
      }
      GXClearVtxDesc();
      GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
      GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
      if (c.textured) GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
      GXSetViewport(c.left, c.top, c.width, c.height, 0, 1);
      GXSetScissor(c.scissor[0], c.scissor[1], c.scissor[2], c.scissor[3]);
      Mtx44 m;
      if (c.perspective) {
        C_MTXFrustum(m, 1, -1, -1.3f, 1.3f, 1, 100);
        GXSetProjection(m, GX_PERSPECTIVE);
      } else {
        C_MTXOrtho(m, 1, -1, -1, 1, 0, 10);
        GXSetProjection(m, GX_ORTHOGRAPHIC);
      }
      GXSetCullMode(c.cull);
      for (int prim = 0; prim < 40; ++prim) {
        GXSetLineWidth(static_cast<u8>(1 + next() % 255), GX_TO_ZERO);
        const GXPrimitive kind = kinds[prim % 6];
        const u32 n = kind == GX_QUADS ? 12 : 3 + next() % 10;
        // From a few pixels across to thousands of screens.
        const f32 sizes[] = {0.05f, 0.5f, 1.2f, 8.0f, 5000.0f};
        const f32 range = sizes[next() % 5];
        const f32 cx = rnd(-1, 1), cy = rnd(-1, 1);
        const bool flat = next() % 3 == 0;  // one depth: constant w
        const f32 flatZ = rnd(1.5f, 9.0f);
        GXBegin(kind, GX_VTXFMT0, static_cast<u16>(n));
        for (u32 i = 0; i < n; ++i) {
          // Depths reach behind the eye and past the far plane.
          const f32 z = flat ? flatZ : rnd(c.perspective ? -5.0f : -1.0f, c.perspective ? 120.0f : 11.0f);
          f32 x = cx + rnd(-range, range), y = cy + rnd(-range, range);
          if (c.perspective && z > 0) {
            x *= z;
            y *= z;
          }
          GXWriteF32x3(x, y, -z);
          GXWriteRGBA8(next() | 0x40);
          if (c.textured) {
            // Drawn in separate statements: the order in which a call's
            // arguments are evaluated differs between compilers.
            const f32 t = rnd(-3, 3);
            const f32 s = rnd(-3, 3);
            GXWriteF32x2(s, t);
          }
        }
        GXEnd();
      }
      EXPECT_EQ(FrameHash(), c.expected) << std::hex << FrameHash() << std::dec << " lanes " << lanes;
    }
  }
  SetRasterLanes(16);
}

// Long primitives of every kind, mostly small triangles with a few that
// reach off the screen or behind the eye (clipped amid the others), set up
// many to a vector where the processor allows: every lane count gives the
// pixels of four lanes, whose set-up takes one triangle at a time.
TEST_F(GXRasterTest, LongPrimitivesGiveTheSamePixelsWithEveryLaneCount) {
  alignas(32) static u8 texels[8 * 8 * 4];
  for (u32 i = 0; i < sizeof texels; ++i) texels[i] = static_cast<u8>(i * 37 + 11);
  GXTexObj obj;
  GXInitTexObj(&obj, texels, 8, 8, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, GX_FALSE);
  GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX1, GX_TEX_ST, GX_F32, 0);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXSetNumTevStages(1);
  GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  struct Case {
    GXPrimitive kind;
    GXCullMode cull;
    int texCoord;  // the coordinate the stage reads; -1: none
    bool flat;     // one depth: constant w
  };
  const Case cases[] = {
      {GX_TRIANGLES, GX_CULL_NONE, 0, false},    {GX_TRIANGLESTRIP, GX_CULL_BACK, -1, false},
      {GX_TRIANGLEFAN, GX_CULL_FRONT, 1, false}, {GX_QUADS, GX_CULL_NONE, -1, true},
      {GX_TRIANGLES, GX_CULL_BACK, 1, true},     {GX_TRIANGLESTRIP, GX_CULL_NONE, 0, true},
      {GX_TRIANGLEFAN, GX_CULL_NONE, -1, false}, {GX_QUADS, GX_CULL_FRONT, 0, false},
  };
  Mtx44 m;
  C_MTXFrustum(m, 1, -1, -1.3f, 1.3f, 1, 100);
  GXSetProjection(m, GX_PERSPECTIVE);
  GXSetViewport(0, 0, 640, 480, 0, 1);
  GXSetScissor(0, 0, 640, 480);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX1, GX_DIRECT);
  GXSetNumTexGens(2);
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
  GXSetTexCoordGen2(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
  for (const Case& c : cases) {
    if (c.texCoord >= 0) {
      GXSetTevOrder(GX_TEVSTAGE0, c.texCoord == 0 ? GX_TEXCOORD0 : GX_TEXCOORD1, GX_TEXMAP0, GX_COLOR0A0);
      GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
      GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
    } else {
      GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
      GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
      GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    }
    GXSetCullMode(c.cull);
    u32 fourLanes = 0;
    for (const u32 lanes : RasterLaneWidths()) {
      SetRasterLanes(lanes);
      ClearFrame();
      u32 seed = 2024;
      const auto rnd = [&seed](f32 lo, f32 hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<f32>(seed >> 8) / 16777216.0f;
      };
      for (int prim = 0; prim < 6; ++prim) {
        constexpr u16 kVertices = 160;  // a whole number of quads
        const f32 flatZ = rnd(2, 30);
        f32 x = rnd(-1, 1), y = rnd(-1, 1);
        GXBegin(c.kind, GX_VTXFMT0, kVertices);
        for (u32 i = 0; i < kVertices; ++i) {
          // Mostly steps of a few pixels; one in sixteen far away, one in
          // twenty behind the eye.
          const bool far = i % 16 == 5, behind = !c.flat && i % 20 == 7;
          const f32 step = far ? 3.0f : 0.03f;
          x = std::fmin(std::fmax(x + rnd(-step, step), -1.5f), 1.5f);
          y = std::fmin(std::fmax(y + rnd(-step, step), -1.5f), 1.5f);
          const f32 z = behind ? -2.0f : c.flat ? flatZ : rnd(2, 30);
          GXWriteF32x3(x * z, y * z, -z);
          seed = seed * 1664525u + 1013904223u;
          GXWriteRGBA8(seed | 0x40);
          const f32 s0 = rnd(-3, 3);
          const f32 t0 = rnd(-3, 3);
          GXWriteF32x2(s0, t0);
          const f32 s1 = rnd(-3, 3);
          const f32 t1 = rnd(-3, 3);
          GXWriteF32x2(s1, t1);
        }
        GXEnd();
      }
      const u32 hash = FrameHash();
      if (lanes == 4) fourLanes = hash;
      EXPECT_EQ(hash, fourLanes) << "kind " << c.kind << ", cull " << c.cull << ", lanes " << lanes;
    }
  }
  GXSetNumTexGens(0);
  SetRasterLanes(16);
}

// Thin triangles a few pixels across whose box holds pixel centres: those
// passing between the centres draw nothing, and their slightly wider twins
// exactly the centres they reach, with every lane count (the set-up that
// drops the empty ones runs where the processor has AVX2).
TEST_F(GXRasterTest, ThinTrianglesDrawExactlyTheCentresTheyReach) {
  struct Case {
    const char* name;
    PixelVertex a, b, c;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> none(5, "................");
  const u32 white = 0xFFFFFFFFu;
  const Case cases[] = {
      {"diagonal between centres",
       {0.25f, 0.25f, 0.5f, white},
       {10.75f, 3.75f, 0.5f, white},
       {10.875f, 3.75f, 0.5f, white},
       none},
      {"diagonal reaching two",
       {0.25f, 0.25f, 0.5f, white},
       {10.75f, 3.75f, 0.5f, white},
       {11.75f, 3.75f, 0.5f, white},
       {"................", "................", ".......#........", "..........#.....", "................"}},
      {"steep between centres",
       {1.0625f, 0.25f, 0.5f, white},
       {1.25f, 3.75f, 0.5f, white},
       {1.375f, 3.75f, 0.5f, white},
       none},
      {"steep reaching two",
       {1.0625f, 0.25f, 0.5f, white},
       {1.25f, 3.75f, 0.5f, white},
       {1.875f, 3.75f, 0.5f, white},
       {"................", "................", ".#..............", ".#..............", "................"}},
      {"sixteen across between centres",
       {0.25f, 1.25f, 0.5f, white},
       {15.75f, 1.75f, 0.5f, white},
       {15.75f, 1.734375f, 0.5f, white},
       none},
      {"sixteen across reaching two",
       {0.25f, 1.25f, 0.5f, white},
       {15.75f, 1.75f, 0.5f, white},
       {15.75f, 1.875f, 0.5f, white},
       {"................", "......##........", "................", "................", "................"}},
  };
  for (const u32 lanes : RasterLaneWidths()) {
    SetRasterLanes(lanes);
    for (const Case& c : cases) {
      ClearFrame();
      Draw(GX_TRIANGLES, {c.a, c.b, c.c});
      EXPECT_EQ(Coverage(16, 5), c.expected) << c.name << ", lanes " << lanes;
    }
  }
  SetRasterLanes(16);
}

// What was sent before a breakpoint is set up and drawn while the processor
// waits there for the game's answer: two views of a split screen, each
// cleared and then drawn by a primitive long enough for its vertex runs to
// wait for the flush. Whoever then waits for the processor finds the views
// drawn and nothing after the breakpoint, with every thread count; let go,
// the processor draws the rest.
TEST_F(GXRasterTest, DrawingBeforeABreakpointIsDoneWhileTheProcessorWaitsThere) {
  constexpr u32 kViewW = kW / 2;
  constexpr u32 kRows = 40;  // quads of each view: 160 vertices
  const u32 viewColour[2] = {0xC03020FF, 0x20C030FF};
  constexpr u32 kLater = 0x2030C0FF;
  const auto expected = [](u32 rgba) { return rgba >> 8; };
  const u32 counts[] = {1, kThreadCounts[0], kThreadCounts[1], kThreadCounts[2], kThreadCounts[3]};
  for (const u32 threads : counts) {
    HostGXSetRasterThreads(threads);
    ClearFrame();
    GXSetCopyClear({0, 0, 0, 0}, GX_MAX_DEPTH);
    for (u32 view = 0; view < 2; ++view) {
      GXSetDispCopySrc(static_cast<u16>(view * kViewW), 0, kViewW, kH);
      GXCopyDisp(nullptr, GX_TRUE);
      GXBegin(GX_QUADS, GX_VTXFMT0, kRows * 4);
      const f32 x0 = static_cast<f32>(view * kViewW), x1 = x0 + kViewW;
      for (u32 row = 0; row < kRows; ++row) {
        const f32 y0 = static_cast<f32>(row * kH) / kRows, y1 = static_cast<f32>((row + 1) * kH) / kRows;
        for (const PixelVertex& v : {PixelVertex{x0, y0, 0.5f, viewColour[view]},
                                     {x1, y0, 0.5f, viewColour[view]},
                                     {x1, y1, 0.5f, viewColour[view]},
                                     {x0, y1, 0.5f, viewColour[view]}}) {
          Send(v);
        }
      }
      GXEnd();
    }
    GXEnableBreakPt(WritePtr());
    Rect(8, 8, 56, 16, 0.25f, kLater);
    GXFlush();

    HostGXWaitIdle();
    ASSERT_TRUE(HostGXStoppedAtBreakPt()) << threads << " threads";
    for (u32 view = 0; view < 2; ++view) {
      for (const u32 y : {0u, 12u, kH - 1}) {
        for (const u32 x : {view * kViewW, view * kViewW + 10, view * kViewW + kViewW - 1}) {
          EXPECT_EQ(Rgb(x, y), expected(viewColour[view])) << threads << " threads, (" << x << ", " << y << ")";
        }
      }
    }
    GXDisableBreakPt();
    EXPECT_EQ(Rgb(20, 12), expected(kLater)) << threads << " threads";
    EXPECT_EQ(Rgb(40, 12), expected(kLater)) << threads << " threads";
  }
}

// In step, the processor let go past a breakpoint has read the primitives
// before the next one when its releaser goes on, though it draws them while
// it waits there: a game that then rewrites the vertex array they were
// drawn from changes nothing of the picture.
TEST_F(GXRasterTest, InStepPrimitivesBeforeTheNextBreakpointAreReadBeforeTheReleaserGoesOn) {
  constexpr u32 kRows = 40;  // quads: 160 vertices, their runs kept for the flush
  std::vector<f32> positions;
  for (u32 row = 0; row <= kRows; ++row) {
    for (const f32 x : {0.0f, static_cast<f32>(kW)}) {
      positions.insert(positions.end(), {x, static_cast<f32>(row * kH) / kRows, -0.5f});
    }
  }
  GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
  GXSetArray(GX_VA_POS, positions.data(), 3 * sizeof(f32));
  constexpr u32 kColour = 0xC08040FF;
  const u32 counts[] = {1, kThreadCounts[0], kThreadCounts[3]};
  for (const u32 threads : counts) {
    HostGXSetRasterThreads(threads);
    ClearFrame();
    HostGXSetInStep(true);
    GXEnableBreakPt(WritePtr());
    GXBegin(GX_QUADS, GX_VTXFMT0, kRows * 4);
    for (u32 row = 0; row < kRows; ++row) {
      for (const u32 corner : {0u, 1u, 3u, 2u}) {
        GXWriteIndex16(static_cast<u16>(2 * row + corner));
        GXWriteRGBA8(kColour);
      }
    }
    GXEnd();
    void* const next = WritePtr();
    GXFlush();
    GXEnableBreakPt(next);
    // The array moved off the screen once the releaser goes on.
    const std::vector<f32> drawn = positions;
    for (u32 i = 1; i < positions.size(); i += 3) positions[i] += 1000.0f;
    EXPECT_TRUE(HostGXStoppedAtBreakPt());
    GXDisableBreakPt();
    HostGXSetInStep(false);
    for (const u32 y : {0u, kH / 2, kH - 1}) {
      EXPECT_EQ(Rgb(kW / 2, y), kColour >> 8) << threads << " threads, line " << y;
    }
    positions = drawn;
  }
  DirectColored();
}

// ---- Drawing thread count -------------------------------------------------

TEST(GXRasterThreadsTest, ThreadCountsAreWholeNumbersWithinTheLimit) {
  struct Case {
    const char* text;
    u32 count;  // 0: refused
  };
  const Case cases[] = {
      {"1", 1},  {"3", 3},  {"256", 256}, {"0", 0}, {"257", 0}, {"-2", 0},         {"+2", 0},
      {" 2", 0}, {"2 ", 0}, {"2x", 0},    {"", 0},  {"0x4", 0}, {"4294967300", 0}, {"99999999999999999999", 0}};
  for (const Case& c : cases) {
    u32 count = 77;
    EXPECT_EQ(HostGXParseRasterThreads(c.text, &count), c.count != 0) << '"' << c.text << '"';
    EXPECT_EQ(count, c.count != 0 ? c.count : 77u) << '"' << c.text << '"';
  }
  EXPECT_FALSE(HostGXParseRasterThreads(nullptr, nullptr));
}

TEST(GXRasterThreadsTest, TheDefaultIsTheVariableElseTheCoresTheProcessMayUse) {
  // Affinity is per thread: a thread of our own pinned to one core, then
  // to two when the process may use two.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(HostGXAffinityCores(), static_cast<u32>(CPU_COUNT(&allowed)));
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  }
  const char* saved = std::getenv("ZM_GX_THREADS");
  const std::string savedValue = saved != nullptr ? saved : "";
  struct Case {
    const char* variable;  // null: unset
    u32 pinned;            // cores the thread is pinned to
    u32 expected;          // 0: the pinned count
    bool reported;
  };
  const Case cases[] = {{nullptr, 1, 0, false}, {nullptr, 2, 0, false}, {"5", 1, 5, false},
                        {"0", 1, 0, true},      {"many", 2, 0, true},   {"300", 1, 0, true}};
  for (const Case& c : cases) {
    if (c.pinned > cpus.size()) continue;
    if (c.variable != nullptr) {
      setenv("ZM_GX_THREADS", c.variable, 1);
    } else {
      unsetenv("ZM_GX_THREADS");
    }
    u32 cores = 0, threads = 0;
    testing::internal::CaptureStderr();
    std::thread([&] {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (u32 i = 0; i < c.pinned; ++i) CPU_SET(cpus[i], &set);
      if (sched_setaffinity(0, sizeof set, &set) != 0) return;
      cores = HostGXAffinityCores();
      threads = HostGXDefaultRasterThreads();
    }).join();
    const std::string report = testing::internal::GetCapturedStderr();
    const std::string what =
        std::string(c.variable != nullptr ? c.variable : "unset") + ", pinned to " + std::to_string(c.pinned);
    EXPECT_EQ(cores, c.pinned) << what;
    EXPECT_EQ(threads, c.expected != 0 ? c.expected : c.pinned) << what;
    EXPECT_EQ(report.find("ZM_GX_THREADS") != std::string::npos, c.reported) << what << ": " << report;
  }
  if (saved != nullptr) {
    setenv("ZM_GX_THREADS", savedValue.c_str(), 1);
  } else {
    unsetenv("ZM_GX_THREADS");
  }
}

TEST(GXRasterThreadsTest, LineBandsRunEachExactlyOnceWhateverTheThreads) {
  // Bands go first to the threads owning their lines and are taken over by
  // idle threads: every band still runs once, also with fewer bands than
  // threads, bands reaching below the frame and a single band.
  struct Case {
    u32 total, top, linesEach;
  };
  const Case cases[] = {{1, 0, 16},  {2, 470, 16}, {30, 0, 16},  {25, 6, 32},
                        {7, 0, 200}, {64, 100, 1}, {3, 520, 16}, {0, 0, 16}};
  static std::atomic<u32> runs[64];
  for (u32 threads : {1u, 2u, 3u, 4u, 8u}) {
    HostGXSetRasterThreads(threads);
    for (const Case& c : cases) {
      for (auto& n : runs) n.store(0);
      GXRasterParallelLines(
          c.total, c.top, c.linesEach, [](void*, u32 band) { runs[band].fetch_add(1); }, nullptr);
      for (u32 band = 0; band < 64; ++band) {
        EXPECT_EQ(runs[band].load(), band < c.total ? 1u : 0u)
            << "band " << band << " of " << c.total << " from line " << c.top << ", threads " << threads;
      }
    }
  }
  HostGXSetRasterThreads(0);
}

}  // namespace
