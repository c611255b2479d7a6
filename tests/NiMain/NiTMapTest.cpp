/*
 * Checks the chained hash map and its string-keyed variant: which bucket a key falls in, the order
 * within a chain, and that inserting a known key replaces its value without adding an item. Some
 * checks read the buckets directly and so depend on the default count of 37. The string map either
 * copies its keys or borrows the caller's pointers, and counted values are released on replacement
 * and with the map.
 */
#include "NiMain/NiTMap.h"

#include <gtest/gtest.h>

#include <string>

#include "NiMain/NiRefPtr.h"
#include "NiMain/NiTStringMap.h"
#include "tests/NiMain/NiCountedTestObject.h"

namespace {

TEST(NiTMap, IntegerKeysHashModuloTheBucketCount) {
  NiTMap<u32, float> map;
  EXPECT_EQ(map.GetBucketCount(), 37u);
  map.Insert(5, 1.0f);
  map.Insert(42, 2.0f);  // 42 % 37 == 5: same bucket, newer first
  map.Insert(5, 3.0f);   // replaces in place
  EXPECT_EQ(map.GetCount(), 2u);
  const auto* chain = map.GetBucket(5);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->m_key, 42u);
  ASSERT_NE(chain->m_pNext, nullptr);
  EXPECT_EQ(chain->m_pNext->m_key, 5u);
  float value = 0;
  EXPECT_TRUE(map.Lookup(5, value));
  EXPECT_EQ(value, 3.0f);
  EXPECT_FALSE(map.Lookup(6, value));

  NiTMap<int, int> small(3);
  small.Insert(-1, 7);  // hashed as unsigned: 0xFFFFFFFF % 3 == 0
  EXPECT_NE(small.GetBucket(0), nullptr);
}

TEST(NiTStringMap, HashesSignedBytesTimes33) {
  EXPECT_EQ(NiTStringMapHash(""), 0u);
  // 'a' is 97, and 97 - 2 * 37 = 23.
  EXPECT_EQ(NiTStringMapHash("a") % 37, 23u);
  EXPECT_EQ(NiTStringMapHash("ab"), 97u * 33 + 98);
  EXPECT_EQ(NiTStringMapHash("\xE9"), u32(-23));  // read as a signed byte
}

TEST(NiTStringMap, CopiesKeysWhenAskedAndKeepsOneItemPerKey) {
  NiTStringMap<int> copying;
  std::string key = "NiNode";
  copying.Insert(key.c_str(), 1);
  const char* firstCopy = copying.GetBucket(copying.HashIndex("NiNode"))->m_key;
  EXPECT_NE(firstCopy, key.c_str());
  key = "xxxxxx";  // the caller's text may change: the map has its own
  int value = 0;
  EXPECT_TRUE(copying.Lookup("NiNode", value));
  copying.Insert("NiNode", 2);
  EXPECT_EQ(copying.GetCount(), 1u);
  EXPECT_TRUE(copying.Lookup("NiNode", value));
  EXPECT_EQ(value, 2);
  EXPECT_FALSE(copying.Lookup("ninode", value));

  const char* shared = "NiCamera";
  // With copying off the map stores the caller's pointer itself, so the text has to outlive the
  // map; a string literal does.
  NiTStringMap<int> borrowing(37, false);
  borrowing.Insert(shared, 3);
  EXPECT_EQ(borrowing.GetBucket(borrowing.HashIndex(shared))->m_key, shared);
}

using Counted = NiCountedTestObject;

TEST(NiTMap, CountedValuesAreReleasedWithTheMap) {
  int deaths = 0;
  Counted* a = MAVO_NEW Counted(&deaths);
  Counted* b = MAVO_NEW Counted(&deaths);
  {
    NiTStringMap<NiRefPtr<Counted>> map;
    map.Insert("a", a);
    map.Insert("b", b);
    // Replacing the value drops the last reference to the first object, so the raw pointer a must
    // not be used from here on. The second object is now held under both keys.
    map.Insert("a", b);  // a loses its only holder
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(b->GetRefCount(), 2u);
    NiRefPtr<Counted> found;
    EXPECT_TRUE(map.Lookup("a", found));
    EXPECT_EQ(found.Get(), b);
  }
  EXPECT_EQ(deaths, 2);
}

}  // namespace
