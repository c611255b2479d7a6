// The drawing threads: a pool that runs a job's items on up to the thread
// count's threads, jobs over bands of lines shared by the threads that own
// them, and the thread count (the option's parsing, the environment and
// the affinity mask).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

#include "platform/gx/GXPoll.h"
#include "platform/gx/GXRasterInternal.h"
#include "platform/os/os.h"

namespace GXRasterDetail {
namespace {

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
    Finish();
    const u32 threads = std::min(Threads(), total);
    if (!Open(threads, total, job, context)) return;
    Join();
  }

  // Hands job(context, i) for every i below total to as many workers and
  // returns at once; the caller goes on with other work. The next Run or
  // Finish takes what they have not begun and waits for the rest. (The
  // workers are counted from `total`, not from the thread count, which may
  // change meanwhile: a job handed out must not run here.)
  void Post(u32 total, Job job, void* context) {
    Finish();
    pending_ = Open(std::min(total, kMaxThreads - 1) + 1, total, job, context);
  }

  // Hands job(context, i) for every i below total to up to Threads() - 1
  // workers and returns at once; true if posted (false: one thread, and
  // the job has run here). The next Run or Finish takes what they have not
  // begun and waits for the rest; Help takes one item meanwhile.
  bool PostOwned(u32 total, Job job, void* context) {
    Finish();
    pending_ = Open(std::min(Threads(), total), total, job, context);
    return pending_;
  }

  // Runs one item of the posted job here, if it is `job` and has one left.
  bool Help(Job job) {
    if (!pending_ || job_ != job) return false;
    const u32 i = next_.fetch_add(1);
    if (i >= total_) return false;
    job_(context_, i);
    return true;
  }

  // Whether the posted job is `job` and has an item no thread has begun.
  bool Left(Job job) const { return pending_ && job_ == job && next_.load(std::memory_order_relaxed) < total_; }

  // Ends the posted job if it is `job`; answers how long the caller then
  // waited for workers still in it (microseconds).
  u32 Finish(Job job) { return pending_ && job_ == job ? Finish() : 0; }

  // Ends the posted job, if any (see Post); answers as Finish(job).
  u32 Finish() {
    if (!pending_) return 0;
    pending_ = false;
    return Join();
  }

 private:
  // Posts the job to threads - 1 workers; with one thread, runs it here and
  // returns false.
  bool Open(u32 threads, u32 total, Job job, void* context) {
    static const u32 cores = HostGXAffinityCores();
    oversubscribed_.store(threads > cores, std::memory_order_relaxed);
    if (threads <= 1) {
      for (u32 i = 0; i < total; ++i) job(context, i);
      return false;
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
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const u64 id = (posted_.load(std::memory_order_relaxed) >> 8) + 1;
      entry_.store((id & 0xFFFFFFFFu) << 32, std::memory_order_relaxed);
      posted_.store((id << 8) | (threads - 1), std::memory_order_release);
      started_.store(static_cast<u32>(id), std::memory_order_release);
    }
    // One sleeper is woken here, and it wakes the others: waking a thread
    // whose core sleeps costs the waker tens of microseconds, and the
    // caller's time is the frame's. (A futex of its own: a condition
    // variable's signal may wait for woken sleepers that have not run yet,
    // which under load took milliseconds.)
    started_.notify_one();
    return true;
  }

  // Takes the open job's items that are left, then closes it to workers
  // that have not entered it yet (asleep, or busy elsewhere) and waits only
  // for those that have.
  // Answers how long it waited for them (microseconds).
  u32 Join() {
    Work(job_, context_, total_);
    const u32 entered = static_cast<u32>(entry_.fetch_or(kClosed) & (kClosed - 1));
    const auto done = [&] { return finished_.load() == entered; };
    if (done()) return 0;
    const auto start = std::chrono::steady_clock::now();
    if (!SpinUntil(done)) {
      std::unique_lock<std::mutex> lock(mutex_);
      doneCv_.wait(lock, done);
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    return static_cast<u32>(std::min<s64>(std::chrono::duration_cast<std::chrono::microseconds>(waited).count(), ~0u));
  }

  // Polls `ready` for a little while before a thread goes to sleep: the
  // jobs of a frame follow each other closely. Polling pays only while each
  // waiting thread has a core to itself, so there is none while the threads
  // outnumber the cores the process may run on, nor while the process's
  // polls find the cores busy with other work (GXPoll.h).
  template <typename Ready>
  bool SpinUntil(Ready ready) {
    if (oversubscribed_.load(std::memory_order_relaxed)) return ready();
    return GXPoll::PollFor(kPollMicros, ready);
  }

  void Work(Job job, void* context, u32 total) {
    for (u32 i = next_.fetch_add(1); i < total; i = next_.fetch_add(1)) job(context, i);
  }

  void WorkerMain(u32 index, u64 seen) {
    tThreadSlot = index + 1;
    GXPoll::AskShortTimeSlices();
    const auto posted = [&] { return (posted_.load(std::memory_order_acquire) >> 8) != seen; };
    for (;;) {
      if (!SpinUntil(posted)) {
        for (u32 id = started_.load(std::memory_order_acquire); !posted();
             id = started_.load(std::memory_order_acquire)) {
          started_.wait(id, std::memory_order_acquire);
        }
        started_.notify_all();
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
  std::atomic<u32> wanted_{0};
  std::atomic<bool> oversubscribed_{false};  // the last job's threads outnumber the cores
  std::vector<std::thread> workers_;         // never joined: they wait for work until the program ends
  std::mutex mutex_;
  std::condition_variable doneCv_;
  bool pending_ = false;  // a posted job is open (the caller's side only)
  // The last job posted: its number above 8 bits of participant count
  // (written under mutex_, polled without it).
  std::atomic<u64> posted_{0};
  // The low half of the last job's number, stored after posted_: what
  // sleeping workers wait on.
  std::atomic<u32> started_{0};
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
}  // namespace GXRasterDetail

using namespace GXRasterDetail;

u32 GXRasterThreadSlot() { return tThreadSlot; }

void GXRasterParallel(u32 total, void (*job)(void*, u32), void* context) {
  EndStream();
  ThreadPool().Run(total, job, context);
}

namespace GXRasterDetail {
void PostToWorkers(u32 total, void (*job)(void*, u32), void* context) { ThreadPool().Post(total, job, context); }
void FinishPosted() { ThreadPool().Finish(); }
bool PostOwned(u32 total, void (*job)(void*, u32), void* context) {
  return ThreadPool().PostOwned(total, job, context);
}
bool HelpPosted(void (*job)(void*, u32)) { return ThreadPool().Help(job); }
bool PostedLeft(void (*job)(void*, u32)) { return ThreadPool().Left(job); }
u32 FinishPosted(void (*job)(void*, u32)) { return ThreadPool().Finish(job); }
}  // namespace GXRasterDetail

void GXRasterParallelLines(u32 total, u32 top, u32 linesEach, void (*job)(void*, u32 band), void* context) {
  EndStream();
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
    OSReport("GX: ZM_GX_THREADS=\"%s\" is not a thread count from 1 to %u; ignored\n", env, kHostGXMaxRasterThreads);
  }
  return HostGXAffinityCores();
}
u32 HostGXRasterThreads() { return ThreadPool().Threads(); }
