#include "platform/gx/GXCopy.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/gx/GXGpu.h"
#include "platform/gx/GXRaster.h"
#include "platform/os/os.h"

// Last: it sets the compile options of the code that follows.
#include "platform/gx/GXCopyInternal.h"

namespace GXCopyDetail {
namespace {

// Fixed-point BT.601 studio-range coefficients, scaled by 65536.
constexpr s32 kOne = 65536;
constexpr s32 kYR = 16829, kYG = 33039, kYB = 6416;       // 0.25679 0.50413 0.09791
constexpr s32 kCbR = -9714, kCbG = -19070, kCbB = 28784;  // -0.14822 -0.29099 0.43922
constexpr s32 kCrR = 28784, kCrG = -24103, kCrB = -4681;  // 0.43922 -0.36779 -0.07143
constexpr s32 kInvY = 76309;                              // 1.16438
constexpr s32 kInvRCr = 104597, kInvGCb = -25675, kInvGCr = -53279, kInvBCb = 132201;

u8 Clamp255(s32 v) { return static_cast<u8>(std::clamp(v, 0, 255)); }

s32 RoundShift(s32 v) { return (v + kOne / 2) >> 16; }

u32 Average(u32 a, u32 b, u32 c, u32 d, u32 shift) {
  return (((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) + ((d >> shift) & 0xFF) + 2) / 4;
}

// The lines a copy job reads, columns [left, left + width) of lines
// [top, end) of the colour plane, each in order in memory as the
// conversions take them: read a row of blocks at a time, two rows held
// (by the row's parity), so that a line and the lines above and below it
// are at hand together. Lines outside [top, end) are never read.
struct LineReader {
  const u32* plane = nullptr;
  u32 left = 0, width = 0, top = 0, end = 0;
  u32 held[2] = {~0u, ~0u};
  alignas(64) u32 lines[2 * GXEfb::kBlock][GXEfb::kWidth];

  void Start(const u32* colorPlane, u32 x, u32 n, u32 firstLine, u32 endLine) {
    plane = colorPlane;
    left = x;
    width = n;
    top = firstLine;
    end = endLine;
    held[0] = held[1] = ~0u;
  }
  const u32* Line(u32 y);
};

// Each drawing thread's lines (too large for its stack).
thread_local LineReader tLines;

// The lines and weights of the vertical filter for one source line: taps
// 0-1 weigh the line above, 2-4 the line itself, 5-6 the line below, in
// 64ths; lines beyond the rectangle repeat its edge lines.
struct FilterTaps {
  const u32 *above, *row, *below;
  u32 w0, w1, w2;
};

// (The weights alone without `lines`.)
FilterTaps Taps(const GXGpuState& s, const GXRect& src, LineReader* lines, u32 line) {
  const u8* f = s.copy.verticalFilter;
  if (lines == nullptr) return {nullptr, nullptr, nullptr, u32{f[0]} + f[1], u32{f[2]} + f[3] + f[4], u32{f[5]} + f[6]};
  return {lines->Line(line > src.top ? line - 1 : line),
          lines->Line(line),
          lines->Line(line + 1 < src.top + src.height ? line + 1 : line),
          u32{f[0]} + f[1],
          u32{f[2]} + f[3] + f[4],
          u32{f[5]} + f[6]};
}

// The first `width` pixels of a line through a filter whose weights add up
// to more than 64: each colour channel clamped to 255, alpha 0.
void WideFilteredLine(const FilterTaps& t, u32 width, u32* __restrict out) {
  for (u32 x = 0; x < width; ++x) {
    const u32 a = t.above[x], b = t.row[x], c = t.below[x];
    auto channel = [&](u32 shift) {
      const u32 sum = ((a >> shift) & 0xFF) * t.w0 + ((b >> shift) & 0xFF) * t.w1 + ((c >> shift) & 0xFF) * t.w2;
      return std::min(255u, (sum + 32) / 64);
    };
    out[x] = GXPackRGBA(channel(0), channel(8), channel(16), 0);
  }
}

// The source rectangle clipped to the embedded frame buffer.
GXRect ClipToEfb(GXRect r) {
  r.left = std::min(r.left, GXEfb::kWidth);
  r.top = std::min(r.top, GXEfb::kHeight);
  r.width = std::min(r.width, GXEfb::kWidth - r.left);
  r.height = std::min(r.height, GXEfb::kHeight - r.top);
  return r;
}

// Studio-range results never leave 16-240, so no clamping is needed.
inline u32 PackPair(u32 c0, u32 c1) {
  const s32 r0 = s32(GXRed(c0)), g0 = s32(GXGreen(c0)), b0 = s32(GXBlue(c0));
  const s32 r1 = s32(GXRed(c1)), g1 = s32(GXGreen(c1)), b1 = s32(GXBlue(c1));
  const s32 y0 = (kYR * r0 + kYG * g0 + kYB * b0 + (16 << 16) + kOne / 2) >> 16;
  const s32 y1 = (kYR * r1 + kYG * g1 + kYB * b1 + (16 << 16) + kOne / 2) >> 16;
  // Chroma of the pair's mean colour, kept at twice the scale for the rounding.
  const s32 r = r0 + r1, g = g0 + g1, b = b0 + b1;
  const s32 cb = (kCbR * r + kCbG * g + kCbB * b + (128 << 17) + kOne) >> 17;
  const s32 cr = (kCrR * r + kCrG * g + kCrB * b + (128 << 17) + kOne) >> 17;
  return u32(y0) | (u32(cb) << 8) | (u32(y1) << 16) | (u32(cr) << 24);
}

#if defined(GX_X86_VECTORS)
// Weights for one multiply-add of 16-bit halves: `low` for the low half of
// a 32-bit lane, `high` for its high half.
inline u32 Factors(s32 low, s32 high) { return (u32(low) & 0xFFFF) | (u32(high) << 16); }

// Luma of four pixels, and the chroma of their two pairs: Cb in the even
// lanes, Cr in the odd ones; the same integer sums as PackPair. Each 32-bit
// lane of `rb` holds a pixel's red and blue, of `ga` its green and alpha, in
// its two halves (a pair's sums, for chroma), so one multiply-add of the
// halves gives two channels' part of a sum. Alpha is weighed 0. The green weight of luma does
// not fit a signed 16-bit factor: it is used less 65536 and the green,
// shifted to the high half, added back.
inline void LumaChroma4(__m128i rb, __m128i ga, __m128i& luma, __m128i& chroma) {
  const __m128i y =
      _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(rb, _mm_set1_epi32(static_cast<int>(Factors(kYR, kYB)))),
                                  _mm_madd_epi16(ga, _mm_set1_epi32(static_cast<int>(Factors(kYG - 65536, 0))))),
                    _mm_add_epi32(_mm_slli_epi32(ga, 16), _mm_set1_epi32((16 << 16) + kOne / 2)));
  luma = _mm_srai_epi32(y, 16);
  const __m128i rbPair = _mm_add_epi32(rb, _mm_shuffle_epi32(rb, _MM_SHUFFLE(2, 3, 0, 1)));
  const __m128i gaPair = _mm_add_epi32(ga, _mm_shuffle_epi32(ga, _MM_SHUFFLE(2, 3, 0, 1)));
  const int cbRB = static_cast<int>(Factors(kCbR, kCbB)), crRB = static_cast<int>(Factors(kCrR, kCrB));
  const int cbG = static_cast<int>(Factors(kCbG, 0)), crG = static_cast<int>(Factors(kCrG, 0));
  const __m128i c = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(rbPair, _mm_set_epi32(crRB, cbRB, crRB, cbRB)),
                                                _mm_madd_epi16(gaPair, _mm_set_epi32(crG, cbG, crG, cbG))),
                                  _mm_set1_epi32((128 << 17) + kOne));
  chroma = _mm_srai_epi32(c, 17);
}

