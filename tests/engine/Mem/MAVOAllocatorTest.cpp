// Allocator base, tracker, the new operators and the delete helpers: blocks
// go back to the owner in their header, allocators live while blocks or
// holders remain, the tracker counts, double frees and overruns are caught.
#include "engine/Mem/MAVOAllocator.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/Mem/MAVOAllocTracker.h"
#include "engine/Mem/MAVOHeapCreator.h"
#include "engine/Mem/MAVOSmallObjAllocator.h"
#include "engine/Mem/MAVOSystemAllocator.h"

namespace {

// A private heap whose destruction the tests can see.
class WatchedHeap : public CMAVOHeapCreator {
 public:
  explicit WatchedHeap(u32 size, int* destroyed) : CMAVOHeapCreator(size), destroyed_(destroyed) {}
  ~WatchedHeap() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

class AllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override { heap = MAVO_NEW CMAVOHeapCreator(64 * 1024); }
  CMAVOAllocTracker* Tracker() { return static_cast<CMAVOHeapCreator*>(heap.Get())->GetOwnTracker(); }

  MAVORefPtr heap;
};

TEST_F(AllocatorTest, FreeGoesToTheHeaderOwnerNotTheCurrentSlot) {
  MAVOCurrentAllocator = heap.Get();
  void* p = MAVO_NEW char[100];
  MAVOCurrentAllocator = nullptr;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(CMAVOAllocator::OwnerOf(p), heap.Get());
  EXPECT_EQ(MAVOBlockSize(p), 100u);
  EXPECT_EQ(Tracker()->GetBytesInUse(), 100u);

  void* q = MAVO_NEW char[100];  // slot empty again: the small-object allocator
  EXPECT_EQ(CMAVOAllocator::OwnerOf(q), CMAVOSmallObjAllocator::Get());
  MAVOFree(p);
  EXPECT_EQ(Tracker()->GetBytesInUse(), 0u);
  EXPECT_EQ(Tracker()->GetFreeCount(), 1u);
  EXPECT_EQ(MAVOHeapGetStats(static_cast<CMAVOHeapAllocator*>(heap.Get())->GetHeap()).bytesInUse, 0u);
  MAVODeleteArray(static_cast<char*>(q));
}

TEST_F(AllocatorTest, AllocatorLivesUntilItsLastHolderAndBlockAreGone) {
  int destroyed = 0;
  MAVORefPtr holder(MAVO_NEW WatchedHeap(4096, &destroyed));
  void* a = MAVOAllocIn(holder.Get(), 40, __LINE__, __FILE__);
  void* b = MAVOAllocIn(holder.Get(), 40, __LINE__, __FILE__);
  EXPECT_EQ(holder->GetRefCount(), 3u);  // holder + two headers
  MAVORefPtr second = holder;
  holder.Release();
  second.Release();
  EXPECT_EQ(destroyed, 0);
  MAVOFree(a);
  EXPECT_EQ(destroyed, 0);
  MAVOFree(b);
  EXPECT_EQ(destroyed, 1);
}

TEST_F(AllocatorTest, TrackerCountsBytesAndKeepsThePeak) {
  CMAVOAllocTracker* t = Tracker();
  void* a = MAVOAllocIn(heap.Get(), 100, __LINE__, __FILE__);
  void* b = MAVOAllocIn(heap.Get(), 200, __LINE__, __FILE__);
  MAVOFree(a);
  void* c = MAVOAllocIn(heap.Get(), 50, __LINE__, __FILE__);
  EXPECT_EQ(t->GetPeakBytes(), 300u);
  EXPECT_EQ(t->GetBytesInUse(), 250u);
  MAVOFree(b);
  MAVOFree(c);
  EXPECT_EQ(t->GetAllocCount(), 3u);
  EXPECT_EQ(t->GetFreeCount(), 3u);
  EXPECT_EQ(t->GetBytesAllocated(), 350u);
  EXPECT_EQ(t->GetBytesInUse(), 0u);
  EXPECT_EQ(t->GetPeakBytes(), 300u);
}

TEST_F(AllocatorTest, FailedAndEmptyRequestsAnswerNullAndCountNothing) {
  CMAVOAllocTracker* t = Tracker();
  const u32 refs = heap->GetRefCount();
  MAVOCurrentAllocator = heap.Get();
  EXPECT_EQ(MAVOAlloc(0, __LINE__, __FILE__), nullptr);
  EXPECT_EQ(operator new[](0, __LINE__, __FILE__), nullptr);
  EXPECT_EQ(MAVOAlloc(1 << 20, __LINE__, __FILE__), nullptr);  // larger than the heap
  MAVOCurrentAllocator = nullptr;
  EXPECT_EQ(t->GetAllocCount(), 0u);
  EXPECT_EQ(heap->GetRefCount(), refs);
  // A failed allocation is not constructed into.
  struct Big {
    MAVO_ALLOC_OPERATORS
    Big() { ADD_FAILURE() << "constructed into a null block"; }
    char bytes[1 << 20];
  };
  EXPECT_EQ(MAVO_NEW_IN(heap.Get()) Big, nullptr);
  MAVOFree(nullptr);
  MAVODelete(static_cast<Big*>(nullptr));
  MAVODeleteArray(static_cast<Big*>(nullptr));
}

struct Counted {
  static inline int live = 0;
  Counted() { ++live; }
  virtual ~Counted() { --live; }
  int value = 7;
};
struct Other {
  virtual ~Other() = default;
  char pad[40];
};
struct Both : Other, Counted {};

struct EngineBase {
  MAVO_ALLOC_OPERATORS
  virtual ~EngineBase() = default;
};
struct EngineDerived : Other, EngineBase {
  char payload[300];
};

TEST_F(AllocatorTest, ObjectsAndArraysGoBackThroughTheHelpersAndClassOperators) {
  MAVOCurrentAllocator = heap.Get();
  // Through a base that does not start the object (made in an engine block
  // by hand: the class has no engine operators).
  Counted* viaBase = new (MAVOAlloc(sizeof(Both), __LINE__, __FILE__)) Both;
  Counted* array = MAVO_NEW_ARRAY(Counted, 5);
  EngineBase* engine = MAVO_NEW EngineDerived;
  EngineBase* plain = new EngineBase;  // class operators: from the engine too
  MAVOCurrentAllocator = nullptr;
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(Counted::live, 6);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(array) % 32, 0u);
  EXPECT_EQ(array[4].value, 7);
  EXPECT_EQ(Tracker()->GetAllocCount(), 4u);

