/*
 * Serves small blocks from chunks cut into equal pieces, one class for each multiple of 32 bytes,
 * and passes larger requests to a parent allocator. The permanent allocator keeps two sets of
 * classes: own, which its owner thread uses without the lock, and others, which the remaining
 * threads share under the global mutex. A block from own that another thread frees is pushed on
 * the atomic remoteFrees list, and the owner takes the list back during its later calls. An
 * allocator that is not permanent uses own alone. Within a class, chunks are kept in address order
 * and a few remembered indices shorten the searches.
 */
#include "engine/Mem/MAVOSmallObjAllocator.h"

#include <algorithm>
#include <cstdint>

#include "engine/Mem/MAVOAllocTracker.h"
#include "engine/Mem/MAVOSystemAllocator.h"

namespace {
u32 RoundUp32(u32 v) { return (v + 31) & ~31u; }

// Remote frees link through the 8 bytes 20 bytes into a raw block (the
// header's owner word must keep its freed mark), byte by byte since a raw
// block need not be 8-byte aligned.
constexpr u32 kRemoteLinkOffset = 20;
// Reads the bytes in the order WriteRemoteLink stores them. An 8-byte link ends at offset 28,
// inside even the smallest 32-byte block, and leaves the header's size readable.
MAVO_NO_ASAN unsigned char* ReadRemoteLink(const unsigned char* block) {
  std::uintptr_t link = 0;
  for (u32 i = 0; i < sizeof link; ++i) link |= std::uintptr_t{block[kRemoteLinkOffset + i]} << (8 * i);
  return reinterpret_cast<unsigned char*>(link);
}
MAVO_NO_ASAN void WriteRemoteLink(unsigned char* block, unsigned char* next) {
  const std::uintptr_t link = reinterpret_cast<std::uintptr_t>(next);
  for (u32 i = 0; i < sizeof link; ++i) block[kRemoteLinkOffset + i] = static_cast<unsigned char>(link >> (8 * i));
}

// A raw block's size: the size its header records plus the header.
MAVO_NO_ASAN u32 ReadRawSize(const unsigned char* block) {
  return reinterpret_cast<const MAVOBlockHeader*>(block)->size + kMAVOBlockHeaderSize;
}
}  // namespace

// ---- Fixed allocator -------------------------------------------------------------

CMAVOFixedAllocator::CMAVOFixedAllocator(u32 size, CMAVOAllocator* parent)
    : blockSize(size), chunks(parent), indexScale(((u64{1} << 40) + size - 1) / std::max(size, 1u)) {
  // The cap of 255 lets block indices and counts fit in a u8. A class whose chunks are cut short
  // by the cap starts with more of them: if kChunkBytes were 16384, 32-byte blocks would give 512,
  // capped to 255, a span of 8160 and minChunks 2.
  const u32 perChunk = kChunkBytes / blockSize;
  blocksPerChunk = static_cast<u8>(perChunk > 255 ? 255 : perChunk);
  span = static_cast<u32>(blocksPerChunk) * blockSize;
  minChunks = blocksPerChunk == 0 ? 0 : kChunkBytes / (blocksPerChunk * blockSize);
  chunks.Reserve(2 * minChunks);
  for (u32 i = 0; i < minChunks; ++i) {
    // A failure here is not fatal; a later allocation that finds no room tries for a chunk again.
    if (!NewChunk(parent)) break;
  }
  // NewChunk left allocChunk at the chunk it placed last; both searches start at the lowest
  // address instead.
  allocChunk = 0;
  deallocChunk = 0;
}

CMAVOFixedAllocator::~CMAVOFixedAllocator() {
  while (!chunks.empty()) GiveBack(chunks.size() - 1);
}

// Takes a chunk from the parent and makes it the one to allocate from. The insertion can shift the
// chunks after it, so a caller must not go on using an older deallocChunk.
bool CMAVOFixedAllocator::NewChunk(CMAVOAllocator* parent) {
  const u32 dataBytes = span;
  unsigned char* memory =
      static_cast<unsigned char*>(MAVOAllocIn(parent, dataBytes + kChunkDataOffset, __LINE__, __FILE__));
  if (memory == nullptr) return false;
  MAVOPoison(memory, dataBytes + kChunkDataOffset);
  MAVOChunk chunk{memory + kChunkDataOffset, 0, blocksPerChunk};
  // Each free block stores the index of the next one: in a chunk of three blocks the links are 1,
  // 2 and 3, the last naming no block.
  for (u32 i = 0; i < blocksPerChunk; ++i) WriteLink(chunk.data + i * blockSize, static_cast<u8>(i + 1));
  MAVOChunk* placed = MAVOSortedInsert(chunks, chunk);
  // The table had no room for the entry, so the memory goes back at once; nothing else would
  // remember it.
  if (placed == nullptr) {
    MAVOFree(memory);
    return false;
  }
  allocChunk = static_cast<u32>(placed - chunks.begin());
  if (allocChunk < fullBelow) fullBelow = allocChunk;  // it has room
  return true;
}

