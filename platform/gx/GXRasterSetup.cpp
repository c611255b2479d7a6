// Triangle and line set-up: vertices to the screen, clipping against the
// near and far planes and the guard band, culling, the edge functions and
// attribute planes of each triangle, and its tiles' bins.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/gx/GXRasterInternal.h"

#if defined(GX_X86_VECTORS)
#include <immintrin.h>
#endif

namespace GXRasterDetail {
namespace {

// A screen coordinate in sub-pixel units, rounded half away from zero
// (screen coordinates stay well within 32 bits of sub-pixels).
s32 Snap(f32 v) {
  const f32 scaled = v * kSub;
  return static_cast<s32>(scaled + (scaled >= 0.0f ? 0.5f : -0.5f));
}

// Window position and attributes divided by w, the position also snapped;
// false when w is not positive or the position leaves the fixed-point range.
[[gnu::always_inline]] inline bool ToScreen(const Setup& su, const GXRasterVertex& v, ScreenVertex& out) {
  if (!(v.w > 0.0f)) return false;
  const f32 iw = 1.0f / v.w;
  out.x = v.x * iw * su.sx + su.cx;
  out.y = v.y * iw * su.sy + su.cy;
  out.attr[0] = v.z * iw * su.zScale + su.zOffset;
  out.attr[1] = iw;
  for (int i = 0; i < 4; ++i) out.attr[2 + i] = v.color[i] * iw;
  for (u32 mask = su.texMask; mask != 0; mask &= mask - 1) {
    const int c = __builtin_ctz(mask);
    for (int k = 0; k < 3; ++k) out.tex[c][k] = v.tex[c][k] * iw;
  }
  if (!(std::fabs(out.x) <= kGuardLimit && std::fabs(out.y) <= kGuardLimit)) return false;
  out.fx = Snap(out.x);
  out.fy = Snap(out.y);
  return true;
}

// The triangle's shape for its attribute planes: corners 1 and 2 from
// corner 0, the inverse of twice its area, and the first pixel centre of its
// box from corner 0.
struct PlaneSetup {
  f64 dx1, dy1, dx2, dy2, inv, ox, oy;
};

// Planes of n attributes (consecutive values at each corner): the value at
// the box's first pixel centre and the steps per pixel across and down, in
// double precision, two attributes at a time.
[[gnu::always_inline]] inline void Planes(const PlaneSetup& p, const f32* a0, const f32* a1, const f32* a2, int n,
                                          f32* base, f32* dx, f32* dy) {
  int i = 0;
#if defined(GX_X86_VECTORS)
  const __m128d dx1 = _mm_set1_pd(p.dx1), dy1 = _mm_set1_pd(p.dy1), dx2 = _mm_set1_pd(p.dx2), dy2 = _mm_set1_pd(p.dy2),
                inv = _mm_set1_pd(p.inv), ox = _mm_set1_pd(p.ox), oy = _mm_set1_pd(p.oy);
  const auto load = [](const f32* v) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v))));
  };
  const auto store = [](f32* out, __m128d v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_castps_si128(_mm_cvtpd_ps(v)));
  };
  for (; i + 2 <= n; i += 2) {
    const __m128d c0 = load(a0 + i), c1 = load(a1 + i), c2 = load(a2 + i);
    const __m128d d1 = _mm_sub_pd(c1, c0), d2 = _mm_sub_pd(c2, c0);
    const __m128d ddx = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d1, dy2), _mm_mul_pd(d2, dy1)), inv);
    const __m128d ddy = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d2, dx1), _mm_mul_pd(d1, dx2)), inv);
    store(dx + i, ddx);
    store(dy + i, ddy);
    store(base + i, _mm_add_pd(_mm_add_pd(c0, _mm_mul_pd(ddx, ox)), _mm_mul_pd(ddy, oy)));
  }
#endif
  for (; i < n; ++i) {
    const f64 c0 = a0[i], d1 = a1[i] - c0, d2 = a2[i] - c0;
    const f64 ddx = (d1 * p.dy2 - d2 * p.dy1) * p.inv;
    const f64 ddy = (d2 * p.dx1 - d1 * p.dx2) * p.inv;
    dx[i] = static_cast<f32>(ddx);
    dy[i] = static_cast<f32>(ddy);
    base[i] = static_cast<f32>(c0 + ddx * p.ox + ddy * p.oy);
  }
}

// The same planes four attributes at a time, written with the compiler's
// vector types so that set-up compiled for AVX2 keeps them in 256-bit
// registers: the same double-precision operations in the same order per
// attribute. The six attributes (two of them twice), or the three values
// of a texture coordinate.
using F64x4 = f64 __attribute__((vector_size(32)));
using F32x4 = f32 __attribute__((vector_size(16)));

// load(k, c): corner k's values (built element by element: that compiles to
// one conversion of four, where converting a vector of four floats would not).
template <typename Load>
[[gnu::always_inline]] inline void WidePlanes(const PlaneSetup& p, Load load, F32x4& base, F32x4& dx, F32x4& dy) {
  F64x4 c0, c1, c2;
  load(0, c0);
  load(1, c1);
  load(2, c2);
  const F64x4 d1 = c1 - c0, d2 = c2 - c0;
  const F64x4 ddx = (d1 * p.dy2 - d2 * p.dy1) * p.inv;
  const F64x4 ddy = (d2 * p.dx1 - d1 * p.dx2) * p.inv;
  dx = __builtin_convertvector(ddx, F32x4);
  dy = __builtin_convertvector(ddy, F32x4);
  base = __builtin_convertvector(c0 + ddx * p.ox + ddy * p.oy, F32x4);
}

// (Without the x86 vector units set-up takes Planes, and these go unused.)
[[maybe_unused, gnu::always_inline]] inline void WideAttributePlanes(const PlaneSetup& p, const f32* a0, const f32* a1,
                                                                     const f32* a2, f32* base, f32* dx, f32* dy) {
  static_assert(kAttrs == 6);
  const f32* corners[3] = {a0, a1, a2};
  // Attributes 0-3, then 2-5 (2 and 3 come out the same again).
  for (const int first : {0, 2}) {
    F32x4 b, x, y;
    WidePlanes(
        p,
        [&](int k, F64x4& c) {
          const f32* a = corners[k] + first;
          c = F64x4{a[0], a[1], a[2], a[3]};
        },
        b, x, y);
    std::memcpy(base + first, &b, sizeof b);
    std::memcpy(dx + first, &x, sizeof x);
    std::memcpy(dy + first, &y, sizeof y);
  }
}

// tp: base, dx and dy of the coordinate, three values each. padded: a
// fourth value may be read after each corner's three (it is not used), so
// that each corner is one load and conversion.
[[maybe_unused, gnu::always_inline]] inline void WideTexPlanes(const PlaneSetup& p, const f32* a0, const f32* a1,
                                                               const f32* a2, bool padded, f32* tp) {
  const f32* corners[3] = {a0, a1, a2};
  F32x4 b, x, y;
  WidePlanes(
      p,
      [&](int k, F64x4& v) {
        if (padded) {
          F32x4 four;
          std::memcpy(&four, corners[k], sizeof four);
          v = __builtin_convertvector(__builtin_shufflevector(four, F32x4{}, 0, 1, 2, 4), F64x4);
        } else {
          v = F64x4{corners[k][0], corners[k][1], corners[k][2], 0.0};
        }
      },
      b, x, y);
  // Each store's fourth value is overwritten by the next; the last has three.
  std::memcpy(tp, &b, sizeof b);
  std::memcpy(tp + 3, &x, sizeof x);
  std::memcpy(tp + 6, &y, 3 * sizeof(f32));
}

// The groups for a triangle whose box covers rows [minY, maxY] (see
// Tri::groupRows). Groups start on rows that are multiples of their height,
// so a box is covered by rows that reach past it: taller groups shade more
// lanes outside the triangle but cost less per lane. Each candidate's lanes
// per column are weighed with a fixed cost per group of kGroupCost lanes.
[[gnu::always_inline]] inline u8 GroupRows(s32 minY, s32 maxY) {
  constexpr s32 kGroupCost = 4;
  u8 best = 0;
  s32 bestCost = 0;
  for (u8 shift = 0; shift <= 2; ++shift) {
    const s32 groups = (maxY >> shift) - (minY >> shift) + 1;
    const s32 cost = groups * ((1 << shift) + kGroupCost);
    if (shift == 0 || cost <= bestCost) {
      best = shift;
      bestCost = cost;
    }
  }
  return best;
}

// Adds triangle `index` to the bins of the tiles its box touches (most
// triangles touch one).
[[gnu::always_inline]] inline void Bin(Batch& batch, u32 index, s32 minX, s32 minY, s32 maxX, s32 maxY) {
  // The box lies within the frame buffer: no negative coordinates.
  const u32 tx0 = static_cast<u32>(minX) / kTileSize, tx1 = static_cast<u32>(maxX) / kTileSize;
  const u32 ty0 = static_cast<u32>(minY) / kTileSize, ty1 = static_cast<u32>(maxY) / kTileSize;
  const auto add = [&batch, index](u32 tile) {
    std::vector<u32>& bin = batch.bins[tile];
    if (bin.empty()) batch.usedTiles.push_back(tile);
    bin.push_back(index);
  };
  if (tx0 == tx1 && ty0 == ty1) {
    add(ty0 * kTilesX + tx0);
    return;
  }
  for (u32 ty = ty0; ty <= ty1; ++ty) {
    for (u32 tx = tx0; tx <= tx1; ++tx) add(ty * kTilesX + tx);
  }
}

