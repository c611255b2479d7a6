// Four lanes: SSE2, or plain arrays where there are no x86 vector units.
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
namespace {
namespace lanes4 {

using F = __m128;
using I = __m128i;
constexpr s32 kRows = 1;
constexpr u32 kLanes = 4;

[[gnu::always_inline]] inline F FSet(f32 v) { return _mm_set1_ps(v); }
[[gnu::always_inline]] inline I ISet(s32 v) { return _mm_set1_epi32(v); }
[[gnu::always_inline]] inline F Add(F a, F b) { return _mm_add_ps(a, b); }
[[gnu::always_inline]] inline F Sub(F a, F b) { return _mm_sub_ps(a, b); }
[[gnu::always_inline]] inline F Mul(F a, F b) { return _mm_mul_ps(a, b); }
[[gnu::always_inline]] inline F Div(F a, F b) { return _mm_div_ps(a, b); }
[[gnu::always_inline]] inline F Min(F a, F b) { return _mm_min_ps(a, b); }
[[gnu::always_inline]] inline F Max(F a, F b) { return _mm_max_ps(a, b); }
[[gnu::always_inline]] inline F CmpGe(F a, F b) { return _mm_cmpge_ps(a, b); }
[[gnu::always_inline]] inline F CmpLe(F a, F b) { return _mm_cmple_ps(a, b); }
[[gnu::always_inline]] inline F CmpGt(F a, F b) { return _mm_cmpgt_ps(a, b); }
[[gnu::always_inline]] inline F CmpNeq(F a, F b) { return _mm_cmpneq_ps(a, b); }
[[gnu::always_inline]] inline F And(F a, F b) { return _mm_and_ps(a, b); }
[[gnu::always_inline]] inline I And(I a, I b) { return _mm_and_si128(a, b); }
[[gnu::always_inline]] inline I Or(I a, I b) { return _mm_or_si128(a, b); }
[[gnu::always_inline]] inline I AndNot(I a, I b) { return _mm_andnot_si128(a, b); }  // ~a & b
[[gnu::always_inline]] inline I Xor(I a, I b) { return _mm_xor_si128(a, b); }
[[gnu::always_inline]] inline I AddI(I a, I b) { return _mm_add_epi32(a, b); }
[[gnu::always_inline]] inline I CmpGtI(I a, I b) { return _mm_cmpgt_epi32(a, b); }
[[gnu::always_inline]] inline I CmpEqI(I a, I b) { return _mm_cmpeq_epi32(a, b); }
template <int kBits>
[[gnu::always_inline]] inline I Sll(I a) {
  return _mm_slli_epi32(a, kBits);
}
template <int kBits>
[[gnu::always_inline]] inline I Srl(I a) {
  return _mm_srli_epi32(a, kBits);
}
[[gnu::always_inline]] inline I AsI(F a) { return _mm_castps_si128(a); }
[[gnu::always_inline]] inline I Cvtt(F a) { return _mm_cvttps_epi32(a); }
[[gnu::always_inline]] inline F Cvt(I a) { return _mm_cvtepi32_ps(a); }
// Lanes whose sign bit is set, lane 0 in bit 0.
[[gnu::always_inline]] inline u32 Bits(I mask) { return static_cast<u32>(_mm_movemask_ps(_mm_castsi128_ps(mask))); }
// All ones in the lanes whose bit is set in `bits`.
[[gnu::always_inline]] inline I MaskOf(u32 bits) {
  const I laneBits = _mm_set_epi32(8, 4, 2, 1);
  return _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(static_cast<int>(bits)), laneBits), laneBits);
}
// The lanes' pixel offsets within the group.
[[gnu::always_inline]] inline F LaneX() { return _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f); }
[[gnu::always_inline]] inline F LaneY() { return _mm_setzero_ps(); }
// An edge function e at the group's first pixel, a per pixel across and b
// per row down, at each lane.
[[gnu::always_inline]] inline I EdgeLanes(s32 e, s32 a, s32) { return _mm_set_epi32(e + 3 * a, e + 2 * a, e + a, e); }
// Lane bits of one row's four lanes, for every row of the group.
[[gnu::always_inline]] inline u32 RepeatRows(u32 bits) { return bits; }
// The group's pixels of a frame-buffer plane from its first pixel.
[[gnu::always_inline]] inline I LoadGroup(const u32* p) { return _mm_load_si128(reinterpret_cast<const I*>(p)); }
[[gnu::always_inline]] inline void StoreGroup(u32* p, I v) { _mm_store_si128(reinterpret_cast<I*>(p), v); }
[[gnu::always_inline]] inline void StoreF(f32* p, F v) { _mm_store_ps(p, v); }
[[gnu::always_inline]] inline void StoreI(u32* p, I v) { _mm_store_si128(reinterpret_cast<I*>(p), v); }
[[gnu::always_inline]] inline I LoadI(const u32* p) { return _mm_load_si128(reinterpret_cast<const I*>(p)); }
[[gnu::always_inline]] inline F LoadF(const f32* p) { return _mm_load_ps(p); }
[[gnu::always_inline]] inline bool Bilinear(const GXTexMap& map, F s, F t, I ras, bool modulate, u32 lanes, I& out) {
  return GXTevBilinearShortcut4(map, s, t, ras, modulate, lanes, out);
}