// Later chunks move down by one, so callers must set allocChunk and deallocChunk right afterwards.
// Lowering fullBelow keeps its rule that every chunk below it is full.
void CMAVOFixedAllocator::GiveBack(u32 index) {
  MAVOFree(chunks[index].data - kChunkDataOffset);
  chunks.Erase(chunks.begin() + index);
  if (index < fullBelow) fullBelow = index;
}

void* CMAVOFixedAllocator::AllocateInAnotherChunk(CMAVOAllocator* parent) {
  // The first chunk in address order with room.
  u32 i = fullBelow;
  while (i < chunks.size() && chunks[i].freeCount == 0) ++i;
  // Everything passed over was full, so the next search can start here. With free counts 0, 0, 0,
  // 5 and fullBelow 1, the search stops at 3 and records it.
  fullBelow = i;
  if (i < chunks.size()) {
    allocChunk = i;
  } else {
    if (!NewChunk(parent)) return nullptr;
    // The new chunk may have been inserted below the old deallocChunk, whose index would then name
    // a different chunk.
    deallocChunk = 0;
  }
  return Take(chunks[allocChunk]);
}

void CMAVOFixedAllocator::FreedTwice(const void* block) const {
  OSPanic(__FILE__, __LINE__, "Small block %p of %u bytes was freed twice\n", block, blockSize);
}

bool CMAVOFixedAllocator::Locate(const unsigned char* block) {
  auto holds = [&](u32 i) { return block >= chunks[i].data && block < chunks[i].data + span; };

  // Search outward from the chunk used last for freeing.
  const u32 count = chunks.size();
  // Each round tries one chunk below and one above. From chunk 3 of 6 the order is 3, 2, 4, 1, 5,
  // 0. The index changes only on a hit, so deallocChunk then names the chunk that DeallocateHeld
  // needs.
  s64 lo = deallocChunk;
  s64 hi = deallocChunk;
  bool found = deallocChunk < count && holds(deallocChunk);
  while (!found && (lo > 0 || hi + 1 < count)) {
    if (lo > 0 && holds(static_cast<u32>(--lo))) {
      deallocChunk = static_cast<u32>(lo);
      found = true;
    } else if (hi + 1 < count && holds(static_cast<u32>(++hi))) {
      deallocChunk = static_cast<u32>(hi);
      found = true;
    }
  }
  return found;
}

void CMAVOFixedAllocator::Deallocate(void* p) {
  unsigned char* block = static_cast<unsigned char*>(p);
  if (!Locate(block)) {
    OSPanic(__FILE__, __LINE__, "Block %p freed to the %u-byte class lies in none of its chunks\n", p, blockSize);
  }
  DeallocateHeld(block);
}

// Expects deallocChunk to name the chunk that has just become empty. At most the last chunk is
// given back, so no other chunk changes its index.
void CMAVOFixedAllocator::AfterEmptying() {
  const u32 last = chunks.size() - 1;
  if (deallocChunk == last) {
    // Keep one empty chunk at the end; give back the second.
    if (chunks.size() >= 2 && WhollyFree(last - 1)) {
      GiveBack(last);
      allocChunk = 0;
      deallocChunk = 0;
    }
    return;
  }
  // The emptied chunk lies before the last one and now serves as the spare, so an empty last chunk
  // can go. Of four chunks, if 1 empties while 3 is empty, 3 is given back and allocation moves to
  // 1.
  if (WhollyFree(last)) {
    GiveBack(last);
    allocChunk = deallocChunk;
  }
  if (allocChunk > deallocChunk) allocChunk = deallocChunk;
}

// The first minChunks chunks stay even when empty.
void CMAVOFixedAllocator::ReleaseEmptyChunks() {
  if (chunks.size() > minChunks) {
    u32 i = minChunks;
    while (i < chunks.size()) {
      if (WhollyFree(i)) {
        // The index stays put, because the next chunk has moved into this place.
        GiveBack(i);
      } else {
        ++i;
      }
    }
    allocChunk = 0;
    deallocChunk = 0;
  }
  if (chunks.CompactDown()) {
    allocChunk = 0;
    deallocChunk = 0;
  }
  // Zero is a valid bound whatever the chunks hold; it only makes the next search start from the
  // first one.
  fullBelow = 0;
}

// ---- Small-object allocator ---------------------------------------------------------

