// Intrusive lists: linking, unlinking, and iterators that survive the
// removal or move of the element they stand on.
#include "engine/Mem/mavolist.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// Exercises a list whose links live inside the elements: Holder carries the first, last and count
// record, Node carries its own link, and NodeKind tells the list template where to find both. The
// fixture starts each test with nodes 0 to 5 in list a and an empty list b. Values checks that
// both directions, the count and the back pointers agree whenever it reads a list. The walk tests
// change a list under a live iterator and check what it yields next, which relies on removal
// reaching the iterators registered in a shared chain.
struct Node;
struct Holder {
  MAVOListRecord<Node> record;
};
struct Node {
  int value = 0;
  MAVOListLink<Holder, Node> link;
};
struct NodeKind {
  using Owner = Holder;
  using Element = Node;
  static MAVOListRecord<Node>& Record(Holder* h) { return h->record; }
  static MAVOListLink<Holder, Node>& Link(Node* n) { return n->link; }
};
using List = MAVOList<NodeKind>;
using Iterator = MAVOListIterator<NodeKind>;

class ListTest : public ::testing::Test {
 protected:
  static constexpr int kNodes = 6;
  void SetUp() override {
    for (int i = 0; i < kNodes; ++i) {
      nodes[i].value = i;
      List::AddLast(&a, &nodes[i]);
    }
  }
  // The values of a list, walked forward and checked backward, and its count.
  static std::vector<int> Values(Holder* h) {
    std::vector<int> forward;
    for (Node* n = List::First(h); n != nullptr; n = List::Next(h, n)) forward.push_back(n->value);
    std::vector<int> backward;
    // Inserting at the front turns the backward walk into forward order, so a broken prev link
    // shows as a difference between the two vectors.
    for (Node* n = List::Last(h); n != nullptr; n = List::Prev(h, n)) backward.insert(backward.begin(), n->value);
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(List::Count(h), forward.size());
    // Follows the raw next links rather than List::Next, and requires each element to name this
    // holder as its list.
    for (Node* n = List::First(h); n != nullptr; n = n->link.next) EXPECT_EQ(n->link.list, h);
    return forward;
  }
  Holder a, b;
  Node nodes[kNodes];
};

TEST_F(ListTest, AddFirstAddLastAndCounts) {
  Node front{100, {}};
  List::AddFirst(&a, &front);
  EXPECT_EQ(Values(&a), (std::vector<int>{100, 0, 1, 2, 3, 4, 5}));
  // A null position stands for the outside of the list, so Next from it gives the first element
  // and Prev gives the last.
  EXPECT_EQ(List::Next(&a, nullptr), &front);
  EXPECT_EQ(List::Prev(&a, nullptr), &nodes[5]);
  EXPECT_EQ(List::ListOf(&front), &a);
}

TEST_F(ListTest, RemovingTheOnlyElementEmptiesTheRecord) {
  Node only{7, {}};
  List::AddLast(&b, &only);
  List::Remove(&only);
  EXPECT_EQ(b.record.first, nullptr);
  EXPECT_EQ(b.record.last, nullptr);
  EXPECT_EQ(b.record.count, 0u);
  // Removal must clear the element's own link as well as the record, since the second Remove below
  // recognises an unlinked element and leaves the count at 0.
  EXPECT_EQ(only.link.list, nullptr);
  EXPECT_EQ(only.link.prev, nullptr);
  EXPECT_EQ(only.link.next, nullptr);
  List::Remove(&only);  // in no list: nothing happens
  EXPECT_EQ(b.record.count, 0u);
}

TEST_F(ListTest, MoveToFrontAndBackChangeLists) {
  List::MoveToFront(&b, &nodes[3]);
  List::MoveToBack(&b, &nodes[0]);
  // Node 5 is already in a, so this move reorders within one list: 1 2 4 5 becomes 5 1 2 4.
  List::MoveToFront(&a, &nodes[5]);
  EXPECT_EQ(Values(&a), (std::vector<int>{5, 1, 2, 4}));
  EXPECT_EQ(Values(&b), (std::vector<int>{3, 0}));
}

