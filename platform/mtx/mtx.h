// Matrix library: 3 x 4 affine matrices (rotation/scale columns 0-2,
// translation column 3), 4 x 4 projection matrices and 3-vectors.
#pragma once

#include "platform/os/types.h"

using Mtx = f32[3][4];
using Mtx44 = f32[4][4];
using MtxPtr = f32 (*)[4];

struct Vec {
  f32 x, y, z;
};

void PSMTXIdentity(Mtx m);
void PSMTXCopy(const Mtx src, Mtx dst);
// ab = a x b (b applied first). ab may be a or b.
void PSMTXConcat(const Mtx a, const Mtx b, Mtx ab);
// dst = m x src, with the translation.
void PSMTXMultVec(const Mtx m, const Vec* src, Vec* dst);
// dst = m x src, rotation and scale only.
void PSMTXMultVecSR(const Mtx m, const Vec* src, Vec* dst);

// Perspective projection of the frustum whose near-plane rectangle is
// (l, r) x (b, t) at distance n, far plane at f. Camera-space depth -n maps
// to clip depth -w and -f to 0.
void C_MTXFrustum(Mtx44 m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f);
// Orthographic projection of the box (l, r) x (b, t) x (-n, -f): depth -n
// maps to -1 and -f to 0.
void C_MTXOrtho(Mtx44 m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f);
