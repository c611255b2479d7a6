// The set-up with AVX2, for processors without AVX-512: as in
// GXRasterSetupAvx512.cpp a primitive's triangles are queued, here taken
// eight to a vector (which reach pixels, their edges, which cover no pixel
// centre, the shape of their planes), then written and binned one by one
// in order, with the same values as GXRasterSetup.cpp's set-up. A triangle
// with a vertex off the screen is clipped first (ClipToScreen) and its
// polygon's triangles queued.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "platform/gx/GXRasterInternal.h"

#if defined(GX_X86_VECTORS)
#include <immintrin.h>
#endif

namespace GXRasterDetail {

#if defined(GX_X86_VECTORS)
namespace {

// What the AVX2 set-up keeps for all the triangles of a primitive.
struct FastSetup {
  __m256i scissorX0, scissorY0, scissorX1, scissorY1;  // first and last pixel inside the scissor
  __m256i acceptPositive, acceptNegative;              // all ones for faces not culled, by the sign of their area
  bool texturedFirst;                                  // textured, with texture coordinate 0 only
};

// Triangles gathered eight at a time, their values eight to a vector.
using Queue8 = TriangleQueue<8>;
using Values8 = QueueValues<8>;

// For each set of eight lanes, the places of those set, in order, four
// bits each: what moves them to the front.
constexpr std::array<u32, 256> kCompress = [] {
  std::array<u32, 256> table{};
  for (u32 m = 0; m < 256; ++m) {
    u32 at = 0;
    for (u32 k = 0; k < 8; ++k) {
      if ((m >> k & 1) != 0) table[m] |= k << (4 * at++);
    }
  }
  return table;
}();

// Eight vectors of eight words, rows to columns.
[[gnu::always_inline, gnu::target("avx2")]] inline void Transpose8(__m256i r[8]) {
  __m256i t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
    t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
  }
  // u[4i + j]: in each 128-bit half h, column 4h + j of rows 4i to 4i + 3.
  for (int i = 0; i < 8; i += 4) {
    u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
    u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
    u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
    u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
  }
  for (int j = 0; j < 4; ++j) {
    r[j] = _mm256_permute2x128_si256(u[j], u[4 + j], 0x20);
    r[4 + j] = _mm256_permute2x128_si256(u[j], u[4 + j], 0x31);
  }
}

// The x and y of eight pairs of words.
[[gnu::always_inline, gnu::target("avx2")]] inline void SplitPairs(const u64* pairs, __m256i& x, __m256i& y) {
  const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m256i first = _mm256_permutevar8x32_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(pairs)), split);
  const __m256i second =
      _mm256_permutevar8x32_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(pairs + 4)), split);
  x = _mm256_permute2x128_si256(first, second, 0x20);
  y = _mm256_permute2x128_si256(first, second, 0x31);
}

// All ones in the words whose a x b - c x d, in 64 bits, is negative
// (negative) and positive (positive): products of corresponding words (the
// inputs' sub-pixel differences keep them exact).
[[gnu::always_inline, gnu::target("avx2")]] inline void ProductSigns(__m256i a, __m256i b, __m256i c, __m256i d,
                                                                     __m256i& negative, __m256i& positive) {
  // The 64-bit multiply takes the even words, then, shifted down, the odd.
  const __m256i even = _mm256_sub_epi64(_mm256_mul_epi32(a, b), _mm256_mul_epi32(c, d));
  const __m256i odd = _mm256_sub_epi64(_mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32)),
                                       _mm256_mul_epi32(_mm256_srli_epi64(c, 32), _mm256_srli_epi64(d, 32)));
  const __m256i zero = _mm256_setzero_si256();
  // Each word's result: the low half of its even product's lane, or the
  // high half of its odd one's.
  negative = _mm256_blend_epi32(_mm256_cmpgt_epi64(zero, even), _mm256_cmpgt_epi64(zero, odd), 0xAA);
  positive = _mm256_blend_epi32(_mm256_cmpgt_epi64(even, zero), _mm256_cmpgt_epi64(odd, zero), 0xAA);
}

// The words of v in `keep`, in order, at out (eight words written).
[[gnu::always_inline, gnu::target("avx2")]] inline void AppendKept(s32* out, __m256i order, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permutevar8x32_epi32(v, order));
}

[[gnu::always_inline, gnu::target("avx2")]] inline u32 Mask(__m256i v) {
  return static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(v)));
}

