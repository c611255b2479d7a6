// The drawing benchmark's scenes, written once as data and drawn through the
// graphics processor (here) or through an outside renderer
// (GXBenchSceneGL.h): a 640 x 480 frame split into four 320 x 240 views,
// each drawing an indexed 50 x 50 grid (5,000 triangles) lit per vertex by
// one directional and two attenuated point lights, with vertex colours,
// linear fog, depth test and write and back-face culling, then 200 blended
// quads without depth write; clear, draw, copy to the external frame
// buffer. The textured frame adds a 256 x 256 RGBA8 texture, bilinear and
// repeating, modulated by the lit colour on the grid and on the quads.
//
// The split-screen frame is the same workload as a game draws it: each
// view's camera stands about 6 units above a 100 x 100 grid and looks
// along it to the far plane, the texture repeats 12 times over the grid,
// depth is compared LESS, and the quads are 2.4 x 2.4 in world space,
// fogged, culled from behind and drawn in index order.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gx/GXGeometry.h"
#include "platform/gx/GXHost.h"
#include "platform/gx/GXLighting.h"
#include "platform/gx/GXRaster.h"
#include "platform/gx/GXTev.h"
#include "platform/gx/GXTexGen.h"
#include "platform/gx/GXTexture.h"
#include "platform/gx/GXTransform.h"
#include "platform/gx/gx.h"
#include "platform/mtx/mtx.h"
#include "platform/os/os.h"

namespace gxbench {

constexpr int kGrid = 50;
constexpr int kVerts = (kGrid + 1) * (kGrid + 1);
constexpr int kIndices = kGrid * kGrid * 6;
constexpr int kQuads = 200;
constexpr u32 kFrameWidth = 640, kFrameHeight = 480;
constexpr GXColor kClearColor = {40, 40, 60, 0};

struct FreeBytes {
  void operator()(u8* p) const { std::free(p); }
};
using AlignedBytes = std::unique_ptr<u8, FreeBytes>;

inline AlignedBytes AllocAligned(size_t alignment, size_t size) {
  return AlignedBytes(static_cast<u8*>(std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)));
}

struct Scene {
  std::vector<u8> fifo = std::vector<u8>(1 << 20);
  std::vector<f32> positions, normals, texcoords;
  std::vector<u32> colors;  // bytes R, G, B, A
  AlignedBytes list;        // the grid's display list
  u32 listSize = 0;
  AlignedBytes texList;  // the grid with texture coordinate indices
  u32 texListSize = 0;
  std::vector<u8> texture;  // tiled, as the processor reads it
  // The display copy's threads meet in the middle of its lines: a frame
  // buffer on a cache line keeps them off each other's lines.
  AlignedBytes xfb = AllocAligned(64, kFrameWidth* kFrameHeight * 2);
  Mtx view[4];
  f32 quads[kQuads][4];  // centre, then the facing angle (split screen)
  u32 quadColors[kQuads];
};

inline void LookAt(Mtx m, Vec eye, Vec at) {
  Vec f = {at.x - eye.x, at.y - eye.y, at.z - eye.z};
  const f32 fl = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
  f = {f.x / fl, f.y / fl, f.z / fl};
  Vec r = {-f.z, 0, f.x};  // forward x up (0, 1, 0)
  const f32 rl = std::sqrt(r.x * r.x + r.z * r.z);
  r = {r.x / rl, 0, r.z / rl};
  const Vec u = {r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x};
  const Vec rows[3] = {r, u, {-f.x, -f.y, -f.z}};
  for (int i = 0; i < 3; ++i) {
    m[i][0] = rows[i].x;
    m[i][1] = rows[i].y;
    m[i][2] = rows[i].z;
    m[i][3] = -(rows[i].x * eye.x + rows[i].y * eye.y + rows[i].z * eye.z);
  }
}