// Red and blue of four pixels in the 16-bit halves of one vector's lanes,
// green and alpha in another's.
struct Channels4 {
  __m128i rb, ga;
};

inline Channels4 Split4(const u32* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
  return {_mm_and_si128(v, lowBytes), _mm_and_si128(_mm_srli_epi32(v, 8), lowBytes)};
}
#endif

// The pixels of a line as they are.
struct PlainPixels {
  const u32* row;
#if defined(GX_X86_VECTORS)
  Channels4 Load4(u32 x) const { return Split4(row + x); }
#endif
  u32 Pixel(u32 x) const { return row[x]; }
};

// The pixels of a line through a vertical filter whose weights add up to 64
// at most, channel by channel (alpha included, the copy ignores it): every
// sum fits 16 bits and every result 8.
struct FilteredPixels {
#if defined(GX_X86_VECTORS)
  explicit FilteredPixels(const FilterTaps& taps)
      : t(taps),
        f0(_mm_set1_epi16(static_cast<s16>(taps.w0))),
        f1(_mm_set1_epi16(static_cast<s16>(taps.w1))),
        f2(_mm_set1_epi16(static_cast<s16>(taps.w2))) {}

  __m128i Weigh(__m128i a, __m128i b, __m128i c) const {
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, f0), _mm_mullo_epi16(b, f1)),
                                      _mm_add_epi16(_mm_mullo_epi16(c, f2), _mm_set1_epi16(32)));
    return _mm_srli_epi16(sum, 6);
  }
  Channels4 Load4(u32 x) const {
    const Channels4 a = Split4(t.above + x), b = Split4(t.row + x), c = Split4(t.below + x);
    return {Weigh(a.rb, b.rb, c.rb), Weigh(a.ga, b.ga, c.ga)};
  }
#else
  explicit FilteredPixels(const FilterTaps& taps) : t(taps) {}
#endif
  u32 Pixel(u32 x) const {
    u32 pixel = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
      const u32 sum = ((t.above[x] >> shift) & 0xFF) * t.w0 + ((t.row[x] >> shift) & 0xFF) * t.w1 +
                      ((t.below[x] >> shift) & 0xFF) * t.w2;
      pixel |= ((sum + 32) >> 6) << shift;
    }
    return pixel;
  }

  FilterTaps t;
#if defined(GX_X86_VECTORS)
  __m128i f0, f1, f2;
#endif
};

// The first `width` pixels of a line (PlainPixels or FilteredPixels) to
// Y0 Cb Y1 Cr bytes; an odd last pixel pairs with itself and writes only
// its half.
template <typename Pixels>
void ConvertLine(const Pixels& line, u32 width, u8* __restrict out) {
  u32 x = 0;
#if defined(GX_X86_VECTORS)
  for (; x + 16 <= width; x += 16) {
    __m128i y[4], c[4];
    for (u32 k = 0; k < 4; ++k) {
      const Channels4 ch = line.Load4(x + 4 * k);
      LumaChroma4(ch.rb, ch.ga, y[k], c[k]);
    }
    // Every value fits a byte: pack them, then interleave luma and chroma.
    const __m128i y8 = _mm_packus_epi16(_mm_packs_epi32(y[0], y[1]), _mm_packs_epi32(y[2], y[3]));
    const __m128i c8 = _mm_packus_epi16(_mm_packs_epi32(c[0], c[1]), _mm_packs_epi32(c[2], c[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), _mm_unpacklo_epi8(y8, c8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x + 16), _mm_unpackhi_epi8(y8, c8));
  }
#endif
  for (; x + 2 <= width; x += 2) {
    const u32 word = PackPair(line.Pixel(x), line.Pixel(x + 1));
    std::memcpy(out + 2 * x, &word, 4);  // bytes Y0, Cb, Y1, Cr on this little-endian host
  }
  if (x < width) {
    const u32 pixel = line.Pixel(x);
    const u32 word = PackPair(pixel, pixel);
    out[2 * x] = static_cast<u8>(word);
    out[2 * x + 1] = static_cast<u8>(word >> 8);
  }
}

#if defined(GX_X86_VECTORS)
// LumaChroma4 for eight pixels (the halves of a 256-bit register hold four
// each): only for code compiled for AVX2.
[[gnu::target("avx2")]] inline void LumaChroma8(__m256i rb, __m256i ga, __m256i& luma, __m256i& chroma) {
  const __m256i y = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(rb, _mm256_set1_epi32(static_cast<int>(Factors(kYR, kYB)))),
                       _mm256_madd_epi16(ga, _mm256_set1_epi32(static_cast<int>(Factors(kYG - 65536, 0))))),
      _mm256_add_epi32(_mm256_slli_epi32(ga, 16), _mm256_set1_epi32((16 << 16) + kOne / 2)));
  luma = _mm256_srai_epi32(y, 16);
  const __m256i rbPair = _mm256_add_epi32(rb, _mm256_shuffle_epi32(rb, _MM_SHUFFLE(2, 3, 0, 1)));
  const __m256i gaPair = _mm256_add_epi32(ga, _mm256_shuffle_epi32(ga, _MM_SHUFFLE(2, 3, 0, 1)));
  const int cbRB = static_cast<int>(Factors(kCbR, kCbB)), crRB = static_cast<int>(Factors(kCrR, kCrB));
  const int cbG = static_cast<int>(Factors(kCbG, 0)), crG = static_cast<int>(Factors(kCrG, 0));
  const __m256i c = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(rbPair, _mm256_setr_epi32(cbRB, crRB, cbRB, crRB, cbRB, crRB, cbRB, crRB)),
                       _mm256_madd_epi16(gaPair, _mm256_setr_epi32(cbG, crG, cbG, crG, cbG, crG, cbG, crG))),
      _mm256_set1_epi32((128 << 17) + kOne));
  chroma = _mm256_srai_epi32(c, 17);
}

// Red and blue of eight pixels in the 16-bit halves of one vector's lanes,
// green and alpha in another's (as Split4 has four).
[[gnu::target("avx2")]] inline void Split8(__m256i v, __m256i& rb, __m256i& ga) {
  const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
  rb = _mm256_and_si256(v, lowBytes);
  ga = _mm256_and_si256(_mm256_srli_epi32(v, 8), lowBytes);
}

// Eight pixels' channels at x, for ConvertLineAvx2: plain pixels as they
// are ...
struct PlainPixels8 {
  const u32* row;
  [[gnu::target("avx2")]] void Load8(u32 x, __m256i& rb, __m256i& ga) const {
    Split8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x)), rb, ga);
  }
};

