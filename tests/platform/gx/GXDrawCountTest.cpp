// The processor's draw counts on scenes worked out by hand, with every lane
// width and drawing thread count: triangles sent, pixels rasterised and
// pixels written; a primitive the alpha test rejects whole by its constant
// alpha is not rasterised; with counting off nothing is counted.
//
// The triangle (0, 0), (20, 0), (0, 10) in pixel space covers the pixel
// centres (x + 0.5, y + 0.5) with x + 2y < 18.5 (no centre on an edge):
// 19 - 2y pixels in row y, 100 in rows 0 to 9, its area.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gx/GXTev.h"
#include "platform/gx/GXTexture.h"
#include "tests/platform/gx/GXDrawSupport.h"

namespace {

class GXDrawCountTest : public GXDrawTest {
 protected:
  void TearDown() override {
    HostGXSetDrawCounting(false);
    HostGXResetDrawCounts();
    HostGXSetRasterThreads(0);
    SetRasterLanes(16);
    GXDrawTest::TearDown();
  }

  static void Triangle(f32 z, u32 rgba) { Draw(GX_TRIANGLES, {{0, 0, z, rgba}, {20, 0, z, rgba}, {0, 10, z, rgba}}); }

  // The triangle textured with an opaque white 4 x 4 map, bilinear and
  // repeating (the batched sampler's path), modulated by the vertex colour.
  static void TexturedTriangle(f32 z) {
    alignas(32) static u8 white[4 * 4 * 4];
    std::memset(white, 0xFF, sizeof white);
    static GXTexObj obj;
    GXInitTexObj(&obj, white, 4, 4, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, GX_FALSE);
    GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetNumTexGens(1);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    const f32 corners[3][2] = {{0, 0}, {20, 0}, {0, 10}};
    for (const auto& c : corners) {
      GXWriteF32x3(c[0], c[1], -z);
      GXWriteRGBA8(0xFFFFFFFF);
      GXWriteF32x2(c[0] / 4, c[1] / 4);
    }
    GXEnd();
  }

  // The untextured stage back, for the cases after a textured one.
  static void Untextured() {
    DirectColored();
    GXSetNumTexGens(0);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
  }
};

TEST_F(GXDrawCountTest, CountsTheTrianglesAndPixelsOfSmallScenesWorkedOutByHand) {
  struct Case {
    const char* name;
    std::function<void()> draw;
    u64 triangles, rasterised, written;
  };
  const Case cases[] = {
      {"an opaque triangle of area 100", [] { Triangle(0.5f, 0xFF0000FF); }, 1, 100, 100},
      {"the triangle again behind it: rasterised, failing the depth test",
       [] {
         GXSetZMode(GX_TRUE, GX_LESS, GX_TRUE);
         Triangle(0.5f, 0xFF0000FF);
         Triangle(0.75f, 0x00FF00FF);
       },
       2, 200, 100},
      {"a blended 8 x 8 quad (two triangles)",
       [] {
         GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
         Rect(32, 32, 40, 40, 0.5f, 0x00FF0080);
       },
       2, 64, 64},
      {"the triangle cut by a 10 x 5 scissor: ten pixels in each of rows 0 to 4",
       [] {
         GXSetScissor(0, 0, 10, 5);
         Triangle(0.5f, 0xFF0000FF);
       },
       1, 50, 50},
      {"the triangle with alpha 255 through an alpha test of alpha > 0",
       [] {
         GXSetAlphaCompare(GX_GREATER, 0, GX_AOP_AND, GX_ALWAYS, 0);
         GXSetZCompLoc(GX_FALSE);
         Triangle(0.5f, 0xFF0000FF);
       },
       1, 100, 100},
      {"the triangle with alpha 0 at every corner through that test: not rasterised",
       [] {
         GXSetAlphaCompare(GX_GREATER, 0, GX_AOP_AND, GX_ALWAYS, 0);
         GXSetZCompLoc(GX_FALSE);
         Triangle(0.5f, 0xFF000000);
       },
       1, 0, 0},
      {"the same with depth compared before texturing: its depth is written, so it is drawn",
       [] {
         GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
         GXSetAlphaCompare(GX_GREATER, 0, GX_AOP_AND, GX_ALWAYS, 0);
         GXSetZCompLoc(GX_TRUE);
         Triangle(0.5f, 0xFF000000);
       },
       1, 100, 0},
      {"a textured triangle in front of the untextured one",
       [] {
         GXSetZMode(GX_TRUE, GX_LESS, GX_TRUE);
         Triangle(0.75f, 0xFF0000FF);
         TexturedTriangle(0.5f);
         Untextured();
       },
       2, 200, 200},
      {"a textured triangle behind it",
       [] {
         GXSetZMode(GX_TRUE, GX_LESS, GX_TRUE);
         Triangle(0.5f, 0xFF0000FF);
         TexturedTriangle(0.75f);
         Untextured();
       },
       2, 200, 100},
      {"a grid of 16 x 8 one-pixel quads in one primitive (set up in runs by several threads)",
       [] {
         GXBegin(GX_QUADS, GX_VTXFMT0, 16 * 8 * 4);
         for (int y = 0; y < 8; ++y) {
           for (int x = 0; x < 16; ++x) {
             const f32 corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
             for (const auto& c : corners) Send({f32(x) + c[0], f32(y) + c[1], 0.5f, 0xFFFFFFFF});
           }
         }
         GXEnd();
       },
       256, 128, 128},
  };
  for (const u32 lanes : RasterLaneWidths()) {
    for (const u32 threads : {1u, 2u, 0u}) {
      SetRasterLanes(lanes);
      HostGXSetRasterThreads(threads);
      HostGXSetRasterEarlyRuns(true);
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", lanes " + std::to_string(lanes) + ", threads " + std::to_string(threads));
        ClearFrame();
        GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
        GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
        GXSetZCompLoc(GX_TRUE);
        GXSetScissor(0, 0, kW, kH);
        HostGXWaitIdle();
        HostGXResetDrawCounts();
        HostGXSetDrawCounting(true);
        c.draw();
        HostGXWaitIdle();
        HostGXSetDrawCounting(false);
        const HostGXDrawCounts counts = HostGXGetDrawCounts();
        EXPECT_EQ(counts.triangles, c.triangles);
        EXPECT_EQ(counts.pixelsRasterised, c.rasterised);
        EXPECT_EQ(counts.pixelsWritten, c.written);
      }
      HostGXSetRasterEarlyRuns(false);
    }
  }
}

