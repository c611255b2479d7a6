// Allocator base: the block header, counted references to allocators, the
// current-allocator slot and the global allocation mutex.
//
// Every block an allocator hands out is preceded by a 12-byte header
// {owner, size, record number}. The owner is a 32-bit handle: an index into
// the table of live allocators, so the header keeps its 12 bytes on a 64-bit
// host and every size threshold of the heaps stays as it is. The header
// holds a counted reference to its owner, so an allocator lives while any of
// its blocks or any MAVORefPtr naming it exists.
#pragma once

#include <atomic>
#include <cstddef>

#include "engine/Mem/MAVONew.h"
#include "platform/os/os.h"
#include "platform/os/types.h"

#if defined(ZM_ASAN)
#include <sanitizer/asan_interface.h>
// Code that reads or writes the heaps' own bookkeeping (headers, tags, free
// lists), which is poisoned for every caller.
#define MAVO_NO_ASAN __attribute__((no_sanitize("address")))
inline void MAVOPoison(const void* p, std::size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
inline void MAVOUnpoison(const void* p, std::size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
#define MAVO_NO_ASAN
inline void MAVOPoison(const void*, std::size_t) {}
inline void MAVOUnpoison(const void*, std::size_t) {}
#endif

class CMAVOAllocator;
class CMAVOAllocTracker;

// Bytes of block header in front of every caller pointer.
constexpr u32 kMAVOBlockHeaderSize = 12;

struct MAVOBlockHeader {
  u32 owner;         // handle of the owning allocator (a counted reference)
  u32 size;          // size the caller asked for
  u32 recordNumber;  // tracker record number (only while a tracker records)
};
static_assert(sizeof(MAVOBlockHeader) == kMAVOBlockHeaderSize);
// Owner handle a freed block's header is given: it names no allocator.
constexpr u32 kMAVOFreedHandle = 0;

// Counted reference to an allocator. Copying adds a reference; assigning adds
// one to the new target before releasing the old; the last release destroys
// the allocator.
class MAVORefPtr {
 public:
  MAVORefPtr() = default;
  explicit MAVORefPtr(CMAVOAllocator* allocator);
  MAVORefPtr(const MAVORefPtr& other);
  MAVORefPtr& operator=(const MAVORefPtr& other);
  MAVORefPtr& operator=(CMAVOAllocator* allocator);
  ~MAVORefPtr();

  CMAVOAllocator* Get() const { return ptr_; }
  CMAVOAllocator* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  void Release();

 private:
  CMAVOAllocator* ptr_ = nullptr;
};

void MAVORefPtrInit(MAVORefPtr* ref, CMAVOAllocator* allocator);
void MAVORefPtrCopy(MAVORefPtr* dst, const MAVORefPtr& src);
void MAVORefPtrAssign(MAVORefPtr* dst, const MAVORefPtr& src);
void MAVORefPtrRelease(MAVORefPtr* ref);

// The current-allocator slot: empty means the small-object allocator. It is
// per thread, so a scope opened on one thread never catches another thread's
// allocations. The slot is a function-local thread_local reached through
// this accessor, never a namespace-scope one named from other units: for
// those g++ emits a null check whose branch reads the flags of the TLS
// address sum, and the linker turns that sum into an lea (which sets no
// flags), so at -O2 the sanitizer build stops on a stale flag.
MAVORefPtr& MAVOCurrentAllocatorSlot();
// The calling thread's slot, read and assigned like a variable.
#define MAVOCurrentAllocator (MAVOCurrentAllocatorSlot())

// Wraps one recursive OS mutex.
class CMAVOMutex {
 public:
  CMAVOMutex();
  virtual ~CMAVOMutex() = default;
  void Lock();
  void Unlock();

 private:
  OSMutex mutex_;
};

struct MAVOAllocResult {
  void* block;
  CMAVOAllocator* owner;
};

class CMAVOAllocator {
 public:
  MAVO_ALLOC_OPERATORS

  explicit CMAVOAllocator(CMAVOAllocTracker* tracker);
  CMAVOAllocator(const CMAVOAllocator&) = delete;
  CMAVOAllocator& operator=(const CMAVOAllocator&) = delete;

  // Statistics hook; nothing in the base.
  virtual void GetStats();
  virtual ~CMAVOAllocator();
  // A raw block of size bytes (header included) and the allocator that owns
  // it: normally this one; one that passes requests on names the other.
  virtual MAVOAllocResult RawAllocate(u32 size) = 0;
  // Start of the memory the allocator manages; all ones when it has none.
  virtual void* GetBlockBase();
  virtual void RawFree(void* block, u32 size) = 0;

  // A block of size bytes with its header; null when none can be had.
  void* Allocate(std::size_t size, const char* file, int line) noexcept;
  // Gives a block back to the owner named in its header. Null is ignored; a
  // pointer whose header names no live allocator (freed twice, or never an
  // engine block) is a fatal error.
  static void Free(void* p) noexcept;

  // The slot's allocator, or the small-object allocator when it is empty.
  static CMAVOAllocator* GetCurrent();
  static CMAVOMutex& GetMutex();
  // The live allocator a header handle names, or null.
  static CMAVOAllocator* FromHandle(u32 handle);
  // The owner named in a live block's header (null when it names none).
  static CMAVOAllocator* OwnerOf(const void* p);

  // The program's default small-object allocator is permanent: it is never
  // destroyed, so its blocks hold no counted reference to it, and the thread
  // that made it is served without the global lock.
  bool IsPermanent() const { return permanent; }
  // True on the thread the permanent allocator serves without the lock.
  static bool OnPermanentOwnerThread();

  void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
  void ReleaseRef();
  u32 GetRefCount() const { return refCount.load(std::memory_order_relaxed); }
  u32 GetHandle() const { return handle; }
  CMAVOAllocTracker* GetTracker() const { return tracker; }

 protected:
  // Makes this allocator permanent, owned by the calling thread (once in a
  // run, before the allocator serves anyone).
  void MakePermanent();
  // Allocate and Free past the common case of the permanent allocator's
  // owner thread, and their paths under the global lock (every allocator
  // and thread but that owner).
  void* AllocateElsewhere(std::size_t size, const char* file, int line) noexcept;
  static void FreeElsewhere(void* p) noexcept;
  void* AllocateLocked(u32 size, const char* file, int line);
  static void FreeLocked(void* p);

  std::atomic<u32> refCount{0};
  bool permanent = false;
  CMAVOAllocTracker* tracker;
  u32 handle;
};

// Writes a header {owner (counted unless permanent), size} at the start of a
// raw block.
void MAVOBlockHeaderInit(void* header, u32 size, CMAVOAllocator* owner);

// Set by the system allocator when the OS heap could not give it room, so the
// allocation that fails reports itself with its size and source site.
void MAVONoteOSHeapExhausted();