// ... and through a vertical filter whose weights add up to 64 at most:
// the same 16-bit sums as FilteredPixels.
struct FilteredPixels8 {
  const FilterTaps& t;
  [[gnu::target("avx2")]] static __m256i Weigh(__m256i a, __m256i b, __m256i c, __m256i f0, __m256i f1, __m256i f2) {
    const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, f0), _mm256_mullo_epi16(b, f1)),
                                         _mm256_add_epi16(_mm256_mullo_epi16(c, f2), _mm256_set1_epi16(32)));
    return _mm256_srli_epi16(sum, 6);
  }
  // The channels of eight pixels from those of the lines above (a), at (b)
  // and below (c).
  [[gnu::target("avx2")]] void Filter8(__m256i a, __m256i b, __m256i c, __m256i& rb, __m256i& ga) const {
    const __m256i f0 = _mm256_set1_epi16(static_cast<s16>(t.w0));
    const __m256i f1 = _mm256_set1_epi16(static_cast<s16>(t.w1));
    const __m256i f2 = _mm256_set1_epi16(static_cast<s16>(t.w2));
    __m256i rbA, gaA, rbB, gaB, rbC, gaC;
    Split8(a, rbA, gaA);
    Split8(b, rbB, gaB);
    Split8(c, rbC, gaC);
    rb = Weigh(rbA, rbB, rbC, f0, f1, f2);
    ga = Weigh(gaA, gaB, gaC, f0, f1, f2);
  }
  [[gnu::target("avx2")]] void Load8(u32 x, __m256i& rb, __m256i& ga) const {
    Filter8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.above + x)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.row + x)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.below + x)), rb, ga);
  }
};

// ConvertLine thirty-two pixels at a time, with AVX2 (where the processor
// has it); returns the pixels converted, a multiple of 32.
template <typename Pixels8>
[[gnu::target("avx2")]] u32 ConvertLineAvx2(const Pixels8& line, u32 width, u8* __restrict out) {
  // After packing, the register's 4-pixel quarters come as 0, 8, 16, 24
  // (lower half), 4, 12, 20, 28 (upper half).
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  u32 x = 0;
  for (; x + 32 <= width; x += 32) {
    __m256i y[4], c[4];
    for (u32 k = 0; k < 4; ++k) {
      __m256i rb, ga;
      line.Load8(x + 8 * k, rb, ga);
      LumaChroma8(rb, ga, y[k], c[k]);
    }
    const __m256i y8 = _mm256_permutevar8x32_epi32(
        _mm256_packus_epi16(_mm256_packs_epi32(y[0], y[1]), _mm256_packs_epi32(y[2], y[3])), order);
    const __m256i c8 = _mm256_permutevar8x32_epi32(
        _mm256_packus_epi16(_mm256_packs_epi32(c[0], c[1]), _mm256_packs_epi32(c[2], c[3])), order);
    // Interleaved: pixels 0-7 and 16-23, then 8-15 and 24-31.
    const __m256i lo = _mm256_unpacklo_epi8(y8, c8), hi = _mm256_unpackhi_epi8(y8, c8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * x), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * x + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  return x;
}

// Plain pixels and filtered ones.
[[gnu::target("avx2")]] u32 ConvertPlainLineAvx2(const u32* row, u32 width, u8* __restrict out) {
  return ConvertLineAvx2(PlainPixels8{row}, width, out);
}

[[gnu::target("avx2")]] u32 ConvertFilteredLineAvx2(const FilterTaps& taps, u32 width, u8* __restrict out) {
  return ConvertLineAvx2(FilteredPixels8{taps}, width, out);
}

// The eight-lane forms of the block-row paths below (for a host that
// allows AVX2 but not AVX-512), two blocks side by side at a time: each
// 256-bit half of a block holds two of its lines, four pixels each.

// Lines 0-3 of two blocks side by side from `blocks` (the left one):
// eight pixels of each line, rows[0] the top line.
[[gnu::target("avx2")]] inline void TwoBlocksToLines(const u32* blocks, __m256i rows[4]) {
  const __m256i* halves = reinterpret_cast<const __m256i*>(blocks);
  const __m256i left01 = _mm256_load_si256(halves), left23 = _mm256_load_si256(halves + 1);
  const __m256i right01 = _mm256_load_si256(halves + 2), right23 = _mm256_load_si256(halves + 3);
  rows[0] = _mm256_permute2x128_si256(left01, right01, 0x20);
  rows[1] = _mm256_permute2x128_si256(left01, right01, 0x31);
  rows[2] = _mm256_permute2x128_si256(left23, right23, 0x20);
  rows[3] = _mm256_permute2x128_si256(left23, right23, 0x31);
}

// Line q of two blocks side by side from `blocks`: eight pixels of one line.
[[gnu::target("avx2")]] inline __m256i TwoBlocksLine(const u32* blocks, u32 q) {
  const auto quarter = [blocks, q](u32 k) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(blocks + k * GXEfb::kBlockValues + q * GXEfb::kBlock));
  };
  return _mm256_inserti128_si256(_mm256_castsi128_si256(quarter(0)), quarter(1), 1);
}

// The n pixels from column x (a multiple of 4) of the four lines of a row
// of blocks from line y to out[0..3], eight at a time; returns the pixels
// read, a multiple of 8.
[[gnu::target("avx2")]] u32 ReadBlockRowAvx2(const u32* plane, u32 x, u32 y, u32 n,
                                             u32 (*__restrict out)[GXEfb::kWidth]) {
  u32 i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i rows[4];
    TwoBlocksToLines(plane + GXEfb::Offset(x + i, y), rows);
    for (u32 k = 0; k < 4; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[k] + i), rows[k]);
  }
  return i;
}

// Each pixel's luma byte then its chroma byte (as ConvertLine writes them)
// of eight pixels' channels, in the 16-bit halves of the lanes.
[[gnu::target("avx2")]] inline __m256i LumaChromaPairs8(__m256i rb, __m256i ga) {
  __m256i luma, chroma;
  LumaChroma8(rb, ga, luma, chroma);
  // Every value fits a byte.
  return _mm256_or_si256(luma, _mm256_slli_epi32(chroma, 8));
}

// ConvertLine of the n pixels from column x (a multiple of 4) of the four
// lines of a row of blocks from line y to out[0..3], eight at a time (the
// same integer sums): returns the pixels converted, a multiple of 8. Each
// half block is converted as it lies (a pixel pair's two pixels lie side
// by side in it too), then the results are put in line order. Blocks read
// are cleared at once as `fold` says (when set): colour while its mask is
// set, depth while depth writing is on.
[[gnu::target("avx2")]] u32 ConvertBlockRowAvx2(GXEfb& efb, u32 x, u32 y, u32 n, u8* const out[4],
                                                const ClearSpec* fold) {
  __m256i* __restrict blocks = reinterpret_cast<__m256i*>(efb.ColorPlane() + GXEfb::Offset(x, y));
  __m256i* __restrict depths = reinterpret_cast<__m256i*>(efb.DepthPlane() + GXEfb::Offset(x, y));
  const bool color = fold != nullptr && fold->mask != 0, depth = fold != nullptr && fold->z;
  const __m256i clearColor = _mm256_set1_epi32(static_cast<int>(fold != nullptr ? fold->color : 0));
  const __m256i clearDepth = _mm256_set1_epi32(static_cast<int>(fold != nullptr ? fold->depth : 0));
  u8* __restrict lines[4] = {out[0], out[1], out[2], out[3]};
  u32 i = 0;
  for (; i + 8 <= n; i += 8, blocks += 4, depths += 4) {
    // Lines 0-1 and 2-3 of the left block, then of the right one.
    __m256i pairs[4];
    for (u32 k = 0; k < 4; ++k) {
      __m256i rb, ga;
      Split8(_mm256_load_si256(blocks + k), rb, ga);
      pairs[k] = LumaChromaPairs8(rb, ga);
      if (color) _mm256_store_si256(blocks + k, clearColor);
      if (depth) _mm256_store_si256(depths + k, clearDepth);
    }
    // Packed to 16 bits: the halves hold lines 0 and 1 (then 2 and 3).
    const __m256i upper = _mm256_packus_epi32(pairs[0], pairs[2]), lower = _mm256_packus_epi32(pairs[1], pairs[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lines[0] + 2 * i), _mm256_castsi256_si128(upper));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lines[1] + 2 * i), _mm256_extracti128_si256(upper, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lines[2] + 2 * i), _mm256_castsi256_si128(lower));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lines[3] + 2 * i), _mm256_extracti128_si256(lower, 1));
  }
  return i;
}

