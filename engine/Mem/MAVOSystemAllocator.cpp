#include "engine/Mem/MAVOSystemAllocator.h"

#include <mutex>
#include <new>

#include "engine/Mem/MAVOAllocTracker.h"
#include "platform/dvd/dvd.h"

namespace {
// Debugging log of live raw blocks; nothing reads it but the live count.
constexpr u32 kRawLogSlots = 32000;
void* g_rawBlocks[kRawLogSlots];
u32 g_rawSizes[kRawLogSlots];
u32 g_rawLive = 0;
OSHeapHandle g_osHeap = -1;
std::once_flag g_osHeapOnce;

static_assert(sizeof(void*) <= kMAVOBlockHeaderSize, "a region link fits in the leading slack");

// A growth region's first bytes are slack the heap never uses: they hold the
// link to the region added before it.
MAVO_NO_ASAN void* ReadRegionLink(void* region) { return *static_cast<void**>(region); }
MAVO_NO_ASAN void WriteRegionLink(void* region, void* next) { *static_cast<void**>(region) = next; }

uintptr_t SystemAllocatorRoundUp32(uintptr_t v) { return (v + 31) & ~uintptr_t{31}; }
uintptr_t RoundDown32(uintptr_t v) { return v & ~uintptr_t{31}; }
}  // namespace

void MAVOMemoryInit() {}

void MAVOInitOSHeap() {
  std::call_once(g_osHeapOnce, [] {
    OSInit();
    // The console set its load/store quantisation registers here; the host
    // math code converts its quantised data itself.
    DVDInit();
    void* lo = OSGetArenaLo();
    void* hi = OSGetArenaHi();
    void* newLo = OSInitAlloc(lo, hi, 1);
    OSSetArenaLo(newLo);
    void* start = reinterpret_cast<void*>(SystemAllocatorRoundUp32(reinterpret_cast<uintptr_t>(newLo)));
    void* end = reinterpret_cast<void*>(RoundDown32(reinterpret_cast<uintptr_t>(hi)));
    g_osHeap = OSCreateHeap(start, end);
    OSSetCurrentHeap(g_osHeap);
    OSSetArenaLo(end);
  });
}

void* MAVORawAlloc(u32 size) {
  MAVOInitOSHeap();
  CMAVOMutex& mutex = CMAVOAllocator::GetMutex();
  mutex.Lock();
  void* block = OSAllocFromHeap(g_osHeap, size);
  if (block != nullptr) {
    u32 slot = 0;
    while (slot < kRawLogSlots && g_rawBlocks[slot] != nullptr) ++slot;
    if (slot == kRawLogSlots) {
      slot = 0;  // log full: the first slot is overwritten
    } else {
      ++g_rawLive;
    }
    g_rawBlocks[slot] = block;
    g_rawSizes[slot] = size;
  }
  mutex.Unlock();
  return block;
}

void MAVORawFree(void* block) {
  if (block == nullptr) return;
  CMAVOMutex& mutex = CMAVOAllocator::GetMutex();
  mutex.Lock();
  for (u32 slot = 0; slot < kRawLogSlots; ++slot) {
    if (g_rawBlocks[slot] == block) {
      // The engine may have poisoned parts of the block; the OS heap keeps
      // its own bookkeeping in freed blocks.
      MAVOUnpoison(block, g_rawSizes[slot]);
      g_rawBlocks[slot] = nullptr;
      g_rawSizes[slot] = 0;
      --g_rawLive;
      break;
    }
  }
  OSFreeToHeap(g_osHeap, block);
  mutex.Unlock();
}

u32 MAVORawLiveCount() { return g_rawLive; }

// ---- System allocator ------------------------------------------------------------

CMAVOSystemAllocator::CMAVOSystemAllocator(CMAVOAllocTracker* t, u32 firstRegion, u32 growth)
    : CMAVOAllocator(t), heap(nullptr), growthRegions(nullptr), growthRegion(growth), regionCount(0) {
  MAVOHeapHeaderSlack = kMAVOBlockHeaderSize;
  void* first = MAVORawAlloc(firstRegion);
  if (first == nullptr) {
    OSPanic(__FILE__, __LINE__, "No OS memory for the system heap (%u bytes)\n", firstRegion);
  }
  heap = MAVOHeapCreate(first, firstRegion);
  regionCount = 1;
}

CMAVOSystemAllocator::~CMAVOSystemAllocator() {
  while (growthRegions != nullptr) {
    void* next = ReadRegionLink(growthRegions);
    MAVORawFree(growthRegions);
    growthRegions = next;
  }
  MAVORawFree(heap);
}

MAVOAllocResult CMAVOSystemAllocator::RawAllocate(u32 size) {
  void* block = MAVOHeapAlloc(heap, size);
  if (block == nullptr) {
    // Grow by a region that certainly serves this request: at least the
    // growth step, and never less than the block the request needs plus the
    // region's slack and closing tag.
    const u64 need = static_cast<u64>(MAVOHeapNeed(size)) + 32;
    if (need <= 0x7FFFFFE0u) {
      const u32 length = need > growthRegion ? static_cast<u32>(need) : growthRegion;
      void* region = MAVORawAlloc(length);
      if (region != nullptr && MAVOHeapAddRegion(heap, region, length)) {
        WriteRegionLink(region, growthRegions);
        growthRegions = region;
        ++regionCount;
        block = MAVOHeapAlloc(heap, size);
      } else {
        MAVORawFree(region);
      }
    }
    if (block == nullptr) MAVONoteOSHeapExhausted();
  }
  return {block, this};
}

void CMAVOSystemAllocator::RawFree(void* block, u32) { MAVOHeapFree(heap, block); }

CMAVOSystemAllocator* CMAVOSystemAllocator::Get() {
  static CMAVOSystemAllocator* const singleton = [] {
    // The singleton lives in a raw block laid out like an engine block: its
    // header names the singleton itself, so together with the holder below
    // its count never drops to zero.
    constexpr u32 objectOffset = 32;  // header at 20, object 32-byte aligned
    void* raw = MAVORawAlloc(objectOffset + sizeof(CMAVOSystemAllocator));
    if (raw == nullptr) OSPanic(__FILE__, __LINE__, "No OS memory for the system allocator\n");
    unsigned char* object = static_cast<unsigned char*>(raw) + objectOffset;
    CMAVOAllocTracker* tracker = CMAVOAllocTracker::Get();
    CMAVOSystemAllocator* self = ::new (object) CMAVOSystemAllocator(tracker);
    MAVOBlockHeaderInit(object - kMAVOBlockHeaderSize, sizeof(CMAVOSystemAllocator), self);
    tracker->AddRecord(object, sizeof(CMAVOSystemAllocator), "engine/Mem/MAVOSystemAllocator", 203);
    self->AddRef();  // the static holder's reference
    return self;
  }();
  return singleton;
}
