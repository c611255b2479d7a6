#include "engine/Mem/MAVOAllocator.h"

#include <new>

#include "engine/Mem/MAVOAllocTracker.h"
#include "engine/Mem/MAVOSmallObjAllocator.h"

namespace {
// The thread's slot once made (read by the allocation call without the
// slot's first-use check); null again once the thread has destroyed it.
thread_local MAVORefPtr* t_slot = nullptr;
}  // namespace

MAVORefPtr& MAVOCurrentAllocatorSlot() {
  struct Slot {
    MAVORefPtr ref;
    ~Slot() { t_slot = nullptr; }
  };
  thread_local Slot slot;
  t_slot = &slot.ref;
  return slot.ref;
}

// ---- Table of live allocators ----------------------------------------------
//
// A header names its owner by handle: a tag in the high 16 bits and the
// table index in the low 16. The tag makes a header that was overwritten
// (a freed block whose first bytes now hold free-list links) read as no
// allocator at all.
namespace {
constexpr u32 kHandleTag = 0xA1100000u;
constexpr u32 kHandleTagMask = 0xFFFF0000u;
constexpr u32 kMaxAllocators = 4096;

// Written under the global lock, read without it by the unlocked free path.
std::atomic<CMAVOAllocator*> g_allocators[kMaxAllocators];
u32 g_freeSlots[kMaxAllocators];
u32 g_freeSlotCount = 0;
u32 g_nextSlot = 1;  // slot 0 is never used

u32 TakeHandle(CMAVOAllocator* allocator) {
  u32 index;
  if (g_freeSlotCount > 0) {
    index = g_freeSlots[--g_freeSlotCount];
  } else if (g_nextSlot < kMaxAllocators) {
    index = g_nextSlot++;
  } else {
    OSPanic(__FILE__, __LINE__, "Too many allocators alive (%u)\n", kMaxAllocators);
  }
  g_allocators[index].store(allocator, std::memory_order_release);
  return kHandleTag | index;
}

void DropHandle(u32 handle) {
  const u32 index = handle & ~kHandleTagMask;
  g_allocators[index].store(nullptr, std::memory_order_relaxed);
  g_freeSlots[g_freeSlotCount++] = index;
}

MAVO_NO_ASAN MAVOBlockHeader ReadHeader(const void* p) {
  const MAVOBlockHeader* h =
      reinterpret_cast<const MAVOBlockHeader*>(static_cast<const unsigned char*>(p) - kMAVOBlockHeaderSize);
  return *h;
}

MAVO_NO_ASAN void MarkHeaderFreed(void* p) {
  MAVOBlockHeader* h = reinterpret_cast<MAVOBlockHeader*>(static_cast<unsigned char*>(p) - kMAVOBlockHeaderSize);
  h->owner = kMAVOFreedHandle;
}
}  // namespace

CMAVOAllocator* CMAVOAllocator::FromHandle(u32 handle) {
  if ((handle & kHandleTagMask) != kHandleTag) return nullptr;
  const u32 index = handle & ~kHandleTagMask;
  if (index == 0 || index >= kMaxAllocators) return nullptr;
  return g_allocators[index].load(std::memory_order_acquire);
}

CMAVOAllocator* CMAVOAllocator::OwnerOf(const void* p) {
  if (p == nullptr) return nullptr;
  return FromHandle(ReadHeader(p).owner);
}

// ---- Counted references -----------------------------------------------------

MAVORefPtr::MAVORefPtr(CMAVOAllocator* allocator) : ptr_(allocator) {
  if (ptr_ != nullptr) ptr_->AddRef();
}

MAVORefPtr::MAVORefPtr(const MAVORefPtr& other) : ptr_(other.ptr_) {
  if (ptr_ != nullptr) ptr_->AddRef();
}

MAVORefPtr& MAVORefPtr::operator=(const MAVORefPtr& other) { return *this = other.ptr_; }

MAVORefPtr& MAVORefPtr::operator=(CMAVOAllocator* allocator) {
  if (allocator != nullptr) allocator->AddRef();
  CMAVOAllocator* old = ptr_;
  ptr_ = allocator;
  if (old != nullptr) old->ReleaseRef();
  return *this;
}

MAVORefPtr::~MAVORefPtr() { Release(); }

void MAVORefPtr::Release() {
  CMAVOAllocator* old = ptr_;
  ptr_ = nullptr;
  if (old != nullptr) old->ReleaseRef();
}

