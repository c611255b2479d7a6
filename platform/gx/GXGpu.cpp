#include "platform/gx/GXGpu.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gx/GXPoll.h"
#include "platform/gx/GXRaster.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"

namespace {

// Bytes kept free between the writer and the reader, so that a full ring
// never looks empty.
constexpr u64 kRingMargin = 32;

// No breakpoint armed (see Gpu::stopAt).
constexpr u64 kNoStop = ~u64{0};

enum class GpuState { Busy, WaitingForData, AtBreakPt };

struct Gpu {
  // FIFO memory.
  u8* base = nullptr;
  u64 size = 0;

  // Writer (the thread issuing GX calls). Totals count bytes since start.
  // Each side's fields keep to cache lines of their own, so that the writer
  // storing vertex after vertex and the processor polling for them do not
  // take a line from each other at every write.
  alignas(64) u64 written = 0;
  u64 writeOffset = 0;  // written % size
  u64 room = 0;         // bytes the writer may write before it looks at consumed again
  u8* redirect = nullptr;
  u32 redirectCapacity = 0;
  u32 redirectUsed = 0;
  bool redirectOverflow = false;
  // Stored by the writer at a commit (or when it waits for room), read by
  // the processor.
  alignas(64) std::atomic<u64> published{0};
  // Stored by the writer when it waits for room (rarely), read by the
  // processor at every read: a line of its own, so that the reads do not
  // take published's line from the writer.
  alignas(64) std::atomic<bool> writerWaiting{false};
  // Stored by the processor as it reads, read by the writer when its room
  // runs out.
  alignas(64) std::atomic<u64> consumed{0};

  // Reader (the processor thread).
  u64 readTotal = 0;
  // published as the processor last loaded it: loaded again only once the
  // bytes up to it are read, so that the writer's commits find published's
  // line in their own cache rather than the processor's.
  u64 seen = 0;
  u64 readOffset = 0;     // readTotal % size, kept as it moves: no division per read
  u64 handBackEvery = 0;  // size / 16
  u64 handedBack = 0;     // readTotal as last stored in consumed
  alignas(64) std::atomic<bool> gpuSleeping{false};

  // Shared state, under mutex.
  std::mutex mutex;
  std::condition_variable gpuCv;    // the processor waits for work
  std::condition_variable idleCv;   // others wait for the processor to stop
  std::condition_variable spaceCv;  // the writer waits for room
  // Moves on (under mutex) whenever idleCv is notified: what a waiter polls.
  std::atomic<u32> stops{0};
  GpuState state = GpuState::Busy;
  u64 waitTotal = 0;    // readTotal when the processor began waiting for data
  bool kicked = false;  // work may have arrived since the processor last looked
  bool shutdown = false;
  bool bpEnabled = false;
  // What the processor reads at each command without the mutex: shutdown,
  // and bpOffset while bpEnabled (else kNoStop). Stored before the writer
  // publishes more.
  std::atomic<bool> stopping{false};
  std::atomic<u64> stopAt{kNoStop};
  u64 bpOffset = 0;
  // Moves on at each arming and disarming; the processor stopped at the
  // breakpoint looks at it without the mutex while it works (see
  // workingAtStop).
  std::atomic<u64> bpGeneration{0};
  u64 stopGeneration = 0;  // arming the processor stopped at
  bool bpReached = false;  // reached since armed
  bool bpPending = false;  // reached, callback not delivered yet
  // Stopped at the breakpoint, the processor sets up and draws what it has
  // binned (GXHostFlushAtStop) while the game answers the stop; whoever
  // touches the units' state while it is stopped waits for this to end.
  bool workingAtStop = false;
  GXBreakPtCallback bpCallback = nullptr;

  std::thread thread;
  std::atomic<bool> running{false};
  bool pumpAdded = false;

  // Draw sync (token written by the processor, read by anyone).
  u16 pendingToken = 0;
  bool tokenPending = false;
  std::atomic<u16> visibleToken{0};

