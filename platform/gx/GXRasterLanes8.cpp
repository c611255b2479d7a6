// Eight lanes (AVX2).
#include "platform/gx/GXRasterLanes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

namespace GXRasterDetail {

#if defined(GX_X86_VECTORS)

// Eight lanes (AVX2, where the processor has it): a group is four pixels of
// two rows, lanes 0-3 the upper row. The code of the eight and sixteen
// lanes is compiled for the instructions they use, and runs only where the
// processor has them: every function inside, the pipeline's templates and
// lambdas included, takes the target (g++ through its target pragma, clang
// through an attribute it applies to each function).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace {
namespace lanes8 {

using F = __m256;
using I = __m256i;
constexpr s32 kRows = 2;
constexpr u32 kLanes = 8;

[[gnu::always_inline]] inline F FSet(f32 v) { return _mm256_set1_ps(v); }
[[gnu::always_inline]] inline I ISet(s32 v) { return _mm256_set1_epi32(v); }
[[gnu::always_inline]] inline F Add(F a, F b) { return _mm256_add_ps(a, b); }
[[gnu::always_inline]] inline F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
[[gnu::always_inline]] inline F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
[[gnu::always_inline]] inline F Div(F a, F b) { return _mm256_div_ps(a, b); }
[[gnu::always_inline]] inline F Min(F a, F b) { return _mm256_min_ps(a, b); }
[[gnu::always_inline]] inline F Max(F a, F b) { return _mm256_max_ps(a, b); }
[[gnu::always_inline]] inline F CmpGe(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OS); }
[[gnu::always_inline]] inline F CmpLe(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LE_OS); }
[[gnu::always_inline]] inline F CmpGt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
[[gnu::always_inline]] inline F CmpNeq(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
[[gnu::always_inline]] inline F And(F a, F b) { return _mm256_and_ps(a, b); }
[[gnu::always_inline]] inline I And(I a, I b) { return _mm256_and_si256(a, b); }
[[gnu::always_inline]] inline I Or(I a, I b) { return _mm256_or_si256(a, b); }
[[gnu::always_inline]] inline I AndNot(I a, I b) { return _mm256_andnot_si256(a, b); }  // ~a & b
[[gnu::always_inline]] inline I Xor(I a, I b) { return _mm256_xor_si256(a, b); }
[[gnu::always_inline]] inline I AddI(I a, I b) { return _mm256_add_epi32(a, b); }
[[gnu::always_inline]] inline I CmpGtI(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
[[gnu::always_inline]] inline I CmpEqI(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
template <int kBits>
[[gnu::always_inline]] inline I Sll(I a) {
  return _mm256_slli_epi32(a, kBits);
}
template <int kBits>
[[gnu::always_inline]] inline I Srl(I a) {
  return _mm256_srli_epi32(a, kBits);
}
[[gnu::always_inline]] inline I AsI(F a) { return _mm256_castps_si256(a); }
[[gnu::always_inline]] inline I Cvtt(F a) { return _mm256_cvttps_epi32(a); }
[[gnu::always_inline]] inline F Cvt(I a) { return _mm256_cvtepi32_ps(a); }
[[gnu::always_inline]] inline u32 Bits(I mask) {
  return static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(mask)));
}
[[gnu::always_inline]] inline I MaskOf(u32 bits) {
  const I laneBits = _mm256_set_epi32(128, 64, 32, 16, 8, 4, 2, 1);
  return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(bits)), laneBits), laneBits);
}
[[gnu::always_inline]] inline F LaneX() { return _mm256_set_ps(3.0f, 2.0f, 1.0f, 0.0f, 3.0f, 2.0f, 1.0f, 0.0f); }
[[gnu::always_inline]] inline F LaneY() { return _mm256_set_ps(1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f); }
// e + a x + b y at each lane's column x and row y in its group.
[[gnu::always_inline]] inline I EdgeLanes(s32 e, s32 a, s32 b) {
  const I across = _mm256_mullo_epi32(_mm256_set1_epi32(a), _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3));
  const I down = _mm256_and_si256(_mm256_set1_epi32(b), _mm256_setr_epi32(0, 0, 0, 0, -1, -1, -1, -1));
  return _mm256_add_epi32(_mm256_set1_epi32(e), _mm256_add_epi32(across, down));
}
[[gnu::always_inline]] inline u32 RepeatRows(u32 bits) { return bits | bits << 4; }
// A group is half a block of the frame buffer's planes: 32 consecutive
// bytes.
[[gnu::always_inline]] inline I LoadGroup(const u32* p) { return _mm256_load_si256(reinterpret_cast<const I*>(p)); }
[[gnu::always_inline]] inline void StoreGroup(u32* p, I v) { _mm256_store_si256(reinterpret_cast<I*>(p), v); }
[[gnu::always_inline]] inline void StoreF(f32* p, F v) { _mm256_store_ps(p, v); }
[[gnu::always_inline]] inline void StoreI(u32* p, I v) { _mm256_store_si256(reinterpret_cast<I*>(p), v); }
[[gnu::always_inline]] inline I LoadI(const u32* p) { return _mm256_load_si256(reinterpret_cast<const I*>(p)); }
[[gnu::always_inline]] inline F LoadF(const f32* p) { return _mm256_load_ps(p); }
#define GX_RASTER_GATHER
[[gnu::always_inline]] inline I GatherTexels(const u32* texels, I index, u32 bits) {
  return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(texels), index, MaskOf(bits),
                                     4);
}
[[gnu::always_inline]] inline bool Bilinear(const GXTexMap& map, F s, F t, I ras, bool modulate, u32 lanes, I& out) {
  return GXTevBilinearShortcut8(map, s, t, ras, modulate, lanes, out);
}

