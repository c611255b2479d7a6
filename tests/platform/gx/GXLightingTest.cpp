// Per-vertex lighting of colour channel 0 against hand-computed values:
// directional, point and spot lights, distance and angular attenuation,
// ambient and material sources, lighting off.
#include <array>
#include <cmath>

#include "tests/platform/gx/GXDrawSupport.h"

namespace {

using GXLightingTest = GXTest;

struct LightCase {
  const char* name;
  GXLightObj light;
  GXColor ambient, material;
  f32 pos[3], nrm[3];
  GXColor expected;
};

GXLightObj Light(GXColor color, f32 px, f32 py, f32 pz, f32 dx, f32 dy, f32 dz, f32 k0, f32 k1, f32 k2, f32 cutoff) {
  GXLightObj l{};
  GXInitLightColor(&l, color);
  GXInitLightPos(&l, px, py, pz);
  GXInitLightDir(&l, dx, dy, dz);
  GXInitLightAttn(&l, 0, 0, 1, k0, k1, k2);
  GXInitLightSpot(&l, cutoff, cutoff > 0 ? GX_SP_COS2 : GX_SP_OFF);
  return l;
}

TEST_F(GXLightingTest, LitColourMatchesHandComputedValues) {
  const f32 far = 1048576.0f;
  const f32 s60 = std::sqrt(3.0f) / 2;
  const LightCase cases[] = {
      // Directional (placed far against its direction): 200 x (20 + 100) / 255 ...
      {"directional head on",
       Light({100, 50, 0, 255}, 0, 0, far, 0, 0, -1, 1, 0, 0, 0),
       {20, 20, 20, 255},
       {200, 100, 50, 77},
       {0, 0, 0},
       {0, 0, 1},
       {94, 27, 4, 77}},
      // ... and at 60 degrees, N . L = 0.5.
      {"directional at 60 degrees",
       Light({100, 50, 0, 255}, 0, 0, far, 0, 0, -1, 1, 0, 0, 0),
       {20, 20, 20, 255},
       {200, 100, 50, 255},
       {0, 0, 0},
       {s60, 0, 0.5f},
       {55, 18, 4, 255}},
      // Point light 5 away: 1 + 0.1 x 5 + 0.02 x 25 = 2 halves it.
      {"point attenuated",
       Light({255, 255, 255, 255}, 0, 0, 5, 0, 0, -5, 1, 0.1f, 0.02f, 0),
       {0, 0, 0, 255},
       {200, 200, 200, 255},
       {0, 0, 0},
       {0, 0, 1},
       {100, 100, 100, 255}},
      {"point behind the surface",
       Light({255, 255, 255, 255}, 0, 0, 5, 0, 0, -5, 1, 0, 0, 0),
       {40, 40, 40, 255},
       {255, 255, 255, 255},
       {0, 0, 0},
       {0, 0, -1},
       {40, 40, 40, 255}},
      // Spot with a 60 degree cut-off, 45 degrees off its axis: angular
      // c (c - 0.5) / 0.5 = 0.2929 at c = 0.7071, times N . L = 0.7071.
      {"spot off axis",
       Light({255, 255, 255, 255}, 0, 0, 5, 0, 0, -1, 1, 0, 0, 60),
       {0, 0, 0, 255},
       {255, 255, 255, 255},
       {5, 0, 0},
       {0, 0, 1},
       {53, 53, 53, 255}},
      {"spot on axis",
       Light({255, 255, 255, 255}, 0, 0, 5, 0, 0, -1, 1, 0, 0, 60),
       {0, 0, 0, 255},
       {255, 128, 0, 255},
       {0, 0, 0},
       {0, 0, 1},
       {255, 128, 0, 255}},
      {"spot outside its cone",
       Light({255, 255, 255, 255}, 0, 0, 1, 0, 0, -1, 1, 0, 0, 30),
       {10, 10, 10, 255},
       {255, 255, 255, 255},
       {5, 0, 0},
       {0, 0, 1},
       {10, 10, 10, 255}},
  };
  for (const LightCase& c : cases) {
    SCOPED_TRACE(c.name);
    GXLoadLightObjImm(&c.light, GX_LIGHT3);
    GXSetChanAmbColor(GX_COLOR0A0, c.ambient);
    GXSetChanMatColor(GX_COLOR0A0, c.material);
    GXSetChanCtrl(GX_COLOR0A0, GX_ENABLE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT3, GX_DF_CLAMP, GX_AF_SPOT);
    HostGXWaitIdle();
    const GXLitInput in = {{c.pos[0], c.pos[1], c.pos[2]}, {c.nrm[0], c.nrm[1], c.nrm[2]}, {1, 2, 3, 4}};
    const GXColor got = GXLightChannel0(GXVertexUnit(), in);
    EXPECT_EQ(got.r, c.expected.r);
    EXPECT_EQ(got.g, c.expected.g);
    EXPECT_EQ(got.b, c.expected.b);
    EXPECT_EQ(got.a, c.expected.a);
  }
}

TEST_F(GXLightingTest, SourcesMasksAndTheSpotFunctionOff) {
  // Spot off after the attenuation call leaves angular terms (1, 0, 0).
  GXLightObj l{};
  GXInitLightAttn(&l, 0, 0, 1, 2, 3, 4);
  GXInitLightSpot(&l, 0, GX_SP_OFF);
  EXPECT_EQ(l.a0, 1.0f);
  EXPECT_EQ(l.a1, 0.0f);
  EXPECT_EQ(l.a2, 0.0f);
  EXPECT_EQ(l.k1, 3.0f);

  const GXLitInput in = {{0, 0, 0}, {0, 0, 1}, {10, 20, 30, 40}};
  // Lighting off: the material source is the colour.
  GXSetChanMatColor(GX_COLOR0A0, {1, 2, 3, 4});
  GXSetChanCtrl(GX_COLOR0A0, GX_DISABLE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT0, GX_DF_CLAMP, GX_AF_SPOT);
  HostGXWaitIdle();
  GXColor got = GXLightChannel0(GXVertexUnit(), in);
  EXPECT_EQ((std::array<u8, 4>{got.r, got.g, got.b, got.a}), (std::array<u8, 4>{10, 20, 30, 40}));
  GXSetChanCtrl(GX_COLOR0A0, GX_DISABLE, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
  HostGXWaitIdle();
  got = GXLightChannel0(GXVertexUnit(), in);
  EXPECT_EQ((std::array<u8, 4>{got.r, got.g, got.b, got.a}), (std::array<u8, 4>{1, 2, 3, 4}));

  // Lit with ambient from the vertex and a light outside the mask: ambient only.
  GXLightObj bright{};
  GXInitLightColor(&bright, {255, 255, 255, 255});
  GXInitLightPos(&bright, 0, 0, 10);
  GXInitLightAttn(&bright, 1, 0, 0, 1, 0, 0);
  GXLoadLightObjImm(&bright, GX_LIGHT1);
  GXSetChanMatColor(GX_COLOR0A0, {255, 255, 255, 255});
  GXSetChanCtrl(GX_COLOR0A0, GX_ENABLE, GX_SRC_VTX, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, GX_AF_SPOT);
  HostGXWaitIdle();
  got = GXLightChannel0(GXVertexUnit(), in);
  EXPECT_EQ((std::array<u8, 4>{got.r, got.g, got.b, got.a}), (std::array<u8, 4>{10, 20, 30, 40}));
  // In the mask it saturates.
  GXSetChanCtrl(GX_COLOR0A0, GX_ENABLE, GX_SRC_VTX, GX_SRC_REG, GX_LIGHT0 | GX_LIGHT1, GX_DF_CLAMP, GX_AF_SPOT);
  HostGXWaitIdle();
  got = GXLightChannel0(GXVertexUnit(), in);
  EXPECT_EQ((std::array<u8, 4>{got.r, got.g, got.b, got.a}), (std::array<u8, 4>{255, 255, 255, 255}));
}

}  // namespace
