// The pixel pipeline: fill rule, culling, depth compare and write (before
// and after the alpha compare), alpha compare, blending, fog and scissor.
#include "tests/platform/gx/GXDrawSupport.h"
#include "tests/platform/gx/GXGolden.h"

namespace {

using GXPixelTest = GXDrawTest;

// Sets one piece of pixel state at a time, draws simple shapes, and reads back the colour and
// depth they leave. The table tests walk through cases of a setting and its expected result,
// clearing the frame before a case so that what is read comes from that case alone. State set by a
// GXSet call stays in force for the draws after it, so it has to be set before the shape it should
// affect. The fog and lit tests bring their own projection, and the lit one compares a whole
// region with a stored picture instead of sampling single pixels.
TEST_F(GXPixelTest, TrianglesSharingAnEdgeCoverEachPixelOnce) {
  // Additive blending shows a pixel drawn twice; the diagonal runs through
  // pixel centres.
  GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_NOOP);
  // One draw over black gives 0x10 per channel, a pixel drawn twice would read 0x202020 and a
  // missed one 0. The value is far below saturation, so the sum stays exact.
  const u32 c = 0x101010FF;
  // The shared edge runs from (8, 0) to (0, 8). The centre of pixel (3, 4) is (3.5, 4.5), which
  // sums to 8 and so lies exactly on it; the fill rule must give it to just one triangle.
  Draw(GX_TRIANGLES, {{0, 0, 0, c}, {8, 0, 0, c}, {0, 8, 0, c}, {8, 0, 0, c}, {8, 8, 0, c}, {0, 8, 0, c}});
  // Reads two pixels past the square to the right and below, to catch an edge at 8 that spills
  // over.
  for (u32 y = 0; y < 10; ++y)
    for (u32 x = 0; x < 10; ++x) EXPECT_EQ(Rgb(x, y), x < 8 && y < 8 ? 0x101010u : 0u) << x << "," << y;
}

TEST_F(GXPixelTest, CullModesRemoveFacesByScreenWinding) {
  // Clockwise on the screen (y down) is what GX calls front. The 3-D
  // engine's front faces run counter-clockwise, so they survive the
  // renderer's default "cull front".
  const std::vector<PixelVertex> clockwise = {{0, 0, 0, 0xFF0000FF}, {8, 0, 0, 0xFF0000FF}, {0, 8, 0, 0xFF0000FF}};
  // The same corners with the last two swapped: equal coverage, opposite winding.
  const std::vector<PixelVertex> counter = {{0, 0, 0, 0xFF0000FF}, {0, 8, 0, 0xFF0000FF}, {8, 0, 0, 0xFF0000FF}};
  struct Case {
    GXCullMode mode;
    bool clockwiseDrawn, counterDrawn;
  };
  for (const Case& c : {Case{GX_CULL_NONE, true, true}, Case{GX_CULL_FRONT, false, true},
                        Case{GX_CULL_BACK, true, false}, Case{GX_CULL_ALL, false, false}}) {
    GXSetCullMode(c.mode);
    ClearFrame();
    Draw(GX_TRIANGLES, clockwise);
    EXPECT_EQ(Rgb(1, 1) != 0, c.clockwiseDrawn) << "mode " << c.mode;
    ClearFrame();
    Draw(GX_TRIANGLES, counter);
    EXPECT_EQ(Rgb(1, 1) != 0, c.counterDrawn) << "mode " << c.mode;
    // Lines are never culled.
    ClearFrame();
    // At y 2.5 the line passes through the centres of pixel row 2, where (1, 2) is read.
    Draw(GX_LINES, {{0, 2.5f, 0, 0xFF0000FF}, {8, 2.5f, 0, 0xFF0000FF}});
    EXPECT_NE(Rgb(1, 2), 0u) << "mode " << c.mode;
  }
}

