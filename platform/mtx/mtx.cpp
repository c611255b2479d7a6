/*
 * Plain scalar matrix arithmetic on caller-owned arrays, with no shared state. The affine
 * functions treat a 3 x 4 matrix as having an implied last row of 0 0 0 1, and the projection
 * builders clear all sixteen entries before setting the few that matter.
 */
#include "platform/mtx/mtx.h"

#include <cstring>

void PSMTXIdentity(Mtx m) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}

void PSMTXCopy(const Mtx src, Mtx dst) {
  if (src != dst) std::memmove(dst, src, sizeof(Mtx));
}

void PSMTXConcat(const Mtx a, const Mtx b, Mtx ab) {
  Mtx out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      f32 v = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
      // Only column 3 meets the implied 1 in b: x translations of 5 in a and 2 in b, unrotated,
      // give 7.
      if (j == 3) v += a[i][3];
      out[i][j] = v;
    }
  }
  std::memcpy(ab, out, sizeof(Mtx));
}

void PSMTXMultVec(const Mtx m, const Vec* src, Vec* dst) {
  // The copy lets dst be src.
  const Vec v = *src;
  dst->x = m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3];
  dst->y = m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3];
  dst->z = m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + m[2][3];
}

void PSMTXMultVecSR(const Mtx m, const Vec* src, Vec* dst) {
  const Vec v = *src;
  dst->x = m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z;
  dst->y = m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z;
  dst->z = m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z;
}

void C_MTXFrustum(Mtx44 m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f) {
  std::memset(m, 0, sizeof(Mtx44));
  // Opposite planes must differ, or these divide by zero.
  const f32 w = 1.0f / (r - l), h = 1.0f / (t - b), d = 1.0f / (f - n);
  m[0][0] = 2.0f * n * w;
  m[0][2] = (r + l) * w;
  m[1][1] = 2.0f * n * h;
  m[1][2] = (t + b) * h;
  // With n = 1 and f = 3 this row is -0.5, -1.5: z = -1 gives -1, z = -3 gives 0.
  m[2][2] = -n * d;
  m[2][3] = -(f * n) * d;
  m[3][2] = -1.0f;
}

void C_MTXOrtho(Mtx44 m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f) {
  std::memset(m, 0, sizeof(Mtx44));
  const f32 w = 1.0f / (r - l), h = 1.0f / (t - b), d = 1.0f / (f - n);
  m[0][0] = 2.0f * w;
  m[0][3] = -(r + l) * w;
  m[1][1] = 2.0f * h;
  m[1][3] = -(t + b) * h;
  m[2][2] = -d;
  m[2][3] = -f * d;
  m[3][3] = 1.0f;
}