// Which of the sent triangles reach pixels, as FindCorners decides: the
// box inside the scissor and the culling by the sign of the area; they are
// appended to those kept, corners 1 and 2 swapped for those that run
// anticlockwise.
[[gnu::always_inline, gnu::target("avx2")]] inline void KeepReaching(Queue8& q, const FastSetup& fs, u32 lot,
                                                                     u32 sent) {
  const u32 valid = (u32{1} << sent) - 1;
  __m256i X[3], Y[3];
  for (int i = 0; i < 3; ++i) SplitPairs(q.sent[lot][i], X[i], Y[i]);
  // Pixels whose centres lie within the bounding box, inside the scissor
  // (the shifts divide by kSub rounding down).
  const __m256i leastX = _mm256_min_epi32(_mm256_min_epi32(X[0], X[1]), X[2]);
  const __m256i mostX = _mm256_max_epi32(_mm256_max_epi32(X[0], X[1]), X[2]);
  const __m256i leastY = _mm256_min_epi32(_mm256_min_epi32(Y[0], Y[1]), Y[2]);
  const __m256i mostY = _mm256_max_epi32(_mm256_max_epi32(Y[0], Y[1]), Y[2]);
  const __m256i up = _mm256_set1_epi32(kSub / 2 - 1), down = _mm256_set1_epi32(kSub / 2);
  const __m256i minX = _mm256_max_epi32(_mm256_srai_epi32(_mm256_add_epi32(leastX, up), kSubBits), fs.scissorX0);
  const __m256i maxX = _mm256_min_epi32(_mm256_srai_epi32(_mm256_sub_epi32(mostX, down), kSubBits), fs.scissorX1);
  const __m256i minY = _mm256_max_epi32(_mm256_srai_epi32(_mm256_add_epi32(leastY, up), kSubBits), fs.scissorY0);
  const __m256i maxY = _mm256_min_epi32(_mm256_srai_epi32(_mm256_sub_epi32(mostY, down), kSubBits), fs.scissorY1);
  const __m256i outOfBox = _mm256_or_si256(_mm256_cmpgt_epi32(minX, maxX), _mm256_cmpgt_epi32(minY, maxY));
  // Twice the area: corners 1 and 2 from corner 0; positive runs clockwise
  // on the screen (y down): a front face.
  __m256i negative, positive;
  ProductSigns(_mm256_sub_epi32(X[1], X[0]), _mm256_sub_epi32(Y[2], Y[0]), _mm256_sub_epi32(X[2], X[0]),
               _mm256_sub_epi32(Y[1], Y[0]), negative, positive);
  const __m256i accepted =
      _mm256_or_si256(_mm256_and_si256(positive, fs.acceptPositive), _mm256_and_si256(negative, fs.acceptNegative));
  const u32 keep = valid & Mask(_mm256_andnot_si256(outOfBox, accepted));
  const __m256i x1 = _mm256_blendv_epi8(X[1], X[2], negative), x2 = _mm256_blendv_epi8(X[2], X[1], negative);
  const __m256i y1 = _mm256_blendv_epi8(Y[1], Y[2], negative), y2 = _mm256_blendv_epi8(Y[2], Y[1], negative);
  const u32 at = q.count;
  const __m256i order = _mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32(static_cast<s32>(kCompress[keep])),
                                                           _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28)),
                                         _mm256_set1_epi32(15));
  AppendKept(q.X[0] + at, order, X[0]);
  AppendKept(q.X[1] + at, order, x1);
  AppendKept(q.X[2] + at, order, x2);
  AppendKept(q.Y[0] + at, order, Y[0]);
  AppendKept(q.Y[1] + at, order, y1);
  AppendKept(q.Y[2] + at, order, y2);
  AppendKept(q.minX + at, order, minX);
  AppendKept(q.minY + at, order, minY);
  AppendKept(q.maxX + at, order, maxX);
  AppendKept(q.maxY + at, order, maxY);
  // The corners: each written at the next place, which moves on past the
  // kept ones (no branch on which are).
  const u32 swap = Mask(negative);
  u32 to = at;
  for (u32 k = 0; k < Queue8::kSize; ++k) {
    const bool swapped = (swap >> k & 1) != 0;
    const ScreenVertex* const c1 = q.sentCorners[lot][1][k];
    const ScreenVertex* const c2 = q.sentCorners[lot][2][k];
    q.corners[0][to] = q.sentCorners[lot][0][k];
    q.corners[1][to] = swapped ? c2 : c1;
    q.corners[2][to] = swapped ? c1 : c2;
    to += keep >> k & 1;
  }
  q.count = to;
}

