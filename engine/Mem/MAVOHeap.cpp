/*
 * Serves blocks of varying size from caller-supplied regions, taking the smallest free block that
 * fits and merging neighbours when a block comes back. The tags are the only map of a region: a
 * block's size leads to the tag after it, and a nonzero prevSize leads back to a free block before
 * it. Allocating and freeing keep both in step, so two free blocks never lie side by side within a
 * region. The allocator class at the end puts one such heap behind the allocator interface.
 * Nothing here takes a lock, so calls on one heap must not overlap.
 */
#include "engine/Mem/MAVOHeap.h"

#include <cstdint>

u32 MAVOHeapHeaderSlack = kMAVOBlockHeaderSize;

namespace {
constexpr s32 kClosingSize = static_cast<s32>(0x80000000u);
// Remainders up to this many bytes are not split off a free block.
constexpr s32 kMaxUnsplitRest = 40;

// The heap's bookkeeping lies in memory that is poisoned for callers, so
// every function that touches tags is exempt from address checking.
MAVO_NO_ASAN inline MAVOHeapTag* At(void* base, std::ptrdiff_t offset) {
  return reinterpret_cast<MAVOHeapTag*>(static_cast<unsigned char*>(base) + offset);
}
MAVO_NO_ASAN inline MAVOHeapTag* Node(MAVOHeap* heap, s32 offset) { return At(heap, offset); }
MAVO_NO_ASAN inline s32 OffsetOf(MAVOHeap* heap, const void* p) {
  return static_cast<s32>(static_cast<const unsigned char*>(p) - reinterpret_cast<const unsigned char*>(heap));
}
// A tag farther from the descriptor than an s32 offset can express could not be linked into the
// free list.
MAVO_NO_ASAN inline bool InLinkRange(MAVOHeap* heap, const void* p) {
  const std::ptrdiff_t d = static_cast<const unsigned char*>(p) - reinterpret_cast<const unsigned char*>(heap);
  return d > INT32_MIN && d < INT32_MAX;
}

MAVO_NO_ASAN void Unlink(MAVOHeap* heap, MAVOHeapTag* tag) {
  Node(heap, tag->prev)->next = tag->next;
  Node(heap, tag->next)->prev = tag->prev;
}

// The block goes in at the tail. On an empty list last is the sentinel itself, so the same writes
// also set the list's head.
MAVO_NO_ASAN void AppendFree(MAVOHeap* heap, MAVOHeapTag* tag) {
  const s32 self = OffsetOf(heap, tag);
  MAVOHeapTag* last = Node(heap, heap->sentinel.prev);
  tag->prev = heap->sentinel.prev;
  tag->next = 0;
  last->next = self;
  heap->sentinel.prev = self;
}
}  // namespace

MAVO_NO_ASAN void MAVOHeapInit(MAVOHeap* heap) {
  heap->sentinel.prevSize = 0;
  heap->sentinel.size = 0;
  // Offset 0 is the descriptor, so both links lead back to the sentinel and the list is empty.
  heap->sentinel.next = 0;
  heap->sentinel.prev = 0;
  heap->bytesInUse = 0;
  heap->allocCount = 0;
  heap->freeCount = 0;
}

MAVOHeap* MAVOHeapCreate(void* block, u32 length) {
  MAVOHeap* heap = static_cast<MAVOHeap*>(block);
  MAVOHeapInit(heap);
  // When the rest is too small for a region, the free list stays empty and every request answers
  // null.
  if (length > 32) MAVOHeapAddRegion(heap, static_cast<unsigned char*>(block) + 32, length - 32);
  return heap;
}

MAVO_NO_ASAN bool MAVOHeapAddRegion(MAVOHeap* heap, void* start, u32 length) {
  const u32 slack = MAVOHeapHeaderSlack;
  const u32 rounded = length & ~31u;
  if (rounded < 8 + 2 * slack + 32 || rounded > 0x7FFFFFE0u) return false;
  // Leaves room for the slack and for the closing tag's first two words. With slack 12 and length
  // 1024 the free block has 992 bytes, its tag at offset 12 and the closing tag at 1004.
  const u32 size = rounded - 8 - 2 * slack;
  unsigned char* first = static_cast<unsigned char*>(start) + slack;
  if (!InLinkRange(heap, first) || !InLinkRange(heap, first + size)) return false;

  MAVOPoison(start, length);
  MAVOHeapTag* tag = reinterpret_cast<MAVOHeapTag*>(first);
  tag->prevSize = 0;
  tag->size = static_cast<s32>(size);
  AppendFree(heap, tag);
  MAVOHeapTag* closing = At(tag, size);
  closing->prevSize = size;
  closing->size = kClosingSize;
  return true;
}