// ConvertFilteredLine (weights adding up to 64 at most) of the n pixels
// from column x (a multiple of 4) of the four lines of a row of blocks from
// line y to out[0..3], eight at a time (the same integer sums): each block
// read once for its four lines, the lines above and below the row read
// where `above` and `below` say (else the row's first and last lines stand
// for them, as at the rectangle's edges). Returns the pixels converted, a
// multiple of 8.
[[gnu::target("avx2")]] u32 ConvertFilteredBlockRowAvx2(const u32* plane, u32 x, u32 y, u32 n, bool above, bool below,
                                                        const FilterTaps& weights, u8* const out[4]) {
  const FilteredPixels8 filter{weights};
  const u32* blocks = plane + GXEfb::Offset(x, y);
  u8* __restrict lines[4] = {out[0], out[1], out[2], out[3]};
  u32 i = 0;
  for (; i + 8 <= n; i += 8, blocks += 2 * GXEfb::kBlockValues) {
    // The lines above, of and below the row.
    __m256i rows[6], pairs[4];
    TwoBlocksToLines(blocks, rows + 1);
    rows[0] = above ? TwoBlocksLine(blocks - GXEfb::kBlockRowValues, GXEfb::kBlock - 1) : rows[1];
    rows[5] = below ? TwoBlocksLine(blocks + GXEfb::kBlockRowValues, 0) : rows[4];
    for (u32 k = 0; k < 4; ++k) {
      __m256i rb, ga;
      filter.Filter8(rows[k], rows[k + 1], rows[k + 2], rb, ga);
      pairs[k] = LumaChromaPairs8(rb, ga);
    }
    // Packed to 16 bits, two lines at a time: the quarters then hold pixels
    // 0-3 of the first line, 0-3 of the second, 4-7 of the first, 4-7 of the
    // second; put in line order.
    for (u32 k = 0; k < 4; k += 2) {
      const __m256i two =
          _mm256_permute4x64_epi64(_mm256_packus_epi32(pairs[k], pairs[k + 1]), _MM_SHUFFLE(3, 1, 2, 0));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(lines[k] + 2 * i), _mm256_castsi256_si128(two));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(lines[k + 1] + 2 * i), _mm256_extracti128_si256(two, 1));
    }
  }
  return i;
}
#endif

#if defined(GX_X86_VECTORS)
GX_AVX512_WARNINGS_OFF

// LumaChroma8 for sixteen pixels (four in each 128-bit quarter).
[[GX_COPY_AVX512_TARGET]] inline void LumaChroma16(__m512i rb, __m512i ga, __m512i& luma, __m512i& chroma) {
  const __m512i y = _mm512_add_epi32(
      _mm512_add_epi32(_mm512_madd_epi16(rb, _mm512_set1_epi32(static_cast<int>(Factors(kYR, kYB)))),
                       _mm512_madd_epi16(ga, _mm512_set1_epi32(static_cast<int>(Factors(kYG - 65536, 0))))),
      _mm512_add_epi32(_mm512_slli_epi32(ga, 16), _mm512_set1_epi32((16 << 16) + kOne / 2)));
  luma = _mm512_srai_epi32(y, 16);
  const auto swap = static_cast<_MM_PERM_ENUM>(_MM_SHUFFLE(2, 3, 0, 1));
  const __m512i rbPair = _mm512_add_epi32(rb, _mm512_shuffle_epi32(rb, swap));
  const __m512i gaPair = _mm512_add_epi32(ga, _mm512_shuffle_epi32(ga, swap));
  const long long cbRB = Factors(kCbR, kCbB), crRB = Factors(kCrR, kCrB);
  const long long cbG = Factors(kCbG, 0), crG = Factors(kCrG, 0);
  const __m512i c = _mm512_add_epi32(_mm512_add_epi32(_mm512_madd_epi16(rbPair, _mm512_set1_epi64(cbRB | (crRB << 32))),
                                                      _mm512_madd_epi16(gaPair, _mm512_set1_epi64(cbG | (crG << 32)))),
                                     _mm512_set1_epi32((128 << 17) + kOne));
  chroma = _mm512_srai_epi32(c, 17);
}

// Red and blue of sixteen pixels in the 16-bit halves of one vector's
// lanes, green and alpha in another's (as Split4 has four).
[[GX_COPY_AVX512_TARGET]] inline void Split16(__m512i v, __m512i& rb, __m512i& ga) {
  const __m512i lowBytes = _mm512_set1_epi32(0x00FF00FF);
  rb = _mm512_and_si512(v, lowBytes);
  ga = _mm512_and_si512(_mm512_srli_epi32(v, 8), lowBytes);
}

// Sixteen pixels' channels at x, for ConvertLineAvx512: plain pixels as
// they are ...
struct PlainPixels16 {
  const u32* row;
  [[GX_COPY_AVX512_TARGET]] void Load16(u32 x, __m512i& rb, __m512i& ga) const {
    Split16(_mm512_loadu_si512(row + x), rb, ga);
  }
};

// ... and through a vertical filter whose weights add up to 64 at most:
// the same 16-bit sums as FilteredPixels.
struct FilteredPixels16 {
  const FilterTaps& t;
  __m512i f0, f1, f2;
  [[GX_COPY_AVX512_TARGET]] explicit FilteredPixels16(const FilterTaps& taps)
      : t(taps),
        f0(_mm512_set1_epi16(static_cast<s16>(taps.w0))),
        f1(_mm512_set1_epi16(static_cast<s16>(taps.w1))),
        f2(_mm512_set1_epi16(static_cast<s16>(taps.w2))) {}
  [[GX_COPY_AVX512_TARGET]] __m512i Weigh(__m512i a, __m512i b, __m512i c) const {
    const __m512i sum = _mm512_add_epi16(_mm512_add_epi16(_mm512_mullo_epi16(a, f0), _mm512_mullo_epi16(b, f1)),
                                         _mm512_add_epi16(_mm512_mullo_epi16(c, f2), _mm512_set1_epi16(32)));
    return _mm512_srli_epi16(sum, 6);
  }
  // The channels of sixteen pixels from those of the lines above (a), at
  // (b) and below (c).
  [[GX_COPY_AVX512_TARGET]] void Filter16(__m512i a, __m512i b, __m512i c, __m512i& rb, __m512i& ga) const {
    const __m512i lowBytes = _mm512_set1_epi32(0x00FF00FF);
    rb = Weigh(_mm512_and_si512(a, lowBytes), _mm512_and_si512(b, lowBytes), _mm512_and_si512(c, lowBytes));
    ga = Weigh(_mm512_and_si512(_mm512_srli_epi32(a, 8), lowBytes), _mm512_and_si512(_mm512_srli_epi32(b, 8), lowBytes),
               _mm512_and_si512(_mm512_srli_epi32(c, 8), lowBytes));
  }
  [[GX_COPY_AVX512_TARGET]] void Load16(u32 x, __m512i& rb, __m512i& ga) const {
    Filter16(_mm512_loadu_si512(t.above + x), _mm512_loadu_si512(t.row + x), _mm512_loadu_si512(t.below + x), rb, ga);
  }
};