// What a walk does to the list when it reaches a given element.
enum class Action {
  RemoveCurrent,
  RemoveSuccessor,
  RemovePredecessor,
  MoveCurrentAway,
  RemoveFirst,
  RemoveLast,
  AddBehind
};

// One walk over list a with a single change at one element. The yielded values show what the
// iterator visited, and the remaining values show that the list itself stayed consistent.
struct WalkCase {
  const char* name;
  bool forward;
  int at;  // the value at which the action happens
  Action action;
  std::vector<int> yielded;
  std::vector<int> left;  // what list a holds afterwards
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class ListWalkTest : public ListTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(ListWalkTest, IteratorMovesOffRemovedElements) {
  const WalkCase& c = GetParam();
  Node extra{9, {}};
  std::vector<int> yielded;
  {
    // The iterator lives in an inner scope so that it has left the live chain before FirstLive is
    // checked at the end.
    Iterator it(&a);
    for (Node* n = c.forward ? it.Next() : it.Prev(); n != nullptr; n = c.forward ? it.Next() : it.Prev()) {
      yielded.push_back(n->value);
      ASSERT_EQ(it.Current(), n);
      if (n->value != c.at) continue;
      switch (c.action) {
        case Action::RemoveCurrent:
          List::Remove(n);
          break;
        case Action::RemoveSuccessor:
          // Needs an element after the current one, so cases using this action must not stop at
          // the last node; the predecessor action likewise must not stop at the first.
          List::Remove(n->link.next);
          break;
        case Action::RemovePredecessor:
          List::Remove(n->link.prev);
          break;
        case Action::MoveCurrentAway:
          List::MoveToBack(&b, n);
          break;
        case Action::RemoveFirst:
          List::Remove(List::First(&a));
          break;
        case Action::RemoveLast:
          List::Remove(List::Last(&a));
          break;
        case Action::AddBehind:
          // When the walk stands on 5, the last element, the appended 9 is still reached, so the
          // successor must be looked up at the step and not earlier.
          List::AddLast(&a, &extra);
          break;
      }
      if (c.action == Action::RemoveCurrent || c.action == Action::MoveCurrentAway) {
        // The current element is gone from the list, so Current answers null, yet the next step
        // must continue from the gap without skipping or repeating a neighbour.
        EXPECT_EQ(it.Current(), nullptr);
      } else {
        EXPECT_EQ(it.Current(), n);
      }
    }
  }
  EXPECT_EQ(yielded, c.yielded);
  EXPECT_EQ(Values(&a), c.left);
  EXPECT_EQ(Iterator::FirstLive(), nullptr);
}

// In a backward walk the predecessor is the element still to come: removing it at 3 drops 2, which
// gives 5 4 3 1 0. The names become test name suffixes, so they must be unique and valid for
// GoogleTest.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListWalkTest,
    ::testing::Values(
        WalkCase{"RemoveFirstWhileOnIt", true, 0, Action::RemoveCurrent, {0, 1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
        WalkCase{"RemoveMiddleWhileOnIt", true, 2, Action::RemoveCurrent, {0, 1, 2, 3, 4, 5}, {0, 1, 3, 4, 5}},
        WalkCase{"RemoveLastWhileOnIt", true, 5, Action::RemoveCurrent, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4}},
        WalkCase{"RemoveNextBeforeStep", true, 2, Action::RemoveSuccessor, {0, 1, 2, 4, 5}, {0, 1, 2, 4, 5}},
        WalkCase{"RemoveAlreadyWalked", true, 2, Action::RemovePredecessor, {0, 1, 2, 3, 4, 5}, {0, 2, 3, 4, 5}},
        WalkCase{"MoveCurrentToOtherList", true, 2, Action::MoveCurrentAway, {0, 1, 2, 3, 4, 5}, {0, 1, 3, 4, 5}},
        WalkCase{"MoveFirstToOtherList", true, 0, Action::MoveCurrentAway, {0, 1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
        WalkCase{"RemoveLastAhead", true, 1, Action::RemoveLast, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
        WalkCase{"AppendDuringWalkIsReached", true, 5, Action::AddBehind, {0, 1, 2, 3, 4, 5, 9}, {0, 1, 2, 3, 4, 5, 9}},
        WalkCase{"BackwardRemoveWhileOnIt", false, 3, Action::RemoveCurrent, {5, 4, 3, 2, 1, 0}, {0, 1, 2, 4, 5}},
        WalkCase{"BackwardRemoveLastWhileOnIt", false, 5, Action::RemoveCurrent, {5, 4, 3, 2, 1, 0}, {0, 1, 2, 3, 4}},
        WalkCase{"BackwardRemoveAhead", false, 3, Action::RemovePredecessor, {5, 4, 3, 1, 0}, {0, 1, 3, 4, 5}},
        WalkCase{"BackwardRemoveFirstAhead", false, 4, Action::RemoveFirst, {5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}},
        WalkCase{"BackwardMoveCurrentAway", false, 0, Action::MoveCurrentAway, {5, 4, 3, 2, 1, 0}, {1, 2, 3, 4, 5}}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

TEST_F(ListTest, RemovingEveryElementDuringAWalkYieldsEachOnce) {
  std::vector<int> yielded;
  Iterator it(&a);
  // Each removal takes away the element the iterator stands on, so every step after the first
  // starts from a gap at the front of the list.
  while (Node* n = it.Next()) {
    yielded.push_back(n->value);
    List::Remove(n);
  }
  EXPECT_EQ(yielded, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Values(&a), std::vector<int>{});
  EXPECT_EQ(it.Next(), nullptr);
}

TEST_F(ListTest, StepAfterCurrentRemovedGoesBothWays) {
  Iterator it(&a);
  it.Next();
  it.Next();
  it.Next();  // on 2
  List::Remove(&nodes[2]);
  // With 2 removed the iterator stands between 1 and 3. Prev lands on 1, and Next from there gives
  // 3 because 2 is no longer linked.
  EXPECT_EQ(it.Prev(), &nodes[1]);
  EXPECT_EQ(it.Next(), &nodes[3]);
}

TEST_F(ListTest, EveryIteratorStandingOnAnElementIsMovedOthersAreNot) {
  for (int i = 0; i < 3; ++i) List::MoveToBack(&b, &nodes[i]);  // a: 3 4 5, b: 0 1 2
  // Construction order matters here: the chain runs onA1, onB, onA2, and the last two checks
  // expect onA1 at its head and onA2 at its tail.
  Iterator onA1(&a), onB(&b), onA2(&a);
  onA1.Next();  // 3
  onA2.Next();  // 3
  onB.Next();   // 0
  {
    // An iterator in the middle of the chain leaves it cleanly.
    Iterator inner(&b);
    inner.Next();
  }
  // Two iterators stand on node 3, so the removal must go through the whole chain and not stop at
  // the first match; onB stands on another element and keeps it.
  List::Remove(&nodes[3]);
  EXPECT_EQ(onA1.Current(), nullptr);
  EXPECT_EQ(onA2.Current(), nullptr);
  EXPECT_EQ(onB.Current(), &nodes[0]);
  EXPECT_EQ(onA1.Next(), &nodes[4]);
  EXPECT_EQ(onA2.Next(), &nodes[4]);
  EXPECT_EQ(onB.Next(), &nodes[1]);
  EXPECT_EQ(Iterator::FirstLive(), &onA1);
  EXPECT_EQ(Iterator::LastLive(), &onA2);
}

}  // namespace
