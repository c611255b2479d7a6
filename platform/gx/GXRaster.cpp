#include "platform/gx/GXRaster.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <sched.h>

#include "platform/gx/GXTev.h"
#include "platform/os/os.h"

#if defined(GX_X86_VECTORS)
#include <immintrin.h>
#endif

namespace {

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
  f32 p4, p5;            // projection depth terms
  f32 zScale, zOffset;   // window depth = ndc depth x scale + offset
  s32 sx0, sy0, sx1, sy1;  // scissor within the frame buffer, end exclusive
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
  u32 wide;  // in the batch's wideEdges (triangles that are not small)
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
OwnerGrid Owners(u32 threads) {
  return threads >= 4 && threads % 2 == 0 ? OwnerGrid{2, threads / 2} : OwnerGrid{1, threads};
}

// The block column holding tile column tx, and the block row holding tile
// row ty.
u32 OwnerColumn(const OwnerGrid& g, u32 tx) { return std::min<u32>(tx, kTilesX - 1) * g.cols / kTilesX; }
u32 OwnerRow(const OwnerGrid& g, u32 ty) { return std::min<u32>(ty, kTilesY - 1) * g.rows / kTilesY; }

// The drawing thread that owns frame buffer pixel (x, y).
u32 PixelOwner(u32 x, u32 y, u32 threads) {
  const OwnerGrid g = Owners(threads);
  return OwnerRow(g, y / kTileSize) * g.cols + OwnerColumn(g, x / kTileSize);
}

struct Raster {
  std::vector<PixelState> states;
  std::vector<Primitive> primitives;  // since the last flush, in submission order
  u32 planned = 0;                    // primitives whose set-up runs have their batches
  // Large primitives set up by the runs that process their vertices, since
  // the last flush, and the first of each one's batches.
  std::vector<Primitive> runPrimitives;
  std::vector<u32> runBatches;
  // Vertex runs left for the flush (GXRasterDeferRuns), each with the
  // thread that should take it; those of the thread that hands out the work
  // (slot 0) listed apart, the first `ahead` of them run already, while it
  // waited for commands (GXHostDrawAhead). The flush's work: the runs left,
  // then the set-up runs, each under its owner.
  struct DeferredRun {
    u32 owner, run;
    void (*job)(void*, u32);
    void* context;
  };
  std::vector<DeferredRun> deferred;
  std::vector<u32> ownDeferred;  // those of slot 0, by index
  u32 ahead = 0;
  std::vector<u32> flushRuns;  // the deferred runs the flush runs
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
  std::vector<Batch*> freeBatches[kHostGXMaxRasterThreads];  // by thread slot
  std::mutex batchMutex;                                   // for ownedBatches
  std::vector<u32> tileBatches[kTiles];         // the batches with triangles in each tile, in order
  std::vector<u32> busyTiles;
  // The busy tiles by the thread that owns their lines (most triangles first).
  OwnedItems tiles;
  std::vector<std::shared_ptr<const GXTevProgram>> programs;  // the textured states' programs
  Setup current;  // for the primitives that follow

  // Forgets the primitives set up by their runs and the runs deferred (run
  // at a flush, dropped at a reset): their records are free again.
  void EndRuns() {
    deferred.clear();
    ownDeferred.clear();
    ahead = 0;
    runPrimitives.clear();
    runBatches.clear();
    flushes += 1;
  }
  // Makes batches [0, n) ready to fill (those below batchCount are kept).
  void Reserve(u32 n) {
    if (batches.size() < n) batches.resize(n, nullptr);
    batchCount = n;
  }
  // Batch i, for the thread filling it (taken from its own on first use).
  Batch& Fill(u32 i);
  // Empties the batches in use and hands them back to their threads.
  void ReleaseBatches() {
    for (u32 b = 0; b < batchCount; ++b) {
      if (batches[b] == nullptr) continue;
      batches[b]->Clear();
      freeBatches[batches[b]->owner].push_back(batches[b]);
      batches[b] = nullptr;
    }
    batchCount = 0;
  }
};

Raster& R() {
  static Raster raster;
  return raster;
}

// The drawing thread's slot: 0 for the thread that hands out the work,
// 1 up for the pool's workers.
thread_local u32 tThreadSlot = 0;

Batch& Raster::Fill(u32 i) {
  if (batches[i] == nullptr) {
    std::vector<Batch*>& own = freeBatches[tThreadSlot];
    if (own.empty()) {
      auto batch = std::make_unique<Batch>();
      batch->owner = tThreadSlot;
      own.push_back(batch.get());
      std::lock_guard<std::mutex> lock(batchMutex);
      ownedBatches.push_back(std::move(batch));
    }
    batches[i] = own.back();
    own.pop_back();
  }
  return *batches[i];
}

// ---- Threads --------------------------------------------------------------

// Tells the processor that the thread is polling (gives the core's other
// thread its turn, and saves power).
inline void PollPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

class Pool {
 public:
  using Job = void (*)(void*, u32);
  static constexpr u32 kMaxThreads = kHostGXMaxRasterThreads;  // participants fit in 8 bits
  static_assert(kMaxThreads <= 256);

  void SetThreads(u32 count) { wanted_.store(count); }
  u32 Threads() const {
    static const u32 defaults = HostGXDefaultRasterThreads();
    const u32 w = wanted_.load();
    return std::min<u32>(w != 0 ? w : defaults, kMaxThreads);
  }

  // Runs job(context, i) for every i below total, on up to Threads() threads.
  void Run(u32 total, Job job, void* context) {
    const u32 threads = std::min(Threads(), total);
    static const u32 cores = HostGXAffinityCores();
    oversubscribed_.store(threads > cores, std::memory_order_relaxed);
    if (threads <= 1) {
      for (u32 i = 0; i < total; ++i) job(context, i);
      return;
    }
    while (workers_.size() < threads - 1) {
      // A new worker waits for the job after the last one posted.
      const u32 index = static_cast<u32>(workers_.size());
      const u64 posted = posted_.load(std::memory_order_relaxed) >> 8;
      workers_.emplace_back([this, index, posted] { WorkerMain(index, posted); });
    }
    // The job stays in place until the workers that entered it have
    // finished it; its number and participant count change together, so a
    // worker late for one job reads the next one's whole.
    job_ = job;
    context_ = context;
    total_ = total;
    next_.store(0, std::memory_order_relaxed);
    finished_.store(0, std::memory_order_relaxed);
    bool wake;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const u64 id = (posted_.load(std::memory_order_relaxed) >> 8) + 1;
      entry_.store((id & 0xFFFFFFFFu) << 32, std::memory_order_relaxed);
      posted_.store((id << 8) | (threads - 1), std::memory_order_release);
      wake = sleepers_ != 0;
    }
    if (wake) startCv_.notify_all();
    Work(job, context, total);
    // All the work is taken: close the job to workers that have not entered
    // it yet (asleep, or busy elsewhere) and wait only for those that have.
    const u32 entered = static_cast<u32>(entry_.fetch_or(kClosed) & (kClosed - 1));
    const auto done = [&] { return finished_.load() == entered; };
    if (SpinUntil(done)) return;
    std::unique_lock<std::mutex> lock(mutex_);
    doneCv_.wait(lock, done);
  }