TEST_F(GXPixelTest, DepthCompareAndWriteTable) {
  struct Case {
    GXCompare func;
    // Whether a second rectangle at depth 0.25, 0.5 or 0.75 passes against a stored 0.5.
    bool nearerDrawn, equalDrawn, fartherDrawn;
  };
  // The incoming depth is the left operand and smaller is nearer, so GX_LESS passes 0.25 but not
  // 0.5 or 0.75.
  const Case cases[] = {
      {GX_NEVER, false, false, false}, {GX_LESS, true, false, false},    {GX_EQUAL, false, true, false},
      {GX_LEQUAL, true, true, false},  {GX_GREATER, false, false, true}, {GX_NEQUAL, true, false, true},
      {GX_GEQUAL, false, true, true},  {GX_ALWAYS, true, true, true},
  };
  for (const Case& c : cases) {
    for (bool update : {false, true}) {
      const f32 depths[3] = {0.25f, 0.5f, 0.75f};
      const bool drawn[3] = {c.nearerDrawn, c.equalDrawn, c.fartherDrawn};
      for (int k = 0; k < 3; ++k) {
        ClearFrame();
        // GX_ALWAYS with writing on puts down blue at 0.5 whatever compare the previous pass left
        // set.
        GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
        Rect(0, 0, 4, 4, 0.5f, 0x0000FFFF);
        GXSetZMode(GX_TRUE, c.func, update);
        Rect(0, 0, 4, 4, depths[k], 0xFF0000FF);
        SCOPED_TRACE(testing::Message() << "func " << c.func << " update " << update << " depth " << depths[k]);
        EXPECT_EQ(Rgb(1, 1), drawn[k] ? 0xFF0000u : 0x0000FFu);
        // The new depth is expected only when the pixel passed and writing is on. GX_LESS at 0.25
        // without update turns the pixel red yet leaves 0.5 stored. The tolerance of one below
        // takes up float rounding.
        const u32 expectedDepth = static_cast<u32>((drawn[k] && update ? depths[k] : 0.5f) * GX_MAX_DEPTH + 0.5f);
        EXPECT_NEAR(static_cast<f64>(DepthAt(1, 1)), expectedDepth, 1.0);
      }
    }
  }
  // Compare off: always drawn, depth never written.
  ClearFrame();
  // GX_NEVER and a depth write are asked for on purpose: if either still counted with the compare
  // off, the pixel would stay black or the depth would leave its cleared value.
  GXSetZMode(GX_FALSE, GX_NEVER, GX_TRUE);
  Rect(0, 0, 4, 4, 0.5f, 0xFF0000FF);
  EXPECT_EQ(Rgb(1, 1), 0xFF0000u);
  EXPECT_EQ(DepthAt(1, 1), GX_MAX_DEPTH);
}

TEST_F(GXPixelTest, AlphaCompareTable) {
  struct Case {
    GXCompare comp0;
    u8 ref0;
    u32 op;
    GXCompare comp1;
    u8 ref1;
    bool passes;  // for alpha 0x80
  };
  // The references sit right beside the alpha: 0x80 >= 0x80 and 0x80 < 0x81 passes, while lowering
  // the second reference to 0x80 fails. In the last row both compares are false, which xnor turns
  // into a pass.
  const Case cases[] = {
      {GX_ALWAYS, 0, 0, GX_ALWAYS, 0, true},      {GX_NEVER, 0, 0, GX_ALWAYS, 0, false},
      {GX_GREATER, 0x7F, 0, GX_ALWAYS, 0, true},  {GX_GREATER, 0x80, 0, GX_ALWAYS, 0, false},
      {GX_GEQUAL, 0x80, 0, GX_LESS, 0x81, true},  {GX_GEQUAL, 0x80, 0, GX_LESS, 0x80, false},
      {GX_EQUAL, 0x80, 0, GX_ALWAYS, 0, true},    {GX_NEQUAL, 0x80, 0, GX_ALWAYS, 0, false},
      {GX_LESS, 0x10, 1, GX_GREATER, 0x70, true},                                          // or
      {GX_LESS, 0x10, 1, GX_LEQUAL, 0x70, false}, {GX_ALWAYS, 0, 2, GX_ALWAYS, 0, false},  // xor
      {GX_NEVER, 0, 3, GX_NEVER, 0, true},                                                 // xnor
  };
  for (const Case& c : cases) {
    ClearFrame();
    GXSetAlphaCompare(c.comp0, c.ref0, static_cast<GXAlphaOp>(c.op), c.comp1, c.ref1);
    Rect(0, 0, 4, 4, 0.5f, 0xFF000080);
    EXPECT_EQ(Rgb(1, 1) != 0, c.passes) << c.comp0 << " " << int(c.ref0) << " op " << c.op << " " << c.comp1 << " "
                                        << int(c.ref1);
  }
}