// A triangle that reaches pixels: its corners in sub-pixels, turned to run
// clockwise on the screen (X[3] and Y[3] repeat corner 0, so that corner
// i + 1 of every edge is at index i + 1), and the pixels whose centres lie
// within its bounding box and the scissor.
struct Corners {
  s32 X[4], Y[4];
  const ScreenVertex* v[3];
  s32 minX, minY, maxX, maxY;
};

// Finds the triangle's corners and box; false when it has no area, is
// culled, or no pixel centre of its box lies inside the scissor. Kept
// inline in the callers: about half the triangles of a frame end here, and
// they cost no call to the set-up.
[[gnu::always_inline]] inline bool FindCorners(const Setup& su, const PixelState& st, const ScreenVertex& v0,
                                               const ScreenVertex& v1, const ScreenVertex& v2, bool cullable,
                                               Corners& c) {
  const s32 x0 = v0.fx, y0 = v0.fy;
  s32 x1 = v1.fx, y1 = v1.fy, x2 = v2.fx, y2 = v2.fy;
  const s64 area = s64{x1 - x0} * (y2 - y0) - s64{x2 - x0} * (y1 - y0);
  if (area == 0) return false;
  if (cullable) {
    // Positive area runs clockwise on the screen (y down): a front face.
    if (su.cull == GX_CULL_ALL) return false;
    if (su.cull == GX_CULL_FRONT && area > 0) return false;
    if (su.cull == GX_CULL_BACK && area < 0) return false;
  }
  // Pixels whose centres lie within the bounding box, inside the scissor
  // (the shifts divide by kSub rounding down).
  const s32 minFx = std::min(std::min(x0, x1), x2), maxFx = std::max(std::max(x0, x1), x2);
  const s32 minFy = std::min(std::min(y0, y1), y2), maxFy = std::max(std::max(y0, y1), y2);
  c.minX = std::max((minFx - kSub / 2 + kSub - 1) >> kSubBits, st.sx0);
  c.maxX = std::min((maxFx - kSub / 2) >> kSubBits, st.sx1 - 1);
  c.minY = std::max((minFy - kSub / 2 + kSub - 1) >> kSubBits, st.sy0);
  c.maxY = std::min((maxFy - kSub / 2) >> kSubBits, st.sy1 - 1);
  if (c.minX > c.maxX || c.minY > c.maxY) return false;
  const ScreenVertex* p1 = &v1;
  const ScreenVertex* p2 = &v2;
  if (area < 0) {
    std::swap(p1, p2);
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  c.X[0] = c.X[3] = x0;
  c.X[1] = x1;
  c.X[2] = x2;
  c.Y[0] = c.Y[3] = y0;
  c.Y[1] = y1;
  c.Y[2] = y2;
  c.v[0] = &v0;
  c.v[1] = p1;
  c.v[2] = p2;
  return true;
}

// Edge i runs from corner i to corner i + 1: A dx + B dy >= 0 inside, dx
// and dy in sub-pixels from the corner, at pixel centres (x + 1/2, y + 1/2).
// Pixel centres on a left or top edge belong to the triangle (top-left
// rule), the others' edge value is one less. The value at the group-aligned
// box corner (ax0, minY), px and py in sub-pixels, and at the box's other
// corners (width and height from there) decides whether the triangle is
// small: its edge functions well inside 32 bits (coverage groups of four
// rows reach up to three rows beyond the box, steps of at most 2^22 each).
constexpr s64 kSmallLimit = s64{1} << 29;

[[gnu::always_inline]] inline bool EdgeTopLeft(s32 A, s32 B) { return A > 0 || (A == 0 && B > 0); }

// The box's group-aligned corner in sub-pixels and the box's size from it.
struct EdgeOrigin {
  s32 px, py;
  s64 width, height;
};

[[gnu::always_inline]] inline EdgeOrigin Origin(const Corners& c) {
  const s32 ax0 = c.minX & ~3;
  return {ax0 * kSub + kSub / 2, c.minY * kSub + kSub / 2, (c.maxX | 3) - ax0, c.maxY - c.minY};
}

// Fills the triangle's edges ea, eb and ec; true when it is small.
[[gnu::always_inline]] inline bool SmallEdges(const Corners& c, Tri& t) {
  const auto [px, py, width, height] = Origin(c);
  bool small = true;
  for (int i = 0; i < 3; ++i) {
    const s32 A = c.Y[i] - c.Y[i + 1], B = c.X[i + 1] - c.X[i];
    const s64 e = s64{A} * (px - c.X[i]) + s64{B} * (py - c.Y[i]) - (EdgeTopLeft(A, B) ? 0 : 1);
    const s64 across = s64{A} * kSub * width, down = s64{B} * kSub * height;
    const s64 lo = e + std::min<s64>(across, 0) + std::min<s64>(down, 0);
    const s64 hi = e + std::max<s64>(across, 0) + std::max<s64>(down, 0);
    small = small && lo >= -kSmallLimit && hi <= kSmallLimit;
    t.ea[i] = A * kSub;
    t.eb[i] = B * kSub;
    t.ec[i] = static_cast<s32>(e);
  }
  return small;
}

#if defined(GX_X86_VECTORS)
static_assert(offsetof(Tri, eb) == offsetof(Tri, ea) + 3 * sizeof(s32) &&
                  offsetof(Tri, ec) == offsetof(Tri, eb) + 3 * sizeof(s32) &&
                  offsetof(Tri, wide) == offsetof(Tri, ec) + 3 * sizeof(s32),
              "ea, eb, ec and wide follow each other");

// Edge i from corner i (xi, yi) to corner i + 1 (xj, yj), in lanes 0-2:
// A and B, what a pixel centre's edge value loses (`lose`: 0 on a top-left
// edge, 1 elsewhere) and the steps ea and eb.
[[gnu::always_inline, gnu::target("avx2")]] inline void EdgeTerms(__m128i xi, __m128i yi, __m128i xj, __m128i yj,
                                                                  __m128i& A, __m128i& B, __m128i& lose, __m128i& ea,
                                                                  __m128i& eb) {
  A = _mm_sub_epi32(yi, yj);
  B = _mm_sub_epi32(xj, xi);
  const __m128i zero = _mm_setzero_si128();
  const __m128i topLeft =
      _mm_or_si128(_mm_cmpgt_epi32(A, zero), _mm_and_si128(_mm_cmpeq_epi32(A, zero), _mm_cmpgt_epi32(B, zero)));
  lose = _mm_add_epi32(topLeft, _mm_set1_epi32(1));
  ea = _mm_slli_epi32(A, kSubBits);
  eb = _mm_slli_epi32(B, kSubBits);
}

// The edge values at the box's group-aligned corner, dx and dy from each
// edge's first corner in sub-pixels, in 64 bits: ec, their low 32 bits;
// true when the values over the box (width and height from that corner)
// keep within the small limit.
[[gnu::always_inline, gnu::target("avx2")]] inline bool WideEdgeValues(__m128i A, __m128i B, __m128i lose, __m128i ea,
                                                                       __m128i eb, __m128i dx, __m128i dy, s64 width,
                                                                       s64 height, __m128i& ec) {
  // _mm256_mul_epi32 multiplies the low 32 bits of each 64-bit lane, signed.
  const __m256i wA = _mm256_cvtepi32_epi64(A), wB = _mm256_cvtepi32_epi64(B);
  const __m256i e = _mm256_sub_epi64(_mm256_add_epi64(_mm256_mul_epi32(wA, _mm256_cvtepi32_epi64(dx)),
                                                      _mm256_mul_epi32(wB, _mm256_cvtepi32_epi64(dy))),
                                     _mm256_cvtepi32_epi64(lose));
  const __m256i across = _mm256_mul_epi32(_mm256_cvtepi32_epi64(ea), _mm256_set1_epi64x(width));
  const __m256i down = _mm256_mul_epi32(_mm256_cvtepi32_epi64(eb), _mm256_set1_epi64x(height));
  const __m256i wideZero = _mm256_setzero_si256();
  const __m256i acrossNeg = _mm256_and_si256(across, _mm256_cmpgt_epi64(wideZero, across));
  const __m256i downNeg = _mm256_and_si256(down, _mm256_cmpgt_epi64(wideZero, down));
  const __m256i lo = _mm256_add_epi64(_mm256_add_epi64(e, acrossNeg), downNeg);
  const __m256i hi =
      _mm256_add_epi64(_mm256_add_epi64(e, _mm256_sub_epi64(across, acrossNeg)), _mm256_sub_epi64(down, downNeg));
  const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi64(_mm256_set1_epi64x(-kSmallLimit), lo),
                                          _mm256_cmpgt_epi64(hi, _mm256_set1_epi64x(kSmallLimit)));
  ec = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(e, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
  return (_mm256_movemask_pd(_mm256_castsi256_pd(outside)) & 7) == 0;
}

// SmallEdges for the three edges at once in 64-bit lanes (compiled for
// AVX2): the same integer values. Each store writes a fourth value over the
// next field, which the next store (or the caller, for `wide`) rewrites.
[[gnu::always_inline, gnu::target("avx2")]] inline bool SmallEdgesAvx2(const Corners& c, Tri& t) {
  const auto [px, py, width, height] = Origin(c);
  const __m128i xi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.X));
  const __m128i yi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.Y));
  const __m128i xj = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.X + 1));
  const __m128i yj = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.Y + 1));
  __m128i A, B, lose, ea, eb, ec;
  EdgeTerms(xi, yi, xj, yj, A, B, lose, ea, eb);
  const bool small = WideEdgeValues(A, B, lose, ea, eb, _mm_sub_epi32(_mm_set1_epi32(px), xi),
                                    _mm_sub_epi32(_mm_set1_epi32(py), yi), width, height, ec);
  char* const edges = reinterpret_cast<char*>(&t) + offsetof(Tri, ea);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(edges), ea);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(edges + offsetof(Tri, eb) - offsetof(Tri, ea)), eb);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(edges + offsetof(Tri, ec) - offsetof(Tri, ea)), ec);
  return small;
}