 private:
  // Polls `ready` for a little while before a thread goes to sleep: the
  // jobs of a frame follow each other closely. Polling pays only while each
  // waiting thread has a core to itself, so there is none while the threads
  // outnumber the cores the process may run on, nor after a polling thread
  // found itself taken off its core (a long gap between two looks at the
  // clock: the cores are busy with other work). Then one wait in
  // kProbeEvery polls again, and polling resumes when that one ran
  // undisturbed.
  template <typename Ready>
  bool SpinUntil(Ready ready) {
    if (oversubscribed_.load(std::memory_order_relaxed)) return ready();
    const bool probing = !polling_.load(std::memory_order_relaxed);
    if (probing && (probes_.fetch_add(1, std::memory_order_relaxed) % kProbeEvery) != 0) return ready();
    auto last = std::chrono::steady_clock::now();
    const auto until = last + std::chrono::microseconds(probing ? kProbeMicros : kPollMicros);
    for (u32 i = 0;; ++i) {
      if (ready()) return true;
      PollPause();
      if ((i & 63) == 63) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last > std::chrono::microseconds(kTakenOffMicros)) {
          polling_.store(false, std::memory_order_relaxed);
          return ready();
        }
        if (now > until) {
          if (probing) polling_.store(true, std::memory_order_relaxed);
          return ready();
        }
        last = now;
      }
    }
  }

  void Work(Job job, void* context, u32 total) {
    for (u32 i = next_.fetch_add(1); i < total; i = next_.fetch_add(1)) job(context, i);
  }

  void WorkerMain(u32 index, u64 seen) {
    tThreadSlot = index + 1;
    const auto posted = [&] { return (posted_.load(std::memory_order_acquire) >> 8) != seen; };
    for (;;) {
      if (!SpinUntil(posted)) {
        std::unique_lock<std::mutex> lock(mutex_);
        ++sleepers_;
        startCv_.wait(lock, posted);
        --sleepers_;
      }
      const u64 word = posted_.load(std::memory_order_acquire);
      seen = word >> 8;
      const u32 participants = static_cast<u32>(word & 0xFF);
      if (index >= participants) continue;
      // Enter the job unless it has been closed (or replaced by the next).
      u64 entry = entry_.load();
      bool entered = false;
      while (!entered && (entry >> 32) == (seen & 0xFFFFFFFFu) && (entry & kClosed) == 0) {
        entered = entry_.compare_exchange_weak(entry, entry + 1);
      }
      if (!entered) continue;
      Work(job_, context_, total_);
      const u32 finished = finished_.fetch_add(1) + 1;
      const u64 now = entry_.load();
      if ((now & kClosed) != 0 && finished == (now & (kClosed - 1))) {
        std::lock_guard<std::mutex> lock(mutex_);
        doneCv_.notify_all();
      }
    }
  }

  static constexpr u32 kPollMicros = 25;
  static constexpr u32 kProbeMicros = 20;
  static constexpr u32 kTakenOffMicros = 50;  // 64 pauses take a few microseconds on a core
  static constexpr u32 kProbeEvery = 32;
  std::atomic<u32> wanted_{0};
  std::atomic<bool> oversubscribed_{false};  // the last job's threads outnumber the cores
  std::atomic<bool> polling_{true};
  std::atomic<u32> probes_{0};
  std::vector<std::thread> workers_;  // never joined: they wait for work until the program ends
  std::mutex mutex_;
  std::condition_variable startCv_, doneCv_;
  u32 sleepers_ = 0;  // workers waiting on startCv_ (under mutex_)
  // The last job posted: its number above 8 bits of participant count
  // (written under mutex_, polled without it).
  std::atomic<u64> posted_{0};
  // The job: written before it is posted, read by its participants.
  Job job_ = nullptr;
  void* context_ = nullptr;
  u32 total_ = 0;
  std::atomic<u32> next_{0};
  std::atomic<u32> finished_{0};
  // Entry to the last job posted: its number (low 32 bits) in the high
  // half, then the closed bit and the count of workers that entered it.
  static constexpr u64 kClosed = u64{1} << 31;
  std::atomic<u64> entry_{0};
};

// Lives for the whole program (its threads may still wait at exit).
Pool& ThreadPool() {
  static Pool* pool = new Pool;
  return *pool;
}

// ---- Pixels ---------------------------------------------------------------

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

[[gnu::always_inline]] inline u32 BlendFactor(u32 factor, bool sourceSide, const u32* src, const u32* dst, u32 channel) {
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

// ---- Lanes ------------------------------------------------------------------
//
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
using TileDrawSet = std::array<void (*)(const Batch&, const u32*, u32, const PixelState&, GXEfb&, s32, s32, s32, s32), 24>;

// Samples a batch of lanes' bilinear texels (see lanes16::SampleLanes).
using SampleLanesFn = void (*)(const GXTexMap& map, bool modulate, u32 count, const f32* s, const f32* t,
                               const u32* ras, const u32* needed, u32* out);
#if defined(GX_X86_VECTORS)
// The sampler of the widest lanes (eight or sixteen) the processor has and
// the host allows, else null.
SampleLanesFn WideSampler();

// Four lanes (SSE2): a group is four pixels of one row.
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
inline SampleLanesFn BatchSampler() { return WideSampler(); }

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
[[gnu::always_inline]] inline I EdgeLanes(s32 e, s32 a, s32 b) {
  const s32 f = e + b;
  return _mm256_set_epi32(f + 3 * a, f + 2 * a, f + a, f, e + 3 * a, e + 2 * a, e + a, e);
}
[[gnu::always_inline]] inline u32 RepeatRows(u32 bits) { return bits | bits << 4; }
[[gnu::always_inline]] inline I LoadGroup(const u32* p) {
  const __m128i upper = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i lower = _mm_load_si128(reinterpret_cast<const __m128i*>(p + GXEfb::kWidth));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(upper), lower, 1);
}
[[gnu::always_inline]] inline void StoreGroup(u32* p, I v) {
  _mm_store_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
  _mm_store_si128(reinterpret_cast<__m128i*>(p + GXEfb::kWidth), _mm256_extracti128_si256(v, 1));
}
[[gnu::always_inline]] inline void StoreF(f32* p, F v) { _mm256_store_ps(p, v); }
[[gnu::always_inline]] inline void StoreI(u32* p, I v) { _mm256_store_si256(reinterpret_cast<I*>(p), v); }
[[gnu::always_inline]] inline I LoadI(const u32* p) { return _mm256_load_si256(reinterpret_cast<const I*>(p)); }
[[gnu::always_inline]] inline F LoadF(const f32* p) { return _mm256_load_ps(p); }
[[gnu::always_inline]] inline bool Bilinear(const GXTexMap& map, F s, F t, I ras, bool modulate, u32 lanes, I& out) {
  return GXTevBilinearShortcut8(map, s, t, ras, modulate, lanes, out);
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
constexpr bool kCompressLanes = true;
[[gnu::always_inline]] inline void CompressLanes(f32* out, F v, u32 bits) {
  _mm256_storeu_ps(out, _mm256_permutevar8x32_ps(v, Order(kGatherOrder[bits])));
}
[[gnu::always_inline]] inline void CompressLanes(u32* out, I v, u32 bits) {
  _mm256_storeu_si256(reinterpret_cast<I*>(out), _mm256_permutevar8x32_epi32(v, Order(kGatherOrder[bits])));
}
[[gnu::always_inline]] inline I ExpandLanes(const u32* in, u32 bits) {
  return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const I*>(in)), Order(kSpreadOrder[bits]));
}

// lanes16::SampleLanes eight lanes at a time, for processors without the
// sixteen.
void SampleLanes(const GXTexMap& map, bool modulate, u32 count, const f32* s, const f32* t, const u32* ras,
                 const u32* needed, u32* out) {
  for (u32 i = 0; i < count; i += kLanes) {
    const u32 n = std::min(kLanes, count - i);
    const u32 lanes = (needed != nullptr ? needed[i / 16] >> (i % 16) : 0xFFu) & ((1u << n) - 1);
    // Lanes past `count` read zero.
    const I keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const F sv = _mm256_maskload_ps(s + i, keep), tv = _mm256_maskload_ps(t + i, keep);
    const I rv = _mm256_maskload_epi32(reinterpret_cast<const int*>(ras + i), keep);
    I sampled;
    if (GXTevBilinearShortcut8(map, sv, tv, rv, modulate, lanes, sampled)) {
      _mm256_maskstore_epi32(reinterpret_cast<int*>(out + i), keep, sampled);
      continue;
    }
    for (u32 bits = lanes; bits != 0; bits &= bits - 1) {
      const u32 k = i + static_cast<u32>(__builtin_ctz(bits));
      out[k] = GXTevBilinearShortcut(GXTexMapBilinearTexels(map, s[k], t[k]), ras[k], modulate);
    }
  }
}
inline SampleLanesFn BatchSampler() { return WideSampler(); }

[[gnu::always_inline]] inline I BlendHalf(I src, I dst) {
  const I a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(src, 0xFF), 0xFF);
  const I ia = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
  const I sum =
      _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(src, a), _mm256_mullo_epi16(dst, ia)), _mm256_set1_epi16(127));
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
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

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
[[gnu::always_inline]] inline F LaneX() {
  return _mm512_set_ps(3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0);
}
// Lanes 4 r to 4 r + 3 the group's row r.
[[gnu::always_inline]] inline I EdgeLanes(s32 e, s32 a, s32 b) {
  const I across = _mm512_set_epi32(3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0);
  const I down = _mm512_set_epi32(3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0);
  return _mm512_add_epi32(_mm512_set1_epi32(e),
                          _mm512_add_epi32(_mm512_mullo_epi32(across, _mm512_set1_epi32(a)),
                                           _mm512_mullo_epi32(down, _mm512_set1_epi32(b))));
}
[[gnu::always_inline]] inline F LaneY() {
  return _mm512_set_ps(3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0);
}
[[gnu::always_inline]] inline u32 RepeatRows(u32 bits) { return bits * 0x1111u; }
[[gnu::always_inline]] inline I LoadGroup(const u32* p) {
  const auto row = [p](u32 r) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p + r * GXEfb::kWidth)); };
  I v = _mm512_castsi128_si512(row(0));
  v = _mm512_inserti32x4(v, row(1), 1);
  v = _mm512_inserti32x4(v, row(2), 2);
  return _mm512_inserti32x4(v, row(3), 3);
}
[[gnu::always_inline]] inline void StoreGroup(u32* p, I v) {
  const auto row = [p](u32 r, __m128i w) { _mm_store_si128(reinterpret_cast<__m128i*>(p + r * GXEfb::kWidth), w); };
  row(0, _mm512_castsi512_si128(v));
  row(1, _mm512_extracti32x4_epi32(v, 1));
  row(2, _mm512_extracti32x4_epi32(v, 2));
  row(3, _mm512_extracti32x4_epi32(v, 3));
}
[[gnu::always_inline]] inline void StoreF(f32* p, F v) { _mm512_store_ps(p, v); }
[[gnu::always_inline]] inline void StoreI(u32* p, I v) { _mm512_store_si512(p, v); }
[[gnu::always_inline]] inline I LoadI(const u32* p) { return _mm512_load_si512(p); }
[[gnu::always_inline]] inline F LoadF(const f32* p) { return _mm512_load_ps(p); }
// The lanes of v in `bits` to out, one after the other (a whole vector is
// written), and back: consecutive values to the lanes in `bits`.
#define GX_RASTER_COMPRESS_LANES
constexpr bool kCompressLanes = true;
[[gnu::always_inline]] inline void CompressLanes(f32* out, F v, u32 bits) {
  _mm512_storeu_ps(out, _mm512_maskz_compress_ps(static_cast<__mmask16>(bits), v));
}
[[gnu::always_inline]] inline void CompressLanes(u32* out, I v, u32 bits) {
  _mm512_storeu_si512(out, _mm512_maskz_compress_epi32(static_cast<__mmask16>(bits), v));
}
[[gnu::always_inline]] inline I ExpandLanes(const u32* in, u32 bits) {
  return _mm512_maskz_expand_epi32(static_cast<__mmask16>(bits), _mm512_loadu_si512(in));
}