// ConvertLine sixty-four pixels at a time, with AVX-512 (where the
// processor has it and the host allows it); returns the pixels converted,
// a multiple of 64.
template <typename Pixels16>
[[GX_COPY_AVX512_TARGET]] u32 ConvertLineAvx512(const Pixels16& line, u32 width, u8* __restrict out) {
  // After packing, quarter q of 128-bit lane L holds pixels 16 q + 4 L on.
  const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m512i firstHalf = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
  const __m512i secondHalf = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
  u32 x = 0;
  for (; x + 64 <= width; x += 64) {
    __m512i y[4], c[4];
    for (u32 k = 0; k < 4; ++k) {
      __m512i rb, ga;
      line.Load16(x + 16 * k, rb, ga);
      LumaChroma16(rb, ga, y[k], c[k]);
    }
    const __m512i y8 = _mm512_permutexvar_epi32(
        order, _mm512_packus_epi16(_mm512_packs_epi32(y[0], y[1]), _mm512_packs_epi32(y[2], y[3])));
    const __m512i c8 = _mm512_permutexvar_epi32(
        order, _mm512_packus_epi16(_mm512_packs_epi32(c[0], c[1]), _mm512_packs_epi32(c[2], c[3])));
    // Lane L of lo holds pixels 16 L to 16 L + 7 interleaved, of hi the next eight.
    const __m512i lo = _mm512_unpacklo_epi8(y8, c8), hi = _mm512_unpackhi_epi8(y8, c8);
    _mm512_storeu_si512(out + 2 * x, _mm512_permutex2var_epi64(lo, firstHalf, hi));
    _mm512_storeu_si512(out + 2 * x + 64, _mm512_permutex2var_epi64(lo, secondHalf, hi));
  }
  return x;
}

// Plain pixels and filtered ones.
[[GX_COPY_AVX512_TARGET]] u32 ConvertPlainLineAvx512(const u32* row, u32 width, u8* __restrict out) {
  return ConvertLineAvx512(PlainPixels16{row}, width, out);
}

[[GX_COPY_AVX512_TARGET]] u32 ConvertFilteredLineAvx512(const FilterTaps& taps, u32 width, u8* __restrict out) {
  return ConvertLineAvx512(FilteredPixels16(taps), width, out);
}

// Four blocks side by side (b[0] leftmost) to the sixteen pixels of each of
// their four lines (rows[0] the top line).
[[GX_COPY_AVX512_TARGET]] inline void BlocksToLines(const __m512i b[4], __m512i rows[4]) {
  const __m512i upper01 = _mm512_shuffle_i32x4(b[0], b[1], 0x44), lower01 = _mm512_shuffle_i32x4(b[0], b[1], 0xEE);
  const __m512i upper23 = _mm512_shuffle_i32x4(b[2], b[3], 0x44), lower23 = _mm512_shuffle_i32x4(b[2], b[3], 0xEE);
  rows[0] = _mm512_shuffle_i32x4(upper01, upper23, 0x88);
  rows[1] = _mm512_shuffle_i32x4(upper01, upper23, 0xDD);
  rows[2] = _mm512_shuffle_i32x4(lower01, lower23, 0x88);
  rows[3] = _mm512_shuffle_i32x4(lower01, lower23, 0xDD);
}

// The n pixels from column x (a multiple of 4) of the four lines of a row
// of blocks from line y to out[0..3], sixteen at a time; returns the pixels
// read, a multiple of 16.
[[GX_COPY_AVX512_TARGET]] u32 ReadBlockRowAvx512(const u32* plane, u32 x, u32 y, u32 n,
                                                 u32 (*__restrict out)[GXEfb::kWidth]) {
  u32 i = 0;
  for (; i + 16 <= n; i += 16) {
    const u32* blocks = plane + GXEfb::Offset(x + i, y);
    __m512i b[4], rows[4];
    for (u32 k = 0; k < 4; ++k) b[k] = _mm512_load_si512(blocks + 16 * k);
    BlocksToLines(b, rows);
    for (u32 k = 0; k < 4; ++k) _mm512_storeu_si512(out[k] + i, rows[k]);
  }
  return i;
}

// Each pixel's luma byte then its chroma byte (as ConvertLine writes them)
// of sixteen pixels of a line, in the 16-bit halves of the lanes.
[[GX_COPY_AVX512_TARGET]] inline __m512i LumaChromaPairs16(__m512i pixels) {
  __m512i rb, ga, luma, chroma;
  Split16(pixels, rb, ga);
  LumaChroma16(rb, ga, luma, chroma);
  // Every value fits a byte.
  return _mm512_or_si512(luma, _mm512_slli_epi32(chroma, 8));
}

// The blocks of a row of blocks from `blocks` on, one at a time, cleared
// once read as the flags say.
struct BlockRowReader {
  u32* __restrict blocks;
  u32* __restrict depths;
  bool color, depth;
  __m512i clearColor, clearDepth;
  [[GX_COPY_AVX512_TARGET]] __m512i Next() {
    const __m512i block = _mm512_load_si512(blocks);
    if (color) _mm512_store_si512(blocks, clearColor);
    if (depth) _mm512_store_si512(depths, clearDepth);
    blocks += GXEfb::kBlockValues;
    depths += GXEfb::kBlockValues;
    return block;
  }
  // The next two blocks converted (LumaChromaPairs16) and packed to 16
  // bits: quarter r holds line r's eight pixels.
  [[GX_COPY_AVX512_TARGET]] __m512i NextTwo() {
    const __m512i left = LumaChromaPairs16(Next());
    return _mm512_packus_epi32(left, LumaChromaPairs16(Next()));
  }
};

// ConvertLine of the n pixels from column x (a multiple of 4) of the four
// lines of a row of blocks from line y to out[0..3], thirty-two (then
// sixteen) at a time (the same integer sums): returns the pixels
// converted, a multiple of 16. Each block is converted as it lies (a
// pixel pair's two pixels lie side by side in it too), then the results
// are put in line order. Blocks read are cleared at once as `fold` says
// (when set): colour while its mask is set, depth while depth writing is
// on.
[[GX_COPY_AVX512_TARGET]] u32 ConvertBlockRowAvx512(GXEfb& efb, u32 x, u32 y, u32 n, u8* const out[4],
                                                    const ClearSpec* fold) {
  BlockRowReader in{efb.ColorPlane() + GXEfb::Offset(x, y),
                    efb.DepthPlane() + GXEfb::Offset(x, y),
                    fold != nullptr && fold->mask != 0,
                    fold != nullptr && fold->z,
                    _mm512_set1_epi32(static_cast<int>(fold != nullptr ? fold->color : 0)),
                    _mm512_set1_epi32(static_cast<int>(fold != nullptr ? fold->depth : 0))};
  u8* __restrict lines[4] = {out[0], out[1], out[2], out[3]};
  u32 i = 0;
  for (; i + 32 <= n; i += 32) {
    __m512i pairs[4], rows[4];
    for (u32 k = 0; k < 4; ++k) pairs[k] = in.NextTwo();
    BlocksToLines(pairs, rows);
    for (u32 k = 0; k < 4; ++k) _mm512_storeu_si512(lines[k] + 2 * i, rows[k]);
  }
  if (i + 16 <= n) {
    const __m512i left = in.NextTwo(), right = in.NextTwo();
    const __m512i pairs[4] = {left, right, left, right};
    __m512i rows[4];
    BlocksToLines(pairs, rows);
    for (u32 k = 0; k < 4; ++k) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(lines[k] + 2 * i), _mm512_castsi512_si256(rows[k]));
    }
    i += 16;
  }
  return i;
}
// Line q of four blocks side by side from `blocks` (a quarter of each):
// sixteen pixels of one line.
[[GX_COPY_AVX512_TARGET]] inline __m512i BlocksLine(const u32* blocks, u32 q) {
  const auto quarter = [blocks, q](u32 k) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(blocks + k * GXEfb::kBlockValues + q * GXEfb::kBlock));
  };
  __m512i v = _mm512_castsi128_si512(quarter(0));
  v = _mm512_inserti32x4(v, quarter(1), 1);
  v = _mm512_inserti32x4(v, quarter(2), 2);
  return _mm512_inserti32x4(v, quarter(3), 3);
}

