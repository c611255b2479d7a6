// Processor side of the vertex pipeline: the state the geometry, transform
// and lighting calls set (changed only by commands running on the processor
// thread), and the primitive handler that decodes vertices, transforms and
// lights them and hands them to the rasteriser.
#pragma once

#include "platform/gx/GXGeometry.h"
#include "platform/gx/GXHost.h"
#include "platform/gx/GXLighting.h"
#include "platform/gx/GXTexGen.h"
#include "platform/gx/GXTransform.h"

constexpr u32 GX_NUM_ATTRS = 21;  // 0-20; the normal/binormal/tangent attribute maps onto 10
constexpr u32 GX_NUM_MATRICES = 10;

struct GXAttrFormat {
  u8 count = 0;  // GXCompCnt
  u8 type = 0;   // GXCompType
  u8 frac = 0;
};

struct GXChanCtrl {
  bool enable = false;
  GXColorSrc ambSrc = GX_SRC_REG;
  GXColorSrc matSrc = GX_SRC_REG;
  u32 lightMask = 0;
  GXDiffuseFn diffFn = GX_DF_NONE;
  GXAttnFn attnFn = GX_AF_NONE;
};

struct GXProjection {
  GXProjectionType type = GX_ORTHOGRAPHIC;
  // perspective: m00 m02 m11 m12 m22 m23; orthographic: m00 m03 m11 m13 m22 m23
  f32 p[6] = {1, 0, 1, 0, -1, 0};
};

struct GXViewport {
  f32 left = 0, top = 0, width = 640, height = 480, nearZ = 0, farZ = 1;
};

struct GXVertexUnitState {
  // Descriptor and formats.
  GXAttrType desc[GX_NUM_ATTRS] = {};
  GXAttrFormat format[8][GX_NUM_ATTRS] = {};
  const u8* arrayBase[GX_NUM_ATTRS] = {};
  u32 arrayStride[GX_NUM_ATTRS] = {};

  // Transforms.
  f32 posMtx[GX_NUM_MATRICES][3][4] = {};
  f32 nrmMtx[GX_NUM_MATRICES][3][3] = {};
  u32 currentMtx = 0;  // matrix slot index (id / 3)
  GXProjection projection;
  GXViewport viewport;

  // Lighting: channel controls indexed COLOR0, COLOR1, ALPHA0, ALPHA1.
  u32 numChans = 0;
  GXChanCtrl chan[4];
  GXColor ambColor[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
  GXColor matColor[2] = {{255, 255, 255, 255}, {255, 255, 255, 255}};
  GXLightObj lights[8] = {};
};

// The processor's vertex-pipeline state (processor thread; tests read it
// when the processor is idle).
GXVertexUnitState& GXVertexUnit();
void GXVertexUnitReset();

// Bytes one vertex of the format occupies in the command stream under the
// current descriptor.
u32 GXVertexSize(const GXVertexUnitState& s, u32 format);

// A vertex in camera space as lighting sees it.
struct GXLitInput {
  f32 pos[3];        // camera space
  f32 nrm[3];        // camera space, as the normal matrix left it
  GXColor vtxColor;  // the vertex's colour 0 (white when absent)
};
// Colour channel 0 (colour and alpha) for one vertex.
GXColor GXLightChannel0(const GXVertexUnitState& s, const GXLitInput& in);
// Diffuse times attenuation of one light at a vertex, under the channel's
// functions (what GXLightChannel0 weighs the light's colour by, times 255).
f32 GXLightFactor(const GXChanCtrl& c, const GXLightObj& l, const GXLitInput& in);

// Colour channel 0 set up once for the vertices of a primitive (the state
// does not change within one): the result of GXLightChannel0, bit for bit.
// When the colour and alpha channels share their lights and functions (as
// GX_COLOR0A0 sets them) four vertices are lit side by side (sixteen where
// the raster shades sixteen pixels at a time, HostGXRasterAvx512), the same
// single-precision operations in the same order for each; otherwise each
// vertex goes through GXLightChannel0.
struct GXLightPlan {
  enum class Mode : u8 { kUnlit, kLit, kGeneral };
  const GXVertexUnitState* s = nullptr;
  Mode mode = Mode::kGeneral;
  bool diffuse = false, clamp = false, spot = false;
  u32 count = 0;         // lights in the mask
  GXLightObj lights[8];  // those lights, lowest slot first
  f32 color[8][4];       // their colours as floats
  // Per component (r, g, b from the colour channel, a from the alpha
  // channel): whether the source is the vertex colour, and the register's
  // value as a float (the ambient one already over 255).
  bool ambFromVtx[4], matFromVtx[4];
  f32 ambReg[4], matReg[4];
};
void GXLightPlanInit(const GXVertexUnitState& s, GXLightPlan& plan);
void GXLightPlanColors(const GXLightPlan& plan, const GXLitInput* in, u32 count, GXColor* out);
// The factors over 255 of the plan's lights (mode kLit), lowest slot first.
void GXLightPlanFactors(const GXLightPlan& plan, const GXLitInput& in, f32 out[8]);

// The texture coordinates `mask` of `count` vertices as the vertex unit
// gives them to the rasteriser under the generator state: side by side
// (four, or sixteen where HostGXRasterAvx512) when each is the product of a
// texture matrix or the identity, two or three rows, with the position, the
// normal or a texture coordinate set, without normalisation or post-transform
// matrix, else one vertex at a time; GXTexGenCompute's, bit for bit.
void GXVertexUnitTexCoords(const GXTexGenState& s, const GXTexGenView& view, u32 mask, const GXTexGenVertex* in,
                           u32 count, GXTexCoordValue (*out)[GX_MAX_TEXCOORD]);

// How the rasteriser maps vertices to the screen for primitive `runs` (as
// GXRasterPrepareVertex takes it): what preparing many vertices side by
// side needs to do for each what GXRasterPrepareVertex does.
struct GXRasterScreenMap {
  f32 sx, cx, sy, cy;   // window position from x / w and y / w
  f32 guardX, guardY;   // the side clip planes: |x| <= guardX w, |y| <= guardY w
  f32 zScale, zOffset;  // window depth from z / w
  f32 sub;              // sub-pixel steps of a pixel, for the snapped position
  f32 limit;            // the largest |window position| drawn
  u32 texMask;          // the texture coordinates divided by w
  bool drawable;        // there is a pixel state to draw with
};
GXRasterScreenMap GXRasterVertexScreenMap(u32 runs);

// Whether a primitive reuses the plans of how to read its vertices made for
// the one before when made from the same inputs (the default), or makes
// them anew (tests compare the two); set while the processor is idle.
void GXVertexUnitReusePlans(bool reuse);

// The primitive handler registered with the processor.
bool GXVertexUnitPrimitive(u8 opcode, u16 count, GXCommandSource& source);
