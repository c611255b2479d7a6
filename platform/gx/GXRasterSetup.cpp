// Triangle and line set-up: vertices to the screen, clipping against the
// near and far planes and the guard band, culling, the edge functions and
// attribute planes of each triangle, and its tiles' bins. The set-ups
// with AVX2 and with AVX-512 are in GXRasterSetupAvx2.cpp and
// GXRasterSetupAvx512.cpp.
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

}  // namespace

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

namespace {

// Sets up the rest of a triangle found by FindCorners, whose edges are in
// place (small: see SmallEdges) into the batch: the rest of its edges,
// attribute planes and the bins of the tiles its box touches.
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
  Planes(planes, v[0]->attr, v[1]->attr, v[2]->attr, kAttrs, t.base, t.dx, t.dy);
  t.tex = 0;
  if (st.tev != nullptr) {
    t.tex = batch.texPlanes.size();
    f32* tp = batch.texPlanes.Append(GX_TEX_PLANE_VALUES * static_cast<u32>(__builtin_popcount(st.texMask)));
    for (u32 mask = st.texMask; mask != 0; mask &= mask - 1, tp += GX_TEX_PLANE_VALUES) {
      const int coord = __builtin_ctz(mask);
      Planes(planes, v[0]->tex[coord], v[1]->tex[coord], v[2]->tex[coord], 3, tp, tp + 3, tp + 6);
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

// The set-up of a triangle found by FindCorners.
void SetupCorners(Batch& batch, const Setup& su, const PixelState& st, const Corners& c) {
  const u32 index = static_cast<u32>(batch.tris.size());
  Tri& t = batch.tris.emplace_back();
  const bool small = SmallEdges(c, t);
  SetupCornersIn(batch, su, st, c, t, index, small);
}

// Sets up a triangle of screen vertices into the batch, unless it reaches
// no pixel.
[[gnu::always_inline]] inline void SetupScreenTriangle(Batch& batch, const Setup& su, const PixelState& st,
                                                       const ScreenVertex& v0, const ScreenVertex& v1,
                                                       const ScreenVertex& v2, bool cullable) {
  Corners c;
  if (!FindCorners(su, st, v0, v1, v2, cullable, c)) return;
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

}  // namespace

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

namespace {

// A clipped triangle: its polygon set up as a fan.
[[gnu::noinline]] void ClipTriangle(Batch& batch, const Setup& su, const PixelState& st, const GXRasterVertex& a,
                                    const GXRasterVertex& b, const GXRasterVertex& c, u32 planes) {
  ScreenVertex screen[kClipCorners];
  const int n = ClipToScreen(su, a, b, c, planes, screen);
  for (int i = 1; i + 1 < n; ++i) SetupScreenTriangle(batch, su, st, screen[0], screen[i], screen[i + 1], true);
}

// A triangle of prepared vertices into the batch: dropped when outside one
// plane, set up as it is when inside all, clipped otherwise.
[[gnu::always_inline]] inline void DrawTriangle(Batch& batch, const Setup& su, const PixelState& st,
                                                const GXRasterVertex& a, const GXRasterVertex& b,
                                                const GXRasterVertex& c) {
  const u32 ca = a.clipCodes, cb = b.clipCodes, cc = c.clipCodes;
  if ((ca & cb & cc) != 0) return;
  if ((ca | cb | cc) == 0) {
    if (!(a.onScreen && b.onScreen && c.onScreen)) return;
    SetupScreenTriangle(batch, su, st, a.screen, b.screen, c.screen, true);
    return;
  }
  ClipTriangle(batch, su, st, a, b, c, ca | cb | cc);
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
  SetupScreenTriangle(batch, su, st, c[0], c[1], c[2], false);
  SetupScreenTriangle(batch, su, st, c[0], c[2], c[3], false);
}

// Triangles [begin, end) of a primitive of kind kKind by DrawTriangle.
template <u32 kKind>
void SetupTrianglesOf(Batch& batch, const Primitive& p, u32 begin, u32 end) {
  const Setup& su = p.setup;
  const PixelState& st = R().states[su.state];
  for (u32 j = begin; j < end; ++j) {
    u32 i0, i1, i2;
    TriangleCorners<kKind>(j, i0, i1, i2);
    DrawTriangle(batch, su, st, p.vertices[p.order[i0]], p.vertices[p.order[i1]], p.vertices[p.order[i2]]);
  }
}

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
  if (WideLanes()) {
    switch (p.kind) {
      case GX_QUADS:
        return SetupTrianglesAvx2<GX_QUADS>(batch, p, begin, end);
      case GX_TRIANGLES:
        return SetupTrianglesAvx2<GX_TRIANGLES>(batch, p, begin, end);
      case GX_TRIANGLESTRIP:
        return SetupTrianglesAvx2<GX_TRIANGLESTRIP>(batch, p, begin, end);
      default:
        return SetupTrianglesAvx2<GX_TRIANGLEFAN>(batch, p, begin, end);
    }
  }
#endif
  switch (p.kind) {
    case GX_QUADS:
      return SetupTrianglesOf<GX_QUADS>(batch, p, begin, end);
    case GX_TRIANGLES:
      return SetupTrianglesOf<GX_TRIANGLES>(batch, p, begin, end);
    case GX_TRIANGLESTRIP:
      return SetupTrianglesOf<GX_TRIANGLESTRIP>(batch, p, begin, end);
    default:
      return SetupTrianglesOf<GX_TRIANGLEFAN>(batch, p, begin, end);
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