// ConvertFilteredLine (weights adding up to 64 at most) of the n pixels
// from column x (a multiple of 4) of the four lines of a row of blocks from
// line y to out[0..3], sixteen at a time (the same integer sums): each
// block read once for its four lines, the lines above and below the row
// read where `above` and `below` say (else the row's first and last lines
// stand for them, as at the rectangle's edges). Returns the pixels
// converted, a multiple of 16.
[[GX_COPY_AVX512_TARGET]] u32 ConvertFilteredBlockRowAvx512(const u32* plane, u32 x, u32 y, u32 n, bool above,
                                                            bool below, const FilterTaps& weights, u8* const out[4]) {
  const FilteredPixels16 filter(weights);
  const u32* blocks = plane + GXEfb::Offset(x, y);
  u8* __restrict lines[4] = {out[0], out[1], out[2], out[3]};
  u32 i = 0;
  for (; i + 16 <= n; i += 16, blocks += 4 * GXEfb::kBlockValues) {
    // The lines above, of and below the row.
    __m512i b[4], rows[6];
    for (u32 k = 0; k < 4; ++k) b[k] = _mm512_load_si512(blocks + k * GXEfb::kBlockValues);
    BlocksToLines(b, rows + 1);
    rows[0] = above ? BlocksLine(blocks - GXEfb::kBlockRowValues, GXEfb::kBlock - 1) : rows[1];
    rows[5] = below ? BlocksLine(blocks + GXEfb::kBlockRowValues, 0) : rows[4];
    for (u32 k = 0; k < 4; ++k) {
      __m512i rb, ga, luma, chroma;
      filter.Filter16(rows[k], rows[k + 1], rows[k + 2], rb, ga);
      LumaChroma16(rb, ga, luma, chroma);
      // Every value fits a byte: each pixel's luma then its chroma byte.
      const __m512i pairs = _mm512_or_si512(luma, _mm512_slli_epi32(chroma, 8));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(lines[k] + 2 * i), _mm512_cvtepi32_epi16(pairs));
    }
  }
  return i;
}
GX_AVX512_WARNINGS_ON
#endif

// ConvertLine of plain pixels, the widest way the processor and the host
// allow.
void ConvertPlainLine(const u32* row, u32 width, u8* __restrict out) {
  u32 x = 0;
#if defined(GX_X86_VECTORS)
  if (HostGXRasterAvx512()) x = ConvertPlainLineAvx512(row, width, out);
  if (HostGXRasterAvx2()) x += ConvertPlainLineAvx2(row + x, width - x, out + 2 * x);
#endif
  ConvertLine(PlainPixels{row + x}, width - x, out + 2 * x);
}

const u32* LineReader::Line(u32 y) {
  constexpr u32 kB = GXEfb::kBlock;
  const u32 row = y / kB;
  u32(*block)[GXEfb::kWidth] = lines + (row % 2) * kB;
  if (held[row % 2] != row) {
    held[row % 2] = row;
    const u32 first = row * kB;
    u32 done = 0;
#if defined(GX_X86_VECTORS)
    if (HostGXRasterAvx2() && left % kB == 0 && first >= top && first + kB <= end) {
      done = HostGXRasterAvx512() ? ReadBlockRowAvx512(plane, left, first, width, block)
                                  : ReadBlockRowAvx2(plane, left, first, width, block);
    }
#endif
    for (u32 k = 0; k < kB; ++k) {
      if (first + k >= top && first + k < end)
        GXEfb::ReadLine(plane, left + done, first + k, width - done, block[k] + done);
    }
  }
  return lines[y % (2 * kB)];
}

// ConvertLine of a line through a vertical filter whose weights add up to
// 64 at most, the widest way the processor and the host allow.
void ConvertFilteredLine(const FilterTaps& taps, u32 width, u8* __restrict out) {
  auto from = [&](u32 x) {
    return FilterTaps{taps.above + x, taps.row + x, taps.below + x, taps.w0, taps.w1, taps.w2};
  };
  u32 x = 0;
#if defined(GX_X86_VECTORS)
  if (HostGXRasterAvx512()) x = ConvertFilteredLineAvx512(taps, width, out);
  if (HostGXRasterAvx2()) x += ConvertFilteredLineAvx2(from(x), width - x, out + 2 * x);
#endif
  ConvertLine(FilteredPixels(from(x)), width - x, out + 2 * x);
}

struct BandEdges {
  u32 top, headEnd, tailStart, end;
};

// A display copy shared out in bands of destination lines. When the copy
// takes every source line once (`oneToOne`), a clearing copy clears the
// lines as it goes: unfiltered, each line (or row of blocks) right after
// converting it; filtered, the band's lines once it has read them, except
// its first and last lines, which the neighbouring bands read: those (each
// with the rest of its row of blocks, Edges) are cleared once both bands
// that read them are done, by the second to finish. A scaled copy clears
// after.
struct DispCopyJob {
  GXGpuState* s;
  GXRect src;
  u8* dest;
  u32 stride, lines, width;
  bool oneToOne, filter, clear;
  ClearSpec spec;
  // Of each boundary between bands b - 1 and b: how many of the two are
  // done (a filtered clearing copy).
  mutable std::atomic<u8> finished[GXEfb::kHeight / kBandLines + 2] = {};

  // Band b's source lines [top, end): a filtered clearing copy clears the
  // head [top, headEnd) (its first line and the rest of its row of blocks)
  // and the tail [tailStart, end) (its last line and the rest of its row)
  // once the bands that read them are done, the lines between as the band
  // goes.
  BandEdges Edges(u32 b) const {
    const u32 top = src.top + b * kBandLines, end = src.top + std::min(lines, (b + 1) * kBandLines);
    const u32 headEnd = end - top > 1 ? std::min(end - 1, (top / GXEfb::kBlock + 1) * GXEfb::kBlock) : end;
    return {top, headEnd, std::max(headEnd, (end - 1) / GXEfb::kBlock * GXEfb::kBlock), end};
  }

  u32 SourceLine(u32 i) const {
    return oneToOne ? src.top + i : src.top + static_cast<u32>(u64(i) * src.height / lines);
  }
  u8* Out(u32 i) const { return dest + std::size_t(i) * stride * 2; }
};

// The four lines of a row of blocks from line y (destination lines i on)
// of an unfiltered copy: their blocks read once for all four
// lines and, where the clear covers just the pixels converted and sets
// every colour channel or none, cleared as they are read.
void DispCopyBlockRow(const DispCopyJob& j, u32 i, u32 y, u32* scratch) {
  GXEfb& efb = j.s->efb;
  const bool fold = j.clear && j.spec.left == j.src.left && j.spec.right == j.src.left + j.width &&
                    (j.spec.mask == 0xFFFFFFFFu || j.spec.mask == 0);
  u8* const out[4] = {j.Out(i), j.Out(i + 1), j.Out(i + 2), j.Out(i + 3)};
  u32 done = 0;
#if defined(GX_X86_VECTORS)
  const ClearSpec* spec = fold ? &j.spec : nullptr;
  done = HostGXRasterAvx512() ? ConvertBlockRowAvx512(efb, j.src.left, y, j.width, out, spec)
                              : ConvertBlockRowAvx2(efb, j.src.left, y, j.width, out, spec);
#endif
  for (u32 k = 0; k < GXEfb::kBlock && done < j.width; ++k) {
    GXEfb::ReadLine(efb.ColorPlane(), j.src.left + done, y + k, j.width - done, scratch);
    ConvertPlainLine(scratch, j.width - done, out[k] + 2 * done);
  }
  if (j.clear) {
    ClearSpec rest = j.spec;
    if (fold) rest.left += done;
    ClearLines(efb, rest, y, y + GXEfb::kBlock);
  }
}