  std::vector<u8> scratch;
};

// The processor's state, made at first use. G() is on the path of every
// command byte read: after the first call it is one load, inlined.
std::atomic<Gpu*> gGpu{nullptr};

[[gnu::noinline]] Gpu& MakeG() {
  static Gpu gpu;
  gGpu.store(&gpu, std::memory_order_release);
  return gpu;
}

inline Gpu& G() {
  Gpu* const g = gGpu.load(std::memory_order_acquire);
  return g != nullptr ? *g : MakeG();
}

// Set from the main thread, read by the processor thread.
GXHostHooks gHostHooks;

bool Deterministic() { return HostGetClockMode() == HostClockMode::Deterministic; }

std::atomic<bool> gInStep{[] {
  const char* env = std::getenv("ZM_GX_IN_STEP");
  return env != nullptr && std::strcmp(env, "1") == 0;
}()};

// Whether the processor has stopped: out of commands or at the breakpoint.
bool IdleLocked(Gpu& g) {
  if (g.state == GpuState::AtBreakPt) return g.bpEnabled && g.bpGeneration == g.stopGeneration;
  return g.state == GpuState::WaitingForData && !g.kicked && g.published.load() == g.waitTotal;
}

void Kick(Gpu& g) {
  g.kicked = true;
  g.gpuCv.notify_all();
}

// ---- Reading the ring -----------------------------------------------------

// Hands the bytes read so far back to the writer. The processor does so
// once it has read a sixteenth of the ring, at once while the writer waits
// for room, and before it waits or stops itself: a fully ordered store for
// each of the few bytes a command reads at a time would cost more than the
// reading, and the writer only looks at what is handed back when its room
// runs out.
// `locked`: the caller holds the mutex.
void HandBack(Gpu& g, bool locked = false) {
  if (g.handedBack == g.readTotal) return;
  g.handedBack = g.readTotal;
  g.consumed.store(g.readTotal);
  if (!g.writerWaiting.load()) return;
  if (locked) {
    g.spaceCv.notify_all();
  } else {
    std::lock_guard<std::mutex> lock(g.mutex);
    g.spaceCv.notify_all();
  }
}

// Marks the processor as out of data (mutex held) and tells waiters.
void EnterDataWait(Gpu& g) {
  HandBack(g, true);
  g.state = GpuState::WaitingForData;
  g.waitTotal = g.readTotal;
  g.kicked = false;
  g.stops.fetch_add(1, std::memory_order_release);
  g.idleCv.notify_all();
}

// How long the processor looks for more commands before it sleeps: the
// writer usually publishes more within microseconds, and a sleep costs
// tens of microseconds on each side (the writer's wake-up call and the
// processor's return to a core). Only with a core to spare for the writer.
// Polled as the process's polling waits allow (GXPoll.h): not while other
// work holds the cores.
u32 DataPollMicros() {
  static const u32 cores = HostGXAffinityCores();
  return cores > 1 ? 100 : 0;
}

// Waits out of data (mutex held, released meanwhile) until commands arrive,
// the processor is kicked or it shuts down: first polling the published
// total with the mutex released, then asleep. The writer wakes a sleeping
// processor (gpuSleeping), and either the processor sees the new total or
// the writer sees it asleep.
void AwaitData(Gpu& g, std::unique_lock<std::mutex>& lock) {
  EnterDataWait(g);
  lock.unlock();
  GXPoll::PollFor(DataPollMicros(), [&] { return g.published.load() != g.readTotal; });
  lock.lock();
  g.gpuSleeping.store(true);
  g.gpuCv.wait(lock, [&] { return g.shutdown || g.published.load() != g.readTotal || g.kicked; });
  g.gpuSleeping.store(false);
  g.state = GpuState::Busy;
}

// Bytes published and not yet read, at least n where there are: the
// published total loaded again only when what was seen of it falls short.
u64 Unread(Gpu& g, u64 n = 1) {
  if (g.seen - g.readTotal < n) g.seen = g.published.load(std::memory_order_acquire);
  return g.seen - g.readTotal;
}

class RingSource final : public GXCommandSource {
 public:
  bool Read(void* dst, u32 n) override {
    Gpu& g = G();
    u8* out = static_cast<u8*>(dst);
    while (n > 0) {
      const u64 avail = Unread(g);
      if (avail == 0) {
        if (!WaitForData(g)) return false;
        continue;
      }
      const u64 offset = g.readOffset;
      const u32 chunk = static_cast<u32>(std::min<u64>({avail, static_cast<u64>(n), g.size - offset}));
      std::memcpy(out, g.base + offset, chunk);
      out += chunk;
      n -= chunk;
      Consume(g, chunk);
    }
    return true;
  }

