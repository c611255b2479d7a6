// OS heaps: the heap table set up by OSInitAlloc and first-fit heaps of
// 32-byte aligned cells. Each cell starts with a 32-byte header, so every
// block handed out is 32-byte aligned; free cells are kept in address order
// and merged with their neighbours when freed.
#include <cstdint>
#include <mutex>
#include <new>

#include "platform/os/os.h"

namespace {

constexpr std::uintptr_t kAlign = 32;

struct Cell {
  Cell* prev;
  Cell* next;
  std::uint64_t size;  // bytes of the cell, header included
  std::uint64_t tag;   // kFreeTag or kUsedTag
};
static_assert(sizeof(Cell) == kAlign, "a cell header keeps blocks 32-byte aligned");

constexpr std::uint64_t kFreeTag = 0x4C4C454345455246ull;  // "FREECELL"
constexpr std::uint64_t kUsedTag = 0x4C4C454344455355ull;  // "USEDCELL"
constexpr std::uint64_t kMinCell = sizeof(Cell) + kAlign;  // header + 32 bytes

struct HeapDesc {
  bool inUse;
  std::uintptr_t start;  // first byte of the heap's range
  std::uintptr_t end;    // one past its last byte
  Cell* freeList;        // address order
  Cell* usedList;        // any order
};

std::mutex g_heapMutex;
HeapDesc* g_heaps = nullptr;
int g_maxHeaps = 0;
OSHeapHandle g_currentHeap = -1;

std::uintptr_t RoundUp(std::uintptr_t v) { return (v + kAlign - 1) & ~(kAlign - 1); }
std::uintptr_t RoundDown(std::uintptr_t v) { return v & ~(kAlign - 1); }
std::uintptr_t Addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

HeapDesc* FindHeap(OSHeapHandle heap) {
  if (g_heaps == nullptr || heap < 0 || heap >= g_maxHeaps || !g_heaps[heap].inUse) return nullptr;
  return &g_heaps[heap];
}

void Unlink(Cell*& list, Cell* cell) {
  if (cell->prev)
    cell->prev->next = cell->next;
  else
    list = cell->next;
  if (cell->next) cell->next->prev = cell->prev;
}

void PushFront(Cell*& list, Cell* cell) {
  cell->prev = nullptr;
  cell->next = list;
  if (list) list->prev = cell;
  list = cell;
}

// Puts a cell back into the address-ordered free list and merges it with
// the free cells directly before and after it.
void InsertFree(HeapDesc& h, Cell* cell) {
  cell->tag = kFreeTag;
  Cell* before = nullptr;
  Cell* after = h.freeList;
  while (after && after < cell) {
    before = after;
    after = after->next;
  }
  cell->prev = before;
  cell->next = after;
  if (before)
    before->next = cell;
  else
    h.freeList = cell;
  if (after) after->prev = cell;

  if (after && Addr(cell) + cell->size == Addr(after)) {
    cell->size += after->size;
    cell->next = after->next;
    if (after->next) after->next->prev = cell;
  }
  if (before && Addr(before) + before->size == Addr(cell)) {
    before->size += cell->size;
    before->next = cell->next;
    if (cell->next) cell->next->prev = before;
  }
}

}  // namespace

void* OSInitAlloc(void* arenaStart, void* arenaEnd, int maxHeaps) {
  const std::uintptr_t table = RoundUp(Addr(arenaStart));
  if (arenaStart == nullptr || maxHeaps <= 0 || Addr(arenaEnd) < table ||
      (Addr(arenaEnd) - table) / sizeof(HeapDesc) < static_cast<std::uintptr_t>(maxHeaps)) {
    OSPanic(__FILE__, __LINE__, "OSInitAlloc: no room for %d heaps", maxHeaps);
  }
  std::lock_guard<std::mutex> guard(g_heapMutex);
  g_heaps = reinterpret_cast<HeapDesc*>(table);
  g_maxHeaps = maxHeaps;
  g_currentHeap = -1;
  for (int i = 0; i < maxHeaps; ++i) new (&g_heaps[i]) HeapDesc{false, 0, 0, nullptr, nullptr};
  return reinterpret_cast<void*>(RoundUp(table + sizeof(HeapDesc) * maxHeaps));
}