// Bilinear texels of `count` lanes (s, t, the rasterised colours ras) to
// out, sixteen at a time, each lane's colour GXTevBilinearShortcut4's for
// it; `needed`, where not null: the lanes that need a colour, sixteen to a
// word (the others get some colour).
void SampleLanes(const GXTexMap& map, bool modulate, u32 count, const f32* s, const f32* t, const u32* ras,
                 const u32* needed, u32* out) {
  for (u32 i = 0; i < count; i += kLanes) {
    const u32 n = std::min(kLanes, count - i);
    const u32 lanes = (needed != nullptr ? needed[i / kLanes] : 0xFFFFu) & ((1u << n) - 1);
    // Lanes past `count` read zero.
    const F sv = _mm512_maskz_loadu_ps(static_cast<__mmask16>((1u << n) - 1), s + i);
    const F tv = _mm512_maskz_loadu_ps(static_cast<__mmask16>((1u << n) - 1), t + i);
    const I rv = _mm512_maskz_loadu_epi32(static_cast<__mmask16>((1u << n) - 1), ras + i);
    I sampled;
    if (GXTevBilinearShortcut16(map, sv, tv, rv, modulate, lanes, sampled)) {
      _mm512_mask_storeu_epi32(out + i, static_cast<__mmask16>((1u << n) - 1), sampled);
      continue;
    }
    for (u32 bits = lanes; bits != 0; bits &= bits - 1) {
      const u32 k = i + static_cast<u32>(__builtin_ctz(bits));
      out[k] = GXTevBilinearShortcut(GXTexMapBilinearTexels(map, s[k], t[k]), ras[k], modulate);
    }
  }
}
SampleLanesFn BatchSampler() { return &SampleLanes; }
[[gnu::always_inline]] inline bool Bilinear(const GXTexMap& map, F s, F t, I ras, bool modulate, u32 lanes, I& out) {
  return GXTevBilinearShortcut16(map, s, t, ras, modulate, lanes, out);
}

[[gnu::always_inline]] inline I BlendHalf(I src, I dst) {
  const I a = _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(src, 0xFF), 0xFF);
  const I ia = _mm512_sub_epi16(_mm512_set1_epi16(255), a);
  const I sum =
      _mm512_add_epi16(_mm512_add_epi16(_mm512_mullo_epi16(src, a), _mm512_mullo_epi16(dst, ia)), _mm512_set1_epi16(127));
  return _mm512_srli_epi16(_mm512_mulhi_epu16(sum, _mm512_set1_epi16(static_cast<short>(0x8081))), 7);
}
[[gnu::always_inline]] inline I BlendUsual(I src, I dst) {
  const I zero = _mm512_setzero_si512();
  const I lo = BlendHalf(_mm512_unpacklo_epi8(src, zero), _mm512_unpacklo_epi8(dst, zero));
  const I hi = BlendHalf(_mm512_unpackhi_epi8(src, zero), _mm512_unpackhi_epi8(dst, zero));
  return _mm512_packus_epi16(lo, hi);
}

#include "platform/gx/GXRasterPixels.inc"
#undef GX_RASTER_COMPRESS_LANES

}  // namespace lanes16
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif
#else
// Four lanes without vector instructions (a group is four pixels of one
// row): each operation lane by lane, as the SSE2 instruction it stands for
// computes it (comparisons give all ones or zeros, conversions 0x80000000
// beyond the 32-bit range and for NaN, minimum and maximum the second
// operand where either is NaN), so the pixels are the same.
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
inline SampleLanesFn BatchSampler() { return nullptr; }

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
#endif

static_assert(GXEfb::kHeight % kTileSize % 4 == 0 && kTileSize % 4 == 0, "groups of four rows stay within a tile");

// Eight lanes when the processor has them, unless the host turned them off;
// sixteen likewise where eight are allowed.
// Without the x86 vector units there are only the four.
std::atomic<bool> gWideLanesAllowed{true};
std::atomic<bool> gWidestLanesAllowed{true};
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
SampleLanesFn WideSampler() {
  return WidestLanes() ? &lanes16::SampleLanes : WideLanes() ? &lanes8::SampleLanes : nullptr;
}
#endif

void DrawTile(void*, u32) {
  Raster& ras = R();
  const u32 tile = ras.tiles.Take(tThreadSlot);
  const s32 tx0 = static_cast<s32>(tile % kTilesX) * kTileSize;
  const s32 ty0 = static_cast<s32>(tile / kTilesX) * kTileSize;
  const s32 tx1 = std::min<s32>(tx0 + kTileSize, GXEfb::kWidth);
  const s32 ty1 = std::min<s32>(ty0 + kTileSize, GXEfb::kHeight);
  GXEfb& efb = GXHostGpuState().efb;
  // Every lane count gives the same pixels: each triangle is drawn with the
  // groups that suit its shape, as far as the processor allows.
#if defined(GX_X86_VECTORS)
  const TileDrawSet* const tables[3] = {&lanes4::kTileDraw, &lanes8::kTileDraw, &lanes16::kTileDraw};
#else
  const TileDrawSet* const tables[3] = {&lanes4::kTileDraw, &lanes4::kTileDraw, &lanes4::kTileDraw};
#endif
  const u8 widest = WidestLanes() ? 2 : WideLanes() ? 1 : 0;
  const auto rows = [widest](const Tri& t) { return std::min(t.groupRows, widest); };
  for (const u32 b : ras.tileBatches[tile]) {
    const Batch& batch = *ras.batches[b];
    const std::vector<u32>& bin = batch.bins[tile];
    // Runs of triangles drawn the same way go together.
    for (size_t i = 0, end = bin.size(); i < end;) {
      const Tri& first = batch.tris[bin[i]];
      const u8 groupRows = rows(first);
      size_t last = i + 1;
      while (last < end && batch.tris[bin[last]].state == first.state &&
             batch.tris[bin[last]].perspective == first.perspective && rows(batch.tris[bin[last]]) == groupRows) {
        ++last;
      }
      const TileDrawSet& table = *tables[groupRows];
      const PixelState& st = ras.states[first.state];
      const int variant =
          (first.perspective ? 1 : 0) | (st.raster.fogType != GX_FOG_NONE ? 2 : 0) |
          (st.raster.blendMode == GX_BM_BLEND ? 4 : 0) |
          (st.tev == nullptr ? kNoTexture : st.tev->bilinearRepeat ? kBilinearTexture : kGeneralTexture) * 8;
      table[variant](batch, bin.data() + i, static_cast<u32>(last - i), st, efb, tx0, ty0, tx1, ty1);
      i = last;
    }
  }
}

// ---- Set-up -----------------------------------------------------------------

// A screen coordinate in sub-pixel units, rounded half away from zero
// (screen coordinates stay well within 32 bits of sub-pixels).
s32 Snap(f32 v) {
  const f32 scaled = v * kSub;
  return static_cast<s32>(scaled + (scaled >= 0.0f ? 0.5f : -0.5f));
}

// Window position and attributes divided by w, the position also snapped;
// false when w is not positive or the position leaves the fixed-point range.
[[gnu::always_inline]] inline bool ToScreen(const Setup& su, const GXRasterVertex& v, ScreenVertex& out) {
  if (!(v.w > 0.0f)) return false;
  const f32 iw = 1.0f / v.w;
  out.x = v.x * iw * su.sx + su.cx;
  out.y = v.y * iw * su.sy + su.cy;
  out.attr[0] = v.z * iw * su.zScale + su.zOffset;
  out.attr[1] = iw;
  for (int i = 0; i < 4; ++i) out.attr[2 + i] = v.color[i] * iw;
  for (u32 mask = su.texMask; mask != 0; mask &= mask - 1) {
    const int c = __builtin_ctz(mask);
    for (int k = 0; k < 3; ++k) out.tex[c][k] = v.tex[c][k] * iw;
  }
  if (!(std::fabs(out.x) <= kGuardLimit && std::fabs(out.y) <= kGuardLimit)) return false;
  out.fx = Snap(out.x);
  out.fy = Snap(out.y);
  return true;
}

