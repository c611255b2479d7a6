// The OS library on the host: start-up and arena, mutexes, the interrupt
// lock, thread queues, the debug console, panics and the data-cache calls.
// The heaps live in OSAlloc.cpp, the clock and the host's wait step in
// OSHost.cpp.
#include "platform/os/os.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "platform/os/OSHost.h"

namespace {

constexpr std::size_t kDefaultArenaSize = std::size_t{256} << 20;

std::size_t g_arenaSize = kDefaultArenaSize;
bool g_initialized = false;
std::thread::id g_mainThread;
void* g_arenaLo = nullptr;
void* g_arenaHi = nullptr;
// The whole reserved block, whatever the arena bounds are moved to.
u8* g_arenaBase = nullptr;
std::size_t g_arenaBytes = 0;

// Main-memory addresses reach the first GiB of the arena.
constexpr std::size_t kAddressableBytes = std::size_t{1} << 30;
constexpr u32 kOffsetMask = 0x3FFFFFFFu;

// The interrupt lock. Interrupts are "disabled" for a thread while it holds
// the mutex; the per-thread flag makes disabling twice a no-op, which is
// what makes the lock behave recursively for nested Disable/Restore pairs.
std::mutex g_interruptLock;
thread_local bool t_interruptsDisabled = false;
// Threads blocked taking the lock: the deterministic main thread's sleep
// steps aside for them (the mutex itself is not fair).
std::atomic<int> g_interruptWaiters{0};

}  // namespace

// ---- Start-up and arena --------------------------------------------------

void HostSetArenaSize(std::size_t bytes) { g_arenaSize = bytes; }

bool HostIsMainThread() { return g_initialized && std::this_thread::get_id() == g_mainThread; }

void OSInit() {
  if (g_initialized) return;
  const std::size_t size = g_arenaSize & ~std::size_t{31};
  // Untouched pages of an anonymous mapping cost nothing, so a large arena
  // is cheap until the heaps actually use it.
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (size == 0 || block == MAP_FAILED) {
    OSPanic(__FILE__, __LINE__, "OSInit: cannot reserve an arena of %zu bytes", size);
  }
  g_arenaLo = block;
  g_arenaBase = static_cast<u8*>(block);
  g_arenaBytes = std::min(size, kAddressableBytes);
  g_arenaHi = static_cast<u8*>(block) + size;
  g_mainThread = std::this_thread::get_id();
  g_initialized = true;
  // The last line a report left open ends with the program.
  std::atexit(HostEndReportLine);
  HostStartClock();
}

void* OSGetArenaLo() { return g_arenaLo; }
void* OSGetArenaHi() { return g_arenaHi; }
void OSSetArenaLo(void* addr) { g_arenaLo = addr; }
void OSSetArenaHi(void* addr) { g_arenaHi = addr; }

u32 HostMemAddress(const void* pointer) {
  const u8* p = static_cast<const u8*>(pointer);
  if (g_arenaBase == nullptr || p < g_arenaBase || p >= g_arenaBase + g_arenaBytes) return 0;
  return 0x80000000u | static_cast<u32>(p - g_arenaBase);
}

void* HostMemPointer(u32 address, u32 size) {
  const std::size_t offset = address & kOffsetMask;
  if (g_arenaBase == nullptr || offset > g_arenaBytes || size > g_arenaBytes - offset) return nullptr;
  return g_arenaBase + offset;
}

// ---- Mutexes -------------------------------------------------------------

void OSInitMutex(OSMutex* mutex) {
  // The record may sit in memory that was never constructed as a mutex.
  ::new (static_cast<void*>(&mutex->impl)) std::recursive_mutex();
}
void OSLockMutex(OSMutex* mutex) { mutex->impl.lock(); }
void OSUnlockMutex(OSMutex* mutex) { mutex->impl.unlock(); }
BOOL OSTryLockMutex(OSMutex* mutex) { return mutex->impl.try_lock() ? TRUE : FALSE; }

// ---- Interrupts ----------------------------------------------------------

BOOL OSDisableInterrupts() {
  if (t_interruptsDisabled) return FALSE;
  if (!g_interruptLock.try_lock()) {
    ++g_interruptWaiters;
    g_interruptLock.lock();
    --g_interruptWaiters;
  }
  t_interruptsDisabled = true;
  return TRUE;
}

BOOL OSEnableInterrupts() {
  if (!t_interruptsDisabled) return TRUE;
  t_interruptsDisabled = false;
  g_interruptLock.unlock();
  return FALSE;
}