void MAVORefPtrInit(MAVORefPtr* ref, CMAVOAllocator* allocator) { ::new (ref) MAVORefPtr(allocator); }
void MAVORefPtrCopy(MAVORefPtr* dst, const MAVORefPtr& src) { ::new (dst) MAVORefPtr(src); }
void MAVORefPtrAssign(MAVORefPtr* dst, const MAVORefPtr& src) { *dst = src; }
void MAVORefPtrRelease(MAVORefPtr* ref) { ref->Release(); }

// ---- Mutex -------------------------------------------------------------------

CMAVOMutex::CMAVOMutex() { OSInitMutex(&mutex_); }
void CMAVOMutex::Lock() { OSLockMutex(&mutex_); }
void CMAVOMutex::Unlock() { OSUnlockMutex(&mutex_); }

CMAVOMutex& CMAVOAllocator::GetMutex() {
  // Never destroyed: blocks are still freed while static objects go away.
  alignas(CMAVOMutex) static unsigned char storage[sizeof(CMAVOMutex)];
  static CMAVOMutex* const mutex = ::new (storage) CMAVOMutex();
  return *mutex;
}

namespace {
class MutexLock {
 public:
  MutexLock() : mutex_(CMAVOAllocator::GetMutex()) { mutex_.Lock(); }
  ~MutexLock() { mutex_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  CMAVOMutex& mutex_;
};
}  // namespace

// ---- Allocator base ------------------------------------------------------------

CMAVOAllocator::CMAVOAllocator(CMAVOAllocTracker* t) : tracker(t) {
  MutexLock lock;
  handle = TakeHandle(this);
}

CMAVOAllocator::~CMAVOAllocator() {
  MutexLock lock;
  DropHandle(handle);
}

void CMAVOAllocator::GetStats() {}

void* CMAVOAllocator::GetBlockBase() { return reinterpret_cast<void*>(~std::uintptr_t{0}); }

void CMAVOAllocator::ReleaseRef() {
  if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

namespace {
// The permanent allocator, on the thread that owns it; else null.
thread_local CMAVOAllocator* t_permanent = nullptr;
}  // namespace

void CMAVOAllocator::MakePermanent() {
  permanent = true;
  t_permanent = this;
}

bool CMAVOAllocator::OnPermanentOwnerThread() { return t_permanent != nullptr; }

MAVO_NO_ASAN void MAVOBlockHeaderInit(void* header, u32 size, CMAVOAllocator* owner) {
  MAVOBlockHeader* h = static_cast<MAVOBlockHeader*>(header);
  if (!owner->IsPermanent()) owner->AddRef();
  h->owner = owner->GetHandle();
  h->size = size;
  h->recordNumber = 0;
}

namespace {
// The header's size word is 32 bits; larger requests cannot be served.
constexpr std::size_t kMaxRequest = 0xFFFFFFFFu - 64u;

thread_local bool t_osHeapExhausted = false;

void ReportFailure(std::size_t size, const char* file, int line) {
  OSReport("Out of memory: %zu bytes for %s(%d)\n", size, file != nullptr ? file : "?", line);
}
}  // namespace

void MAVONoteOSHeapExhausted() { t_osHeapExhausted = true; }

// Out of line, so that MAVOAlloc ends in a jump here.
[[gnu::noinline]] void* CMAVOAllocator::Allocate(std::size_t size, const char* file, int line) noexcept {
  if (size <= kMaxRequest && t_permanent == this) {
    void* p = static_cast<CMAVOSmallObjAllocator*>(this)->OwnerAllocateAtHand(static_cast<u32>(size));
    if (p != nullptr) return p;
  }
  return AllocateElsewhere(size, file, line);
}

[[gnu::noinline]] void* CMAVOAllocator::AllocateElsewhere(std::size_t size, const char* file, int line) noexcept {
  if (size > kMaxRequest) {
    ReportFailure(size, file, line);
    return nullptr;
  }
  if (t_permanent == this) {
    // Null: not a small block, or no room; the locked path serves or reports.
    void* p = static_cast<CMAVOSmallObjAllocator*>(this)->OwnerAllocate(static_cast<u32>(size));
    if (p != nullptr) return p;
  }
  return AllocateLocked(static_cast<u32>(size), file, line);
}

void* CMAVOAllocator::AllocateLocked(u32 size, const char* file, int line) {
  MutexLock lock;
  t_osHeapExhausted = false;
  const MAVOAllocResult raw = RawAllocate(size + kMAVOBlockHeaderSize);
  if (raw.block == nullptr) {
    if (t_osHeapExhausted) ReportFailure(size, file, line);
    return nullptr;
  }
  MAVOBlockHeaderInit(raw.block, size, raw.owner);
  void* p = static_cast<unsigned char*>(raw.block) + kMAVOBlockHeaderSize;
  MAVOUnpoison(p, size);
  if (tracker != nullptr) tracker->AddRecord(p, size, file, line);
  return p;
}

void CMAVOAllocator::Free(void* p) noexcept {
  if (p == nullptr) return;
  // A live block of the permanent allocator names it (the only allocator
  // with its handle while it lives, which is to the end).
  if (CMAVOAllocator* mine = t_permanent) {
    const MAVOBlockHeader header = ReadHeader(p);
    if (header.owner == mine->handle && static_cast<CMAVOSmallObjAllocator*>(mine)->OwnerFreeAtHand(p, header.size)) {
      return;
    }
  }
  FreeElsewhere(p);
}

[[gnu::noinline]] void CMAVOAllocator::FreeElsewhere(void* p) noexcept {
  if (CMAVOAllocator* mine = t_permanent) {
    // False from OwnerFree: a block of the locked threads' classes, freed
    // below.
    const MAVOBlockHeader header = ReadHeader(p);
    if (header.owner == mine->handle && static_cast<CMAVOSmallObjAllocator*>(mine)->OwnerFree(p, header.size)) {
      return;
    }
  }
  FreeLocked(p);
}

void CMAVOAllocator::FreeLocked(void* p) {
  MAVORefPtr keep;  // released after the lock, so the owner outlives the call
  MutexLock lock;
  const MAVOBlockHeader header = ReadHeader(p);
  CMAVOAllocator* owner = FromHandle(header.owner);
  if (owner == nullptr) {
    OSPanic(__FILE__, __LINE__, "Engine block %p freed twice or not from an engine allocator\n", p);
  }
  if (!owner->permanent) {
    keep = owner;
    owner->ReleaseRef();  // the header's reference
  }
  if (owner->tracker != nullptr) owner->tracker->RemoveRecord(p, header.size);
  MarkHeaderFreed(p);
  MAVOPoison(p, header.size);
  owner->RawFree(static_cast<unsigned char*>(p) - kMAVOBlockHeaderSize, header.size + kMAVOBlockHeaderSize);
}

CMAVOAllocator* CMAVOAllocator::GetCurrent() {
  CMAVOAllocator* current = MAVOCurrentAllocator.Get();
  return current != nullptr ? current : CMAVOSmallObjAllocator::Get();
}

// ---- Allocation interface ----------------------------------------------------------

namespace {
[[gnu::noinline]] void* AllocateBeforeTheDefault(std::size_t size, int line, const char* file) noexcept {
  return CMAVOAllocator::GetCurrent()->Allocate(size, file, line);
}
}  // namespace

void* MAVOAlloc(std::size_t size, int line, const char* file) noexcept {
  if (size == 0) return nullptr;
  // GetCurrent without making the thread's slot (a thread that never set
  // it uses the default allocator), and without a call while the default
  // allocator exists.
  CMAVOAllocator* current = nullptr;
  if (MAVORefPtr* slot = t_slot) current = slot->Get();
  if (current == nullptr) current = CMAVOSmallObjAllocator::GetIfMade();
  if (current == nullptr) return AllocateBeforeTheDefault(size, line, file);
  return current->Allocate(size, file, line);
}

void* MAVOAllocIn(CMAVOAllocator* allocator, std::size_t size, int line, const char* file) noexcept {
  if (size == 0 || allocator == nullptr) return nullptr;
  return allocator->Allocate(size, file, line);
}

void MAVOFree(void* p) noexcept { CMAVOAllocator::Free(p); }

u32 MAVOBlockSize(const void* p) noexcept {
  if (p == nullptr) return 0;
  return ReadHeader(p).size;
}

void* operator new[](std::size_t size, int line, const char* file) noexcept { return MAVOAlloc(size, line, file); }
void* operator new[](std::size_t size, CMAVOAllocator* allocator, int line, const char* file) noexcept {
  return MAVOAllocIn(allocator, size, line, file);
}
void operator delete(void* p, int, const char*) noexcept { MAVOFree(p); }
void operator delete[](void* p, int, const char*) noexcept { MAVOFree(p); }
void operator delete(void* p, CMAVOAllocator*, int, const char*) noexcept { MAVOFree(p); }
void operator delete[](void* p, CMAVOAllocator*, int, const char*) noexcept { MAVOFree(p); }
