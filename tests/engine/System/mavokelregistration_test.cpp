// The class registry: ids, the class tree, is-a bitsets, instance lists and
// the instance iterator, the finders, attachments and the type-id counter.
#include "engine/System/mavokelregistrationmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/System/mavotreeprefix.h"
#include "engine/System/mavouserdata.h"
#include "kel_test_support.h"

namespace {

using keltest::Join;
using keltest::TestRegistry;

// Lists the direct members of one list and goes no deeper, so checking a class tree takes one call
// per level. The registry and each registration can both be passed, since both serve as
// registration lists.
std::vector<std::string> Names(CMAVOKelRegistrationList* list) {
  std::vector<std::string> names;
  for (CMAVOKelRegistration* r = list->First(); r != nullptr; r = list->Next(r)) names.push_back(r->GetName());
  return names;
}

// A (top), B and C derived from A, D derived from B; E derived from C is
// added for the deeper cases.
class RegistryTest : public ::testing::Test {
 protected:
  // Parents must stand before the classes derived from them: Add looks the parent up by name, and
  // a name not yet registered gives id 0, the same as no parent. The order also fixes the ids, A =
  // 1 to E = 5, which the tests use as plain numbers.
  RegistryTest() : classes({{"A", nullptr}, {"B", "A"}, {"C", "A"}, {"D", "B"}, {"E", "C"}}) {}

  // The object hangs under holder and in the instance list of its class. Tests need not delete it;
  // holder does so at the end.
  CMAVOKel* Make(const char* className, const char* name) {
    CMAVOKel* object = new CMAVOKel(&holder, classes.Reg(className));
    object->name = CMAVOString(name);
    return object;
  }

  // Walks the instances from the given class and returns their names in the order met, joined by
  // spaces; no instances give an empty string.
  std::string Iterate(const char* className, int withSubclasses) {
    CMAVOKelInstanceIterator it(classes.Reg(className), withSubclasses);
    std::vector<std::string> seen;
    while (CMAVOKel* o = it.Next()) seen.push_back(o->name.c_str());
    EXPECT_EQ(it.Next(), nullptr) << "an ended walk stays ended";
    return Join(seen);
  }

