// What the rasteriser's files share (GXRaster.h is the public side):
//   GXRaster.cpp          the front door: primitives in, flush and reset
//   GXRasterThreads.cpp   the drawing threads, their pool and the thread count
//   GXRasterSchedule.cpp  the scheduler: set-up runs, who takes which work,
//                         the flush (set-up, then tiles)
//   GXRasterSetup.cpp     triangle and line set-up, clipping
//   GXRasterSetupAvx512.cpp  the set-up with AVX-512, sixteen triangles to
//                         a vector
//   GXRasterTile.cpp      drawing a tile with the lanes the processor allows
//   GXRasterLanes4/8/16.cpp  the pixel back ends (GXRasterLanes.h), each the
//                         pixel pipeline of GXRasterPixels.inc for its lanes
// The set-up records, batches and bins live in the one Raster (R()); the
// drawing threads work on it through the jobs the scheduler hands out.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/gx/GXRaster.h"
#include "platform/gx/GXTev.h"

#if defined(GX_X86_VECTORS)
#include <immintrin.h>
#endif

namespace GXRasterDetail {

constexpr s32 kSubBits = 4;  // sub-pixel precision of vertex positions
constexpr s32 kSub = 1 << kSubBits;
constexpr s32 kTileSize = 32;
constexpr s32 kTilesX = (GXEfb::kWidth + kTileSize - 1) / kTileSize;
constexpr s32 kTilesY = (GXEfb::kHeight + kTileSize - 1) / kTileSize;
constexpr s32 kTiles = kTilesX * kTilesY;
constexpr f32 kGuardLimit = 8192.0f;  // screen coordinates stay within +-this after clipping
constexpr f32 kDepthMax = static_cast<f32>(GX_MAX_DEPTH);
// Primitives with at least this many triangles are set up by the drawing
// threads, in runs of at least kRunTriangles.
constexpr u32 kParallelTriangles = 256;
constexpr u32 kRunTriangles = 128;
// With one drawing thread, primitives are set up in runs of about
// kSingleThreadRun triangles and drawn once kSingleThreadBatch are waiting,
// while their set-up records are still in the cache.
constexpr u32 kSingleThreadRun = 1024;
constexpr u32 kSingleThreadBatch = 2048;

// What the pixels of a primitive need of the processor's state.
struct PixelState {
  GXRasterState raster;
  GXPixelFmt format;
  GXProjectionType projection;
  f32 p4, p5;               // projection depth terms
  f32 zScale, zOffset;      // window depth = ndc depth x scale + offset
  s32 sx0, sy0, sx1, sy1;   // scissor within the frame buffer, end exclusive
  const GXTevProgram* tev;  // null: the pixel is the rasterised colour
  u32 texMask;              // texture coordinates the stages read
};

using ScreenVertex = GXRasterVertex::Screen;
constexpr int kAttrs = 6;

// The edge functions of a triangle in 64 bits: at pixel (x, y),
// a x + b y + c >= 0 inside.
struct WideEdges {
  s64 a[3], b[3], c[3];
  f64 inverseA[3];  // 1 / a (0 where a is 0)
};

struct Tri {
  s32 minX, minY, maxX, maxY;
  // Small triangles: the edge functions stay within 32 bits over the box
  // widened to whole groups of pixels, ax0 to the group holding maxX; ec is
  // their value at (ax0, minY). Others keep them in the batch's wideEdges.
  bool small;
  s32 ax0;
  s32 ea[3], eb[3], ec[3];
  u32 wide;                                  // in the batch's wideEdges (triangles that are not small)
  f32 base[kAttrs], dx[kAttrs], dy[kAttrs];  // attribute planes from the pixel (minX, minY)
  u32 state;
  u32 tex;  // texture coordinate planes (textured states), in the batch's texPlanes
  bool perspective;
  // The pixel groups that cover it with the least work: 0 four lanes (one
  // row), 1 eight (two rows), 2 sixteen (four rows); narrower where the
  // processor or the host allows no more.
  u8 groupRows;
  f32 flatW;  // w of a triangle whose w is the same at every corner
};

// Makes elements added without a value default-initialised: a set-up
// triangle writes every field it reads, so zero-filling it first is waste.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Values appended in runs whose length the caller knows, left unset until
// it writes them: appending is one comparison, with no per-element work.
template <typename T>
class AppendArray {
 public:
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  u32 size() const { return size_; }
  void clear() { size_ = 0; }
  // n more values at the end, returned.
  T* Append(u32 n) {
    if (capacity_ - size_ < n) Grow(n);
    T* const added = data_.get() + size_;
    size_ += n;
    return added;
  }

