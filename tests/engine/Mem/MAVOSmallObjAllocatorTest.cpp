// Small-object allocator: size classes and their owners, 32-byte alignment,
// block order within a chunk, chunks made and given back.
#include "engine/Mem/MAVOSmallObjAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/Mem/MAVOAllocTracker.h"
#include "engine/Mem/MAVOSystemAllocator.h"

namespace {

// A small-object allocator over a system heap of its own, so chunk counts
// depend on this test alone.
class SmallObjTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CMAVOSystemAllocator* root = CMAVOSystemAllocator::Get();
    parent = MAVO_NEW_IN(root) CMAVOSystemAllocator(&tracker, 4 * 1000 * 1000);
    small = MAVO_NEW_IN(root) CMAVOSmallObjAllocator(CMAVOFixedAllocator::kChunkBytes, 256, parent.Get(), &tracker);
  }
  void TearDown() override {
    small.Release();
    parent.Release();
  }
  CMAVOSmallObjAllocator* Small() { return static_cast<CMAVOSmallObjAllocator*>(small.Get()); }
  void* Alloc(std::size_t size) { return MAVOAllocIn(small.Get(), size, __LINE__, __FILE__); }
  u32 FreeBlocks(u32 cls) {
    u32 n = 0;
    for (const MAVOChunk& c : Small()->FindFixed(cls)->GetChunks()) n += c.freeCount;
    return n;
  }

  CMAVOAllocTracker tracker;
  MAVORefPtr parent;
  MAVORefPtr small;
};

TEST_F(SmallObjTest, ClassesAndChunksMadeAtStart) {
  struct Case {
    u32 blockSize;
    u32 blocksPerChunk;
    u32 minChunks;
  };
  const Case cases[] = {{32, 255, 20}, {64, 255, 10}, {96, 255, 6},  {128, 255, 5},
                        {160, 255, 4}, {192, 255, 3}, {224, 255, 2}, {256, 255, 2}};
  ASSERT_EQ(Small()->GetFixedAllocators().size(), 8u);
  for (const Case& c : cases) {
    const CMAVOFixedAllocator* f = Small()->FindFixed(c.blockSize);
    ASSERT_NE(f, nullptr) << c.blockSize;
    EXPECT_EQ(f->GetBlocksPerChunk(), c.blocksPerChunk);
    EXPECT_EQ(f->GetMinChunks(), c.minChunks);
    EXPECT_EQ(f->GetChunks().size(), c.minChunks);
  }
}

TEST_F(SmallObjTest, RequestsGoToTheirClassOrToTheParent) {
  struct Case {
    std::size_t size;
    u32 cls;  // 0: served by the parent
  };
  const Case cases[] = {{1, 32}, {20, 32}, {21, 64}, {52, 64}, {53, 96}, {244, 256}, {245, 0}, {4000, 0}};
  for (const Case& c : cases) {
    const u32 before = c.cls != 0 ? FreeBlocks(c.cls) : 0;
    void* p = Alloc(c.size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u) << c.size;
    if (c.cls != 0) {
      EXPECT_EQ(CMAVOAllocator::OwnerOf(p), small.Get()) << c.size;
      EXPECT_EQ(FreeBlocks(c.cls), before - 1) << c.size;
    } else {
      EXPECT_EQ(CMAVOAllocator::OwnerOf(p), parent.Get()) << c.size;
    }
    MAVOFree(p);
    if (c.cls != 0) {
      EXPECT_EQ(FreeBlocks(c.cls), before) << c.size;
    }
  }
}

TEST_F(SmallObjTest, AFreshChunkHandsOutItsBlocksInOrder) {
  std::vector<char*> blocks;
  for (int i = 0; i < 255; ++i) blocks.push_back(static_cast<char*>(Alloc(100)));  // 128 class
  for (int i = 1; i < 255; ++i) ASSERT_EQ(blocks[i] - blocks[0], i * 128) << i;
  MAVOFree(blocks[7]);
  EXPECT_EQ(Alloc(100), blocks[7]);
  for (char* p : blocks) MAVOFree(p);
}

