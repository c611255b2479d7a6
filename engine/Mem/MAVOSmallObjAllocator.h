// The default allocator: blocks of up to 256 bytes (header included) come
// from per-size fixed allocators that cut chunks of up to 255 equal blocks;
// larger requests go to the parent allocator, which then owns them. The
// chunk memory comes from the parent too. Each size keeps a start-up set of
// chunks for good; chunks made beyond it are given back when empty.
//
// The program's default allocator is permanent (see CMAVOAllocator): the
// thread that made it allocates and frees its small blocks without the
// global lock. Other threads are served under the lock from a second set of
// classes, made when first needed; a block of the owner's set that another
// thread frees waits in a lock-free list until the owner next allocates or
// frees, and goes back to its chunk then.
#pragma once

#include <atomic>

#include "engine/Mem/MAVOAllocTracker.h"
#include "engine/Mem/array.h"

struct MAVOChunk {
  unsigned char* data;  // first block; the chunk's memory block starts 20 bytes before
  u8 firstFree;         // index of the first free block
  u8 freeCount;
};
template <>
struct MAVOSortKey<MAVOChunk> {
  using Key = const unsigned char*;
  static Key Of(const MAVOChunk& c) { return c.data; }
  static bool Less(Key a, Key b) { return a < b; }
};

class CMAVOFixedAllocator {
 public:
  // Bytes the block count of a chunk is reckoned from.
  static constexpr u32 kChunkBytes = 171008;
  // Offset of the first block in a chunk's memory: with the parent's header
  // and the block's own, every caller pointer is 32-byte aligned.
  static constexpr u32 kChunkDataOffset = 20;

  CMAVOFixedAllocator(u32 blockSize, CMAVOAllocator* parent);
  CMAVOFixedAllocator(CMAVOFixedAllocator&& other) noexcept = default;
  CMAVOFixedAllocator(const CMAVOFixedAllocator&) = delete;
  CMAVOFixedAllocator& operator=(const CMAVOFixedAllocator&) = delete;
  // Gives every chunk back.
  ~CMAVOFixedAllocator();

  // A free block, or null when a new chunk was needed and the parent had no
  // room. A corrupt free list (a block freed twice) is a fatal error.
  [[gnu::always_inline]] void* Allocate(CMAVOAllocator* parent) {
    return HasRoomAtHand() ? TakeAtHand() : AllocateInAnotherChunk(parent);
  }
  void Deallocate(void* block);
  // True when the block lies in one of the chunks; the chunk is remembered,
  // so DeallocateHeld then frees the block without a search.
  bool Holds(const void* block) { return HoldsAtHand(block) || Locate(static_cast<const unsigned char*>(block)); }
  [[gnu::always_inline]] void DeallocateHeld(void* block) {
    unsigned char* b = static_cast<unsigned char*>(block);
    MAVOChunk& chunk = chunks[deallocChunk];
    const u32 index = static_cast<u32>((static_cast<u64>(b - chunk.data) * indexScale) >> 40);
    WriteLink(b, chunk.firstFree);
    chunk.firstFree = static_cast<u8>(index);
    chunk.freeCount += 1;
    if (deallocChunk < fullBelow) fullBelow = deallocChunk;
    if (WhollyFree(deallocChunk) && chunks.size() > minChunks) {
      AfterEmptying();
      return;
    }
    if (allocChunk > deallocChunk) allocChunk = deallocChunk;
  }
  void ReleaseEmptyChunks();

  // The owner's quick paths: whether the chunk used last has a free block,
  // and whether the block lies in the chunk used last for freeing.
  [[gnu::always_inline]] bool HasRoomAtHand() const {
    return allocChunk < chunks.size() && chunks[allocChunk].freeCount != 0;
  }
  [[gnu::always_inline]] void* TakeAtHand() { return Take(chunks[allocChunk]); }
  [[gnu::always_inline]] bool HoldsAtHand(const void* block) const {
    const unsigned char* b = static_cast<const unsigned char*>(block);
    return deallocChunk < chunks.size() && b >= chunks[deallocChunk].data && b < chunks[deallocChunk].data + span;
  }

  u32 GetBlockSize() const { return blockSize; }
  u32 GetMinChunks() const { return minChunks; }
  u32 GetBlocksPerChunk() const { return blocksPerChunk; }
  const MAVOArray<MAVOChunk>& GetChunks() const { return chunks; }

