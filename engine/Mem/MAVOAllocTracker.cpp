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

void CMAVOAllocTracker::AddRecord(void*, u32 size, const char*, int) {
  mutex.Lock();
  allocCount += 1;
  bytesAllocated += size;
  const u32 inUse = bytesAllocated - bytesFreed;
  if (inUse > peakBytes) peakBytes = inUse;
  mutex.Unlock();
}

void CMAVOAllocTracker::RemoveRecord(void*, u32 size) {
  mutex.Lock();
  bytesFreed += size;
  freeCount += 1;
  mutex.Unlock();
}

namespace {
template <class F>
u32 ReadLocked(CMAVOMutex& mutex, F read) {
  mutex.Lock();
  const u32 value = read();
  mutex.Unlock();
  return value;
}
}  // namespace

u32 CMAVOAllocTracker::GetBytesInUse() {
  return ReadLocked(mutex, [this] { return bytesAllocated - bytesFreed; });
}
u32 CMAVOAllocTracker::GetAllocCount() {
  return ReadLocked(mutex, [this] { return allocCount; });
}
u32 CMAVOAllocTracker::GetFreeCount() {
  return ReadLocked(mutex, [this] { return freeCount; });
}
u32 CMAVOAllocTracker::GetBytesAllocated() {
  return ReadLocked(mutex, [this] { return bytesAllocated; });
}
u32 CMAVOAllocTracker::GetBytesFreed() {
  return ReadLocked(mutex, [this] { return bytesFreed; });
}
u32 CMAVOAllocTracker::GetPeakBytes() {
  return ReadLocked(mutex, [this] { return peakBytes; });
}

void CMAVOAllocTracker::ForEachRecord() {}

void CMAVOAllocTracker::Report(int) {}