  // In place when all n bytes are published and do not wrap around the end
  // of the ring; the writer cannot reuse them before Skip.
  const u8* Peek(u32 n) override {
    Gpu& g = G();
    if (Unread(g, n) < n) return nullptr;
    const u64 offset = g.readOffset;
    return g.size - offset < n ? nullptr : g.base + offset;
  }

  void Skip(u32 n) override { Consume(G(), n); }

  // Takes n bytes as read (see HandBack).
  static void Consume(Gpu& g, u32 n) {
    g.readTotal += n;
    g.readOffset += n;
    if (g.readOffset >= g.size) g.readOffset -= g.size;
    if (g.readTotal - g.handedBack >= g.handBackEvery || g.writerWaiting.load(std::memory_order_relaxed)) HandBack(g);
  }

  // Sleeps until more bytes are published; false when shutting down.
  static bool WaitForData(Gpu& g) {
    std::unique_lock<std::mutex> lock(g.mutex);
    for (;;) {
      AwaitData(g, lock);
      if (g.shutdown) return false;
      if (Unread(g) != 0) return true;
    }
  }
};

void DeliverBreakPt(GXBreakPtCallback callback) {
  if (callback == nullptr) return;
  const BOOL level = OSDisableInterrupts();
  callback();
  OSRestoreInterrupts(level);
}

// Wakes whoever sleeps waiting for the processor's stop, recorded under
// the mutex before (no wake-up is lost without it). Waking a thread whose
// core sleeps costs the waker tens of microseconds: the drawing at the stop
// says when (GXHostFlushAtStop). A polling waiter has seen the stop anyway.
void AnnounceStop() { G().idleCv.notify_all(); }

// At a command boundary: waits while the processor must not go on (at the
// breakpoint, or nothing to read). False when shutting down.
bool WaitAtBoundary(Gpu& g) {
  // Commands to read, not at the breakpoint and not shutting down: on
  // without the mutex. A breakpoint armed before the writer published what
  // is read next is seen here (the published total is read first).
  if (Unread(g) != 0 && !g.stopping.load(std::memory_order_relaxed) &&
      g.readOffset != g.stopAt.load(std::memory_order_relaxed)) {
    return true;
  }
  std::unique_lock<std::mutex> lock(g.mutex);
  for (;;) {
    g.kicked = false;
    if (g.shutdown) return false;
    if (g.bpEnabled && g.readOffset == g.bpOffset) {
      if (!g.bpReached) {
        g.bpReached = true;
        g.bpPending = true;
      }
      if (g.bpPending && !Deterministic()) {
        // Real time: the processor raises the interrupt itself.
        g.bpPending = false;
        GXBreakPtCallback callback = g.bpCallback;
        lock.unlock();
        DeliverBreakPt(callback);
        lock.lock();
        continue;
      }
      const u64 generation = g.bpGeneration;
      g.stopGeneration = generation;
      HandBack(g, true);
      g.state = GpuState::AtBreakPt;
      g.stops.fetch_add(1, std::memory_order_release);
      const auto released = [&] {
        return g.stopping.load(std::memory_order_relaxed) || g.bpGeneration.load() != generation;
      };
      // The drawing of what came before the breakpoint does not wait for
      // the game's answer: set up now, its tiles drawn one at a time until
      // the processor may go on (the drawing threads draw the rest).
      g.workingAtStop = true;
      lock.unlock();
      GXHostFlushAtStop(&AnnounceStop);
      while (!released() && GXHostDrawAhead()) {
      }
      lock.lock();
      g.workingAtStop = false;
      g.idleCv.notify_all();
      g.gpuCv.wait(lock, [&] { return g.shutdown || !g.bpEnabled || g.bpGeneration != generation; });
      g.state = GpuState::Busy;
      continue;
    }
    if (g.published.load() == g.readTotal) {
      // Out of commands: work kept for the flush first, still busy.
      lock.unlock();
      HandBack(g);
      const bool worked = GXHostDrawAhead();
      lock.lock();
      if (!worked) AwaitData(g, lock);
      continue;
    }
    g.state = GpuState::Busy;
    return true;
  }
}

bool ExecuteOne(GXCommandSource& source) {
  // Host commands and primitives whose header lies in one piece are read
  // where they lie: one look at the source instead of a copy per field.
  constexpr u32 kHostHeader = 1 + sizeof(u32) + sizeof(GXCommandFn);
  if (const u8* h = source.Peek(kHostHeader)) {
    if (h[0] == GX_CMD_HOST) {
      u32 size;
      GXCommandFn fn;
      std::memcpy(&size, h + 1, sizeof size);
      std::memcpy(&fn, h + 1 + sizeof size, sizeof fn);
      if (size <= ~0u - kHostHeader) {
        if (const u8* command = source.Peek(kHostHeader + size)) {
          fn(command + kHostHeader);
          source.Skip(kHostHeader + size);
          return true;
        }
      }
    } else if (h[0] >= GX_CMD_PRIMITIVE_FIRST && h[0] <= GX_CMD_PRIMITIVE_LAST && gHostHooks.primitive != nullptr) {
      const u8 op = h[0];
      const u16 count = static_cast<u16>((h[1] << 8) | h[2]);
      source.Skip(3);
      return gHostHooks.primitive(op, count, source);
    }
  }
  u8 op;
  if (!source.ReadU8(op)) return false;
  switch (op) {
    case GX_CMD_NOP:
      return true;
    case GX_CMD_LOAD_BP: {  // register loads: performance-counter selections
      u32 value;
      return source.ReadU32(value);
    }
    case GX_CMD_LOAD_XF: {
      u16 count, address;
      if (!source.ReadU16(count) || !source.ReadU16(address)) return false;
      for (u32 i = 0; i <= count; ++i) {
        u32 value;
        if (!source.ReadU32(value)) return false;
      }
      return true;
    }
    case GX_CMD_HOST: {
      u32 size;
      GXCommandFn fn;
      u8 header[sizeof size + sizeof fn];
      if (!source.Read(header, sizeof header)) return false;
      std::memcpy(&size, header, sizeof size);
      std::memcpy(&fn, header + sizeof size, sizeof fn);
      // The payload where it lies when it is there in one piece (the
      // command copies it out itself), else copied out first.
      if (const u8* payload = source.Peek(size)) {
        fn(payload);
        source.Skip(size);
        return true;
      }
      std::vector<u8>& scratch = G().scratch;
      if (scratch.size() < size) scratch.resize(size);
      if (!source.Read(scratch.data(), size)) return false;
      fn(scratch.data());
      return true;
    }
    default:
      break;
  }
  if (op >= GX_CMD_PRIMITIVE_FIRST && op <= GX_CMD_PRIMITIVE_LAST) {
    u16 count;
    if (!source.ReadU16(count)) return false;
    bool (*const handler)(u8, u16, GXCommandSource&) = gHostHooks.primitive;
    if (handler == nullptr) {
      OSReport("GX: primitive 0x%02x with no vertex pipeline; command stream abandoned\n", op);
      return false;
    }
    return handler(op, count, source);
  }
  OSReport("GX: unknown command byte 0x%02x skipped\n", op);
  return true;
}

void GpuThreadMain() {
  GXPoll::AskShortTimeSlices();
  Gpu& g = G();
  RingSource ring;
  while (WaitAtBoundary(g)) {
    if (!ExecuteOne(ring)) {
      // Unreadable stream: drop everything published so far and go on.
      std::lock_guard<std::mutex> lock(g.mutex);
      if (g.shutdown) break;
      g.readTotal = g.seen = g.published.load();
      g.readOffset = g.readTotal % g.size;
      HandBack(g, true);
    }
  }
  GXRasterStopRuns();
  std::lock_guard<std::mutex> lock(g.mutex);
  HandBack(g, true);
  g.state = GpuState::WaitingForData;
  g.stops.fetch_add(1, std::memory_order_release);
  g.idleCv.notify_all();
}

// How long a waiter for the processor's stop polls before it sleeps: a
// game frame's drawing, while the process has a core beyond the drawing
// threads (the waiter's own) and the process's polls find it free
// (GXPoll.h); else not at all. Waking a sleeping waiter costs the
// processor's notice and the waiter's start tens of microseconds each time.
std::chrono::microseconds StopPoll() {
  static const u32 cores = HostGXAffinityCores();
  return std::chrono::microseconds(HostGXRasterThreads() < cores ? 2000 : 0);
}

void WaitIdleLocked(Gpu& g, std::unique_lock<std::mutex>& lock) {
  using Clock = std::chrono::steady_clock;
  const auto stopped = [&] { return !g.running || IdleLocked(g); };
  if (stopped()) return;
  const std::chrono::microseconds poll = StopPoll();
  if (poll.count() > 0) {
    const auto until = Clock::now() + poll;
    u32 seen = g.stops.load(std::memory_order_acquire);
    lock.unlock();
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now()).count();
      if (left <= 0 ||
          !GXPoll::PollFor(static_cast<u32>(left), [&] { return g.stops.load(std::memory_order_acquire) != seen; })) {
        break;
      }
      lock.lock();
      if (stopped()) return;
      seen = g.stops.load(std::memory_order_acquire);
      lock.unlock();
    }
    lock.lock();
  }
  g.idleCv.wait(lock, stopped);
}