// The grid's triangles, counter-clockwise seen from above (+y).
inline std::vector<u16> GridIndices() {
  std::vector<u16> out;
  out.reserve(kIndices);
  for (int z = 0; z < kGrid; ++z) {
    for (int x = 0; x < kGrid; ++x) {
      const u16 a = static_cast<u16>(z * (kGrid + 1) + x), b = a + 1;
      const u16 c = static_cast<u16>(a + kGrid + 1), d = c + 1;
      out.insert(out.end(), {a, c, b, b, c, d});
    }
  }
  return out;
}

// A 256 x 256 RGBA8 texel (0xRRGGBBAA) of the benchmark's texture: a
// checker of two reds over a red-green ramp, opaque.
inline u32 TexelAt(u32 x, u32 y) {
  const u32 red = 128 + 127 * ((x / 32 + y / 32) % 2);
  return (red << 24) | (x << 16) | (y << 8) | 255;
}

// A height field `size` units across (its waves scaled with it) whose
// texture repeats `repeats` times, the texture, and the display lists' room.
inline std::unique_ptr<Scene> BuildGrid(f32 size, f32 repeats) {
  auto s = std::make_unique<Scene>();
  const f32 scale = size / 20.0f;
  for (int z = 0; z <= kGrid; ++z) {
    for (int x = 0; x <= kGrid; ++x) {
      const f32 fx = (-10.0f + 20.0f * x / kGrid) * scale, fz = (-10.0f + 20.0f * z / kGrid) * scale;
      const f32 ux = fx / scale, uz = fz / scale;
      const f32 h = 0.6f * std::sin(ux * 0.8f) * std::cos(uz * 0.6f);
      s->positions.insert(s->positions.end(), {fx, h, fz});
      // Normal of the height field.
      const f32 dx = 0.6f * 0.8f * std::cos(ux * 0.8f) * std::cos(uz * 0.6f) / scale;
      const f32 dz = -0.6f * 0.6f * std::sin(ux * 0.8f) * std::sin(uz * 0.6f) / scale;
      const f32 l = std::sqrt(dx * dx + 1 + dz * dz);
      s->normals.insert(s->normals.end(), {-dx / l, 1 / l, -dz / l});
      const u8 c[4] = {static_cast<u8>(128 + x * 2), static_cast<u8>(200 - z * 2), 160, 255};
      u32 packed;
      std::memcpy(&packed, c, 4);
      s->colors.push_back(packed);
      s->texcoords.insert(s->texcoords.end(), {repeats * x / kGrid, repeats * z / kGrid});
    }
  }
  // The texture in 4 x 4 tiles of alpha-red then green-blue pairs.
  s->texture.resize(256 * 256 * 4);
  for (u32 y = 0; y < 256; ++y) {
    for (u32 x = 0; x < 256; ++x) {
      const u32 texel = TexelAt(x, y);
      u8* ar = s->texture.data() + ((y / 4) * 64 + x / 4) * 64 + ((y % 4) * 4 + x % 4) * 2;
      ar[0] = static_cast<u8>(texel);
      ar[1] = static_cast<u8>(texel >> 24);
      ar[32] = static_cast<u8>(texel >> 16);
      ar[33] = static_cast<u8>(texel >> 8);
    }
  }
  s->listSize = ((kIndices * 6 + 35) / 32) * 32;
  s->list = AllocAligned(32, s->listSize);
  s->texListSize = ((kIndices * 8 + 35) / 32) * 32;
  s->texList = AllocAligned(32, s->texListSize);
  return s;
}

// Places the quads over the middle `spread` units of the grid, `lift`
// units above it at most; each quad's facing angle goes into quads[i][3].
inline void PlaceQuads(Scene* s, f32 spread, f32 lift) {
  u32 seed = 7;
  auto rnd = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<f32>(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < kQuads; ++i) {
    s->quads[i][0] = spread * (rnd() - 0.5f);
    s->quads[i][1] = 0.5f + lift * rnd();
    s->quads[i][2] = spread * (rnd() - 0.5f);
    const u8 c[4] = {255, static_cast<u8>(100 + 150 * rnd()), 40, 110};
    s->quadColors[i] = (u32{c[0]} << 24) | (u32{c[1]} << 16) | (u32{c[2]} << 8) | c[3];
    s->quads[i][3] = 6.2831853f * rnd();
  }
}