  MAVODelete(viaBase);
  MAVODeleteArray(array);
  delete engine;
  delete plain;
  EXPECT_EQ(Counted::live, 0);
  EXPECT_EQ(Tracker()->GetFreeCount(), 4u);
  EXPECT_EQ(Tracker()->GetBytesInUse(), 0u);
}

// A single object of a class without engine operators cannot be made with
// MAVO_NEW or MAVO_NEW_IN: its plain delete would give an engine block to
// the runtime. Arrays of any type and classes with the operators can.
template <class T>
concept EngineNew = requires {
  MAVO_NEW T;
};
template <class T>
concept EngineNewIn = requires(CMAVOAllocator* a) {
  MAVO_NEW_IN(a) T;
};
static_assert(!EngineNew<Both> && !EngineNewIn<Both> && !EngineNew<int>);
static_assert(EngineNew<EngineBase> && EngineNew<EngineDerived> && EngineNewIn<EngineBase>);
static_assert(requires { MAVO_NEW char[2]; });

TEST_F(AllocatorTest, CurrentSlotIsPerThread) {
  MAVOCurrentAllocator = heap.Get();
  CMAVOAllocator* otherThreadOwner = nullptr;
  std::thread worker([&] {
    void* p = MAVOAlloc(64, __LINE__, __FILE__);
    otherThreadOwner = CMAVOAllocator::OwnerOf(p);
    MAVOFree(p);
  });
  worker.join();
  MAVOCurrentAllocator = nullptr;
  EXPECT_EQ(otherThreadOwner, CMAVOSmallObjAllocator::Get());
  EXPECT_EQ(Tracker()->GetAllocCount(), 0u);
}

// Blocks of each kind of owner: a small-object block, one the small-object
// allocator passes on to the system allocator, and one from a private heap.
class AllocatorDeathTest : public AllocatorTest {
 protected:
  struct BlockCase {
    const char* name;
    std::size_t size;
    bool inHeap;
  };
  static constexpr BlockCase kCases[] = {
      {"small block", 40, false}, {"system block", 4000, false}, {"heap block", 40, true}};

  void* Allocate(const BlockCase& c) {
    return c.inHeap ? MAVOAllocIn(heap.Get(), c.size, __LINE__, __FILE__) : MAVOAlloc(c.size, __LINE__, __FILE__);
  }
};

TEST_F(AllocatorDeathTest, DoubleFreeIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const BlockCase& c : kCases) {
    void* p = Allocate(c);
    MAVOFree(p);
    EXPECT_DEATH(MAVOFree(p), "freed twice") << c.name;
  }
}

TEST(SmallBlockDeathTest, CorruptFreeListIsNeverHandedOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CMAVOFixedAllocator fixed(64, CMAVOSystemAllocator::Get());
  fixed.Allocate(CMAVOSystemAllocator::Get());
  void* block = fixed.Allocate(CMAVOSystemAllocator::Get());
  fixed.Deallocate(block);
  fixed.Deallocate(block);
  EXPECT_DEATH(fixed.Allocate(CMAVOSystemAllocator::Get()), "freed twice");
}

#if defined(ZM_ASAN)
TEST_F(AllocatorDeathTest, OverrunOfAnEngineBlockIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const BlockCase& c : kCases) {
    volatile char* p = static_cast<char*>(Allocate(c));
    p[c.size - 1] = 1;  // the last byte is the caller's
    EXPECT_DEATH(p[c.size] = 1, "use-after-poison") << c.name;
    EXPECT_DEATH((void)p[-1], "use-after-poison") << c.name;  // the header
    MAVOFree(const_cast<char*>(p));
    EXPECT_DEATH((void)p[0], "use-after-poison") << c.name;  // freed
  }
}
#endif

}  // namespace