// Whether a small triangle (edges from SmallEdgesAvx2) whose box is at most
// eight pixels across and four down covers no pixel centre of it: no pixel
// with all three edge values at least 0, as coverage finds them. Such a
// triangle draws nothing (far away on a ground grid, about one in five of
// the thinnest do not), so it is dropped before its planes and bins. Larger
// boxes are not looked at.
[[gnu::always_inline, gnu::target("avx2")]] inline bool CoversNoPixelAvx2(s32 minX, s32 minY, s32 maxX, s32 maxY,
                                                                          const Tri& t) {
  const s32 width = maxX - minX + 1, height = maxY - minY + 1;
  if (width > 8 || height > 4) return false;
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i inBox = _mm256_cmpgt_epi32(_mm256_set1_epi32(width), lane);
  // The edges at the box's first row; the box starts minX & 3 pixels into
  // its first group.
  __m256i e[3];
  for (int i = 0; i < 3; ++i) {
    e[i] = _mm256_add_epi32(_mm256_set1_epi32(t.ec[i] + t.ea[i] * (minX & 3)),
                            _mm256_mullo_epi32(lane, _mm256_set1_epi32(t.ea[i])));
  }
  for (s32 y = 0; y < height; ++y) {
    const __m256i outside = _mm256_or_si256(_mm256_or_si256(e[0], e[1]), e[2]);
    if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(outside, inBox))) != 0) return false;
    for (int i = 0; i < 3; ++i) e[i] = _mm256_add_epi32(e[i], _mm256_set1_epi32(t.eb[i]));
  }
  return true;
}
#endif

// The edge functions at pixel (x, y) over the whole screen of a triangle
// that is not small, added to the batch; returns their index there.
u32 AddWideEdges(Batch& batch, const s32* X, const s32* Y) {
  WideEdges& edges = batch.wideEdges.emplace_back();
  for (int i = 0; i < 3; ++i) {
    const s32 A = Y[i] - Y[i + 1], B = X[i + 1] - X[i];
    const s64 C = -s64{A} * X[i] - s64{B} * Y[i];
    edges.a[i] = s64{A} * kSub;
    edges.b[i] = s64{B} * kSub;
    edges.c[i] = C + s64{A + B} * (kSub / 2) - (EdgeTopLeft(A, B) ? 0 : 1);
    edges.inverseA[i] = edges.a[i] != 0 ? 1.0 / static_cast<f64>(edges.a[i]) : 0.0;
  }
  return static_cast<u32>(batch.wideEdges.size() - 1);
}

// Sets up the rest of a triangle found by FindCorners, whose edges are in
// place (small: see SmallEdges) into the batch: the rest of its edges,
// attribute planes and the bins of the tiles its box touches. kWide: four
// attributes at a time (compiled for AVX2).
template <bool kWide>
[[gnu::always_inline]] inline void SetupCornersIn(Batch& batch, const Setup& su, const PixelState& st, const Corners& c,
                                                  Tri& t, u32 index, bool small) {
  const s32 minX = c.minX, minY = c.minY, maxX = c.maxX, maxY = c.maxY;
  const s32* const X = c.X;
  const s32* const Y = c.Y;
  const ScreenVertex* const* v = c.v;
  t.minX = minX;
  t.maxX = maxX;
  t.minY = minY;
  t.maxY = maxY;
  const s32 ax0 = minX & ~3;
  t.ax0 = ax0;
  t.small = small;
  t.wide = small ? 0 : AddWideEdges(batch, X, Y);

  // Attribute planes over the snapped positions (sixteenths of a pixel and
  // their differences are exact in double precision).
  const f64 x0 = static_cast<f64>(X[0]) / kSub, y0 = static_cast<f64>(Y[0]) / kSub;
  PlaneSetup planes;
  planes.dx1 = static_cast<f64>(X[1] - X[0]) / kSub;
  planes.dy1 = static_cast<f64>(Y[1] - Y[0]) / kSub;
  planes.dx2 = static_cast<f64>(X[2] - X[0]) / kSub;
  planes.dy2 = static_cast<f64>(Y[2] - Y[0]) / kSub;
  planes.inv = 1.0 / (planes.dx1 * planes.dy2 - planes.dx2 * planes.dy1);
  planes.ox = minX + 0.5 - x0;
  planes.oy = minY + 0.5 - y0;
  if constexpr (kWide) {
    WideAttributePlanes(planes, v[0]->attr, v[1]->attr, v[2]->attr, t.base, t.dx, t.dy);
  } else {
    Planes(planes, v[0]->attr, v[1]->attr, v[2]->attr, kAttrs, t.base, t.dx, t.dy);
  }
  t.tex = 0;
  if (st.tev != nullptr) {
    t.tex = batch.texPlanes.size();
    f32* tp = batch.texPlanes.Append(GX_TEX_PLANE_VALUES * static_cast<u32>(__builtin_popcount(st.texMask)));
    for (u32 mask = st.texMask; mask != 0; mask &= mask - 1, tp += GX_TEX_PLANE_VALUES) {
      const int coord = __builtin_ctz(mask);
      if constexpr (kWide) {
        // Coordinates before the last are followed by the next one's values.
        constexpr int kCoords = sizeof(ScreenVertex::tex) / sizeof(ScreenVertex::tex[0]);
        WideTexPlanes(planes, v[0]->tex[coord], v[1]->tex[coord], v[2]->tex[coord], coord + 1 < kCoords, tp);
      } else {
        Planes(planes, v[0]->tex[coord], v[1]->tex[coord], v[2]->tex[coord], 3, tp, tp + 3, tp + 6);
      }
    }
  }
  t.flatW = 1.0f;
  t.perspective = !(v[0]->attr[1] == v[1]->attr[1] && v[0]->attr[1] == v[2]->attr[1]);
  if (!t.perspective) {
    // Constant w: colours interpolate as they are.
    const f32 w = 1.0f / v[0]->attr[1];
    t.flatW = w;
    for (int i = 2; i < kAttrs; ++i) {
      t.base[i] *= w;
      t.dx[i] *= w;
      t.dy[i] *= w;
    }
  }
  t.state = su.state;
  t.groupRows = GroupRows(minY, maxY);
  Bin(batch, index, minX, minY, maxX, maxY);
}

// The set-up of a triangle found by FindCorners (wide: compiled for AVX2).
void SetupCorners(Batch& batch, const Setup& su, const PixelState& st, const Corners& c) {
  const u32 index = static_cast<u32>(batch.tris.size());
  Tri& t = batch.tris.emplace_back();
  const bool small = SmallEdges(c, t);
  SetupCornersIn<false>(batch, su, st, c, t, index, small);
}

#if defined(GX_X86_VECTORS)
// (The corners are restrict: the compiler then knows that writing the
// triangle's record leaves them as they are, and reads each once.)
[[gnu::target("avx2")]] void SetupCornersAvx2(Batch& batch, const Setup& su, const PixelState& st,
                                              const Corners& __restrict c) {
  const u32 index = static_cast<u32>(batch.tris.size());
  Tri& t = batch.tris.emplace_back();
  const bool small = SmallEdgesAvx2(c, t);
  if (small && CoversNoPixelAvx2(c.minX, c.minY, c.maxX, c.maxY, t)) {
    batch.tris.pop_back();
    return;
  }
  SetupCornersIn<true>(batch, su, st, c, t, index, small);
}
#endif

// Sets up a triangle of screen vertices into the batch, unless it reaches
// no pixel (wide: by the set-up compiled for AVX2).
[[gnu::always_inline]] inline void SetupScreenTriangle(Batch& batch, const Setup& su, const PixelState& st,
                                                       [[maybe_unused]] bool wide, const ScreenVertex& v0,
                                                       const ScreenVertex& v1, const ScreenVertex& v2, bool cullable) {
  Corners c;
  if (!FindCorners(su, st, v0, v1, v2, cullable, c)) return;
#if defined(GX_X86_VECTORS)
  if (wide) {
    SetupCornersAvx2(batch, su, st, c);
    return;
  }
#endif
  SetupCorners(batch, su, st, c);
}

// Clipping.

// Clip planes: near (z >= -w), far (z <= 0) and a guard band in x and y.
constexpr int kPlanes = 6;

f32 PlaneDistance(const Setup& su, const GXRasterVertex& v, int plane) {
  switch (plane) {
    case 0:
      return v.z + v.w;
    case 1:
      return -v.z;
    case 2:
      return su.guardX * v.w - v.x;
    case 3:
      return su.guardX * v.w + v.x;
    case 4:
      return su.guardY * v.w - v.y;
    default:
      return su.guardY * v.w + v.y;
  }
}

// Outside which planes the vertex lies: the distances of PlaneDistance,
// without its plane-by-plane switch.
[[gnu::always_inline]] inline u32 OutCode(const Setup& su, const GXRasterVertex& v) {
  const f32 gx = su.guardX * v.w, gy = su.guardY * v.w;
  return u32{v.z + v.w < 0.0f} | u32{-v.z < 0.0f} << 1 | u32{gx - v.x < 0.0f} << 2 | u32{gx + v.x < 0.0f} << 3 |
         u32{gy - v.y < 0.0f} << 4 | u32{gy + v.y < 0.0f} << 5;
}

