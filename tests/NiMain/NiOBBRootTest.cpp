// Oriented-box trees over triangle shapes: the shapes the build gives (one
// leaf, a node over two, the split threshold, coincident centroids, the
// invariants of generated meshes, geometries past 21,845 triangles),
// placements, the yes/no and reporting descents with their depth limits,
// the box-tree pick, and whole questions through a collision group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "NiMain/NiCollisionGroup.h"
#include "NiMain/NiCollisionRegistration.h"
#include "NiMain/NiOBBLeaf.h"
#include "NiMain/NiOBBRoot.h"
#include "NiMain/NiRayPick.h"
#include "tests/NiMain/NiTriangleTestObjects.h"

namespace {

constexpr u32 kObb = NiAVObject::USE_OBBS;

NiTriShape* MakeShape(const std::vector<NiPoint3>& kPoints, const std::vector<u16>& kList) {
  NiTriShape* pkShape = MAVO_NEW NiTriShape(u16(kPoints.size()), NiTrackedCopy(kPoints), nullptr, nullptr, nullptr,
                                            u16(kList.size() / 3), NiTrackedCopy(kList));
  pkShape->SetCollisionPropagation(kObb);
  pkShape->SetCollisionCallback(NiListenToContact);
  pkShape->Update(0.0f);
  return pkShape;
}

// Separate triangles, three corners each.
NiTriShape* MakeTriangles(const std::vector<NiPoint3>& kCorners) {
  std::vector<u16> kList(kCorners.size());
  for (u16 i = 0; i < kList.size(); ++i) kList[i] = i;
  return MakeShape(kCorners, kList);
}

// A bumpy grid of uiColumns x uiRows quads (two triangles each).
NiTriShape* MakeGrid(u32 uiColumns, u32 uiRows) {
  std::vector<NiPoint3> kPoints;
  for (u32 y = 0; y <= uiRows; ++y) {
    for (u32 x = 0; x <= uiColumns; ++x) kPoints.emplace_back(f32(x), f32(y), f32((x * 7 + y * 3) % 5) * 0.25f);
  }
  std::vector<u16> kList;
  for (u32 y = 0; y < uiRows; ++y) {
    for (u32 x = 0; x < uiColumns; ++x) {
      const u16 a = u16(y * (uiColumns + 1) + x), b = u16(a + 1), c = u16(a + uiColumns + 1), d = u16(c + 1);
      kList.insert(kList.end(), {a, b, d, a, d, c});
    }
  }
  return MakeShape(kPoints, kList);
}

void CollectLeaves(const NiOBBNode* pkNode, std::vector<const NiOBBLeaf*>& kLeaves) {
  if (pkNode == nullptr) return;
  if (pkNode->IsLeaf()) {
    kLeaves.push_back(static_cast<const NiOBBLeaf*>(pkNode));
    return;
  }
  CollectLeaves(pkNode->GetChild(0), kLeaves);
  CollectLeaves(pkNode->GetChild(1), kLeaves);
}

// The triangle a leaf covers, by its corners in the world cache.
u32 TriangleOf(const NiOBBLeaf* pkLeaf, NiTriShape* pkShape) {
  const NiPoint3* pkWorld = pkShape->GetWorldVertices();
  const u16* pusList = pkShape->GetShapeData()->GetTriList();
  for (u32 t = 0; t < pkShape->GetShapeData()->GetTriangleCount(); ++t) {
    bool bSame = true;
    for (u32 c = 0; c < 3; ++c) bSame = bSame && pkLeaf->GetCorner(c) == &pkWorld[pusList[3 * t + c]];
    if (bSame) return t;
  }
  return ~0u;
}

std::set<u32> TrianglesUnder(const NiOBBNode* pkNode, NiTriShape* pkShape) {
  std::vector<const NiOBBLeaf*> kLeaves;
  CollectLeaves(pkNode, kLeaves);
  std::set<u32> kTriangles;
  for (const NiOBBLeaf* pkLeaf : kLeaves) kTriangles.insert(TriangleOf(pkLeaf, pkShape));
  return kTriangles;
}

class NiOBBRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NiRegisterTriangleTestClasses();
    NiRegisterCollisionClasses();
    NiHeardContacts().clear();
    NiFirstContactAnswer() = 0;
  }
  NiCollisionHooksGuard m_kCollisionGuard{NiGetTriBasedGeomHooks()};

  static NiOBBRoot* TreeOf(NiTriShape* pkShape, u32 uiSplitThreshold = 1) {
    pkShape->CreateCollisionData(uiSplitThreshold);
    return pkShape->GetOBBRoot();
  }
  // A's collision question against B with the two depth limits (the
  // split thresholds 1): the yes/no answer, and the reports heard.
  static int Find(NiTriShape* pkA, NiTriShape* pkB, s32 iDepthA, s32 iDepthB, f32 fSpan = 1.0f, u32 uiSplitB = 1) {
    NiCollisionMember kA{0, 2, pkA, pkA, iDepthA, 1};
    NiCollisionMember kB{0, 2, pkB, pkB, iDepthB, uiSplitB};
    return pkA->FindCollisions(fSpan, &kA, &kB);
  }
  static int Test(NiTriShape* pkA, NiTriShape* pkB, s32 iDepthA, s32 iDepthB, f32 fSpan = 1.0f) {
    NiCollisionMember kA{0, 2, pkA, pkA, iDepthA, 1};
    NiCollisionMember kB{0, 2, pkB, pkB, iDepthB, 1};
    NiHeardContacts().clear();
    return pkA->TestCollisions(fSpan, &kA, &kB);
  }
};