// The usual alpha blend, (src a + dst (255 - a) + 127) / 255 per channel,
// two pixels per register in 16-bit lanes.
[[gnu::always_inline]] inline I BlendHalf(I src, I dst) {
  const I a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xFF), 0xFF);
  const I ia = _mm_sub_epi16(_mm_set1_epi16(255), a);
  const I sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(src, a), _mm_mullo_epi16(dst, ia)), _mm_set1_epi16(127));
  // x / 255 for every 16-bit x.
  return _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

[[gnu::always_inline]] inline I BlendUsual(I src, I dst) {
  const I zero = _mm_setzero_si128();
  const I lo = BlendHalf(_mm_unpacklo_epi8(src, zero), _mm_unpacklo_epi8(dst, zero));
  const I hi = BlendHalf(_mm_unpackhi_epi8(src, zero), _mm_unpackhi_epi8(dst, zero));
  return _mm_packus_epi16(lo, hi);
}

#include "platform/gx/GXRasterPixels.inc"
}  // namespace lanes4
}  // namespace
#else
// Four lanes without vector instructions (a group is four pixels of one
// row): each operation lane by lane, as the SSE2 instruction it stands for
// computes it (comparisons give all ones or zeros, conversions 0x80000000
// beyond the 32-bit range and for NaN, minimum and maximum the second
// operand where either is NaN), so the pixels are the same.
namespace {
namespace lanes4 {

struct F {
  f32 v[4];
};
struct I {
  u32 v[4];
};
constexpr s32 kRows = 1;
constexpr u32 kLanes = 4;

template <typename Op>
[[gnu::always_inline]] inline F MapF(F a, F b, Op op) {
  F out;
  for (u32 i = 0; i < kLanes; ++i) out.v[i] = op(a.v[i], b.v[i]);
  return out;
}
template <typename Op>
[[gnu::always_inline]] inline I MapI(I a, I b, Op op) {
  I out;
  for (u32 i = 0; i < kLanes; ++i) out.v[i] = op(a.v[i], b.v[i]);
  return out;
}
// All ones where `op` holds.
template <typename Op>
[[gnu::always_inline]] inline F CompareF(F a, F b, Op op) {
  F out;
  for (u32 i = 0; i < kLanes; ++i) out.v[i] = std::bit_cast<f32>(op(a.v[i], b.v[i]) ? ~0u : 0u);
  return out;
}

[[gnu::always_inline]] inline F FSet(f32 v) { return {{v, v, v, v}}; }
[[gnu::always_inline]] inline I ISet(s32 v) {
  const u32 u = static_cast<u32>(v);
  return {{u, u, u, u}};
}
[[gnu::always_inline]] inline F Add(F a, F b) {
  return MapF(a, b, [](f32 x, f32 y) { return x + y; });
}
[[gnu::always_inline]] inline F Sub(F a, F b) {
  return MapF(a, b, [](f32 x, f32 y) { return x - y; });
}
[[gnu::always_inline]] inline F Mul(F a, F b) {
  return MapF(a, b, [](f32 x, f32 y) { return x * y; });
}
[[gnu::always_inline]] inline F Div(F a, F b) {
  return MapF(a, b, [](f32 x, f32 y) { return x / y; });
}
[[gnu::always_inline]] inline F Min(F a, F b) {
  return MapF(a, b, [](f32 x, f32 y) { return x < y ? x : y; });
}
[[gnu::always_inline]] inline F Max(F a, F b) {
  return MapF(a, b, [](f32 x, f32 y) { return x > y ? x : y; });
}
[[gnu::always_inline]] inline F CmpGe(F a, F b) {
  return CompareF(a, b, [](f32 x, f32 y) { return x >= y; });
}
[[gnu::always_inline]] inline F CmpLe(F a, F b) {
  return CompareF(a, b, [](f32 x, f32 y) { return x <= y; });
}
[[gnu::always_inline]] inline F CmpGt(F a, F b) {
  return CompareF(a, b, [](f32 x, f32 y) { return x > y; });
}
[[gnu::always_inline]] inline F CmpNeq(F a, F b) {
  return CompareF(a, b, [](f32 x, f32 y) { return x != y; });
}
[[gnu::always_inline]] inline F And(F a, F b) {
  return MapF(a, b, [](f32 x, f32 y) { return std::bit_cast<f32>(std::bit_cast<u32>(x) & std::bit_cast<u32>(y)); });
}
[[gnu::always_inline]] inline I And(I a, I b) {
  return MapI(a, b, [](u32 x, u32 y) { return x & y; });
}
[[gnu::always_inline]] inline I Or(I a, I b) {
  return MapI(a, b, [](u32 x, u32 y) { return x | y; });
}
[[gnu::always_inline]] inline I AndNot(I a, I b) {
  return MapI(a, b, [](u32 x, u32 y) { return ~x & y; });
}
[[gnu::always_inline]] inline I Xor(I a, I b) {
  return MapI(a, b, [](u32 x, u32 y) { return x ^ y; });
}
[[gnu::always_inline]] inline I AddI(I a, I b) {
  return MapI(a, b, [](u32 x, u32 y) { return x + y; });
}
[[gnu::always_inline]] inline I CmpGtI(I a, I b) {
  return MapI(a, b, [](u32 x, u32 y) { return static_cast<s32>(x) > static_cast<s32>(y) ? ~0u : 0u; });
}
[[gnu::always_inline]] inline I CmpEqI(I a, I b) {
  return MapI(a, b, [](u32 x, u32 y) { return x == y ? ~0u : 0u; });
}
template <int kBits>
[[gnu::always_inline]] inline I Sll(I a) {
  return MapI(a, a, [](u32 x, u32) { return x << kBits; });
}
template <int kBits>
[[gnu::always_inline]] inline I Srl(I a) {
  return MapI(a, a, [](u32 x, u32) { return x >> kBits; });
}
[[gnu::always_inline]] inline I AsI(F a) { return std::bit_cast<I>(a); }
[[gnu::always_inline]] inline I Cvtt(F a) {
  I out;
  for (u32 i = 0; i < kLanes; ++i) {
    const f32 x = a.v[i];
    out.v[i] = x >= -2147483648.0f && x < 2147483648.0f ? static_cast<u32>(static_cast<s32>(x)) : 0x80000000u;
  }
  return out;
}
[[gnu::always_inline]] inline F Cvt(I a) {
  F out;
  for (u32 i = 0; i < kLanes; ++i) out.v[i] = static_cast<f32>(static_cast<s32>(a.v[i]));
  return out;
}
// Lanes whose sign bit is set, lane 0 in bit 0.
[[gnu::always_inline]] inline u32 Bits(I mask) {
  u32 bits = 0;
  for (u32 i = 0; i < kLanes; ++i) bits |= (mask.v[i] >> 31) << i;
  return bits;
}
// All ones in the lanes whose bit is set in `bits`.
[[gnu::always_inline]] inline I MaskOf(u32 bits) {
  I out;
  for (u32 i = 0; i < kLanes; ++i) out.v[i] = (bits >> i & 1) != 0 ? ~0u : 0u;
  return out;
}
// The lanes' pixel offsets within the group.
[[gnu::always_inline]] inline F LaneX() { return {{0.0f, 1.0f, 2.0f, 3.0f}}; }
[[gnu::always_inline]] inline F LaneY() { return FSet(0.0f); }
// An edge function e at the group's first pixel, a per pixel across, at
// each lane (in 32 bits, as the vector lanes add).
[[gnu::always_inline]] inline I EdgeLanes(s32 e, s32 a, s32) {
  const u32 ue = static_cast<u32>(e), ua = static_cast<u32>(a);
  return {{ue, ue + ua, ue + 2 * ua, ue + 3 * ua}};
}
[[gnu::always_inline]] inline u32 RepeatRows(u32 bits) { return bits; }
[[gnu::always_inline]] inline I LoadI(const u32* p) {
  I out;
  std::memcpy(out.v, p, sizeof out.v);
  return out;
}
[[gnu::always_inline]] inline void StoreI(u32* p, I v) { std::memcpy(p, v.v, sizeof v.v); }
[[gnu::always_inline]] inline void StoreF(f32* p, F v) { std::memcpy(p, v.v, sizeof v.v); }
[[gnu::always_inline]] inline F LoadF(const f32* p) {
  F out;
  std::memcpy(out.v, p, sizeof out.v);
  return out;
}
[[gnu::always_inline]] inline I LoadGroup(const u32* p) { return LoadI(p); }
[[gnu::always_inline]] inline void StoreGroup(u32* p, I v) { StoreI(p, v); }
// No many-pixel form: every pixel takes the one-pixel form.
[[gnu::always_inline]] inline bool Bilinear(const GXTexMap&, F, F, I, bool, u32, I&) { return false; }

// The usual alpha blend per channel, (src a + dst (255 - a) + 127) / 255,
// the division as the vector form does it: x 0x8081 >> 23 (exact for these
// sums, which stay below 2^16).
[[gnu::always_inline]] inline I BlendUsual(I src, I dst) {
  I out;
  for (u32 i = 0; i < kLanes; ++i) {
    const u32 a = src.v[i] >> 24;
    u32 pixel = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
      const u32 sum = ((src.v[i] >> shift) & 0xFF) * a + ((dst.v[i] >> shift) & 0xFF) * (255 - a) + 127;
      pixel |= ((sum * 0x8081u) >> 23) << shift;
    }
    out.v[i] = pixel;
  }
  return out;
}

#include "platform/gx/GXRasterPixels.inc"
}  // namespace lanes4
}  // namespace
#endif

const LaneBackEnd& Lanes4BackEnd() { return lanes4::kBackEnd; }

}  // namespace GXRasterDetail