// texMask: the texture coordinates the vertices carry (those the stages read).
// Written into `out` field by field (it may be a or b): a vertex returned
// by value would be copied whole.
void Lerp(GXRasterVertex& out, const GXRasterVertex& a, const GXRasterVertex& b, f32 t, u32 texMask) {
  out.x = a.x + (b.x - a.x) * t;
  out.y = a.y + (b.y - a.y) * t;
  out.z = a.z + (b.z - a.z) * t;
  out.w = a.w + (b.w - a.w) * t;
  for (int i = 0; i < 4; ++i) out.color[i] = a.color[i] + (b.color[i] - a.color[i]) * t;
  for (u32 mask = texMask; mask != 0; mask &= mask - 1) {
    const int c = __builtin_ctz(mask);
    for (int k = 0; k < 3; ++k) out.tex[c][k] = a.tex[c][k] + (b.tex[c][k] - a.tex[c][k]) * t;
  }
}

// Corners a clipped polygon may have: three, and one more for each plane it
// crosses; rounding can make a corner close to a plane cross it again, so
// a polygon that would outgrow this is dropped (it has no area to speak of).
constexpr int kClipCorners = 12;

// Clips a convex polygon, its corners by pointer, against the planes in
// `mask`; returns its new size (0: nothing left). Corners inside a plane are
// kept by pointer, so only the corners made on the planes are written (to
// `made`, room for kClipCorners a plane); poly then points at the one of the
// two lists (poly and scratch, kClipCorners each) that holds the result.
int ClipPolygon(const Setup& su, const GXRasterVertex**& poly, int n, u32 mask, const GXRasterVertex** scratch,
                GXRasterVertex* made) {
  for (int p = 0; p < kPlanes && n > 0; ++p) {
    if ((mask & (1u << p)) == 0) continue;
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const GXRasterVertex& a = *poly[i];
      const GXRasterVertex& b = *poly[(i + 1) % n];
      const f32 da = PlaneDistance(su, a, p), db = PlaneDistance(su, b, p);
      if (da >= 0.0f) {
        if (m == kClipCorners) return 0;
        scratch[m++] = &a;
      }
      if ((da >= 0.0f) != (db >= 0.0f)) {
        if (m == kClipCorners) return 0;
        Lerp(*made, a, b, da / (da - db), su.texMask);
        scratch[m++] = made++;
      }
    }
    std::swap(poly, scratch);
    n = m;
  }
  return n;
}

// The polygon left of a triangle clipped against `planes`, its corners on
// the screen; returns their number (below 3: nothing to draw).
[[gnu::noinline]] int ClipToScreen(const Setup& su, const GXRasterVertex& a, const GXRasterVertex& b,
                                   const GXRasterVertex& c, u32 planes, ScreenVertex* screen) {
  const GXRasterVertex* lists[2][kClipCorners] = {{&a, &b, &c}};
  GXRasterVertex made[kClipCorners * kPlanes];
  const GXRasterVertex** poly = lists[0];
  const int n = ClipPolygon(su, poly, 3, planes, lists[1], made);
  for (int i = 0; i < n; ++i) {
    if (!ToScreen(su, *poly[i], screen[i])) return 0;
  }
  return n;
}

// A clipped triangle: its polygon set up as a fan (wide: by the set-up
// compiled for AVX2).
[[gnu::noinline]] void ClipTriangle(Batch& batch, const Setup& su, const PixelState& st, [[maybe_unused]] bool wide,
                                    const GXRasterVertex& a, const GXRasterVertex& b, const GXRasterVertex& c,
                                    u32 planes) {
  ScreenVertex screen[kClipCorners];
  const int n = ClipToScreen(su, a, b, c, planes, screen);
  for (int i = 1; i + 1 < n; ++i) SetupScreenTriangle(batch, su, st, wide, screen[0], screen[i], screen[i + 1], true);
}

// A triangle of prepared vertices into the batch: dropped when outside one
// plane, set up as it is when inside all (wide: by the set-up compiled for
// AVX2), clipped otherwise.
[[gnu::always_inline]] inline void DrawTriangle(Batch& batch, const Setup& su, const PixelState& st,
                                                [[maybe_unused]] bool wide, const GXRasterVertex& a,
                                                const GXRasterVertex& b, const GXRasterVertex& c) {
  const u32 ca = a.clipCodes, cb = b.clipCodes, cc = c.clipCodes;
  if ((ca & cb & cc) != 0) return;
  if ((ca | cb | cc) == 0) {
    if (!(a.onScreen && b.onScreen && c.onScreen)) return;
    SetupScreenTriangle(batch, su, st, wide, a.screen, b.screen, c.screen, true);
    return;
  }
  ClipTriangle(batch, su, st, wide, a, b, c, ca | cb | cc);
}

void DrawLine(Batch& batch, const Setup& su, const PixelState& st, const GXRasterVertex& a, const GXRasterVertex& b) {
  GXRasterVertex p = a, q = b;
  const u32 ca = a.clipCodes, cb = b.clipCodes;
  if ((ca & cb) != 0) return;
  for (int plane = 0; plane < kPlanes; ++plane) {
    if (((ca | cb) & (1u << plane)) == 0) continue;
    const f32 dp = PlaneDistance(su, p, plane), dq = PlaneDistance(su, q, plane);
    if (dp < 0.0f && dq < 0.0f) return;
    if (dp < 0.0f) Lerp(p, p, q, dp / (dp - dq), su.texMask);
    if (dq < 0.0f) Lerp(q, q, p, dq / (dq - dp), su.texMask);
  }
  ScreenVertex s0, s1;
  if (!ToScreen(su, p, s0) || !ToScreen(su, q, s1)) return;
  const f32 dx = s1.x - s0.x, dy = s1.y - s0.y;
  if (dx == 0.0f && dy == 0.0f) return;
  // Widened across its minor axis: half the width on each side.
  const f32 half = su.lineWidth * 0.5f;
  const bool xMajor = std::fabs(dx) >= std::fabs(dy);
  const f32 ox = xMajor ? 0.0f : half, oy = xMajor ? half : 0.0f;
  ScreenVertex c[4] = {s0, s0, s1, s1};
  c[0].x -= ox;
  c[0].y -= oy;
  c[1].x += ox;
  c[1].y += oy;
  c[2].x += ox;
  c[2].y += oy;
  c[3].x -= ox;
  c[3].y -= oy;
  // The corners moved: snapped again.
  for (ScreenVertex& corner : c) {
    corner.fx = Snap(corner.x);
    corner.fy = Snap(corner.y);
  }
  SetupScreenTriangle(batch, su, st, false, c[0], c[1], c[2], false);
  SetupScreenTriangle(batch, su, st, false, c[0], c[2], c[3], false);
}

// Triangle j of a primitive of kind kKind (not lines) as three of its
// vertices, by their place in its order.
template <u32 kKind>
[[gnu::always_inline]] inline void TriangleCorners(u32 j, u32& i0, u32& i1, u32& i2) {
  if constexpr (kKind == GX_QUADS) {
    const u32 q = j / 2 * 4;
    i0 = q;
    i1 = q + 1 + j % 2;
    i2 = q + 2 + j % 2;
  } else if constexpr (kKind == GX_TRIANGLES) {
    i0 = 3 * j;
    i1 = 3 * j + 1;
    i2 = 3 * j + 2;
  } else if constexpr (kKind == GX_TRIANGLESTRIP) {
    i0 = j + j % 2;
    i1 = j + 1 - j % 2;
    i2 = j + 2;
  } else {  // fan
    i0 = 0;
    i1 = j + 1;
    i2 = j + 2;
  }
}

// Triangles [begin, end) of a primitive of kind kKind by DrawTriangle
// (wide: by the set-up compiled for AVX2).
template <u32 kKind>
void SetupTrianglesOf(Batch& batch, const Primitive& p, u32 begin, u32 end, bool wide) {
  const Setup& su = p.setup;
  const PixelState& st = R().states[su.state];
  for (u32 j = begin; j < end; ++j) {
    u32 i0, i1, i2;
    TriangleCorners<kKind>(j, i0, i1, i2);
    DrawTriangle(batch, su, st, wide, p.vertices[p.order[i0]], p.vertices[p.order[i1]], p.vertices[p.order[i2]]);
  }
}

#if defined(GX_X86_VECTORS)
#define GX_SETUP_AVX512 "avx512f,avx512bw,avx512dq,avx512vl"
GX_AVX512_WARNINGS_OFF

// Triangles whose corners lie closer than this in x and in y, in
// sub-pixels, are small (see kSmallLimit): their edge values stay within
// 4095 (4095 + 48) + 4095 x 4095 + 1 at the box's corner and change by at
// most 4095 x 16 x 263 across it and 4095 x 16 x 256 down it.
constexpr s32 kNearExtent = 1 << 12;

// What the AVX-512 set-up keeps for all the triangles of a primitive.
struct FastSetup {
  __m512i scissorX0, scissorY0, scissorX1, scissorY1;  // first and last pixel inside the scissor
  u32 acceptPositive, acceptNegative;                  // all ones for faces not culled, by the sign of their area
  bool texturedFirst;                                  // textured, with texture coordinate 0 only
};