// The batched groups of small triangles keep their coverage on the lanes
// (Outside), as lane masks would: the helpers of that walk.
#define GX_RASTER_VECTOR_COVERAGE
// Unsigned minimum and maximum.
[[gnu::always_inline]] inline I MinU(I a, I b) { return _mm256_min_epu32(a, b); }
[[gnu::always_inline]] inline I MaxU(I a, I b) { return _mm256_max_epu32(a, b); }
// a in the lanes where mask is negative, b in the others.
[[gnu::always_inline]] inline I SelectBySign(I mask, I a, I b) {
  return _mm256_castps_si256(
      _mm256_blendv_ps(_mm256_castsi256_ps(b), _mm256_castsi256_ps(a), _mm256_castsi256_ps(mask)));
}
// first plus each lane's column in its group.
[[gnu::always_inline]] inline I ColumnLanes(s32 first) {
  return _mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3));
}
// first plus each lane's row in its group.
[[gnu::always_inline]] inline I RowLanes(s32 first) {
  return _mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
}
// The edge function a x + b y + c at each lane's x = across, y = down
// (whole numbers, wrapping as the scalar sums do).
[[gnu::always_inline]] inline I EdgeAt(s32 a, s32 b, s32 c, I across, I down) {
  return _mm256_add_epi32(_mm256_add_epi32(_mm256_set1_epi32(c), _mm256_mullo_epi32(_mm256_set1_epi32(b), down)),
                          _mm256_mullo_epi32(_mm256_set1_epi32(a), across));
}
// v with 2^31 in the lanes not in `rows`.
[[gnu::always_inline]] inline I RowsOutside(I v, u32 rows) {
  return SelectBySign(MaskOf(rows), v, _mm256_set1_epi32(static_cast<s32>(0x80000000u)));
}
// Negative in the lanes where an edge function is negative or column is
// not below width (unsigned).
[[gnu::always_inline]] inline I OutsideLanes(I e0, I e1, I e2, I column, I width) {
  const I beyond = _mm256_cmpeq_epi32(_mm256_max_epu32(column, width), column);
  return _mm256_or_si256(_mm256_or_si256(e0, e1), _mm256_or_si256(e2, beyond));
}

// Lane orders by the lanes in `bits`, three bits a lane (lane 0 lowest):
// gathering puts the lanes in `bits` first, in order; spreading puts the
// first values back in those lanes (the others get the first value).
constexpr std::array<u32, 256> LaneOrders(bool gather) {
  std::array<u32, 256> table{};
  for (u32 bits = 0; bits < 256; ++bits) {
    u32 rank = 0;
    for (u32 lane = 0; lane < 8; ++lane) {
      if ((bits >> lane & 1) == 0) continue;
      table[bits] |= gather ? lane << (3 * rank) : rank << (3 * lane);
      ++rank;
    }
  }
  return table;
}
constexpr std::array<u32, 256> kGatherOrder = LaneOrders(true), kSpreadOrder = LaneOrders(false);
// A lane order as the indices of a permutation (it reads 3 bits of each).
[[gnu::always_inline]] inline I Order(u32 order) {
  return _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(order)), _mm256_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21));
}
// As with sixteen lanes (see there), through the lane orders.
#define GX_RASTER_COMPRESS_LANES
[[gnu::always_inline]] inline void CompressLanes(f32* out, F v, u32 bits) {
  _mm256_storeu_ps(out, _mm256_permutevar8x32_ps(v, Order(kGatherOrder[bits])));
}
[[gnu::always_inline]] inline void CompressLanes(u32* out, I v, u32 bits) {
  _mm256_storeu_si256(reinterpret_cast<I*>(out), _mm256_permutevar8x32_epi32(v, Order(kGatherOrder[bits])));
}
[[gnu::always_inline]] inline I ExpandLanes(const u32* in, u32 bits) {
  return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const I*>(in)), Order(kSpreadOrder[bits]));
}
// The first n lanes (n at most 8), as a mask.
[[gnu::always_inline]] inline I FirstLanes(u32 n) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}
// A whole vector of lanes from in and to out, at any place.
[[gnu::always_inline]] inline F LoadLanes(const f32* in) { return _mm256_loadu_ps(in); }
[[gnu::always_inline]] inline void StoreLanes(f32* out, F v) { _mm256_storeu_ps(out, v); }
[[gnu::always_inline]] inline void StoreLanes(u32* out, I v) { _mm256_storeu_si256(reinterpret_cast<I*>(out), v); }

