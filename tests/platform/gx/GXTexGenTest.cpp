// Texture coordinate generation per vertex, and the emboss bump: a
// coordinate shifted towards the light in the tangent frame, then the two
// emboss stages turning the height difference into shading.
#include <functional>
#include <vector>

#include "platform/gx/GXTev.h"
#include "platform/gx/GXTexGen.h"
#include "tests/platform/gx/GXTestSupport.h"
#include "tests/platform/gx/GXTexTestSupport.h"

namespace {

GXTexGenVertex Vertex() {
  GXTexGenVertex v{};
  v.pos[0] = 1;
  v.pos[1] = 2;
  v.pos[2] = 3;
  v.nrm[2] = 1;
  v.binrm[0] = 3;
  v.binrm[1] = 4;
  v.tangent[1] = 1;
  v.tex[0][0] = 0.25f;
  v.tex[0][1] = 0.75f;
  v.tex[1][0] = 64;
  v.tex[1][1] = 32;
  return v;
}

GXTexGenView IdentityView() {
  GXTexGenView view{};
  for (int i = 0; i < 3; ++i) {
    view.posMtx[i][i] = 1;
    view.nrmMtx[i][i] = 1;
  }
  return view;
}

class GXTexGenTest : public GXTest {
 protected:
  void SetUp() override {
    GXTest::SetUp();
    HostGXWaitIdle();  // the reset below touches the processor's state directly
    GXHostTexGenReset();
    GXHostTexReset();
    GXHostTevReset();
  }

  static GXTexCoordValue Generate(u32 coord, const GXTexGenVertex& v, const GXTexGenView& view) {
    HostGXWaitIdle();
    GXTexCoordValue out[GX_MAX_TEXCOORD] = {};
    GXTexGenCompute(GXHostTexGenState(), v, view, out);
    return out[coord];
  }
};

struct GenCase {
  const char* name;
  std::function<void()> setup;
  GXTexCoordValue expected;
};

TEST_F(GXTexGenTest, GeneratorsTransformTheirSources) {
  const f32 scaleShift[3][4] = {{2, 0, 0, 0.5f}, {0, -1, 0, 1}, {0, 0, 0, 9}};
  // A projection of positions: s = x, t = y, q = z.
  const f32 project[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  const f32 texels[2][4] = {{1.0f / 128, 0, 0, 0}, {0, 1.0f / 64, 0, 0}};
  const f32 post[3][4] = {{0.5f, 0, 0, 0.5f}, {0, 0.5f, 0, 0.5f}, {0, 0, 0, 1}};
  const GenCase cases[] = {
      {"set 0 through the identity",
       [] { GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY); },
       {0.25f, 0.75f, 1}},
      {"2 x 4 matrix on set 0 (third row unused)",
       [&] {
         GXLoadTexMtxImm(scaleShift, GX_TEXMTX3, GX_MTX3x4);
         GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX3, 0, GX_PTIDENTITY);
       },
       {1.0f, 0.25f, 1}},
      {"3 x 4 projection of the position",
       [&] {
         GXLoadTexMtxImm(project, GX_TEXMTX9, GX_MTX3x4);
         GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX9, 0, GX_PTIDENTITY);
       },
       {1, 2, 3}},
      {"texel coordinates of set 1 normalised by a 2 x 4 load",
       [&] {
         GXLoadTexMtxImm(texels, GX_TEXMTX0, GX_MTX2x4);
         GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX1, GX_TEXMTX0, 0, GX_PTIDENTITY);
       },
       {0.5f, 0.5f, 1}},
      {"binormal normalised, then the post-transform matrix",
       [&] {
         GXLoadTexMtxImm(post, GX_PTTEXMTX0, GX_MTX3x4);
         GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_BINRM, GX_IDENTITY, 1, GX_PTTEXMTX0);
       },
       // (3, 4, 0) / 5 = (0.6, 0.8, 0) -> (0.8, 0.9, 1)
       {0.8f, 0.9f, 1}},
      {"normal without normalisation",
       [] { GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_NRM, GX_IDENTITY, 0, GX_PTIDENTITY); },
       {0, 0, 1}},
  };
  for (const GenCase& c : cases) {
    SCOPED_TRACE(c.name);
    HostGXWaitIdle();
    GXHostTexGenReset();
    GXSetNumTexGens(1);
    c.setup();
    const GXTexCoordValue v = Generate(0, Vertex(), IdentityView());
    EXPECT_FLOAT_EQ(v.s, c.expected.s);
    EXPECT_FLOAT_EQ(v.t, c.expected.t);
    EXPECT_FLOAT_EQ(v.q, c.expected.q);
  }
}