// The split-screen scene: cameras 6 units up inside a 100 x 100 grid, each
// looking along it, slightly down, to beyond the far plane.
inline std::unique_ptr<Scene> BuildSplitScreenScene() {
  std::unique_ptr<Scene> s = BuildGrid(100.0f, 12.0f);
  const Vec eyes[4][2] = {{{-45, 6, -45}, {45, 0, 45}},
                          {{45, 6, -45}, {-45, 0, 45}},
                          {{0, 6, 48}, {0, 0, -48}},
                          {{-48, 6, 4}, {48, 0, -4}}};
  for (int i = 0; i < 4; ++i) LookAt(s->view[i], eyes[i][0], eyes[i][1]);
  PlaceQuads(s.get(), 80.0f, 3.0f);
  return s;
}

// The grid's triangles as 16-bit indices, `perVertex` of them per vertex.
inline u32 RecordGrid(u8* list, u32 size, int perVertex) {
  GXBeginDisplayList(list, size);
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, kIndices);
  for (u16 i : GridIndices())
    for (int k = 0; k < perVertex; ++k) GXWriteIndex16(i);
  GXEnd();
  return GXEndDisplayList();
}

// The frame's pixel format, copy and vertex formats, and the grid's display
// lists, on a processor already started.
inline void SetUpFrame(Scene& s) {
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  GXSetCopyClear(kClearColor, GX_MAX_DEPTH);
  GXSetDispCopySrc(0, 0, kFrameWidth, kFrameHeight);
  GXSetDispCopyDst(kFrameWidth, kFrameHeight);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  // The grid's display lists of 16-bit indices.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
  GXSetVtxDesc(GX_VA_NRM, GX_INDEX16);
  GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
  s.listSize = RecordGrid(s.list.get(), s.listSize, 3);
  GXSetVtxDesc(GX_VA_TEX0, GX_INDEX16);
  s.texListSize = RecordGrid(s.texList.get(), s.texListSize, 4);
}

// Starts the processor on the scene's FIFO and sets the frame up.
inline void InitGraphics(Scene& s) {
  OSInit();
  GXInit(s.fifo.data(), static_cast<u32>(s.fifo.size()));
  SetUpFrame(s);
}

// Texturing for the textured frame: map 0 through coordinate 0, modulated
// by the lit colour; or the rasterised colour alone.
inline void SetTexturing(Scene& s, bool textured) {
  GXSetNumTevStages(1);
  if (!textured) {
    GXSetNumTexGens(0);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    return;
  }
  GXTexObj obj;
  GXInitTexObj(&obj, s.texture.data(), 256, 256, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, GX_FALSE);
  GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  GXSetNumTexGens(1);
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
  GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
}

// How a frame's views are lit, fogged and depth compared.
struct ViewLook {
  GXColor sun;             // the directional light's colour
  Vec points[2];           // point lights, world space
  GXColor pointColors[2];  // their colours
  f32 k1, k2;              // their distance attenuation
  f32 fogStart, fogEnd;
  GXCompare depth;
};
constexpr ViewLook kGameLook = {{200, 200, 180, 255},
                                {{-4, 2, 3}, {5, 1.5f, -2}},
                                {{255, 80, 40, 255}, {60, 120, 255, 255}},
                                0.1f,
                                0.02f,
                                12.0f,
                                30.0f,
                                GX_LEQUAL};