TEST_F(NiOBBRootTest, ShapesOfSmallTrees) {
  NiRefPtr<NiTriShape> spOne = MakeTriangles({NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0)});
  EXPECT_EQ(TreeOf(spOne)->GetTree()->IsLeaf(), 1);

  NiRefPtr<NiTriShape> spTwo = MakeTriangles({NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0),
                                              NiPoint3(5, 0, 0), NiPoint3(6, 0, 0), NiPoint3(5, 1, 0)});
  const NiOBBNode* pkTop = TreeOf(spTwo)->GetTree();
  ASSERT_EQ(pkTop->IsLeaf(), 0);
  EXPECT_EQ(pkTop->GetChild(0)->IsLeaf(), 1);
  EXPECT_EQ(pkTop->GetChild(1)->IsLeaf(), 1);
  EXPECT_EQ(TrianglesUnder(pkTop, spTwo), (std::set<u32>{0, 1}));

  // Threshold k: a range of k or fewer triangles is one childless node.
  for (u32 uiThreshold : {8u, 7u, 1u}) {
    SCOPED_TRACE(uiThreshold);
    NiRefPtr<NiTriShape> spGrid = MakeGrid(2, 2);  // 8 triangles
    const NiOBBNode* pkRoot = TreeOf(spGrid, uiThreshold)->GetTree();
    EXPECT_EQ(pkRoot->IsLeaf(), 0);
    EXPECT_EQ(pkRoot->HasChildren(), uiThreshold < 8);
    std::vector<const NiOBBLeaf*> kLeaves;
    CollectLeaves(pkRoot, kLeaves);
    if (uiThreshold == 1) {
      EXPECT_EQ(kLeaves.size(), 8u);
    }
  }
}

// Triangles without area: the box of their corners along x, y and z.
TEST_F(NiOBBRootTest, RangeWithoutAreaGetsTheAlignedBox) {
  NiRefPtr<NiTriShape> spLines = MakeTriangles({NiPoint3(0, 0, 0), NiPoint3(1, 1, 1), NiPoint3(2, 2, 2),
                                                NiPoint3(4, 0, 0), NiPoint3(4, 0, 0), NiPoint3(4, 0, 6)});
  const NiOBBox& kBox = TreeOf(spLines, 2)->GetTree()->GetModelBox();
  EXPECT_EQ(kBox.m_kCenter, NiPoint3(2, 1, 3));
  EXPECT_EQ(kBox.m_kExtent, NiPoint3(2, 1, 3));
  EXPECT_EQ(kBox.m_akAxis[0], NiPoint3::kUnitX);
  EXPECT_EQ(kBox.m_akAxis[2], NiPoint3::kUnitZ);
}