 private:
  // Free blocks form a list through their first byte, which lies in memory
  // poisoned for callers.
  MAVO_NO_ASAN static u8 ReadLink(const unsigned char* block) { return block[0]; }
  MAVO_NO_ASAN static void WriteLink(unsigned char* block, u8 next) { block[0] = next; }
  // The chunk's first free block, taken off its list.
  [[gnu::always_inline]] void* Take(MAVOChunk& chunk) {
    unsigned char* block = chunk.data + chunk.firstFree * blockSize;
    const u8 next = ReadLink(block);
    if (next == chunk.firstFree) FreedTwice(block);
    chunk.firstFree = next;
    chunk.freeCount -= 1;
    return block;
  }
  [[noreturn]] void FreedTwice(const void* block) const;
  void* AllocateInAnotherChunk(CMAVOAllocator* parent);
  // The rest of DeallocateHeld after the chunk freed into became wholly
  // free: gives back a spare empty chunk.
  void AfterEmptying();
  bool NewChunk(CMAVOAllocator* parent);
  bool Locate(const unsigned char* block);
  void GiveBack(u32 index);
  bool WhollyFree(u32 index) const { return chunks[index].freeCount == blocksPerChunk; }

  u32 blockSize;
  u32 minChunks;
  u8 blocksPerChunk;
  MAVOArray<MAVOChunk> chunks;
  u32 allocChunk = 0;    // chunk used last for allocation
  u32 deallocChunk = 0;  // chunk used last for freeing
  // Every chunk below this index is full, so the search for the first
  // chunk with room starts here: without it, a block freed low down while
  // the chunks fill makes every later search walk all the full chunks.
  u32 fullBelow = 0;
  // 2^40 / blockSize rounded up: a block's index in its chunk is its offset
  // times this, shifted down 40 bits (exact for every offset within a
  // chunk), without a division on every free.
  u64 indexScale;
  u32 span;  // the bytes of a chunk's blocks
};
template <>
struct MAVOSortKey<CMAVOFixedAllocator> {
  using Key = u32;
  static Key Of(const CMAVOFixedAllocator& f) { return f.GetBlockSize(); }
  static bool Less(Key a, Key b) { return a < b; }
};

class CMAVOSmallObjAllocator : public CMAVOAllocator {
 public:
  // The program's default allocator, made on first use in the system
  // allocator and kept to the end.
  static CMAVOSmallObjAllocator* Get() {
    CMAVOSmallObjAllocator* made = GetIfMade();
    return made != nullptr ? made : MakeDefault();
  }
  // The default allocator if it has been made, else null.
  static CMAVOSmallObjAllocator* GetIfMade() { return s_default.load(std::memory_order_acquire); }

  CMAVOSmallObjAllocator(u32 chunkSize, u32 maxObjectSize, CMAVOAllocator* parent, CMAVOAllocTracker* tracker);
  ~CMAVOSmallObjAllocator() override;
  MAVOAllocResult RawAllocate(u32 size) override;
  void RawFree(void* block, u32 size) override;

  // Gives back every empty chunk beyond each size's start-up set (of the
  // calling thread's classes and the locked ones).
  void ReleaseEmptyChunks();

  // The unlocked path of the owning thread of a permanent allocator. A block
  // of size bytes (header not included) with its header written and
  // counted, or null when the request is not a small block or there is no
  // room.
  void* OwnerAllocate(u32 size);
  // The same, only when the size's class has a free block in the chunk it
  // used last and no remote frees wait (null otherwise, nothing done): the
  // common case, inline.
  [[gnu::always_inline]] void* OwnerAllocateAtHand(u32 size) {
    const u32 cls = (size + kMAVOBlockHeaderSize + 31) & ~31u;
    const u32 index = cls / 32 - 1;
    if (remoteFrees.load(std::memory_order_relaxed) != nullptr || index >= own.fixed.size()) return nullptr;
    CMAVOFixedAllocator& fixed = own.fixed[index];
    if (fixed.GetBlockSize() != cls || !fixed.HasRoomAtHand()) return nullptr;
    return Issue(fixed.TakeAtHand(), size);
  }
  // Frees a block of size bytes (header not included) with a live header
  // naming this allocator: uncounts it, marks the header freed and gives it
  // back. False, with nothing done, when it lies in none of the owner's
  // chunks.
  bool OwnerFree(void* p, u32 size);
  // The same, only when the block lies in the chunk its class freed into
  // last and no remote frees wait (false otherwise, nothing done).
  [[gnu::always_inline]] bool OwnerFreeAtHand(void* p, u32 size) {
    unsigned char* raw = static_cast<unsigned char*>(p) - kMAVOBlockHeaderSize;
    const u32 cls = (size + kMAVOBlockHeaderSize + 31) & ~31u;
    const u32 index = cls / 32 - 1;
    if (remoteFrees.load(std::memory_order_relaxed) != nullptr || index >= own.fixed.size()) return false;
    CMAVOFixedAllocator& fixed = own.fixed[index];
    if (fixed.GetBlockSize() != cls || !fixed.HoldsAtHand(raw)) return false;
    TakeBack(fixed, p, size);
    return true;
  }