// The split screen's lights never add up to more than full light anywhere
// on the grid: the processor clamps their sum before the vertex colour
// multiplies it, fixed-function GL after, and the outside renderer drawing
// this frame beside ours must draw the same picture.
constexpr ViewLook kSplitScreenLook = {{128, 128, 115, 255},
                                       {{-20, 3, 10}, {25, 3, -15}},
                                       {{80, 25, 12, 255}, {19, 38, 80, 255}},
                                       0.05f,
                                       0.005f,
                                       20.0f,
                                       100.0f,
                                       GX_LESS};
constexpr GXColor kAmbient = {50, 50, 50, 255};
constexpr GXColor kFogColor = {90, 90, 110, 0};
constexpr f32 kNear = 1.0f, kFar = 100.0f;

// One of a view's lights in its camera space: the directional light's
// direction (the way its light travels), or a point light's position.
struct ViewLight {
  bool directional;
  Vec v;
  GXColor color;
  f32 k1, k2;
};

// The directional light, then the two point lights, in the camera space of
// `view`.
inline void ViewLights(const Mtx view, const ViewLook& look, ViewLight out[3]) {
  const Vec dir = {0.3f, -1.0f, 0.2f};
  out[0] = {true, {}, look.sun, 0, 0};
  PSMTXMultVecSR(view, &dir, &out[0].v);
  for (int i = 0; i < 2; ++i) {
    out[i + 1] = {false, {}, look.pointColors[i], look.k1, look.k2};
    PSMTXMultVec(view, &look.points[i], &out[i + 1].v);
  }
}

// The lights as the processor takes them: the directional one very far away.
inline void LoadLights(const Mtx view, const ViewLook& look) {
  ViewLight lights[3];
  ViewLights(view, look, lights);
  GXLightObj objs[3];
  for (int i = 0; i < 3; ++i) {
    const ViewLight& l = lights[i];
    GXInitLightColor(&objs[i], l.color);
    if (l.directional) {
      GXInitLightPos(&objs[i], l.v.x * -1048576.0f, l.v.y * -1048576.0f, l.v.z * -1048576.0f);
      GXInitLightDir(&objs[i], l.v.x, l.v.y, l.v.z);
      GXInitLightAttn(&objs[i], 1, 0, 0, 1, 0, 0);
    } else {
      GXInitLightPos(&objs[i], l.v.x, l.v.y, l.v.z);
      GXInitLightDir(&objs[i], -l.v.x, -l.v.y, -l.v.z);
      GXInitLightAttn(&objs[i], 0, 0, 1, 1.0f, l.k1, l.k2);
    }
    GXInitLightSpot(&objs[i], 0, GX_SP_OFF);
  }
  GXLoadLightObjImm(&objs[0], GX_LIGHT0);
  GXLoadLightObjImm(&objs[1], GX_LIGHT1);
  GXLoadLightObjImm(&objs[2], GX_LIGHT2);
}

// A quarter of the frame: left, top (rows from the top), width, height.
inline void ViewRect(int view, f32 rect[4]) {
  rect[0] = (view % 2) * 320.0f;
  rect[1] = (view / 2) * 240.0f;
  rect[2] = 320.0f;
  rect[3] = 240.0f;
}

inline void ViewProjection(Mtx44 proj) { C_MTXFrustum(proj, 0.5f, -0.5f, -0.6667f, 0.6667f, kNear, kFar); }