// Four triangles whose centroids all lie at the box centre: no axis divides
// them, so the first axis already puts the positions up to the middle one
// on the left.
TEST_F(NiOBBRootTest, CoincidentCentroidsSplitAtTheMiddle) {
  NiRefPtr<NiTriShape> spShape = MakeTriangles({
      NiPoint3(2, 0, 0), NiPoint3(-1, 1, 0), NiPoint3(-1, -1, 0),  // 0
      NiPoint3(-2, 0, 0), NiPoint3(1, -1, 0), NiPoint3(1, 1, 0),   // 1
      NiPoint3(0, 2, 0), NiPoint3(1, -1, 0), NiPoint3(-1, -1, 0),  // 2
      NiPoint3(0, -2, 0), NiPoint3(-1, 1, 0), NiPoint3(1, 1, 0),   // 3
  });
  const NiOBBNode* pkTop = TreeOf(spShape)->GetTree();
  EXPECT_EQ(TrianglesUnder(pkTop->GetChild(0), spShape), (std::set<u32>{0, 1}));
  EXPECT_EQ(TrianglesUnder(pkTop->GetChild(1), spShape), (std::set<u32>{2, 3}));
}

// On generated meshes: every triangle in exactly one leaf, every corner of
// a node's triangles inside its box, leaf boxes flat, fitted axes a
// right-handed unit frame. More than 21,845 triangles still get a tree
// over all of them.
TEST_F(NiOBBRootTest, InvariantsOfGeneratedMeshes) {
  for (u32 uiColumns : {7u, 120u}) {
    SCOPED_TRACE(uiColumns);
    const u32 uiRows = uiColumns == 7 ? 5 : 100;
    NiRefPtr<NiTriShape> spGrid = MakeGrid(uiColumns, uiRows);
    const u32 uiTriangles = 2 * uiColumns * uiRows;
    const NiOBBNode* pkTop = TreeOf(spGrid)->GetTree();
    std::vector<const NiOBBLeaf*> kLeaves;
    CollectLeaves(pkTop, kLeaves);
    ASSERT_EQ(kLeaves.size(), uiTriangles);
    EXPECT_EQ(TrianglesUnder(pkTop, spGrid).size(), uiTriangles);
    if (uiColumns != 7) continue;

    const NiPoint3* pkModel = spGrid->GetShapeData()->GetVertices();
    const u16* pusList = spGrid->GetShapeData()->GetTriList();
    std::vector<const NiOBBNode*> kStack = {pkTop};
    while (!kStack.empty()) {
      const NiOBBNode* pkNode = kStack.back();
      kStack.pop_back();
      const NiOBBox& kBox = pkNode->GetModelBox();
      if (pkNode->IsLeaf()) {
        EXPECT_LE(kBox.m_kExtent.z, 1e-5f);
      } else {
        for (u32 k = 0; k < 3; ++k) EXPECT_NEAR(kBox.m_akAxis[k].Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(kBox.m_akAxis[0].Cross(kBox.m_akAxis[1]).Dot(kBox.m_akAxis[2]), 1.0f, 1e-5f);
        kStack.push_back(pkNode->GetChild(0));
        kStack.push_back(pkNode->GetChild(1));
      }
      for (u32 t : TrianglesUnder(pkNode, spGrid)) {
        for (u32 c = 0; c < 3; ++c) {
          const NiPoint3 kOffset = pkModel[pusList[3 * t + c]] - kBox.m_kCenter;
          for (u32 k = 0; k < 3; ++k) {
            EXPECT_LE(std::fabs(kBox.m_akAxis[k].Dot(kOffset)), kBox.Extent(k) + 1e-4f);
          }
        }
      }
    }
  }
}

TEST_F(NiOBBRootTest, PlacementsCountOnlyRealChanges) {
  NiRefPtr<NiTriShape> spShape = MakeGrid(2, 1);
  NiOBBRoot* pkRoot = TreeOf(spShape);
  EXPECT_EQ(pkRoot->GetChangeCount(), 0u);
  EXPECT_FALSE(pkRoot->GetDirty());
  NiTransformRecord kPlace;
  pkRoot->SetTransform(kPlace);  // the identity it already has
  EXPECT_EQ(pkRoot->GetChangeCount(), 0u);
  kPlace.m_kTranslate = NiPoint3(1, 2, 3);
  pkRoot->SetTransform(kPlace);
  pkRoot->SetTransform(kPlace);
  EXPECT_EQ(pkRoot->GetChangeCount(), 1u);
  EXPECT_TRUE(pkRoot->GetDirty());
  kPlace.m_fScale = 2.0f;
  pkRoot->SetTransform(kPlace);
  EXPECT_EQ(pkRoot->GetChangeCount(), 2u);
}

// Two triangles far apart around a third standing between them: the top
// boxes overlap, no leaves do.
TEST_F(NiOBBRootTest, DepthLimits) {
  NiRefPtr<NiTriShape> spPair = MakeTriangles({NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0),
                                               NiPoint3(10, 0, 0), NiPoint3(11, 0, 0), NiPoint3(10, 1, 0)});
  NiRefPtr<NiTriShape> spBetween = MakeTriangles({NiPoint3(5, 0, -1), NiPoint3(5, 0, 1), NiPoint3(5, 1, 0)});
  struct Case {
    bool m_bPairFirst;
    s32 m_iDepthA, m_iDepthB;
    int m_iAnswer;
  };
  const Case kCases[] = {
      // The pair's node on top: a limit of 0 on either side stops at the
      // top boxes; any other limit lets the pair descend to its leaves.
      {true, 0, -1, 1},
      {true, -1, 0, 1},
      {true, 1, -1, 0},
      {true, -1, -1, 0},
      {true, 16, 16, 0},
      // A single leaf first: only the second side's limit stops descent.
      {false, 0, -1, 0},
      {false, -1, 0, 1},
      {false, 0, 1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << (c.m_bPairFirst ? "pair" : "leaf") << " first, " << c.m_iDepthA << ", "
                                      << c.m_iDepthB);
    NiTriShape* pkA = c.m_bPairFirst ? spPair.Get() : spBetween.Get();
    NiTriShape* pkB = c.m_bPairFirst ? spBetween.Get() : spPair.Get();
    EXPECT_EQ(Find(pkA, pkB, c.m_iDepthA, c.m_iDepthB), c.m_iAnswer);
    Test(pkA, pkB, c.m_iDepthA, c.m_iDepthB);
    EXPECT_EQ(NiHeardContacts().empty(), c.m_iAnswer == 0);
  }
  // A tree against itself touches nothing.
  EXPECT_EQ(Find(spPair, spPair, -1, -1), 0);
  EXPECT_EQ(Test(spPair, spPair, 0, 0), 0);
  EXPECT_TRUE(NiHeardContacts().empty());
}

