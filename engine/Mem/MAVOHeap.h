// Best-fit boundary-tag heap over caller-supplied memory, and the heap
// allocator over one such heap.
//
// Every block starts with a tag {prevSize, size, next, prev}; sizes are in
// bytes, tags included, multiples of 32; a positive size is free, a negative
// one in use. An allocated block's user area starts 8 bytes in. Free blocks
// form a circular list whose sentinel is the heap descriptor at the start of
// the heap's block. The list links are 32-bit byte offsets from the
// descriptor, so tags keep their four 32-bit words on a 64-bit host; every
// region of a heap must therefore lie within 2 GiB of its descriptor (all
// engine memory comes from one OS arena). A region ends with a closing tag of
// size 0x80000000, never merged, and its first block has prevSize 0, so no
// block merges across a region's ends.
#pragma once

#include "engine/Mem/MAVOAllocator.h"

struct MAVOHeapTag {
  u32 prevSize;  // size of the block before when that one is free, else 0
  s32 size;      // > 0 free, < 0 in use
  s32 next;      // free blocks: next free block (offset from the descriptor)
  s32 prev;      // free blocks: previous free block
};

struct MAVOHeap {
  MAVOHeapTag sentinel;  // prevSize and size always 0; next/prev: the free list
  u32 bytesInUse;        // sizes of allocated blocks, tags included
  u32 allocCount;
  u32 freeCount;
};
static_assert(sizeof(MAVOHeap) <= 32, "the descriptor has the first 32 bytes of its block");

struct MAVOHeapStats {
  u32 bytesInUse;
  u32 totalFree;
  s32 largestFree;  // -1 when no block is free
  u32 allocCount;
  u32 freeCount;
};

// Bytes between a region's start and its first tag, so that with the 8-byte
// tag and the 12-byte block header every caller pointer is 32-byte aligned
// when the region is.
extern u32 MAVOHeapHeaderSlack;

MAVOHeap* MAVOHeapCreate(void* block, u32 length);
void MAVOHeapInit(MAVOHeap* heap);
// False (and nothing added) when the region lies too far from the descriptor
// for a 32-bit link or is too small to hold a block.
bool MAVOHeapAddRegion(MAVOHeap* heap, void* start, u32 length);
void* MAVOHeapAlloc(MAVOHeap* heap, u32 size);
void MAVOHeapFree(MAVOHeap* heap, void* p);
MAVOHeapStats MAVOHeapGetStats(MAVOHeap* heap);
// Size of the block a request of size bytes takes (tag included).
constexpr u32 MAVOHeapNeed(u32 size) { return ((size < 32 ? 32 : size) + 39) & ~31u; }

// Diagnostics: the free list in list order, as {tag address, size} pairs;
// answers the number of free blocks (fills at most max entries).
struct MAVOHeapFreeBlock {
  const void* tag;
  s32 size;
};
u32 MAVOHeapListFree(MAVOHeap* heap, MAVOHeapFreeBlock* out, u32 max);

class CMAVOHeapAllocator : public CMAVOAllocator {
 public:
  CMAVOHeapAllocator(void* block, u32 length, CMAVOAllocTracker* tracker);
  void GetStats() override;
  // Leaves the block to whoever supplied it.
  ~CMAVOHeapAllocator() override;
  MAVOAllocResult RawAllocate(u32 size) override;
  void* GetBlockBase() override;
  void RawFree(void* block, u32 size) override;

  MAVOHeap* GetHeap() const { return heap; }

 protected:
  void* block;
  MAVOHeap* heap;
};