TEST_F(GXPixelTest, DepthCompareBeforeTexturingWritesDepthForAlphaKilledPixels) {
  // A pixel the alpha compare kills: compared before texturing it still
  // tests and writes depth; compared after, it does neither.
  for (bool before : {true, false}) {
    ClearFrame();
    // With GX_LEQUAL the second rectangle at 0.5 fails against a stored 0.25 but passes against
    // the cleared depth, so its colour shows whether the killed pixel wrote depth.
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    GXSetZCompLoc(before);
    GXSetAlphaCompare(GX_GREATER, 0x80, GX_AOP_AND, GX_ALWAYS, 0);
    Rect(0, 0, 4, 4, 0.25f, 0xFF000010);  // killed
    EXPECT_EQ(Rgb(1, 1), 0u);
    EXPECT_EQ(DepthAt(1, 1), before ? static_cast<u32>(0.25f * GX_MAX_DEPTH + 0.5f) : GX_MAX_DEPTH);
    Rect(0, 0, 4, 4, 0.5f, 0x00FF00FF);  // behind the killed pixel's depth
    EXPECT_EQ(Rgb(1, 1), before ? 0u : 0x00FF00u) << "before " << before;
  }
}

TEST_F(GXPixelTest, BlendFactorTable) {
  // Destination (60, 120, 200), alpha read as 255; source (100, 50, 250) alpha 64.
  struct Case {
    GXBlendFactor src, dst;
    u32 rgb;
  };
  // Factors are in 255ths; adding 127 rounds to nearest and the result saturates. Red for source
  // alpha is (100 * 64 + 60 * 191 + 127) / 255 = 70; blue for ONE, ONE is 450, held at 255.
  auto mix = [](u32 s, u32 sf, u32 d, u32 df) { return std::min<u32>(255, (s * sf + d * df + 127) / 255); };
  // Applies f to the red, green and blue pairs of source and destination and packs the results as
  // 0xRRGGBB.
  auto rgb = [&](auto f) { return (f(100u, 60u) << 16) | (f(50u, 120u) << 8) | f(250u, 200u); };
  const Case cases[] = {
      {GX_BL_ONE, GX_BL_ZERO, 0x6432FA},
      {GX_BL_ZERO, GX_BL_ONE, 0x3C78C8},
      {GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, rgb([&](u32 s, u32 d) { return mix(s, 64, d, 191); })},
      // 2 and 3: destination colour on the source side, source colour on the destination side.
      {GX_BL_DSTCLR, GX_BL_ZERO, rgb([&](u32 s, u32 d) { return mix(s, d, d, 0); })},
      {GX_BL_ZERO, GX_BL_SRCCLR, rgb([&](u32 s, u32 d) { return mix(s, 0, d, s); })},
      {GX_BL_INVDSTCLR, GX_BL_INVSRCCLR, rgb([&](u32 s, u32 d) { return mix(s, 255 - d, d, 255 - s); })},
      {GX_BL_DSTALPHA, GX_BL_INVDSTALPHA, 0x6432FA},
      {GX_BL_ONE, GX_BL_ONE, rgb([&](u32 s, u32 d) { return mix(s, 255, d, 255); })},
  };
  for (const Case& c : cases) {
    ClearFrame();
    // Blending is off here so that the destination colour lands unchanged, not mixed by the
    // previous case's factors.
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
    Rect(0, 0, 4, 4, 0.5f, 0x3C78C8FF);
    GXSetBlendMode(GX_BM_BLEND, c.src, c.dst, GX_LO_NOOP);
    Rect(0, 0, 4, 4, 0.5f, 0x6432FA40);
    EXPECT_EQ(Rgb(1, 1), c.rgb) << "factors " << c.src << ", " << c.dst;
  }
}