MAVO_NO_ASAN void* MAVOHeapAlloc(MAVOHeap* heap, u32 size) {
  // Keeps the rounded size within a signed tag size. A request of 100 bytes, for example, needs a
  // block of 128.
  if (size > 0x7FFFFF00u) return nullptr;
  const s32 need = static_cast<s32>(MAVOHeapNeed(size));

  MAVOHeapTag* best = nullptr;
  // The whole list is walked; among blocks of equal size the strict comparison keeps the earliest.
  for (MAVOHeapTag* t = Node(heap, heap->sentinel.next); t != &heap->sentinel; t = Node(heap, t->next)) {
    if (t->size >= need && (best == nullptr || t->size < best->size)) best = t;
  }
  if (best == nullptr) return nullptr;

  MAVOHeapTag* taken;
  const s32 rest = best->size - need;
  // Sizes are multiples of 32, so the rest here is 0 or 32 bytes, less than the smallest block of
  // 64. The caller gets it along with the block.
  if (rest <= kMaxUnsplitRest) {
    Unlink(heap, best);
    best->size = -best->size;
    At(best, -best->size)->prevSize = 0;
    taken = best;
  } else {
    // The upper end is handed out, so the free rest keeps its tag and its place in the list. A
    // need of 128 from a 992-byte block leaves 864 free and puts the new tag at offset 864.
    best->size = rest;
    taken = At(best, rest);
    taken->prevSize = static_cast<u32>(rest);
    taken->size = -need;
    At(taken, need)->prevSize = 0;
  }
  heap->bytesInUse += static_cast<u32>(-taken->size);
  heap->allocCount += 1;
  return At(taken, 8);
}

MAVO_NO_ASAN void MAVOHeapFree(MAVOHeap* heap, void* p) {
  MAVOHeapTag* tag = At(p, -8);
  const s32 blockSize = -tag->size;
  heap->freeCount += 1;
  heap->bytesInUse -= static_cast<u32>(blockSize);

  if (tag->prevSize != 0) {
    // The block before is already listed, so growing it is enough; appending it again would
    // corrupt the list.
    MAVOHeapTag* before = At(tag, -static_cast<std::ptrdiff_t>(tag->prevSize));
    before->size += blockSize;
    tag = before;
  } else {
    tag->size = blockSize;
    AppendFree(heap, tag);
  }
  MAVOHeapTag* after = At(tag, tag->size);
  // A closing tag's size is negative, so merging stops at the region's end. A free neighbour must
  // leave the list because its tag becomes part of this block.
  if (after->size > 0) {
    Unlink(heap, after);
    tag->size += after->size;
  }
  // Needed even when nothing merged: the next block finds this one through prevSize when it is
  // freed.
  At(tag, tag->size)->prevSize = static_cast<u32>(tag->size);
}

MAVO_NO_ASAN MAVOHeapStats MAVOHeapGetStats(MAVOHeap* heap) {
  MAVOHeapStats stats{heap->bytesInUse, 0, -1, heap->allocCount, heap->freeCount};
  for (MAVOHeapTag* t = Node(heap, heap->sentinel.next); t != &heap->sentinel; t = Node(heap, t->next)) {
    stats.totalFree += static_cast<u32>(t->size);
    if (t->size > stats.largestFree) stats.largestFree = t->size;
  }
  return stats;
}

MAVO_NO_ASAN u32 MAVOHeapListFree(MAVOHeap* heap, MAVOHeapFreeBlock* out, u32 max) {
  u32 count = 0;
  for (MAVOHeapTag* t = Node(heap, heap->sentinel.next); t != &heap->sentinel; t = Node(heap, t->next)) {
    // Counting goes on past max, so an answer above max means out holds only the first max blocks.
    if (count < max) out[count] = {t, t->size};
    ++count;
  }
  return count;
}

// ---- Heap allocator -------------------------------------------------------------

CMAVOHeapAllocator::CMAVOHeapAllocator(void* b, u32 length, CMAVOAllocTracker* t) : CMAVOAllocator(t), block(b) {
  // Must come before the heap is made, since adding its region reads the slack.
  MAVOHeapHeaderSlack = kMAVOBlockHeaderSize;
  // A heap whose supplier had no memory serves nothing.
  heap = b != nullptr ? MAVOHeapCreate(b, length) : nullptr;
}

CMAVOHeapAllocator::~CMAVOHeapAllocator() = default;

void CMAVOHeapAllocator::GetStats() {
  if (heap == nullptr) return;
  // Collected for a debugger; nothing reads them.
  volatile MAVOHeapStats stats = MAVOHeapGetStats(heap);
  (void)stats;
}

MAVOAllocResult CMAVOHeapAllocator::RawAllocate(u32 size) {
  if (heap == nullptr) return {nullptr, this};
  void* p = MAVOHeapAlloc(heap, size);
  if (p == nullptr) GetStats();
  return {p, this};
}

void* CMAVOHeapAllocator::GetBlockBase() { return block; }

// The tag in front of the block holds the size really taken, so the size passed in is not needed.
void CMAVOHeapAllocator::RawFree(void* b, u32) { MAVOHeapFree(heap, b); }
