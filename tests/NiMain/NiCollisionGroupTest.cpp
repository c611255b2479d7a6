// Collision groups: which pairs a group tests, member removal, the world
// caches and volumes it asks for; then whole questions through a group with
// triangle shapes: the moving-triangle contact, a callback that stops the
// pair, the pairs of modes, a triangle node answering with the members
// exchanged, and a geometry that joined after its member was added.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "NiMain/NiCollisionGroup.h"
#include "NiMain/NiCollisionRegistration.h"
#include "tests/NiMain/NiTriangleTestObjects.h"

namespace {

constexpr u32 kGroupNone = NiAVObject::PROPAGATE_NONE;
constexpr u32 kGroupTri = NiAVObject::USE_TRIANGLES;
constexpr u32 kGroupObb = NiAVObject::USE_OBBS;

std::vector<std::string> g_kCalls;

// A member that logs what the group asks of it.
class LoggingMember : public NiAVObject {
 public:
  LoggingMember(const std::string& kName, u32 uiMode) : m_kName(kName) { SetCollisionPropagation(uiMode); }
  NiObject* NewClone() override { return nullptr; }
  void CreateWorldVertices() override { g_kCalls.push_back("vertices " + m_kName); }
  void UpdateWorldCollisionVolume() override { g_kCalls.push_back("volume " + m_kName); }
  int TestCollisions(f32, NiCollisionMember* pkFirst, NiCollisionMember* pkSecond) override {
    g_kCalls.push_back(Name(pkFirst) + "-" + Name(pkSecond));
    return 1;  // ignored by the group
  }
  static std::string Name(const NiCollisionMember* pkRecord) {
    return static_cast<LoggingMember*>(pkRecord->m_pkObject)->m_kName;
  }
  std::string m_kName;
};

class NiCollisionGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NiRegisterTriangleTestClasses();
    NiRegisterCollisionClasses();
    g_kCalls.clear();
  }
  NiCollisionHooksGuard m_kCollisionGuard{NiGetTriBasedGeomHooks()};

  // The members named, made once each.
  LoggingMember* Get(const std::string& kName, u32 uiMode = kGroupTri) {
    NiRefPtr<LoggingMember>& spMember = m_kMembers[kName];
    if (spMember == nullptr) spMember = MAVO_NEW LoggingMember(kName, uiMode);
    return spMember;
  }
  static std::vector<std::string> Names(const NiCollisionGroup& kGroup, NiCollisionGroup::List eList) {
    std::vector<std::string> kNames;
    const NiTArray<NiCollisionMember*>& kList = kGroup.GetList(eList);
    for (u32 i = 0; i < kList.GetSize(); ++i) kNames.push_back(LoggingMember::Name(kList.GetAt(i)));
    return kNames;
  }

  std::map<std::string, NiRefPtr<LoggingMember>> m_kMembers;
};

