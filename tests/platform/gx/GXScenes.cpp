/*
 * Builds six fixed scenes as plain data, covering lighting, distance attenuation, fog, blending,
 * texturing and the fill rule. Each builder starts its draws from Perspective or PixelSpace, which
 * set a projection and viewport for one shared frame size, then adds state and primitives and
 * hands the draws to Frame in drawing order. Nothing is rendered here and no state is kept between
 * calls: GXSampleScenes builds the list afresh and pairs each scene with a name, which the test
 * also uses in image file names.
 */
#include "tests/platform/gx/GXScenes.h"

#include <cmath>

#include "platform/gx/GXEfb.h"
#include "platform/mtx/mtx.h"

namespace {

// The 4:3 shape matches the 0.75 to 1 frustum in Perspective, so pixels stay square. The
// pixel-space scenes write their coordinates out for this size and must change with it.
constexpr u32 kW = 96, kH = 72;

RefDraw Perspective(f32 farZ = 50) {
  RefDraw d;
  C_MTXFrustum(d.projection, 0.75f, -0.75f, -1, 1, 1, farZ);
  d.perspective = true;
  d.viewport[2] = kW;
  d.viewport[3] = kH;
  return d;
}

// Pixels, y down, z = -depth.
RefDraw PixelSpace() {
  RefDraw d;
  C_MTXOrtho(d.projection, 0, kH, 0, kW, 0, 1);
  d.perspective = false;
  d.viewport[2] = kW;
  d.viewport[3] = kH;
  return d;
}

// Scales the normal to length 1, so (3, 0, 4) becomes (0.6, 0, 0.8). It must not be zero; the
// default lets unlit callers leave it out.
RefVertex V(f32 x, f32 y, f32 z, u32 rgba, f32 nx = 0, f32 ny = 0, f32 nz = 1, f32 s = 0, f32 t = 0) {
  const f32 len = std::sqrt(nx * nx + ny * ny + nz * nz);
  return {{x, y, z}, {nx / len, ny / len, nz / len}, rgba, s, t};
}

// A quad as two triangles split along the diagonal a-c (GL may split a
// quad along the other one, which shows where its corners' colours differ).
RefPrimitive Quad(const RefVertex& a, const RefVertex& b, const RefVertex& c, const RefVertex& d) {
  return {GX_TRIANGLES, {a, b, c, a, c, d}};
}

// A light straight from a direction (towards the light), very far away.
GXLightObj Directional(f32 x, f32 y, f32 z, GXColor color) {
  GXLightObj l{};
  const f32 len = std::sqrt(x * x + y * y + z * z);
  GXInitLightColor(&l, color);
  // A million units away, the direction to the light hardly changes across a scene tens of units
  // in size. The attenuation terms below come to a factor of 1, so that distance does not dim it.
  GXInitLightPos(&l, x / len * 1e6f, y / len * 1e6f, z / len * 1e6f);
  GXInitLightAttn(&l, 1, 0, 0, 1, 0, 0);
  return l;
}

RefScene Frame(std::vector<RefDraw> draws) {
  RefScene s;
  s.width = kW;
  s.height = kH;
  s.draws = std::move(draws);
  return s;
}

// Two intersecting white triangles under a directional light and ambient.
RefScene LitPair() {
  RefDraw d = Perspective();
  d.lit = true;
  d.ambient = {40, 40, 40, 255};
  d.diffFn = GX_DF_CLAMP;
  d.attnFn = GX_AF_NONE;
  d.lights = {Directional(-1, 1, 1, {255, 230, 200, 255})};
  d.zFunc = GX_LEQUAL;
  const u32 w = 0xFFFFFFFF;
  // The first triangle runs from z = -5 at its base to -9 at its tip, the second from -8 on the
  // left to -4 on the right. Neither is wholly in front, so the visible one changes within the
  // overlap and depth must be right per pixel.
  d.prims = {{GX_TRIANGLES,
              {V(-4, -3, -5, w, -0.3f, -0.2f, 1), V(4, -3, -5, w, 0.4f, -0.2f, 1), V(0, 3.5f, -9, w, 0, 0.6f, 1),
               V(-4, 2.5f, -8, w, -0.5f, 0.5f, 1), V(4, 2.5f, -4, w, 0.6f, 0.3f, 1), V(0, -3.5f, -7, w, 0, -0.7f, 1)}}};
  return Frame({d});
}

// A floor of strips under a point light with distance attenuation.
RefScene PointLitFloor() {
  RefDraw d = Perspective();
  d.lit = true;
  d.ambient = {20, 20, 30, 255};
  d.diffFn = GX_DF_CLAMP;
  d.attnFn = GX_AF_SPOT;
  GXLightObj l{};
  GXInitLightColor(&l, {255, 255, 255, 255});
  GXInitLightPos(&l, 1, 0.5f, -8);
  // Brightness is divided by 0.2 + 0.05d + 0.02d². On the floor right below the light d is 2.5,
  // giving a factor of about 2.2; at 10 units it is about 0.37.
  GXInitLightAttn(&l, 1, 0, 0, 0.2f, 0.05f, 0.02f);
  d.lights = {l};
  d.zFunc = GX_LESS;
  const u32 w = 0xFFFFFFFF;
  for (int row = 0; row < 6; ++row) {
    RefPrimitive strip{GX_TRIANGLESTRIP, {}};
    // Each row starts at the depth where the one before ended (-3 to -6, then -6 to -9), so the
    // strips meet without gaps.
    const f32 z0 = -3 - 3.0f * row, z1 = z0 - 3;
    for (int col = 0; col <= 6; ++col) {
      const f32 x = -9 + 3.0f * col;
      strip.v.push_back(V(x, -2, z0, w, 0, 1, 0));
      strip.v.push_back(V(x, -2, z1, w, 0, 1, 0));
    }
    d.prims.push_back(strip);
  }
  return Frame({d});
}

// Coloured quads at growing distances in linear fog.
RefScene FoggedQuads() {
  RefDraw d = Perspective(80);
  d.fog = true;
  d.fogStart = 6;
  d.fogEnd = 30;
  // The same near and far planes as the projection above; fog needs them to turn depth back into
  // distance from the eye, so the two must change together.
  d.fogNear = 1;
  d.fogFar = 80;
  d.fogColor = {90, 110, 140, 0};
  d.zFunc = GX_LESS;
  const u32 colors[5] = {0xE04020FF, 0x20C040FF, 0x3050E0FF, 0xE0E040FF, 0xC040C0FF};
  for (int i = 0; i < 5; ++i) {
    const f32 z = -4.0f - 7.0f * static_cast<f32>(i), x = -6.0f + 3.5f * static_cast<f32>(i);
    // Width grows with distance, so the top edges look equally wide on screen. With fog from 6 to
    // 30, the third quad's top at distance 18 is half fogged and the last quad, from 32 on, is
    // entirely fog colour.
    const f32 s = 0.45f * -z;
    d.prims.push_back(Quad(V(x - s, s * 0.55f, z, colors[i]), V(x + s, s * 0.55f, z, colors[i]),
                           V(x + s, -s * 0.55f, z - 4, colors[i] ^ 0x60606000),
                           V(x - s, -s * 0.55f, z - 4, colors[i])));
  }
  return Frame({d});
}

// An opaque background, then translucent triangles blended over it in the
// usual way, depth tested but not written.
RefScene BlendedTriangles() {
  RefDraw back = PixelSpace();
  back.prims = {Quad(V(0, 0, -0.9f, 0x203040FF), V(96, 0, -0.9f, 0x406080FF), V(96, 72, -0.9f, 0xA0A060FF),
                     V(0, 72, -0.9f, 0x602020FF))};
  RefDraw over = PixelSpace();
  over.blend = true;
  over.zUpdate = false;
  over.zFunc = GX_LEQUAL;
  // The white triangle at depth 0.95 lies behind the background at 0.9, so the depth test rejects
  // it; white in the image means that test went wrong.
  over.prims = {{GX_TRIANGLES,
                 {V(8, 6, -0.5f, 0xFF000040), V(80, 20, -0.5f, 0xFF2000C0), V(20, 66, -0.5f, 0xFF400080),
                  V(40, 4, -0.4f, 0x00FF4080), V(90, 60, -0.4f, 0x20FF00FF), V(10, 50, -0.4f, 0x40FF2020),
                  V(50, 30, -0.95f, 0xFFFFFFFF), V(94, 40, -0.95f, 0xFFFFFFFF), V(60, 70, -0.95f, 0xFFFFFFFF)}}};
  return Frame({back, over});
}

// A receding floor, textured (bilinear, repeating) and modulated by the
// vertex colours.
RefScene TexturedFloor() {
  RefDraw d = Perspective();
  d.tev = RefTev::kModulate;
  d.texture.format = GX_TF_RGBA8;
  d.texture.width = d.texture.height = 16;
  d.texture.minFilter = d.texture.magFilter = GX_LINEAR;
  d.texture.image = GXTiledRgba8(16, 16, [](u32 x, u32 y) {
    // Squares of 4 x 4 texels. In the dark ones red grows with x and blue with y, so swapped or
    // flipped axes change the picture.
    const bool light = ((x / 4) + (y / 4)) % 2 == 0;
    return GXPackRGBA(light ? 230 : 40 + 8 * x, light ? 220 : 60, light ? 200 : 40 + 8 * y, 255);
  });
  d.prims = {Quad(V(-6, -2, -2, 0xFFFFFFFF, 0, 0, 1, 0, 0), V(6, -2, -2, 0xFFC0A0FF, 0, 0, 1, 3, 0),
                  V(6, -2, -30, 0xA0C0FFFF, 0, 0, 1, 3, 6), V(-6, -2, -30, 0xFFFFFFFF, 0, 0, 1, 0, 6)),
             {GX_TRIANGLES,
              {V(-2, -1, -6, 0xFFFFFFFF, 0, 0, 1, 0.2f, 0.1f), V(2, -1, -7, 0xFFFFFFFF, 0, 0, 1, 1.3f, 0.1f),
               V(0, 2.5f, -8, 0xFFFFFFFF, 0, 0, 1, 0.7f, 1.4f)}}};
  return Frame({d});
}

// Edges through pixel centres, drawn with additive blending: a pixel
// covered twice (or by neither neighbour) shows.
RefScene SharedEdges() {
  RefDraw d = PixelSpace();
  // Without a depth test each covering triangle adds its colour: 0x40 where covered once, 0x80
  // where covered twice, 0 in a gap. The fan, strip and quads lie apart, so a doubled value comes
  // from within one shape.
  d.zCompare = false;
  d.blend = true;
  d.blendSrc = GX_BL_ONE;
  d.blendDst = GX_BL_ONE;
  const u32 c = 0x404040FF;
  RefPrimitive fan{GX_TRIANGLEFAN, {V(24.5f, 24.5f, -0.5f, c)}};
  // The first point is repeated at the end to close the fan, giving eight triangles around the
  // centre.
  const f32 ring[][2] = {{4.5f, 4.5f},   {24.5f, 2.5f}, {44.5f, 4.5f}, {46.5f, 24.5f}, {44.5f, 44.5f},
                         {24.5f, 46.5f}, {4.5f, 44.5f}, {2.5f, 24.5f}, {4.5f, 4.5f}};
  for (const auto& p : ring) fan.v.push_back(V(p[0], p[1], -0.5f, c));
  RefPrimitive strip{GX_TRIANGLESTRIP, {}};
  for (int i = 0; i <= 8; ++i) {
    strip.v.push_back(V(52.5f + 4.0f * static_cast<f32>(i), 8.5f + (i % 2 == 0 ? 0.0f : 3.0f), -0.5f, c));
    strip.v.push_back(V(52.0f + 4.0f * static_cast<f32>(i), 40.0f + (i % 3 == 0 ? 0.5f : 0.0f), -0.5f, c));
  }
  // Both quads share the edge at x = 70, on whole pixels and so between pixel centres: columns 50
  // to 69 belong to the first and 70 to 89 to the second.
  RefPrimitive quads{GX_QUADS,
                     {V(50, 50, -0.5f, c), V(70, 50, -0.5f, c), V(70, 70, -0.5f, c), V(50, 70, -0.5f, c),
                      V(70, 50, -0.5f, c), V(90, 50, -0.5f, c), V(90, 70, -0.5f, c), V(70, 70, -0.5f, c)}};
  d.prims = {fan, strip, quads};
  return Frame({d});
}

}  // namespace

std::vector<GXSampleScene> GXSampleScenes() {
  return {{"lit_pair", LitPair()},
          {"point_lit_floor", PointLitFloor()},
          {"fogged_quads", FoggedQuads()},
          {"blended_triangles", BlendedTriangles()},
          {"textured_floor", TexturedFloor()},
          {"shared_edges", SharedEdges()}};
}