TEST_F(SmallObjTest, FreedBlocksComeBackLastFreedFirstInEveryClass) {
  // A chunk's free list takes each freed block by its index in the chunk:
  // freed in a shuffled order, a full chunk's blocks come back in exactly
  // the reverse order, in every class (block sizes that are not powers of
  // two included).
  std::mt19937 random(27);
  for (u32 cls = 32; cls <= 256; cls += 32) {
    std::vector<void*> blocks;
    for (int i = 0; i < 255; ++i) blocks.push_back(Alloc(cls - kMAVOBlockHeaderSize));
    std::shuffle(blocks.begin(), blocks.end(), random);
    for (void* p : blocks) MAVOFree(p);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
      ASSERT_EQ(Alloc(cls - kMAVOBlockHeaderSize), *it) << "class " << cls;
    }
    for (void* p : blocks) MAVOFree(p);
  }
}

TEST_F(SmallObjTest, ChunksBeyondTheStartSetComeAndGo) {
  const CMAVOFixedAllocator* f = Small()->FindFixed(256);
  const u32 start = f->GetMinChunks();
  std::vector<void*> blocks;
  for (u32 i = 0; i < start * 255 + 255 + 1; ++i) blocks.push_back(Alloc(244));
  EXPECT_EQ(f->GetChunks().size(), start + 2);
  for (void* p : blocks) {
    ASSERT_NE(p, nullptr);
    MAVOFree(p);
  }
  // Freeing keeps at most one empty chunk beyond the start set's number;
  // the release gives back every empty one beyond it, never going below it.
  EXPECT_GE(f->GetChunks().size(), start);
  EXPECT_LE(f->GetChunks().size(), start + 1);
  Small()->ReleaseEmptyChunks();
  EXPECT_EQ(f->GetChunks().size(), start);
  Small()->ReleaseEmptyChunks();
  EXPECT_EQ(f->GetChunks().size(), start);
  for (const MAVOChunk& c : f->GetChunks()) EXPECT_EQ(c.freeCount, 255);
  // The chunks are still sorted by address and serve again.
  const auto& chunks = f->GetChunks();
  for (u32 i = 1; i < chunks.size(); ++i) EXPECT_LT(chunks[i - 1].data, chunks[i].data);
  void* again = Alloc(244);
  EXPECT_NE(again, nullptr);
  MAVOFree(again);
}