// The triangle's shape for its attribute planes: corners 1 and 2 from
// corner 0, the inverse of twice its area, and the first pixel centre of its
// box from corner 0.
struct PlaneSetup {
  f64 dx1, dy1, dx2, dy2, inv, ox, oy;
};

// Planes of n attributes (consecutive values at each corner): the value at
// the box's first pixel centre and the steps per pixel across and down, in
// double precision, two attributes at a time.
[[gnu::always_inline]] inline void Planes(const PlaneSetup& p, const f32* a0, const f32* a1, const f32* a2, int n,
                                          f32* base, f32* dx, f32* dy) {
  int i = 0;
#if defined(GX_X86_VECTORS)
  const __m128d dx1 = _mm_set1_pd(p.dx1), dy1 = _mm_set1_pd(p.dy1), dx2 = _mm_set1_pd(p.dx2),
                dy2 = _mm_set1_pd(p.dy2), inv = _mm_set1_pd(p.inv), ox = _mm_set1_pd(p.ox), oy = _mm_set1_pd(p.oy);
  const auto load = [](const f32* v) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v))));
  };
  const auto store = [](f32* out, __m128d v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_castps_si128(_mm_cvtpd_ps(v)));
  };
  for (; i + 2 <= n; i += 2) {
    const __m128d c0 = load(a0 + i), c1 = load(a1 + i), c2 = load(a2 + i);
    const __m128d d1 = _mm_sub_pd(c1, c0), d2 = _mm_sub_pd(c2, c0);
    const __m128d ddx = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d1, dy2), _mm_mul_pd(d2, dy1)), inv);
    const __m128d ddy = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d2, dx1), _mm_mul_pd(d1, dx2)), inv);
    store(dx + i, ddx);
    store(dy + i, ddy);
    store(base + i, _mm_add_pd(_mm_add_pd(c0, _mm_mul_pd(ddx, ox)), _mm_mul_pd(ddy, oy)));
  }
#endif
  for (; i < n; ++i) {
    const f64 c0 = a0[i], d1 = a1[i] - c0, d2 = a2[i] - c0;
    const f64 ddx = (d1 * p.dy2 - d2 * p.dy1) * p.inv;
    const f64 ddy = (d2 * p.dx1 - d1 * p.dx2) * p.inv;
    dx[i] = static_cast<f32>(ddx);
    dy[i] = static_cast<f32>(ddy);
    base[i] = static_cast<f32>(c0 + ddx * p.ox + ddy * p.oy);
  }
}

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

// (Without the x86 vector units set-up takes Planes, and these go unused.)
[[maybe_unused, gnu::always_inline]] inline void WideAttributePlanes(const PlaneSetup& p, const f32* a0, const f32* a1,
                                                                     const f32* a2, f32* base, f32* dx, f32* dy) {
  static_assert(kAttrs == 6);
  const f32* corners[3] = {a0, a1, a2};
  // Attributes 0-3, then 2-5 (2 and 3 come out the same again).
  for (const int first : {0, 2}) {
    F32x4 b, x, y;
    WidePlanes(
        p,
        [&](int k, F64x4& c) {
          const f32* a = corners[k] + first;
          c = F64x4{a[0], a[1], a[2], a[3]};
        },
        b, x, y);
    std::memcpy(base + first, &b, sizeof b);
    std::memcpy(dx + first, &x, sizeof x);
    std::memcpy(dy + first, &y, sizeof y);
  }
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

// A triangle that reaches pixels: its corners in sub-pixels, turned to run
// clockwise on the screen (X[3] and Y[3] repeat corner 0, so that corner
// i + 1 of every edge is at index i + 1), and the pixels whose centres lie
// within its bounding box and the scissor.
struct Corners {
  s32 X[4], Y[4];
  const ScreenVertex* v[3];
  s32 minX, minY, maxX, maxY;
};

// Finds the triangle's corners and box; false when it has no area, is
// culled, or no pixel centre of its box lies inside the scissor. Kept
// inline in the callers: about half the triangles of a frame end here, and
// they cost no call to the set-up.
[[gnu::always_inline]] inline bool FindCorners(const Setup& su, const PixelState& st, const ScreenVertex& v0,
                                               const ScreenVertex& v1, const ScreenVertex& v2, bool cullable,
                                               Corners& c) {
  const s32 x0 = v0.fx, y0 = v0.fy;
  s32 x1 = v1.fx, y1 = v1.fy, x2 = v2.fx, y2 = v2.fy;
  const s64 area = s64{x1 - x0} * (y2 - y0) - s64{x2 - x0} * (y1 - y0);
  if (area == 0) return false;
  if (cullable) {
    // Positive area runs clockwise on the screen (y down): a front face.
    if (su.cull == GX_CULL_ALL) return false;
    if (su.cull == GX_CULL_FRONT && area > 0) return false;
    if (su.cull == GX_CULL_BACK && area < 0) return false;
  }
  // Pixels whose centres lie within the bounding box, inside the scissor
  // (the shifts divide by kSub rounding down).
  const s32 minFx = std::min(std::min(x0, x1), x2), maxFx = std::max(std::max(x0, x1), x2);
  const s32 minFy = std::min(std::min(y0, y1), y2), maxFy = std::max(std::max(y0, y1), y2);
  c.minX = std::max((minFx - kSub / 2 + kSub - 1) >> kSubBits, st.sx0);
  c.maxX = std::min((maxFx - kSub / 2) >> kSubBits, st.sx1 - 1);
  c.minY = std::max((minFy - kSub / 2 + kSub - 1) >> kSubBits, st.sy0);
  c.maxY = std::min((maxFy - kSub / 2) >> kSubBits, st.sy1 - 1);
  if (c.minX > c.maxX || c.minY > c.maxY) return false;
  const ScreenVertex* p1 = &v1;
  const ScreenVertex* p2 = &v2;
  if (area < 0) {
    std::swap(p1, p2);
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  c.X[0] = c.X[3] = x0;
  c.X[1] = x1;
  c.X[2] = x2;
  c.Y[0] = c.Y[3] = y0;
  c.Y[1] = y1;
  c.Y[2] = y2;
  c.v[0] = &v0;
  c.v[1] = p1;
  c.v[2] = p2;
  return true;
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

[[gnu::always_inline]] inline bool EdgeTopLeft(s32 A, s32 B) { return A > 0 || (A == 0 && B > 0); }

// The box's group-aligned corner in sub-pixels and the box's size from it.
struct EdgeOrigin {
  s32 px, py;
  s64 width, height;
};

[[gnu::always_inline]] inline EdgeOrigin Origin(const Corners& c) {
  const s32 ax0 = c.minX & ~3;
  return {ax0 * kSub + kSub / 2, c.minY * kSub + kSub / 2, (c.maxX | 3) - ax0, c.maxY - c.minY};
}

// Fills the triangle's edges ea, eb and ec; true when it is small.
[[gnu::always_inline]] inline bool SmallEdges(const Corners& c, Tri& t) {
  const auto [px, py, width, height] = Origin(c);
  bool small = true;
  for (int i = 0; i < 3; ++i) {
    const s32 A = c.Y[i] - c.Y[i + 1], B = c.X[i + 1] - c.X[i];
    const s64 e = s64{A} * (px - c.X[i]) + s64{B} * (py - c.Y[i]) - (EdgeTopLeft(A, B) ? 0 : 1);
    const s64 across = s64{A} * kSub * width, down = s64{B} * kSub * height;
    const s64 lo = e + std::min<s64>(across, 0) + std::min<s64>(down, 0);
    const s64 hi = e + std::max<s64>(across, 0) + std::max<s64>(down, 0);
    small = small && lo >= -kSmallLimit && hi <= kSmallLimit;
    t.ea[i] = A * kSub;
    t.eb[i] = B * kSub;
    t.ec[i] = static_cast<s32>(e);
  }
  return small;
}

#if defined(GX_X86_VECTORS)
static_assert(offsetof(Tri, eb) == offsetof(Tri, ea) + 3 * sizeof(s32) &&
                  offsetof(Tri, ec) == offsetof(Tri, eb) + 3 * sizeof(s32) &&
                  offsetof(Tri, wide) == offsetof(Tri, ec) + 3 * sizeof(s32),
              "ea, eb, ec and wide follow each other");

// SmallEdges for the three edges at once in 64-bit lanes (compiled for
// AVX2): the same integer values. Each store writes a fourth value over the
// next field, which the next store (or the caller, for `wide`) rewrites.
[[gnu::always_inline, gnu::target("avx2")]] inline bool SmallEdgesAvx2(const Corners& c, Tri& t) {
  const auto [px, py, width, height] = Origin(c);
  const __m128i xi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.X));
  const __m128i yi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.Y));
  const __m128i xj = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.X + 1));
  const __m128i yj = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.Y + 1));
  const __m128i A = _mm_sub_epi32(yi, yj), B = _mm_sub_epi32(xj, xi);
  const __m128i zero = _mm_setzero_si128();
  // -1 on a top-left edge, 0 elsewhere: plus one, what the edge value loses.
  const __m128i topLeft =
      _mm_or_si128(_mm_cmpgt_epi32(A, zero), _mm_and_si128(_mm_cmpeq_epi32(A, zero), _mm_cmpgt_epi32(B, zero)));
  const __m128i lose = _mm_add_epi32(topLeft, _mm_set1_epi32(1));
  const __m128i ea = _mm_slli_epi32(A, kSubBits), eb = _mm_slli_epi32(B, kSubBits);
  // _mm256_mul_epi32 multiplies the low 32 bits of each 64-bit lane, signed.
  const __m256i wA = _mm256_cvtepi32_epi64(A), wB = _mm256_cvtepi32_epi64(B);
  const __m256i dx = _mm256_cvtepi32_epi64(_mm_sub_epi32(_mm_set1_epi32(px), xi));
  const __m256i dy = _mm256_cvtepi32_epi64(_mm_sub_epi32(_mm_set1_epi32(py), yi));
  const __m256i e = _mm256_sub_epi64(_mm256_add_epi64(_mm256_mul_epi32(wA, dx), _mm256_mul_epi32(wB, dy)),
                                     _mm256_cvtepi32_epi64(lose));
  const __m256i across = _mm256_mul_epi32(_mm256_cvtepi32_epi64(ea), _mm256_set1_epi64x(width));
  const __m256i down = _mm256_mul_epi32(_mm256_cvtepi32_epi64(eb), _mm256_set1_epi64x(height));
  const __m256i wideZero = _mm256_setzero_si256();
  const __m256i acrossNeg = _mm256_and_si256(across, _mm256_cmpgt_epi64(wideZero, across));
  const __m256i downNeg = _mm256_and_si256(down, _mm256_cmpgt_epi64(wideZero, down));
  const __m256i lo = _mm256_add_epi64(_mm256_add_epi64(e, acrossNeg), downNeg);
  const __m256i hi = _mm256_add_epi64(_mm256_add_epi64(e, _mm256_sub_epi64(across, acrossNeg)),
                                      _mm256_sub_epi64(down, downNeg));
  const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi64(_mm256_set1_epi64x(-kSmallLimit), lo),
                                          _mm256_cmpgt_epi64(hi, _mm256_set1_epi64x(kSmallLimit)));
  const __m128i ec =
      _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(e, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
  char* const edges = reinterpret_cast<char*>(&t) + offsetof(Tri, ea);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(edges), ea);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(edges + offsetof(Tri, eb) - offsetof(Tri, ea)), eb);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(edges + offsetof(Tri, ec) - offsetof(Tri, ea)), ec);
  return (_mm256_movemask_pd(_mm256_castsi256_pd(outside)) & 7) == 0;
}
#endif