  // The classes that serve the allocator's owning thread.
  const MAVOArray<CMAVOFixedAllocator>& GetFixedAllocators() const { return own.fixed; }
  CMAVOFixedAllocator* FindFixed(u32 blockSize);

 private:
  struct ClassSet {
    explicit ClassSet(CMAVOAllocator* parent) : fixed(parent) {}
    MAVOArray<CMAVOFixedAllocator> fixed;
    s32 lastAlloc = -1;
    s32 lastDealloc = -1;
  };
  CMAVOFixedAllocator* ClassFor(ClassSet& set, u32 cls, s32 ClassSet::*cache);
  // The owner's class of cls bytes: classes are made 32 bytes apart, so the
  // index is direct unless a class was added later.
  CMAVOFixedAllocator* OwnClass(u32 cls, s32 ClassSet::*cache) {
    const u32 index = cls / 32 - 1;
    if (index < own.fixed.size() && own.fixed[index].GetBlockSize() == cls) return &own.fixed[index];
    return ClassFor(own, cls, cache);
  }
  // The set the calling thread uses on the locked path.
  ClassSet& LockedSet();
  void TakeBackRemoteFrees();
  // A raw block of the owner's given out for size bytes: its header written
  // and counted.
  [[gnu::always_inline]] void* Issue(void* raw, u32 size) {
    MAVOBlockHeader* h = static_cast<MAVOBlockHeader*>(raw);
    WriteOwnerHeader(h, handle, size);
    void* p = static_cast<unsigned char*>(raw) + kMAVOBlockHeaderSize;
    MAVOUnpoison(p, size);
    if (tracker != nullptr) tracker->AddRecordUnlocked(size);
    return p;
  }
  // The block at p of size bytes back to the owner's class holding it:
  // uncounted, marked freed and linked in.
  [[gnu::always_inline]] void TakeBack(CMAVOFixedAllocator& fixed, void* p, u32 size) {
    unsigned char* raw = static_cast<unsigned char*>(p) - kMAVOBlockHeaderSize;
    if (tracker != nullptr) tracker->RemoveRecordUnlocked(size);
    MarkOwnerBlockFreed(reinterpret_cast<MAVOBlockHeader*>(raw));
    MAVOPoison(p, size);
    fixed.DeallocateHeld(raw);
  }
  // The header of a block of the permanent allocator: no counted reference.
  MAVO_NO_ASAN static void WriteOwnerHeader(MAVOBlockHeader* h, u32 owner, u32 size) {
    h->owner = owner;
    h->size = size;
    h->recordNumber = 0;
  }
  MAVO_NO_ASAN static void MarkOwnerBlockFreed(MAVOBlockHeader* h) { h->owner = kMAVOFreedHandle; }
  // The owner's class whose chunks hold the raw block of rawSize bytes, or
  // null when it lies in none of them.
  CMAVOFixedAllocator* OwnerClassHolding(const void* raw, u32 rawSize);

  static CMAVOSmallObjAllocator* MakeDefault();
  static std::atomic<CMAVOSmallObjAllocator*> s_default;  // Get's allocator once made

  ClassSet own;
  ClassSet others;
  // Raw blocks of the owner's classes freed by other threads, linked through
  // the word 20 bytes into each block.
  std::atomic<unsigned char*> remoteFrees{nullptr};
  [[maybe_unused]] u32 chunkSize;  // kept in the record, read by nothing
  u32 maxObjectSize;
  MAVORefPtr largeParent;
  MAVORefPtr chunkParent;
};