CMAVOSmallObjAllocator::CMAVOSmallObjAllocator(u32 chunk, u32 maxObject, CMAVOAllocator* parent, CMAVOAllocTracker* t)
    : CMAVOAllocator(t),
      own(parent),
      others(parent),
      chunkSize(chunk),
      maxObjectSize(maxObject),
      largeParent(parent),
      chunkParent(parent) {
  // Only own is filled in advance; ClassFor adds classes to others when they are first needed.
  // Ascending sizes keep the table sorted for its binary searches. A maximum of 256 gives eight
  // classes.
  own.fixed.Reserve(maxObjectSize / 16);
  for (u32 size = 32; size <= maxObjectSize; size += 32) {
    own.fixed.PushBack(CMAVOFixedAllocator(size, parent));
  }
}

CMAVOSmallObjAllocator::~CMAVOSmallObjAllocator() {
  // The classes give their chunks back to the parent, so they go before the references that hold
  // it.
  own.fixed.Clear();
  others.fixed.Clear();
  largeParent.Release();
  chunkParent.Release();
}

CMAVOFixedAllocator* CMAVOSmallObjAllocator::FindFixed(u32 blockSize) {
  CMAVOFixedAllocator* f = MAVOSortedFindExact(own.fixed.begin(), own.fixed.end(), blockSize);
  return f == own.fixed.end() ? nullptr : f;
}

// Finds the class of a rounded size, adding it when absent; null means it could not be added. The
// cache argument selects the remembered index for allocating or for freeing, so the two do not
// displace each other. Adding 64 to a table of 32 and 96 puts it at index 1 and moves 96 to 2, so
// a pointer taken earlier may then name another class.
CMAVOFixedAllocator* CMAVOSmallObjAllocator::ClassFor(ClassSet& set, u32 cls, s32 ClassSet::*cache) {
  const s32 cached = set.*cache;
  if (cached >= 0 && set.fixed[static_cast<u32>(cached)].GetBlockSize() == cls) {
    return &set.fixed[static_cast<u32>(cached)];
  }
  CMAVOFixedAllocator* f = MAVOSortedLowerBound(set.fixed.begin(), set.fixed.end(), cls);
  if (f == set.fixed.end() || f->GetBlockSize() != cls) {
    f = set.fixed.Insert(f, CMAVOFixedAllocator(cls, chunkParent.Get()));
    if (f == nullptr) return nullptr;
    // Indices after the new class moved up by one.
    set.lastAlloc = -1;
    set.lastDealloc = -1;
  }
  set.*cache = static_cast<s32>(f - set.fixed.begin());
  return f;
}

// Other threads must keep out of the permanent allocator's own set even with the lock held, since
// its owner uses that set without it.
CMAVOSmallObjAllocator::ClassSet& CMAVOSmallObjAllocator::LockedSet() {
  return IsPermanent() && !OnPermanentOwnerThread() ? others : own;
}

// Inline: the owner's free path runs through it.
inline CMAVOFixedAllocator* CMAVOSmallObjAllocator::OwnerClassHolding(const void* raw, u32 rawSize) {
  // A relaxed look is enough here, as the exchange that takes the list does the synchronizing.
  if (remoteFrees.load(std::memory_order_relaxed) != nullptr) TakeBackRemoteFrees();
  const u32 cls = RoundUp32(rawSize);
  if (cls > maxObjectSize) return nullptr;
  CMAVOFixedAllocator* fixed = OwnClass(cls, &ClassSet::lastDealloc);
  // Null also covers a block that another thread allocated, which lies in the others set.
  return fixed != nullptr && fixed->Holds(raw) ? fixed : nullptr;
}

MAVOAllocResult CMAVOSmallObjAllocator::RawAllocate(u32 size) {
  const u32 cls = RoundUp32(size);
  // The parent's result is returned unchanged, so the block's owner is whichever allocator the
  // parent names. With a maximum of 256, a raw size of 257 rounds to 288 and goes there.
  if (cls > maxObjectSize) return largeParent->RawAllocate(cls);
  CMAVOFixedAllocator* fixed = ClassFor(LockedSet(), cls, &ClassSet::lastAlloc);
  if (fixed == nullptr) return {nullptr, this};
  return {fixed->Allocate(chunkParent.Get()), this};
}