// Triangles of vertices inside every plane, gathered sixteen at a time so
// that which of them reach pixels (FindCorners: the box and the culling),
// their edges, those among them that cover no pixel centre and the shape of
// their attribute planes are found sixteen (or eight) to a vector; each is
// then written and binned on its own, in order. Which triangles a view
// drops follows no pattern a branch could learn: none is dropped on its own.
struct alignas(64) TriangleQueue {
  static constexpr u32 kSize = 16;
  // Triangles as sent, in two lots: x and y in sub-pixels of each corner
  // (x | y << 32), and the corners. A full lot is looked at once the other
  // is full too, when the processor has long finished writing it.
  u64 sent[2][3][kSize];
  const ScreenVertex* sentCorners[2][3][kSize];
  u32 sentCount = 0;     // in the lot being filled
  u32 filling = 0;       // the lot being filled
  bool waiting = false;  // whether the other lot is full
  // Those that reach pixels, corners clockwise on the screen, and their
  // box's first and last pixel: room for two lots of sixteen.
  // Each on a cache line of its own start: they are read sixteen at a time.
  alignas(64) s32 X[3][2 * kSize];
  alignas(64) s32 Y[3][2 * kSize];
  alignas(64) s32 minX[2 * kSize];
  alignas(64) s32 minY[2 * kSize];
  alignas(64) s32 maxX[2 * kSize];
  alignas(64) s32 maxY[2 * kSize];
  alignas(64) const ScreenVertex* corners[3][2 * kSize];
  u32 count = 0;
};

// The queued triangles' values a triangle's record is made from.
struct alignas(64) QueueValues {
  s32 rows[TriangleQueue::kSize][16];  // Tri's fields from minX to wide
  // Corners 1 and 2 from corner 0 in pixels, the inverse of twice the area
  // and the box's first pixel centre from corner 0 (see PlaneSetup).
  f64 dx1[16], dy1[16], dx2[16], dy2[16], inv[16], ox[16], oy[16];
};
static_assert(offsetof(Tri, wide) == 15 * sizeof(s32) && offsetof(Tri, ax0) == 5 * sizeof(s32) &&
                  offsetof(Tri, small) == 4 * sizeof(s32) && offsetof(Tri, ea) == 6 * sizeof(s32),
              "Tri's fields from minX to wide are sixteen words");

// Sixteen vectors of sixteen words, rows to columns.
[[gnu::always_inline, gnu::target(GX_SETUP_AVX512)]] inline void Transpose16(__m512i r[16]) {
  __m512i t[16], u[16];
  for (int i = 0; i < 16; i += 2) {
    t[i] = _mm512_unpacklo_epi32(r[i], r[i + 1]);
    t[i + 1] = _mm512_unpackhi_epi32(r[i], r[i + 1]);
  }
  // u[4i + j]: in each 128-bit part p, column 4p + j of rows 4i to 4i + 3.
  for (int i = 0; i < 16; i += 4) {
    u[i] = _mm512_unpacklo_epi64(t[i], t[i + 2]);
    u[i + 1] = _mm512_unpackhi_epi64(t[i], t[i + 2]);
    u[i + 2] = _mm512_unpacklo_epi64(t[i + 1], t[i + 3]);
    u[i + 3] = _mm512_unpackhi_epi64(t[i + 1], t[i + 3]);
  }
  for (int j = 0; j < 4; ++j) {
    const __m512i even01 = _mm512_shuffle_i32x4(u[j], u[4 + j], 0x88),
                  odd01 = _mm512_shuffle_i32x4(u[j], u[4 + j], 0xDD);
    const __m512i even23 = _mm512_shuffle_i32x4(u[8 + j], u[12 + j], 0x88),
                  odd23 = _mm512_shuffle_i32x4(u[8 + j], u[12 + j], 0xDD);
    r[j] = _mm512_shuffle_i32x4(even01, even23, 0x88);
    r[8 + j] = _mm512_shuffle_i32x4(even01, even23, 0xDD);
    r[4 + j] = _mm512_shuffle_i32x4(odd01, odd23, 0x88);
    r[12 + j] = _mm512_shuffle_i32x4(odd01, odd23, 0xDD);
  }
}

// The x (lanes 0-15) and y of sixteen pairs of words.
[[gnu::always_inline, gnu::target(GX_SETUP_AVX512)]] inline void SplitPairs(const u64* pairs, __m512i& x, __m512i& y) {
  const __m512i first = _mm512_load_si512(pairs), second = _mm512_load_si512(pairs + 8);
  const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  x = _mm512_permutex2var_epi32(first, even, second);
  y = _mm512_permutex2var_epi32(first, _mm512_add_epi32(even, _mm512_set1_epi32(1)), second);
}

