// Sixteen lanes (AVX-512).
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

// Sixteen lanes (AVX-512, where the processor has it): a group is four
// pixels of four rows, lanes 0-3 the top row.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512dq,avx512vl")
// g++ 12's 512-bit intrinsics start many results from a register set from
// itself ("undefined" contents, then overwritten whole), which its
// uninitialised-value warnings report once inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
namespace {
namespace lanes16 {

using F = __m512;
using I = __m512i;
constexpr s32 kRows = 4;
constexpr u32 kLanes = 16;

// Comparisons give all ones or zeros in each lane, as with fewer lanes.
[[gnu::always_inline]] inline F Widen(__mmask16 m) { return _mm512_castsi512_ps(_mm512_movm_epi32(m)); }
[[gnu::always_inline]] inline F FSet(f32 v) { return _mm512_set1_ps(v); }
[[gnu::always_inline]] inline I ISet(s32 v) { return _mm512_set1_epi32(v); }
[[gnu::always_inline]] inline F Add(F a, F b) { return _mm512_add_ps(a, b); }
[[gnu::always_inline]] inline F Sub(F a, F b) { return _mm512_sub_ps(a, b); }
[[gnu::always_inline]] inline F Mul(F a, F b) { return _mm512_mul_ps(a, b); }
[[gnu::always_inline]] inline F Div(F a, F b) { return _mm512_div_ps(a, b); }
[[gnu::always_inline]] inline F Min(F a, F b) { return _mm512_min_ps(a, b); }
[[gnu::always_inline]] inline F Max(F a, F b) { return _mm512_max_ps(a, b); }
[[gnu::always_inline]] inline F CmpGe(F a, F b) { return Widen(_mm512_cmp_ps_mask(a, b, _CMP_GE_OS)); }
[[gnu::always_inline]] inline F CmpLe(F a, F b) { return Widen(_mm512_cmp_ps_mask(a, b, _CMP_LE_OS)); }
[[gnu::always_inline]] inline F CmpGt(F a, F b) { return Widen(_mm512_cmp_ps_mask(a, b, _CMP_GT_OS)); }
[[gnu::always_inline]] inline F CmpNeq(F a, F b) { return Widen(_mm512_cmp_ps_mask(a, b, _CMP_NEQ_UQ)); }
[[gnu::always_inline]] inline F And(F a, F b) { return _mm512_and_ps(a, b); }
[[gnu::always_inline]] inline I And(I a, I b) { return _mm512_and_si512(a, b); }
[[gnu::always_inline]] inline I Or(I a, I b) { return _mm512_or_si512(a, b); }
[[gnu::always_inline]] inline I AndNot(I a, I b) { return _mm512_andnot_si512(a, b); }  // ~a & b
[[gnu::always_inline]] inline I Xor(I a, I b) { return _mm512_xor_si512(a, b); }
[[gnu::always_inline]] inline I AddI(I a, I b) { return _mm512_add_epi32(a, b); }
[[gnu::always_inline]] inline I CmpGtI(I a, I b) { return _mm512_movm_epi32(_mm512_cmpgt_epi32_mask(a, b)); }
[[gnu::always_inline]] inline I CmpEqI(I a, I b) { return _mm512_movm_epi32(_mm512_cmpeq_epi32_mask(a, b)); }
template <int kBits>
[[gnu::always_inline]] inline I Sll(I a) {
  return _mm512_slli_epi32(a, kBits);
}
template <int kBits>
[[gnu::always_inline]] inline I Srl(I a) {
  return _mm512_srli_epi32(a, kBits);
}
[[gnu::always_inline]] inline I AsI(F a) { return _mm512_castps_si512(a); }
[[gnu::always_inline]] inline I Cvtt(F a) { return _mm512_cvttps_epi32(a); }
[[gnu::always_inline]] inline F Cvt(I a) { return _mm512_cvtepi32_ps(a); }
[[gnu::always_inline]] inline u32 Bits(I mask) { return static_cast<u32>(_mm512_movepi32_mask(mask)); }
[[gnu::always_inline]] inline I MaskOf(u32 bits) { return _mm512_movm_epi32(static_cast<__mmask16>(bits)); }
[[gnu::always_inline]] inline F LaneX() { return _mm512_set_ps(3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0); }
// Lanes 4 r to 4 r + 3 the group's row r.
[[gnu::always_inline]] inline I EdgeLanes(s32 e, s32 a, s32 b) {
  const I across = _mm512_set_epi32(3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0);
  const I down = _mm512_set_epi32(3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0);
  return _mm512_add_epi32(_mm512_set1_epi32(e), _mm512_add_epi32(_mm512_mullo_epi32(across, _mm512_set1_epi32(a)),
                                                                 _mm512_mullo_epi32(down, _mm512_set1_epi32(b))));
}
[[gnu::always_inline]] inline F LaneY() { return _mm512_set_ps(3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0); }
[[gnu::always_inline]] inline u32 RepeatRows(u32 bits) { return bits * 0x1111u; }
// A group is one block of the frame buffer's planes: one cache line.
[[gnu::always_inline]] inline I LoadGroup(const u32* p) { return _mm512_load_si512(p); }
[[gnu::always_inline]] inline void StoreGroup(u32* p, I v) { _mm512_store_si512(p, v); }
// The lanes of v in `bits` to the group's pixels from p, the others kept,
// and (below) the lanes of `bits` where a compare holds: through lane masks.
#define GX_RASTER_LANE_MASKS
[[gnu::always_inline]] inline void StoreGroupLanes(u32* p, I v, u32 bits, I) {
  _mm512_mask_store_epi32(p, static_cast<__mmask16>(bits), v);
}
[[gnu::always_inline]] inline void StoreF(f32* p, F v) { _mm512_store_ps(p, v); }
[[gnu::always_inline]] inline void StoreI(u32* p, I v) { _mm512_store_si512(p, v); }
[[gnu::always_inline]] inline I LoadI(const u32* p) { return _mm512_load_si512(p); }
[[gnu::always_inline]] inline F LoadF(const f32* p) { return _mm512_load_ps(p); }
#define GX_RASTER_GATHER
[[gnu::always_inline]] inline I GatherTexels(const u32* texels, I index, u32 bits) {
  return _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), static_cast<__mmask16>(bits), index, texels, 4);
}
// The lanes of `bits` where the compare of a with b (unsigned) holds.
[[gnu::always_inline]] inline u32 ComparePass(GXCompare func, I a, I b, u32 bits) {
  const __mmask16 k = static_cast<__mmask16>(bits);
  switch (func) {
    case GX_NEVER:
      return 0;
    case GX_LESS:
      return _mm512_mask_cmp_epu32_mask(k, a, b, _MM_CMPINT_LT);
    case GX_EQUAL:
      return _mm512_mask_cmp_epu32_mask(k, a, b, _MM_CMPINT_EQ);
    case GX_LEQUAL:
      return _mm512_mask_cmp_epu32_mask(k, a, b, _MM_CMPINT_LE);
    case GX_GREATER:
      return _mm512_mask_cmp_epu32_mask(k, a, b, _MM_CMPINT_NLE);
    case GX_NEQUAL:
      return _mm512_mask_cmp_epu32_mask(k, a, b, _MM_CMPINT_NE);
    case GX_GEQUAL:
      return _mm512_mask_cmp_epu32_mask(k, a, b, _MM_CMPINT_NLT);
    default:
      return bits;
  }
}
// The lanes of v in `bits` to out, one after the other (a whole vector is
// written), and back: consecutive values to the lanes in `bits`.
#define GX_RASTER_COMPRESS_LANES
[[gnu::always_inline]] inline void CompressLanes(f32* out, F v, u32 bits) {
  _mm512_storeu_ps(out, _mm512_maskz_compress_ps(static_cast<__mmask16>(bits), v));
}
[[gnu::always_inline]] inline void CompressLanes(u32* out, I v, u32 bits) {
  _mm512_storeu_si512(out, _mm512_maskz_compress_epi32(static_cast<__mmask16>(bits), v));
}
[[gnu::always_inline]] inline I ExpandLanes(const u32* in, u32 bits) {
  return _mm512_maskz_expand_epi32(static_cast<__mmask16>(bits), _mm512_loadu_si512(in));
}
// A whole vector of lanes from in and to out, at any place.
[[gnu::always_inline]] inline F LoadLanes(const f32* in) { return _mm512_loadu_ps(in); }
[[gnu::always_inline]] inline void StoreLanes(f32* out, F v) { _mm512_storeu_ps(out, v); }
[[gnu::always_inline]] inline void StoreLanes(u32* out, I v) { _mm512_storeu_si512(out, v); }

