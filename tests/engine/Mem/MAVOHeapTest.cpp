// Best-fit heap arithmetic over a local buffer: block sizes, split versus
// whole take, merging of neighbours, regions never merged, statistics.
#include "engine/Mem/MAVOHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Every heap here is laid over the same static buffer and nothing tears it down, so a new heap
// overwrites the one before it. Use one heap at a time, and no pointer from an earlier one.
class HeapTest : public ::testing::Test {
 protected:
  alignas(32) static inline unsigned char buffer[64 * 1024];

  // A heap whose first region gives one free block of firstBlock bytes.
  MAVOHeap* MakeHeap(u32 firstBlock) { return MAVOHeapCreate(buffer, 32 + firstBlock + 32); }

  // The vector is sized first because the heap writes straight into it, then cut to the count
  // returned. Lists are read up to 64 entries.
  std::vector<MAVOHeapFreeBlock> FreeList(MAVOHeap* heap) {
    std::vector<MAVOHeapFreeBlock> list(64);
    list.resize(MAVOHeapListFree(heap, list.data(), 64));
    return list;
  }
  // A block's tag starts 8 bytes before the pointer the heap hands out.
  static const unsigned char* Tag(void* p) { return static_cast<unsigned char*>(p) - 8; }
};

TEST_F(HeapTest, RegionsGiveTheirLengthLessSlackAndClosingTag) {
  MAVOHeap* heap = MAVOHeapCreate(buffer, 20000);  // 32 for the descriptor
  MAVOHeapStats s = MAVOHeapGetStats(heap);
  EXPECT_EQ(s.largestFree, 19936);  // (19968 rounded to 32) - 32
  EXPECT_EQ(s.totalFree, 19936u);
  // 1000 is no multiple of 32, so it first drops to 992. The region starts 480 bytes past the
  // heap's own 20000, so the two do not overlap.
  ASSERT_TRUE(MAVOHeapAddRegion(heap, buffer + 20480, 1000));
  EXPECT_EQ(MAVOHeapGetStats(heap).totalFree, 19936u + 960u);  // 992 - 32
}

TEST_F(HeapTest, RequestsTakeBlocksOfTagPlusSizeRoundedTo32) {
  struct Case {
    u32 request;
    u32 block;
  };
  // The pairs sit on both sides of each step. 24 + 8 is 32, yet the smallest block taken is 64; 56
  // + 8 fills 64 exactly, and 57 + 8 = 65 moves up to 96.
  const Case cases[] = {{1, 64},  {20, 64}, {21, 64}, {24, 64},  {25, 64},    {56, 64},
                        {57, 96}, {58, 96}, {88, 96}, {89, 128}, {1000, 1024}};
  for (const Case& c : cases) {
    // A new heap for each case makes bytesInUse the size of that one block.
    MAVOHeap* heap = MakeHeap(4096);
    ASSERT_NE(MAVOHeapAlloc(heap, c.request), nullptr);
    EXPECT_EQ(heap->bytesInUse, c.block) << "request " << c.request;
  }
}

TEST_F(HeapTest, SplitCutsTheTailAndTheFreeBlockKeepsItsAddress) {
  MAVOHeap* heap = MakeHeap(1024);
  const MAVOHeapFreeBlock before = FreeList(heap).at(0);
  void* p = MAVOHeapAlloc(heap, 20);
  ASSERT_NE(p, nullptr);
  // 20 + 8 rounds to a 64-byte block, cut from the end: 1024 - 64 = 960 bytes past the old tag.
  EXPECT_EQ(Tag(p), static_cast<const unsigned char*>(before.tag) + 960);
  auto after = FreeList(heap);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].tag, before.tag);
  EXPECT_EQ(after[0].size, 960);
  // Caller pointers (user area + 12-byte header) are 32-byte aligned.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 20u);
}

TEST_F(HeapTest, SmallRemainderIsTakenWhole) {
  struct Case {
    u32 freeBlock;
    bool whole;
  };
  // 64-byte need: remainders of 32 and 40 stay with the block; 64 is split.
  for (const Case& c : {Case{96, true}, Case{128, false}}) {
    MAVOHeap* heap = MakeHeap(c.freeBlock);
    void* p = MAVOHeapAlloc(heap, 20);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap->bytesInUse, c.whole ? c.freeBlock : 64u);
    EXPECT_EQ(FreeList(heap).size(), c.whole ? 0u : 1u);
    // Freeing must return the whole block, including a remainder that was never asked for, or the
    // 96-byte case would come back short.
    MAVOHeapFree(heap, p);
    auto list = FreeList(heap);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].size, static_cast<s32>(c.freeBlock));
  }
}