// The four lines of a row of blocks from line y (destination lines i on)
// of a filtered copy whose weights add up to 64 at most: their blocks read
// once for all four lines, the rest of the columns through `lines`.
void DispCopyFilteredBlockRow(const DispCopyJob& j, u32 i, u32 y, LineReader& lines) {
  u8* const out[4] = {j.Out(i), j.Out(i + 1), j.Out(i + 2), j.Out(i + 3)};
  u32 done = 0;
#if defined(GX_X86_VECTORS)
  const FilterTaps weights = Taps(*j.s, j.src, nullptr, y);
  const bool above = y > j.src.top, below = y + GXEfb::kBlock < j.src.top + j.src.height;
  done = HostGXRasterAvx512()
             ? ConvertFilteredBlockRowAvx512(j.s->efb.ColorPlane(), j.src.left, y, j.width, above, below, weights, out)
             : ConvertFilteredBlockRowAvx2(j.s->efb.ColorPlane(), j.src.left, y, j.width, above, below, weights, out);
#endif
  for (u32 k = 0; k < GXEfb::kBlock && done < j.width; ++k) {
    const FilterTaps taps = Taps(*j.s, j.src, &lines, y + k);
    ConvertFilteredLine(FilterTaps{taps.above + done, taps.row + done, taps.below + done, taps.w0, taps.w1, taps.w2},
                        j.width - done, out[k] + 2 * done);
  }
}

void DispCopyBand(void* context, u32 band) {
  const DispCopyJob& j = *static_cast<const DispCopyJob*>(context);
  const u32 first = band * kBandLines, end = std::min(j.lines, first + kBandLines);
  const u32 width = j.width;
  u32 top = j.SourceLine(first), bottom = j.SourceLine(end - 1) + 1;
  if (j.filter) {
    top = top > j.src.top ? top - 1 : top;
    bottom = std::min(j.src.top + j.src.height, bottom + 1);
  }
  LineReader& lines = tLines;
  lines.Start(j.s->efb.ColorPlane(), j.src.left, width, top, bottom);
  // Rows of blocks read whole where the lines and columns allow.
  bool blockRows = j.oneToOne && j.src.left % GXEfb::kBlock == 0;
#if defined(GX_X86_VECTORS)
  blockRows = blockRows && HostGXRasterAvx2();
#else
  blockRows = false;
#endif
  const FilterTaps weights = Taps(*j.s, j.src, nullptr, j.src.top);
  const bool narrowFilter = weights.w0 + weights.w1 + weights.w2 <= 64;
  // A filtered clearing copy clears the lines between the band's edges
  // once no line left reads them, whole rows of blocks while the band goes
  // (those before the row of the last line converted), the rest at its end.
  const BandEdges edges = j.Edges(band);
  u32 unclearedFrom = edges.headEnd;
  const u32 unclearedEnd = edges.tailStart;
  const auto clearBefore = [&](u32 line) {
    const u32 to = std::min(line, unclearedEnd);
    if (!j.clear || !j.filter || to <= unclearedFrom) return;
    ClearLines(j.s->efb, j.spec, unclearedFrom, to);
    unclearedFrom = to;
  };
  u32 filtered[GXEfb::kWidth];
  for (u32 i = first; i < end; ++i) {
    const u32 line = j.SourceLine(i);
    u8* out = j.Out(i);
    const bool blockRow = blockRows && line % GXEfb::kBlock == 0 && i + GXEfb::kBlock <= end;
    if (j.filter && blockRow && narrowFilter) {
      DispCopyFilteredBlockRow(j, i, line, lines);
      i += GXEfb::kBlock - 1;
      clearBefore(line);
    } else if (j.filter) {
      const FilterTaps taps = Taps(*j.s, j.src, &lines, line);
      if (taps.w0 + taps.w1 + taps.w2 <= 64) {
        ConvertFilteredLine(taps, width, out);
      } else {
        WideFilteredLine(taps, width, filtered);
        ConvertPlainLine(filtered, width, out);
      }
    } else if (blockRow) {
      DispCopyBlockRow(j, i, line, filtered);
      i += GXEfb::kBlock - 1;
    } else {
      ConvertPlainLine(lines.Line(line), width, out);
      // Cleared a row of blocks at a time once its last line is converted
      // (the reader holds the row's lines from its first on): its whole
      // blocks are then one run of memory, not four pixels at a time.
      if (j.clear && ((line + 1) % GXEfb::kBlock == 0 || i + 1 == end)) {
        ClearLines(j.s->efb, j.spec, std::max(line / GXEfb::kBlock * GXEfb::kBlock, j.SourceLine(first)), line + 1);
      }
    }
  }
  clearBefore(unclearedEnd);
  if (!j.clear || !j.filter) return;
  // The edges this band shares: the second of the two bands to finish
  // clears both sides of their boundary (no band reads past the first and
  // last).
  const u32 bands = (j.lines + kBandLines - 1) / kBandLines;
  const auto finishBoundary = [&](u32 b) {
    return b == 0 || b == bands || j.finished[b].fetch_add(1, std::memory_order_acq_rel) == 1;
  };
  if (finishBoundary(band)) {
    if (band > 0) {
      const BandEdges above = j.Edges(band - 1);
      ClearLines(j.s->efb, j.spec, above.tailStart, above.end);
    }
    ClearLines(j.s->efb, j.spec, edges.top, edges.headEnd);
  }
  if (finishBoundary(band + 1)) {
    ClearLines(j.s->efb, j.spec, edges.tailStart, edges.end);
    if (band + 1 < bands) {
      const BandEdges below = j.Edges(band + 1);
      ClearLines(j.s->efb, j.spec, below.top, below.headEnd);
    }
  }
}

// A texture copy into RGBA8 tiles, shared out in bands of texel lines.
// Colours are read with alpha 255 (the planes keep none); with the box
// filter each texel is the rounded mean of a 2 x 2 block, channel by channel.
struct TexCopyJob {
  const GXGpuState* s;
  GXRect src;
  u8* dest;
  u32 stride, width, height, step;
};

#if defined(GX_X86_VECTORS)
// Four texels (bytes R, G, B, A) into their tile row: alpha-red pairs at
// `ar`, green-blue pairs 32 bytes on.
inline void StoreTexels4(__m128i c, u8* ar) {
  // Each lane rotated to bytes A, R, G, B: an alpha-red then a green-blue pair.
  const __m128i v = _mm_or_si128(_mm_slli_epi32(c, 8), _mm_srli_epi32(c, 24));
  __m128i w = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
  w = _mm_shuffle_epi32(w, _MM_SHUFFLE(3, 1, 2, 0));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(ar), w);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(ar + 32), _mm_unpackhi_epi64(w, w));
}

#endif

inline void StoreTexel(u32 c, u8* ar) {
  ar[0] = static_cast<u8>(GXAlpha(c));
  ar[1] = static_cast<u8>(GXRed(c));
  ar[32] = static_cast<u8>(GXGreen(c));
  ar[33] = static_cast<u8>(GXBlue(c));
}