// Sets up the rest of a triangle found by FindCorners, whose edges are in
// place (small: see SmallEdges) into the batch: the rest of its edges,
// attribute planes and the bins of the tiles its box touches. kWide: four
// attributes at a time (compiled for AVX2).
template <bool kWide>
[[gnu::always_inline]] inline void SetupCornersIn(Batch& batch, const Setup& su, const PixelState& st,
                                                  const Corners& c, Tri& t, u32 index, bool small) {
  const s32 minX = c.minX, minY = c.minY, maxX = c.maxX, maxY = c.maxY;
  const s32* const X = c.X;
  const s32* const Y = c.Y;
  const ScreenVertex* const* v = c.v;
  t.minX = minX;
  t.maxX = maxX;
  t.minY = minY;
  t.maxY = maxY;
  const s32 ax0 = minX & ~3;
  t.ax0 = ax0;
  t.small = small;
  t.wide = 0;
  if (!small) {
    // The edge functions at pixel (x, y) over the whole screen.
    WideEdges& edges = batch.wideEdges.emplace_back();
    for (int i = 0; i < 3; ++i) {
      const s32 A = Y[i] - Y[i + 1], B = X[i + 1] - X[i];
      const s64 C = -s64{A} * X[i] - s64{B} * Y[i];
      edges.a[i] = s64{A} * kSub;
      edges.b[i] = s64{B} * kSub;
      edges.c[i] = C + s64{A + B} * (kSub / 2) - (EdgeTopLeft(A, B) ? 0 : 1);
      edges.inverseA[i] = edges.a[i] != 0 ? 1.0 / static_cast<f64>(edges.a[i]) : 0.0;
    }
    t.wide = static_cast<u32>(batch.wideEdges.size() - 1);
  }

  // Attribute planes over the snapped positions (sixteenths of a pixel and
  // their differences are exact in double precision).
  const f64 x0 = static_cast<f64>(X[0]) / kSub, y0 = static_cast<f64>(Y[0]) / kSub;
  PlaneSetup planes;
  planes.dx1 = static_cast<f64>(X[1] - X[0]) / kSub;
  planes.dy1 = static_cast<f64>(Y[1] - Y[0]) / kSub;
  planes.dx2 = static_cast<f64>(X[2] - X[0]) / kSub;
  planes.dy2 = static_cast<f64>(Y[2] - Y[0]) / kSub;
  planes.inv = 1.0 / (planes.dx1 * planes.dy2 - planes.dx2 * planes.dy1);
  planes.ox = minX + 0.5 - x0;
  planes.oy = minY + 0.5 - y0;
  if constexpr (kWide) {
    WideAttributePlanes(planes, v[0]->attr, v[1]->attr, v[2]->attr, t.base, t.dx, t.dy);
  } else {
    Planes(planes, v[0]->attr, v[1]->attr, v[2]->attr, kAttrs, t.base, t.dx, t.dy);
  }
  t.tex = 0;
  if (st.tev != nullptr) {
    t.tex = batch.texPlanes.size();
    f32* tp = batch.texPlanes.Append(GX_TEX_PLANE_VALUES * static_cast<u32>(__builtin_popcount(st.texMask)));
    for (u32 mask = st.texMask; mask != 0; mask &= mask - 1, tp += GX_TEX_PLANE_VALUES) {
      const int coord = __builtin_ctz(mask);
      if constexpr (kWide) {
        // Coordinates before the last are followed by the next one's values.
        constexpr int kCoords = sizeof(ScreenVertex::tex) / sizeof(ScreenVertex::tex[0]);
        WideTexPlanes(planes, v[0]->tex[coord], v[1]->tex[coord], v[2]->tex[coord], coord + 1 < kCoords, tp);
      } else {
        Planes(planes, v[0]->tex[coord], v[1]->tex[coord], v[2]->tex[coord], 3, tp, tp + 3, tp + 6);
      }
    }
  }
  t.flatW = 1.0f;
  t.perspective = !(v[0]->attr[1] == v[1]->attr[1] && v[0]->attr[1] == v[2]->attr[1]);
  if (!t.perspective) {
    // Constant w: colours interpolate as they are.
    const f32 w = 1.0f / v[0]->attr[1];
    t.flatW = w;
    for (int i = 2; i < kAttrs; ++i) {
      t.base[i] *= w;
      t.dx[i] *= w;
      t.dy[i] *= w;
    }
  }
  t.state = su.state;
  t.groupRows = GroupRows(minY, maxY);
  Bin(batch, index, minX, minY, maxX, maxY);
}

// The set-up of a triangle found by FindCorners (wide: compiled for AVX2).
void SetupCorners(Batch& batch, const Setup& su, const PixelState& st, const Corners& c) {
  const u32 index = static_cast<u32>(batch.tris.size());
  Tri& t = batch.tris.emplace_back();
  const bool small = SmallEdges(c, t);
  SetupCornersIn<false>(batch, su, st, c, t, index, small);
}

#if defined(GX_X86_VECTORS)
// (The corners are restrict: the compiler then knows that writing the
// triangle's record leaves them as they are, and reads each once.)
[[gnu::target("avx2")]] void SetupCornersAvx2(Batch& batch, const Setup& su, const PixelState& st,
                                              const Corners& __restrict c) {
  const u32 index = static_cast<u32>(batch.tris.size());
  Tri& t = batch.tris.emplace_back();
  const bool small = SmallEdgesAvx2(c, t);
  SetupCornersIn<true>(batch, su, st, c, t, index, small);
}
#endif

// Sets up a triangle of screen vertices into the batch, unless it reaches
// no pixel (wide: by the set-up compiled for AVX2).
[[gnu::always_inline]] inline void SetupScreenTriangle(Batch& batch, const Setup& su, const PixelState& st,
                                                       [[maybe_unused]] bool wide, const ScreenVertex& v0,
                                                       const ScreenVertex& v1, const ScreenVertex& v2,
                                                       bool cullable) {
  Corners c;
  if (!FindCorners(su, st, v0, v1, v2, cullable, c)) return;
#if defined(GX_X86_VECTORS)
  if (wide) {
    SetupCornersAvx2(batch, su, st, c);
    return;
  }
#endif
  SetupCorners(batch, su, st, c);
}

// ---- Clipping ---------------------------------------------------------------

// Clip planes: near (z >= -w), far (z <= 0) and a guard band in x and y.
constexpr int kPlanes = 6;