// Which chunk serves an allocation, checked against the rules step by step
// over a random run that grows and shrinks one class well past its start
// set: the chunk used last while it has room, else the first chunk in
// address order with room, else a new chunk. The model follows the cached
// chunk through frees and chunks given back as the freeing rules move it.
TEST_F(SmallObjTest, EveryAllocationTakesTheChunkTheRulesName) {
  const CMAVOFixedAllocator* f = Small()->FindFixed(256);
  const auto& chunks = f->GetChunks();
  const u32 span = f->GetBlocksPerChunk() * f->GetBlockSize();
  auto chunkOf = [&](const void* p) -> s32 {
    const unsigned char* raw = static_cast<const unsigned char*>(p) - kMAVOBlockHeaderSize;
    for (u32 i = 0; i < chunks.size(); ++i) {
      if (raw >= chunks[i].data && raw < chunks[i].data + span) return static_cast<s32>(i);
    }
    return -1;
  };
  auto whollyFree = [&](u32 i) { return chunks[i].freeCount == f->GetBlocksPerChunk(); };

  std::mt19937 rng(2025);
  std::vector<void*> live;
  u32 cached = 0;  // the model's chunk used last for allocation
  for (int step = 0; step < 12000; ++step) {
    // Grow for a while, then shrink, then grow again.
    const int phase = step / 3000;
    const bool grow = live.empty() || rng() % 100 < (phase % 2 == 0 ? 70u : 30u);
    if (grow) {
      s32 expected = -1;
      if (cached < chunks.size() && chunks[cached].freeCount > 0) {
        expected = static_cast<s32>(cached);
      } else {
        for (u32 i = 0; i < chunks.size() && expected < 0; ++i) {
          if (chunks[i].freeCount > 0) expected = static_cast<s32>(i);
        }
      }
      const u32 before = chunks.size();
      void* p = Alloc(244);
      ASSERT_NE(p, nullptr);
      live.push_back(p);
      const s32 got = chunkOf(p);
      if (expected >= 0) {
        ASSERT_EQ(got, expected) << "step " << step;
        ASSERT_EQ(chunks.size(), before);
      } else {
        ASSERT_EQ(chunks.size(), before + 1) << "step " << step;  // a new chunk
      }
      cached = static_cast<u32>(got);
    } else {
      const std::size_t pick = rng() % live.size();
      void* p = live[pick];
      live[pick] = live.back();
      live.pop_back();
      const u32 d = static_cast<u32>(chunkOf(p));
      const u32 before = chunks.size();
      MAVOFree(p);
      if (chunks.size() < before) {
        // The last chunk went back: the caches move as the freeing rules say.
        cached = d == before - 1 ? 0 : d;
      } else if (d == before - 1 && whollyFree(d) && before > f->GetMinChunks()) {
        // An emptied last chunk stays, and the caches stay where they are.
      } else if (cached > d) {
        cached = d;  // allocation prefers the lowest chunk with room
      }
    }
  }
  for (void* p : live) MAVOFree(p);
}

TEST_F(SmallObjTest, ParentOutOfRoomGivesNull) {
  // A parent whose OS heap cannot grow: fill it, then a new chunk fails.
  testing::internal::CaptureStderr();  // the failures report themselves
  CMAVOAllocTracker t;
  MAVORefPtr tiny(MAVO_NEW_IN(CMAVOSystemAllocator::Get()) CMAVOSystemAllocator(&t, 200 * 1000, 0x7FFFFF00));
  MAVORefPtr s(MAVO_NEW_IN(CMAVOSystemAllocator::Get())
                   CMAVOSmallObjAllocator(CMAVOFixedAllocator::kChunkBytes, 256, tiny.Get(), &t));
  // The 32-byte class alone wanted 20 chunks of 8,160 bytes; some are there.
  std::vector<void*> blocks;
  for (int i = 0; i < 100000; ++i) {
    void* p = MAVOAllocIn(s.Get(), 8, __LINE__, __FILE__);
    if (p == nullptr) break;
    blocks.push_back(p);
  }
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_LT(blocks.size(), 100000u);
  EXPECT_NE(report.find("Out of memory"), std::string::npos);
  for (void* p : blocks) MAVOFree(p);
}