// Two upright triangles standing in a floor triangle, all at rest.
class NiOBBContactTest : public NiOBBRootTest {
 protected:
  void SetUp() override {
    NiOBBRootTest::SetUp();
    m_spUpright = MakeTriangles({NiPoint3(1, 1, -1), NiPoint3(1, 1, 2), NiPoint3(1, 4, 2), NiPoint3(3, 1, -1),
                                 NiPoint3(3, 1, 2), NiPoint3(3, 4, 2)});
    m_spFloor = MakeTriangles({NiPoint3(0, 0, 0), NiPoint3(8, 0, 0), NiPoint3(0, 8, 0)});
    m_spFloor->SetCollisionCallback(nullptr);
  }
  NiRefPtr<NiTriShape> m_spUpright;
  NiRefPtr<NiTriShape> m_spFloor;
};

TEST_F(NiOBBContactTest, ReportsInTreeOrderUntilACallbackStops) {
  // Unlimited depth: each upright triangle's crossing with the floor, at
  // time 0, child 0's first.
  EXPECT_EQ(Test(m_spUpright, m_spFloor, -1, -1), 0);
  const std::vector<NiHeardContact> kHeard = NiHeardContacts();
  ASSERT_EQ(kHeard.size(), 2u);
  const NiOBBNode* pkTop = m_spUpright->GetOBBRoot()->GetTree();
  const f32 fFirstX = static_cast<const NiOBBLeaf*>(pkTop->GetChild(0))->GetCorner(0)->x;
  // (Crossings a third of the way along an edge: not exact in z.)
  EXPECT_EQ(kHeard[0].m_kPoint.x, fFirstX);
  EXPECT_EQ(kHeard[1].m_kPoint.x, 4 - fFirstX);
  for (const NiHeardContact& kContact : kHeard) {
    EXPECT_EQ(kContact.m_kPoint.y, 1.0f);
    EXPECT_NEAR(kContact.m_kPoint.z, 0.0f, 1e-6f);
    EXPECT_EQ(kContact.m_fTime, 0.0f);
    EXPECT_EQ(kContact.m_pkSelf, m_spUpright);
    EXPECT_EQ(kContact.m_pkOther, m_spFloor);
    // Each leaf's flat axis: the upright triangle's normal and the floor's.
    EXPECT_EQ(kContact.m_kNormal0, NiPoint3(-1, 0, 0));
    EXPECT_EQ(kContact.m_kNormal1, NiPoint3(0, 0, 1));
  }

  NiFirstContactAnswer() = 1;
  EXPECT_EQ(Test(m_spUpright, m_spFloor, -1, -1), 1);
  EXPECT_EQ(NiHeardContacts().size(), 1u);
}