// As WaitIdleLocked, and then until a processor stopped at the breakpoint
// has done what it does there (workingAtStop): its set-up reads what the
// primitives before the breakpoint point to, and the units' state is its.
void WaitQuietLocked(Gpu& g, std::unique_lock<std::mutex>& lock) {
  WaitIdleLocked(g, lock);
  g.idleCv.wait(lock, [&] { return !g.running || !g.workingAtStop; });
}

// Deterministic time may not move on while the processor still has work:
// wait for it, then deliver a breakpoint it reached (the caller holds the
// interrupt lock).
bool GpuPump(void*) {
  Gpu& g = G();
  if (!Deterministic() || !g.running) return false;
  if (HostIsMainThread()) GXGpuCommit();
  GXBreakPtCallback callback = nullptr;
  {
    std::unique_lock<std::mutex> lock(g.mutex);
    WaitIdleLocked(g, lock);
    if (!g.bpPending) return false;
    g.bpPending = false;
    callback = g.bpCallback;
  }
  if (callback != nullptr) callback();
  return true;
}

// The write pipe's bytes since the writer last looked join its totals.
u8* gPipeStart = nullptr;
void SyncPipe(Gpu& g) {
  const u64 used = static_cast<u64>(gGXHostWritePipe.cursor - gPipeStart);
  g.written += used;
  g.writeOffset += used;
  g.room -= used;
  gPipeStart = gGXHostWritePipe.cursor;
}
// Opens the pipe at the write position, up to the room the writer has and
// short of the ring's end; closed while the processor is stopped or a
// display list is recorded.
void OpenPipe(Gpu& g) {
  GXHostWritePipe& pipe = gGXHostWritePipe;
  if (!g.running || g.redirect != nullptr || g.base == nullptr) {
    pipe = GXHostWritePipe{};
    gPipeStart = nullptr;
    return;
  }
  pipe.cursor = gPipeStart = g.base + g.writeOffset;
  pipe.room = static_cast<u32>(std::min<u64>(g.room, g.size - g.writeOffset - 1));
}

