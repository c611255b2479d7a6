// Drawing a busy tile: each run of its triangles with the back end of the
// lanes that suit it, as wide as the processor and the host allow.
#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/gx/GXRasterLanes.h"

namespace GXRasterDetail {

// Eight lanes when the processor has them, unless the host turned them off;
// sixteen likewise where eight are allowed.
// Without the x86 vector units there are only the four.
std::atomic<bool> gWideLanesAllowed{true};
std::atomic<bool> gWidestLanesAllowed{true};
std::atomic<bool> gOneLevelAllowed{true};
bool WideLanes() {
#if defined(GX_X86_VECTORS)
  static const bool supported = __builtin_cpu_supports("avx2");
#else
  constexpr bool supported = false;
#endif
  return supported && gWideLanesAllowed.load(std::memory_order_relaxed);
}
bool WidestLanes() {
#if defined(GX_X86_VECTORS)
  static const bool supported = GXTevHasAvx512();
#else
  constexpr bool supported = false;
#endif
  return supported && WideLanes() && gWidestLanesAllowed.load(std::memory_order_relaxed);
}

#if defined(GX_X86_VECTORS)
SampleLanesFn WideSampler() { return WidestLanes() ? Lanes16Sampler() : WideLanes() ? Lanes8Sampler() : nullptr; }
#endif

// Each drawing thread's batch of texels (too large for its stack).
thread_local TileSamples tSamples;

std::atomic<bool> gCountDraws{false};
std::atomic<u64> gCountedTriangles{0}, gCountedRasterised{0}, gCountedWritten{0};

void CountTriangles(u64 triangles) { gCountedTriangles.fetch_add(triangles, std::memory_order_relaxed); }

void CountPixels(u64 rasterised, u64 written) {
  gCountedRasterised.fetch_add(rasterised, std::memory_order_relaxed);
  gCountedWritten.fetch_add(written, std::memory_order_relaxed);
}

namespace {

// Whether `later` leaves nothing of `earlier` in the tile: it reaches all
// of the tile that `earlier` does and writes every colour bit and the depth
// that `earlier` writes.
bool ClearsOver(const RasterClear& later, const RasterClear& earlier, s32 tx0, s32 ty0, s32 tx1, s32 ty1) {
  const s32 x0 = std::max(earlier.x0, tx0), y0 = std::max(earlier.y0, ty0);
  const s32 x1 = std::min(earlier.x1, tx1), y1 = std::min(earlier.y1, ty1);
  return later.x0 <= x0 && later.y0 <= y0 && later.x1 >= x1 && later.y1 >= y1 && (later.keep & ~earlier.keep) == 0 &&
         (later.z || !earlier.z);
}

}  // namespace

void DrawTile(void* context, u32) {
  TileWork& w = *static_cast<TileWork*>(context);
  const u32 tile = w.tiles.Take(tThreadSlot);
  const s32 tx0 = static_cast<s32>(tile % kTilesX) * kTileSize;
  const s32 ty0 = static_cast<s32>(tile / kTilesX) * kTileSize;
  const s32 tx1 = std::min<s32>(tx0 + kTileSize, GXEfb::kWidth);
  const s32 ty1 = std::min<s32>(ty0 + kTileSize, GXEfb::kHeight);
  GXEfb& efb = GXHostGpuState().efb;
  // The tile's blocks of colour and depth are asked for all at once: read
  // as the first groups reach them, each block would come from memory one
  // after the other. A row of blocks of the tile is one run of cache lines.
  const u32 run = static_cast<u32>(tx1 - tx0) * GXEfb::kBlock;
  for (s32 y = ty0; y < ty1; y += GXEfb::kBlock) {
    const u32 offset = GXEfb::Offset(static_cast<u32>(tx0), static_cast<u32>(y));
    for (u32 i = 0; i < run; i += GXEfb::kBlockValues) {
      __builtin_prefetch(efb.DepthPlane() + offset + i, 1);
      __builtin_prefetch(efb.ColorPlane() + offset + i, 1);
    }
  }
  // Every lane count gives the same pixels: each triangle is drawn with the
  // groups that suit its shape, as far as the processor allows.
  TileSamples& samples = tSamples;
  samples.counting = CountingDraws();
  samples.rasterised = samples.written = 0;
#if defined(GX_X86_VECTORS)
  samples.backEnds[0] = &Lanes4BackEnd();
  samples.backEnds[1] = &Lanes8BackEnd();
  samples.backEnds[2] = &Lanes16BackEnd();
  samples.sampler = WideSampler();
#else
  samples.backEnds[0] = samples.backEnds[1] = samples.backEnds[2] = &Lanes4BackEnd();
  samples.sampler = nullptr;
#endif
  const u8 widest = WidestLanes() ? 2 : WideLanes() ? 1 : 0;
  samples.fogLanes = samples.backEnds[widest]->fogLanes;
  const auto rows = [widest](const Tri& t) { return std::min(t.groupRows, widest); };
  const bool oneLevel = gOneLevelAllowed.load(std::memory_order_relaxed);
  // The clears before batch `before`, in order, each after what the tile
  // drew before it. The tile draws nothing between the clears of one call
  // (`before` is its next batch), so a clear that a later one of them
  // clears over, wherever it reaches the tile, is skipped: a split screen
  // clears the whole screen, then each view.
  u32 nextClear = 0;
  const auto clearUpTo = [&](u32 before) {
    u32 end = nextClear;
    while (end < w.clears.size() && w.clears[end].before <= before) ++end;
    for (; nextClear < end; ++nextClear) {
      const RasterClear& c = w.clears[nextClear];
      if (c.x1 <= tx0 || c.x0 >= tx1 || c.y1 <= ty0 || c.y0 >= ty1) continue;
      bool covered = false;
      for (u32 later = nextClear + 1; later < end && !covered; ++later) {
        covered = ClearsOver(w.clears[later], c, tx0, ty0, tx1, ty1);
      }
      if (covered) continue;
      samples.Flush(efb);
      ClearTile(efb, c, tx0, ty0, tx1, ty1);
    }
  };
  for (const u32 b : w.tileBatches[tile]) {
    clearUpTo(b);
    const Batch& batch = *w.batches[b];
    const std::vector<u32>& bin = batch.bins[tile];
    // Runs of triangles drawn the same way go together.
    for (size_t i = 0, end = bin.size(); i < end;) {
      const Tri& first = batch.tris[bin[i]];
      const PixelState& st = w.states[first.state];
      // Bilinear texels sampled in batches by lanes that gather them shade
      // only the covered lanes, so the widest groups suit every shape; so do
      // untextured pixels with sixteen lanes, which draw thin triangles a
      // row at a time.
      const bool anyShape = SampledInBatches(st, samples) || (st.tev == nullptr && widest == 2);
      const u8 groupRows = anyShape ? widest : rows(first);
      size_t last = i + 1;
      while (last < end && batch.tris[bin[last]].state == first.state &&
             batch.tris[bin[last]].perspective == first.perspective &&
             (anyShape || rows(batch.tris[bin[last]]) == groupRows)) {
        ++last;
      }
      const int variant = (first.perspective ? 1 : 0) | (st.raster.fogType != GX_FOG_NONE ? 2 : 0) |
                          (st.raster.blendMode == GX_BM_BLEND ? 4 : 0) |
                          (st.tev == nullptr              ? kNoTexture
                           : st.tev->bilinearRepeat       ? kBilinearTexture
                           : st.tev->oneLevel && oneLevel ? kOneLevelTexture
                                                          : kGeneralTexture) *
                              8;
      samples.backEnds[groupRows]->draws[variant](batch, bin.data() + i, static_cast<u32>(last - i), st, efb, samples,
                                                  tx0, ty0, tx1, ty1);
      i = last;
    }
  }
  clearUpTo(~0u);
  samples.Flush(efb);
  if (samples.counting) CountPixels(samples.rasterised, samples.written);
}

void ClearTile(GXEfb& efb, const RasterClear& c, s32 x0, s32 y0, s32 x1, s32 y1) {
  constexpr u32 kB = GXEfb::kBlock;
  x0 = std::max(x0, c.x0);
  y0 = std::max(y0, c.y0);
  x1 = std::min(x1, c.x1);
  y1 = std::min(y1, c.y1);
  u32* const color = efb.ColorPlane();
  u32* const depth = efb.DepthPlane();
  // The values [at, at + n) of both planes.
  const auto clear = [&](u32 at, u32 n) {
    u32* __restrict p = color + at;
    if (c.keep == 0) {
      std::fill(p, p + n, c.set);
    } else if (c.keep != ~0u) {
      for (u32 i = 0; i < n; ++i) p[i] = (p[i] & c.keep) | c.set;
    }
    if (c.z) std::fill(depth + at, depth + at + n, c.depth);
  };
  for (u32 y = static_cast<u32>(y0); y < static_cast<u32>(y1);) {
    // A whole row of blocks: its whole blocks as one run, then the columns
    // of the blocks at either end line by line.
    const u32 left = (static_cast<u32>(x0) + kB - 1) / kB * kB, right = static_cast<u32>(x1) / kB * kB;
    if (y % kB == 0 && y + kB <= static_cast<u32>(y1) && left < right) {
      clear(GXEfb::Offset(left, y), (right - left) * kB);
      for (u32 k = 0; k < kB; ++k) {
        for (u32 x = static_cast<u32>(x0); x < left; ++x) clear(GXEfb::Offset(x, y + k), 1);
        for (u32 x = right; x < static_cast<u32>(x1); ++x) clear(GXEfb::Offset(x, y + k), 1);
      }
      y += kB;
      continue;
    }
    for (u32 x = static_cast<u32>(x0); x < static_cast<u32>(x1); ++x) clear(GXEfb::Offset(x, y), 1);
    ++y;
  }
}

void TileSamples::Sample(GXEfb& efb) {
  const GXTevProgram& p = *state->tev;
  sampler(p.maps[p.singleMap], p.kind == GXTevProgram::Kind::kModulate, lanes, s, t, ras, color);
  if (fog) fogLanes(*this, *state);
  // Each run of groups of one back end finished by it, in their order.
  for (u32 from = 0; from < groups;) {
    const u32 backEnd = waiting[from].backEnd;
    u32 to = from + 1;
    while (to < groups && waiting[to].backEnd == backEnd) ++to;
    backEnds[backEnd]->finish[blend ? 1 : 0](*this, from, to, *state, efb);
    from = to;
  }
  groups = 0;
  lanes = 0;
}

}  // namespace GXRasterDetail

using namespace GXRasterDetail;

void HostGXSetDrawCounting(bool on) { gCountDraws.store(on); }

HostGXDrawCounts HostGXGetDrawCounts() {
  return {gCountedTriangles.load(), gCountedRasterised.load(), gCountedWritten.load()};
}

void HostGXResetDrawCounts() {
  gCountedTriangles.store(0);
  gCountedRasterised.store(0);
  gCountedWritten.store(0);
}

void HostGXSetRasterAvx2(bool allowed) { gWideLanesAllowed.store(allowed); }
bool HostGXRasterAvx2() { return WideLanes(); }
void HostGXSetRasterAvx512(bool allowed) { gWidestLanesAllowed.store(allowed); }
void HostGXSetRasterOneLevel(bool allowed) { gOneLevelAllowed.store(allowed); }
bool HostGXRasterAvx512() { return WidestLanes(); }
