// What the pixel back ends share: a row's covered span, the texture kinds
// and each back end's entry points for the pipeline (GXRasterPixels.inc).
// GXRasterLanes4.cpp (SSE2, or plain arrays without the x86 vector units),
// GXRasterLanes8.cpp (AVX2) and GXRasterLanes16.cpp (AVX-512) each compile
// the pipeline for their lanes.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

#include "platform/gx/GXRasterInternal.h"

#if defined(GX_X86_VECTORS)
#include <immintrin.h>
#endif

namespace GXRasterDetail {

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
enum TexKind { kNoTexture = 0, kBilinearTexture = 1, kGeneralTexture = 2, kOneLevelTexture = 3 };

// Samples a batch of lanes' bilinear texels (see lanes16::SampleLanes).
using SampleLanesFn = void (*)(const GXTexMap& map, bool modulate, u32 count, const f32* s, const f32* t,
                               const u32* ras, u32* out);

struct TileSamples;

// A lane count's ways of drawing a run of triangles in a tile, indexed by
// perspective (1), fog (2), blending (4) and TexKind (x 8).
using TileDrawFn = void (*)(const Batch&, const u32*, u32, const PixelState&, GXEfb&, TileSamples&, s32, s32, s32, s32);
using TileDrawSet = std::array<TileDrawFn, 32>;

// A pixel back end: its ways of drawing, of finishing the groups of a tile's
// sampled bilinear texels (TileSamples) that are its own, without and with
// blending, and of fogging a batch of sampled lanes.
struct LaneBackEnd {
  TileDrawSet draws;
  std::array<void (*)(TileSamples&, u32 from, u32 to, const PixelState&, GXEfb&), 2> finish;
  void (*fogLanes)(TileSamples&, const PixelState&);
};

// The bilinear texels of a tile waiting to be sampled together, whatever
// lane count drew their groups (of the back ends that gather lanes): the
// groups' covered lanes one after the other (coordinates, rasterised
// colours, eye distances), and the groups in the order they were drawn. All are of one pixel state; their depth test
// and depth write are done, their colour neither read nor written yet.
// Flush samples (and fogs) every lane, then each group's back end finishes
// the groups (alpha test, blending, the colour write) in their order, so
// every pixel gets the colour it gets drawn alone. The tile flushes it
// before anything else draws there, and at its end.
struct TileSamples {
  // Enough for most tiles' groups of one state: each flush in the middle of
  // a tile costs more than the batch's room (the sampler's loads overlap
  // best over many lanes at once).
  static constexpr u32 kGroups = 256;
  // Room for the groups' lanes, and a whole vector written past the last.
  static constexpr u32 kLanes = kGroups * 16 + 16;
  struct Group {
    u32 offset;  // in the frame buffer's planes (GXEfb::Offset)
    u32 pass;    // its covered lanes
    u32 first;   // its first lane in the arrays
    u32 backEnd;
  };

  const LaneBackEnd* backEnds[3];  // by Tri::groupRows
  SampleLanesFn sampler;           // null: no batches (the lanes draw alone)
  void (*fogLanes)(TileSamples&, const PixelState&);
  const PixelState* state = nullptr;  // of the waiting groups
  bool fog = false, blend = false;
  // While the draws are counted (CountingDraws): the pixels this thread
  // rasterised and wrote since its tile began, added to the totals at the
  // tile's end.
  bool counting = false;
  u64 rasterised = 0, written = 0;
  u32 groups = 0, lanes = 0;
  Group waiting[kGroups];
  // The covered lanes' offsets from their triangle's first pixel, which
  // the shading reads, apart from what it writes: a read of lanes next to
  // those a masked or whole-vector store just wrote would wait for that
  // store to reach the cache, triangle after triangle.
  alignas(64) f32 offsetX[kLanes], offsetY[kLanes];
  alignas(64) f32 s[kLanes], t[kLanes], distance[kLanes];
  alignas(64) u32 ras[kLanes], color[kLanes];

  // Makes way for groups of state st: those waiting of another state are
  // finished first.
  void Join(const PixelState& st, bool fogged, bool blended, GXEfb& efb) {
    if (groups != 0 && state == &st) return;
    Flush(efb);
    state = &st;
    fog = fogged;
    blend = blended;
  }
  bool Full() const { return groups == kGroups; }
  void Flush(GXEfb& efb) {
    if (groups != 0) Sample(efb);
  }
  void Sample(GXEfb& efb);  // GXRasterTile.cpp
};

// Whether the pixels of state st are sampled in the tile's batches: a
// bilinear map, a sampler for the lanes that gather, and the depth test (if
// any) before texturing.
[[gnu::always_inline]] inline bool SampledInBatches(const PixelState& st, const TileSamples& samples) {
  return samples.sampler != nullptr && st.tev != nullptr && st.tev->bilinearRepeat &&
         (!st.raster.zCompare || st.raster.zCompareBeforeTex);
}

static_assert(GXEfb::kHeight % kTileSize % 4 == 0 && kTileSize % 4 == 0, "groups of four rows stay within a tile");

// The sampler of the widest lanes (eight or sixteen) the processor has and
// the host allows, else null (GXRasterTile.cpp).
SampleLanesFn WideSampler();

// Each back end, and the batch samplers of the eight and sixteen lanes
// (their code runs only where the processor has those lanes).
const LaneBackEnd& Lanes4BackEnd();
#if defined(GX_X86_VECTORS)
const LaneBackEnd& Lanes8BackEnd();
SampleLanesFn Lanes8Sampler();
const LaneBackEnd& Lanes16BackEnd();
SampleLanesFn Lanes16Sampler();
#endif

}  // namespace GXRasterDetail