void StopThread(Gpu& g) {
  if (!g.running) return;
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    g.shutdown = true;
    g.stopping.store(true);
    g.gpuCv.notify_all();
  }
  g.thread.join();
  SyncPipe(g);
  g.running = false;
  OpenPipe(g);
}

// Waits until the ring has room; the processor may be stopped at the
// breakpoint, which only interrupt callbacks move.
void WaitForSpace(Gpu& g, u64 needed) {
  GXGpuCommit();
  auto hasRoom = [&] { return g.size - kRingMargin - (g.written - g.consumed.load()) >= needed; };
  while (!hasRoom()) {
    std::unique_lock<std::mutex> lock(g.mutex);
    if (Deterministic()) {
      WaitIdleLocked(g, lock);
      if (hasRoom()) return;
      lock.unlock();
      HostWaitStep();
    } else {
      g.writerWaiting.store(true);
      g.spaceCv.wait_for(lock, std::chrono::milliseconds(5), hasRoom);
      g.writerWaiting.store(false);
    }
  }
}

}  // namespace

// ---- GXCommandSource ------------------------------------------------------

bool GXCommandSource::ReadU16(u16& v) {
  u8 b[2];
  if (!Read(b, 2)) return false;
  v = static_cast<u16>((b[0] << 8) | b[1]);
  return true;
}

bool GXCommandSource::ReadU32(u32& v) {
  u8 b[4];
  if (!Read(b, 4)) return false;
  v = (u32{b[0]} << 24) | (u32{b[1]} << 16) | (u32{b[2]} << 8) | b[3];
  return true;
}

bool GXMemorySource::Read(void* dst, u32 n) {
  if (static_cast<std::size_t>(end_ - p_) < n) {
    p_ = end_;
    return false;
  }
  std::memcpy(dst, p_, n);
  p_ += n;
  return true;
}