// Which of the sixteen words are negative, and which positive, read as
// 64-bit values: products of corresponding words, a x b - c x d, in 64
// bits (the inputs' sub-pixel differences keep them exact).
[[gnu::always_inline, gnu::target(GX_SETUP_AVX512)]] inline void ProductSigns(__m512i a, __m512i b, __m512i c,
                                                                              __m512i d, u32& negative, u32& positive) {
  // Words 0-7 to the even places and 8-15 to the odd ones: the 64-bit
  // multiply takes the even places, then, shifted down, the odd ones.
  const __m512i spread = _mm512_setr_epi32(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
  a = _mm512_permutexvar_epi32(spread, a);
  b = _mm512_permutexvar_epi32(spread, b);
  c = _mm512_permutexvar_epi32(spread, c);
  d = _mm512_permutexvar_epi32(spread, d);
  const __m512i low = _mm512_sub_epi64(_mm512_mul_epi32(a, b), _mm512_mul_epi32(c, d));
  const __m512i high = _mm512_sub_epi64(_mm512_mul_epi32(_mm512_srli_epi64(a, 32), _mm512_srli_epi64(b, 32)),
                                        _mm512_mul_epi32(_mm512_srli_epi64(c, 32), _mm512_srli_epi64(d, 32)));
  const __m512i zero = _mm512_setzero_si512();
  negative = _mm512_cmplt_epi64_mask(low, zero) | u32{_mm512_cmplt_epi64_mask(high, zero)} << 8;
  positive = _mm512_cmpgt_epi64_mask(low, zero) | u32{_mm512_cmpgt_epi64_mask(high, zero)} << 8;
}

// The words of v in `keep`, in order, at out.
[[gnu::always_inline, gnu::target(GX_SETUP_AVX512)]] inline void AppendKept(s32* out, __mmask16 keep, __m512i v) {
  _mm512_storeu_si512(out, _mm512_maskz_compress_epi32(keep, v));
}

// Which of the sent triangles reach pixels, as FindCorners decides: the
// box inside the scissor and the culling by the sign of the area; they are
// appended to those kept, corners 1 and 2 swapped for those that run
// anticlockwise.
[[gnu::always_inline, gnu::target(GX_SETUP_AVX512)]] inline void KeepReaching(TriangleQueue& q, const FastSetup& fs,
                                                                              u32 lot, u32 sent) {
  const __mmask16 valid = static_cast<__mmask16>((u32{1} << sent) - 1);
  __m512i X[3], Y[3];
  for (int i = 0; i < 3; ++i) SplitPairs(q.sent[lot][i], X[i], Y[i]);
  // Pixels whose centres lie within the bounding box, inside the scissor
  // (the shifts divide by kSub rounding down).
  const __m512i leastX = _mm512_min_epi32(_mm512_min_epi32(X[0], X[1]), X[2]);
  const __m512i mostX = _mm512_max_epi32(_mm512_max_epi32(X[0], X[1]), X[2]);
  const __m512i leastY = _mm512_min_epi32(_mm512_min_epi32(Y[0], Y[1]), Y[2]);
  const __m512i mostY = _mm512_max_epi32(_mm512_max_epi32(Y[0], Y[1]), Y[2]);
  const __m512i up = _mm512_set1_epi32(kSub / 2 - 1), down = _mm512_set1_epi32(kSub / 2);
  const __m512i minX = _mm512_max_epi32(_mm512_srai_epi32(_mm512_add_epi32(leastX, up), kSubBits), fs.scissorX0);
  const __m512i maxX = _mm512_min_epi32(_mm512_srai_epi32(_mm512_sub_epi32(mostX, down), kSubBits), fs.scissorX1);
  const __m512i minY = _mm512_max_epi32(_mm512_srai_epi32(_mm512_add_epi32(leastY, up), kSubBits), fs.scissorY0);
  const __m512i maxY = _mm512_min_epi32(_mm512_srai_epi32(_mm512_sub_epi32(mostY, down), kSubBits), fs.scissorY1);
  const u32 inBox = _mm512_mask_cmple_epi32_mask(_mm512_cmple_epi32_mask(minX, maxX), minY, maxY);
  // Twice the area: corners 1 and 2 from corner 0; positive runs clockwise
  // on the screen (y down): a front face.
  u32 negative, positive;
  ProductSigns(_mm512_sub_epi32(X[1], X[0]), _mm512_sub_epi32(Y[2], Y[0]), _mm512_sub_epi32(X[2], X[0]),
               _mm512_sub_epi32(Y[1], Y[0]), negative, positive);
  const u32 keep = valid & inBox & ((positive & fs.acceptPositive) | (negative & fs.acceptNegative));
  const __mmask16 swap = static_cast<__mmask16>(negative);
  const __m512i x1 = _mm512_mask_blend_epi32(swap, X[1], X[2]), x2 = _mm512_mask_blend_epi32(swap, X[2], X[1]);
  const __m512i y1 = _mm512_mask_blend_epi32(swap, Y[1], Y[2]), y2 = _mm512_mask_blend_epi32(swap, Y[2], Y[1]);
  const u32 at = q.count;
  const __mmask16 k = static_cast<__mmask16>(keep);
  AppendKept(q.X[0] + at, k, X[0]);
  AppendKept(q.X[1] + at, k, x1);
  AppendKept(q.X[2] + at, k, x2);
  AppendKept(q.Y[0] + at, k, Y[0]);
  AppendKept(q.Y[1] + at, k, y1);
  AppendKept(q.Y[2] + at, k, y2);
  AppendKept(q.minX + at, k, minX);
  AppendKept(q.minY + at, k, minY);
  AppendKept(q.maxX + at, k, maxX);
  AppendKept(q.maxY + at, k, maxY);
  // The corners, eight to a vector.
  const u32 firstKept = static_cast<u32>(__builtin_popcount(keep & 0xFF));
  for (int h = 0; h < 2; ++h) {
    const __mmask8 kh = static_cast<__mmask8>(keep >> (8 * h)), sh = static_cast<__mmask8>(negative >> (8 * h));
    const u32 to = at + (h == 0 ? 0 : firstKept);
    const __m512i c0 = _mm512_load_si512(q.sentCorners[lot][0] + 8 * h);
    const __m512i c1 = _mm512_load_si512(q.sentCorners[lot][1] + 8 * h);
    const __m512i c2 = _mm512_load_si512(q.sentCorners[lot][2] + 8 * h);
    _mm512_storeu_si512(q.corners[0] + to, _mm512_maskz_compress_epi64(kh, c0));
    _mm512_storeu_si512(q.corners[1] + to, _mm512_maskz_compress_epi64(kh, _mm512_mask_blend_epi64(sh, c1, c2)));
    _mm512_storeu_si512(q.corners[2] + to, _mm512_maskz_compress_epi64(kh, _mm512_mask_blend_epi64(sh, c2, c1)));
  }
  q.count = at + static_cast<u32>(__builtin_popcount(keep));
}

// Words 0-7 (half 0) or 8-15 (half 1) as doubles.
[[gnu::always_inline, gnu::target(GX_SETUP_AVX512)]] inline __m512d HalfToDoubles(__m512i v, int half) {
  return _mm512_cvtepi32_pd(half == 0 ? _mm512_castsi512_si256(v) : _mm512_extracti64x4_epi64(v, 1));
}

// The first sixteen kept triangles' edges as SmallEdgesAvx2 and
// WideEdgeValues find them, whether they are small, and, of the small ones whose box is at
// most eight pixels across and four down, which cover no pixel centre of
// it, as coverage finds them (such a triangle draws nothing: far away on a
// ground grid, about one in five of the thinnest do not). Returns the
// triangles kept; values.rows and the plane shapes hold theirs.
[[gnu::always_inline, gnu::target(GX_SETUP_AVX512)]] inline u32 QueuedEdges(const TriangleQueue& q, QueueValues& values,
                                                                            u32& smallLanes) {
  const __mmask16 valid = static_cast<__mmask16>((u32{1} << std::min(q.count, TriangleQueue::kSize)) - 1);
  __m512i X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = _mm512_load_si512(q.X[i]);
    Y[i] = _mm512_load_si512(q.Y[i]);
  }
  const __m512i minX = _mm512_load_si512(q.minX), minY = _mm512_load_si512(q.minY);
  const __m512i maxX = _mm512_load_si512(q.maxX), maxY = _mm512_load_si512(q.maxY);
  const __m512i zero = _mm512_setzero_si512(), one = _mm512_set1_epi32(1);
  __m512i A[3], B[3], lose[3], ea[3], eb[3], ec[3];
  const __m512i ax0 = _mm512_andnot_si512(_mm512_set1_epi32(3), minX);
  const __m512i px = _mm512_add_epi32(_mm512_slli_epi32(ax0, kSubBits), _mm512_set1_epi32(kSub / 2));
  const __m512i py = _mm512_add_epi32(_mm512_slli_epi32(minY, kSubBits), _mm512_set1_epi32(kSub / 2));
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    A[i] = _mm512_sub_epi32(Y[i], Y[j]);
    B[i] = _mm512_sub_epi32(X[j], X[i]);
    const __mmask16 topLeft = _mm512_cmpgt_epi32_mask(A[i], zero) |
                              _mm512_mask_cmpgt_epi32_mask(_mm512_cmpeq_epi32_mask(A[i], zero), B[i], zero);
    lose[i] = _mm512_maskz_mov_epi32(static_cast<__mmask16>(~topLeft), one);
    ea[i] = _mm512_slli_epi32(A[i], kSubBits);
    eb[i] = _mm512_slli_epi32(B[i], kSubBits);
    ec[i] = _mm512_sub_epi32(_mm512_add_epi32(_mm512_mullo_epi32(A[i], _mm512_sub_epi32(px, X[i])),
                                              _mm512_mullo_epi32(B[i], _mm512_sub_epi32(py, Y[i]))),
                             lose[i]);
  }
  // Corners less than kNearExtent sub-pixels apart: the edge values over
  // the box stay below 2^26, well within the small limit and 32 bits (px
  // lies within 48 sub-pixels of the corners' x, py among their y). The
  // others' edge values are found in 64 bits.
  const __m512i extentX = _mm512_sub_epi32(_mm512_max_epi32(_mm512_max_epi32(X[0], X[1]), X[2]),
                                           _mm512_min_epi32(_mm512_min_epi32(X[0], X[1]), X[2]));
  const __m512i extentY = _mm512_sub_epi32(_mm512_max_epi32(_mm512_max_epi32(Y[0], Y[1]), Y[2]),
                                           _mm512_min_epi32(_mm512_min_epi32(Y[0], Y[1]), Y[2]));
  const __m512i nearLimit = _mm512_set1_epi32(kNearExtent);
  u32 small = _mm512_mask_cmplt_epi32_mask(_mm512_cmplt_epi32_mask(extentX, nearLimit), extentY, nearLimit);
  if (const u32 far = valid & ~small; far != 0) {
    alignas(64) s32 lanes[14][16];
    for (int i = 0; i < 3; ++i) {
      _mm512_store_si512(lanes[i], X[i]);
      _mm512_store_si512(lanes[3 + i], Y[i]);
      _mm512_store_si512(lanes[6 + i], ec[i]);
    }
    _mm512_store_si512(lanes[9], ax0);
    _mm512_store_si512(lanes[10], minY);
    _mm512_store_si512(lanes[11], maxX);
    _mm512_store_si512(lanes[12], maxY);
    for (u32 m = far; m != 0; m &= m - 1) {
      const int k = __builtin_ctz(m);
      const __m128i x = _mm_setr_epi32(lanes[0][k], lanes[1][k], lanes[2][k], lanes[0][k]);
      const __m128i y = _mm_setr_epi32(lanes[3][k], lanes[4][k], lanes[5][k], lanes[3][k]);
      const s32 lanePx = lanes[9][k] * kSub + kSub / 2, lanePy = lanes[10][k] * kSub + kSub / 2;
      __m128i a, b, loses, eas, ebs, ecs;
      EdgeTerms(x, y, _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 3, 2, 1)), _mm_shuffle_epi32(y, _MM_SHUFFLE(3, 3, 2, 1)), a,
                b, loses, eas, ebs);
      const s64 width = (lanes[11][k] | 3) - lanes[9][k], height = lanes[12][k] - lanes[10][k];
      if (WideEdgeValues(a, b, loses, eas, ebs, _mm_sub_epi32(_mm_set1_epi32(lanePx), x),
                         _mm_sub_epi32(_mm_set1_epi32(lanePy), y), width, height, ecs)) {
        small |= 1u << k;
      }
      alignas(16) s32 values[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(values), ecs);
      for (int i = 0; i < 3; ++i) lanes[6 + i][k] = values[i];
    }
    for (int i = 0; i < 3; ++i) ec[i] = _mm512_load_si512(lanes[6 + i]);
  }
  small &= valid;
  smallLanes = small;

  // Small triangles whose box is at most eight pixels across and four
  // down: coverage of each pixel centre of the box in 32-bit wrapping
  // arithmetic, the box starting minX & 3 pixels into its first group.
  const __m512i width = _mm512_add_epi32(_mm512_sub_epi32(maxX, minX), one);
  const __m512i height = _mm512_add_epi32(_mm512_sub_epi32(maxY, minY), one);
  const u32 tested = _mm512_mask_cmple_epi32_mask(
      _mm512_mask_cmple_epi32_mask(static_cast<__mmask16>(small), width, _mm512_set1_epi32(8)), height,
      _mm512_set1_epi32(4));
  u32 drop = 0;
  if (tested != 0) {
    const __m512i shift = _mm512_and_si512(minX, _mm512_set1_epi32(3));
    __m512i row[3];
    for (int i = 0; i < 3; ++i) row[i] = _mm512_add_epi32(ec[i], _mm512_mullo_epi32(ea[i], shift));
    // Sign bit set: some pixel centre inside the box covered.
    __m512i covered = zero;
    for (int r = 0; r < 4; ++r) {
      if (r > 0) {
        for (int i = 0; i < 3; ++i) row[i] = _mm512_add_epi32(row[i], eb[i]);
      }
      __m512i e[3] = {row[0], row[1], row[2]};
      __m512i inRow = zero;
      for (int c = 0; c < 8; ++c) {
        if (c > 0) {
          for (int i = 0; i < 3; ++i) e[i] = _mm512_add_epi32(e[i], ea[i]);
        }
        const __m512i outside = _mm512_ternarylogic_epi32(e[0], e[1], e[2], 0xFE);
        // inRow | (~outside & (c - width)): column c lies in the box when
        // c - width is negative.
        inRow = _mm512_ternarylogic_epi32(inRow, outside, _mm512_sub_epi32(_mm512_set1_epi32(c), width), 0xF2);
      }
      covered = _mm512_ternarylogic_epi32(covered, inRow, _mm512_sub_epi32(_mm512_set1_epi32(r), height), 0xF8);
    }
    drop = tested & ~static_cast<u32>(_mm512_movepi32_mask(covered));
  }
  const u32 kept = valid & ~drop;
  if (kept == 0) return 0;

  // Tri's fields from minX to wide (0 here), one triangle a row.
  __m512i fields[16] = {minX,  minY,  maxX,  maxY,  _mm512_maskz_mov_epi32(static_cast<__mmask16>(small), one),
                        ax0,   ea[0], ea[1], ea[2], eb[0],
                        eb[1], eb[2], ec[0], ec[1], ec[2],
                        zero};
  Transpose16(fields);
  for (u32 k = 0; k < TriangleQueue::kSize; ++k) _mm512_store_si512(values.rows[k], fields[k]);

  // The planes' shape as SetupCornersIn finds it, eight triangles at a
  // time (sixteenths are exact in double precision).
  const __m512d sixteenth = _mm512_set1_pd(1.0 / kSub), half = _mm512_set1_pd(0.5);
  const __m512i d1x = _mm512_sub_epi32(X[1], X[0]), d1y = _mm512_sub_epi32(Y[1], Y[0]);
  const __m512i d2x = _mm512_sub_epi32(X[2], X[0]), d2y = _mm512_sub_epi32(Y[2], Y[0]);
  for (int h = 0; h < 2; ++h) {
    const __m512d dx1 = _mm512_mul_pd(HalfToDoubles(d1x, h), sixteenth),
                  dy1 = _mm512_mul_pd(HalfToDoubles(d1y, h), sixteenth);
    const __m512d dx2 = _mm512_mul_pd(HalfToDoubles(d2x, h), sixteenth),
                  dy2 = _mm512_mul_pd(HalfToDoubles(d2y, h), sixteenth);
    const __m512d inv =
        _mm512_div_pd(_mm512_set1_pd(1.0), _mm512_sub_pd(_mm512_mul_pd(dx1, dy2), _mm512_mul_pd(dx2, dy1)));
    const __m512d ox =
        _mm512_sub_pd(_mm512_add_pd(HalfToDoubles(minX, h), half), _mm512_mul_pd(HalfToDoubles(X[0], h), sixteenth));
    const __m512d oy =
        _mm512_sub_pd(_mm512_add_pd(HalfToDoubles(minY, h), half), _mm512_mul_pd(HalfToDoubles(Y[0], h), sixteenth));
    _mm512_store_pd(values.dx1 + 8 * h, dx1);
    _mm512_store_pd(values.dy1 + 8 * h, dy1);
    _mm512_store_pd(values.dx2 + 8 * h, dx2);
    _mm512_store_pd(values.dy2 + 8 * h, dy2);
    _mm512_store_pd(values.inv + 8 * h, inv);
    _mm512_store_pd(values.ox + 8 * h, ox);
    _mm512_store_pd(values.oy + 8 * h, oy);
  }
  return kept;
}