OSHeapHandle OSCreateHeap(void* start, void* end) {
  std::lock_guard<std::mutex> guard(g_heapMutex);
  if (g_heaps == nullptr) return -1;
  const std::uintptr_t lo = RoundUp(Addr(start));
  const std::uintptr_t hi = RoundDown(Addr(end));
  if (start == nullptr || hi < lo || hi - lo < kMinCell) return -1;
  for (int i = 0; i < g_maxHeaps; ++i) {
    // Two heaps over the same bytes would hand out the same memory twice.
    if (g_heaps[i].inUse && lo < g_heaps[i].end && g_heaps[i].start < hi) return -1;
  }
  for (int i = 0; i < g_maxHeaps; ++i) {
    HeapDesc& h = g_heaps[i];
    if (h.inUse) continue;
    Cell* cell = reinterpret_cast<Cell*>(lo);
    *cell = Cell{nullptr, nullptr, hi - lo, kFreeTag};
    h = HeapDesc{true, lo, hi, cell, nullptr};
    return i;
  }
  return -1;
}

OSHeapHandle OSSetCurrentHeap(OSHeapHandle heap) {
  std::lock_guard<std::mutex> guard(g_heapMutex);
  const OSHeapHandle previous = g_currentHeap;
  g_currentHeap = heap;
  return previous;
}

void* OSAllocFromHeap(OSHeapHandle heap, u32 size) {
  std::lock_guard<std::mutex> guard(g_heapMutex);
  HeapDesc* h = FindHeap(heap);
  if (h == nullptr) return nullptr;
  std::uint64_t need = sizeof(Cell) + ((std::uint64_t{size} + kAlign - 1) & ~std::uint64_t{kAlign - 1});
  if (need < kMinCell) need = kMinCell;
  for (Cell* cell = h->freeList; cell; cell = cell->next) {
    if (cell->size < need) continue;
    if (cell->size - need >= kMinCell) {
      // Split: the tail stays free in the list in the cell's place.
      Cell* rest = reinterpret_cast<Cell*>(Addr(cell) + need);
      *rest = Cell{cell->prev, cell->next, cell->size - need, kFreeTag};
      if (rest->prev)
        rest->prev->next = rest;
      else
        h->freeList = rest;
      if (rest->next) rest->next->prev = rest;
      cell->size = need;
    } else {
      Unlink(h->freeList, cell);
    }
    cell->tag = kUsedTag;
    PushFront(h->usedList, cell);
    return reinterpret_cast<u8*>(cell) + sizeof(Cell);
  }
  return nullptr;
}

void OSFreeToHeap(OSHeapHandle heap, void* ptr) {
  if (ptr == nullptr) return;
  std::unique_lock<std::mutex> guard(g_heapMutex);
  HeapDesc* h = FindHeap(heap);
  const std::uintptr_t p = Addr(ptr);
  Cell* cell = reinterpret_cast<Cell*>(p - sizeof(Cell));
  // Freeing something this heap did not hand out (or freeing twice) would
  // corrupt its lists: stop with a report instead. The header is read only
  // once the pointer is known to lie inside the heap.
  if (h == nullptr || p % kAlign != 0 || p < h->start + sizeof(Cell) || p >= h->end || cell->tag != kUsedTag) {
    guard.unlock();
    OSPanic(__FILE__, __LINE__, "OSFreeToHeap: %p is not a live block of heap %d", ptr, heap);
  }
  Unlink(h->usedList, cell);
  InsertFree(*h, cell);
}

long OSCheckHeap(OSHeapHandle heap) {
  std::lock_guard<std::mutex> guard(g_heapMutex);
  HeapDesc* h = FindHeap(heap);
  if (h == nullptr) return -1;
  long total = 0;
  for (Cell* cell = h->freeList; cell; cell = cell->next) total += static_cast<long>(cell->size);
  return total;
}