// lanes16::SampleLanes eight lanes at a time, for processors without the
// sixteen: a few vectors' texel positions, then their texels.
void SampleLanes(const GXTexMap& map, bool modulate, u32 count, const f32* s, const f32* t, const u32* ras, u32* out) {
  constexpr u32 kAhead = 4;
  for (u32 i = 0; i < count; i += kAhead * kLanes) {
    GXTevBilinearSpots8 at[kAhead];
    bool found[kAhead];
    const u32 vectors = std::min(kAhead, (count - i + kLanes - 1) / kLanes);
    for (u32 v = 0; v < vectors; ++v) {
      const u32 j = i + v * kLanes;
      const u32 n = std::min(kLanes, count - j);
      F sv, tv;
      if (n == kLanes) {
        sv = _mm256_loadu_ps(s + j);
        tv = _mm256_loadu_ps(t + j);
      } else {
        // Lanes past `count` read zero.
        sv = _mm256_maskload_ps(s + j, FirstLanes(n));
        tv = _mm256_maskload_ps(t + j, FirstLanes(n));
      }
      found[v] = GXTevBilinearSpots(map, sv, tv, (1u << n) - 1, at[v]);
    }
    for (u32 v = 0; v < vectors; ++v) {
      const u32 j = i + v * kLanes;
      const u32 n = std::min(kLanes, count - j);
      if (found[v] && n == kLanes) {
        const I rv = _mm256_loadu_si256(reinterpret_cast<const I*>(ras + j));
        _mm256_storeu_si256(reinterpret_cast<I*>(out + j), GXTevBilinearTexels8(map, at[v], rv, modulate));
        continue;
      }
      if (found[v]) {
        const I keep = FirstLanes(n);
        const I rv = _mm256_maskload_epi32(reinterpret_cast<const int*>(ras + j), keep);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(out + j), keep, GXTevBilinearTexels8(map, at[v], rv, modulate));
        continue;
      }
      for (u32 bits = (1u << n) - 1; bits != 0; bits &= bits - 1) {
        const u32 k = j + static_cast<u32>(__builtin_ctz(bits));
        out[k] = GXTevBilinearShortcut(GXTexMapBilinearTexels(map, s[k], t[k]), ras[k], modulate);
      }
    }
  }
}

[[gnu::always_inline]] inline I BlendHalf(I src, I dst) {
  const I a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(src, 0xFF), 0xFF);
  const I ia = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
  const I sum = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(src, a), _mm256_mullo_epi16(dst, ia)),
                                 _mm256_set1_epi16(127));
  return _mm256_srli_epi16(_mm256_mulhi_epu16(sum, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Unpacking and packing work within each 128-bit half, so the pixels come
// back in their places.
[[gnu::always_inline]] inline I BlendUsual(I src, I dst) {
  const I zero = _mm256_setzero_si256();
  const I lo = BlendHalf(_mm256_unpacklo_epi8(src, zero), _mm256_unpacklo_epi8(dst, zero));
  const I hi = BlendHalf(_mm256_unpackhi_epi8(src, zero), _mm256_unpackhi_epi8(dst, zero));
  return _mm256_packus_epi16(lo, hi);
}

#include "platform/gx/GXRasterPixels.inc"
#undef GX_RASTER_COMPRESS_LANES

}  // namespace lanes8
}  // namespace
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// (Outside the target region: callable whatever the processor.)
const LaneBackEnd& Lanes8BackEnd() { return lanes8::kBackEnd; }
SampleLanesFn Lanes8Sampler() { return &lanes8::SampleLanes; }

#endif

}  // namespace GXRasterDetail
