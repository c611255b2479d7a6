// Processor side of the vertex pipeline: the state the geometry, transform
// and lighting calls set (changed only by commands running on the processor
// thread), and the primitive handler that decodes vertices, transforms and
// lights them and hands them to the rasteriser.
#pragma once

#include "platform/gx/GXGeometry.h"
#include "platform/gx/GXHost.h"
#include "platform/gx/GXLighting.h"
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
  f32 pos[3];       // camera space
  f32 nrm[3];       // camera space, as the normal matrix left it
  GXColor vtxColor;  // the vertex's colour 0 (white when absent)
};
// Colour channel 0 (colour and alpha) for one vertex.
GXColor GXLightChannel0(const GXVertexUnitState& s, const GXLitInput& in);

// The primitive handler registered with the processor.
bool GXVertexUnitPrimitive(u8 opcode, u16 count, GXCommandSource& source);
