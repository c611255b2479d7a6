/*
 * Lends the thread one shared heap for the life of a scope object, then puts the saved allocator
 * back.
 */
#include "engine/System/MAVOTempLocalHeap.h"

CMAVOHeapCreator* CMAVOTempLocalHeap::GetSharedHeap() {
  static MAVORefPtr shared(MAVO_NEW CMAVOHeapCreator(kTempHeapSize));
  return static_cast<CMAVOHeapCreator*>(shared.Get());
}

CMAVOTempLocalHeap::CMAVOTempLocalHeap() : saved(MAVOCurrentAllocator) { MAVOCurrentAllocator = GetSharedHeap(); }

CMAVOTempLocalHeap::~CMAVOTempLocalHeap() {
  MAVOCurrentAllocator = saved;
  saved.Release();
}
