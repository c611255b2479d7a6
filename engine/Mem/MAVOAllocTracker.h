// Allocation tracker: counts the allocations and frees of the allocators
// that report to it, the bytes in use and their peak. Trackers are always
// made with recording off (a request to record is overridden), so no per-block
// records are kept and the record hooks only count.
#pragma once

#include "engine/Mem/MAVOAllocator.h"

class CMAVOAllocTracker {
 public:
  MAVO_ALLOC_OPERATORS

  explicit CMAVOAllocTracker(bool record = false);
  virtual ~CMAVOAllocTracker();

  // The program's tracker, made on first use and kept to the end.
  static CMAVOAllocTracker* Get();

  void AddRecord(void* p, u32 size, const char* file, int line);
  void RemoveRecord(void* p, u32 size);
  // The same counts without the tracker's lock, for the one thread that
  // serves the program's default allocator without locking; no other thread
  // calls these.
  void AddRecordUnlocked(u32 size) { Count(unlocked, size); }
  void RemoveRecordUnlocked(u32 size) { Uncount(unlocked, size); }
  u32 GetBytesInUse();
  // Visits every record; there are none while recording is off.
  void ForEachRecord();
  // Per-site summary of a recording tracker; nothing while recording is off.
  void Report(int final);

  u32 GetAllocCount();
  u32 GetFreeCount();
  u32 GetBytesAllocated();
  u32 GetBytesFreed();
  u32 GetPeakBytes();

 private:
  // Counts written under the lock, and the unlocked thread's own counts; a
  // reading sums the two. Each word has one writer at a time, so the
  // writers load and store (no read-modify-write); the peak is raised by
  // compare-and-swap, which both kinds of writer may do.
  struct Counts {
    std::atomic<u32> allocs{0};
    std::atomic<u32> frees{0};
    std::atomic<u32> bytesAllocated{0};
    std::atomic<u32> bytesFreed{0};
  };
  static void Bump(std::atomic<u32>& word, u32 by) {
    word.store(word.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
  }
  void Count(Counts& c, u32 size) {
    Counts& other = &c == &locked ? unlocked : locked;
    Bump(c.allocs, 1);
    const u32 allocated = c.bytesAllocated.load(std::memory_order_relaxed) + size;
    c.bytesAllocated.store(allocated, std::memory_order_relaxed);
    const u32 inUse =
        allocated + other.bytesAllocated.load(std::memory_order_relaxed) - Sum(c.bytesFreed, other.bytesFreed);
    u32 peak = peakBytes.load(std::memory_order_relaxed);
    while (inUse > peak && !peakBytes.compare_exchange_weak(peak, inUse, std::memory_order_relaxed)) {
    }
  }
  void Uncount(Counts& c, u32 size) {
    Bump(c.bytesFreed, size);
    Bump(c.frees, 1);
  }
  static u32 Sum(const std::atomic<u32>& a, const std::atomic<u32>& b) {
    return a.load(std::memory_order_relaxed) + b.load(std::memory_order_relaxed);
  }

  Counts locked;
  Counts unlocked;
  std::atomic<u32> peakBytes{0};
  u32 recording = 0;
  CMAVOMutex mutex;
};
