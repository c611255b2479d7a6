/*
 * Checks a singly linked list whose head node exists even when the list is empty. Removing the
 * first item therefore pulls the second node's item forward rather than dropping the head, and the
 * tests look for leftover nodes and wrong reference counts after that step.
 */
#include "NiMain/NiTSimpleList.h"

#include <gtest/gtest.h>

#include <vector>

#include "NiMain/NiRefPtr.h"
#include "tests/NiMain/NiCountedTestObject.h"

namespace {

// Copies the items in list order. An emptied list still has a head node, which this loop would
// visit, so use it only on lists that hold something.
template <class T>
std::vector<T> Items(const NiTSimpleList<T>& list) {
  std::vector<T> items;
  for (auto* node = list.GetHead(); node != nullptr; node = node->GetNext()) items.push_back(node->GetItem());
  return items;
}

TEST(NiTSimpleList, AddHeadAddTailAndRemove) {
  int a = 1, b = 2, c = 3, d = 4;
  NiTSimpleList<int*> list;
  EXPECT_TRUE(list.IsEmpty());
  list.AddHead(&a);
  list.AddHead(&b);
  list.AddHead(&c);
  // A null item is not added, as the three items below show.
  list.AddHead(nullptr);
  EXPECT_EQ(Items(list), (std::vector<int*>{&c, &b, &a}));
  list.Remove(&c);
  EXPECT_EQ(Items(list), (std::vector<int*>{&b, &a}));  // no extra node left behind
  list.AddTail(&d);
  list.Remove(&a);
  EXPECT_EQ(Items(list), (std::vector<int*>{&b, &d}));
  EXPECT_TRUE(list.Contains(&d));
  EXPECT_FALSE(list.Contains(&a));
  EXPECT_EQ(list.Count(), 2u);
  list.Remove(&c);  // absent: nothing happens
  EXPECT_EQ(list.Count(), 2u);
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  list.AddTail(&a);
  EXPECT_EQ(Items(list), (std::vector<int*>{&a}));
}

TEST(NiTSimpleList, TheFirstNodeAloneEmptiesInPlace) {
  int a = 1;
  NiTSimpleList<int*> list;
  list.AddHead(&a);
  list.Remove(&a);
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_TRUE(list.IsEmpty());
  // The head can be dereferenced on an empty list, and it must have no successor.
  EXPECT_EQ(list.GetHead()->GetNext(), nullptr);
}

using Counted = NiCountedTestObject;

TEST(NiTSimpleList, CountedItemsAreReleasedOnRemoval) {
  int deaths = 0;
  Counted* a = MAVO_NEW Counted(&deaths);
  Counted* b = MAVO_NEW Counted(&deaths);
  {
    NiTSimpleList<NiRefPtr<Counted>> list;
    list.AddTail(a);
    list.AddTail(b);
    EXPECT_EQ(a->GetRefCount(), 1u);
    list.Remove(a);  // the second node's item moves into the first
    EXPECT_EQ(deaths, 1);
    // Moving the item between nodes must leave one reference: neither a second one nor none.
    EXPECT_EQ(b->GetRefCount(), 1u);
  }
  EXPECT_EQ(deaths, 2);
}

}  // namespace