TEST_F(NiOBBContactTest, BoxLevelContactsOfOverlappingBoxes) {
  // A limit on one side: the touching leaves answer as boxes. At rest, or
  // moving but overlapping already, the contact is at time 0 at the
  // midpoint of their centres.
  for (f32 fRise : {0.0f, 0.5f}) {
    SCOPED_TRACE(fRise);
    m_spFloor->SetVelocity(NiPoint3(0, 0, fRise));
    m_spFloor->Update(0.0f);
    EXPECT_EQ(Test(m_spUpright, m_spFloor, 16, -1), 0);
    const std::vector<NiHeardContact> kHeard = NiHeardContacts();
    ASSERT_EQ(kHeard.size(), 2u);
    const NiOBBNode* pkFloorBox = m_spFloor->GetOBBRoot()->GetTree();
    const NiOBBNode* pkFirst = m_spUpright->GetOBBRoot()->GetTree()->GetChild(0);
    const NiPoint3 kMid = (pkFirst->GetWorldBox().m_kCenter + pkFloorBox->GetWorldBox().m_kCenter) * 0.5f;
    EXPECT_EQ(kHeard[0].m_fTime, 0.0f);
    EXPECT_EQ(kHeard[0].m_kPoint, kMid);
  }
}

// After the geometry moved, the yes/no question compares every box at the
// new placement, as the reporting one does: two upright triangles far
// apart along y, first one of them standing in the floor, then the floor
// between them (their common box still meets the floor's).
TEST_F(NiOBBContactTest, YesNoAgreesWithTheFindAfterMoving) {
  NiRefPtr<NiTriShape> spApart = MakeTriangles({NiPoint3(1, 1, -1), NiPoint3(1, 1, 2), NiPoint3(1, 4, 2),
                                                NiPoint3(1, 20, -1), NiPoint3(1, 20, 2), NiPoint3(1, 23, 2)});
  for (f32 fShift : {0.0f, -11.5f, 0.0f}) {
    SCOPED_TRACE(fShift);
    spApart->SetTranslate(NiPoint3(0, fShift, 0));
    spApart->Update(0.0f);
    const int iFound = Find(spApart, m_spFloor, -1, -1);
    Test(spApart, m_spFloor, -1, -1);
    EXPECT_EQ(iFound, fShift == 0.0f ? 1 : 0);
    EXPECT_EQ(NiHeardContacts().size(), fShift == 0.0f ? 1u : 0u);
  }
}

// A node left without children by a high split threshold still answers
// for its triangles when the other tree descends against it.
TEST_F(NiOBBContactTest, ChildlessNodeAgainstADescendingTree) {
  NiRefPtr<NiTriShape> spTwoFloors = MakeTriangles({NiPoint3(0, 0, 0), NiPoint3(8, 0, 0), NiPoint3(0, 8, 0),
                                                    NiPoint3(0, 0, -5), NiPoint3(8, 0, -5), NiPoint3(0, 8, -5)});
  EXPECT_EQ(Find(m_spUpright, spTwoFloors, -1, -1, 1.0f, 512), 1);
  EXPECT_FALSE(spTwoFloors->GetOBBRoot()->GetTree()->HasChildren());
}

TEST_F(NiOBBContactTest, MovingIntoEachOther) {
  // The floor comes up from below: its plane reaches the lower corners at
  // time 1.
  m_spFloor->SetTranslate(NiPoint3(0, 0, -2));
  m_spFloor->SetVelocity(NiPoint3(0, 0, 1));
  m_spFloor->Update(0.0f);
  EXPECT_EQ(Find(m_spUpright, m_spFloor, -1, -1, 0.5f), 0);
  EXPECT_EQ(Find(m_spUpright, m_spFloor, -1, -1, 2.0f), 1);
  Test(m_spUpright, m_spFloor, -1, -1, 2.0f);
  ASSERT_EQ(NiHeardContacts().size(), 2u);
  EXPECT_EQ(NiHeardContacts()[0].m_fTime, 1.0f);
}

