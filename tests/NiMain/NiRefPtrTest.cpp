#include "NiMain/NiRefPtr.h"
#include "tests/NiMain/NiCountedTestObject.h"

#include <gtest/gtest.h>

namespace {

using Counted = NiCountedTestObject;

TEST(NiRefPtr, TheLastHolderDestroys) {
  int deaths = 0;
  Counted* object = MAVO_NEW Counted(&deaths);
  EXPECT_EQ(object->GetRefCount(), 0u);
  {
    NiRefPtr<Counted> a = object;
    NiRefPtr<Counted> b = a;
    EXPECT_EQ(object->GetRefCount(), 2u);
    a = nullptr;
    EXPECT_EQ(deaths, 0);
    NiRefPtr<Counted> c = std::move(b);
    EXPECT_EQ(object->GetRefCount(), 1u);
    const NiRefPtr<Counted>& same = c;
    c = same;  // self-assignment keeps the object
    EXPECT_EQ(object->GetRefCount(), 1u);
  }
  EXPECT_EQ(deaths, 1);
}

TEST(NiRefPtr, ReplacingAnOwnerByWhatItOwnsKeepsTheOwned) {
  int deaths = 0;
  NiRefPtr<Counted> holder = MAVO_NEW Counted(&deaths);
  holder->child = MAVO_NEW Counted(&deaths);
  holder = holder->child;  // the parent dies; the child must survive it
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(holder->GetRefCount(), 1u);
}

TEST(NiRefPtr, AssignNonNullIgnoresNullAndReleasesTheTemporary) {
  int deaths = 0;
  Counted* first = MAVO_NEW Counted(&deaths);
  Counted* second = MAVO_NEW Counted(&deaths);
  NiRefPtr<Counted> target = first;
  target.AssignNonNull(NiRefPtr<Counted>());
  EXPECT_EQ(target.Get(), first);
  target.AssignNonNull(NiRefPtr<Counted>(first));
  EXPECT_EQ(first->GetRefCount(), 1u);
  target.AssignNonNull(NiRefPtr<Counted>(second));
  EXPECT_EQ(target.Get(), second);
  EXPECT_EQ(second->GetRefCount(), 1u);
  EXPECT_EQ(deaths, 1);
}

}  // namespace