// The program's default allocator serves the thread that made it without the
// lock and every other thread under it, from classes of their own; a block
// goes back where it came from whichever thread frees it.
TEST(DefaultSmallObjTest, BlocksFreedOnTheOtherThreadGoBackToTheirChunks) {
  CMAVOSmallObjAllocator* small = CMAVOSmallObjAllocator::Get();
  ASSERT_TRUE(CMAVOAllocator::OnPermanentOwnerThread());
  CMAVOAllocTracker* tracker = CMAVOAllocTracker::Get();
  auto freeBlocks = [&] {
    u32 n = 0;
    for (const MAVOChunk& c : small->FindFixed(64)->GetChunks()) n += c.freeCount;
    return n;
  };
  // The other threads' classes are made on their first use, from chunks the
  // tracker counts too; make them before counting. The owner's call after
  // it takes back any block another thread freed earlier.
  std::thread([] { MAVOFree(MAVOAlloc(40, __LINE__, __FILE__)); }).join();
  MAVOFree(MAVOAlloc(40, __LINE__, __FILE__));
  const u32 allocs = tracker->GetAllocCount();
  const u32 frees = tracker->GetFreeCount();
  const u32 inUse = tracker->GetBytesInUse();
  const u32 ownFree = freeBlocks();

  constexpr int kCount = 600;  // more than two chunks of the 64-byte class
  std::vector<void*> mine(kCount);
  std::vector<void*> theirs(kCount);
  for (void*& p : mine) p = MAVOAlloc(40, __LINE__, __FILE__);
  EXPECT_EQ(freeBlocks() + kCount, ownFree);
  std::thread worker([&] {
    EXPECT_FALSE(CMAVOAllocator::OnPermanentOwnerThread());
    for (void*& p : theirs) p = MAVOAlloc(40, __LINE__, __FILE__);
    for (void* p : mine) MAVOFree(p);
  });
  worker.join();
  for (void* p : theirs) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    EXPECT_EQ(CMAVOAllocator::OwnerOf(p), small);
    EXPECT_EQ(MAVOBlockSize(p), 40u);
  }
  // The other thread's blocks came from classes of its own.
  EXPECT_EQ(freeBlocks() + kCount, ownFree);
  for (void* p : theirs) MAVOFree(p);
  // The owner took its blocks back on its first call after the other
  // thread freed them, and serves them again.
  EXPECT_EQ(freeBlocks(), ownFree);
  void* again = MAVOAlloc(40, __LINE__, __FILE__);
  EXPECT_EQ(CMAVOAllocator::OwnerOf(again), small);
  MAVOFree(again);
  EXPECT_EQ(tracker->GetAllocCount(), allocs + 2 * kCount + 1);
  EXPECT_EQ(tracker->GetFreeCount(), frees + 2 * kCount + 1);
  EXPECT_EQ(tracker->GetBytesInUse(), inUse);
}

// The owner thread counts its blocks without the lock and other threads
// under it: the peak is the most in use across both, whichever path raised
// it.
TEST(DefaultSmallObjTest, PeakCountsTheOwnersAndTheOtherThreadsBlocks) {
  CMAVOSmallObjAllocator::Get();
  CMAVOAllocTracker* tracker = CMAVOAllocTracker::Get();
  // Past the peak so far, so that the blocks below set a new one.
  std::vector<void*> filler;
  const u32 before = tracker->GetPeakBytes();
  while (tracker->GetBytesInUse() <= before && filler.size() < 200000) {
    filler.push_back(MAVOAlloc(200, __LINE__, __FILE__));
  }
  ASSERT_GT(tracker->GetBytesInUse(), before);
  std::vector<void*> theirs(300);
  std::thread([&] {
    for (void*& p : theirs) p = MAVOAlloc(100, __LINE__, __FILE__);
  }).join();
  EXPECT_EQ(tracker->GetPeakBytes(), tracker->GetBytesInUse());
  std::vector<void*> mine(300);
  for (void*& p : mine) p = MAVOAlloc(100, __LINE__, __FILE__);
  const u32 top = tracker->GetBytesInUse();
  EXPECT_EQ(tracker->GetPeakBytes(), top);
  for (void* p : theirs) MAVOFree(p);
  void* one = MAVOAlloc(100, __LINE__, __FILE__);
  EXPECT_EQ(tracker->GetPeakBytes(), top);
  EXPECT_EQ(tracker->GetBytesInUse(), top - 300 * 100 + 100);
  MAVOFree(one);
  for (void* p : mine) MAVOFree(p);
  for (void* p : filler) MAVOFree(p);
}

TEST(DefaultSmallObjDeathTest, ABlockFreedOnAnotherThreadCannotBeFreedAgain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CMAVOSmallObjAllocator::Get();
  void* p = MAVOAlloc(40, __LINE__, __FILE__);
  std::thread([p] { MAVOFree(p); }).join();
  EXPECT_DEATH(MAVOFree(p), "freed twice");
  std::thread([p] { EXPECT_DEATH(MAVOFree(p), "freed twice"); }).join();
}

}  // namespace