// Bilinear texels of `count` lanes (s, t, the rasterised colours ras) to
// out, sixteen at a time, each lane's colour GXTevBilinearShortcut4's for
// it.
void SampleLanes(const GXTexMap& map, bool modulate, u32 count, const f32* s, const f32* t, const u32* ras, u32* out) {
  // A few vectors' texel positions, then their texels.
  constexpr u32 kAhead = 4;
  for (u32 i = 0; i < count; i += kAhead * kLanes) {
    GXTevBilinearSpots16 at[kAhead];
    bool found[kAhead];
    const u32 vectors = std::min(kAhead, (count - i + kLanes - 1) / kLanes);
    for (u32 v = 0; v < vectors; ++v) {
      const u32 j = i + v * kLanes;
      const u32 lanes = (1u << std::min(kLanes, count - j)) - 1;
      // Lanes past `count` read zero.
      const F sv = _mm512_maskz_loadu_ps(static_cast<__mmask16>(lanes), s + j);
      const F tv = _mm512_maskz_loadu_ps(static_cast<__mmask16>(lanes), t + j);
      found[v] = GXTevBilinearSpots(map, sv, tv, lanes, at[v]);
    }
    for (u32 v = 0; v < vectors; ++v) {
      const u32 j = i + v * kLanes;
      const u32 lanes = (1u << std::min(kLanes, count - j)) - 1;
      if (found[v]) {
        const I rv = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(lanes), ras + j);
        _mm512_mask_storeu_epi32(out + j, static_cast<__mmask16>(lanes),
                                 GXTevBilinearTexels16(map, at[v], rv, modulate));
        continue;
      }
      for (u32 bits = lanes; bits != 0; bits &= bits - 1) {
        const u32 k = j + static_cast<u32>(__builtin_ctz(bits));
        out[k] = GXTevBilinearShortcut(GXTexMapBilinearTexels(map, s[k], t[k]), ras[k], modulate);
      }
    }
  }
}
[[gnu::always_inline]] inline bool Bilinear(const GXTexMap& map, F s, F t, I ras, bool modulate, u32 lanes, I& out) {
  return GXTevBilinearShortcut16(map, s, t, ras, modulate, lanes, out);
}

