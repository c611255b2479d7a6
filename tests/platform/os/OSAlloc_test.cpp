// Arena and OS heaps: alignment, exhaustion, reuse of freed space, merging,
// bad handles and bad frees.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/os/os.h"

namespace {

std::uintptr_t Addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// A heap of its own over a 64 KiB buffer (deliberately misaligned by 8 to
// show that the heap rounds its range inward).
class OSHeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OSInit();
    storage_.resize(kSize + 64);
    u8* lo = storage_.data() + 8;
    u8* hi = lo + kSize;
    u8* heapLo = static_cast<u8*>(OSInitAlloc(lo, hi, 2));
    ASSERT_GT(heapLo, lo);
    ASSERT_EQ(Addr(heapLo) % 32, 0u);
    heap_ = OSCreateHeap(heapLo, hi);
    ASSERT_EQ(heap_, 0);
    initialFree_ = OSCheckHeap(heap_);
    ASSERT_GT(initialFree_, 0);
  }

  static constexpr std::size_t kSize = 64 * 1024;
  std::vector<u8> storage_;
  OSHeapHandle heap_ = -1;
  long initialFree_ = 0;
};

TEST_F(OSHeapTest, BlocksAreAlignedDisjointAndHoldTheirSize) {
  const u32 sizes[] = {1, 31, 32, 33, 100, 0, 4000};
  std::vector<std::pair<u8*, u32>> blocks;
  for (u32 size : sizes) {
    u8* p = static_cast<u8*>(OSAllocFromHeap(heap_, size));
    ASSERT_NE(p, nullptr) << size;
    EXPECT_EQ(Addr(p) % 32, 0u) << size;
    blocks.emplace_back(p, size);
  }
  // Fill every block to its full size; no fill may reach another block or
  // the heap's own bookkeeping.
  for (std::size_t i = 0; i < blocks.size(); ++i) std::memset(blocks[i].first, int(0xA0 + i), blocks[i].second);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    for (u32 k = 0; k < blocks[i].second; ++k) ASSERT_EQ(blocks[i].first[k], u8(0xA0 + i)) << i;
    for (std::size_t j = i + 1; j < blocks.size(); ++j) {
      const auto [a, an] = blocks[i];
      const auto [b, bn] = blocks[j];
      EXPECT_TRUE(a + an <= b || b + bn <= a) << i << " overlaps " << j;
      EXPECT_NE(a, b);
    }
  }
  for (auto& [p, size] : blocks) OSFreeToHeap(heap_, p);
  EXPECT_EQ(OSCheckHeap(heap_), initialFree_);
}

TEST_F(OSHeapTest, ExhaustionGivesNullAndFreeingMakesRoomAgain) {
  std::vector<void*> blocks;
  while (void* p = OSAllocFromHeap(heap_, 1000)) blocks.push_back(p);
  ASSERT_GT(blocks.size(), 10u);
  EXPECT_EQ(OSAllocFromHeap(heap_, 1000), nullptr);
  EXPECT_EQ(OSAllocFromHeap(heap_, 0xFFFFFFFFu), nullptr);  // no size overflow

  // A freed block is handed out again for a request that fits it.
  void* middle = blocks[blocks.size() / 2];
  OSFreeToHeap(heap_, middle);
  EXPECT_EQ(OSAllocFromHeap(heap_, 1000), middle);

  // Once everything is freed the neighbours have merged: the heap serves a
  // single block as large as all the small ones together.
  for (void* p : blocks) OSFreeToHeap(heap_, p);
  EXPECT_EQ(OSCheckHeap(heap_), initialFree_);
  const u32 whole = static_cast<u32>(initialFree_ - 32);
  void* big = OSAllocFromHeap(heap_, whole);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(OSAllocFromHeap(heap_, 1), nullptr);
  OSFreeToHeap(heap_, big);
  EXPECT_EQ(OSCheckHeap(heap_), initialFree_);
}

