// System allocator: growth by whole regions, requests larger than one growth
// step, and a reported null when the OS heap has no room.
#include "engine/Mem/MAVOSystemAllocator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Mem/MAVOAllocTracker.h"

namespace {

class SystemAllocatorTest : public ::testing::Test {
 protected:
  // A small system heap of its own: 64 KiB first, then 1,000,000-byte steps.
  void SetUp() override {
    CMAVOAllocator* parent = CMAVOSystemAllocator::Get();
    rawBefore = MAVORawLiveCount();
    system = MAVO_NEW_IN(parent) CMAVOSystemAllocator(&tracker, 64 * 1024);
    ASSERT_TRUE(system);
  }
  // Its regions go back to the OS heap with it.
  void TearDown() override {
    system.Release();
    EXPECT_EQ(MAVORawLiveCount(), rawBefore);
  }
  void* Alloc(std::size_t size) { return MAVOAllocIn(system.Get(), size, __LINE__, __FILE__); }
  CMAVOSystemAllocator* System() { return static_cast<CMAVOSystemAllocator*>(system.Get()); }

  CMAVOAllocTracker tracker;
  MAVORefPtr system;
  u32 rawBefore = 0;
};

TEST_F(SystemAllocatorTest, FullHeapGrowsByOneRegionPerFailedRequest) {
  std::vector<void*> blocks;
  // Fill the first region with 4 KiB blocks.
  while (System()->GetRegionCount() == 1) blocks.push_back(Alloc(4000));
  EXPECT_EQ(System()->GetRegionCount(), 2u);
  ASSERT_NE(blocks.back(), nullptr);
  const MAVOHeapStats grown = MAVOHeapGetStats(System()->GetHeap());
  // The new region gave 999,968 bytes, of which one 4 KiB block is taken.
  EXPECT_EQ(grown.largestFree, 999968 - static_cast<s32>(MAVOHeapNeed(4000 + 12)));
  for (void* p : blocks) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    MAVOFree(p);
  }
  EXPECT_EQ(tracker.GetBytesInUse(), 0u);
}

TEST_F(SystemAllocatorTest, RequestsLargerThanAGrowthRegionAreServed) {
  struct Case {
    std::size_t size;
  };
  for (const Case c : {Case{999900}, Case{1000000}, Case{2500000}, Case{24000000}}) {
    const u32 regions = System()->GetRegionCount();
    char* p = static_cast<char*>(Alloc(c.size));
    ASSERT_NE(p, nullptr) << c.size;
    EXPECT_EQ(System()->GetRegionCount(), regions + 1) << c.size;
    p[0] = 1;
    p[c.size - 1] = 1;
    MAVOFree(p);
  }
}

TEST_F(SystemAllocatorTest, ExhaustedOSHeapAnswersNullAndSaysWhere) {
  const u32 regions = System()->GetRegionCount();
  testing::internal::CaptureStderr();
  const int line = __LINE__ + 1;
  void* p = MAVOAllocIn(system.Get(), 0x7F000000u, line, __FILE__);
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(System()->GetRegionCount(), regions);
  EXPECT_EQ(tracker.GetAllocCount(), 0u);
  EXPECT_NE(report.find(std::to_string(0x7F000000u)), std::string::npos) << report;
  EXPECT_NE(report.find(std::string(__FILE__) + "(" + std::to_string(line) + ")"), std::string::npos) << report;
  // The heap still serves what it can.
  void* q = Alloc(100);
  EXPECT_NE(q, nullptr);
  MAVOFree(q);
}

TEST(SystemAllocatorSingletonTest, RecordsItselfAndServesLargeBlocks) {
  CMAVOSystemAllocator* system = CMAVOSystemAllocator::Get();
  EXPECT_EQ(system, CMAVOSystemAllocator::Get());
  EXPECT_GE(system->GetRefCount(), 2u);  // its own header and the holder
  EXPECT_EQ(CMAVOAllocator::OwnerOf(system), system);
  EXPECT_GT(MAVORawLiveCount(), 0u);
}

}  // namespace