// Words 0-3 (half 0) or 4-7 (half 1) as doubles.
[[gnu::always_inline, gnu::target("avx2")]] inline __m256d HalfToDoubles(__m256i v, int half) {
  return _mm256_cvtepi32_pd(half == 0 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1));
}

// The first eight kept triangles' edges as SmallEdges and WideEdgeValues
// find them, whether they are small, and, of the small ones whose box is at
// most eight pixels across and four down, which cover no pixel centre of
// it, as coverage finds them (such a triangle draws nothing). Returns the
// triangles kept; values.rows and the plane shapes hold theirs.
[[gnu::always_inline, gnu::target("avx2")]] inline u32 QueuedEdges(const Queue8& q, Values8& values, u32& smallLanes) {
  const u32 valid = (u32{1} << std::min(q.count, Queue8::kSize)) - 1;
  __m256i X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(q.X[i]));
    Y[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(q.Y[i]));
  }
  const __m256i minX = _mm256_load_si256(reinterpret_cast<const __m256i*>(q.minX));
  const __m256i minY = _mm256_load_si256(reinterpret_cast<const __m256i*>(q.minY));
  const __m256i maxX = _mm256_load_si256(reinterpret_cast<const __m256i*>(q.maxX));
  const __m256i maxY = _mm256_load_si256(reinterpret_cast<const __m256i*>(q.maxY));
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
  __m256i ea[3], eb[3], ec[3];
  const __m256i ax0 = _mm256_andnot_si256(_mm256_set1_epi32(3), minX);
  const __m256i px = _mm256_add_epi32(_mm256_slli_epi32(ax0, kSubBits), _mm256_set1_epi32(kSub / 2));
  const __m256i py = _mm256_add_epi32(_mm256_slli_epi32(minY, kSubBits), _mm256_set1_epi32(kSub / 2));
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const __m256i A = _mm256_sub_epi32(Y[i], Y[j]);
    const __m256i B = _mm256_sub_epi32(X[j], X[i]);
    const __m256i topLeft = _mm256_or_si256(_mm256_cmpgt_epi32(A, zero),
                                            _mm256_and_si256(_mm256_cmpeq_epi32(A, zero), _mm256_cmpgt_epi32(B, zero)));
    const __m256i lose = _mm256_andnot_si256(topLeft, one);
    ea[i] = _mm256_slli_epi32(A, kSubBits);
    eb[i] = _mm256_slli_epi32(B, kSubBits);
    ec[i] = _mm256_sub_epi32(_mm256_add_epi32(_mm256_mullo_epi32(A, _mm256_sub_epi32(px, X[i])),
                                              _mm256_mullo_epi32(B, _mm256_sub_epi32(py, Y[i]))),
                             lose);
  }
  // Corners less than kNearExtent sub-pixels apart: small, their edge
  // values exact in 32 bits. The others' edge values are found in 64 bits.
  const __m256i extentX = _mm256_sub_epi32(_mm256_max_epi32(_mm256_max_epi32(X[0], X[1]), X[2]),
                                           _mm256_min_epi32(_mm256_min_epi32(X[0], X[1]), X[2]));
  const __m256i extentY = _mm256_sub_epi32(_mm256_max_epi32(_mm256_max_epi32(Y[0], Y[1]), Y[2]),
                                           _mm256_min_epi32(_mm256_min_epi32(Y[0], Y[1]), Y[2]));
  const __m256i nearLimit = _mm256_set1_epi32(kNearExtent);
  u32 small = Mask(_mm256_and_si256(_mm256_cmpgt_epi32(nearLimit, extentX), _mm256_cmpgt_epi32(nearLimit, extentY)));
  if (const u32 far = valid & ~small; far != 0) {
    alignas(32) s32 lanes[13][8];
    for (int i = 0; i < 3; ++i) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[i]), X[i]);
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[3 + i]), Y[i]);
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[6 + i]), ec[i]);
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[9]), ax0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[10]), minY);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[11]), maxX);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[12]), maxY);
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
      alignas(16) s32 edgeValues[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(edgeValues), ecs);
      for (int i = 0; i < 3; ++i) lanes[6 + i][k] = edgeValues[i];
    }
    for (int i = 0; i < 3; ++i) ec[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes[6 + i]));
  }
  small &= valid;
  smallLanes = small;
  const __m256i smallMask = _mm256_cmpgt_epi32(
      _mm256_and_si256(_mm256_set1_epi32(static_cast<s32>(small)), _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128)),
      zero);

  // Small triangles whose box is at most eight pixels across and four
  // down: coverage of each pixel centre of the box in 32-bit wrapping
  // arithmetic, the box starting minX & 3 pixels into its first group.
  const __m256i width = _mm256_add_epi32(_mm256_sub_epi32(maxX, minX), one);
  const __m256i height = _mm256_add_epi32(_mm256_sub_epi32(maxY, minY), one);
  const u32 tested = small & ~Mask(_mm256_or_si256(_mm256_cmpgt_epi32(width, _mm256_set1_epi32(8)),
                                                   _mm256_cmpgt_epi32(height, _mm256_set1_epi32(4))));
  u32 drop = 0;
  if (tested != 0) {
    const __m256i shift = _mm256_and_si256(minX, _mm256_set1_epi32(3));
    __m256i row[3];
    for (int i = 0; i < 3; ++i) row[i] = _mm256_add_epi32(ec[i], _mm256_mullo_epi32(ea[i], shift));
    // Sign bit set: some pixel centre inside the box covered.
    __m256i covered = zero;
    for (int r = 0; r < 4; ++r) {
      if (r > 0) {
        for (int i = 0; i < 3; ++i) row[i] = _mm256_add_epi32(row[i], eb[i]);
      }
      __m256i e[3] = {row[0], row[1], row[2]};
      __m256i inRow = zero;
      for (int c = 0; c < 8; ++c) {
        if (c > 0) {
          for (int i = 0; i < 3; ++i) e[i] = _mm256_add_epi32(e[i], ea[i]);
        }
        const __m256i outside = _mm256_or_si256(_mm256_or_si256(e[0], e[1]), e[2]);
        // Column c lies in the box when c - width is negative.
        inRow = _mm256_or_si256(inRow, _mm256_andnot_si256(outside, _mm256_sub_epi32(_mm256_set1_epi32(c), width)));
      }
      covered = _mm256_or_si256(covered, _mm256_and_si256(inRow, _mm256_sub_epi32(_mm256_set1_epi32(r), height)));
    }
    drop = tested & ~Mask(covered);
  }
  const u32 kept = valid & ~drop;
  if (kept == 0) return 0;

  // Tri's fields from minX to wide (0 here), one triangle a row.
  __m256i first[8] = {minX, minY, maxX, maxY, _mm256_and_si256(smallMask, one), ax0, ea[0], ea[1]};
  __m256i second[8] = {ea[2], eb[0], eb[1], eb[2], ec[0], ec[1], ec[2], zero};
  Transpose8(first);
  Transpose8(second);
  for (u32 k = 0; k < Queue8::kSize; ++k) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(values.rows[k]), first[k]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(values.rows[k] + 8), second[k]);
  }

  // The planes' shape as SetupCornersIn finds it, four triangles at a time
  // (sixteenths are exact in double precision).
  const __m256d sixteenth = _mm256_set1_pd(1.0 / kSub), half = _mm256_set1_pd(0.5);
  const __m256i d1x = _mm256_sub_epi32(X[1], X[0]), d1y = _mm256_sub_epi32(Y[1], Y[0]);
  const __m256i d2x = _mm256_sub_epi32(X[2], X[0]), d2y = _mm256_sub_epi32(Y[2], Y[0]);
  for (int h = 0; h < 2; ++h) {
    const __m256d dx1 = _mm256_mul_pd(HalfToDoubles(d1x, h), sixteenth),
                  dy1 = _mm256_mul_pd(HalfToDoubles(d1y, h), sixteenth);
    const __m256d dx2 = _mm256_mul_pd(HalfToDoubles(d2x, h), sixteenth),
                  dy2 = _mm256_mul_pd(HalfToDoubles(d2y, h), sixteenth);
    const __m256d inv =
        _mm256_div_pd(_mm256_set1_pd(1.0), _mm256_sub_pd(_mm256_mul_pd(dx1, dy2), _mm256_mul_pd(dx2, dy1)));
    const __m256d ox =
        _mm256_sub_pd(_mm256_add_pd(HalfToDoubles(minX, h), half), _mm256_mul_pd(HalfToDoubles(X[0], h), sixteenth));
    const __m256d oy =
        _mm256_sub_pd(_mm256_add_pd(HalfToDoubles(minY, h), half), _mm256_mul_pd(HalfToDoubles(Y[0], h), sixteenth));
    _mm256_store_pd(values.dx1 + 4 * h, dx1);
    _mm256_store_pd(values.dy1 + 4 * h, dy1);
    _mm256_store_pd(values.dx2 + 4 * h, dx2);
    _mm256_store_pd(values.dy2 + 4 * h, dy2);
    _mm256_store_pd(values.inv + 4 * h, inv);
    _mm256_store_pd(values.ox + 4 * h, ox);
    _mm256_store_pd(values.oy + 4 * h, oy);
  }
  return kept;
}

