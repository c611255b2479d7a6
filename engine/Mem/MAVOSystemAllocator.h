// The bottom of the engine's memory: the OS heap that owns the whole arena,
// raw blocks taken straight from it, and the system allocator, a best-fit
// heap over OS blocks that grows when it runs out.
#pragma once

#include "engine/Mem/MAVOHeap.h"

// Memory start-up hook called first by the program entry; nothing to do.
void MAVOMemoryInit();
// One-time set-up: the OS, the disc library and one OS heap over the whole
// arena. Run by the first raw allocation.
void MAVOInitOSHeap();
// Blocks straight from the OS heap (32-byte aligned), or null.
void* MAVORawAlloc(u32 size);
void MAVORawFree(void* block);
// Raw blocks alive in the debugging log.
u32 MAVORawLiveCount();

class CMAVOSystemAllocator : public CMAVOAllocator {
 public:
  static constexpr u32 kFirstRegionSize = 20000000;
  static constexpr u32 kGrowthRegionSize = 1000000;

  // The program's system allocator, made on first use and never destroyed.
  static CMAVOSystemAllocator* Get();

  // A heap over a fresh OS block of firstRegion bytes, grown by regions of
  // at least growthRegion bytes. Tests make small ones; the program has the
  // one Get makes. Regions go back to the OS heap only when the allocator
  // dies (the program's one never does).
  explicit CMAVOSystemAllocator(CMAVOAllocTracker* tracker, u32 firstRegion = kFirstRegionSize,
                                u32 growthRegion = kGrowthRegionSize);
  ~CMAVOSystemAllocator() override;
  MAVOAllocResult RawAllocate(u32 size) override;
  void RawFree(void* block, u32 size) override;

  MAVOHeap* GetHeap() const { return heap; }
  u32 GetRegionCount() const { return regionCount; }

 private:
  MAVOHeap* heap;
  void* growthRegions;  // list linked through each region's leading slack
  u32 growthRegion;
  u32 regionCount;
};