// Sets up the first sixteen kept triangles into the batch, as FindCorners
// and SetupCornersAvx2 do, with the same integer and double-precision values:
// the six attribute planes and the first two values of texture coordinate
// 0 in one pass of eight doubles.
[[gnu::noinline, gnu::target(GX_SETUP_AVX512)]] void SetupQueued(Batch& batch, const Setup& su, const PixelState& st,
                                                                 const FastSetup& fs, TriangleQueue& q) {
  static_assert(offsetof(ScreenVertex, tex) == offsetof(ScreenVertex, attr) + kAttrs * sizeof(f32));
  static_assert(offsetof(Tri, dx) == offsetof(Tri, base) + kAttrs * sizeof(f32) &&
                offsetof(Tri, dy) == offsetof(Tri, dx) + kAttrs * sizeof(f32) &&
                offsetof(Tri, state) == offsetof(Tri, dy) + kAttrs * sizeof(f32) &&
                offsetof(Tri, tex) == offsetof(Tri, state) + sizeof(u32));
  QueueValues values;
  u32 smallLanes;
  const u32 kept = QueuedEdges(q, values, smallLanes);
  // Attributes 0-5, and values 0-1 of texture coordinate 0 when that is
  // the only one.
  const __mmask8 lanes = fs.texturedFirst ? 0xFF : 0x3F;
  for (u32 m = kept; m != 0; m &= m - 1) {
    const u32 k = static_cast<u32>(__builtin_ctz(m));
    const u32 index = static_cast<u32>(batch.tris.size());
    Tri& t = batch.tris.emplace_back();
    _mm512_storeu_si512(&t, _mm512_load_si512(values.rows[k]));
    const s32 minX = values.rows[k][0], minY = values.rows[k][1], maxX = values.rows[k][2], maxY = values.rows[k][3];
    if ((smallLanes >> k & 1) == 0) {
      const s32 x[4] = {q.X[0][k], q.X[1][k], q.X[2][k], q.X[0][k]};
      const s32 y[4] = {q.Y[0][k], q.Y[1][k], q.Y[2][k], q.Y[0][k]};
      t.wide = AddWideEdges(batch, x, y);
    }
    const ScreenVertex& v0 = *q.corners[0][k];
    const ScreenVertex& c1 = *q.corners[1][k];
    const ScreenVertex& c2 = *q.corners[2][k];
    const f64 dx1 = values.dx1[k], dy1 = values.dy1[k], dx2 = values.dx2[k], dy2 = values.dy2[k];
    const f64 inv = values.inv[k], ox = values.ox[k], oy = values.oy[k];
    const __m512d a0 = _mm512_cvtps_pd(_mm256_maskz_loadu_ps(lanes, v0.attr));
    const __m512d a1 = _mm512_cvtps_pd(_mm256_maskz_loadu_ps(lanes, c1.attr));
    const __m512d a2 = _mm512_cvtps_pd(_mm256_maskz_loadu_ps(lanes, c2.attr));
    const __m512d s1 = _mm512_sub_pd(a1, a0), s2 = _mm512_sub_pd(a2, a0);
    const __m512d ddx =
        _mm512_mul_pd(_mm512_sub_pd(_mm512_mul_pd(s1, _mm512_set1_pd(dy2)), _mm512_mul_pd(s2, _mm512_set1_pd(dy1))),
                      _mm512_set1_pd(inv));
    const __m512d ddy =
        _mm512_mul_pd(_mm512_sub_pd(_mm512_mul_pd(s2, _mm512_set1_pd(dx1)), _mm512_mul_pd(s1, _mm512_set1_pd(dx2))),
                      _mm512_set1_pd(inv));
    const __m512d b = _mm512_add_pd(_mm512_add_pd(a0, _mm512_mul_pd(ddx, _mm512_set1_pd(ox))),
                                    _mm512_mul_pd(ddy, _mm512_set1_pd(oy)));
    __m256 fb = _mm512_cvtpd_ps(b), fx = _mm512_cvtpd_ps(ddx), fy = _mm512_cvtpd_ps(ddy);
    const bool perspective = !(v0.attr[1] == c1.attr[1] && v0.attr[1] == c2.attr[1]);
    t.flatW = 1.0f;
    if (!perspective) {
      // Constant w: colours interpolate as they are.
      const f32 w = 1.0f / v0.attr[1];
      t.flatW = w;
      const __m256 ws = _mm256_set1_ps(w);
      fb = _mm256_mask_mul_ps(fb, 0x3C, fb, ws);
      fx = _mm256_mask_mul_ps(fx, 0x3C, fx, ws);
      fy = _mm256_mask_mul_ps(fy, 0x3C, fy, ws);
    }
    // In order: each store's last two values are rewritten by the next, and
    // those of dy by the state and texture planes.
    _mm256_storeu_ps(t.base, fb);
    _mm256_storeu_ps(t.dx, fx);
    _mm256_storeu_ps(t.dy, fy);
    t.state = su.state;
    t.tex = 0;
    if (st.tev != nullptr) {
      t.tex = batch.texPlanes.size();
      f32* tp = batch.texPlanes.Append(GX_TEX_PLANE_VALUES * static_cast<u32>(__builtin_popcount(st.texMask)));
      if (fs.texturedFirst) {
        _mm_storeh_pi(reinterpret_cast<__m64*>(tp), _mm256_extractf128_ps(fb, 1));
        _mm_storeh_pi(reinterpret_cast<__m64*>(tp + 3), _mm256_extractf128_ps(fx, 1));
        _mm_storeh_pi(reinterpret_cast<__m64*>(tp + 6), _mm256_extractf128_ps(fy, 1));
        // Its third value, the same way.
        const f64 q0 = v0.tex[0][2], q1 = c1.tex[0][2] - q0, q2 = c2.tex[0][2] - q0;
        const f64 qx = (q1 * dy2 - q2 * dy1) * inv, qy = (q2 * dx1 - q1 * dx2) * inv;
        tp[2] = static_cast<f32>(q0 + qx * ox + qy * oy);
        tp[5] = static_cast<f32>(qx);
        tp[8] = static_cast<f32>(qy);
      } else {
        const PlaneSetup planes{dx1, dy1, dx2, dy2, inv, ox, oy};
        for (u32 mask = st.texMask; mask != 0; mask &= mask - 1, tp += GX_TEX_PLANE_VALUES) {
          const int coord = __builtin_ctz(mask);
          constexpr int kCoords = sizeof(ScreenVertex::tex) / sizeof(ScreenVertex::tex[0]);
          WideTexPlanes(planes, v0.tex[coord], c1.tex[coord], c2.tex[coord], coord + 1 < kCoords, tp);
        }
      }
    }
    t.perspective = perspective;
    t.groupRows = GroupRows(minY, maxY);
    Bin(batch, index, minX, minY, maxX, maxY);
  }
  // The second lot, if any, first.
  constexpr u32 kSize = TriangleQueue::kSize;
  if (q.count > kSize) {
    const auto down = [](auto* values) { std::memcpy(values, values + kSize, kSize * sizeof(*values)); };
    for (int i = 0; i < 3; ++i) {
      down(q.X[i]);
      down(q.Y[i]);
      down(q.corners[i]);
    }
    down(q.minX);
    down(q.minY);
    down(q.maxX);
    down(q.maxY);
  }
  q.count -= std::min(q.count, kSize);
}