void GXHostExecute(GXCommandSource& source) {
  while (ExecuteOne(source)) {
  }
}

GXHostHooks& GXHostGetHooks() { return gHostHooks; }

GXGpuState& GXHostGpuState() {
  static GXGpuState state;
  return state;
}

// ---- Start and stop -------------------------------------------------------

void GXGpuStart(void* base, u32 size) {
  Gpu& g = G();
  StopThread(g);
  OpenPipe(g);  // closed: the totals start again
  g.base = static_cast<u8*>(base);
  g.size = size;
  g.written = 0;
  g.writeOffset = 0;
  g.room = 0;
  g.published.store(0);
  g.consumed.store(0);
  g.redirect = nullptr;
  g.readTotal = 0;
  g.seen = 0;
  g.readOffset = 0;
  g.handBackEvery = size / 16;
  g.handedBack = 0;
  g.state = GpuState::Busy;
  g.waitTotal = 0;
  g.kicked = false;
  g.shutdown = false;
  g.bpEnabled = false;
  g.stopping.store(false);
  g.stopAt.store(kNoStop);
  g.bpOffset = 0;
  g.bpReached = false;
  g.bpPending = false;
  g.bpCallback = nullptr;
  g.pendingToken = 0;
  g.tokenPending = false;
  g.visibleToken.store(0);
  GXGpuState& state = GXHostGpuState();
  state.efb.Reset();
  state.raster = GXRasterState{};
  state.copy = GXCopyState{};
  GXHostResetUnits();
  if (!g.pumpAdded) {
    HostAddPump(&GpuPump, nullptr);
    // Registered after the processor's state was built, so the thread stops
    // at exit before that state is destroyed.
    std::atexit(HostGXShutdown);
    g.pumpAdded = true;
  }
  g.running = true;
  OpenPipe(g);
  g.thread = std::thread(GpuThreadMain);
}

bool GXGpuRunning() { return G().running; }

void HostGXShutdown() { StopThread(G()); }

bool HostGXRunning() { return GXGpuRunning(); }

void HostGXSetInStep(bool inStep) { gInStep.store(inStep); }

void HostGXWaitIdle() {
  Gpu& g = G();
  if (!g.running) return;
  GXGpuCommit();
  std::unique_lock<std::mutex> lock(g.mutex);
  WaitQuietLocked(g, lock);
  // The processor cannot resume while the lock is held.
  if (g.running) GXHostFlushDrawing();
}

bool HostGXStoppedAtBreakPt() {
  Gpu& g = G();
  std::lock_guard<std::mutex> lock(g.mutex);
  return g.running && g.state == GpuState::AtBreakPt;
}

// ---- Writing --------------------------------------------------------------

GXHostWritePipe gGXHostWritePipe;

namespace {

void WriteBytes(Gpu& g, const void* data, u32 size) {
  const u8* in = static_cast<const u8*>(data);
  if (g.redirect != nullptr) {
    const u32 room = g.redirectCapacity - std::min(g.redirectUsed, g.redirectCapacity);
    const u32 n = std::min(room, size);
    std::memcpy(g.redirect + g.redirectUsed, in, n);
    g.redirectUsed += n;
    if (n < size) g.redirectOverflow = true;
    return;
  }
  if (!g.running) return;
  while (size > 0) {
    // The processor only ever frees more room than the writer last saw.
    if (g.room == 0) {
      g.room = g.size - kRingMargin - (g.written - g.consumed.load());
      if (g.room == 0) {
        WaitForSpace(g, std::min<u64>(size, g.size / 2));
        continue;
      }
    }
    const u32 chunk = static_cast<u32>(std::min<u64>({g.room, static_cast<u64>(size), g.size - g.writeOffset}));
    std::memcpy(g.base + g.writeOffset, in, chunk);
    in += chunk;
    size -= chunk;
    g.written += chunk;
    g.writeOffset = (g.writeOffset + chunk) % g.size;
    g.room -= chunk;
  }
}

}  // namespace

void GXHostWriteBytes(const void* data, u32 size) {
  // Most writes are a few bytes with room for them before the ring's end.
  if (GXHostPipeWrite(data, size)) return;
  Gpu& g = G();
  SyncPipe(g);
  WriteBytes(g, data, size);
  OpenPipe(g);
}