// Four planes' values from the corners' four values each: their value at
// the box's first pixel centre and their steps across and down, as
// WidePlanes finds them.
struct PlaneValues {
  __m128 base, dx, dy;
};
[[gnu::always_inline, gnu::target("avx2")]] inline PlaneValues FourPlanes(__m128 v0, __m128 v1, __m128 v2, f64 dx1,
                                                                          f64 dy1, f64 dx2, f64 dy2, f64 inv, f64 ox,
                                                                          f64 oy) {
  const __m256d a0 = _mm256_cvtps_pd(v0), a1 = _mm256_cvtps_pd(v1), a2 = _mm256_cvtps_pd(v2);
  const __m256d s1 = _mm256_sub_pd(a1, a0), s2 = _mm256_sub_pd(a2, a0);
  const __m256d ddx =
      _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(s1, _mm256_set1_pd(dy2)), _mm256_mul_pd(s2, _mm256_set1_pd(dy1))),
                    _mm256_set1_pd(inv));
  const __m256d ddy =
      _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(s2, _mm256_set1_pd(dx1)), _mm256_mul_pd(s1, _mm256_set1_pd(dx2))),
                    _mm256_set1_pd(inv));
  const __m256d b =
      _mm256_add_pd(_mm256_add_pd(a0, _mm256_mul_pd(ddx, _mm256_set1_pd(ox))), _mm256_mul_pd(ddy, _mm256_set1_pd(oy)));
  return {_mm256_cvtpd_ps(b), _mm256_cvtpd_ps(ddx), _mm256_cvtpd_ps(ddy)};
}

