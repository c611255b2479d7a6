#include "engine/Mem/MAVOAllocator.h"

#include <new>

#include "engine/Mem/MAVOAllocTracker.h"
#include "engine/Mem/MAVOSmallObjAllocator.h"

MAVORefPtr& MAVOCurrentAllocatorSlot() {
  thread_local MAVORefPtr slot;
  return slot;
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
  const MAVOBlockHeader* h = reinterpret_cast<const MAVOBlockHeader*>(
      static_cast<const unsigned char*>(p) - kMAVOBlockHeaderSize);
  return *h;
}

MAVO_NO_ASAN void MarkHeaderFreed(void* p) {
  MAVOBlockHeader* h =
      reinterpret_cast<MAVOBlockHeader*>(static_cast<unsigned char*>(p) - kMAVOBlockHeaderSize);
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
thread_local bool t_ownsPermanent = false;
}  // namespace

void CMAVOAllocator::MakePermanent() {
  permanent = true;
  t_ownsPermanent = true;
}

bool CMAVOAllocator::OnPermanentOwnerThread() { return t_ownsPermanent; }

MAVO_NO_ASAN void MAVOBlockHeaderInit(void* header, u32 size, CMAVOAllocator* owner) {
  MAVOBlockHeader* h = static_cast<MAVOBlockHeader*>(header);
  if (!owner->IsPermanent()) owner->AddRef();
  h->owner = owner->GetHandle();
  h->size = size;
  h->recordNumber = 0;
}

namespace {
thread_local bool t_osHeapExhausted = false;

void ReportFailure(std::size_t size, const char* file, int line) {
  OSReport("Out of memory: %zu bytes for %s(%d)\n", size, file != nullptr ? file : "?", line);
}
}  // namespace

void MAVONoteOSHeapExhausted() { t_osHeapExhausted = true; }

void* CMAVOAllocator::Allocate(std::size_t size, const char* file, int line) {
  // The header's size word is 32 bits; larger requests cannot be served.
  if (size > 0xFFFFFFFFu - 64u) {
    ReportFailure(size, file, line);
    return nullptr;
  }
  const u32 size32 = static_cast<u32>(size);
  if (permanent && t_ownsPermanent) {
    // Null: not a small block, or no room; the locked path serves or reports.
    void* p = static_cast<CMAVOSmallObjAllocator*>(this)->OwnerAllocate(size32);
    if (p != nullptr) return p;
  }
  MutexLock lock;
  t_osHeapExhausted = false;
  const MAVOAllocResult raw = RawAllocate(size32 + kMAVOBlockHeaderSize);
  if (raw.block == nullptr) {
    if (t_osHeapExhausted) ReportFailure(size, file, line);
    return nullptr;
  }
  MAVOBlockHeaderInit(raw.block, size32, raw.owner);
  void* p = static_cast<unsigned char*>(raw.block) + kMAVOBlockHeaderSize;
  MAVOUnpoison(p, size32);
  if (tracker != nullptr) tracker->AddRecord(p, size32, file, line);
  return p;
}

void CMAVOAllocator::Free(void* p) {
  if (p == nullptr) return;
  if (t_ownsPermanent) {
    const MAVOBlockHeader header = ReadHeader(p);
    CMAVOAllocator* owner = FromHandle(header.owner);
    // False: a block of the locked threads' classes, freed below.
    if (owner != nullptr && owner->permanent &&
        static_cast<CMAVOSmallObjAllocator*>(owner)->OwnerFree(p, header.size)) {
      return;
    }
  }
  MAVORefPtr keep;  // released after the lock, so the owner outlives the call
  {
    MutexLock lock;
    const MAVOBlockHeader header = ReadHeader(p);
    CMAVOAllocator* owner = FromHandle(header.owner);
    if (owner == nullptr) {
      OSPanic(__FILE__, __LINE__,
              "Engine block %p freed twice or not from an engine allocator\n", p);
    }
    if (!owner->permanent) {
      keep = owner;
      owner->ReleaseRef();  // the header's reference
    }
    if (owner->tracker != nullptr) owner->tracker->RemoveRecord(p, header.size);
    MarkHeaderFreed(p);
    MAVOPoison(p, header.size);
    owner->RawFree(static_cast<unsigned char*>(p) - kMAVOBlockHeaderSize,
                   header.size + kMAVOBlockHeaderSize);
  }
}

CMAVOAllocator* CMAVOAllocator::GetCurrent() {
  CMAVOAllocator* current = MAVOCurrentAllocator.Get();
  return current != nullptr ? current : CMAVOSmallObjAllocator::Get();
}

// ---- Allocation interface ----------------------------------------------------------

void* MAVOAlloc(std::size_t size, int line, const char* file) noexcept {
  if (size == 0) return nullptr;
  return CMAVOAllocator::GetCurrent()->Allocate(size, file, line);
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

void* operator new[](std::size_t size, int line, const char* file) noexcept {
  return MAVOAlloc(size, line, file);
}
void* operator new[](std::size_t size, CMAVOAllocator* allocator, int line,
                     const char* file) noexcept {
  return MAVOAllocIn(allocator, size, line, file);
}
void operator delete(void* p, int, const char*) noexcept { MAVOFree(p); }
void operator delete[](void* p, int, const char*) noexcept { MAVOFree(p); }
void operator delete(void* p, CMAVOAllocator*, int, const char*) noexcept { MAVOFree(p); }
void operator delete[](void* p, CMAVOAllocator*, int, const char*) noexcept { MAVOFree(p); }