TEST_F(GXTexGenTest, BumpTypesShiftTowardsTheirLightInTheTangentFrame) {
  // Binormal along x and tangent along y, scaled by 1/8 (an 8-texel map):
  // a light straight along the binormal moves s by 1/8, one texel.
  GXTexGenVertex v{};
  v.binrm[0] = 0.125f;
  v.tangent[1] = 0.125f;
  v.tex[0][0] = 0.5f;
  v.tex[0][1] = 0.5f;
  struct Case {
    u32 light;
    f32 lx, ly, lz;
    f32 s, t;
  };
  const Case cases[] = {
      {0, 10, 0, 0, 0.625f, 0.5f},
      {3, 0, -5, 0, 0.5f, 0.375f},
      {7, 0, 0, 7, 0.5f, 0.5f},  // straight above: no shift
      {5, 3, 4, 0, 0.5f + 0.6f / 8, 0.5f + 0.8f / 8},
  };
  for (const Case& c : cases) {
    HostGXWaitIdle();
    GXHostTexGenReset();
    GXSetNumTexGens(2);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY);
    GXSetTexCoordGen2(GX_TEXCOORD1, static_cast<GXTexGenType>(GX_TG_BUMP0 + c.light), GX_TG_TEXCOORD0, GX_IDENTITY, 0,
                      GX_PTIDENTITY);
    GXTexGenView view = IdentityView();
    // The vertex sits at (0, 0, -2) in view space; lights are placed relative to it.
    view.posMtx[2][3] = -2;
    view.lightPos[c.light][0] = c.lx;
    view.lightPos[c.light][1] = c.ly;
    view.lightPos[c.light][2] = c.lz - 2;
    const GXTexCoordValue out = Generate(1, v, view);
    EXPECT_FLOAT_EQ(out.s, c.s) << "light " << c.light;
    EXPECT_FLOAT_EQ(out.t, c.t) << "light " << c.light;
  }
}

TEST_F(GXTexGenTest, EmbossStagesShadeTheHeightDifferenceAlongTheLight) {
  // Height map 8 x 8, height 32 x in red (green and blue differ, so the
  // swap table must pick the height for every colour channel).
  const std::vector<u8> heights = Rgba8Image(8, 8, [](u32 x, u32) { return GXPackRGBA(32 * x, 7, 200, 255); });
  LoadRgba8(heights, 8, 8, GX_TEXMAP0, GX_NEAR, GX_CLAMP);

  GXSetNumTexGens(2);
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY);
  GXSetTexCoordGen2(GX_TEXCOORD1, GX_TG_BUMP0, GX_TG_TEXCOORD0, GX_IDENTITY, 0, GX_PTIDENTITY);

  EmbossStages();

  GXTexGenVertex v{};
  v.binrm[0] = 0.125f;
  v.tangent[1] = 0.125f;
  v.tex[0][0] = 2.5f / 8;
  v.tex[0][1] = 0.5f;
  GXTexGenView view = IdentityView();
  struct Case {
    f32 lightX;
    u32 shade;
  };
  // Height 64 here and 96 (light at +x) or 32 (light at -x) one texel
  // towards the light: 100 + (64 - h) / 2.
  const Case cases[] = {{10, 100 + 32 - 48}, {-10, 100 + 32 - 16}};
  for (const Case& c : cases) {
    view.lightPos[0][0] = c.lightX;
    view.lightPos[0][2] = 0;
    HostGXWaitIdle();
    GXTexCoordValue coords[GX_MAX_TEXCOORD] = {};
    GXTexGenCompute(GXHostTexGenState(), v, view, coords);
    GXTevPixel px{};
    px.ras = GXPackRGBA(100, 100, 100, 255);
    for (u32 i = 0; i < 2; ++i) {
      px.s[i] = coords[i].s / coords[i].q;
      px.t[i] = coords[i].t / coords[i].q;
    }
    EXPECT_EQ(GXTevShade(*GXTevCurrentProgram(), px), GXPackRGBA(c.shade, c.shade, c.shade, 255))
        << "light x " << c.lightX;
  }
}

}  // namespace