TEST_F(GXPixelTest, LinearFogUsesEyeDistanceFromThePerspectiveProjection) {
  Mtx44 m;
  // At distance d this frustum reaches d to either side of the axis, so quads with corners at plus
  // and minus d fill the view at any distance tested.
  C_MTXFrustum(m, 1, -1, -1, 1, 1, 100);
  GXSetProjection(m, GX_PERSPECTIVE);
  GXSetViewport(0, 0, 64, 64, 0, 1);
  GXSetFog(GX_FOG_LIN, 10.0f, 30.0f, 1.0f, 100.0f, {0, 0, 250, 0});
  // Eye distances: before the start, a quarter of the way, past the end.
  struct Case {
    f32 distance;
    u32 rgb;
  };
  // At 15 the fog is (15 - 10) / (30 - 10) = 0.25: red 200 * 0.75 = 150, green 75, blue 250 * 0.25
  // = 62.5. That half is why a channel may be off by one.
  for (const Case& c : {Case{5, 0xC86400}, Case{15, 0x964B3F}, Case{40, 0x0000FA}}) {
    ClearFrame();
    const f32 d = c.distance;
    Draw(GX_QUADS, {{-d, d, d, 0xC86400FF}, {d, d, d, 0xC86400FF}, {d, -d, d, 0xC86400FF}, {-d, -d, d, 0xC86400FF}});
    const u32 got = Rgb(32, 32);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((c.rgb >> shift) & 0xFF), 1)
          << "distance " << d << std::hex << " got " << got;
  }
}

TEST_F(GXPixelTest, ScissorAndUpdateMasksLimitWrites) {
  // Left 2, top 3, width 4, height 2: columns 2 to 5 of rows 3 and 4 stay open.
  GXSetScissor(2, 3, 4, 2);
  Rect(0, 0, 16, 16, 0.5f, 0xFFFFFFFF);
  const auto cov = Coverage(8, 8);
  EXPECT_EQ(cov, (std::vector<std::string>{"........", "........", "........", "..####..", "..####..", "........",
                                           "........", "........"}));
  // Pixel (1, 1), read below, lies outside the small box; with that box still set its depth would
  // not be written.
  GXSetScissor(0, 0, 640, 480);
  ClearFrame();
  GXSetColorUpdate(GX_FALSE);
  Rect(0, 0, 4, 4, 0.5f, 0xFFFFFFFF);
  EXPECT_EQ(Rgb(1, 1), 0u);
  EXPECT_NE(DepthAt(1, 1), GX_MAX_DEPTH) << "depth is still written";
}

TEST_F(GXPixelTest, GoldenLitDepthTestedPair) {
  // Two intersecting coloured triangles lit by a point light: the exact
  // pixels of the 16 x 16 region, as its golden picture holds them.
  Mtx44 m;
  C_MTXFrustum(m, 1, -1, -1, 1, 1, 50);
  GXSetProjection(m, GX_PERSPECTIVE);
  GXSetViewport(0, 0, 16, 16, 0, 1);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  // From here a vertex is exactly position, normal and colour, and the write loop below must send
  // them in that order.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXLightObj light{};
  GXInitLightColor(&light, {255, 255, 255, 255});
  GXInitLightPos(&light, 0, 0, 0);
  // Brightness falls with distance as 1 / (0.5 + 0.05 * d), which is 1 at distance 10; the angle
  // terms are constant.
  GXInitLightAttn(&light, 1, 0, 0, 0.5f, 0.05f, 0);
  GXLoadLightObjImm(&light, GX_LIGHT0);
  GXSetChanAmbColor(GX_COLOR0A0, {40, 40, 40, 255});
  // Ambient comes from the register and material from the vertex colour, so the triangles keep
  // their own hues under the white light.
  GXSetChanCtrl(GX_COLOR0A0, GX_ENABLE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT0, GX_DF_CLAMP, GX_AF_SPOT);
  struct V {
    f32 x, y, z;
    u32 rgba;
  };
  // The depth ranges overlap, 5 to 9 and 4 to 8, so the depth compare decides pixel by pixel which
  // triangle shows.
  const V tris[6] = {{-4, -4, -5, 0xFF4020FF}, {4, -4, -5, 0xFF4020FF}, {0, 4, -9, 0x20FF40FF},
                     {-4, 3, -8, 0x2040FFFF},  {4, 3, -4, 0xFFFFFFFF},  {0, -4, -7, 0x2040FFFF}};
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 6);
  for (const V& v : tris) {
    GXWriteF32x3(v.x, v.y, v.z);
    GXWriteF32x3(0, 0, 1);
    GXWriteRGBA8(v.rgba);
  }
  GXEnd();
  const RefImage frame = RefReadFrame(16, 16);
  u32 drawn = 0;
  for (const u32 c : frame.color) drawn += (c & 0xFFFFFF) != 0;
  // More than 80 of the 256 pixels must be non-black, so a nearly empty frame fails even if the
  // golden picture were equally empty.
  EXPECT_GT(drawn, 80u);
  ExpectMatchesGolden("lit_depth_tested_pair", frame);
}

}  // namespace