 private:
  void Grow(u32 n) {
    const u32 capacity = std::max({capacity_ * 2, size_ + n, 1024u});
    std::unique_ptr<T[]> data(new T[capacity]);
    if (size_ != 0) std::memcpy(data.get(), data_.get(), size_ * sizeof(T));
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<T[]> data_;
  u32 size_ = 0, capacity_ = 0;
};

// Triangles set up in submission order by one thread: a run of a large
// primitive's triangles, or of consecutive smaller primitives.
struct Batch {
  std::vector<Tri, UninitialisedAllocator<Tri>> tris;
  AppendArray<f32> texPlanes;
  std::vector<WideEdges> wideEdges;  // GX_TEX_PLANE_VALUES per coordinate of textured triangles
  std::vector<u32> bins[kTiles];
  std::vector<u32> usedTiles;  // tiles whose bin is not empty
  u32 owner = 0;               // the thread slot that fills it

  void Clear() {
    for (const u32 tile : usedTiles) bins[tile].clear();
    usedTiles.clear();
    tris.clear();
    texPlanes.clear();
    wideEdges.clear();
  }
};

// A clear of a rectangle of the frame buffer (GXRasterClear), done in each
// tile it reaches before that tile's triangles of batch `before` on.
struct RasterClear {
  u32 before;
  s32 x0, y0, x1, y1;  // end exclusive
  u32 keep, set;       // colour becomes colour & keep | set
  u32 depth;
  bool z;  // depth becomes `depth`
};

// How a primitive's vertices map to the screen, which faces it culls and
// its pixel state, as they stood when it was sent.
struct Setup {
  f32 sx = 320, cx = 320, sy = -240, cy = 240;
  f32 guardX = 1, guardY = 1;
  f32 zScale = 0, zOffset = 0;  // the state's window depth mapping
  u32 texMask = 0;              // the state's texture coordinates
  f32 lineWidth = 1;
  GXCullMode cull = GX_CULL_NONE;
  u32 state = 0;  // in Raster::states
};

// Processed vertices of a primitive, kept until it has been drawn.
struct VertexStorage {
  std::vector<GXRasterVertex> vertices;
  std::vector<u32> order;
};

// A primitive waiting for its triangles to be set up.
struct Primitive {
  u32 kind, count;
  const GXRasterVertex* vertices;
  const u32* order;
  Setup setup;
};

// Work items of one job, each listed under the drawing thread that should
// take it; a thread out of its own takes the next of the thread with most
// left. Every item is taken exactly once.
struct OwnedItems {
  std::vector<u32> lists[kHostGXMaxRasterThreads];
  struct alignas(64) TakenCount {  // a cache line each: every thread counts its own
    std::atomic<u32> n{0};
  };
  TakenCount taken[kHostGXMaxRasterThreads];
  u32 slots = 0;

