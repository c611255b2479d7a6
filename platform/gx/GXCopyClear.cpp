// Clearing a copy's rectangle as a clearing copy does: colour, alpha and
// depth as the state says, the widest way the processor and the host allow
// (runs of memory, whole blocks, lane masks), shared out in bands of lines.
#include <algorithm>
#include <cstddef>

#include "platform/gx/GXCopyInternal.h"

namespace GXCopyDetail {

ClearSpec MakeClearSpec(const GXGpuState& s, const GXRect& r) {
  const GXRasterState& rs = s.raster;
  ClearSpec c;
  c.left = r.left;
  c.right = std::max(r.left, std::min(r.left + r.width, GXEfb::kWidth));
  c.color =
      s.efb.StoredColor(GXPackRGBA(s.copy.clearColor.r, s.copy.clearColor.g, s.copy.clearColor.b, s.copy.clearColor.a));
  c.mask = (rs.colorUpdate ? 0x00FFFFFFu : 0u) | (rs.alphaUpdate ? 0xFF000000u : 0u);
  c.depth = s.efb.StoredDepth(s.copy.clearDepth);
  c.z = rs.zUpdate;
  return c;
}

namespace {

// Clears the n values of the planes from `at` on, one run of memory.
void ClearRun(GXEfb& efb, const ClearSpec& c, std::size_t at, u32 n) {
  u32* __restrict color = efb.ColorPlane() + at;
  if (c.mask == 0xFFFFFFFFu) {
    std::fill(color, color + n, c.color);
  } else if (c.mask != 0) {
    const u32 keep = ~c.mask, set = c.color & c.mask;
    for (u32 x = 0; x < n; ++x) color[x] = (color[x] & keep) | set;
  }
  if (c.z) std::fill(efb.DepthPlane() + at, efb.DepthPlane() + at + n, c.depth);
}

#if defined(GX_X86_VECTORS)
GX_AVX512_WARNINGS_OFF
// Applies op(block, lanes) to the blocks of a row of blocks from `blocks`
// (the block of column `left`) to the block of column right - 1: `lanes`
// the pixels of columns [left, right) on the lines whose lanes are set in
// `down` (0xFFFF: every pixel of the block). Inlined into each caller,
// whose vector target it then takes.
template <typename Op>
[[gnu::always_inline]] inline void EachBlock(u32* __restrict blocks, u32 down, u32 left, u32 right, Op op) {
  constexpr u32 kB = GXEfb::kBlock;
  // A lane of each pixel of a block's columns.
  const auto across = [](u32 columns) { return columns * 0x1111u; };
  const u32 first = left / kB, last = (right - 1) / kB;
  const u32 leftLanes = down & across(0xFu << (left % kB) & 0xFu);
  const u32 rightLanes = down & across(0xFu >> (kB - 1 - (right - 1) % kB));
  if (first == last) {
    op(blocks, leftLanes & rightLanes);
    return;
  }
  op(blocks, leftLanes);
  u32* block = blocks + GXEfb::kBlockValues;
  for (u32 b = first + 1; b < last; ++b, block += GXEfb::kBlockValues) op(block, down);
  op(block, rightLanes);
}

// Sets a block's pixels in `lanes` to `value` ...
struct FillBlock {
  __m512i value;
  [[GX_COPY_AVX512_TARGET]] void operator()(u32* p, u32 lanes) const {
    if (lanes == 0xFFFF) {
      _mm512_store_si512(p, value);
    } else {
      _mm512_mask_store_epi32(p, static_cast<__mmask16>(lanes), value);
    }
  }
};

// ... or keeps their `keep` bits and sets their `set` bits.
struct MaskBlock {
  __m512i keep, set;
  [[GX_COPY_AVX512_TARGET]] void operator()(u32* p, u32 lanes) const {
    if (lanes == 0xFFFF) {
      _mm512_store_si512(p, _mm512_or_si512(_mm512_and_si512(_mm512_load_si512(p), keep), set));
    } else {
      const __mmask16 k = static_cast<__mmask16>(lanes);
      _mm512_mask_store_epi32(p, k, _mm512_or_si512(_mm512_and_si512(_mm512_maskz_load_epi32(k, p), keep), set));
    }
  }
};

// The lanes of a block's pixels on the lines whose bits are set in `lines`
// (line r of the block bit r).
inline u32 LinesDown(u32 lines) {
  return (lines & 1 ? 0x000Fu : 0u) | (lines & 2 ? 0x00F0u : 0u) | (lines & 4 ? 0x0F00u : 0u) |
         (lines & 8 ? 0xF000u : 0u);
}

// Clears columns [left, right) of the lines of a row of blocks from line y
// whose bits are set in `lines` (line y + r bit r), a block at a time
// (through lane masks where it takes part of a block), with AVX-512:
// colour first, then depth.
[[GX_COPY_AVX512_TARGET]] void ClearBlockRowAvx512(GXEfb& efb, const ClearSpec& c, u32 y, u32 lines, u32 left,
                                                   u32 right) {
  const u32 down = LinesDown(lines);
  const std::size_t at = GXEfb::Offset(left / GXEfb::kBlock * GXEfb::kBlock, y);
  if (c.mask == 0xFFFFFFFFu) {
    EachBlock(efb.ColorPlane() + at, down, left, right, FillBlock{_mm512_set1_epi32(static_cast<int>(c.color))});
  } else if (c.mask != 0) {
    EachBlock(
        efb.ColorPlane() + at, down, left, right,
        MaskBlock{_mm512_set1_epi32(static_cast<int>(~c.mask)), _mm512_set1_epi32(static_cast<int>(c.color & c.mask))});
  }
  if (c.z) EachBlock(efb.DepthPlane() + at, down, left, right, FillBlock{_mm512_set1_epi32(static_cast<int>(c.depth))});
}
GX_AVX512_WARNINGS_ON

// The eight-lane forms: a block is two 256-bit halves, lines 0-1 then 2-3.
// Lanes 0-7 of `lanes` (those of one half) as an AVX2 lane mask.
[[gnu::target("avx2")]] inline __m256i HalfMask(u32 lanes) {
  const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(lanes & 0xFF)), bits), bits);
}