void CMAVOSmallObjAllocator::RawFree(void* block, u32 size) {
  const u32 cls = RoundUp32(size);
  if (cls > maxObjectSize) {
    largeParent->RawFree(block, cls);
    return;
  }
  // The freeing thread and the set holding the block are independent, which gives four cases. The
  // owner frees directly into own, any thread frees into others, and another thread queues a block
  // of own.
  if (IsPermanent()) {
    if (OnPermanentOwnerThread()) {
      if (CMAVOFixedAllocator* fixed = OwnerClassHolding(block, size)) {
        fixed->DeallocateHeld(block);
        return;
      }
    } else {
      // An exact search, so that freeing one of the owner's blocks does not create a class in
      // others.
      CMAVOFixedAllocator* fixed = MAVOSortedFindExact(others.fixed.begin(), others.fixed.end(), cls);
      if (fixed == others.fixed.end() || !fixed->Holds(block)) {
        // One of the owner's blocks: the owner takes it back.
        unsigned char* raw = static_cast<unsigned char*>(block);
        unsigned char* head = remoteFrees.load(std::memory_order_relaxed);
        // A failed exchange reloads head, so the link is written again before each try. The
        // release order makes the link visible to the owner, which empties the list without the
        // lock.
        do {
          WriteRemoteLink(raw, head);
        } while (!remoteFrees.compare_exchange_weak(head, raw, std::memory_order_release, std::memory_order_relaxed));
        return;
      }
    }
    CMAVOFixedAllocator* fixed = ClassFor(others, cls, &ClassSet::lastDealloc);
    if (fixed != nullptr) fixed->Deallocate(block);
    return;
  }
  CMAVOFixedAllocator* fixed = ClassFor(own, cls, &ClassSet::lastDealloc);
  if (fixed != nullptr) fixed->Deallocate(block);
}

// Detaches the whole list in one step, so threads can go on pushing meanwhile. Only the owner may
// call it, since the blocks go back into own.
void CMAVOSmallObjAllocator::TakeBackRemoteFrees() {
  unsigned char* block = remoteFrees.exchange(nullptr, std::memory_order_acquire);
  while (block != nullptr) {
    // The link is read before the block is freed, because freeing may reuse its bytes or give its
    // chunk back.
    unsigned char* next = ReadRemoteLink(block);
    CMAVOFixedAllocator* fixed = ClassFor(own, RoundUp32(ReadRawSize(block)), &ClassSet::lastDealloc);
    if (fixed != nullptr) fixed->Deallocate(block);
    block = next;
  }
}

// For the owner thread only. Null can also mean that the size is beyond the classes: with a
// maximum of 256, 244 bytes plus the header just fit and 245 do not.
void* CMAVOSmallObjAllocator::OwnerAllocate(u32 size) {
  if (remoteFrees.load(std::memory_order_relaxed) != nullptr) TakeBackRemoteFrees();
  const u32 cls = RoundUp32(size + kMAVOBlockHeaderSize);
  if (cls > maxObjectSize) return nullptr;
  CMAVOFixedAllocator* fixed = OwnClass(cls, &ClassSet::lastAlloc);
  if (fixed == nullptr) return nullptr;
  void* raw = fixed->Allocate(chunkParent.Get());
  if (raw == nullptr) return nullptr;
  return Issue(raw, size);
}

bool CMAVOSmallObjAllocator::OwnerFree(void* p, u32 size) {
  unsigned char* raw = static_cast<unsigned char*>(p) - kMAVOBlockHeaderSize;
  CMAVOFixedAllocator* fixed = OwnerClassHolding(raw, size + kMAVOBlockHeaderSize);
  // False means nothing was freed and the caller must return the block by another path.
  if (fixed == nullptr) return false;
  TakeBack(*fixed, p, size);
  return true;
}

void CMAVOSmallObjAllocator::ReleaseEmptyChunks() {
  CMAVOMutex& mutex = GetMutex();
  mutex.Lock();
  if (!IsPermanent() || OnPermanentOwnerThread()) {
    // Queued blocks are taken back first, since they may be all that keeps a chunk from being
    // empty. Threads other than the owner skip own and trim only the shared set.
    if (IsPermanent()) TakeBackRemoteFrees();
    for (CMAVOFixedAllocator& f : own.fixed) f.ReleaseEmptyChunks();
  }
  for (CMAVOFixedAllocator& f : others.fixed) f.ReleaseEmptyChunks();
  mutex.Unlock();
}

std::atomic<CMAVOSmallObjAllocator*> CMAVOSmallObjAllocator::s_default{nullptr};

// The first call builds the allocator, and its thread becomes the owner that is served without the
// lock. Initialization of the local static runs once even when threads race; later calls store the
// same pointer again.
CMAVOSmallObjAllocator* CMAVOSmallObjAllocator::MakeDefault() {
  static CMAVOSmallObjAllocator* const singleton = [] {
    CMAVOSystemAllocator* system = CMAVOSystemAllocator::Get();
    CMAVOSmallObjAllocator* a = new (system, 254, "SmallObj")
        CMAVOSmallObjAllocator(CMAVOFixedAllocator::kChunkBytes, 256, system, CMAVOAllocTracker::Get());
    if (a == nullptr) OSPanic(__FILE__, __LINE__, "No memory for the small-object allocator\n");
    a->AddRef();  // the static holder's reference, kept to the end
    a->MakePermanent();
    return a;
  }();
  s_default.store(singleton, std::memory_order_release);
  return singleton;
}
