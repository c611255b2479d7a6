// Host stand-in for the console's operating-system library: arena and heaps,
// mutexes, the interrupt lock, thread queues, the clock, the debug console,
// panics and the data-cache calls.
//
// Interrupt-level callbacks of every host device (retrace, graphics, disc,
// audio) run while holding one process-wide recursive lock, the "interrupt
// lock". OSDisableInterrupts takes it for the calling thread, so code that
// disables interrupts never runs at the same time as a callback.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/os/types.h"

// ---- Clock ---------------------------------------------------------------
using OSTime = s64;  // ticks since OSInit
using OSTick = u32;  // low 32 bits of OSTime

constexpr u32 OS_BUS_CLOCK = 162000000u;
constexpr u32 OS_TIMER_CLOCK = OS_BUS_CLOCK / 4;  // ticks per second

// Bus clock as the OS publishes it; the engine divides it by 4.
u32 OSGetBusClock();

// The clock as it stands. A read never moves it: in deterministic mode only
// the main thread's waits do (OSHost.h).
OSTime OSGetTime();
OSTick OSGetTick();

constexpr OSTime OSSecondsToTicks(OSTime s) { return s * OS_TIMER_CLOCK; }
constexpr OSTime OSMillisecondsToTicks(OSTime ms) { return ms * (OS_TIMER_CLOCK / 1000); }
constexpr OSTime OSMicrosecondsToTicks(OSTime us) { return us * OS_TIMER_CLOCK / 1000000; }
constexpr OSTime OSTicksToMilliseconds(OSTime t) { return t / (OS_TIMER_CLOCK / 1000); }
constexpr OSTime OSTicksToMicroseconds(OSTime t) { return t * 1000000 / OS_TIMER_CLOCK; }

// ---- Start-up and arena --------------------------------------------------
// OSInit reserves the arena (one aligned host block; its size is a host
// setting, see OSHost.h) and starts the clock. Calling it again does nothing.
void OSInit();

void* OSGetArenaLo();
void* OSGetArenaHi();
void OSSetArenaLo(void* addr);
void OSSetArenaHi(void* addr);

// ---- Heaps ---------------------------------------------------------------
using OSHeapHandle = int;

// Sets up the heap bookkeeping for at most maxHeaps heaps inside
// [arenaStart, arenaEnd) and returns the new arena low address (past the
// bookkeeping).
void* OSInitAlloc(void* arenaStart, void* arenaEnd, int maxHeaps);
// Creates a heap over [start, end); -1 when no heap slot is free or the
// range is too small.
OSHeapHandle OSCreateHeap(void* start, void* end);
// Makes heap current and returns the previous current heap (-1 before any).
OSHeapHandle OSSetCurrentHeap(OSHeapHandle heap);
// 32-byte aligned block of at least size bytes, or null when the heap
// cannot serve it. Never aborts.
void* OSAllocFromHeap(OSHeapHandle heap, u32 size);
void OSFreeToHeap(OSHeapHandle heap, void* ptr);
// Sum of the free bytes of a heap (host diagnostics and tests).
long OSCheckHeap(OSHeapHandle heap);

// ---- Mutexes (recursive) -------------------------------------------------
struct OSMutex {
  std::recursive_mutex impl;
};
void OSInitMutex(OSMutex* mutex);
void OSLockMutex(OSMutex* mutex);
void OSUnlockMutex(OSMutex* mutex);
BOOL OSTryLockMutex(OSMutex* mutex);

// ---- Interrupts ----------------------------------------------------------
// Disable returns whether interrupts were enabled for this thread before the
// call (the thread did not hold the interrupt lock); Restore(level) puts that
// state back. Enable releases the lock and returns the previous state.
BOOL OSDisableInterrupts();
BOOL OSEnableInterrupts();
BOOL OSRestoreInterrupts(BOOL level);

// Host helper: interrupts disabled for the guard's scope, then restored.
class OSInterruptGuard {
 public:
  OSInterruptGuard() : level_(OSDisableInterrupts()) {}
  ~OSInterruptGuard() { OSRestoreInterrupts(level_); }
  OSInterruptGuard(const OSInterruptGuard&) = delete;
  OSInterruptGuard& operator=(const OSInterruptGuard&) = delete;

 private:
  BOOL level_;
};

// ---- Thread queues -------------------------------------------------------
// OSSleepThread releases the interrupt lock atomically while asleep (the
// caller normally holds it) and takes it back before returning; each
// OSWakeupThread wakes every thread asleep on the queue at that moment, once.
struct OSThreadQueue {
  std::condition_variable_any cond;
  u64 wakeups = 0;
};
void OSInitThreadQueue(OSThreadQueue* queue);
void OSSleepThread(OSThreadQueue* queue);
void OSWakeupThread(OSThreadQueue* queue);

// ---- Debug console and panics --------------------------------------------
// OSReport prints to the debug console (stderr).
void OSReport(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Prints "file:line" and the message and stops the program. Never returns.
[[noreturn]] void OSPanic(const char* file, int line, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
#define OSHalt(msg) OSPanic(__FILE__, __LINE__, "%s", msg)

// ---- Data cache: memory fences on the host -------------------------------
void DCFlushRange(void* addr, u32 nBytes);
void DCInvalidateRange(void* addr, u32 nBytes);
void DCStoreRange(void* addr, u32 nBytes);
void DCStoreRangeNoSync(void* addr, u32 nBytes);
void PPCSync();