// Sets a block's pixels in `lanes` to `value` ...
struct FillBlock8 {
  __m256i value;
  [[gnu::target("avx2")]] void operator()(u32* p, u32 lanes) const {
    __m256i* half = reinterpret_cast<__m256i*>(p);
    for (u32 h = 0; h < 2; ++h, ++half, lanes >>= 8) {
      if ((lanes & 0xFF) == 0xFF) {
        _mm256_store_si256(half, value);
      } else if ((lanes & 0xFF) != 0) {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(half), HalfMask(lanes), value);
      }
    }
  }
};

// ... or keeps their `keep` bits and sets their `set` bits.
struct MaskBlock8 {
  __m256i keep, set;
  [[gnu::target("avx2")]] void operator()(u32* p, u32 lanes) const {
    __m256i* half = reinterpret_cast<__m256i*>(p);
    for (u32 h = 0; h < 2; ++h, ++half, lanes >>= 8) {
      if ((lanes & 0xFF) == 0xFF) {
        _mm256_store_si256(half, _mm256_or_si256(_mm256_and_si256(_mm256_load_si256(half), keep), set));
      } else if ((lanes & 0xFF) != 0) {
        int* at = reinterpret_cast<int*>(half);
        const __m256i m = HalfMask(lanes);
        _mm256_maskstore_epi32(at, m, _mm256_or_si256(_mm256_and_si256(_mm256_maskload_epi32(at, m), keep), set));
      }
    }
  }
};