// Queues a triangle of vertices inside every plane; the queue's triangles
// are set up whenever sixteen are kept.
[[gnu::always_inline, gnu::target(GX_SETUP_AVX512)]] inline void Queue(Batch& batch, const Setup& su,
                                                                       const PixelState& st, const FastSetup& fs,
                                                                       TriangleQueue& q, const ScreenVertex& v0,
                                                                       const ScreenVertex& v1, const ScreenVertex& v2) {
  static_assert(offsetof(ScreenVertex, fy) == offsetof(ScreenVertex, fx) + sizeof(s32));
  const u32 i = q.sentCount, lot = q.filling;
  std::memcpy(&q.sent[lot][0][i], &v0.fx, sizeof(u64));
  std::memcpy(&q.sent[lot][1][i], &v1.fx, sizeof(u64));
  std::memcpy(&q.sent[lot][2][i], &v2.fx, sizeof(u64));
  q.sentCorners[lot][0][i] = &v0;
  q.sentCorners[lot][1][i] = &v1;
  q.sentCorners[lot][2][i] = &v2;
  q.sentCount = i + 1;
  if (q.sentCount == TriangleQueue::kSize) {
    if (q.waiting) {
      KeepReaching(q, fs, lot ^ 1, TriangleQueue::kSize);
      if (q.count >= TriangleQueue::kSize) SetupQueued(batch, su, st, fs, q);
    }
    q.waiting = true;
    q.filling = lot ^ 1;
    q.sentCount = 0;
  }
}

// Sets up every triangle queued.
[[gnu::target(GX_SETUP_AVX512)]] void SetupAllQueued(Batch& batch, const Setup& su, const PixelState& st,
                                                     const FastSetup& fs, TriangleQueue& q) {
  if (q.waiting) {
    KeepReaching(q, fs, q.filling ^ 1, TriangleQueue::kSize);
    if (q.count >= TriangleQueue::kSize) SetupQueued(batch, su, st, fs, q);
    q.waiting = false;
  }
  if (q.sentCount != 0) KeepReaching(q, fs, q.filling, q.sentCount);
  q.sentCount = 0;
  while (q.count != 0) SetupQueued(batch, su, st, fs, q);
}

// Triangles [begin, end) of a primitive of kind kKind by the AVX-512
// set-up; those with a vertex outside a plane or off the screen as
// DrawTriangle takes them.
template <u32 kKind>
[[gnu::target(GX_SETUP_AVX512)]] void SetupTrianglesAvx512(Batch& batch, const Primitive& p, u32 begin, u32 end) {
  const Setup& su = p.setup;
  const PixelState& st = R().states[su.state];
  FastSetup fs;
  fs.scissorX0 = _mm512_set1_epi32(st.sx0);
  fs.scissorY0 = _mm512_set1_epi32(st.sy0);
  fs.scissorX1 = _mm512_set1_epi32(st.sx1 - 1);
  fs.scissorY1 = _mm512_set1_epi32(st.sy1 - 1);
  fs.acceptPositive = su.cull == GX_CULL_NONE || su.cull == GX_CULL_BACK ? ~0u : 0;
  fs.acceptNegative = su.cull == GX_CULL_NONE || su.cull == GX_CULL_FRONT ? ~0u : 0;
  fs.texturedFirst = st.tev != nullptr && st.texMask == 1;
  const GXRasterVertex* const vertices = p.vertices;
  const u32* const order = p.order;
  // (Lanes past the queued triangles are computed and not used: they hold
  // values, not garbage.)
  TriangleQueue q = {};
  for (u32 j = begin; j < end; ++j) {
    u32 i0, i1, i2;
    TriangleCorners<kKind>(j, i0, i1, i2);
    const GXRasterVertex& a = vertices[order[i0]];
    const GXRasterVertex& b = vertices[order[i1]];
    const GXRasterVertex& c = vertices[order[i2]];
    // (A vertex on the screen lies inside every plane.)
    if (a.onScreen & b.onScreen & c.onScreen) {
      Queue(batch, su, st, fs, q, a.screen, b.screen, c.screen);
      continue;
    }
    const u32 ca = a.clipCodes, cb = b.clipCodes, cc = c.clipCodes;
    if ((ca & cb & cc) == 0 && (ca | cb | cc) != 0) {
      // Clipped, as DrawTriangle does it; the rest reach no pixel. Its
      // corners live here: set up before they go.
      ScreenVertex screen[kClipCorners];
      const int n = ClipToScreen(su, a, b, c, ca | cb | cc, screen);
      for (int i = 1; i + 1 < n; ++i) Queue(batch, su, st, fs, q, screen[0], screen[i], screen[i + 1]);
      SetupAllQueued(batch, su, st, fs, q);
    }
  }
  SetupAllQueued(batch, su, st, fs, q);
}
GX_AVX512_WARNINGS_ON
#endif

}  // namespace

// Triangles [begin, end) of the primitive (not lines).
void SetupTriangles(Batch& batch, const Primitive& p, u32 begin, u32 end) {
#if defined(GX_X86_VECTORS)
  if (WidestLanes()) {
    switch (p.kind) {
      case GX_QUADS:
        return SetupTrianglesAvx512<GX_QUADS>(batch, p, begin, end);
      case GX_TRIANGLES:
        return SetupTrianglesAvx512<GX_TRIANGLES>(batch, p, begin, end);
      case GX_TRIANGLESTRIP:
        return SetupTrianglesAvx512<GX_TRIANGLESTRIP>(batch, p, begin, end);
      default:
        return SetupTrianglesAvx512<GX_TRIANGLEFAN>(batch, p, begin, end);
    }
  }
#endif
  const bool wide = WideLanes();
  switch (p.kind) {
    case GX_QUADS:
      return SetupTrianglesOf<GX_QUADS>(batch, p, begin, end, wide);
    case GX_TRIANGLES:
      return SetupTrianglesOf<GX_TRIANGLES>(batch, p, begin, end, wide);
    case GX_TRIANGLESTRIP:
      return SetupTrianglesOf<GX_TRIANGLESTRIP>(batch, p, begin, end, wide);
    default:
      return SetupTrianglesOf<GX_TRIANGLEFAN>(batch, p, begin, end, wide);
  }
}

// Run `run` of `runs` of the primitive's triangles, or all its lines.
void SetupPrimitive(Batch& batch, const Primitive& p, u32 run, u32 runs) {
  if (IsLines(p.kind)) {
    const Setup& su = p.setup;
    const PixelState& st = R().states[su.state];
    const auto v = [&p](u32 i) -> const GXRasterVertex& { return p.vertices[p.order[i]]; };
    const u32 step = p.kind == GX_LINES ? 2 : 1;
    for (u32 k = 0; k + 1 < p.count; k += step) DrawLine(batch, su, st, v(k), v(k + 1));
    return;
  }
  const u32 triangles = Triangles(p);
  SetupTriangles(batch, p, static_cast<u32>(u64{triangles} * run / runs),
                 static_cast<u32>(u64{triangles} * (run + 1) / runs));
}

}  // namespace GXRasterDetail

using namespace GXRasterDetail;

void GXRasterPrepareVertex(GXRasterVertex& v, u32 runs) {
  const Raster& ras = R();
  const Setup& su = runs == kGXRasterNoRuns ? ras.current : ras.runPrimitives[runs].setup;
#if defined(GX_X86_VECTORS)
  // OutCode with its four side planes side by side: gx - x, gx + x, gy - y
  // and gy + y (a difference is the sum with the negated value, to the bit)
  // compared with 0, their signs the codes' bits 2 to 5.
  const __m128 guard = _mm_mul_ps(_mm_setr_ps(su.guardX, su.guardX, su.guardY, su.guardY), _mm_set1_ps(v.w));
  const __m128 sides = _mm_add_ps(guard, _mm_setr_ps(-v.x, v.x, -v.y, v.y));
  v.clipCodes = u32{v.z + v.w < 0.0f} | u32{-v.z < 0.0f} << 1 |
                static_cast<u32>(_mm_movemask_ps(_mm_cmplt_ps(sides, _mm_setzero_ps()))) << 2;
#else
  v.clipCodes = OutCode(su, v);
#endif
  // A primitive with runs has a state (GXRasterBeginRuns); the size of the
  // states is not read then, as the processor may be appending to them.
  v.onScreen = v.clipCodes == 0 && (runs != kGXRasterNoRuns || !ras.states.empty()) && ToScreen(su, v, v.screen);
}

GXRasterScreenMap GXRasterVertexScreenMap(u32 runs) {
  const Raster& ras = R();
  const Setup& su = runs == kGXRasterNoRuns ? ras.current : ras.runPrimitives[runs].setup;
  return {su.sx,     su.cx,      su.sy,     su.cy,       su.guardX,  su.guardY,
          su.zScale, su.zOffset, f32{kSub}, kGuardLimit, su.texMask, runs != kGXRasterNoRuns || !ras.states.empty()};
}
