// The set-up with AVX-512: a primitive's triangles are queued and taken
// sixteen to a vector (which reach pixels, their edges, which cover no
// pixel centre, the shape of their planes), then written and binned one by
// one in order, with the same values as GXRasterSetup.cpp's set-up. A
// triangle with a vertex off the screen is clipped first (ClipToScreen)
// and its polygon's triangles queued.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/gx/GXRasterInternal.h"

#if defined(GX_X86_VECTORS)
#include <immintrin.h>
#endif

namespace GXRasterDetail {

#if defined(GX_X86_VECTORS)
GX_AVX512_WARNINGS_OFF
namespace {

// What the AVX-512 set-up keeps for all the triangles of a primitive.
struct FastSetup {
  __m512i scissorX0, scissorY0, scissorX1, scissorY1;  // first and last pixel inside the scissor
  u32 acceptPositive, acceptNegative;                  // all ones for faces not culled, by the sign of their area
  bool texturedFirst;                                  // textured, with texture coordinate 0 only
};

// Triangles gathered sixteen at a time, their values sixteen to a vector.
using Queue16 = TriangleQueue<16>;
using Values16 = QueueValues<16>;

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
[[gnu::always_inline, gnu::target(GX_SETUP_AVX512)]] inline void KeepReaching(Queue16& q, const FastSetup& fs, u32 lot,
                                                                              u32 sent) {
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

// The first sixteen kept triangles' edges as SmallEdges and
// WideEdgeValues find them, whether they are small, and, of the small ones whose box is at
// most eight pixels across and four down, which cover no pixel centre of
// it, as coverage finds them (such a triangle draws nothing: far away on a
// ground grid, about one in five of the thinnest do not). Returns the
// triangles kept; values.rows and the plane shapes hold theirs.
[[gnu::always_inline, gnu::target(GX_SETUP_AVX512)]] inline u32 QueuedEdges(const Queue16& q, Values16& values,
                                                                            u32& smallLanes) {
  const __mmask16 valid = static_cast<__mmask16>((u32{1} << std::min(q.count, Queue16::kSize)) - 1);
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
  for (u32 k = 0; k < Queue16::kSize; ++k) _mm512_store_si512(values.rows[k], fields[k]);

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
                                                                 const FastSetup& fs, Queue16& q) {
  Values16 values;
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
    FinishQueued(batch, su, st, fs.texturedFirst, {dx1, dy1, dx2, dy2, inv, ox, oy}, v0, c1, c2,
                 _mm256_extractf128_ps(fb, 1), _mm256_extractf128_ps(fx, 1), _mm256_extractf128_ps(fy, 1), perspective,
                 t, index);
  }
  q.Taken();
}

// Queues a triangle of vertices inside every plane; the queue's triangles
// are set up whenever sixteen are kept.
[[gnu::always_inline, gnu::target(GX_SETUP_AVX512)]] inline void Queue(Batch& batch, const Setup& su,
                                                                       const PixelState& st, const FastSetup& fs,
                                                                       Queue16& q, const ScreenVertex& v0,
                                                                       const ScreenVertex& v1, const ScreenVertex& v2) {
  if (q.Send(v0, v1, v2)) {
    if (q.waiting) {
      KeepReaching(q, fs, q.filling ^ 1, Queue16::kSize);
      if (q.count >= Queue16::kSize) SetupQueued(batch, su, st, fs, q);
    }
    q.Filled();
  }
}

// Sets up every triangle queued.
[[gnu::target(GX_SETUP_AVX512)]] void SetupAllQueued(Batch& batch, const Setup& su, const PixelState& st,
                                                     const FastSetup& fs, Queue16& q) {
  if (q.waiting) {
    KeepReaching(q, fs, q.filling ^ 1, Queue16::kSize);
    if (q.count >= Queue16::kSize) SetupQueued(batch, su, st, fs, q);
    q.waiting = false;
  }
  if (q.sentCount != 0) KeepReaching(q, fs, q.filling, q.sentCount);
  q.sentCount = 0;
  while (q.count != 0) SetupQueued(batch, su, st, fs, q);
}

}  // namespace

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
  Queue16 q = {};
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

// The kinds SetupTriangles hands it.
template void SetupTrianglesAvx512<GX_QUADS>(Batch& batch, const Primitive& p, u32 begin, u32 end);
template void SetupTrianglesAvx512<GX_TRIANGLES>(Batch& batch, const Primitive& p, u32 begin, u32 end);
template void SetupTrianglesAvx512<GX_TRIANGLESTRIP>(Batch& batch, const Primitive& p, u32 begin, u32 end);
template void SetupTrianglesAvx512<GX_TRIANGLEFAN>(Batch& batch, const Primitive& p, u32 begin, u32 end);
GX_AVX512_WARNINGS_ON
#endif

}  // namespace GXRasterDetail