// Sets up the first eight kept triangles into the batch, as FindCorners and
// SetupCornersIn do, with the same integer and double-precision values:
// attributes 0-3, then 4-5 with the first two values of texture coordinate
// 0, four doubles at a time.
[[gnu::noinline, gnu::target("avx2")]] void SetupQueued(Batch& batch, const Setup& su, const PixelState& st,
                                                        const FastSetup& fs, Queue8& q) {
  Values8 values;
  u32 smallLanes;
  const u32 kept = QueuedEdges(q, values, smallLanes);
  // Attributes 4-5, and values 0-1 of texture coordinate 0 when that is
  // the only one (zeros otherwise).
  const __m128i upper = fs.texturedFirst ? _mm_set1_epi32(-1) : _mm_setr_epi32(-1, -1, 0, 0);
  for (u32 m = kept; m != 0; m &= m - 1) {
    const u32 k = static_cast<u32>(__builtin_ctz(m));
    const u32 index = static_cast<u32>(batch.tris.size());
    Tri& t = batch.tris.emplace_back();
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&t), _mm256_load_si256(reinterpret_cast<__m256i*>(values.rows[k])));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(reinterpret_cast<s32*>(&t) + 8),
                        _mm256_load_si256(reinterpret_cast<__m256i*>(values.rows[k] + 8)));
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
    const PlaneValues lo = FourPlanes(_mm_loadu_ps(v0.attr), _mm_loadu_ps(c1.attr), _mm_loadu_ps(c2.attr), dx1, dy1,
                                      dx2, dy2, inv, ox, oy);
    const PlaneValues hi = FourPlanes(_mm_maskload_ps(v0.attr + 4, upper), _mm_maskload_ps(c1.attr + 4, upper),
                                      _mm_maskload_ps(c2.attr + 4, upper), dx1, dy1, dx2, dy2, inv, ox, oy);
    __m256 fb = _mm256_set_m128(hi.base, lo.base), fx = _mm256_set_m128(hi.dx, lo.dx),
           fy = _mm256_set_m128(hi.dy, lo.dy);
    const bool perspective = !(v0.attr[1] == c1.attr[1] && v0.attr[1] == c2.attr[1]);
    t.flatW = 1.0f;
    if (!perspective) {
      // Constant w: colours interpolate as they are.
      const f32 w = 1.0f / v0.attr[1];
      t.flatW = w;
      const __m256 ws = _mm256_set1_ps(w);
      fb = _mm256_blend_ps(fb, _mm256_mul_ps(fb, ws), 0x3C);
      fx = _mm256_blend_ps(fx, _mm256_mul_ps(fx, ws), 0x3C);
      fy = _mm256_blend_ps(fy, _mm256_mul_ps(fy, ws), 0x3C);
    }
    // In order: each store's last two values are rewritten by the next, and
    // those of dy by the state and texture planes.
    _mm256_storeu_ps(t.base, fb);
    _mm256_storeu_ps(t.dx, fx);
    _mm256_storeu_ps(t.dy, fy);
    FinishQueued(batch, su, st, fs.texturedFirst, {dx1, dy1, dx2, dy2, inv, ox, oy}, v0, c1, c2, hi.base, hi.dx, hi.dy,
                 perspective, t, index);
  }
  q.Taken();
}