  void Start(u32 threads) {
    slots = threads;
    for (u32 slot = 0; slot < slots; ++slot) {
      lists[slot].clear();
      taken[slot].n.store(0, std::memory_order_relaxed);
    }
  }
  // Called once per item listed, each call on some drawing thread.
  u32 Take(u32 slot) {
    if (slot < slots) {
      const u32 k = taken[slot].n.fetch_add(1, std::memory_order_relaxed);
      if (k < lists[slot].size()) return lists[slot][k];
    }
    // As many calls as items: one is always left.
    for (;;) {
      u32 best = 0, most = 0;
      for (u32 s = 0; s < slots; ++s) {
        const u32 n = taken[s].n.load(std::memory_order_relaxed);
        const u32 size = static_cast<u32>(lists[s].size());
        if (n < size && size - n > most) {
          most = size - n;
          best = s;
        }
      }
      if (most == 0) continue;
      const u32 k = taken[best].n.fetch_add(1, std::memory_order_relaxed);
      if (k < lists[best].size()) return lists[best][k];
    }
  }
};

// How the frame's tiles are shared among `threads` drawing threads: in as
// many blocks, `cols` across (two for an even count from four on, so that
// the quarters of a four-way split screen are a thread's each) and `rows`
// down. Each block's tiles are drawn by its owner, and the lines of each
// row of blocks copied and cleared by the row's owners, so a frame's colour
// and depth stay in their caches from clear to drawing to copy.
struct OwnerGrid {
  u32 cols, rows;
};
inline OwnerGrid Owners(u32 threads) {
  return threads >= 4 && threads % 2 == 0 ? OwnerGrid{2, threads / 2} : OwnerGrid{1, threads};
}

// The block column holding tile column tx, and the block row holding tile
// row ty.
inline u32 OwnerColumn(const OwnerGrid& g, u32 tx) { return std::min<u32>(tx, kTilesX - 1) * g.cols / kTilesX; }
inline u32 OwnerRow(const OwnerGrid& g, u32 ty) { return std::min<u32>(ty, kTilesY - 1) * g.rows / kTilesY; }

// The drawing thread that owns frame buffer pixel (x, y).
inline u32 PixelOwner(u32 x, u32 y, u32 threads) {
  const OwnerGrid g = Owners(threads);
  return OwnerRow(g, y / kTileSize) * g.cols + OwnerColumn(g, x / kTileSize);
}

// The pool's posted job (GXRasterThreads.cpp): job(context, i) for every i
// below total handed to as many workers (whatever the thread count), the
// caller going on at once; the next GXRasterParallel or FinishPosted takes
// what they have not begun and waits for the rest.
void PostToWorkers(u32 total, void (*job)(void*, u32), void* context);
void FinishPosted();

// With several drawing threads the workers may run the deferred vertex runs
// while the processor goes on with the commands (the stream,
// GXRasterSchedule.cpp). What those runs read (the pixel states, the
// primitives set up by runs and their batches) stays in place until they
// end, and the pool runs no other job meanwhile: whatever would move or
// drop it, or needs the pool, ends the stream first. Where the workers took
// part, that runs what is left (or with `run` false drops what has not
// begun) and waits for the rest; else the runs the processor has not taken
// go back to the flush's job.
void EndStream(bool run = true);

// Appends to a vector the early runs read: finishing them first where it
// must move.
template <typename T>
void AppendShared(std::vector<T>& to, const T& value) {
  if (to.size() == to.capacity()) EndStream();
  to.push_back(value);
}

// What the tiles of a flush are drawn from (DrawTile's context), taken out
// of the Raster at the flush: the processor may go on with the primitives
// that follow while they are drawn.
struct TileWork {
  std::vector<Batch*> batches;  // in submission order (null: never filled)
  u32 batchCount = 0;
  std::vector<PixelState> states;
  std::vector<std::shared_ptr<const GXTevProgram>> programs;
  std::vector<RasterClear> clears;       // in order
  std::vector<u32> tileBatches[kTiles];  // the batches with triangles in each tile, in order
  std::vector<u32> busyTiles;
  // The busy tiles by the thread that owns their lines (most triangles first).
  OwnedItems tiles;
};

struct Raster {
  std::vector<PixelState> states;
  std::vector<Primitive> primitives;  // since the last flush, in submission order
  u32 planned = 0;                    // primitives whose set-up runs have their batches
  // Large primitives set up by the runs that process their vertices, since
  // the last flush, and the first of each one's batches.
  std::vector<Primitive> runPrimitives;
  std::vector<u32> runBatches;
  // Vertex runs deferred (GXRasterDeferRuns), each with the thread that
  // should take it (the owner of the tiles it fills, which so finds the
  // triangles in its own cache when it draws them). With several drawing
  // threads they are handed out as they come, through the stream: the
  // processor takes its own while it waits for commands (GXHostDrawAhead),
  // and where a core is to spare (`early`) each worker takes its own (and
  // the processor's) while the processor goes on with the commands; once
  // the flush closes such a stream, a thread out of runs takes others'. The
  // stream holds a fixed number of runs (more the next time where a frame
  // had more); those that find it full, and all with one thread, are left
  // for the flush. The flush's work: the runs left (with those of a stream
  // the workers took no part in), then the set-up runs, each under its
  // owner.
  struct DeferredRun {
    u32 owner, run;
    void (*job)(void*, u32);
    void* context;
    bool streamed;  // handed to the stream
  };
  std::vector<DeferredRun> deferred;
  std::vector<u32> flushRuns;  // the deferred runs the flush runs
  struct Stream {
    // A thread's runs: items [0, published) are there to take, [0, next)
    // taken (by its thread, or once closed by any).
    struct alignas(64) Queue {
      std::atomic<u32> published{0};
      alignas(64) std::atomic<u32> next{0};
      std::unique_ptr<u32[]> items;  // in `runs`
    };
    std::unique_ptr<DeferredRun[]> runs;
    std::unique_ptr<u32[]> sources;   // of `runs`, in `deferred`
    std::unique_ptr<Queue[]> queues;  // by thread slot
    u32 slots = 0, capacity = 0;      // of the queues and of `runs`
    u32 used = 0;                     // of `runs`
    u32 wanted = 0;                   // the runs the last stream would have held
    u32 from = 0;                     // the first deferred run not offered to it yet
    bool open = false;
    bool early = false;  // the workers take runs before the flush
    // Moves on at each publication and at the close; what waiting workers
    // sleep on.
    alignas(64) std::atomic<u32> signal{0};
    std::atomic<bool> closed{false};
  } stream;
  OwnedItems work;
  u32 flushes = 0;                                      // flushes and resets
  std::vector<std::unique_ptr<VertexStorage>> storage;  // kept for reuse
  u32 storageUsed = 0;
  // Batches in submission order, each filled by one thread from batches of
  // its own (null until filled): a thread keeps writing to memory its own
  // cache holds, whichever runs it takes.
  std::vector<Batch*> batches;
  u32 batchCount = 0;  // in use
  std::vector<std::unique_ptr<Batch>> ownedBatches;
  std::vector<Batch*> freeBatches[kHostGXMaxRasterThreads];   // by thread slot
  std::mutex batchMutex;                                      // for ownedBatches
  std::vector<RasterClear> clears;                            // in order
  std::vector<std::shared_ptr<const GXTevProgram>> programs;  // the textured states' programs
  Setup current;                                              // for the primitives that follow
  // The tiles of the last two flushes: a flush's tiles may still be drawn
  // (`drawing`) while the processor goes on with the next primitives.
  TileWork tileWork[2];
  u32 nextTileWork = 0;
  TileWork* drawing = nullptr;
  // Clears that will not leave the tiles before them to the workers: some
  // after a flush found a worker late (other work holds the cores).
  u32 drawInPlace = 0;

