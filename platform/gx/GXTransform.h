// Transform unit: position and normal matrices, projection, viewport.
#pragma once

#include "platform/gx/GXTypes.h"
#include "platform/mtx/mtx.h"

enum GXProjectionType : u32 {
  GX_PERSPECTIVE = 0,
  GX_ORTHOGRAPHIC = 1,
};

// Matrix slots: position/normal matrix n is at 3 n.
enum GXPosNrmMtx : u32 {
  GX_PNMTX0 = 0,
  GX_PNMTX1 = 3,
  GX_PNMTX2 = 6,
  GX_PNMTX3 = 9,
  GX_PNMTX4 = 12,
  GX_PNMTX5 = 15,
  GX_PNMTX6 = 18,
  GX_PNMTX7 = 21,
  GX_PNMTX8 = 24,
  GX_PNMTX9 = 27,
};

void GXSetProjection(const Mtx44 m, GXProjectionType type);
// Pixels: left, top, width, height; depth range 0-1 (near, far).
void GXSetViewport(f32 left, f32 top, f32 width, f32 height, f32 nearZ, f32 farZ);
// As GXSetViewport; for field 0 the viewport moves up by half a line, so
// that the two fields of a frame sample lines between each other.
void GXSetViewportJitter(f32 left, f32 top, f32 width, f32 height, f32 nearZ, f32 farZ, u32 field);
void GXLoadPosMtxImm(const Mtx m, u32 id);
// The normal matrix is the matrix's 3 x 3 part.
void GXLoadNrmMtxImm(const Mtx m, u32 id);
void GXSetCurrentMtx(u32 id);