// Queues a triangle of vertices inside every plane; the queue's triangles
// are set up whenever eight are kept.
[[gnu::always_inline, gnu::target("avx2")]] inline void Queue(Batch& batch, const Setup& su, const PixelState& st,
                                                              const FastSetup& fs, Queue8& q, const ScreenVertex& v0,
                                                              const ScreenVertex& v1, const ScreenVertex& v2) {
  if (q.Send(v0, v1, v2)) {
    if (q.waiting) {
      KeepReaching(q, fs, q.filling ^ 1, Queue8::kSize);
      if (q.count >= Queue8::kSize) SetupQueued(batch, su, st, fs, q);
    }
    q.Filled();
  }
}

// Sets up every triangle queued.
[[gnu::target("avx2")]] void SetupAllQueued(Batch& batch, const Setup& su, const PixelState& st, const FastSetup& fs,
                                            Queue8& q) {
  if (q.waiting) {
    KeepReaching(q, fs, q.filling ^ 1, Queue8::kSize);
    if (q.count >= Queue8::kSize) SetupQueued(batch, su, st, fs, q);
    q.waiting = false;
  }
  if (q.sentCount != 0) KeepReaching(q, fs, q.filling, q.sentCount);
  q.sentCount = 0;
  while (q.count != 0) SetupQueued(batch, su, st, fs, q);
}

}  // namespace

// Triangles [begin, end) of a primitive of kind kKind by the AVX2 set-up;
// those with a vertex outside a plane or off the screen as DrawTriangle
// takes them.
template <u32 kKind>
[[gnu::target("avx2")]] void SetupTrianglesAvx2(Batch& batch, const Primitive& p, u32 begin, u32 end) {
  const Setup& su = p.setup;
  const PixelState& st = R().states[su.state];
  FastSetup fs;
  fs.scissorX0 = _mm256_set1_epi32(st.sx0);
  fs.scissorY0 = _mm256_set1_epi32(st.sy0);
  fs.scissorX1 = _mm256_set1_epi32(st.sx1 - 1);
  fs.scissorY1 = _mm256_set1_epi32(st.sy1 - 1);
  fs.acceptPositive = _mm256_set1_epi32(su.cull == GX_CULL_NONE || su.cull == GX_CULL_BACK ? -1 : 0);
  fs.acceptNegative = _mm256_set1_epi32(su.cull == GX_CULL_NONE || su.cull == GX_CULL_FRONT ? -1 : 0);
  fs.texturedFirst = st.tev != nullptr && st.texMask == 1;
  const GXRasterVertex* const vertices = p.vertices;
  const u32* const order = p.order;
  // (Lanes past the queued triangles are computed and not used: they hold
  // values, not garbage.)
  Queue8 q = {};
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
template void SetupTrianglesAvx2<GX_QUADS>(Batch& batch, const Primitive& p, u32 begin, u32 end);
template void SetupTrianglesAvx2<GX_TRIANGLES>(Batch& batch, const Primitive& p, u32 begin, u32 end);
template void SetupTrianglesAvx2<GX_TRIANGLESTRIP>(Batch& batch, const Primitive& p, u32 begin, u32 end);
template void SetupTrianglesAvx2<GX_TRIANGLEFAN>(Batch& batch, const Primitive& p, u32 begin, u32 end);
#endif

}  // namespace GXRasterDetail