[[gnu::always_inline]] inline I BlendHalf(I src, I dst) {
  const I a = _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(src, 0xFF), 0xFF);
  const I ia = _mm512_sub_epi16(_mm512_set1_epi16(255), a);
  const I sum = _mm512_add_epi16(_mm512_add_epi16(_mm512_mullo_epi16(src, a), _mm512_mullo_epi16(dst, ia)),
                                 _mm512_set1_epi16(127));
  return _mm512_srli_epi16(_mm512_mulhi_epu16(sum, _mm512_set1_epi16(static_cast<short>(0x8081))), 7);
}
[[gnu::always_inline]] inline I BlendUsual(I src, I dst) {
  const I zero = _mm512_setzero_si512();
  const I lo = BlendHalf(_mm512_unpacklo_epi8(src, zero), _mm512_unpacklo_epi8(dst, zero));
  const I hi = BlendHalf(_mm512_unpackhi_epi8(src, zero), _mm512_unpackhi_epi8(dst, zero));
  return _mm512_packus_epi16(lo, hi);
}

// Channels r, g, b and a (whole numbers) clamped to 0..255 by saturation
// and packed, r in the low byte.
#define GX_RASTER_SATURATING_PACK
[[gnu::always_inline]] inline I PackSaturated(I r, I g, I b, I a) {
  // Per 128-bit quarter, the bytes of r, g, b and a of its four pixels,
  // then each pixel's four together.
  const I bytes = _mm512_packus_epi16(_mm512_packs_epi32(r, g), _mm512_packs_epi32(b, a));
  return _mm512_shuffle_epi8(
      bytes, _mm512_broadcast_i32x4(_mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15)));
}

