// The scheduler: the primitives' set-up runs (large ones split among the
// drawing threads, small ones gathered), which thread takes each run and
// each tile first (the owner of the lines they reach), and the flush, which
// sets everything up and then draws the busy tiles.
#include <algorithm>
#include <vector>

#include "platform/gx/GXPoll.h"
#include "platform/gx/GXRasterInternal.h"

namespace GXRasterDetail {

std::vector<SetupRun>& SetupRuns() {
  static std::vector<SetupRun> runs;
  return runs;
}

namespace {

void SetupOneRun(void*, u32 index) {
  Raster& ras = R();
  const SetupRun& r = SetupRuns()[index];
  Batch& batch = ras.Fill(r.batch);
  for (u32 i = r.first; i < r.last; ++i) SetupPrimitive(batch, ras.primitives[i], r.run, r.runs);
}

}  // namespace

// Gives the primitives sent since the last call their set-up runs, each with
// the next batch: large primitives split so that the drawing threads share
// them, smaller ones gathered. The runs are set up at the flush.
void PlanSetup() {
  Raster& ras = R();
  std::vector<SetupRun>& runs = SetupRuns();
  const u32 threads = HostGXRasterThreads();
  // Lines are set up whole.
  const auto large = [&](const Primitive& p) {
    return threads > 1 && !IsLines(p.kind) && Triangles(p) >= kParallelTriangles;
  };
  const u32 count = static_cast<u32>(ras.primitives.size());
  const u32 firstRun = static_cast<u32>(runs.size());
  for (u32 i = ras.planned; i < count;) {
    const Primitive& p = ras.primitives[i];
    if (large(p)) {
      const u32 n = std::min(threads * 2, Triangles(p) / kRunTriangles);
      for (u32 r = 0; r < n; ++r) runs.push_back({i, i + 1, r, n, 0});
      ++i;
      continue;
    }
    u32 last = i + 1, weight = Weight(p);
    while (last < count && !large(ras.primitives[last]) &&
           (threads <= 1 || weight + Weight(ras.primitives[last]) <= kRunTriangles)) {
      weight += Weight(ras.primitives[last]);
      ++last;
    }
    runs.push_back({i, last, 0, 1, 0});
    i = last;
  }
  ras.planned = count;
  const u32 firstBatch = ras.batchCount;
  ras.Reserve(firstBatch + static_cast<u32>(runs.size()) - firstRun);
  for (u32 r = firstRun; r < runs.size(); ++r) runs[r].batch = firstBatch + (r - firstRun);
}

namespace {

// The drawing thread that should take run `run` of `runs` of work for the
// primitive: the owner of the pixels its scissor box holds; the owner of most
// of them (two thirds or more); else the runs spread over the owners in
// order.
u32 RunOwner(const Setup& su, u32 run, u32 runs, u32 threads) {
  const PixelState& st = R().states[su.state];
  const OwnerGrid g = Owners(threads);
  const s32 x0 = std::max(st.sx0, 0), y0 = std::max(st.sy0, 0);
  const s32 x1 = std::max(st.sx1, x0 + 1), y1 = std::max(st.sy1, y0 + 1);
  const u32 tx0 = static_cast<u32>(x0) / kTileSize, tx1 = static_cast<u32>(x1 - 1) / kTileSize;
  const u32 ty0 = static_cast<u32>(y0) / kTileSize, ty1 = static_cast<u32>(y1 - 1) / kTileSize;
  const u32 r0 = OwnerRow(g, ty0), r1 = OwnerRow(g, ty1), c0 = OwnerColumn(g, tx0), c1 = OwnerColumn(g, tx1);
  // The box's lines in each owner row and columns in each owner column.
  const auto share = [](u32 t0, u32 t1, s32 lo, s32 hi, u32 first, auto owner, u32* out) {
    for (u32 t = t0; t <= t1; ++t) {
      const s32 a = std::max(lo, static_cast<s32>(t) * kTileSize),
                b = std::min(hi, static_cast<s32>(t + 1) * kTileSize);
      out[owner(t) - first] += static_cast<u32>(std::max(b - a, 0));
    }
  };
  u32 lines[kTilesY] = {}, columns[kTilesX] = {};
  if (r1 - r0 < static_cast<u32>(kTilesY) && c1 - c0 < static_cast<u32>(kTilesX)) {
    share(
        ty0, ty1, y0, y1, r0, [&g](u32 t) { return OwnerRow(g, t); }, lines);
    share(
        tx0, tx1, x0, x1, c0, [&g](u32 t) { return OwnerColumn(g, t); }, columns);
    u64 total = 0, most = 0;
    u32 best = 0;
    for (u32 r = r0; r <= r1; ++r) {
      for (u32 c = c0; c <= c1; ++c) {
        const u64 area = u64{lines[r - r0]} * columns[c - c0];
        total += area;
        if (area > most) most = area, best = r * g.cols + c;
      }
    }
    if (3 * most >= 2 * total) return best;
  }
  const u32 across = c1 - c0 + 1;
  const u32 k = static_cast<u32>(u64{across * (r1 - r0 + 1)} * run / runs);
  return (r0 + k / across) * g.cols + c0 + k % across;
}

// One item of the flush's work: a deferred vertex run, or a set-up run.
void RunFlushItem(void*, u32) {
  Raster& ras = R();
  const u32 item = ras.work.Take(tThreadSlot);
  const u32 vertexRuns = static_cast<u32>(ras.flushRuns.size());
  if (item < vertexRuns) {
    const Raster::DeferredRun& d = ras.deferred[ras.flushRuns[item]];
    d.job(d.context, d.run);
  } else {
    SetupOneRun(nullptr, item - vertexRuns);
  }
}

std::atomic<bool> gAlwaysEarly{false};

// Takes and runs the next run of thread slot q's queue, if one is there.
bool TakeStreamRun(u32 q) {
  Raster::Stream& st = R().stream;
  Raster::Stream::Queue& queue = st.queues[q];
  u32 n = queue.next.load(std::memory_order_relaxed);
  do {
    if (n >= queue.published.load(std::memory_order_acquire)) return false;
  } while (!queue.next.compare_exchange_weak(n, n + 1, std::memory_order_relaxed));
  const Raster::DeferredRun& d = st.runs[queue.items[n]];
  d.job(d.context, d.run);
  return true;
}

// Takes a run of any thread's (the stream closed), if one is left.
bool TakeAnyStreamRun() {
  Raster::Stream& st = R().stream;
  for (u32 q = 0; q < st.slots; ++q) {
    if (TakeStreamRun((tThreadSlot + q) % st.slots)) return true;
  }
  return false;
}

// A worker's part of the stream: its own runs as they come (and the
// processor's, which is busy with the commands), and once the stream is
// closed whatever is left. Between runs it polls for a little while (as
// the process's polling waits allow: GXPoll.h), then sleeps until the next
// publication.
void StreamWorker(void*, u32) {
  Raster::Stream& st = R().stream;
  constexpr u32 kPollMicros = 40;
  const u32 own = tThreadSlot < st.slots ? tThreadSlot : 0;
  for (;;) {
    const u32 signal = st.signal.load(std::memory_order_acquire);
    if (TakeStreamRun(own) || TakeStreamRun(0)) continue;
    if (st.closed.load(std::memory_order_acquire)) {
      while (TakeAnyStreamRun()) {
      }
      return;
    }
    if (!GXPoll::PollFor(kPollMicros, [&] { return st.signal.load(std::memory_order_acquire) != signal; })) {
      st.signal.wait(signal, std::memory_order_acquire);
    }
  }
}

void Signal(Raster::Stream& st) {
  st.signal.fetch_add(1, std::memory_order_release);
  st.signal.notify_all();
}

// Hands the runs deferred since the last call to the stream (opening it for
// the frame's first), where it has room.
void StreamRuns() {
  Raster& ras = R();
  Raster::Stream& st = ras.stream;
  const u32 threads = HostGXRasterThreads();
  if (threads <= 1) return;
  if (!st.open) {
    if (st.capacity < st.wanted || st.capacity == 0 || st.slots != threads) {
      st.capacity = std::max({st.wanted, st.capacity, 256u});
      st.slots = threads;
      st.runs = std::make_unique<Raster::DeferredRun[]>(st.capacity);
      st.sources = std::make_unique<u32[]>(st.capacity);
      st.queues = std::make_unique<Raster::Stream::Queue[]>(threads);
      for (u32 q = 0; q < threads; ++q) st.queues[q].items = std::make_unique<u32[]>(st.capacity);
    }
    for (u32 q = 0; q < st.slots; ++q) {
      st.queues[q].published.store(0, std::memory_order_relaxed);
      st.queues[q].next.store(0, std::memory_order_relaxed);
    }
    st.used = 0;
    st.wanted = 0;
    st.closed.store(false, std::memory_order_relaxed);
    // The workers take part before the flush only where a core is left over
    // for the writer: else, polling or woken for each primitive, they would
    // take the writer's and the processor's time. Nor while they draw the
    // tiles of the last flush, which the pool's job would have to end.
    static const u32 cores = HostGXAffinityCores();
    st.early = (threads < cores || gAlwaysEarly.load(std::memory_order_relaxed)) && ras.drawing == nullptr;
    st.open = true;
    if (st.early) PostToWorkers(st.slots - 1, &StreamWorker, nullptr);
  }
  bool any = false;
  for (; st.from < ras.deferred.size(); ++st.from) {
    Raster::DeferredRun& d = ras.deferred[st.from];
    ++st.wanted;
    if (st.used == st.capacity) continue;
    d.streamed = true;
    Raster::Stream::Queue& queue = st.queues[std::min(d.owner, st.slots - 1)];
    const u32 n = queue.published.load(std::memory_order_relaxed);
    st.runs[st.used] = d;
    st.sources[st.used] = st.from;
    queue.items[n] = st.used++;
    queue.published.store(n + 1, std::memory_order_release);
    any = true;
  }
  if (any && st.early) Signal(st);
}

}  // namespace

void EndStream(bool run) {
  Raster& ras = R();
  Raster::Stream& st = ras.stream;
  if (!st.open) return;
  st.open = false;
  if (!st.early) {
    // Only the processor has taken runs: those it has not go back to the
    // flush's job, with the other primitives' set-up.
    for (u32 q = 0; q < st.slots; ++q) {
      Raster::Stream::Queue& queue = st.queues[q];
      const u32 published = queue.published.load(std::memory_order_relaxed);
      for (u32 n = queue.next.load(std::memory_order_relaxed); n < published; ++n) {
        ras.deferred[st.sources[queue.items[n]]].streamed = false;
      }
    }
    return;
  }
  if (!run) {
    // Every queue taken to its end: no run not yet begun begins.
    for (u32 q = 0; q < st.slots; ++q) {
      st.queues[q].next.store(st.queues[q].published.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
  }
  st.closed.store(true, std::memory_order_release);
  Signal(st);
  while (run && (TakeStreamRun(0) || TakeAnyStreamRun())) {
  }
  FinishPosted();
}

}  // namespace GXRasterDetail

using namespace GXRasterDetail;

void GXRasterDeferRuns(u32 primitive, u32 runs, void (*job)(void*, u32), void* context) {
  Raster& ras = R();
  const u32 threads = HostGXRasterThreads();
  for (u32 run = 0; run < runs; ++run) {
    const u32 owner = RunOwner(ras.runPrimitives[primitive].setup, run, runs, threads);
    ras.deferred.push_back({owner, run, job, context, false});
  }
  StreamRuns();
}

void HostGXSetRasterEarlyRuns(bool always) { gAlwaysEarly.store(always); }

namespace {

// How long the processor may wait for workers still drawing the tiles of the
// last flush once none is left (a tile's drawing, at most), and how many of
// the next clears then keep their tiles for the frame's end.
constexpr u32 kLateWorkerMicros = 250;
constexpr u32 kDrawInPlaceClears = 32;

// Hands the batches and the tiles' work of a flush back (the tiles drawn).
void ReleaseTileWork(TileWork& w) {
  Raster& ras = R();
  ras.ReleaseBatches(w.batches, w.batchCount);
  w.batches.clear();
  w.batchCount = 0;
  for (const u32 tile : w.busyTiles) w.tileBatches[tile].clear();
  w.busyTiles.clear();
  w.states.clear();
  w.programs.clear();
  w.clears.clear();
}

// A flush that leaves its tiles behind draws no tile that only clears: the
// clears that reach such tiles go first among the next flush's, cut to
// those tiles (the runs of them along each row of tiles), and in their
// order. Each still clears its tiles before anything drawn there after it,
// and whatever reads the frame buffer flushes first; but where a later
// clear covers one (a split screen clears the whole screen, then each view,
// each view's clear coming with the flush of the view before), the tile is
// cleared once instead of once per flush.
void CarryClears(const TileWork& w) {
  Raster& ras = R();  // its clears went to the tiles' work
  for (const RasterClear& c : w.clears) {
    const s32 tx1 = (c.x1 - 1) / kTileSize;
    for (s32 ty = c.y0 / kTileSize; ty <= (c.y1 - 1) / kTileSize; ++ty) {
      const auto onlyClears = [&](s32 tx) { return w.tileBatches[ty * kTilesX + tx].empty(); };
      for (s32 tx = c.x0 / kTileSize; tx <= tx1; ++tx) {
        if (!onlyClears(tx)) continue;
        s32 end = tx + 1;
        while (end <= tx1 && onlyClears(end)) ++end;
        RasterClear k = c;
        k.before = 0;
        k.x0 = std::max(c.x0, tx * kTileSize);
        k.x1 = std::min(c.x1, end * kTileSize);
        k.y0 = std::max(c.y0, ty * kTileSize);
        k.y1 = std::min(c.y1, (ty + 1) * kTileSize);
        ras.clears.push_back(k);
        tx = end;
      }
    }
  }
}

// Sets up everything sent so far, then draws the busy tiles; `behind`:
// where there are several drawing threads, the tiles are left to them and
// the processor goes on (they are done by the next flush, or whatever
// needs the pool or the frame buffer, which all flush first).
void Flush(bool behind) {
  Raster& ras = R();
  // The deferred vertex runs (each setting up its triangles) and the set-up
  // runs of the other primitives, each into batches of its own, the batches
  // in submission order; each run goes first to the thread that draws the
  // lines its primitive may reach, which so finds the triangles in its own
  // cache when it draws them. While the last flush's tiles are still being
  // drawn, the processor sets up runs alone, one at a time, until none of
  // those tiles is left to begin; it then helps with them, and the runs
  // left are one job of all the threads. (A job of all the threads would
  // wait for the tiles first: the workers stood idle while it opened, the
  // processor while they finished their last tiles.)
  EndStream();
  PlanSetup();
  std::vector<SetupRun>& runs = SetupRuns();
  const u32 threads = HostGXRasterThreads();
  ras.flushRuns.clear();
  for (u32 i = 0; i < ras.deferred.size(); ++i) {
    if (ras.deferred[i].streamed) continue;
    ras.flushRuns.push_back(i);
  }
  const u32 vertexRuns = static_cast<u32>(ras.flushRuns.size());
  const u32 items = vertexRuns + static_cast<u32>(runs.size());
  if (items > 0) {
    ras.work.Start(threads);
    for (u32 i = 0; i < vertexRuns; ++i) {
      ras.work.lists[std::min(ras.deferred[ras.flushRuns[i]].owner, threads - 1)].push_back(i);
    }
    for (u32 r = 0; r < runs.size(); ++r) {
      const SetupRun& run = runs[r];
      const u32 owner = RunOwner(ras.primitives[run.first].setup, run.run, run.runs, threads);
      ras.work.lists[owner].push_back(vertexRuns + r);
    }
  }
  u32 left = items;
  for (; left > 0 && PostedLeft(&DrawTile); --left) RunFlushItem(nullptr, 0);
  EndDrawing();
  if (left > 0) GXRasterParallel(left, &RunFlushItem, nullptr);
  runs.clear();
  ras.EndRuns();

  // The tiles' work takes the batches, the pixel states and programs and the
  // clears; the state in force stays for the primitives that continue after
  // the flush, and its program.
  TileWork& w = ras.tileWork[ras.nextTileWork];
  ras.nextTileWork ^= 1;
  std::swap(w.batches, ras.batches);
  w.batchCount = ras.batchCount;
  ras.batchCount = 0;
  std::swap(w.states, ras.states);
  if (!w.states.empty()) ras.states.push_back(w.states.back());
  ras.current.state = 0;
  std::swap(w.programs, ras.programs);
  if (!w.programs.empty()) ras.programs.push_back(w.programs.back());
  std::swap(w.clears, ras.clears);
  ras.primitives.clear();
  ras.planned = 0;
  ras.storageUsed = 0;

  // Each tile goes first to the thread that owns it; tiles with the
  // most triangles first, so that the threads finish together. A thread out
  // of tiles takes others'.
  u32 load[kTiles] = {};
  for (u32 b = 0; b < w.batchCount; ++b) {
    if (w.batches[b] == nullptr) continue;
    const Batch& batch = *w.batches[b];
    for (const u32 tile : batch.usedTiles) {
      load[tile] += static_cast<u32>(batch.bins[tile].size());
      w.tileBatches[tile].push_back(b);
    }
  }
  if (behind) {
    CarryClears(w);
  } else {
    for (const RasterClear& c : w.clears) {
      for (s32 ty = c.y0 / kTileSize; ty <= (c.y1 - 1) / kTileSize; ++ty) {
        for (s32 tx = c.x0 / kTileSize; tx <= (c.x1 - 1) / kTileSize; ++tx) load[ty * kTilesX + tx] += 1;
      }
    }
  }
  for (u32 tile = 0; tile < static_cast<u32>(kTiles); ++tile) {
    if (load[tile] != 0) w.busyTiles.push_back(tile);
  }
  std::stable_sort(w.busyTiles.begin(), w.busyTiles.end(), [&](u32 a, u32 b) { return load[a] > load[b]; });
  w.tiles.Start(threads);
  for (const u32 tile : w.busyTiles) {
    w.tiles.lists[PixelOwner((tile % kTilesX) * kTileSize, (tile / kTilesX) * kTileSize, threads)].push_back(tile);
  }
  const u32 busy = static_cast<u32>(w.busyTiles.size());
  if (behind && busy != 0) {
    // Left to the workers, unless there is only one thread for them: then
    // drawn here.
    if (PostOwned(busy, &DrawTile, &w)) {
      ras.drawing = &w;
      return;
    }
  } else if (busy != 0) {
    GXRasterParallel(busy, &DrawTile, &w);
  }
  ReleaseTileWork(w);
}

}  // namespace

namespace GXRasterDetail {
void EndDrawing() {
  Raster& ras = R();
  if (ras.drawing == nullptr) return;
  // A worker that took a tile and was then taken off its core holds the
  // processor here until it runs again: where that happens (other work
  // holds the cores) the next clears leave nothing behind, and the frame is
  // drawn at its end in one job, which the processor finishes itself if
  // workers are late for it.
  if (FinishPosted(&DrawTile) > kLateWorkerMicros) ras.drawInPlace = kDrawInPlaceClears;
  ReleaseTileWork(*ras.drawing);
  ras.drawing = nullptr;
}

}  // namespace GXRasterDetail

void GXRasterFlush() { Flush(false); }

void GXRasterFlushAtStop(void (*announce)()) {
  // Drawn here, in one job, where workers were late for the last tiles left
  // behind (see EndDrawing).
  const bool behind = HostGXRasterThreads() > 1 && R().drawInPlace == 0;
  if (!behind) announce();
  Flush(behind);
  if (behind) announce();
}

void GXRasterClear(const GXRect& rect) {
  Raster& ras = R();
  const GXGpuState& s = GXHostGpuState();
  RasterClear c;
  const u32 left = std::min(rect.left, GXEfb::kWidth), top = std::min(rect.top, GXEfb::kHeight);
  c.x0 = static_cast<s32>(left);
  c.y0 = static_cast<s32>(top);
  c.x1 = static_cast<s32>(left + std::min(rect.width, GXEfb::kWidth - left));
  c.y1 = static_cast<s32>(top + std::min(rect.height, GXEfb::kHeight - top));
  const GXColor& color = s.copy.clearColor;
  const u32 mask = (s.raster.colorUpdate ? 0x00FFFFFFu : 0u) | (s.raster.alphaUpdate ? 0xFF000000u : 0u);
  c.keep = ~mask;
  c.set = s.efb.StoredColor(GXPackRGBA(color.r, color.g, color.b, color.a)) & mask;
  c.depth = s.efb.StoredDepth(s.copy.clearDepth);
  c.z = s.raster.zUpdate;
  if (c.x1 <= c.x0 || c.y1 <= c.y0 || (mask == 0 && !c.z)) return;
  // A clear after primitives (a split screen's next view): those are drawn
  // behind the processor while it goes on, unless workers were late for the
  // last such tiles (EndDrawing).
  if (HostGXRasterThreads() > 1 && (!ras.primitives.empty() || !ras.runPrimitives.empty())) {
    if (ras.drawInPlace == 0) {
      Flush(true);
    } else {
      --ras.drawInPlace;
    }
  }
  // After the primitives sent before it, whose batches come first; those
  // sent after it fill the batches after its own (the one thread's
  // primitives fill the last batch there is).
  PlanSetup();
  c.before = ras.batchCount;
  ras.Reserve(c.before + 1);
  ras.clears.push_back(c);
}

bool GXHostDrawAhead() {
  // Commands keep coming while the processor works: one piece at a time,
  // the tiles drawn behind it, else its own deferred runs.
  Raster& ras = R();
  return (ras.drawing != nullptr && HelpPosted(&DrawTile)) || (ras.stream.open && TakeStreamRun(0));
}
