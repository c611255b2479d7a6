// The default allocator: blocks of up to 256 bytes (header included) come
// from per-size fixed allocators that cut chunks of up to 255 equal blocks;
// larger requests go to the parent allocator, which then owns them. The
// chunk memory comes from the parent too. Each size keeps a start-up set of
// chunks for good; chunks made beyond it are given back when empty.
#pragma once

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
  void* Allocate(CMAVOAllocator* parent);
  void Deallocate(void* block);
  void ReleaseEmptyChunks();

  u32 GetBlockSize() const { return blockSize; }
  u32 GetMinChunks() const { return minChunks; }
  u32 GetBlocksPerChunk() const { return blocksPerChunk; }
  const MAVOArray<MAVOChunk>& GetChunks() const { return chunks; }

 private:
  bool NewChunk(CMAVOAllocator* parent);
  void GiveBack(u32 index);
  bool WhollyFree(u32 index) const { return chunks[index].freeCount == blocksPerChunk; }

  u32 blockSize;
  u32 minChunks;
  u8 blocksPerChunk;
  MAVOArray<MAVOChunk> chunks;
  u32 allocChunk = 0;    // chunk used last for allocation
  u32 deallocChunk = 0;  // chunk used last for freeing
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
  static CMAVOSmallObjAllocator* Get();

  CMAVOSmallObjAllocator(u32 chunkSize, u32 maxObjectSize, CMAVOAllocator* parent,
                         CMAVOAllocTracker* tracker);
  ~CMAVOSmallObjAllocator() override;
  MAVOAllocResult RawAllocate(u32 size) override;
  void RawFree(void* block, u32 size) override;

  // Gives back every empty chunk beyond each size's start-up set.
  void ReleaseEmptyChunks();

  const MAVOArray<CMAVOFixedAllocator>& GetFixedAllocators() const { return fixedAllocators; }
  CMAVOFixedAllocator* FindFixed(u32 blockSize);

 private:
  CMAVOFixedAllocator* ClassFor(u32 cls, s32* cache);

  MAVOArray<CMAVOFixedAllocator> fixedAllocators;
  s32 lastAlloc = -1;
  s32 lastDealloc = -1;
  u32 chunkSize;
  u32 maxObjectSize;
  MAVORefPtr largeParent;
  MAVORefPtr chunkParent;
};