// ToDepth through lane masks.
[[gnu::always_inline]] inline I GroupDepth(F zf) {
  const I z = _mm512_cvttps_epi32(_mm512_add_ps(zf, _mm512_set1_ps(0.5f)));
  const __mmask16 most = _mm512_cmp_ps_mask(zf, _mm512_set1_ps(kDepthMax), _CMP_GE_OS);
  const __mmask16 aboveZero = _mm512_cmp_ps_mask(zf, _mm512_setzero_ps(), _CMP_NLE_UQ);
  return _mm512_maskz_mov_epi32(aboveZero, _mm512_mask_mov_epi32(z, most, _mm512_set1_epi32(GX_MAX_DEPTH)));
}
// a in the lanes of `bits`, b in the others.
[[gnu::always_inline]] inline I SelectLanes(u32 bits, I a, I b) {
  return _mm512_mask_blend_epi32(static_cast<__mmask16>(bits), b, a);
}
// 1 / v, 0 where v is 0.
[[gnu::always_inline]] inline F ReciprocalOrZero(F v) {
  return _mm512_maskz_div_ps(_mm512_cmp_ps_mask(v, _mm512_setzero_ps(), _CMP_NEQ_UQ), _mm512_set1_ps(1.0f), v);
}
// first plus each lane's column in its group.
[[gnu::always_inline]] inline I ColumnLanes(s32 first) {
  return _mm512_add_epi32(_mm512_set1_epi32(first), _mm512_set_epi32(3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0));
}
// first plus each lane's row in its group.
[[gnu::always_inline]] inline I RowLanes(s32 first) {
  return _mm512_add_epi32(_mm512_set1_epi32(first), _mm512_set_epi32(3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0));
}
// The edge function a x + b y + c at each lane's x = across, y = down
// (whole numbers, wrapping as the scalar sums do).
[[gnu::always_inline]] inline I EdgeAt(s32 a, s32 b, s32 c, I across, I down) {
  return _mm512_add_epi32(_mm512_add_epi32(_mm512_set1_epi32(c), _mm512_mullo_epi32(_mm512_set1_epi32(b), down)),
                          _mm512_mullo_epi32(_mm512_set1_epi32(a), across));
}
// v with 2^31 in the lanes not in `rows`.
[[gnu::always_inline]] inline I RowsOutside(I v, u32 rows) {
  return _mm512_mask_mov_epi32(v, static_cast<__mmask16>(~rows), _mm512_set1_epi32(static_cast<s32>(0x80000000u)));
}
// The lanes where no edge function is negative and column is below width
// (unsigned).
[[gnu::always_inline]] inline u32 InsideLanes(I e0, I e1, I e2, I column, I width) {
  const __mmask16 within = _mm512_cmplt_epu32_mask(column, width);
  return _mm512_mask_cmpge_epi32_mask(within, _mm512_ternarylogic_epi32(e0, e1, e2, 0xFE), _mm512_setzero_si512());
}

// Rows of sixteen pixels, for a triangle's pixels in one row: lanes 4 k to
// 4 k + 3 the four pixels of the group of a row at offsets[k] in a plane
// (offsets repeat the last group where the row has fewer than four).
#define GX_RASTER_ROWS
[[gnu::always_inline]] inline F RowLaneX() {
  return _mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}