  // Forgets the primitives set up by their runs and the runs deferred (run
  // at a flush, dropped at a reset): their records are free again.
  void EndRuns() {
    deferred.clear();
    stream.from = 0;
    runPrimitives.clear();
    runBatches.clear();
    flushes += 1;
  }
  // Makes batches [0, n) ready to fill (those below batchCount are kept).
  void Reserve(u32 n) {
    if (n > batches.capacity()) EndStream();
    if (batches.size() < n) batches.resize(n, nullptr);
    batchCount = n;
  }
  // Batch i, for the thread filling it (taken from its own on first use,
  // and emptied then: its memory is written on that thread's core only).
  Batch& Fill(u32 i);
  // Hands the batches [0, count) back to their threads (which empty them
  // when they take them again).
  void ReleaseBatches(std::vector<Batch*>& list, u32 count) {
    for (u32 b = 0; b < count; ++b) {
      if (list[b] == nullptr) continue;
      freeBatches[list[b]->owner].push_back(list[b]);
      list[b] = nullptr;
    }
  }
};

// The drawing thread's slot: 0 for the thread that hands out the work,
// 1 up for the pool's workers.
inline thread_local u32 tThreadSlot = 0;

inline Raster& R() {
  static Raster raster;
  return raster;
}

inline bool IsLines(u32 kind) { return kind == GX_LINES || kind == GX_LINESTRIP; }

// The triangles of a primitive; lines count as one piece of work.
inline u32 Triangles(const Primitive& p) {
  switch (p.kind) {
    case GX_QUADS:
      return p.count / 4 * 2;
    case GX_TRIANGLES:
      return p.count / 3;
    case GX_TRIANGLESTRIP:
    case GX_TRIANGLEFAN:
      return p.count >= 3 ? p.count - 2 : 0;
    default:
      return 0;
  }
}

inline u32 Weight(const Primitive& p) { return IsLines(p.kind) ? p.count : Triangles(p); }

// A run of set-up work: primitives [first, last) whole, or run `run` of
// `runs` of primitive `first`'s triangles.
struct SetupRun {
  u32 first, last;
  u32 run, runs;
  u32 batch;  // the batch it fills
};

// The set-up runs planned since the last flush (GXRasterSchedule.cpp).
std::vector<SetupRun>& SetupRuns();
// Gives the primitives sent since the last call their set-up runs
// (GXRasterSchedule.cpp).
void PlanSetup();

// Triangles [begin, end) of the primitive (not lines), and run `run` of
// `runs` of its triangles or all its lines, into the batch
// (GXRasterSetup.cpp).
void SetupTriangles(Batch& batch, const Primitive& p, u32 begin, u32 end);
void SetupPrimitive(Batch& batch, const Primitive& p, u32 run, u32 runs);

// ---- What the set-up (GXRasterSetup.cpp) and its AVX2 and AVX-512 forms
// (GXRasterSetupAvx2.cpp, GXRasterSetupAvx512.cpp) share ----------------------

// The triangle's shape for its attribute planes: corners 1 and 2 from
// corner 0, the inverse of twice its area, and the first pixel centre of its
// box from corner 0.
struct PlaneSetup {
  f64 dx1, dy1, dx2, dy2, inv, ox, oy;
};

// The same planes four attributes at a time, written with the compiler's
// vector types so that set-up compiled for AVX2 keeps them in 256-bit
// registers: the same double-precision operations in the same order per
// attribute. The six attributes (two of them twice), or the three values
// of a texture coordinate.
using F64x4 = f64 __attribute__((vector_size(32)));
using F32x4 = f32 __attribute__((vector_size(16)));

// load(k, c): corner k's values (built element by element: that compiles to
// one conversion of four, where converting a vector of four floats would not).
template <typename Load>
[[gnu::always_inline]] inline void WidePlanes(const PlaneSetup& p, Load load, F32x4& base, F32x4& dx, F32x4& dy) {
  F64x4 c0, c1, c2;
  load(0, c0);
  load(1, c1);
  load(2, c2);
  const F64x4 d1 = c1 - c0, d2 = c2 - c0;
  const F64x4 ddx = (d1 * p.dy2 - d2 * p.dy1) * p.inv;
  const F64x4 ddy = (d2 * p.dx1 - d1 * p.dx2) * p.inv;
  dx = __builtin_convertvector(ddx, F32x4);
  dy = __builtin_convertvector(ddy, F32x4);
  base = __builtin_convertvector(c0 + ddx * p.ox + ddy * p.oy, F32x4);
}
// tp: base, dx and dy of the coordinate, three values each. padded: a
// fourth value may be read after each corner's three (it is not used), so
// that each corner is one load and conversion.
[[maybe_unused, gnu::always_inline]] inline void WideTexPlanes(const PlaneSetup& p, const f32* a0, const f32* a1,
                                                               const f32* a2, bool padded, f32* tp) {
  const f32* corners[3] = {a0, a1, a2};
  F32x4 b, x, y;
  WidePlanes(
      p,
      [&](int k, F64x4& v) {
        if (padded) {
          F32x4 four;
          std::memcpy(&four, corners[k], sizeof four);
          v = __builtin_convertvector(__builtin_shufflevector(four, F32x4{}, 0, 1, 2, 4), F64x4);
        } else {
          v = F64x4{corners[k][0], corners[k][1], corners[k][2], 0.0};
        }
      },
      b, x, y);
  // Each store's fourth value is overwritten by the next; the last has three.
  std::memcpy(tp, &b, sizeof b);
  std::memcpy(tp + 3, &x, sizeof x);
  std::memcpy(tp + 6, &y, 3 * sizeof(f32));
}

// The groups for a triangle whose box covers rows [minY, maxY] (see
// Tri::groupRows). Groups start on rows that are multiples of their height,
// so a box is covered by rows that reach past it: taller groups shade more
// lanes outside the triangle but cost less per lane. Each candidate's lanes
// per column are weighed with a fixed cost per group of kGroupCost lanes.
[[gnu::always_inline]] inline u8 GroupRows(s32 minY, s32 maxY) {
  constexpr s32 kGroupCost = 4;
  u8 best = 0;
  s32 bestCost = 0;
  for (u8 shift = 0; shift <= 2; ++shift) {
    const s32 groups = (maxY >> shift) - (minY >> shift) + 1;
    const s32 cost = groups * ((1 << shift) + kGroupCost);
    if (shift == 0 || cost <= bestCost) {
      best = shift;
      bestCost = cost;
    }
  }
  return best;
}

// Adds triangle `index` to the bins of the tiles its box touches (most
// triangles touch one).
[[gnu::always_inline]] inline void Bin(Batch& batch, u32 index, s32 minX, s32 minY, s32 maxX, s32 maxY) {
  // The box lies within the frame buffer: no negative coordinates.
  const u32 tx0 = static_cast<u32>(minX) / kTileSize, tx1 = static_cast<u32>(maxX) / kTileSize;
  const u32 ty0 = static_cast<u32>(minY) / kTileSize, ty1 = static_cast<u32>(maxY) / kTileSize;
  const auto add = [&batch, index](u32 tile) {
    std::vector<u32>& bin = batch.bins[tile];
    if (bin.empty()) batch.usedTiles.push_back(tile);
    bin.push_back(index);
  };
  if (tx0 == tx1 && ty0 == ty1) {
    add(ty0 * kTilesX + tx0);
    return;
  }
  for (u32 ty = ty0; ty <= ty1; ++ty) {
    for (u32 tx = tx0; tx <= tx1; ++tx) add(ty * kTilesX + tx);
  }
}

// Edge i runs from corner i to corner i + 1: A dx + B dy >= 0 inside, dx
// and dy in sub-pixels from the corner, at pixel centres (x + 1/2, y + 1/2).
// Pixel centres on a left or top edge belong to the triangle (top-left
// rule), the others' edge value is one less. The value at the group-aligned
// box corner (ax0, minY), px and py in sub-pixels, and at the box's other
// corners (width and height from there) decides whether the triangle is
// small: its edge functions well inside 32 bits (coverage groups of four
// rows reach up to three rows beyond the box, steps of at most 2^22 each).
constexpr s64 kSmallLimit = s64{1} << 29;

#if defined(GX_X86_VECTORS)
// Edge i from corner i (xi, yi) to corner i + 1 (xj, yj), in lanes 0-2:
// A and B, what a pixel centre's edge value loses (`lose`: 0 on a top-left
// edge, 1 elsewhere) and the steps ea and eb.
[[gnu::always_inline, gnu::target("avx2")]] inline void EdgeTerms(__m128i xi, __m128i yi, __m128i xj, __m128i yj,
                                                                  __m128i& A, __m128i& B, __m128i& lose, __m128i& ea,
                                                                  __m128i& eb) {
  A = _mm_sub_epi32(yi, yj);
  B = _mm_sub_epi32(xj, xi);
  const __m128i zero = _mm_setzero_si128();
  const __m128i topLeft =
      _mm_or_si128(_mm_cmpgt_epi32(A, zero), _mm_and_si128(_mm_cmpeq_epi32(A, zero), _mm_cmpgt_epi32(B, zero)));
  lose = _mm_add_epi32(topLeft, _mm_set1_epi32(1));
  ea = _mm_slli_epi32(A, kSubBits);
  eb = _mm_slli_epi32(B, kSubBits);
}

// The edge values at the box's group-aligned corner, dx and dy from each
// edge's first corner in sub-pixels, in 64 bits: ec, their low 32 bits;
// true when the values over the box (width and height from that corner)
// keep within the small limit.
[[gnu::always_inline, gnu::target("avx2")]] inline bool WideEdgeValues(__m128i A, __m128i B, __m128i lose, __m128i ea,
                                                                       __m128i eb, __m128i dx, __m128i dy, s64 width,
                                                                       s64 height, __m128i& ec) {
  // _mm256_mul_epi32 multiplies the low 32 bits of each 64-bit lane, signed.
  const __m256i wA = _mm256_cvtepi32_epi64(A), wB = _mm256_cvtepi32_epi64(B);
  const __m256i e = _mm256_sub_epi64(_mm256_add_epi64(_mm256_mul_epi32(wA, _mm256_cvtepi32_epi64(dx)),
                                                      _mm256_mul_epi32(wB, _mm256_cvtepi32_epi64(dy))),
                                     _mm256_cvtepi32_epi64(lose));
  const __m256i across = _mm256_mul_epi32(_mm256_cvtepi32_epi64(ea), _mm256_set1_epi64x(width));
  const __m256i down = _mm256_mul_epi32(_mm256_cvtepi32_epi64(eb), _mm256_set1_epi64x(height));
  const __m256i wideZero = _mm256_setzero_si256();
  const __m256i acrossNeg = _mm256_and_si256(across, _mm256_cmpgt_epi64(wideZero, across));
  const __m256i downNeg = _mm256_and_si256(down, _mm256_cmpgt_epi64(wideZero, down));
  const __m256i lo = _mm256_add_epi64(_mm256_add_epi64(e, acrossNeg), downNeg);
  const __m256i hi =
      _mm256_add_epi64(_mm256_add_epi64(e, _mm256_sub_epi64(across, acrossNeg)), _mm256_sub_epi64(down, downNeg));
  const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi64(_mm256_set1_epi64x(-kSmallLimit), lo),
                                          _mm256_cmpgt_epi64(hi, _mm256_set1_epi64x(kSmallLimit)));
  ec = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(e, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
  return (_mm256_movemask_pd(_mm256_castsi256_pd(outside)) & 7) == 0;
}
#endif

// The edge functions over the whole screen of a triangle that is not
// small, added to the batch; returns their index there.
u32 AddWideEdges(Batch& batch, const s32* X, const s32* Y);

// Corners a clipped polygon may have: three, and one more for each plane it
// crosses; rounding can make a corner close to a plane cross it again, so
// a polygon that would outgrow this is dropped (it has no area to speak of).
constexpr int kClipCorners = 12;

// The polygon left of a triangle clipped against `planes`, its corners on
// the screen; returns their number (below 3: nothing to draw).
int ClipToScreen(const Setup& su, const GXRasterVertex& a, const GXRasterVertex& b, const GXRasterVertex& c, u32 planes,
                 ScreenVertex* screen);

// Triangle j of a primitive of kind kKind (not lines) as three of its
// vertices, by their place in its order.
template <u32 kKind>
[[gnu::always_inline]] inline void TriangleCorners(u32 j, u32& i0, u32& i1, u32& i2) {
  if constexpr (kKind == GX_QUADS) {
    const u32 q = j / 2 * 4;
    i0 = q;
    i1 = q + 1 + j % 2;
    i2 = q + 2 + j % 2;
  } else if constexpr (kKind == GX_TRIANGLES) {
    i0 = 3 * j;
    i1 = 3 * j + 1;
    i2 = 3 * j + 2;
  } else if constexpr (kKind == GX_TRIANGLESTRIP) {
    i0 = j + j % 2;
    i1 = j + 1 - j % 2;
    i2 = j + 2;
  } else {  // fan
    i0 = 0;
    i1 = j + 1;
    i2 = j + 2;
  }
}

#if defined(GX_X86_VECTORS)
// Triangles whose corners lie closer than this in x and in y, in
// sub-pixels, are small (see kSmallLimit): their edge values stay within
// 4095 (4095 + 48) + 4095 x 4095 + 1 at the box's corner and change by at
// most 4095 x 16 x 263 across it and 4095 x 16 x 256 down it.
constexpr s32 kNearExtent = 1 << 12;

// Triangles of vertices inside every plane, queued for the set-ups that
// take kLanes of them to a vector (GXRasterSetupAvx2.cpp with eight,
// GXRasterSetupAvx512.cpp with sixteen): which of them reach pixels, their
// edges, those among them that cover no pixel centre and the shape of their
// attribute planes are found a vector at a time; each is then written and
// binned on its own, in order. Which triangles a view drops follows no
// pattern a branch could learn: none is dropped on its own.
template <u32 kLanes>
struct alignas(64) TriangleQueue {
  static constexpr u32 kSize = kLanes;
  // Triangles as sent, in two lots: x and y in sub-pixels of each corner
  // (x | y << 32), and the corners. A full lot is looked at once the other
  // is full too, when the processor has long finished writing it.
  u64 sent[2][3][kSize];
  const ScreenVertex* sentCorners[2][3][kSize];
  u32 sentCount = 0;     // in the lot being filled
  u32 filling = 0;       // the lot being filled
  bool waiting = false;  // whether the other lot is full
  // Those that reach pixels, corners clockwise on the screen, and their
  // box's first and last pixel: room for two lots. Each on a cache line of
  // its own start: they are read a vector at a time.
  alignas(64) s32 X[3][2 * kSize];
  alignas(64) s32 Y[3][2 * kSize];
  alignas(64) s32 minX[2 * kSize];
  alignas(64) s32 minY[2 * kSize];
  alignas(64) s32 maxX[2 * kSize];
  alignas(64) s32 maxY[2 * kSize];
  alignas(64) const ScreenVertex* corners[3][2 * kSize];
  u32 count = 0;