TEST_F(HeapTest, FreeingInAnyOrderMergesNeighboursIntoOneBlock) {
  // Indices are positions in memory, so the six orders cover joining the block below, the block
  // above, and both at once when the middle one goes last.
  const int orders[][3] = {{0, 2, 1}, {2, 0, 1}, {1, 0, 2}, {1, 2, 0}, {0, 1, 2}, {2, 1, 0}};
  for (const auto& order : orders) {
    MAVOHeap* heap = MakeHeap(192);  // exactly three 64-byte blocks
    void* blocks[3];
    for (void*& b : blocks) b = MAVOHeapAlloc(heap, 20);
    // The heap must be full here; otherwise a leftover free block could hide a failed merge.
    ASSERT_EQ(MAVOHeapAlloc(heap, 1), nullptr);
    // Sort by address: tails are cut first, so the first allocated is last.
    std::sort(std::begin(blocks), std::end(blocks));
    for (int i : order) MAVOHeapFree(heap, blocks[i]);
    auto list = FreeList(heap);
    ASSERT_EQ(list.size(), 1u) << order[0] << order[1] << order[2];
    EXPECT_EQ(list[0].size, 192);
    EXPECT_EQ(heap->bytesInUse, 0u);
    EXPECT_EQ(heap->allocCount, 3u);
    EXPECT_EQ(heap->freeCount, 3u);
  }
}

TEST_F(HeapTest, BestFitPrefersTheSmallestAndThenTheEarliest) {
  MAVOHeap* heap = MAVOHeapCreate(buffer, 32);  // no region of its own
  // Regions giving free blocks of 256, 96, 96 and 128 bytes, in list order.
  const u32 blocks[] = {256, 96, 96, 128};
  // Each region is b + 32 long and the step is b + 64, leaving 32 unused bytes between neighbours.
  // A region's first tag lies 12 bytes in.
  unsigned char* at = buffer + 64;
  std::vector<const unsigned char*> tags;
  for (u32 b : blocks) {
    ASSERT_TRUE(MAVOHeapAddRegion(heap, at, b + 32));
    tags.push_back(at + 12);
    at += b + 64;
  }
  EXPECT_EQ(Tag(MAVOHeapAlloc(heap, 20)), tags[1]);  // first of the two 96s
  EXPECT_EQ(Tag(MAVOHeapAlloc(heap, 20)), tags[2]);
  // 80 + 8 rounds to 96, and the 32 left over is too small to split. A split would have put the
  // tag further in, at the tail.
  EXPECT_EQ(Tag(MAVOHeapAlloc(heap, 80)), tags[3]);  // need 96: the 128 taken whole
  EXPECT_EQ(MAVOHeapAlloc(heap, 300), nullptr);
}

TEST_F(HeapTest, AdjacentRegionsNeverMerge) {
  MAVOHeap* heap = MAVOHeapCreate(buffer, 32);
  ASSERT_TRUE(MAVOHeapAddRegion(heap, buffer + 32, 128));
  ASSERT_TRUE(MAVOHeapAddRegion(heap, buffer + 160, 128));
  // Each request needs 64 of a 96-byte block and takes it whole, so both regions are used up
  // before the frees.
  void* a = MAVOHeapAlloc(heap, 20);
  void* b = MAVOHeapAlloc(heap, 20);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  MAVOHeapFree(heap, a);
  MAVOHeapFree(heap, b);
  auto list = FreeList(heap);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].size, 96);
  EXPECT_EQ(list[1].size, 96);
  EXPECT_EQ(MAVOHeapAlloc(heap, 100), nullptr);  // 128 would need both
}

TEST_F(HeapTest, StatisticsOfEmptyAndFullHeaps) {
  MAVOHeap* heap = MakeHeap(128);
  MAVOHeapStats empty = MAVOHeapGetStats(heap);
  EXPECT_EQ(empty.largestFree, 128);
  EXPECT_EQ(empty.bytesInUse, 0u);
  void* a = MAVOHeapAlloc(heap, 20);
  void* b = MAVOHeapAlloc(heap, 20);
  ASSERT_NE(b, nullptr);
  MAVOHeapStats full = MAVOHeapGetStats(heap);
  // With no free block the largest size is -1, not 0, which is why the field is compared as
  // signed.
  EXPECT_EQ(full.largestFree, -1);
  EXPECT_EQ(full.totalFree, 0u);
  EXPECT_EQ(full.bytesInUse, 128u);
  EXPECT_EQ(full.allocCount, 2u);
  MAVOHeapFree(heap, a);
  EXPECT_EQ(MAVOHeapGetStats(heap).freeCount, 1u);
}

TEST_F(HeapTest, RegionTooSmallForABlockIsRefused) {
  MAVOHeap* heap = MAVOHeapCreate(buffer, 32);
  // 63 rounds down to 32, and the 32 bytes of overhead leave nothing; 64 leaves one 32-byte block.
  EXPECT_FALSE(MAVOHeapAddRegion(heap, buffer + 32, 63));
  EXPECT_EQ(MAVOHeapGetStats(heap).largestFree, -1);
  EXPECT_TRUE(MAVOHeapAddRegion(heap, buffer + 32, 64));
  EXPECT_EQ(MAVOHeapGetStats(heap).largestFree, 32);
}

}  // namespace
