/*
 * Checks how NiTArray keeps three figures apart: the slots allocated, the used size (highest used
 * slot plus one) and the effective size, which counts only the slots that are not null. The tests
 * follow these through growth, removal, null writes and resizing. The last one uses counted
 * elements to show that each filled slot holds exactly one reference.
 */
#include "NiMain/NiTArray.h"

#include <gtest/gtest.h>

#include "NiMain/NiRefPtr.h"
#include "tests/NiMain/NiCountedTestObject.h"

namespace {

using Counted = NiCountedTestObject;

TEST(NiTArray, GrowsByItsStep) {
  int a = 1, b = 2, c = 3;
  NiTArray<int*> array(1, 1);
  array.Add(&a);
  EXPECT_EQ(array.GetAllocatedSize(), 1u);
  array.Add(&b);
  EXPECT_EQ(array.GetAllocatedSize(), 2u);
  array.Add(&c);
  EXPECT_EQ(array.GetAllocatedSize(), 3u);
  EXPECT_EQ(array.GetSize(), 3u);
  EXPECT_EQ(array.GetAt(2), &c);

  NiTArray<int*> far(1, 4);
  // Writing at 10 allocates 10 + 4 = 14 slots and makes the used size 11; the skipped slots are
  // null, so only one counts as effective.
  far.SetAtAndGrow(10, &a);
  EXPECT_EQ(far.GetAllocatedSize(), 14u);
  EXPECT_EQ(far.GetSize(), 11u);
  EXPECT_EQ(far.GetEffectiveSize(), 1u);
  EXPECT_EQ(far.GetAt(5), nullptr);

  NiTArray<int*> stuck(0, 0);
  stuck.Add(&a);  // a grow step of 0 cannot make room
  EXPECT_EQ(stuck.GetSize(), 0u);
  EXPECT_EQ(stuck.GetAllocatedSize(), 0u);
}

// Indices whose grown size would pass 32 bits are refused; the slots the
// array holds stay (a wrapped size would have emptied them).
TEST(NiTArray, GrowthPastTheSizeLimitIsRefused) {
  struct Case {
    u32 growBy, index;
  } cases[] = {{1, 0xFFFFFFFFu}, {16, 0xFFFFFFF0u}, {0xFFFFFFFFu, 5}};
  int a = 1, b = 2, c = 3;
  for (const Case& k : cases) {
    NiTArray<int*> array(3, k.growBy);
    array.Add(&a);
    array.Add(&b);
    array.SetAtAndGrow(k.index, &c);
    EXPECT_EQ(array.GetAllocatedSize(), 3u) << k.index;
    EXPECT_EQ(array.GetSize(), 2u) << k.index;
    EXPECT_EQ(array.GetEffectiveSize(), 2u) << k.index;
    EXPECT_EQ(array.GetAt(1), &b) << k.index;
  }
}

TEST(NiTArray, RemovalLeavesHolesAndShrinksOnlyTheLastSlot) {
  int a = 1, b = 2, c = 3;
  NiTArray<int*> array(4, 4);
  array.Add(&a);
  array.Add(&b);
  array.Add(&c);
  EXPECT_EQ(array.RemoveAt(1), &b);
  EXPECT_EQ(array.GetSize(), 3u);
  EXPECT_EQ(array.GetEffectiveSize(), 2u);
  EXPECT_EQ(array.RemoveAt(2), &c);
  // The used size falls by one slot only; it does not skip back over the hole that slot 1 already
  // was.
  EXPECT_EQ(array.GetSize(), 2u);  // slot 1 stays, empty
  EXPECT_EQ(array.GetAt(1), nullptr);
  EXPECT_EQ(array.GetEffectiveSize(), 1u);
  EXPECT_EQ(array.RemoveAt(7), nullptr);
  EXPECT_EQ(array.Add(&c), 2u);  // appends after the highest used slot, not into the hole

  array.SetAt(1, &b);
  EXPECT_EQ(array.GetEffectiveSize(), 3u);
  array.SetAt(1, nullptr);
  EXPECT_EQ(array.GetEffectiveSize(), 2u);
  array.SetAt(9, &a);  // beyond the used size: ignored
  EXPECT_EQ(array.GetSize(), 3u);
}

TEST(NiTArray, ResizeBelowTheUsedSizeEmptiesTheCutSlots) {
  int a = 1, b = 2, c = 3;
  NiTArray<int*> array(3, 1);
  array.Add(&a);
  array.Add(nullptr);
  array.Add(&c);
  array.Add(&b);
  // Cuts off &c and &b. The null in slot 1 still counts as used but not as effective, hence 2 and
  // 1.
  array.Resize(2);
  EXPECT_EQ(array.GetAllocatedSize(), 2u);
  EXPECT_EQ(array.GetSize(), 2u);
  EXPECT_EQ(array.GetEffectiveSize(), 1u);
  EXPECT_EQ(array.GetAt(0), &a);
  array.Resize(0);
  EXPECT_EQ(array.GetBase(), nullptr);
  EXPECT_EQ(array.GetSize(), 0u);
  // Even with no storage left, the grow step of 1 makes room again.
  array.Add(&b);
  EXPECT_EQ(array.GetAt(0), &b);
}

TEST(NiTArray, CountedElementsHoldOneReferenceEach) {
  int deaths = 0;
  Counted* x = MAVO_NEW Counted(&deaths);
  Counted* y = MAVO_NEW Counted(&deaths);
  {
    NiTArray<NiRefPtr<Counted>> array(1, 1);
    array.Add(x);
    array.Add(y);
    array.Add(x);
    EXPECT_EQ(x->GetRefCount(), 2u);
    array.Resize(8);  // moving the storage keeps the counts
    EXPECT_EQ(x->GetRefCount(), 2u);
    // The reference passes from slot 0 to the local pointer, so with slot 2 the count remains 2
    // until the local is cleared.
    NiRefPtr<Counted> removed = array.RemoveAt(0);
    EXPECT_EQ(x->GetRefCount(), 2u);
    removed = nullptr;
    EXPECT_EQ(x->GetRefCount(), 1u);
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 2);
}

}  // namespace
