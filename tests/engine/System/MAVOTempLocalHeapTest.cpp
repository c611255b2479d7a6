// Temporary-heap scopes: what is current inside and after, nesting, blocks
// outliving their scope, one shared heap, other threads untouched.
#include "engine/System/MAVOTempLocalHeap.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/Mem/MAVOSmallObjAllocator.h"

namespace {

// Shows which allocator serves this thread now by making a small block and asking for its owner.
// The question has to come before the free, while the block still exists.
CMAVOAllocator* OwnerOfNewBlock() {
  void* p = MAVOAlloc(48, __LINE__, __FILE__);
  CMAVOAllocator* owner = CMAVOAllocator::OwnerOf(p);
  MAVOFree(p);
  return owner;
}

TEST(TempLocalHeapTest, ScopeMakesTheSharedHeapCurrentAndNestsExactly) {
  CMAVOHeapCreator* temp = CMAVOTempLocalHeap::GetSharedHeap();
  CMAVOAllocator* smallObj = CMAVOSmallObjAllocator::Get();
  // No allocator is current yet, so the block comes from the default small-block allocator.
  EXPECT_EQ(OwnerOfNewBlock(), smallObj);
  {
    CMAVOTempLocalHeap outer;
    EXPECT_EQ(OwnerOfNewBlock(), temp);
    {
      CMAVOTempLocalHeap inner;
      EXPECT_EQ(OwnerOfNewBlock(), temp);
      EXPECT_EQ(CMAVOTempLocalHeap::GetSharedHeap(), temp);  // made once
    }
    // The end of the inner scope brings back what was current when it opened, the shared heap, and
    // not null.
    EXPECT_EQ(MAVOCurrentAllocator.Get(), temp);
  }
  EXPECT_EQ(MAVOCurrentAllocator.Get(), nullptr);
  EXPECT_EQ(OwnerOfNewBlock(), smallObj);

  // A scope opened while another allocator is current gives that one back.
  MAVORefPtr own(MAVO_NEW CMAVOHeapCreator(4096));
  MAVOCurrentAllocator = own.Get();
  {
    CMAVOTempLocalHeap scope;
    EXPECT_EQ(OwnerOfNewBlock(), temp);
  }
  EXPECT_EQ(MAVOCurrentAllocator.Get(), own.Get());
  // Clears the current allocator so that own is not left current for later tests on this thread.
  MAVOCurrentAllocator = nullptr;
}

TEST(TempLocalHeapTest, BlocksOutliveTheScopeAndGoBackToTheTemporaryHeap) {
  CMAVOHeapCreator* temp = CMAVOTempLocalHeap::GetSharedHeap();
  CMAVOAllocTracker* tracker = temp->GetOwnTracker();
  // The heap is shared with the other tests, so bytes and references are compared with these
  // starting values.
  const u32 inUse = tracker->GetBytesInUse();
  const u32 refs = temp->GetRefCount();
  char* kept;
  {
    CMAVOTempLocalHeap scope;
    kept = MAVO_NEW char[1000];
  }
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(tracker->GetBytesInUse(), inUse + 1000);
  EXPECT_EQ(temp->GetRefCount(), refs + 1);  // the block's header
  // The scope is over and the heap is no longer current, so the block must go back to the heap
  // that owns it, not to the current allocator.
  MAVODeleteArray(kept);
  EXPECT_EQ(tracker->GetBytesInUse(), inUse);
  EXPECT_EQ(temp->GetRefCount(), refs);
}

TEST(TempLocalHeapTest, OtherThreadsKeepTheirOwnCurrentAllocator) {
  CMAVOTempLocalHeap scope;
  CMAVOAllocator* owner = nullptr;
  std::thread loader([&] { owner = OwnerOfNewBlock(); });
  // The thread writes owner through a reference, so it must finish before the value is read. It
  // opened no scope and so gets the default allocator.
  loader.join();
  EXPECT_EQ(owner, CMAVOSmallObjAllocator::Get());
}

TEST(TempLocalHeapTest, TheTemporaryHeapDoesNotGrow) {
  CMAVOTempLocalHeap scope;
  // A block as large as the whole heap leaves no room for its header, so the request gives null
  // instead of falling back to another allocator.
  EXPECT_EQ(MAVO_NEW char[CMAVOTempLocalHeap::kTempHeapSize], nullptr);
  void* fits = MAVO_NEW char[CMAVOTempLocalHeap::kTempHeapSize / 2];
  EXPECT_NE(fits, nullptr);
  MAVOFree(fits);
}

}  // namespace
