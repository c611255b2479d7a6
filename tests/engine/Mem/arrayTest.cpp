// Engine array: growth, ordered inserts and erases, and the two binary
// searches over the sorted record kinds.
#include "engine/Mem/array.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/Mem/MAVOHeapCreator.h"

namespace {

// Covers growth, failed growth, ordered insertion, erasing, searching and object lifetime in the
// engine array. Records made by Keyed carry a signed key and a tag, and Keys reduces an array to
// its keys so that order can be compared in one line. Small heap creators serve as allocators
// where a test needs to see who owns the storage or to run out of room, and Tracked counts live
// objects so that unbalanced construction or destruction shows.
MAVOKeyedRecord Keyed(s32 key, u32 tag = 0) { return {key, {tag, 0, 0}}; }

std::vector<s32> Keys(MAVOArray<MAVOKeyedRecord>& a) {
  std::vector<s32> keys;
  for (const MAVOKeyedRecord& r : a) keys.push_back(r.key);
  return keys;
}

TEST(ArrayTest, GrowsOneTwoFourEightFromItsOwnAllocator) {
  MAVORefPtr heap(MAVO_NEW CMAVOHeapCreator(8192));
  MAVOArray<MAVOKeyedRecord> a(heap.Get());
  std::vector<u32> capacities;
  for (s32 i = 0; i < 5; ++i) {
    a.PushBack(Keyed(i));
    capacities.push_back(a.capacity());
  }
  EXPECT_EQ(capacities, (std::vector<u32>{1, 2, 4, 4, 8}));
  EXPECT_EQ(CMAVOAllocator::OwnerOf(a.begin()), heap.Get());
  // Five records sit in room for eight, so reserving exactly the size shrinks the storage to 5 and
  // must keep order and contents.
  a.Reserve(5);
  EXPECT_EQ(a.capacity(), 5u);
  EXPECT_EQ(Keys(a), (std::vector<s32>{0, 1, 2, 3, 4}));
  MAVOArray<MAVOKeyedRecord> copy(a);
  EXPECT_EQ(copy.capacity(), 5u);
  EXPECT_EQ(copy.GetAllocator(), heap.Get());
}

TEST(ArrayTest, FailedGrowthLeavesTheArrayAsItWas) {
  MAVORefPtr heap(MAVO_NEW CMAVOHeapCreator(512));
  MAVOArray<MAVOKeyedRecord> a(heap.Get());
  s32 key = 0;
  while (a.PushBack(Keyed(key)) != nullptr) ++key;
  // The key advances only after a successful push, so it equals the number of records stored
  // before the heap ran out.
  EXPECT_EQ(a.size(), static_cast<u32>(key));
  for (s32 i = 0; i < key; ++i) EXPECT_EQ(a[static_cast<u32>(i)].key, i);
}

TEST(ArrayTest, SortedInsertsPutEqualKeysInFrontAndEraseCloses) {
  MAVOArray<MAVOKeyedRecord> a;
  // The tag is the size before the insert, so it records arrival order: the first 3 gets tag 2 and
  // the second gets tag 3.
  for (s32 k : {5, -1, 3, 3, 9, -7}) MAVOSortedInsert(a, Keyed(k, static_cast<u32>(a.size())));
  EXPECT_EQ(Keys(a), (std::vector<s32>{-7, -1, 3, 3, 5, 9}));  // keys compare signed
  EXPECT_EQ(a[2].value[0], 3u);                                // the later 3 went in front
  EXPECT_EQ(a[3].value[0], 2u);
  a.Erase(a.begin() + 1);
  a.Erase(a.end() - 1);
  EXPECT_EQ(Keys(a), (std::vector<s32>{-7, 3, 3, 5}));
}

TEST(ArrayTest, BinarySearchesOverOneThreeFive) {
  MAVOKeyedRecord r[] = {Keyed(1), Keyed(3), Keyed(5)};
  MAVOKeyedRecord* end = r + 3;
  struct Case {
    s32 key;
    int lower;  // index; 3 = end
    int exact;
  };
  // For key 4 the lower bound is index 2, where 5 stands, while the exact search misses and
  // answers end, index 3.
  const Case cases[] = {{0, 0, 3}, {1, 0, 0}, {2, 1, 3}, {3, 1, 1}, {4, 2, 3}, {5, 2, 2}, {6, 3, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(MAVOSortedLowerBound(r, end, c.key) - r, c.lower) << c.key;
    EXPECT_EQ(MAVOSortedFindExact(r, end, c.key) - r, c.exact) << c.key;
  }
  EXPECT_EQ(MAVOSortedLowerBound(r, r, 4), r);
  EXPECT_EQ(MAVOSortedFindExact(r, r, 4), r);
  EXPECT_EQ(MAVOLinearFind(r, end, 3), r + 1);
}

TEST(ArrayTest, TextKeysOrderANullTextFirst) {
  MAVOArray<MAVOTextKeyedRecord> a;
  for (const char* t : {"beta", "alpha", static_cast<const char*>(nullptr), "gamma"}) {
    MAVOTextKeyedRecord r;
    MAVOSortedRecordCopy(&r, t, a.size());
    MAVOSortedInsert(a, r);
  }
  EXPECT_EQ(a[0].text, nullptr);
  EXPECT_STREQ(a[1].text, "alpha");
  EXPECT_STREQ(a[3].text, "gamma");
  EXPECT_EQ(MAVOSortedFindExact(a.begin(), a.end(), nullptr), a.begin());
  // Each value is the array size at insertion, so "beta", inserted first, keeps 0 although it
  // sorts to index 2.
  EXPECT_EQ(MAVOSortedFindExact(a.begin(), a.end(), "beta")->value, 0u);
  EXPECT_EQ(MAVOSortedFindExact(a.begin(), a.end(), "delta"), a.end());
}

// Moves count as constructions too, because a moved-from object is still destroyed. Declaring the
// move constructor also deletes the implicit assignments, so records can only be shifted by
// constructing and destroying them.
struct Tracked {
  static inline int live = 0;
  explicit Tracked(int v) : value(v) { ++live; }
  Tracked(const Tracked& o) : value(o.value) { ++live; }
  Tracked(Tracked&& o) noexcept : value(o.value) { ++live; }
  ~Tracked() { --live; }
  int value;
};

TEST(ArrayTest, RecordsAreConstructedAndDestroyedInPairs) {
  {
    MAVOArray<Tracked> a;
    for (int i = 0; i < 20; ++i) a.Insert(a.begin() + a.size() / 2, Tracked(i));
    a.Erase(a.begin() + 3);
    a.Reserve(40);
    // Twenty inserts less one erase leave 19, so neither temporaries nor records relocated by
    // Reserve may still be counted.
    EXPECT_EQ(Tracked::live, 19);
  }
  EXPECT_EQ(Tracked::live, 0);
}

}  // namespace