  // Adds a triangle to the lot being filled; true when that lot is full
  // (the caller then looks at the other, if `waiting`, and calls Filled).
  [[gnu::always_inline]] bool Send(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2) {
    static_assert(offsetof(ScreenVertex, fy) == offsetof(ScreenVertex, fx) + sizeof(s32));
    const u32 i = sentCount;
    std::memcpy(&sent[filling][0][i], &v0.fx, sizeof(u64));
    std::memcpy(&sent[filling][1][i], &v1.fx, sizeof(u64));
    std::memcpy(&sent[filling][2][i], &v2.fx, sizeof(u64));
    sentCorners[filling][0][i] = &v0;
    sentCorners[filling][1][i] = &v1;
    sentCorners[filling][2][i] = &v2;
    sentCount = i + 1;
    return sentCount == kSize;
  }
  // The full lot waits; the other is filled next.
  [[gnu::always_inline]] void Filled() {
    waiting = true;
    filling ^= 1;
    sentCount = 0;
  }
  // The first kSize kept triangles set up: the second lot, if any, first.
  [[gnu::always_inline]] void Taken() {
    if (count > kSize) {
      const auto down = [](auto* lane) { std::memcpy(lane, lane + kSize, kSize * sizeof(*lane)); };
      for (int i = 0; i < 3; ++i) {
        down(X[i]);
        down(Y[i]);
        down(corners[i]);
      }
      down(minX);
      down(minY);
      down(maxX);
      down(maxY);
    }
    count -= std::min(count, kSize);
  }
};

// The queued triangles' values a triangle's record is made from.
template <u32 kLanes>
struct alignas(64) QueueValues {
  s32 rows[kLanes][16];  // Tri's fields from minX to wide
  // Corners 1 and 2 from corner 0 in pixels, the inverse of twice the area
  // and the box's first pixel centre from corner 0 (see PlaneSetup).
  f64 dx1[kLanes], dy1[kLanes], dx2[kLanes], dy2[kLanes], inv[kLanes], ox[kLanes], oy[kLanes];
};
static_assert(offsetof(Tri, wide) == 15 * sizeof(s32) && offsetof(Tri, ax0) == 5 * sizeof(s32) &&
                  offsetof(Tri, small) == 4 * sizeof(s32) && offsetof(Tri, ea) == 6 * sizeof(s32),
              "Tri's fields from minX to wide are sixteen words");
static_assert(offsetof(ScreenVertex, tex) == offsetof(ScreenVertex, attr) + kAttrs * sizeof(f32));
static_assert(offsetof(Tri, dx) == offsetof(Tri, base) + kAttrs * sizeof(f32) &&
              offsetof(Tri, dy) == offsetof(Tri, dx) + kAttrs * sizeof(f32) &&
              offsetof(Tri, state) == offsetof(Tri, dy) + kAttrs * sizeof(f32) &&
              offsetof(Tri, tex) == offsetof(Tri, state) + sizeof(u32));

// The rest of queued triangle `index` (t) once its edges and attribute
// planes are written: its texture planes, the state and the bins. tex*:
// attributes 4-5 and, with texturedFirst (texture coordinate 0 the only
// one), values 0-1 of that coordinate, each plane's value and steps.
[[gnu::always_inline]] inline void FinishQueued(Batch& batch, const Setup& su, const PixelState& st, bool texturedFirst,
                                                const PlaneSetup& p, const ScreenVertex& v0, const ScreenVertex& c1,
                                                const ScreenVertex& c2, __m128 texBase, __m128 texDx, __m128 texDy,
                                                bool perspective, Tri& t, u32 index) {
  t.state = su.state;
  t.tex = 0;
  if (st.tev != nullptr) {
    t.tex = batch.texPlanes.size();
    f32* tp = batch.texPlanes.Append(GX_TEX_PLANE_VALUES * static_cast<u32>(__builtin_popcount(st.texMask)));
    if (texturedFirst) {
      _mm_storeh_pi(reinterpret_cast<__m64*>(tp), texBase);
      _mm_storeh_pi(reinterpret_cast<__m64*>(tp + 3), texDx);
      _mm_storeh_pi(reinterpret_cast<__m64*>(tp + 6), texDy);
      // Its third value, the same way.
      const f64 q0 = v0.tex[0][2], q1 = c1.tex[0][2] - q0, q2 = c2.tex[0][2] - q0;
      const f64 qx = (q1 * p.dy2 - q2 * p.dy1) * p.inv, qy = (q2 * p.dx1 - q1 * p.dx2) * p.inv;
      tp[2] = static_cast<f32>(q0 + qx * p.ox + qy * p.oy);
      tp[5] = static_cast<f32>(qx);
      tp[8] = static_cast<f32>(qy);
    } else {
      for (u32 mask = st.texMask; mask != 0; mask &= mask - 1, tp += GX_TEX_PLANE_VALUES) {
        const int coord = __builtin_ctz(mask);
        constexpr int kCoords = sizeof(ScreenVertex::tex) / sizeof(ScreenVertex::tex[0]);
        WideTexPlanes(p, v0.tex[coord], c1.tex[coord], c2.tex[coord], coord + 1 < kCoords, tp);
      }
    }
  }
  t.perspective = perspective;
  t.groupRows = GroupRows(t.minY, t.maxY);
  Bin(batch, index, t.minX, t.minY, t.maxX, t.maxY);
}

// The instructions the AVX-512 set-up is compiled for.
#define GX_SETUP_AVX512 "avx512f,avx512bw,avx512dq,avx512vl"
// Triangles [begin, end) of a primitive of kind kKind (not lines) by the
// AVX-512 set-up, for processors that have it (GXRasterSetupAvx512.cpp).
template <u32 kKind>
[[gnu::target(GX_SETUP_AVX512)]] void SetupTrianglesAvx512(Batch& batch, const Primitive& p, u32 begin, u32 end);
// The same by the AVX2 set-up, eight triangles to a vector, for processors
// with AVX2 and without AVX-512 (GXRasterSetupAvx2.cpp).
template <u32 kKind>
[[gnu::target("avx2")]] void SetupTrianglesAvx2(Batch& batch, const Primitive& p, u32 begin, u32 end);
#endif

// The draws counted for HostGXDrawCounts while HostGXSetDrawCounting is on:
// read once per primitive and per tile, so that nothing is counted, nor
// costs more than that test, while no one asks.
extern std::atomic<bool> gCountDraws;
inline bool CountingDraws() { return gCountDraws.load(std::memory_order_relaxed); }
void CountTriangles(u64 triangles);
void CountPixels(u64 rasterised, u64 written);

// Whether pixels may be shaded eight (WideLanes) or sixteen (WidestLanes)
// at a time, and the job that draws one busy tile (GXRasterTile.cpp).
bool WideLanes();
bool WidestLanes();
void DrawTile(void*, u32);
// The pool's job while the tiles of a flush are drawn behind the processor
// (GXRasterThreads.cpp): posted on up to the thread count's threads (the
// caller's included, once it finishes it); true if it is left to them.
// HelpPosted runs one item of the posted job if `job` is it and one is
// left; PostedLeft answers whether one is left that no thread has begun.
bool PostOwned(u32 total, void (*job)(void*, u32), void* context);
bool HelpPosted(void (*job)(void*, u32));
bool PostedLeft(void (*job)(void*, u32));
// Ends the posted job if it is `job`: answers how long the caller waited
// for workers still in it once it had run out of items (microseconds).
u32 FinishPosted(void (*job)(void*, u32));
// Waits for the tiles drawn behind the processor, if any, and hands their
// batches back (GXRasterSchedule.cpp).
void EndDrawing();

// Clears the part of the tile [x0, x1) x [y0, y1) that the clear reaches.
void ClearTile(GXEfb& efb, const RasterClear& c, s32 x0, s32 y0, s32 x1, s32 y1);

}  // namespace GXRasterDetail