void GXHostWriteCommand(GXCommandFn fn, const void* payload, u32 size) {
  u8 header[1 + sizeof(u32) + sizeof(GXCommandFn)];
  header[0] = GX_CMD_HOST;
  std::memcpy(header + 1, &size, sizeof size);
  std::memcpy(header + 1 + sizeof size, &fn, sizeof fn);
  GXHostWriteBytes(header, sizeof header);
  GXHostWriteBytes(payload, size);
  if (G().redirect == nullptr) GXGpuCommit();
}

void GXGpuCommit() {
  Gpu& g = G();
  SyncPipe(g);
  if (!g.running || g.published.load() == g.written) return;
  g.published.store(g.written);
  // The first commit to find the processor asleep wakes it; later ones
  // leave it to that wake-up (a wake-up call costs the writer a system
  // call each time).
  if (g.gpuSleeping.load() && g.gpuSleeping.exchange(false)) {
    std::lock_guard<std::mutex> lock(g.mutex);
    g.kicked = true;
    g.gpuCv.notify_all();
  }
}

void* GXGpuReadPtr() {
  Gpu& g = G();
  return g.base == nullptr ? nullptr : g.base + g.consumed.load() % g.size;
}

void* GXGpuWritePtr() {
  Gpu& g = G();
  SyncPipe(g);
  return g.base == nullptr ? nullptr : g.base + g.written % g.size;
}

void GXHostBeginRedirect(void* buffer, u32 capacity) {
  Gpu& g = G();
  SyncPipe(g);
  g.redirect = static_cast<u8*>(buffer);
  g.redirectCapacity = capacity;
  g.redirectUsed = 0;
  g.redirectOverflow = false;
  OpenPipe(g);
}

u32 GXHostEndRedirect(bool* overflowed) {
  Gpu& g = G();
  if (overflowed != nullptr) *overflowed = g.redirectOverflow;
  const u32 used = g.redirectUsed;
  g.redirect = nullptr;
  g.redirectUsed = 0;
  OpenPipe(g);
  return used;
}

bool GXHostRedirecting() { return G().redirect != nullptr; }

// ---- Breakpoint -----------------------------------------------------------

void GXGpuSetBreakPtCallback(GXBreakPtCallback callback, GXBreakPtCallback* previous) {
  Gpu& g = G();
  std::lock_guard<std::mutex> lock(g.mutex);
  if (previous != nullptr) *previous = g.bpCallback;
  g.bpCallback = callback;
}

// In step: the processor just let go on runs until it stops again before
// its releaser goes on (see HostGXSetInStep).
static void FollowInStep(Gpu& g, std::unique_lock<std::mutex>& lock) {
  if (gInStep.load() && g.running && Deterministic() && HostIsMainThread()) WaitQuietLocked(g, lock);
}

void GXGpuEnableBreakPt(void* position) {
  Gpu& g = G();
  std::unique_lock<std::mutex> lock(g.mutex);
  if (g.base == nullptr) return;
  const u8* p = static_cast<const u8*>(position);
  if (p < g.base || p >= g.base + g.size) return;
  g.bpEnabled = true;
  g.bpOffset = static_cast<u64>(p - g.base);
  g.stopAt.store(g.bpOffset);
  g.bpGeneration += 1;
  g.bpReached = false;
  g.bpPending = false;
  Kick(g);
  FollowInStep(g, lock);
}

void GXGpuDisableBreakPt() {
  Gpu& g = G();
  std::unique_lock<std::mutex> lock(g.mutex);
  g.bpEnabled = false;
  g.stopAt.store(kNoStop);
  g.bpPending = false;
  g.bpGeneration += 1;
  Kick(g);
  FollowInStep(g, lock);
}

// ---- Draw sync and texture invalidation (processor thread) ---------------

void GXGpuNoteDrawSync(u16 token) {
  Gpu& g = G();
  g.pendingToken = token;
  g.tokenPending = true;
}

void GXGpuDisplayCopyDone() {
  Gpu& g = G();
  if (!g.tokenPending) return;
  g.tokenPending = false;
  g.visibleToken.store(g.pendingToken);
}

u16 GXGpuReadDrawSync() { return G().visibleToken.load(); }

void GXGpuInvalidateTextures() {
  if (gHostHooks.texInvalidate != nullptr) gHostHooks.texInvalidate();
}