  TestRegistry classes;
  // Declared after classes, so it is destroyed first and its objects go while their registrations
  // still exist.
  CMAVOKelSystem holder;
};

TEST_F(RegistryTest, IdsFollowRegistrationOrderAndTheTreeIsBuilt) {
  CMAVOKelRegistrationManager& registry = classes.registry;
  EXPECT_EQ(registry.GetClassCount(), 5u);
  const char* order[] = {"A", "B", "C", "D", "E"};
  for (u32 id = 1; id <= 5; ++id) {
    // An ASSERT, because the next lines dereference the registration.
    ASSERT_NE(registry.GetRegistration(id), nullptr);
    EXPECT_STREQ(registry.GetRegistration(id)->GetName(), order[id - 1]);
    EXPECT_EQ(registry.GetRegistration(id)->GetClassId(), id);
  }
  // Class ids start at 1, so 0 and the first id past the last class both yield null.
  EXPECT_EQ(registry.GetRegistration(0), nullptr);
  EXPECT_EQ(registry.GetRegistration(6), nullptr);

  // Derived classes stand in reverse registration order; only the top class
  // stays in the registry's own list.
  EXPECT_EQ(Names(&registry), std::vector<std::string>{"A"});
  EXPECT_EQ(Names(classes.Reg("A")), (std::vector<std::string>{"C", "B"}));
  EXPECT_EQ(Names(classes.Reg("B")), std::vector<std::string>{"D"});
  EXPECT_EQ(Names(classes.Reg("D")), std::vector<std::string>{});
  EXPECT_EQ(classes.Reg("D")->GetParentClassId(), classes.Id("B"));
  EXPECT_TRUE(classes.Reg("D")->IsRegistration());
  // This difference ends a climb through GetList: a class's holding list is another registration
  // until the registry itself is reached.
  EXPECT_FALSE(registry.IsRegistration());

  // Finalising again changes nothing.
  registry.Finalise();
  EXPECT_EQ(Names(classes.Reg("A")), (std::vector<std::string>{"C", "B"}));
}

TEST_F(RegistryTest, IsABitsHoldTheClassAndItsAncestors) {
  struct Case {
    const char* name;
    std::vector<u32> set;
  };
  // The ids of the parent chain: D is 4, its parent B is 2 and B's parent A is 1, which gives {1,
  // 2, 4}.
  const Case cases[] = {{"A", {1}}, {"B", {1, 2}}, {"C", {1, 3}}, {"D", {1, 2, 4}}, {"E", {1, 3, 5}}};
  for (const Case& c : cases) {
    CMAVOKelRegistration* r = classes.Reg(c.name);
    // Starts at 0 to check that the id of no class is not set for any of them.
    for (u32 id = 0; id <= 5; ++id) {
      const bool expected = std::find(c.set.begin(), c.set.end(), id) != c.set.end();
      EXPECT_EQ(r->IsA(id), expected) << c.name << " is-a " << id;
    }
  }
  CMAVOKel* d = Make("D", "d");
  EXPECT_TRUE(d->IsA(classes.Id("B")));
  EXPECT_FALSE(d->IsA(classes.Id("C")));
  EXPECT_EQ(d->GetClassId(), classes.Id("D"));
  EXPECT_STREQ(d->GetClassName(), "D");
}

// Worked through: 6 classes give (7 >> 3) + 1 = 1, 7 give (8 >> 3) + 1 = 2 and 15 give (16 >> 3) +
// 1 = 3. The counts 6 and 7 lie on either side of a step.
TEST(RegistrySizeTest, BitsetLengthFollowsTheClassCount) {
  // ((N + 1) >> 3) + 1 bytes: 6 classes fit one byte, 7 need two.
  for (const auto& [count, bytes] : std::vector<std::pair<int, u32>>{{6, 1}, {7, 2}, {15, 3}}) {
    std::vector<TestRegistry::ClassSpec> specs;
    static const char* const kNames[] = {"c1", "c2",  "c3",  "c4",  "c5",  "c6",  "c7", "c8",
                                         "c9", "c10", "c11", "c12", "c13", "c14", "c15"};
    // Each class names the one before it as its parent, which is already registered when Add looks
    // it up.
    for (int i = 0; i < count; ++i) specs.push_back({kNames[i], i == 0 ? nullptr : kNames[i - 1]});
    TestRegistry classes(specs);
    CMAVOKelRegistration* last = classes.Reg(kNames[count - 1]);
    EXPECT_EQ(MAVOBlockSize(last->GetIsABits()), bytes) << count << " classes";
    // A chain: the last class is-a every class.
    for (int id = 1; id <= count; ++id) EXPECT_TRUE(last->IsA(static_cast<u32>(id)));
  }
}

TEST_F(RegistryTest, InstanceIteratorOrder) {
  // Created out of class order on purpose: each class lists its own
  // instances in creation order.
  Make("D", "d1");
  Make("A", "a1");
  Make("C", "c1");
  Make("B", "b1");
  Make("A", "a2");
  Make("E", "e1");
  Make("B", "b2");
  struct Case {
    const char* start;
    int withSubclasses;
    const char* order;
  };
  const Case cases[] = {
      // The class, then the classes below depth first, each before its own
      // derived classes, siblings in class-tree order (C before B).
      {"A", 1, "a1 a2 c1 e1 b1 b2 d1"},
      {"A", 0, "a1 a2"},
      {"B", 1, "b1 b2 d1"},
      // A class without derived classes never strays to its siblings' instances.
      {"D", 1, "d1"},
      {"E", 1, "e1"},
      {"C", 1, "c1 e1"},
      {"B", 0, "b1 b2"},
  };
  for (const Case& c : cases) EXPECT_EQ(Iterate(c.start, c.withSubclasses), c.order) << c.start;
}

// From A the walk passes A and C, both empty, finds e1 under E, then climbs back to B, also empty,
// and finds d1 under D. An empty class must not end the walk while classes below the start remain.
TEST_F(RegistryTest, IteratorSkipsEmptyClassesAndStopsWithoutSubclasses) {
  Make("D", "d1");
  Make("E", "e1");
  // No instance of A or B itself.
  EXPECT_EQ(Iterate("A", 1), "e1 d1");
  EXPECT_EQ(Iterate("A", 0), "");
  EXPECT_EQ(Iterate("B", 0), "");
  EXPECT_EQ(Iterate("B", 1), "d1");

  CMAVOKelInstanceIterator it(classes.Reg("A"), 1);
  EXPECT_STREQ(it.Next()->name.c_str(), "e1");
  // Without the reset the next call would give d1; after it the walk begins again at the start
  // class.
  it.Reset();
  EXPECT_STREQ(it.Next()->name.c_str(), "e1");
  EXPECT_STREQ(it.Next()->name.c_str(), "d1");
}

TEST_F(RegistryTest, IteratorToleratesDeletingOtherObjects) {
  CMAVOKel* a1 = Make("A", "a1");
  CMAVOKel* b1 = Make("B", "b1");
  Make("B", "b2");
  CMAVOKel* c1 = Make("C", "c1");
  CMAVOKelInstanceIterator it(classes.Reg("A"), 1);
  std::vector<std::string> seen;
  while (CMAVOKel* o = it.Next()) {
    seen.push_back(o->name.c_str());
    // Both objects go while a1 is current and before the walk reaches them. c1 would have come
    // next, and b1 is the first of its class, so C is now empty and B begins with b2.
    if (o == a1) {
      delete c1;
      delete b1;
    }
  }
  EXPECT_EQ(Join(seen), "a1 b2");
}

TEST_F(RegistryTest, FindersFollowIteratorOrder) {
  CMAVOKelRegistrationManager& registry = classes.registry;
  const u32 a = classes.Id("A");
  const u32 b = classes.Id("B");
  CMAVOKel* c1 = Make("C", "same");
  CMAVOKel* b1 = Make("B", "same");
  CMAVOKel* b2 = Make("B", "b2");
  b1->id = 5;
  b2->id = 5;

  // Both c1 and b1 bear this name; C stands before B below A, so c1 is met first. Without
  // subclasses only A's own instances count, and there are none.
  EXPECT_EQ(registry.FindByName(CMAVOString("same"), a, 1), c1);
  EXPECT_EQ(registry.FindByName(CMAVOString("same"), a, 0), nullptr);
  EXPECT_EQ(registry.FindByName(CMAVOString("same"), b, 0), b1);
  // An empty name finds nothing, not even objects without a name.
  new CMAVOKel(&holder, classes.Reg("B"));
  EXPECT_EQ(registry.FindByName(CMAVOString(), b, 1), nullptr);
  EXPECT_EQ(registry.FindByName(CMAVOString(""), b, 1), nullptr);

  // b1 and b2 share id 5, and b1 was created first.
  EXPECT_EQ(registry.FindById(5, a, 1), b1);
  EXPECT_EQ(registry.FindById(6, a, 1), nullptr);
  EXPECT_EQ(registry.FindFirst(b, 1), b1);
  EXPECT_EQ(registry.FindFirst(a, 0), nullptr);

  // Moving an instance to the front makes it the one found first.
  classes.Reg("B")->MoveInstanceToFront(b2);
  EXPECT_EQ(registry.FindFirst(b, 0), b2);
  EXPECT_EQ(registry.FindById(5, b, 0), b2);
  // The unnamed object made above is also in B's list, so the order becomes b1, the unnamed one,
  // b2.
  classes.Reg("B")->MoveInstanceToBack(b2);
  EXPECT_EQ(registry.FindFirst(b, 0), b1);
  EXPECT_EQ(classes.Reg("B")->LastInstance(), b2);
}

TEST_F(RegistryTest, CountInstancesCountsEveryClassOnce) {
  Make("A", "a");
  Make("B", "b");
  Make("D", "d1");
  Make("D", "d2");
  Make("E", "e");
  CMAVOKelRegistrationManager& registry = classes.registry;
  struct Case {
    const char* name;
    int withSubclasses;
    u32 count;
  };
  // A with subclasses counts a, b, d1, d2 and e, which makes 5; B counts b, d1 and d2.
  const Case cases[] = {{"A", 1, 5}, {"A", 0, 1}, {"B", 1, 3}, {"C", 1, 1}, {"C", 0, 0}, {"D", 1, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(registry.CountInstances(classes.Id(c.name), c.withSubclasses), c.count) << c.name;
  }
  // An id that belongs to no class counts as zero instances.
  EXPECT_EQ(registry.CountInstances(99, 1), 0u);
  // Runs the dump over a filled registry; its output is not compared.
  registry.DumpAll();
}

TEST_F(RegistryTest, DeletingAnObjectLeavesItsClassList) {
  CMAVOKel* b1 = Make("B", "b1");
  CMAVOKel* b2 = Make("B", "b2");
  CMAVOKelRegistration* r = classes.Reg("B");
  EXPECT_EQ(r->InstanceCount(), 2u);
  EXPECT_EQ(r->FirstInstance(), b1);
  EXPECT_EQ(r->NextInstance(b1), b2);
  // Null as the starting point gives the last instance, so a backward walk can begin there.
  EXPECT_EQ(r->PrevInstance(nullptr), b2);
  delete b1;
  EXPECT_EQ(r->InstanceCount(), 1u);
  EXPECT_EQ(r->FirstInstance(), b2);
  EXPECT_EQ(b2->GetRegistration(), r);
}

TEST_F(RegistryTest, RegistrationDumpLines) {
  char line[kMAVODumpLineSize];
  // A is alone at the top; B is last among A's derived classes (C, B).
  EXPECT_STREQ(classes.Reg("A")->FormatDumpLine(line, sizeof line, 0), "\\--A:1\n");
  // The last argument is the depth, one five-character segment for each class above. A has no next
  // sibling, so its segment is blank; C is followed by B, so its connector starts with a bar. The
  // number after the colon is the class id.
  EXPECT_STREQ(classes.Reg("C")->FormatDumpLine(line, sizeof line, 1), "     |--C:3\n");
  EXPECT_STREQ(classes.Reg("D")->FormatDumpLine(line, sizeof line, 2), "          \\--D:4\n");
  MAVOTreePrefix prefix(line, sizeof line);
  // The prefix writes into the same line buffer, replacing the dump text. Both segments carry a
  // bar here, though A's was blank in the dump line of C.
  classes.Reg("C")->AddHoldingSegments(prefix);
  EXPECT_STREQ(line, "|    |    ");
}

// ---- Attachments -----------------------------------------------------------

class CountingData : public CMAVOUserData {
 public:
  // Counts live attachments through a counter owned by the test, which must outlive the
  // registration that deletes them.
  CountingData(CMAVOKelRegistration* r, u32 type, int* alive) : CMAVOUserData(r, type), m_alive(alive) { ++*m_alive; }
  ~CountingData() override { --*m_alive; }

 private:
  int* m_alive;
};

TEST(UserDataTest, FoundByTypeAndDeletedWithTheRegistration) {
  int alive = 0;
  {
    TestRegistry classes({{"A", nullptr}, {"B", "A"}});
    CMAVOKelRegistration* a = classes.Reg("A");
    CountingData* first = new CountingData(a, 7, &alive);
    CountingData* second = new CountingData(a, 8, &alive);
    CountingData* third = new CountingData(a, 7, &alive);
    // With two attachments of type 7 the one attached first is found; once it is deleted below,
    // the same search finds third.
    EXPECT_EQ(a->FindUserData(7), first);
    EXPECT_EQ(a->FindUserData(8), second);
    EXPECT_EQ(a->FindUserData(9), nullptr);
    // The search stays with the one registration: B derives from A but does not see A's
    // attachments.
    EXPECT_EQ(classes.Reg("B")->FindUserData(7), nullptr);
    EXPECT_EQ(a->FirstUserData(), first);
    EXPECT_EQ(a->NextUserData(first), second);
    EXPECT_EQ(a->PrevUserData(nullptr), third);
    delete first;
    EXPECT_EQ(a->FindUserData(7), third);
    EXPECT_EQ(third->GetRegistration(), a);
    EXPECT_EQ(alive, 2);
  }
  // Leaving the block destroyed the registry and with it the two attachments still alive.
  EXPECT_EQ(alive, 0);
}

TEST(RegistryLifetimeTest, DestroyingTheRegistryDeletesItsRecordsAndInstances) {
  bool gone = false;
  struct Watched : CMAVOKel {
    Watched(CMAVOKelChildList* p, CMAVOKelRegistration* r, bool* flag) : CMAVOKel(p, r), m_flag(flag) {}
    ~Watched() override { *m_flag = true; }
    bool* m_flag;
  };
  // Declared outside the block so that it outlives the registry, the reverse of the fixture's
  // order. The object must then be deleted from the registry's side.
  CMAVOKelSystem holder;
  {
    TestRegistry classes({{"A", nullptr}, {"B", "A"}});
    new Watched(&holder, classes.Reg("B"), &gone);
    EXPECT_EQ(holder.Count(), 1u);
  }
  EXPECT_TRUE(gone);
  // The deleted object has also left its parent's list, so holder's destructor does not meet it
  // again.
  EXPECT_EQ(holder.Count(), 0u);
}

TEST(TypeIdTest, TypeIdsCountApartFromClassIds) {
  // The counter is static and other tests may have drawn from it, so only differences from this
  // value are checked.
  const u32 before = CMAVOKelRegistrationManager::NewTypeId();
  TestRegistry classes({{"A", nullptr}, {"B", "A"}, {"C", "B"}});
  EXPECT_EQ(CMAVOKelRegistrationManager::NewTypeId(), before + 1);
  // The three classes took ids 1 to 3. Neither registering them nor asking for the next class id
  // moves the type-id counter, as the draws before and after show.
  EXPECT_EQ(classes.registry.NextClassId(), 4u);
  EXPECT_EQ(CMAVOKelRegistrationManager::NewTypeId(), before + 2);
  // The state values are drawn once and then stay.
  const u32 a = CMAVOKel::StateIdA();
  const u32 b = CMAVOKel::StateIdB();
  EXPECT_NE(a, b);
  EXPECT_EQ(CMAVOKel::StateIdA(), a);
  EXPECT_EQ(CMAVOKel::StateIdB(), b);
}

}  // namespace
