// What the pixel back ends share: the one-pixel operations the pipeline
// (GXRasterPixels.inc) builds on, a row's covered span, and each back end's
// entry points. GXRasterLanes4.cpp (SSE2, or plain arrays without the x86
// vector units), GXRasterLanes8.cpp (AVX2) and GXRasterLanes16.cpp
// (AVX-512) each compile the pipeline for their lanes.
#pragma once

#include <array>
#include <cmath>

#include "platform/gx/GXRasterInternal.h"

#if defined(GX_X86_VECTORS)
#include <immintrin.h>
#endif

namespace GXRasterDetail {

[[gnu::always_inline]] inline bool Compare(GXCompare func, u32 a, u32 b) {
  switch (func) {
    case GX_NEVER:
      return false;
    case GX_LESS:
      return a < b;
    case GX_EQUAL:
      return a == b;
    case GX_LEQUAL:
      return a <= b;
    case GX_GREATER:
      return a > b;
    case GX_NEQUAL:
      return a != b;
    case GX_GEQUAL:
      return a >= b;
    default:
      return true;
  }
}

[[gnu::always_inline]] inline bool AlphaPasses(const GXRasterState& r, u32 alpha) {
  const bool a = Compare(r.alphaComp0, alpha, r.alphaRef0);
  const bool b = Compare(r.alphaComp1, alpha, r.alphaRef1);
  switch (static_cast<u32>(r.alphaOp)) {
    case 0:
      return a && b;
    case 1:
      return a || b;
    case 2:
      return a != b;
    default:
      return a == b;
  }
}

[[gnu::always_inline]] inline u32 BlendFactor(u32 factor, bool sourceSide, const u32* src, const u32* dst,
                                              u32 channel) {
  const u32 other = sourceSide ? dst[channel] : src[channel];
  switch (factor) {
    case GX_BL_ZERO:
      return 0;
    case GX_BL_ONE:
      return 255;
    case GX_BL_DSTCLR:
      return other;
    case GX_BL_INVDSTCLR:
      return 255 - other;
    case GX_BL_SRCALPHA:
      return src[3];
    case GX_BL_INVSRCALPHA:
      return 255 - src[3];
    case GX_BL_DSTALPHA:
      return dst[3];
    default:
      return 255 - dst[3];
  }
}

// Blending with any factors, one pixel at a time (the usual alpha blend goes
// four at a time through BlendUsual).
[[gnu::always_inline]] inline u32 Blend(const GXRasterState& r, u32 srcColor, u32 dstColor) {
  const u32 src[4] = {GXRed(srcColor), GXGreen(srcColor), GXBlue(srcColor), GXAlpha(srcColor)};
  const u32 dst[4] = {GXRed(dstColor), GXGreen(dstColor), GXBlue(dstColor), GXAlpha(dstColor)};
  u32 out[4];
  for (u32 ch = 0; ch < 4; ++ch) {
    const u32 sf = BlendFactor(r.blendSrc, true, src, dst, ch);
    const u32 df = BlendFactor(r.blendDst, false, src, dst, ch);
    out[ch] = std::min<u32>(255, (src[ch] * sf + dst[ch] * df + 127) / 255);
  }
  return GXPackRGBA(out[0], out[1], out[2], out[3]);
}

// Covered pixels are shaded in groups, one pixel per vector lane, with the
// same single-precision operations in the same order as one pixel at a
// time: the results are bit for bit those of the scalar arithmetic, with
// four lanes or with eight.

// The pixels of row y the triangle covers, [xs, xe) within [x0, x1): where
// every edge function is at least zero. Found exactly from the edge
// functions: an estimate from the edge's slope, corrected by integer tests.
[[gnu::always_inline]] inline bool RowSpan(const WideEdges& t, s32 y, s32 x0, s32 x1, s32& xs, s32& xe) {
  s32 lo = x0, hi = x1;
  for (int i = 0; i < 3; ++i) {
    const s64 a = t.a[i];
    const s64 e = t.b[i] * y + t.c[i];  // the edge function at x = 0
    if (a == 0) {
      if (e < 0) return false;
      continue;
    }
    const f64 cross = std::clamp(static_cast<f64>(-e) * t.inverseA[i], lo - 1.0, hi + 1.0);
    if (a > 0) {
      // Inside from the first x with a x + e >= 0.
      s32 x = std::clamp(static_cast<s32>(std::ceil(cross)), lo, hi);
      while (x > lo && a * (x - 1) + e >= 0) --x;
      while (x < hi && a * x + e < 0) ++x;
      lo = x;
    } else {
      // Inside up to the last x with a x + e >= 0.
      s32 x = std::clamp(static_cast<s32>(std::floor(cross)) + 1, lo, hi);
      while (x < hi && a * x + e >= 0) ++x;
      while (x > lo && a * (x - 1) + e < 0) --x;
      hi = x;
    }
    if (lo >= hi) return false;
  }
  xs = lo;
  xe = hi;
  return true;
}

// How the texture stages colour a triangle's pixels.
enum TexKind { kNoTexture = 0, kBilinearTexture = 1, kGeneralTexture = 2 };

// A lane count's ways of drawing a run of triangles in a tile.
using TileDrawSet =
    std::array<void (*)(const Batch&, const u32*, u32, const PixelState&, GXEfb&, s32, s32, s32, s32), 24>;

// Samples a batch of lanes' bilinear texels (see lanes16::SampleLanes).
using SampleLanesFn = void (*)(const GXTexMap& map, bool modulate, u32 count, const f32* s, const f32* t,
                               const u32* ras, const u32* needed, u32* out);

static_assert(GXEfb::kHeight % kTileSize % 4 == 0 && kTileSize % 4 == 0, "groups of four rows stay within a tile");

// The sampler of the widest lanes (eight or sixteen) the processor has and
// the host allows, else null (GXRasterTile.cpp).
SampleLanesFn WideSampler();

// Each back end's ways of drawing a run of triangles in a tile, and the
// batch samplers of the eight and sixteen lanes (their code runs only where
// the processor has those lanes).
const TileDrawSet& Lanes4TileDraws();
#if defined(GX_X86_VECTORS)
const TileDrawSet& Lanes8TileDraws();
SampleLanesFn Lanes8Sampler();
const TileDrawSet& Lanes16TileDraws();
SampleLanesFn Lanes16Sampler();
#endif

}  // namespace GXRasterDetail
