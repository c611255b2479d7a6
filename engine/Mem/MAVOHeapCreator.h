// A private heap: a heap allocator over a block taken from the allocator
// that is current when it is made, counted by a tracker of its own. The
// block goes back to its supplier when the heap creator dies, which is when
// the last reference to it and the last block in it are gone.
#pragma once

#include "engine/Mem/MAVOAllocTracker.h"
#include "engine/Mem/MAVOHeap.h"

class CMAVOHeapCreator : public CMAVOHeapAllocator {
 public:
  // A heap of size bytes; when no block can be had, a heap that serves
  // nothing (every allocation answers null).
  explicit CMAVOHeapCreator(u32 size);
  ~CMAVOHeapCreator() override;

  CMAVOAllocTracker* GetOwnTracker() { return &ownTracker; }

 private:
  CMAVOAllocTracker ownTracker{true};
};
