/*
 * Checks the reference counting of NiRefPtr with a test object that counts its destructions in a
 * caller's int. The count lives in the object and starts at 0, so the first NiRefPtr that takes a
 * raw pointer becomes its owner. The tests follow that count through copies, moves,
 * self-assignment, replacement and AssignNonNull, then compare references with raw pointers. A
 * wrong order of retain and release would show up as a wrong count or an early death.
 */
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
    // Moving hands over b's reference, and a has already let go, so the count is 1 and not 2.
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
  // The source pointer lives inside the object that this assignment destroys. The child must be
  // retained before the parent is released, or it would die together with it.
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
  // The temporary held a second reference for a moment; its end brings the count back to 1.
  EXPECT_EQ(first->GetRefCount(), 1u);
  target.AssignNonNull(NiRefPtr<Counted>(second));
  EXPECT_EQ(target.Get(), second);
  EXPECT_EQ(second->GetRefCount(), 1u);
  // Replacing the target released first, whose only owner it was.
  EXPECT_EQ(deaths, 1);
}

// References compare with references and raw pointers of the base or the
// derived class, const or not, on either side of the operator.
TEST(NiRefPtr, ComparesWithRelatedPointersEitherWayRound) {
  int deaths = 0;
  Counted* object = MAVO_NEW Counted(&deaths);
  Counted* other = MAVO_NEW Counted(&deaths);
  const NiRefPtr<Counted> holder = object;
  const NiRefPtr<NiRefCountedObject> base = object;
  const NiRefPtr<Counted> otherHolder = other;
  const Counted* constObject = object;
  NiRefCountedObject* baseObject = object;
  EXPECT_TRUE(base == object && object == base && holder == base && base == holder);
  EXPECT_TRUE(holder == constObject && constObject == holder && holder == baseObject && baseObject == holder);
  EXPECT_TRUE(base != other && other != base && otherHolder != base && base != otherHolder);
  EXPECT_TRUE(holder != nullptr && nullptr != holder && NiRefPtr<Counted>() == nullptr);
  EXPECT_EQ(holder, object);
  EXPECT_EQ(object, holder);
  EXPECT_NE(other, holder);
  // Only holder and base count; raw pointers and the comparisons themselves add no lasting
  // reference.
  EXPECT_EQ(object->GetRefCount(), 2u);
  EXPECT_EQ(deaths, 0);
}

}  // namespace