TEST_F(NiCollisionGroupTest, PairsTestedByTheGroup) {
  struct Case {
    const char* m_pcName;
    std::vector<std::string> m_kColliders;
    std::vector<std::string> m_kCollidees;
    std::vector<std::string> m_kPairs;
  };
  // Members whose name ends in 4 have stored mode 4.
  const Case kCases[] = {
      {"colliders against later colliders, then collidees",
       {"x", "y", "z"},
       {"p", "q"},
       {"x-y", "x-z", "x-p", "x-q", "y-z", "y-p", "y-q", "z-p", "z-q"}},
      {"mode 4 takes part in nothing", {"x", "y4", "z"}, {"p", "q4"}, {"x-z", "x-p", "z-p"}},
      {"one collider alone", {"x"}, {}, {}},
      {"collidees alone", {}, {"p", "q"}, {}},
      {"an object added twice", {"x", "x"}, {"p"}, {"x-x", "x-p", "x-p"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.m_pcName);
    NiCollisionGroup kGroup;
    auto member = [&](const std::string& kName) { return Get(kName, kName.back() == '4' ? 4 : kGroupTri); };
    for (const std::string& kName : c.m_kColliders) kGroup.AddCollider(member(kName), -1, 1);
    for (const std::string& kName : c.m_kCollidees) kGroup.AddCollidee(member(kName), -1, 1);
    g_kCalls.clear();
    kGroup.TestCollisions(1.0f);
    EXPECT_EQ(g_kCalls, c.m_kPairs);
  }
}

TEST_F(NiCollisionGroupTest, MembersRecordsAndWhatJoiningAsks) {
  NiCollisionGroup kGroup;
  kGroup.AddCollider(Get("a"), 16, 512);
  kGroup.AddCollidee(Get("p"), -1, 1);
  EXPECT_EQ(g_kCalls, (std::vector<std::string>{"vertices a", "vertices p"}));
  const NiCollisionMember* pkRecord = kGroup.GetList(NiCollisionGroup::COLLIDERS).GetAt(0);
  EXPECT_EQ(pkRecord->m_bInSelfTest, 0u);
  EXPECT_EQ(pkRecord->m_uiBoundResult, 2u);
  EXPECT_EQ(pkRecord->m_pkMember, Get("a"));
  EXPECT_EQ(pkRecord->m_pkObject, Get("a"));
  EXPECT_EQ(pkRecord->ObbDepthLimit, 16);
  EXPECT_EQ(pkRecord->ObbSplitThreshold, 512u);

  // Volumes are brought up to date for the colliders only.
  kGroup.AddCollider(Get("b"), -1, 1);
  g_kCalls.clear();
  kGroup.UpdateWorldCollisionVolumes();
  EXPECT_EQ(g_kCalls, (std::vector<std::string>{"volume a", "volume b"}));
}

TEST_F(NiCollisionGroupTest, RemovingMembers) {
  NiCollisionGroup kGroup;
  for (const char* pcName : {"a", "b", "a", "c"}) kGroup.AddCollider(Get(pcName), -1, 1);
  kGroup.AddCollidee(Get("a"), -1, 1);
  const auto kColliders = NiCollisionGroup::COLLIDERS;

  // The first record goes; the last takes its place; the other list keeps
  // its record of the same object.
  kGroup.RemoveMember(kColliders, Get("a"));
  EXPECT_EQ(Names(kGroup, kColliders), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(Names(kGroup, NiCollisionGroup::COLLIDEES), (std::vector<std::string>{"a"}));
  kGroup.RemoveMember(kColliders, Get("absent"));
  EXPECT_EQ(Names(kGroup, kColliders), (std::vector<std::string>{"c", "b", "a"}));
  kGroup.RemoveMember(kColliders, Get("a"));
  EXPECT_EQ(Names(kGroup, kColliders), (std::vector<std::string>{"c", "b"}));

  const u32 uiCapacity = kGroup.GetList(kColliders).GetAllocatedSize();
  kGroup.RemoveAll();
  EXPECT_EQ(kGroup.GetList(kColliders).GetSize(), 0u);
  EXPECT_EQ(kGroup.GetList(NiCollisionGroup::COLLIDEES).GetSize(), 0u);
  EXPECT_EQ(kGroup.GetList(kColliders).GetAllocatedSize(), uiCapacity);
  g_kCalls.clear();
  kGroup.TestCollisions(1.0f);
  EXPECT_TRUE(g_kCalls.empty());
}

// Whole questions with triangle shapes.

// The floor: the right triangle with legs of 4 in z = 0 (twice when
// bTwice, the second copy wound the other way).
NiTriShape* MakeFloor(u32 uiMode, bool bTwice = false) {
  const std::vector<NiPoint3> kPoints = {NiPoint3(0, 0, 0), NiPoint3(4, 0, 0), NiPoint3(0, 4, 0)};
  std::vector<u16> kList = {0, 1, 2};
  if (bTwice) kList.insert(kList.end(), {0, 2, 1});
  NiTriShape* pkShape = MAVO_NEW NiTriShape(3, NiTrackedCopy(kPoints), nullptr, nullptr, nullptr, u16(kList.size() / 3),
                                            NiTrackedCopy(kList));
  pkShape->SetCollisionPropagation(uiMode);
  pkShape->SetCollisionCallback(NiListenToContact);
  return pkShape;
}

// A smaller level triangle at height 2 coming down at 1 per unit of time:
// it lands on the floor at time 2.
NiTriShape* MakeFalling(u32 uiMode) {
  const std::vector<NiPoint3> kPoints = {NiPoint3(1, 1, 2), NiPoint3(3, 1, 2), NiPoint3(1, 3, 2)};
  NiTriShape* pkShape = MAVO_NEW NiTriShape(3, NiTrackedCopy(kPoints), nullptr, nullptr, nullptr, 1,
                                            NiTrackedCopy(std::vector<u16>{0, 1, 2}));
  pkShape->SetCollisionPropagation(uiMode);
  pkShape->SetCollisionCallback(NiListenToContact);
  pkShape->SetVelocity(NiPoint3(0, 0, -1));
  return pkShape;
}

class NiCollisionGroupQuestionTest : public NiCollisionGroupTest {
 protected:
  void SetUp() override {
    NiCollisionGroupTest::SetUp();
    m_kHeard.clear();
    NiFirstContactAnswer() = 0;
  }
  // Both objects placed, then put into the group: the first as a
  // collider, the second as a collidee.
  static void Place(NiCollisionGroup& kGroup, NiAVObject* pkCollider, NiAVObject* pkCollidee) {
    pkCollider->Update(0.0f);
    pkCollidee->Update(0.0f);
    kGroup.AddCollider(pkCollider, -1, 1);
    kGroup.AddCollidee(pkCollidee, -1, 1);
  }

  std::vector<NiHeardContact>& m_kHeard = NiHeardContacts();
};

TEST_F(NiCollisionGroupQuestionTest, TriangleShapesMovingIntoEachOther) {
  NiRefPtr<NiTriShape> spFalling = MakeFalling(kGroupTri);
  NiRefPtr<NiTriShape> spFloor = MakeFloor(kGroupTri);
  NiCollisionGroup kGroup;
  Place(kGroup, spFalling, spFloor);

  kGroup.TestCollisions(1.0f);
  EXPECT_TRUE(m_kHeard.empty());
  kGroup.TestCollisions(4.0f);
  ASSERT_EQ(m_kHeard.size(), 2u);
  const NiHeardContact& kHeard = m_kHeard[0];
  EXPECT_EQ(kHeard.m_pkSelf, spFalling);
  EXPECT_EQ(kHeard.m_pkOther, spFloor);
  EXPECT_EQ(kHeard.m_pkPart0, spFalling);
  EXPECT_EQ(kHeard.m_pkPart1, spFloor);
  // The floor's long edge meets the falling triangle's corner (3, 1).
  EXPECT_EQ(kHeard.m_fTime, 2.0f);
  EXPECT_EQ(kHeard.m_kPoint, NiPoint3(3, 1, 0));
  EXPECT_EQ(kHeard.m_kNormal0, NiPoint3(0, 0, 1));
  EXPECT_EQ(kHeard.m_kNormal1, NiPoint3(0, 0, 1));
  EXPECT_EQ(m_kHeard[1].m_pkSelf, spFloor);
}

TEST_F(NiCollisionGroupQuestionTest, ACallbackAnsweringOneStopsThePair) {
  // The floor holds two triangles in one place: two contacts, unless the
  // first callback asks to stop.
  for (int iAnswer : {0, 1}) {
    SCOPED_TRACE(iAnswer);
    m_kHeard.clear();
    NiFirstContactAnswer() = iAnswer;
    NiRefPtr<NiTriShape> spFalling = MakeFalling(kGroupTri);
    NiRefPtr<NiTriShape> spFloor = MakeFloor(kGroupTri, true);
    spFloor->SetCollisionCallback(nullptr);
    NiCollisionGroup kGroup;
    Place(kGroup, spFalling, spFloor);
    kGroup.TestCollisions(4.0f);
    EXPECT_EQ(m_kHeard.size(), iAnswer == 1 ? 1u : 2u);
  }
}

TEST_F(NiCollisionGroupQuestionTest, PairsOfModes) {
  enum Expect { NOTHING, TRIANGLES, SPHERES };
  struct Case {
    u32 m_uiFalling, m_uiFloor;
    Expect m_eExpect;
  };
  const Case kCases[] = {
      {kGroupTri, kGroupTri, TRIANGLES}, {kGroupTri, kGroupObb, NOTHING},   {kGroupObb, kGroupTri, NOTHING},
      {kGroupTri, kGroupNone, NOTHING},  {kGroupNone, kGroupNone, SPHERES}, {kGroupNone, kGroupObb, SPHERES},
      {kGroupObb, kGroupNone, SPHERES},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.m_uiFalling << " against " << c.m_uiFloor);
    m_kHeard.clear();
    NiRefPtr<NiTriShape> spFalling = MakeFalling(c.m_uiFalling);
    NiRefPtr<NiTriShape> spFloor = MakeFloor(c.m_uiFloor);
    NiCollisionGroup kGroup;
    Place(kGroup, spFalling, spFloor);
    kGroup.TestCollisions(4.0f);
    if (c.m_eExpect == NOTHING) {
      EXPECT_TRUE(m_kHeard.empty());
      continue;
    }
    ASSERT_EQ(m_kHeard.size(), 2u);
    // The spheres touch before the triangles do.
    if (c.m_eExpect == TRIANGLES) {
      EXPECT_EQ(m_kHeard[0].m_fTime, 2.0f);
    } else {
      EXPECT_LT(m_kHeard[0].m_fTime, 2.0f);
    }
  }
}

// A node with USE_TRIANGLES is handed the question with the members
// exchanged, so its member's callback hears itself as the self member and
// its child shape as the first tested object.
TEST_F(NiCollisionGroupQuestionTest, TriangleNodeAnswersWithTheMembersExchanged) {
  NiRefPtr<NiTriShape> spFalling = MakeFalling(kGroupTri);
  NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
  spNode->SetCollisionPropagation(kGroupTri);
  spNode->SetCollisionCallback(NiListenToContact);
  NiTriShape* pkFloor = MakeFloor(kGroupTri);
  pkFloor->SetCollisionCallback(nullptr);
  spNode->AddChild(pkFloor);
  NiCollisionGroup kGroup;
  Place(kGroup, spFalling, spNode);
  kGroup.TestCollisions(4.0f);
  ASSERT_EQ(m_kHeard.size(), 2u);
  EXPECT_EQ(m_kHeard[0].m_pkSelf, spNode);
  EXPECT_EQ(m_kHeard[0].m_pkOther, spFalling);
  EXPECT_EQ(m_kHeard[0].m_pkPart0, pkFloor);
  EXPECT_EQ(m_kHeard[0].m_pkPart1, spFalling);
  EXPECT_EQ(m_kHeard[0].m_fTime, 2.0f);
  EXPECT_EQ(m_kHeard[1].m_pkSelf, spFalling);
}

// A shape attached below a member after it joined the group has no world
// vertex cache yet; the question makes one before reading its triangles.
TEST_F(NiCollisionGroupQuestionTest, GeometryThatJoinedLaterGetsItsCache) {
  NiRefPtr<NiTriShape> spFalling = MakeFalling(kGroupTri);
  NiRefPtr<NiNode> spNode = MAVO_NEW NiNode;
  spNode->SetCollisionPropagation(kGroupTri);
  NiCollisionGroup kGroup;
  kGroup.AddCollider(spFalling, -1, 1);
  kGroup.AddCollidee(spNode, -1, 1);
  NiTriShape* pkFloor = MakeFloor(kGroupTri);
  spNode->AddChild(pkFloor);
  spFalling->Update(0.0f);
  spNode->Update(0.0f);
  ASSERT_EQ(pkFloor->GetWorldVertices(), nullptr);
  kGroup.TestCollisions(4.0f);
  // The node has no callback: the falling shape hears the floor's contact.
  ASSERT_EQ(m_kHeard.size(), 1u);
  EXPECT_EQ(m_kHeard[0].m_pkSelf, spFalling);
  EXPECT_EQ(m_kHeard[0].m_pkPart0, pkFloor);
  EXPECT_EQ(m_kHeard[0].m_kPoint, NiPoint3(1, 1, 0));
}

}  // namespace