// Projection, viewport and scissor of one quarter of the frame, then the
// grid: lit, coloured, fogged, depth tested and written, back faces culled.
inline void DrawGrid(Scene& s, int view, bool textured, const ViewLook& look) {
  f32 rect[4];
  ViewRect(view, rect);
  Mtx44 proj;
  ViewProjection(proj);
  GXSetProjection(proj, GX_PERSPECTIVE);
  GXSetViewport(rect[0], rect[1], rect[2], rect[3], 0, 1);
  GXSetScissor(static_cast<u32>(rect[0]), static_cast<u32>(rect[1]), static_cast<u32>(rect[2]),
               static_cast<u32>(rect[3]));

  GXLoadPosMtxImm(s.view[view], GX_PNMTX0);
  GXLoadNrmMtxImm(s.view[view], GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  LoadLights(s.view[view], look);
  GXSetNumChans(1);
  GXSetChanAmbColor(GX_COLOR0A0, kAmbient);
  GXSetChanCtrl(GX_COLOR0A0, GX_ENABLE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT0 | GX_LIGHT1 | GX_LIGHT2, GX_DF_CLAMP,
                GX_AF_SPOT);
  GXSetFog(GX_FOG_LIN, look.fogStart, look.fogEnd, kNear, kFar, kFogColor);
  GXSetZMode(GX_TRUE, look.depth, GX_TRUE);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
  GXSetCullMode(GX_CULL_FRONT);
  SetTexturing(s, textured);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
  GXSetVtxDesc(GX_VA_NRM, GX_INDEX16);
  GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
  if (textured) GXSetVtxDesc(GX_VA_TEX0, GX_INDEX16);
  GXSetArray(GX_VA_POS, s.positions.data(), 12);
  GXSetArray(GX_VA_NRM, s.normals.data(), 12);
  GXSetArray(GX_VA_CLR0, s.colors.data(), 4);
  GXSetArray(GX_VA_TEX0, s.texcoords.data(), 8);
  GXInvalidateVtxCache();
  if (textured)
    GXCallDisplayList(s.texList.get(), s.texListSize);
  else
    GXCallDisplayList(s.list.get(), s.listSize);
}

// Unlit quads with vertex colours: blended, depth tested, not written.
inline void BeginQuads(bool textured) {
  GXSetChanCtrl(GX_COLOR0A0, GX_DISABLE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  if (textured) GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXBegin(GX_QUADS, GX_VTXFMT0, kQuads * 4);
}

// Corner k (counter-clockwise from the front) of split-screen quad i, as
// world position and texture coordinates.
inline void SplitScreenQuadCorner(const Scene& s, int i, int k, f32 pos[3], f32 st[2]) {
  constexpr f32 r = 1.2f;
  constexpr f32 corners[4][2] = {{-r, -r}, {r, -r}, {r, r}, {-r, r}};
  const f32 rx = std::cos(s.quads[i][3]), rz = -std::sin(s.quads[i][3]);
  pos[0] = s.quads[i][0] + corners[k][0] * rx;
  pos[1] = s.quads[i][1] + corners[k][1];
  pos[2] = s.quads[i][2] + corners[k][0] * rz;
  st[0] = (corners[k][0] + r) / (2 * r);
  st[1] = (corners[k][1] + r) / (2 * r);
}

// The split-screen view: the grid, then upright 2.4 x 2.4 quads in world
// space, fogged, culled from behind, in index order.
inline void DrawSplitScreenView(Scene& s, int view, bool textured) {
  DrawGrid(s, view, textured, kSplitScreenLook);
  GXSetZMode(GX_TRUE, GX_LESS, GX_FALSE);
  BeginQuads(textured);
  for (int i = 0; i < kQuads; ++i) {
    for (int k = 0; k < 4; ++k) {
      f32 pos[3], st[2];
      SplitScreenQuadCorner(s, i, k, pos, st);
      GXWriteF32x3(pos[0], pos[1], pos[2]);
      GXWriteRGBA8(s.quadColors[i]);
      if (textured) GXWriteF32x2(st[0], st[1]);
    }
  }
  GXEnd();
}

// Clear (by the last frame's copy), draw the four views, copy and wait.
// The copy clears depth only while depth writing is on.
inline void DrawFrame(Scene& s, bool textured, void (*drawView)(Scene&, int, bool)) {
  for (int view = 0; view < 4; ++view) drawView(s, view, textured);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXCopyDisp(s.xfb.get(), GX_TRUE);
  GXFlush();
  HostGXWaitIdle();
}

}  // namespace gxbench