#if defined(GX_X86_VECTORS)
// The means of two 2 x 2 blocks, pixels 0-3 of rows `a` and `b`, as 16-bit
// channels of the two texels.
inline __m128i BoxMeans2(__m128i a, __m128i b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));  // pixels 0, 1
  const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));  // pixels 2, 3
  const __m128i sums =
      _mm_unpacklo_epi64(_mm_add_epi16(lo, _mm_srli_si128(lo, 8)), _mm_add_epi16(hi, _mm_srli_si128(hi, 8)));
  return _mm_srli_epi16(_mm_add_epi16(sums, _mm_set1_epi16(2)), 2);
}
#endif

void TexCopyBand(void* context, u32 band) {
  const TexCopyJob& j = *static_cast<const TexCopyJob*>(context);
  const u32 first = band * kBandLines, end = std::min(j.height, first + kBandLines);
  const u32 tileRowBytes = (j.stride + 3) / 4 * 64;
  LineReader& lines = tLines;
  lines.Start(j.s->efb.ColorPlane(), j.src.left, j.width * j.step, j.src.top + first * j.step,
              j.src.top + end * j.step);
#if defined(GX_X86_VECTORS)
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
#endif
  for (u32 y = first; y < end; ++y) {
    const u32* __restrict row = lines.Line(j.src.top + y * j.step);
    u8* line = j.dest + (y / 4) * tileRowBytes + (y % 4) * 8;
    u32 x = 0;
    if (j.step == 1) {
#if defined(GX_X86_VECTORS)
      for (; x + 4 <= j.width; x += 4) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        StoreTexels4(_mm_or_si128(c, opaque), line + x * 16);
      }
#endif
      for (; x < j.width; ++x) StoreTexel(row[x] | 0xFF000000u, line + (x / 4) * 64 + (x % 4) * 2);
      continue;
    }
    const u32* __restrict next = lines.Line(j.src.top + y * j.step + 1);
#if defined(GX_X86_VECTORS)
    auto load = [&](const u32* r, u32 i) {
      return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i)), opaque);
    };
    for (; x + 4 <= j.width; x += 4) {
      const __m128i t01 = BoxMeans2(load(row, 2 * x), load(next, 2 * x));
      const __m128i t23 = BoxMeans2(load(row, 2 * x + 4), load(next, 2 * x + 4));
      StoreTexels4(_mm_packus_epi16(t01, t23), line + x * 16);
    }
#endif
    for (; x < j.width; ++x) {
      const u32 c0 = row[2 * x] | 0xFF000000u, c1 = row[2 * x + 1] | 0xFF000000u;
      const u32 c2 = next[2 * x] | 0xFF000000u, c3 = next[2 * x + 1] | 0xFF000000u;
      StoreTexel(GXPackRGBA(Average(c0, c1, c2, c3, 0), Average(c0, c1, c2, c3, 8), Average(c0, c1, c2, c3, 16),
                            Average(c0, c1, c2, c3, 24)),
                 line + (x / 4) * 64 + (x % 4) * 2);
    }
  }
}

}  // namespace

}  // namespace GXCopyDetail

using namespace GXCopyDetail;

void GXRgbPairToYCbCr(u32 rgba0, u32 rgba1, u8 out[4]) {
  const u32 word = PackPair(rgba0, rgba1);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<u8>(word >> (8 * i));
}

void GXYCbCrToRgb(u8 y, u8 cb, u8 cr, u8 rgb[3]) {
  const s32 l = kInvY * (s32(y) - 16);
  const s32 u = s32(cb) - 128, v = s32(cr) - 128;
  rgb[0] = Clamp255(RoundShift(l + kInvRCr * v));
  rgb[1] = Clamp255(RoundShift(l + kInvGCb * u + kInvGCr * v));
  rgb[2] = Clamp255(RoundShift(l + kInvBCb * u));
}

void GXXfbToRgb(const u8* xfb, u32 stridePixels, u32 width, u32 height, u8* rgb) {
  for (u32 y = 0; y < height; ++y) {
    const u8* row = xfb + std::size_t(y) * stridePixels * 2;
    u8* out = rgb + std::size_t(y) * width * 3;
    for (u32 x = 0; x < width; ++x) {
      const u8* pair = row + (x & ~1u) * 2;
      GXYCbCrToRgb(pair[(x & 1) ? 2 : 0], pair[1], pair[3], out + x * 3);
    }
  }
}

u32 GXDispCopyLines(u32 srcHeight, f32 yScale) {
  if (!(yScale > 0.0f)) return 0;
  return static_cast<u32>(static_cast<f32>(srcHeight) * yScale);
}

u32 GXRgba8ArOffset(u32 x, u32 y, u32 width) {
  const u32 tilesAcross = (width + 3) / 4;
  const u32 tile = (y / 4) * tilesAcross + x / 4;
  return tile * 64 + ((y % 4) * 4 + x % 4) * 2;
}

bool GXTexTileInfo(u32 format, u32* tileWidth, u32* tileHeight, u32* tileBytes) {
  u32 w = 4, h = 4, bytes = 32;
  switch (format) {
    case GX_TF_RGB565:
    case GX_TF_RGB5A3:
      break;
    case GX_TF_RGBA8:
      bytes = 64;
      break;
    case GX_TF_C8:
      w = 8;
      break;
    case GX_TF_CMPR:
      w = 8;
      h = 8;
      break;
    default:
      return false;
  }
  *tileWidth = w;
  *tileHeight = h;
  *tileBytes = bytes;
  return true;
}

void GXExecCopyDisp(u8* dest, bool clear) {
  GXGpuState& s = GXHostGpuState();
  const GXRect src = ClipToEfb(s.copy.dispSrc);
  const u32 stride = s.copy.dispDstWidth;
  const u32 lines = std::min(GXDispCopyLines(src.height, s.copy.dispYScale), s.copy.dispDstHeight);
  const u32 width = std::min(src.width, stride);
  if (dest != nullptr && stride > 0 && lines > 0 && width > 0) {
    DispCopyJob job{&s, src, dest, stride, lines, width, false, s.copy.verticalFilterOn, false, {}};
    job.oneToOne = lines == src.height;
    job.clear = clear && job.oneToOne;
    if (job.clear) job.spec = MakeClearSpec(s, src);
    // A scaled copy's band reads about src.height / lines source lines per line.
    const u32 step = std::max<u32>(1, src.height / lines);
    ForEachBand(lines, src.top, step, DispCopyBand, &job);
    if (job.clear) clear = false;
  }
  if (clear) ClearRect(s, src);
  GXGpuDisplayCopyDone();
}

void GXExecCopyTex(u8* dest, bool clear) {
  GXGpuState& s = GXHostGpuState();
  const GXRect src = ClipToEfb(s.copy.texSrc);
  const u32 step = s.copy.texMipmap ? 2 : 1;
  const u32 width = std::min(s.copy.texDstWidth, src.width / step);
  const u32 height = std::min(s.copy.texDstHeight, src.height / step);
  if (dest != nullptr && s.copy.texFormat != GX_TF_RGBA8) {
    static bool reported = false;
    if (!reported) OSReport("GX: texture copy into format %u not supported\n", s.copy.texFormat);
    reported = true;
  } else if (dest != nullptr && width > 0) {
    TexCopyJob job{&s, src, dest, s.copy.texDstWidth, width, height, step};
    ForEachBand(height, src.top, step, TexCopyBand, &job);
  }
  if (clear) ClearRect(s, src);
}