f32 PlaneDistance(const Setup& su, const GXRasterVertex& v, int plane) {
  switch (plane) {
    case 0:
      return v.z + v.w;
    case 1:
      return -v.z;
    case 2:
      return su.guardX * v.w - v.x;
    case 3:
      return su.guardX * v.w + v.x;
    case 4:
      return su.guardY * v.w - v.y;
    default:
      return su.guardY * v.w + v.y;
  }
}

// Outside which planes the vertex lies: the distances of PlaneDistance,
// without its plane-by-plane switch.
[[gnu::always_inline]] inline u32 OutCode(const Setup& su, const GXRasterVertex& v) {
  const f32 gx = su.guardX * v.w, gy = su.guardY * v.w;
  return u32{v.z + v.w < 0.0f} | u32{-v.z < 0.0f} << 1 | u32{gx - v.x < 0.0f} << 2 | u32{gx + v.x < 0.0f} << 3 |
         u32{gy - v.y < 0.0f} << 4 | u32{gy + v.y < 0.0f} << 5;
}

// texMask: the texture coordinates the vertices carry (those the stages read).
GXRasterVertex Lerp(const GXRasterVertex& a, const GXRasterVertex& b, f32 t, u32 texMask) {
  GXRasterVertex out;
  out.x = a.x + (b.x - a.x) * t;
  out.y = a.y + (b.y - a.y) * t;
  out.z = a.z + (b.z - a.z) * t;
  out.w = a.w + (b.w - a.w) * t;
  for (int i = 0; i < 4; ++i) out.color[i] = a.color[i] + (b.color[i] - a.color[i]) * t;
  for (u32 mask = texMask; mask != 0; mask &= mask - 1) {
    const int c = __builtin_ctz(mask);
    for (int k = 0; k < 3; ++k) out.tex[c][k] = a.tex[c][k] + (b.tex[c][k] - a.tex[c][k]) * t;
  }
  return out;
}

// Corners a clipped polygon may have: three, and one more for each plane it
// crosses; rounding can make a corner close to a plane cross it again, so
// a polygon that would outgrow this is dropped (it has no area to speak of).
constexpr int kClipCorners = 12;

// Clips a convex polygon, its corners by pointer, against the planes in
// `mask`; returns its new size (0: nothing left). Corners inside a plane are
// kept by pointer, so only the corners made on the planes are written (to
// `made`, room for kClipCorners a plane); poly then points at the one of the
// two lists (poly and scratch, kClipCorners each) that holds the result.
int ClipPolygon(const Setup& su, const GXRasterVertex**& poly, int n, u32 mask, const GXRasterVertex** scratch,
                GXRasterVertex* made) {
  for (int p = 0; p < kPlanes && n > 0; ++p) {
    if ((mask & (1u << p)) == 0) continue;
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const GXRasterVertex& a = *poly[i];
      const GXRasterVertex& b = *poly[(i + 1) % n];
      const f32 da = PlaneDistance(su, a, p), db = PlaneDistance(su, b, p);
      if (da >= 0.0f) {
        if (m == kClipCorners) return 0;
        scratch[m++] = &a;
      }
      if ((da >= 0.0f) != (db >= 0.0f)) {
        if (m == kClipCorners) return 0;
        *made = Lerp(a, b, da / (da - db), su.texMask);
        scratch[m++] = made++;
      }
    }
    std::swap(poly, scratch);
    n = m;
  }
  return n;
}

}  // namespace

void GXRasterBeginPrimitive(const GXVertexUnitState& s) {
  Raster& ras = R();
  const GXGpuState& gpu = GXHostGpuState();
  PixelState st;
  std::memset(static_cast<void*>(&st), 0, sizeof st);
  std::memcpy(&st.raster, &gpu.raster, sizeof st.raster);
  st.format = gpu.efb.Format();
  st.projection = s.projection.type;
  st.p4 = s.projection.p[4];
  st.p5 = s.projection.p[5];
  const GXViewport& vp = s.viewport;
  st.zScale = (vp.farZ - vp.nearZ) * kDepthMax;
  st.zOffset = vp.farZ * kDepthMax;
  const GXRect& sc = gpu.raster.scissor;
  st.sx0 = static_cast<s32>(std::min<u32>(sc.left, GXEfb::kWidth));
  st.sy0 = static_cast<s32>(std::min<u32>(sc.top, GXEfb::kHeight));
  st.sx1 = static_cast<s32>(std::min<u64>(u64{sc.left} + sc.width, GXEfb::kWidth));
  st.sy1 = static_cast<s32>(std::min<u64>(u64{sc.top} + sc.height, GXEfb::kHeight));
  std::shared_ptr<const GXTevProgram> program = GXTevCurrentProgram();
  if (program->kind != GXTevProgram::Kind::kRasterised) {
    st.tev = program.get();
    st.texMask = program->coordMask;
  }
  if (ras.states.empty() || std::memcmp(&ras.states.back(), &st, sizeof st) != 0) {
    ras.states.push_back(st);
    if (st.tev != nullptr && (ras.programs.empty() || ras.programs.back().get() != st.tev))
      ras.programs.push_back(std::move(program));
  }

  Setup& su = ras.current;
  su.state = static_cast<u32>(ras.states.size() - 1);
  su.zScale = st.zScale;
  su.zOffset = st.zOffset;
  su.texMask = st.texMask;
  su.sx = vp.width * 0.5f;
  su.cx = vp.left + vp.width * 0.5f;
  su.sy = -vp.height * 0.5f;
  su.cy = vp.top + vp.height * 0.5f;
  // Guard band: clip-space x / w and y / w limits that keep screen
  // coordinates within the fixed-point range.
  auto guard = [](f32 half, f32 centre) {
    const f32 h = std::fabs(half);
    if (!(h > 0.0f)) return 1.0f;
    return std::max(1.0f, (kGuardLimit * 0.5f - std::fabs(centre)) / h);
  };
  su.guardX = guard(su.sx, su.cx);
  su.guardY = guard(su.sy, su.cy);
  su.lineWidth = gpu.raster.lineWidth / 6.0f;
  su.cull = gpu.raster.cullMode;
}