// ClearBlockRowAvx512 with AVX2, for a host that allows eight lanes but
// not sixteen. Lines outside `lines` are never written (a neighbouring band
// may be clearing them).
[[gnu::target("avx2")]] void ClearBlockRowAvx2(GXEfb& efb, const ClearSpec& c, u32 y, u32 lines, u32 left, u32 right) {
  const u32 down = LinesDown(lines);
  const std::size_t at = GXEfb::Offset(left / GXEfb::kBlock * GXEfb::kBlock, y);
  if (c.mask == 0xFFFFFFFFu) {
    EachBlock(efb.ColorPlane() + at, down, left, right, FillBlock8{_mm256_set1_epi32(static_cast<int>(c.color))});
  } else if (c.mask != 0) {
    EachBlock(efb.ColorPlane() + at, down, left, right,
              MaskBlock8{_mm256_set1_epi32(static_cast<int>(~c.mask)),
                         _mm256_set1_epi32(static_cast<int>(c.color & c.mask))});
  }
  if (c.z)
    EachBlock(efb.DepthPlane() + at, down, left, right, FillBlock8{_mm256_set1_epi32(static_cast<int>(c.depth))});
}
#endif

// Clears the n (at most four) pixels from `at` on, which lie in one block.
inline void ClearPixels(GXEfb& efb, const ClearSpec& c, std::size_t at, u32 n) {
  u32* __restrict color = efb.ColorPlane() + at;
  u32* __restrict depth = efb.DepthPlane() + at;
  const u32 keep = ~c.mask, set = c.color & c.mask;
  for (u32 i = 0; i < n; ++i) color[i] = (color[i] & keep) | set;
  if (c.z) std::fill(depth, depth + n, c.depth);
}

// Clears columns [left, right) of line y, a block's four pixels at a time.
void ClearLineColumns(GXEfb& efb, const ClearSpec& c, u32 y, u32 left, u32 right) {
  for (u32 x = left; x < right;) {
    const u32 n = std::min(right, (x / GXEfb::kBlock + 1) * GXEfb::kBlock) - x;
    ClearPixels(efb, c, GXEfb::Offset(x, y), n);
    x += n;
  }
}

}  // namespace

// Clears lines [top, end): with AVX-512 or AVX2 (where the host allows
// sixteen or eight lanes) each row of blocks the lines touch through lane
// masks; else a whole row of blocks from its first whole block to its
// last as one run, the rest line by line.
void ClearLines(GXEfb& efb, const ClearSpec& c, u32 top, u32 end) {
  if (c.right <= c.left) return;
  constexpr u32 kB = GXEfb::kBlock;
#if defined(GX_X86_VECTORS)
  if (HostGXRasterAvx2()) {
    const bool widest = HostGXRasterAvx512();
    for (u32 y = top / kB * kB; y < end; y += kB) {
      u32 lines = 0;
      for (u32 k = 0; k < kB; ++k) lines |= (y + k >= top && y + k < end ? 1u : 0u) << k;
      if (widest) {
        ClearBlockRowAvx512(efb, c, y, lines, c.left, c.right);
      } else {
        ClearBlockRowAvx2(efb, c, y, lines, c.left, c.right);
      }
    }
    return;
  }
#endif
  const u32 left = (c.left + kB - 1) / kB * kB, right = c.right / kB * kB;
  for (u32 y = top; y < end;) {
    if (y % kB != 0 || y + kB > end || left >= right) {
      ClearLineColumns(efb, c, y++, c.left, c.right);
      continue;
    }
    ClearRun(efb, c, GXEfb::Offset(left, y), (right - left) * kB);
    for (u32 k = 0; k < kB; ++k) {
      ClearLineColumns(efb, c, y + k, c.left, left);
      ClearLineColumns(efb, c, y + k, right, c.right);
    }
    y += kB;
  }
}

namespace {

struct ClearJob {
  GXEfb* efb;
  ClearSpec spec;
  u32 top, height;
};

void ClearBand(void* context, u32 band) {
  const ClearJob& j = *static_cast<const ClearJob*>(context);
  const u32 end = std::min(j.height, (band + 1) * kBandLines);
  ClearLines(*j.efb, j.spec, j.top + band * kBandLines, j.top + end);
}

}  // namespace

// Clears the (clipped) rectangle as a clearing copy does.
void ClearRect(GXGpuState& s, const GXRect& r) {
  ClearJob job{&s.efb, MakeClearSpec(s, r), r.top, r.height};
  if (job.spec.right <= job.spec.left) return;
  ForEachBand(r.height, r.top, 1, ClearBand, &job);
}

}  // namespace GXCopyDetail
