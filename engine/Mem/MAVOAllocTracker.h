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
  u32 allocCount = 0;
  u32 bytesAllocated = 0;
  u32 bytesFreed = 0;
  u32 peakBytes = 0;
  u32 freeCount = 0;
  u32 recording = 0;
  CMAVOMutex mutex;
};