BOOL OSRestoreInterrupts(BOOL level) { return level ? OSEnableInterrupts() : OSDisableInterrupts(); }

// ---- Thread queues -------------------------------------------------------

void OSInitThreadQueue(OSThreadQueue* queue) {
  BOOL level = OSDisableInterrupts();
  queue->wakeups = 0;
  OSRestoreInterrupts(level);
}

void OSSleepThread(OSThreadQueue* queue) {
  BOOL level = OSDisableInterrupts();
  const u64 seen = queue->wakeups;
  if (HostGetClockMode() == HostClockMode::Deterministic && HostIsMainThread()) {
    // Nobody else moves deterministic time: each wait step finishes device
    // work and runs the next retrace, whose handlers may wake this queue.
    // Between steps, host threads waiting for the lock (to wake us, say)
    // are let in before the next step.
    while (queue->wakeups == seen) {
      HostWaitStep();
      if (queue->wakeups != seen || g_interruptWaiters.load() == 0) continue;
      g_interruptLock.unlock();
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
      while (g_interruptWaiters.load() > 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::yield();
      }
      g_interruptLock.lock();
    }
  } else {
    // The wait releases the interrupt lock atomically, so a wake-up sent
    // after the count was read above cannot be lost.
    std::unique_lock<std::mutex> lock(g_interruptLock, std::adopt_lock);
    queue->cond.wait(lock, [&] { return queue->wakeups != seen; });
    lock.release();
  }
  OSRestoreInterrupts(level);
}

void OSWakeupThread(OSThreadQueue* queue) {
  BOOL level = OSDisableInterrupts();
  ++queue->wakeups;
  queue->cond.notify_all();
  OSRestoreInterrupts(level);
}

// ---- Debug console and panics --------------------------------------------

namespace {

// The debug console's state: whether its last line is still open (a report
// in pieces leaves text without a line end), and whether the host layer's
// own traces are printed.
std::mutex g_reportLock;
bool g_reportLineOpen = false;
std::atomic<bool> g_hostTraces{false};

// Writes the formatted text and notes whether it left the line open.
void ReportText(bool ownLine, const char* fmt, va_list args) {
  char small[512];
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, fmt, args);
  std::string large;
  const char* text = small;
  if (length >= int(sizeof small)) {
    large.resize(std::size_t(length) + 1);
    std::vsnprintf(large.data(), large.size(), fmt, again);
    text = large.data();
  }
  va_end(again);
  std::lock_guard<std::mutex> lock(g_reportLock);
  if (ownLine && g_reportLineOpen) std::fputc('\n', stderr);
  if (length > 0) {
    std::fwrite(text, 1, std::size_t(length), stderr);
    g_reportLineOpen = text[length - 1] != '\n';
  } else if (ownLine) {
    g_reportLineOpen = false;
  }
}

}  // namespace

void OSReport(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  ReportText(false, fmt, args);
  va_end(args);
}

void HostReportLine(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  ReportText(true, fmt, args);
  va_end(args);
}

void HostEndReportLine() {
  std::lock_guard<std::mutex> lock(g_reportLock);
  if (!g_reportLineOpen) return;
  std::fputc('\n', stderr);
  g_reportLineOpen = false;
}

void HostSetTraces(bool on) { g_hostTraces.store(on); }
bool HostTracesOn() { return g_hostTraces.load(); }

void OSPanic(const char* file, int line, const char* fmt, ...) {
  // A fixed buffer: a panic may come from a callback, or after the heaps ran
  // dry, so it must not allocate.
  char message[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(message, sizeof message, fmt, args);
  va_end(args);
  if (file == nullptr) file = "?";
  std::fprintf(stderr, "%s:%d: %s\n", file, line, message);
  std::fflush(stderr);
  if (HostGetHooks().panic != nullptr) HostGetHooks().panic(file, line, message);
  std::abort();
}

// ---- Data cache: memory fences on the host -------------------------------

void DCFlushRange(void*, u32) { std::atomic_thread_fence(std::memory_order_seq_cst); }
void DCInvalidateRange(void*, u32) { std::atomic_thread_fence(std::memory_order_seq_cst); }
void DCStoreRange(void*, u32) { std::atomic_thread_fence(std::memory_order_seq_cst); }
void DCStoreRangeNoSync(void*, u32) { std::atomic_thread_fence(std::memory_order_release); }
void PPCSync() { std::atomic_thread_fence(std::memory_order_seq_cst); }