TEST_F(NiOBBContactTest, PickThroughTheTree) {
  // Two level triangles one above the other.
  NiRefPtr<NiTriShape> spStack = MakeTriangles({NiPoint3(0, 0, 0), NiPoint3(4, 0, 0), NiPoint3(0, 4, 0),
                                                NiPoint3(0, 0, 1), NiPoint3(4, 0, 1), NiPoint3(0, 4, 1)});
  NiRayPick kPick;
  kPick.m_bUseCollisionTrees = 1;
  kPick.m_bWantNormal = 1;
  EXPECT_TRUE(spStack->PickRay(NiPoint3(1, 1, 5), NiPoint3(0, 0, -1), kPick));
  ASSERT_EQ(kPick.GetResultCount(), 2u);
  for (u32 i = 0; i < 2; ++i) {
    const NiRayPickRecord* pkRecord = kPick.GetResults().GetAt(i);
    EXPECT_EQ(pkRecord->m_spObject.Get(), spStack.Get());
    EXPECT_EQ(pkRecord->m_kNormal, NiPoint3(0, 0, 1));
    for (f32 fChannel : pkRecord->m_afColor) EXPECT_EQ(fChannel, 0.0f);
    EXPECT_EQ(pkRecord->m_kIntersect.x, 1.0f);
    EXPECT_EQ(pkRecord->m_fDistance, 5.0f - pkRecord->m_kIntersect.z);
  }
  // Between the two: inside the top box, through no triangle.
  const NiPoint3 kOrigin(-5, 1, 0.5f), kAlong(1, 0, 0);
  EXPECT_EQ(spStack->GetOBBRoot()->GetTree()->RayHitsBox(kOrigin, kAlong), 1);
  NiRayPick kMiss;
  kMiss.m_bUseCollisionTrees = 1;
  EXPECT_FALSE(spStack->PickRay(kOrigin, kAlong, kMiss));
  EXPECT_EQ(kMiss.GetResultCount(), 0u);
}

// Whole questions through a group: full trees give the triangle contacts,
// the editor's words (16, 512) a box-level one, and a geometry without
// triangles takes part without a tree.
TEST_F(NiOBBContactTest, ThroughAGroup) {
  struct Case {
    s32 m_iDepth;
    u32 m_uiSplit;
    size_t m_uiContacts;
  };
  for (const Case& c : {Case{-1, 1, 2u}, Case{16, 512, 1u}}) {
    SCOPED_TRACE(c.m_iDepth);
    NiRefPtr<NiTriShape> spUpright = MakeTriangles({NiPoint3(1, 1, -1), NiPoint3(1, 1, 2), NiPoint3(1, 4, 2),
                                                    NiPoint3(3, 1, -1), NiPoint3(3, 1, 2), NiPoint3(3, 4, 2)});
    NiCollisionGroup kGroup;
    kGroup.AddCollider(spUpright, c.m_iDepth, c.m_uiSplit);
    kGroup.AddCollidee(m_spFloor, -1, 1);
    NiHeardContacts().clear();
    kGroup.TestCollisions(1.0f);
    EXPECT_EQ(NiHeardContacts().size(), c.m_uiContacts);
    EXPECT_EQ(spUpright->GetOBBRoot()->GetTree()->HasChildren(), c.m_uiSplit == 1);
  }

  NiRefPtr<NiTriShape> spEmpty = MAVO_NEW NiTriShape(
      3, NiTrackedCopy(std::vector<NiPoint3>{NiPoint3(1, 1, 0), NiPoint3(2, 1, 0), NiPoint3(1, 2, 0)}), nullptr,
      nullptr, nullptr, 0, nullptr);
  spEmpty->SetCollisionPropagation(kObb);
  spEmpty->SetCollisionCallback(NiListenToContact);
  spEmpty->Update(0.0f);
  NiCollisionGroup kGroup;
  kGroup.AddCollider(spEmpty, -1, 1);
  kGroup.AddCollidee(m_spFloor, -1, 1);
  NiHeardContacts().clear();
  kGroup.TestCollisions(1.0f);
  EXPECT_TRUE(NiHeardContacts().empty());
  EXPECT_EQ(spEmpty->GetOBBRoot(), nullptr);
  NiRayPick kPick;
  kPick.m_bUseCollisionTrees = 1;
  EXPECT_FALSE(spEmpty->PickRay(NiPoint3(1.2f, 1.2f, 5), NiPoint3(0, 0, -1), kPick));
}

}  // namespace