namespace {

// A clipped triangle: its polygon set up as a fan (wide: by the set-up
// compiled for AVX2).
[[gnu::noinline]] void ClipTriangle(Batch& batch, const Setup& su, const PixelState& st, [[maybe_unused]] bool wide,
                                    const GXRasterVertex& a, const GXRasterVertex& b, const GXRasterVertex& c,
                                    u32 planes) {
  const GXRasterVertex* lists[2][kClipCorners] = {{&a, &b, &c}};
  GXRasterVertex made[kClipCorners * kPlanes];
  const GXRasterVertex** poly = lists[0];
  const int n = ClipPolygon(su, poly, 3, planes, lists[1], made);
  if (n < 3) return;
  ScreenVertex screen[kClipCorners];
  for (int i = 0; i < n; ++i) {
    if (!ToScreen(su, *poly[i], screen[i])) return;
  }
  for (int i = 1; i + 1 < n; ++i) SetupScreenTriangle(batch, su, st, wide, screen[0], screen[i], screen[i + 1], true);
}

// A triangle of prepared vertices into the batch: dropped when outside one
// plane, set up as it is when inside all (wide: by the set-up compiled for
// AVX2), clipped otherwise.
[[gnu::always_inline]] inline void DrawTriangle(Batch& batch, const Setup& su, const PixelState& st,
                                                [[maybe_unused]] bool wide, const GXRasterVertex& a,
                                                const GXRasterVertex& b, const GXRasterVertex& c) {
  const u32 ca = a.clipCodes, cb = b.clipCodes, cc = c.clipCodes;
  if ((ca & cb & cc) != 0) return;
  if ((ca | cb | cc) == 0) {
    if (!(a.onScreen && b.onScreen && c.onScreen)) return;
    SetupScreenTriangle(batch, su, st, wide, a.screen, b.screen, c.screen, true);
    return;
  }
  ClipTriangle(batch, su, st, wide, a, b, c, ca | cb | cc);
}

void DrawLine(Batch& batch, const Setup& su, const PixelState& st, const GXRasterVertex& a, const GXRasterVertex& b) {
  GXRasterVertex p = a, q = b;
  const u32 ca = a.clipCodes, cb = b.clipCodes;
  if ((ca & cb) != 0) return;
  for (int plane = 0; plane < kPlanes; ++plane) {
    if (((ca | cb) & (1u << plane)) == 0) continue;
    const f32 dp = PlaneDistance(su, p, plane), dq = PlaneDistance(su, q, plane);
    if (dp < 0.0f && dq < 0.0f) return;
    if (dp < 0.0f) p = Lerp(p, q, dp / (dp - dq), su.texMask);
    if (dq < 0.0f) q = Lerp(q, p, dq / (dq - dp), su.texMask);
  }
  ScreenVertex s0, s1;
  if (!ToScreen(su, p, s0) || !ToScreen(su, q, s1)) return;
  const f32 dx = s1.x - s0.x, dy = s1.y - s0.y;
  if (dx == 0.0f && dy == 0.0f) return;
  // Widened across its minor axis: half the width on each side.
  const f32 half = su.lineWidth * 0.5f;
  const bool xMajor = std::fabs(dx) >= std::fabs(dy);
  const f32 ox = xMajor ? 0.0f : half, oy = xMajor ? half : 0.0f;
  ScreenVertex c[4] = {s0, s0, s1, s1};
  c[0].x -= ox;
  c[0].y -= oy;
  c[1].x += ox;
  c[1].y += oy;
  c[2].x += ox;
  c[2].y += oy;
  c[3].x -= ox;
  c[3].y -= oy;
  // The corners moved: snapped again.
  for (ScreenVertex& corner : c) {
    corner.fx = Snap(corner.x);
    corner.fy = Snap(corner.y);
  }
  SetupScreenTriangle(batch, su, st, false, c[0], c[1], c[2], false);
  SetupScreenTriangle(batch, su, st, false, c[0], c[2], c[3], false);
}

bool IsLines(u32 kind) { return kind == GX_LINES || kind == GX_LINESTRIP; }

// The triangles of a primitive; lines count as one piece of work.
u32 Triangles(const Primitive& p) {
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

// A run of set-up work: primitives [first, last) whole, or run `run` of
// `runs` of primitive `first`'s triangles.
struct SetupRun {
  u32 first, last;
  u32 run, runs;
  u32 batch;  // the batch it fills
};

std::vector<SetupRun>& SetupRuns() {
  static std::vector<SetupRun> runs;
  return runs;
}

// The set-up work of a primitive, in triangles (a line makes two).
u32 Weight(const Primitive& p) { return IsLines(p.kind) ? p.count : Triangles(p); }

// Triangles [begin, end) of the primitive (not lines).
void SetupTriangles(Batch& batch, const Primitive& p, u32 begin, u32 end) {
  const Setup& su = p.setup;
  const PixelState& st = R().states[su.state];
  const auto v = [&p](u32 i) -> const GXRasterVertex& { return p.vertices[p.order[i]]; };
  const bool wide = WideLanes();
  // Triangle j as three of the primitive's vertices.
  switch (p.kind) {
    case GX_QUADS:
      for (u32 j = begin; j < end; ++j) {
        const u32 q = j / 2 * 4;
        if (j % 2 == 0) {
          DrawTriangle(batch, su, st, wide, v(q), v(q + 1), v(q + 2));
        } else {
          DrawTriangle(batch, su, st, wide, v(q), v(q + 2), v(q + 3));
        }
      }
      break;
    case GX_TRIANGLES:
      for (u32 j = begin; j < end; ++j) DrawTriangle(batch, su, st, wide, v(3 * j), v(3 * j + 1), v(3 * j + 2));
      break;
    case GX_TRIANGLESTRIP:
      for (u32 j = begin; j < end; ++j) {
        if (j % 2 == 0) {
          DrawTriangle(batch, su, st, wide, v(j), v(j + 1), v(j + 2));
        } else {
          DrawTriangle(batch, su, st, wide, v(j + 1), v(j), v(j + 2));
        }
      }
      break;
    default:  // fan
      for (u32 j = begin; j < end; ++j) DrawTriangle(batch, su, st, wide, v(0), v(j + 1), v(j + 2));
      break;
  }
}

// Run `run` of `runs` of the primitive's triangles, or all its lines.
void SetupPrimitive(Batch& batch, const Primitive& p, u32 run, u32 runs) {
  if (IsLines(p.kind)) {
    const Setup& su = p.setup;
    const PixelState& st = R().states[su.state];
    const auto v = [&p](u32 i) -> const GXRasterVertex& { return p.vertices[p.order[i]]; };
    const u32 step = p.kind == GX_LINES ? 2 : 1;
    for (u32 k = 0; k + 1 < p.count; k += step) DrawLine(batch, su, st, v(k), v(k + 1));
    return;
  }
  const u32 triangles = Triangles(p);
  SetupTriangles(batch, p, static_cast<u32>(u64{triangles} * run / runs),
                 static_cast<u32>(u64{triangles} * (run + 1) / runs));
}

void SetupOneRun(void*, u32 index) {
  Raster& ras = R();
  const SetupRun& r = SetupRuns()[index];
  Batch& batch = ras.Fill(r.batch);
  for (u32 i = r.first; i < r.last; ++i) SetupPrimitive(batch, ras.primitives[i], r.run, r.runs);
}

// Gives the primitives sent since the last call their set-up runs, each with
// the next batch: large primitives split so that the drawing threads share
// them, smaller ones gathered. The runs are set up at the flush.
void PlanSetup() {
  Raster& ras = R();
  std::vector<SetupRun>& runs = SetupRuns();
  const u32 threads = ThreadPool().Threads();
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

}  // namespace

void GXRasterPrepareVertex(GXRasterVertex& v, u32 runs) {
  const Raster& ras = R();
  const Setup& su = runs == kGXRasterNoRuns ? ras.current : ras.runPrimitives[runs].setup;
#if defined(GX_X86_VECTORS)
  // OutCode with its four side planes side by side: gx - x, gx + x, gy - y
  // and gy + y (a difference is the sum with the negated value, to the bit)
  // compared with 0, their signs the codes' bits 2 to 5.
  const __m128 guard = _mm_mul_ps(_mm_setr_ps(su.guardX, su.guardX, su.guardY, su.guardY), _mm_set1_ps(v.w));
  const __m128 sides = _mm_add_ps(guard, _mm_setr_ps(-v.x, v.x, -v.y, v.y));
  v.clipCodes = u32{v.z + v.w < 0.0f} | u32{-v.z < 0.0f} << 1 |
                static_cast<u32>(_mm_movemask_ps(_mm_cmplt_ps(sides, _mm_setzero_ps()))) << 2;
#else
  v.clipCodes = OutCode(su, v);
#endif
  v.onScreen = v.clipCodes == 0 && !ras.states.empty() && ToScreen(su, v, v.screen);
}

void GXRasterPrimitiveStorage(u32 count, GXRasterVertex** vertices, u32** order) {
  Raster& ras = R();
  if (ras.storageUsed == ras.storage.size()) ras.storage.push_back(std::make_unique<VertexStorage>());
  VertexStorage& storage = *ras.storage[ras.storageUsed++];
  if (storage.vertices.size() < count) storage.vertices.resize(count);
  if (storage.order.size() < count) storage.order.resize(count);
  *vertices = storage.vertices.data();
  *order = storage.order.data();
}

void GXRasterPrimitive(u32 kind, const GXRasterVertex* vertices, const u32* order, u32 count) {
  Raster& ras = R();
  if (ras.states.empty()) return;
  kind &= 0xF8;
  const Primitive p{kind, count, vertices, order, ras.current};
  if (Weight(p) == 0) return;  // points, or too few vertices for a triangle or line
  if (ThreadPool().Threads() <= 1 && ras.primitives.empty()) {
    // One thread: set up at once, while the vertices are fresh, into the
    // last batch, drawn whenever enough has gathered (the flush keeps only
    // the current state, now the first); the storage is free again.
    const u32 triangles = Triangles(p);
    const u32 runs = IsLines(p.kind) ? 1 : std::max<u32>(1, triangles / kSingleThreadRun);
    Primitive q = p;
    for (u32 run = 0; run < runs; ++run) {
      if (ras.batchCount == 0) ras.Reserve(1);
      Batch& batch = ras.Fill(ras.batchCount - 1);
      SetupPrimitive(batch, q, run, runs);
      if (batch.tris.size() >= kSingleThreadBatch) {
        GXRasterFlush();
        q.setup.state = ras.current.state;
      }
    }
    if (ras.storageUsed > 0 && ras.storage[ras.storageUsed - 1]->vertices.data() == vertices) --ras.storageUsed;
    return;
  }
  ras.primitives.push_back(p);
}

u32 GXRasterRunAlignment(u32 kind) {
  switch (kind & 0xF8) {
    case GX_TRIANGLES:
      return 3;
    case GX_QUADS:
      return 4;
    default:
      return 0;
  }
}

u32 GXRasterBeginRuns(u32 kind, const GXRasterVertex* vertices, const u32* order, u32 count, u32 runs) {
  Raster& ras = R();
  kind &= 0xF8;
  const Primitive p{kind, count, vertices, order, ras.current};
  if (ras.states.empty() || GXRasterRunAlignment(kind) == 0 || Triangles(p) == 0) return kGXRasterNoRuns;
  // The primitives sent before it keep their places in front of it.
  PlanSetup();
  const u32 first = ras.batchCount;
  ras.Reserve(first + runs);
  ras.runPrimitives.push_back(p);
  ras.runBatches.push_back(first);
  return static_cast<u32>(ras.runPrimitives.size() - 1);
}

void GXRasterSetupRun(u32 primitive, u32 run, u32 begin, u32 end) {
  Raster& ras = R();
  const Primitive& p = ras.runPrimitives[primitive];
  const u32 perTriangle = p.kind == GX_QUADS ? 2 : 1, unit = GXRasterRunAlignment(p.kind);
  SetupTriangles(ras.Fill(ras.runBatches[primitive] + run), p, begin / unit * perTriangle, end / unit * perTriangle);
}

u32 GXRasterFlushes() { return R().flushes; }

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
      const s32 a = std::max(lo, static_cast<s32>(t) * kTileSize), b = std::min(hi, static_cast<s32>(t + 1) * kTileSize);
      out[owner(t) - first] += static_cast<u32>(std::max(b - a, 0));
    }
  };
  u32 lines[kTilesY] = {}, columns[kTilesX] = {};
  if (r1 - r0 < static_cast<u32>(kTilesY) && c1 - c0 < static_cast<u32>(kTilesX)) {
    share(ty0, ty1, y0, y1, r0, [&g](u32 t) { return OwnerRow(g, t); }, lines);
    share(tx0, tx1, x0, x1, c0, [&g](u32 t) { return OwnerColumn(g, t); }, columns);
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

}  // namespace