TEST_F(GXDrawCountTest, NothingIsCountedWhileCountingIsOff) {
  HostGXResetDrawCounts();
  Triangle(0.5f, 0xFF0000FF);
  HostGXWaitIdle();
  const HostGXDrawCounts counts = HostGXGetDrawCounts();
  EXPECT_EQ(counts.triangles, 0u);
  EXPECT_EQ(counts.pixelsRasterised, 0u);
  EXPECT_EQ(counts.pixelsWritten, 0u);
  // The triangle was drawn all the same.
  EXPECT_EQ(Rgb(1, 1), 0xFF0000u);
}

// The alpha a program makes of a constant rasterised alpha: the stages'
// sums where no texture alpha reaches the result, unknown where one does.
TEST(GXTevConstantAlphaTest, FollowsTheStagesWhereNoTextureAlphaReachesTheResult) {
  GXTevProgram p;
  p.numStages = 1;
  GXTevStageSetup& st = p.stages[0].setup;
  for (int r = 0; r < 4; ++r)
    for (int ch = 0; ch < 4; ++ch) p.regs[r][ch] = 0;
  u32 alpha = 999;
  // The rasterised alpha passed on.
  EXPECT_TRUE(GXTevConstantAlpha(p, 77, &alpha));
  EXPECT_EQ(alpha, 77u);
  // Texture x rasterised: unknown, unless the rasterised alpha is 0.
  st.map = GX_TEXMAP0;
  st.coord = GX_TEXCOORD0;
  p.maps[0].texture = std::make_shared<GXDecodedTexture>();
  st.alphaIn[0] = GX_CA_ZERO;
  st.alphaIn[1] = GX_CA_TEXA;
  st.alphaIn[2] = GX_CA_RASA;
  st.alphaIn[3] = GX_CA_ZERO;
  EXPECT_FALSE(GXTevConstantAlpha(p, 200, &alpha));
  EXPECT_TRUE(GXTevConstantAlpha(p, 0, &alpha));
  EXPECT_EQ(alpha, 0u);
  // The texture's alpha alone: unknown whatever the rasterised alpha.
  st.alphaIn[1] = GX_CA_ZERO;
  st.alphaIn[2] = GX_CA_ZERO;
  st.alphaIn[3] = GX_CA_TEXA;
  EXPECT_FALSE(GXTevConstantAlpha(p, 0, &alpha));
  // A constant, scaled by 2 and clamped.
  st.alphaIn[3] = GX_CA_KONST;
  p.stages[0].konst[3] = 100;
  st.alphaScale = GX_CS_SCALE_2;
  EXPECT_TRUE(GXTevConstantAlpha(p, 0, &alpha));
  EXPECT_EQ(alpha, 200u);
  p.stages[0].konst[3] = 200;
  EXPECT_TRUE(GXTevConstantAlpha(p, 0, &alpha));
  EXPECT_EQ(alpha, 255u);
}

}  // namespace
