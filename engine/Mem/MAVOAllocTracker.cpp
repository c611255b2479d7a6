/*
 * Keeps running totals in two sets of counters, one written under the mutex and one without it,
 * and adds the sets on reading.
 */
#include "engine/Mem/MAVOAllocTracker.h"

#include <new>

CMAVOAllocTracker::CMAVOAllocTracker(bool /*record*/) {
  // Recording is never switched on: trackers only count.
  recording = 0;
}

CMAVOAllocTracker::~CMAVOAllocTracker() { Report(1); }

CMAVOAllocTracker* CMAVOAllocTracker::Get() {
  // Kept for the whole run: allocators that report to it may outlive every
  // static destructor.
  alignas(CMAVOAllocTracker) static unsigned char storage[sizeof(CMAVOAllocTracker)];
  static CMAVOAllocTracker* const tracker = ::new (storage) CMAVOAllocTracker(false);
  return tracker;
}

// The lock gives the locked counters one writer at a time, which Count needs because it loads and
// stores in separate steps.
void CMAVOAllocTracker::AddRecord(void*, u32 size, const char*, int) {
  mutex.Lock();
  Count(locked, size);
  mutex.Unlock();
}

void CMAVOAllocTracker::RemoveRecord(void*, u32 size) {
  mutex.Lock();
  Uncount(locked, size);
  mutex.Unlock();
}

// The totals may wrap at 32 bits and the difference still holds while the bytes in use fit: 16
// allocated after a wrap minus 0xFFFFFFF0 freed gives 32.
u32 CMAVOAllocTracker::GetBytesInUse() { return GetBytesAllocated() - GetBytesFreed(); }
u32 CMAVOAllocTracker::GetAllocCount() { return Sum(locked.allocs, unlocked.allocs); }
u32 CMAVOAllocTracker::GetFreeCount() { return Sum(locked.frees, unlocked.frees); }
u32 CMAVOAllocTracker::GetBytesAllocated() { return Sum(locked.bytesAllocated, unlocked.bytesAllocated); }
u32 CMAVOAllocTracker::GetBytesFreed() { return Sum(locked.bytesFreed, unlocked.bytesFreed); }
u32 CMAVOAllocTracker::GetPeakBytes() { return peakBytes.load(std::memory_order_relaxed); }

void CMAVOAllocTracker::ForEachRecord() {}

void CMAVOAllocTracker::Report(int) {}