// An edge function e at the row's first pixel, a per pixel across, at each
// lane.
[[gnu::always_inline]] inline I RowEdgeLanes(s32 e, s32 a) {
  const I across = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm512_add_epi32(_mm512_set1_epi32(e), _mm512_mullo_epi32(across, _mm512_set1_epi32(a)));
}
[[gnu::always_inline]] inline I LoadRow(const u32* plane, const u32* offsets) {
  const auto group = [&](u32 k) { return _mm_load_si128(reinterpret_cast<const __m128i*>(plane + offsets[k])); };
  I v = _mm512_castsi128_si512(group(0));
  v = _mm512_inserti32x4(v, group(1), 1);
  v = _mm512_inserti32x4(v, group(2), 2);
  return _mm512_inserti32x4(v, group(3), 3);
}
// The lanes of v in `bits` to the row's pixels, the others kept.
[[gnu::always_inline]] inline void StoreRowLanes(u32* plane, const u32* offsets, I v, u32 bits) {
  const auto group = [&](u32 k, __m128i w) {
    _mm_mask_storeu_epi32(plane + offsets[k], static_cast<__mmask8>(bits >> (4 * k) & 15), w);
  };
  group(0, _mm512_castsi512_si128(v));
  group(1, _mm512_extracti32x4_epi32(v, 1));
  group(2, _mm512_extracti32x4_epi32(v, 2));
  group(3, _mm512_extracti32x4_epi32(v, 3));
}

// The groups of v to the row's pixels whole, as plain stores that a later
// load of the same pixels takes straight from the store: the last group
// first, so that a group repeated at the end (see LoadRow) is written over
// by its first place's values.
[[gnu::always_inline]] inline void StoreRowWhole(u32* plane, const u32* offsets, I v) {
  _mm_store_si128(reinterpret_cast<__m128i*>(plane + offsets[3]), _mm512_extracti32x4_epi32(v, 3));
  _mm_store_si128(reinterpret_cast<__m128i*>(plane + offsets[2]), _mm512_extracti32x4_epi32(v, 2));
  _mm_store_si128(reinterpret_cast<__m128i*>(plane + offsets[1]), _mm512_extracti32x4_epi32(v, 1));
  _mm_store_si128(reinterpret_cast<__m128i*>(plane + offsets[0]), _mm512_castsi512_si128(v));
}

// Half the lanes (eight, 256 bits) for the shading of a triangle's last
// lanes where they fit: the same operations per lane, at about half the
// cost of sixteen (the divisions above all).
#define GX_RASTER_HALF_LANES
[[gnu::always_inline]] inline __m256 Add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
[[gnu::always_inline]] inline __m256 Mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
[[gnu::always_inline]] inline __m256 Div(__m256 a, __m256 b) { return _mm256_div_ps(a, b); }
struct HalfLanes {
  using V = __m256;
  static constexpr u32 kCount = 8;
  [[gnu::always_inline]] static __m256 Splat(f32 v) { return _mm256_set1_ps(v); }
  [[gnu::always_inline]] static __m256 Load(const f32* p) { return _mm256_loadu_ps(p); }
  [[gnu::always_inline]] static void Store(f32* p, __m256 v) { _mm256_storeu_ps(p, v); }
  // PackChannels on eight lanes, as PackSaturated packs them.
  [[gnu::always_inline]] static void StoreChannels(u32* p, const __m256 v[4]) {
    __m256i c[4];
    for (int i = 0; i < 4; ++i) {
      c[i] = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_min_ps(_mm256_set1_ps(255.0f), v[i]), _mm256_set1_ps(0.5f)));
    }
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(c[0], c[1]), _mm256_packs_epi32(c[2], c[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p),
                        _mm256_shuffle_epi8(bytes, _mm256_broadcastsi128_si256(_mm_setr_epi8(
                                                       0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15))));
  }
  [[gnu::always_inline]] static __m256 Reciprocal(__m256 v) {
    return _mm256_maskz_div_ps(_mm256_cmp_ps_mask(v, _mm256_setzero_ps(), _CMP_NEQ_UQ), _mm256_set1_ps(1.0f), v);
  }
};

#include "platform/gx/GXRasterPixels.inc"
#undef GX_RASTER_COMPRESS_LANES
#undef GX_RASTER_ROWS
#undef GX_RASTER_LANE_MASKS
#undef GX_RASTER_SATURATING_PACK
#undef GX_RASTER_HALF_LANES

}  // namespace lanes16
}  // namespace
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

// (Outside the target region: callable whatever the processor.)
const LaneBackEnd& Lanes16BackEnd() { return lanes16::kBackEnd; }
SampleLanesFn Lanes16Sampler() { return &lanes16::SampleLanes; }

#endif

}  // namespace GXRasterDetail
