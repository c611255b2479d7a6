// Scope that makes the shared temporary heap this thread's current
// allocator, so everything the scope allocates with the plain engine forms
// comes from it. Scopes nest: each restores what was current when it began.
// Blocks made in a scope stay valid after it and go back to the temporary
// heap whenever they are freed.
#pragma once

#include "engine/Mem/MAVOHeapCreator.h"

class CMAVOTempLocalHeap {
 public:
  // The console's temporary heap was 0x20000 bytes; what the scopes keep in
  // it (object records full of pointers) takes about twice the room on a
  // 64-bit host, so the host heap is twice that size. It does not grow.
  static constexpr u32 kTempHeapSize = 2 * 0x20000;

  CMAVOTempLocalHeap();
  virtual ~CMAVOTempLocalHeap();
  CMAVOTempLocalHeap(const CMAVOTempLocalHeap&) = delete;
  CMAVOTempLocalHeap& operator=(const CMAVOTempLocalHeap&) = delete;

  // The shared temporary heap, made on first use from the allocator current
  // at that moment.
  static CMAVOHeapCreator* GetSharedHeap();

 private:
  MAVORefPtr saved;
};