void GXRasterDeferRuns(u32 primitive, u32 runs, void (*job)(void*, u32), void* context) {
  Raster& ras = R();
  const u32 threads = ThreadPool().Threads();
  for (u32 run = 0; run < runs; ++run) {
    const u32 owner = RunOwner(ras.runPrimitives[primitive].setup, run, runs, threads);
    if (owner == 0) ras.ownDeferred.push_back(static_cast<u32>(ras.deferred.size()));
    ras.deferred.push_back({owner, run, job, context});
  }
}

bool GXHostDrawAhead() {
  Raster& ras = R();
  if (ras.ahead == ras.ownDeferred.size()) return false;
  const Raster::DeferredRun& d = ras.deferred[ras.ownDeferred[ras.ahead++]];
  d.job(d.context, d.run);
  return true;
}

void GXRasterFlush() {
  Raster& ras = R();
  // The deferred vertex runs (each setting up its triangles) and the set-up
  // runs of the other primitives, each into batches of its own, the batches
  // in submission order; each run goes first to the thread that draws the
  // lines its primitive may reach, which so finds the triangles in its own
  // cache when it draws them.
  PlanSetup();
  std::vector<SetupRun>& runs = SetupRuns();
  const u32 threads = ThreadPool().Threads();
  ras.flushRuns.clear();
  for (u32 i = 0, own = 0; i < ras.deferred.size(); ++i) {
    // Slot 0's first runs were run ahead.
    if (ras.deferred[i].owner == 0 && own++ < ras.ahead) continue;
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
    ThreadPool().Run(items, &RunFlushItem, nullptr);
  }
  runs.clear();
  ras.EndRuns();

  // Each tile goes first to the thread that owns it; tiles with the
  // most triangles first, so that the threads finish together. A thread out
  // of tiles takes others'.
  u32 load[kTiles] = {};
  for (u32 b = 0; b < ras.batchCount; ++b) {
    if (ras.batches[b] == nullptr) continue;
    const Batch& batch = *ras.batches[b];
    for (const u32 tile : batch.usedTiles) {
      load[tile] += static_cast<u32>(batch.bins[tile].size());
      ras.tileBatches[tile].push_back(b);
    }
  }
  ras.busyTiles.clear();
  for (u32 tile = 0; tile < static_cast<u32>(kTiles); ++tile) {
    if (load[tile] != 0) ras.busyTiles.push_back(tile);
  }
  std::stable_sort(ras.busyTiles.begin(), ras.busyTiles.end(), [&](u32 a, u32 b) { return load[a] > load[b]; });
  ras.tiles.Start(threads);
  for (const u32 tile : ras.busyTiles) {
    ras.tiles.lists[PixelOwner((tile % kTilesX) * kTileSize, (tile / kTilesX) * kTileSize, threads)].push_back(tile);
  }
  if (!ras.busyTiles.empty()) ThreadPool().Run(static_cast<u32>(ras.busyTiles.size()), &DrawTile, nullptr);
  for (const u32 tile : ras.busyTiles) ras.tileBatches[tile].clear();
  ras.ReleaseBatches();
  ras.busyTiles.clear();
  ras.primitives.clear();
  ras.planned = 0;
  ras.storageUsed = 0;
  // Keep the state in force for primitives that continue after the flush,
  // and its program.
  if (ras.states.size() > 1) ras.states.erase(ras.states.begin(), ras.states.end() - 1);
  ras.current.state = 0;
  if (ras.programs.size() > 1) ras.programs.erase(ras.programs.begin(), ras.programs.end() - 1);
}

u32 GXRasterTexCoordMask() {
  const Raster& ras = R();
  return ras.states.empty() ? 0 : ras.states.back().texMask;
}

void GXRasterReset() {
  Raster& ras = R();
  for (auto& batches : ras.tileBatches) batches.clear();
  ras.ReleaseBatches();
  ras.busyTiles.clear();
  ras.primitives.clear();
  ras.planned = 0;
  SetupRuns().clear();
  ras.EndRuns();
  ras.storageUsed = 0;
  ras.current = Setup{};
  ras.states.clear();
  ras.programs.clear();
}

u32 GXRasterThreadSlot() { return tThreadSlot; }

void GXRasterParallel(u32 total, void (*job)(void*, u32), void* context) { ThreadPool().Run(total, job, context); }

namespace {

struct LinesJob {
  OwnedItems items;
  void (*job)(void*, u32) = nullptr;
  void* context = nullptr;
};

LinesJob& Lines() {
  static LinesJob lines;
  return lines;
}

void RunOwnedBand(void*, u32) {
  LinesJob& j = Lines();
  j.job(j.context, j.items.Take(tThreadSlot));
}

}  // namespace

void GXRasterParallelLines(u32 total, u32 top, u32 linesEach, void (*job)(void*, u32 band), void* context) {
  const u32 threads = ThreadPool().Threads();
  if (threads <= 1 || total <= 1) {
    for (u32 band = 0; band < total; ++band) job(context, band);
    return;
  }
  // Each band goes to a thread of the block row holding its first line; a
  // row's bands are shared among its blocks in runs of whole lines. Cut
  // where blocks meet side by side, in half lines, the display copy took
  // twice as long at four threads: far more than reading half of each band
  // from the neighbouring core costs.
  const OwnerGrid g = Owners(threads);
  const auto rowOf = [&](u32 band) {
    return OwnerRow(g, std::min<u64>(top + u64{band} * linesEach, GXEfb::kHeight) / kTileSize);
  };
  u32 bandsInRow[kHostGXMaxRasterThreads] = {};
  for (u32 band = 0; band < total; ++band) ++bandsInRow[rowOf(band)];
  LinesJob& j = Lines();
  j.job = job;
  j.context = context;
  j.items.Start(threads);
  u32 seen = 0, row = rowOf(0);
  for (u32 band = 0; band < total; ++band, ++seen) {
    if (rowOf(band) != row) row = rowOf(band), seen = 0;
    j.items.lists[row * g.cols + seen * g.cols / bandsInRow[row]].push_back(band);
  }
  ThreadPool().Run(total, &RunOwnedBand, nullptr);
}

void HostGXSetRasterThreads(u32 count) { ThreadPool().SetThreads(count); }

bool HostGXParseRasterThreads(const char* text, u32* count) {
  if (text == nullptr || *text == '\0') return false;
  u32 value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + static_cast<u32>(*c - '0');
    if (value > kHostGXMaxRasterThreads) return false;
  }
  if (value == 0) return false;
  *count = value;
  return true;
}

u32 HostGXAffinityCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1u, std::thread::hardware_concurrency());
  return std::max(1, CPU_COUNT(&set));
}

u32 HostGXDefaultRasterThreads() {
  if (const char* env = std::getenv("ZM_GX_THREADS"); env != nullptr) {
    u32 count = 0;
    if (HostGXParseRasterThreads(env, &count)) return count;
    OSReport("GX: ZM_GX_THREADS=\"%s\" is not a thread count from 1 to %u; ignored\n", env,
             kHostGXMaxRasterThreads);
  }
  return HostGXAffinityCores();
}

bool HostGXTakeThreadsOption(int* argc, char** argv) {
  // Every occurrence is checked before any is taken; the last one counts.
  u32 count = 0;
  for (int i = 1; i < *argc; ++i) {
    if (std::strcmp(argv[i], "--gx-threads") != 0) continue;
    if (i + 1 >= *argc || !HostGXParseRasterThreads(argv[i + 1], &count)) {
      std::fprintf(stderr, "--gx-threads needs a thread count from 1 to %u\n", kHostGXMaxRasterThreads);
      return false;
    }
    ++i;
  }
  if (count == 0) return true;
  HostGXSetRasterThreads(count);
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strcmp(argv[i], "--gx-threads") == 0) {
      ++i;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argv[kept] = nullptr;
  *argc = kept;
  return true;
}
void HostGXSetRasterAvx2(bool allowed) { gWideLanesAllowed.store(allowed); }
bool HostGXRasterAvx2() { return WideLanes(); }
void HostGXSetRasterAvx512(bool allowed) { gWidestLanesAllowed.store(allowed); }
bool HostGXRasterAvx512() { return WidestLanes(); }
u32 HostGXRasterThreads() { return ThreadPool().Threads(); }

void GXHostFlushDrawing() { GXRasterFlush(); }