TEST_F(OSHeapTest, FreesInAnyOrderMergeBackIntoOneRange) {
  void* a = OSAllocFromHeap(heap_, 64);
  void* b = OSAllocFromHeap(heap_, 64);
  void* c = OSAllocFromHeap(heap_, 64);
  ASSERT_TRUE(a && b && c);
  OSFreeToHeap(heap_, a);
  OSFreeToHeap(heap_, c);  // merges with the free tail
  OSFreeToHeap(heap_, b);  // bridges a and c
  EXPECT_EQ(OSCheckHeap(heap_), initialFree_);
  EXPECT_EQ(OSAllocFromHeap(heap_, 3 * 64 + 2 * 32), a);  // a, b, c and two headers in one block
}

TEST_F(OSHeapTest, BadHandlesAndRangesAreRefused) {
  for (OSHeapHandle bad : {-1, 1, 2, 1000}) {
    EXPECT_EQ(OSAllocFromHeap(bad, 32), nullptr) << bad;
    EXPECT_EQ(OSCheckHeap(bad), -1) << bad;
  }
  u8 small[48];
  EXPECT_EQ(OSCreateHeap(small, small + sizeof small), -1);  // too small for one block
  u8* inside = static_cast<u8*>(OSAllocFromHeap(heap_, 4096));
  EXPECT_EQ(OSCreateHeap(inside, inside + 4096), -1);  // overlaps heap 0

  std::vector<u8> other(8192);
  const OSHeapHandle second = OSCreateHeap(other.data(), other.data() + other.size());
  EXPECT_EQ(second, 1);
  EXPECT_EQ(OSCreateHeap(other.data(), other.data() + 1), -1);
  std::vector<u8> third(8192);
  EXPECT_EQ(OSCreateHeap(third.data(), third.data() + third.size()), -1);  // both slots taken
}

TEST_F(OSHeapTest, SetCurrentHeapReturnsThePreviousOne) {
  EXPECT_EQ(OSSetCurrentHeap(heap_), -1);
  EXPECT_EQ(OSSetCurrentHeap(1), heap_);
  EXPECT_EQ(OSSetCurrentHeap(heap_), 1);
}

TEST_F(OSHeapTest, FreeingWhatTheHeapDidNotHandOutPanics) {
  void* p = OSAllocFromHeap(heap_, 64);
  ASSERT_NE(p, nullptr);
  OSFreeToHeap(heap_, nullptr);  // ignored
  u8 elsewhere[64];
  EXPECT_DEATH(OSFreeToHeap(heap_, elsewhere), "OSFreeToHeap: .* is not a live block of heap 0");
  EXPECT_DEATH(OSFreeToHeap(heap_, static_cast<u8*>(p) + 32), "not a live block");
  EXPECT_DEATH(OSFreeToHeap(7, p), "not a live block of heap 7");
  OSFreeToHeap(heap_, p);
  EXPECT_DEATH(OSFreeToHeap(heap_, p), "not a live block");  // twice
}

// The start-up path of the memory system: the whole arena becomes one heap
// that holds the 20,000,000-byte system heap and its 1,000,000-byte growth.
TEST(OSArenaTest, ArenaHoldsTheSystemHeapAndItsGrowth) {
  OSInit();
  OSInit();  // a second call changes nothing
  u8* lo = static_cast<u8*>(OSGetArenaLo());
  u8* hi = static_cast<u8*>(OSGetArenaHi());
  ASSERT_NE(lo, nullptr);
  EXPECT_EQ(Addr(lo) % 32, 0u);
  EXPECT_EQ(std::size_t(hi - lo), std::size_t{256} << 20);

  void* heapLo = OSInitAlloc(lo, hi, 1);
  OSSetArenaLo(heapLo);
  const OSHeapHandle heap = OSCreateHeap(heapLo, hi);
  ASSERT_EQ(heap, 0);
  OSSetCurrentHeap(heap);
  OSSetArenaLo(hi);
  EXPECT_EQ(OSGetArenaLo(), hi);

  void* system = OSAllocFromHeap(heap, 20000000);
  ASSERT_NE(system, nullptr);
  std::memset(system, 1, 20000000);
  for (int i = 0; i < 100; ++i) ASSERT_NE(OSAllocFromHeap(heap, 1000000), nullptr) << i;
  EXPECT_EQ(OSAllocFromHeap(heap, 200u << 20), nullptr);
}

}  // namespace
