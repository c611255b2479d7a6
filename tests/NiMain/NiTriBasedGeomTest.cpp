// Triangle geometry: the ray-triangle test, the pick and its records, the
// box tree's life, and the collision entry points by the two objects'
// collision modes, against stand-in box trees and triangle tests.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/NiMain/NiGeometryTestObjects.h"

namespace {

// A node that records how the collision questions reach it.
class NiRecordingNode : public NiNode {
 public:
  // The answer 7, and 8 from the other override, cannot be confused with the 0 and 1 that triangle
  // geometry gives. A test can so tell that the node's answer came back unchanged and which of the
  // two questions was asked.
  int FindCollisions(f32, NiCollisionMember* pkMember0, NiCollisionMember* pkMember1) override {
    m_pkFirst = pkMember0;
    m_pkSecond = pkMember1;
    return 7;
  }
  int TestCollisions(f32, NiCollisionMember* pkMember0, NiCollisionMember* pkMember1) override {
    m_pkFirst = pkMember0;
    m_pkSecond = pkMember1;
    return 8;
  }
  // Null means the node was not asked. A test that reuses the node must set this back to null
  // before it checks that no question arrived.
  NiCollisionMember* m_pkFirst = nullptr;
  NiCollisionMember* m_pkSecond = nullptr;
};

// A scene object that is neither a node nor triangle geometry.
class NiPlainLeaf : public NiAVObject {
 public:
  NiObject* NewClone() override { return nullptr; }
  // The bound is a unit sphere around the world translation, so a test moves the leaf in or out of
  // reach by its translation and an Update alone.
  void RecomputeWorldBound() override { SetWorldBound(NiBound(GetWorldTranslate(), 1.0f)); }
};

// The fields a test looks at, copied out of the record during the callback so that they can be
// checked after the collision call has returned.
struct Contact {
  NiAVObject* m_pkSelf;
  NiAVObject* m_pkPart0;
  NiPoint3 m_kNormal0;
};
std::vector<Contact> g_kContacts;
// The number of contacts after which the callback asks to stop; 0 means it never asks.
int g_iStopAfter = 0;

// Collision callback that notes each contact and returns 1 to stop or 0 to go on. With
// g_iStopAfter at 1 the first contact already answers 1. The count is the size of g_kContacts, so
// that list must be cleared before a new limit is set.
int RecordContact(NiCollisionRecord* pkRecord) {
  g_kContacts.push_back({pkRecord->m_pkObject0, pkRecord->m_pkPart0, pkRecord->m_kNormal0});
  return g_iStopAfter != 0 && int(g_kContacts.size()) >= g_iStopAfter ? 1 : 0;
}

class NiTriBasedGeomTest : public ::testing::Test {
 protected:
  // The contact list and the stop limit are globals that outlive a fixture, so they are reset
  // here; otherwise one test's contacts would count in the next.
  void SetUp() override {
    NiRegisterGeometryTestClasses();
    m_pkLog = &NiInstallFakeCollision();
    g_kContacts.clear();
    g_iStopAfter = 0;
  }
  NiCollisionHooksGuard m_kCollisionGuard{NiGetTriBasedGeomHooks()};

  // Two triangles side by side in z = 0: (0..1, 0..1) and (2..3, 0..1).
  static NiTestTriGeom* MakeQuadGeom() {
    // The triangles share no vertices: triangle 0 uses vertices 0 to 2 and triangle 1 uses 3 to 5.
    // Callers put the new object straight into a NiRefPtr.
    return MAVO_NEW NiTestTriGeom(MAVO_NEW NiTestTriData({NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0),
                                                          NiPoint3(2, 0, 0), NiPoint3(3, 0, 0), NiPoint3(2, 1, 0)},
                                                         {0, 1, 2, 3, 4, 5}));
  }
  static NiTestTriGeom* MakeTriangleGeom() {
    return MAVO_NEW NiTestTriGeom(MAVO_NEW NiTestTriData(NiUnitTrianglePoints(), {0, 1, 2}));
  }

  NiFakeCollisionLog* m_pkLog = nullptr;
};

// The ray against the unit triangle (0,0,0), (1,0,0), (0,1,0), whose front
// faces +z.
TEST_F(NiTriBasedGeomTest, RayTriangleTable) {
  struct Case {
    const char* m_pcName;
    NiPoint3 m_kOrigin;
    NiPoint3 m_kDir;
    bool m_bCull;
    bool m_bHit;
    f32 m_fT, m_fU, m_fV;
  };
  // The distance counts lengths of the direction vector: from z = 4 along (0, 0, -2) the plane is
  // reached at t = 2, not 4. Edges belong to the triangle, so u = 0 and u + v = 1 both hit, while
  // (0.75, 0.75) has u + v = 1.5 and misses. A ray lying in the plane misses even with culling
  // off, and so does one that would need t = -2.
  const Case akCases[] = {
      {"front face", {0.25f, 0.25f, 2}, {0, 0, -1}, true, true, 2, 0.25f, 0.25f},
      {"back face culled", {0.25f, 0.25f, -2}, {0, 0, 1}, true, false, 0, 0, 0},
      {"back face allowed", {0.25f, 0.25f, -2}, {0, 0, 1}, false, true, 2, 0.25f, 0.25f},
      {"behind the origin", {0.25f, 0.25f, -2}, {0, 0, -1}, false, false, 0, 0, 0},
      {"outside", {0.75f, 0.75f, 2}, {0, 0, -1}, true, false, 0, 0, 0},
      {"on the edge u = 0", {0, 0.5f, 1}, {0, 0, -1}, true, true, 1, 0, 0.5f},
      {"on the hypotenuse", {0.5f, 0.5f, 1}, {0, 0, -1}, true, true, 1, 0.5f, 0.5f},
      {"in the plane", {-1, 0.25f, 0}, {1, 0, 0}, false, false, 0, 0, 0},
      {"scaled direction", {0.5f, 0.25f, 4}, {0, 0, -2}, true, true, 2, 0.5f, 0.25f},
  };
  const std::vector<NiPoint3> kV = NiUnitTrianglePoints();
  for (const Case& kCase : akCases) {
    NiPoint3 kPoint;
    f32 fT = -1, fU = -1, fV = -1;
    const bool bHit = NiTriBasedGeom::IntersectRayTriangle(kCase.m_kOrigin, kCase.m_kDir, kV[0], kV[1], kV[2],
                                                           kCase.m_bCull, kPoint, fT, fU, fV);
    EXPECT_EQ(bHit, kCase.m_bHit) << kCase.m_pcName;
    // The distance and weights are compared only for a hit that was expected; a wrong answer has
    // already been reported by the check above.
    if (!bHit || !kCase.m_bHit) continue;
    EXPECT_FLOAT_EQ(fT, kCase.m_fT) << kCase.m_pcName;
    EXPECT_FLOAT_EQ(fU, kCase.m_fU) << kCase.m_pcName;
    EXPECT_FLOAT_EQ(fV, kCase.m_fV) << kCase.m_pcName;
    EXPECT_FLOAT_EQ(kPoint.z, 0.0f) << kCase.m_pcName;
  }
}

TEST_F(NiTriBasedGeomTest, PickRecordHoldsWhatWasAskedFor) {
  NiRefPtr<NiTestTriGeom> spGeom = MakeTriangleGeom();
  NiGeometryData* pkData = spGeom->GetModelData();
  NiColorRGBA* pkColors = MAVO_NEW_ARRAY(NiColorRGBA, 3);
  pkColors[0] = NiColorRGBA(1, 0, 0, 1);
  pkColors[1] = NiColorRGBA(0, 1, 0, 1);
  pkColors[2] = NiColorRGBA(0, 0, 1, 0);
  NiPoint2* pkTexture = MAVO_NEW_ARRAY(NiPoint2, 3);
  pkTexture[1] = NiPoint2(1, 0);
  pkTexture[2] = NiPoint2(0, 1);
  NiPoint3* pkNormals = MAVO_NEW_ARRAY(NiPoint3, 3);
  // The vertex normals have length 2, so a result of unit length shows that the pick normalises
  // what it interpolates.
  pkNormals[0] = pkNormals[1] = NiPoint3(0, 0, 2);
  pkNormals[2] = NiPoint3(2, 0, 0);
  // The present vertex array is passed back in, so only the normals, colours and texture
  // coordinates change.
  pkData->ReplaceArrays(3, pkData->GetVertices(), pkNormals, pkColors, pkTexture);
  // World placement: scale 2, a quarter turn about z, then (10, 0, 0).
  NiMatrix3 kRotate;
  kRotate.MakeZRotation(-1.5707964f);
  spGeom->SetRotate(kRotate);
  spGeom->SetScale(2.0f);
  spGeom->SetTranslate(NiPoint3(10, 0, 0));
  // The pick works on the world transform, so Update has to follow the changes to rotation, scale
  // and translation.
  spGeom->Update(0.0f);

  // The model point (0.5, 0.25, 0) seen from 4 world units above.
  const NiPoint3 kTarget = kRotate.TimesVector(NiPoint3(1.0f, 0.5f, 0)) + NiPoint3(10, 0, 0);
  NiRayPick kPick;
  kPick.SetTarget(spGeom);
  kPick.m_bWantTextureCoords = kPick.m_bWantNormal = kPick.m_bSmoothNormal = kPick.m_bWantColour = 1;
  ASSERT_TRUE(kPick.PickObjects(kTarget + NiPoint3(0, 0, 4), NiPoint3(0, 0, -1)));
  ASSERT_EQ(kPick.GetResultCount(), 1u);
  const NiRayPickRecord* pkRecord = kPick.GetResults().GetAt(0);
  EXPECT_EQ(pkRecord->m_spObject, spGeom.Get());
  EXPECT_NEAR(pkRecord->m_kIntersect.x, kTarget.x, 1e-5f);
  EXPECT_NEAR(pkRecord->m_kIntersect.y, kTarget.y, 1e-5f);
  // The distance is in world units. In model space, at scale 2, the same gap would measure only 2.
  EXPECT_FLOAT_EQ(pkRecord->m_fDistance, 4.0f);
  EXPECT_EQ(pkRecord->m_usTriangleIndex, 0);
  EXPECT_EQ(pkRecord->m_ausVertexIndex[1], 1);
  // The corner weights are 0.25, 0.5 and 0.25, so 0.5 times (1, 0) plus 0.25 times (0, 1) gives
  // (0.5, 0.25).
  EXPECT_NEAR(pkRecord->m_kTexture.x, 0.5f, 1e-6f);
  EXPECT_NEAR(pkRecord->m_kTexture.y, 0.25f, 1e-6f);
  // Weights 0.25, 0.5, 0.25 give (0.5, 0, 1.5): unit length, then rotated.
  const NiPoint3 kNormal = kRotate.TimesVector(NiPoint3(0.5f, 0, 1.5f) * (1.0f / std::sqrt(2.5f)));
  EXPECT_NEAR(pkRecord->m_kNormal.x, kNormal.x, 1e-6f);
  EXPECT_NEAR(pkRecord->m_kNormal.y, kNormal.y, 1e-6f);
  EXPECT_NEAR(pkRecord->m_kNormal.z, kNormal.z, 1e-6f);
  // Red comes from corner 0 alone with weight 0.25 and green from corner 1 with 0.5. Alpha is 0.25
  // + 0.5 + 0 = 0.75, because the third corner has alpha 0, so alpha is interpolated like the
  // other channels.
  EXPECT_FLOAT_EQ(pkRecord->m_afColor[0], 0.25f);
  EXPECT_FLOAT_EQ(pkRecord->m_afColor[1], 0.5f);
  EXPECT_FLOAT_EQ(pkRecord->m_afColor[3], 0.75f);

  // Nothing asked, model coordinates: zero texture and normal, white, the
  // model point.
  NiRayPick kPlain;
  kPlain.SetTarget(spGeom);
  // This changes only the space of the results; the ray is still given in world coordinates.
  kPlain.m_bWorldCoordinates = 0;
  ASSERT_TRUE(kPlain.PickObjects(kTarget + NiPoint3(0, 0, 4), NiPoint3(0, 0, -1)));
  const NiRayPickRecord* pkPlain = kPlain.GetResults().GetAt(0);
  EXPECT_NEAR(pkPlain->m_kIntersect.x, 0.5f, 1e-6f);
  EXPECT_NEAR(pkPlain->m_kIntersect.y, 0.25f, 1e-6f);
  EXPECT_EQ(pkPlain->m_kTexture, NiPoint2(0, 0));
  EXPECT_EQ(pkPlain->m_kNormal, NiPoint3(0, 0, 0));
  for (f32 fComponent : pkPlain->m_afColor) EXPECT_EQ(fComponent, 1.0f);

  // Face normal when interpolation is not asked for, in model space.
  NiRayPick kFace;
  kFace.SetTarget(spGeom);
  kFace.m_bWorldCoordinates = 0;
  kFace.m_bWantNormal = 1;
  ASSERT_TRUE(kFace.PickObjects(kTarget + NiPoint3(0, 0, 4), NiPoint3(0, 0, -1)));
  // The edges (1, 0, 0) and (0, 1, 0) have the cross product (0, 0, 1). The stored vertex normals,
  // one of which points along x, play no part here.
  EXPECT_EQ(kFace.GetResults().GetAt(0)->m_kNormal, NiPoint3(0, 0, 1));
}

TEST_F(NiTriBasedGeomTest, PickModes) {
  // The ray meets the second triangle of the quad.
  NiRefPtr<NiTestTriGeom> spGeom = MakeQuadGeom();
  spGeom->Update(0.0f);
  struct Case {
    const char* m_pcName;
    u32 m_uiFind, m_uiUnsorted, m_uiTriangles, m_uiSkipCulled;
    bool m_bCulled;
    u32 m_uiRecords;
  };
  // The culled flag alone does not hide the object; it takes the flag and the pick's skip option
  // together to give no record.
  const Case akCases[] = {
      {"all, sorted", NiRayPick::FIND_ALL, 0, 1, 0, false, 1},
      {"bounds only", NiRayPick::FIND_ALL, 0, 0, 0, false, 1},
      {"app-culled but not skipped", NiRayPick::FIND_ALL, 0, 1, 0, true, 1},
      {"app-culled and skipped", NiRayPick::FIND_ALL, 0, 1, 1, true, 0},
  };
  for (const Case& kCase : akCases) {
    // All the cases share one geometry, so the flag is written in every round rather than left
    // over from the round before.
    spGeom->SetAppCulled(kCase.m_bCulled);
    NiRayPick kPick;
    kPick.SetTarget(spGeom);
    kPick.m_eFindMode = kCase.m_uiFind;
    kPick.m_bUnsorted = kCase.m_uiUnsorted;
    kPick.m_bTestTriangles = kCase.m_uiTriangles;
    kPick.m_bSkipAppCulled = kCase.m_uiSkipCulled;
    // The return value is not checked here because the last case expects no hit; the record count
    // decides instead.
    kPick.PickObjects(NiPoint3(2.25f, 0.25f, 3), NiPoint3(0, 0, -1));
    ASSERT_EQ(kPick.GetResultCount(), kCase.m_uiRecords) << kCase.m_pcName;
    if (kCase.m_uiRecords == 0) continue;
    const NiRayPickRecord* pkRecord = kPick.GetResults().GetAt(0);
    EXPECT_EQ(pkRecord->m_spObject, spGeom.Get()) << kCase.m_pcName;
    if (kCase.m_uiTriangles) {
      EXPECT_EQ(pkRecord->m_usTriangleIndex, 1) << kCase.m_pcName;
    } else {
      // A bounds-only record has no triangle to take a colour from and holds 0, unlike a triangle
      // hit without a colour request, which holds white.
      EXPECT_EQ(pkRecord->m_afColor[0], 0.0f) << kCase.m_pcName;
    }
  }
}

// A first-hit, unsorted pick stops at the first triangle in index order,
// not at the nearest.
TEST_F(NiTriBasedGeomTest, FirstHitUnsortedStopsInIndexOrder) {
  // Two triangles lie one above the other at z = 0 and z = 1. A ray coming down from z = 5 meets
  // triangle 1 at distance 4 and triangle 0 at distance 5, so index order and nearness disagree.
  NiRefPtr<NiTestTriGeom> spGeom =
      MAVO_NEW NiTestTriGeom(MAVO_NEW NiTestTriData({NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0),
                                                     NiPoint3(0, 0, 1), NiPoint3(1, 0, 1), NiPoint3(0, 1, 1)},
                                                    {0, 1, 2, 3, 4, 5}));
  spGeom->Update(0.0f);
  struct Case {
    u32 m_uiUnsorted;
    u32 m_uiRecords;
    u16 m_usFirstTriangle;
  };
  // Unsorted, the pick keeps triangle 0, the first in the list. Sorted, it also gives one record,
  // but for triangle 1, the nearer one.
  for (const Case& kCase : {Case{1, 1, 0}, Case{0, 1, 1}}) {
    NiRayPick kPick;
    kPick.SetTarget(spGeom);
    kPick.m_eFindMode = NiRayPick::FIND_FIRST;
    kPick.m_bUnsorted = kCase.m_uiUnsorted;
    ASSERT_TRUE(kPick.PickObjects(NiPoint3(0.25f, 0.25f, 5), NiPoint3(0, 0, -1)));
    EXPECT_EQ(kPick.GetResultCount(), kCase.m_uiRecords);
    EXPECT_EQ(kPick.GetResults().GetAt(0)->m_usTriangleIndex, kCase.m_usFirstTriangle);
  }
}

// Data the renderer baked keeps its counts but has no positions or index
// list; corner indices past the vertices name nothing. None of them is hit
// or read.
TEST_F(NiTriBasedGeomTest, DataWithoutTrianglesToReadIsNeverHit) {
  struct Case {
    const char* m_pcName;
    void (*m_pfnBreak)(NiTestTriData&);
  };
  // The first case keeps the vertex count of 3 while the positions are gone, so the count alone
  // does not show that there is something to read. In the last case index 3 is the first past the
  // valid range 0 to 2.
  const Case akCases[] = {
      {"no positions", [](NiTestTriData& k) { k.ReplaceArrays(3, nullptr, nullptr, nullptr, nullptr); }},
      {"no index list", [](NiTestTriData& k) { k.DropIndexList(); }},
      {"index past the vertices", [](NiTestTriData& k) { k.GetIndexList()[2] = 3; }},
  };
  for (const Case& kCase : akCases) {
    NiRefPtr<NiTestTriGeom> spGeom = MakeTriangleGeom();
    spGeom->Update(0.0f);
    // The damage is done after Update, so the world bound was worked out from the whole triangle.
    kCase.m_pfnBreak(*static_cast<NiTestTriData*>(spGeom->GetModelData()));
    NiRayPick kPick;
    kPick.SetTarget(spGeom);
    EXPECT_FALSE(kPick.PickObjects(NiPoint3(0.25f, 0.25f, 1), NiPoint3(0, 0, -1))) << kCase.m_pcName;

    // Nor do they offer triangles to collide.
    NiRefPtr<NiTestTriGeom> spOther = MakeTriangleGeom();
    spOther->Update(0.0f);
    spGeom->CreateWorldVertices();
    spOther->CreateWorldVertices();
    spGeom->CreateCollisionData(1);
    // With positions and a list both present, the bad-index case is checked for the pick alone.
    // The name is compared as a std::string because comparing two char pointers would compare
    // addresses.
    if (std::string(kCase.m_pcName) != "index past the vertices") {
      EXPECT_EQ(spGeom->GetOBBRoot(), nullptr) << kCase.m_pcName;
      m_pkLog->m_iPairsTested = 0;
      EXPECT_EQ(spGeom->TestTrianglePairs(spOther, 0.0f), 0) << kCase.m_pcName;
      EXPECT_EQ(m_pkLog->m_iPairsTested, 0) << kCase.m_pcName;
    }
  }
}

TEST_F(NiTriBasedGeomTest, PickThroughTheBoxTree) {
  NiRefPtr<NiTestTriGeom> spGeom = MakeTriangleGeom();
  spGeom->SetTranslate(NiPoint3(0, 0, 1));
  spGeom->Update(0.0f);
  NiRayPick kPick;
  kPick.SetTarget(spGeom);
  kPick.m_bUseCollisionTrees = 1;
  ASSERT_TRUE(kPick.PickObjects(NiPoint3(0.25f, 0.25f, 5), NiPoint3(0, 0, -1)));
  // Nothing has called CreateCollisionData, so the pick itself built the tree it used, with split
  // threshold 1.
  ASSERT_EQ(m_pkLog->m_kCalls, std::vector<std::string>{"pick"});
  NiFakeTree* pkTree = NiAsFakeTree(spGeom->GetOBBRoot());
  EXPECT_EQ(pkTree->m_uiSplitThreshold, 1u);
  EXPECT_EQ(pkTree->m_kTransform.m_kTranslate, NiPoint3(0, 0, 1));
  // The cache the leaves read is current.
  EXPECT_EQ(spGeom->GetWorldVertices()[1], NiPoint3(1, 0, 1));

  // Another mode: the triangles are tested directly.
  spGeom->SetCollisionPropagation(NiAVObject::USE_TRIANGLES);
  m_pkLog->m_kCalls.clear();
  ASSERT_TRUE(kPick.PickObjects(NiPoint3(0.25f, 0.25f, 5), NiPoint3(0, 0, -1)));
  EXPECT_TRUE(m_pkLog->m_kCalls.empty());
  EXPECT_FLOAT_EQ(kPick.GetResults().GetAt(0)->m_fDistance, 4.0f);
}

TEST_F(NiTriBasedGeomTest, BoxTreeLifetime) {
  NiRefPtr<NiTestTriGeom> spGeom = MakeQuadGeom();
  spGeom->CreateCollisionData(16);
  NiFakeTree* pkTree = NiAsFakeTree(spGeom->GetOBBRoot());
  ASSERT_NE(pkTree, nullptr);
  EXPECT_EQ(pkTree->m_usTriangles, 2);
  EXPECT_EQ(pkTree->m_kIndices, (std::vector<u16>{0, 1, 2, 3, 4, 5}));
  // These are comparisons of addresses: the tree refers to the geometry's own world and model
  // arrays and holds no copies, so it relies on those arrays staying in place.
  EXPECT_EQ(pkTree->m_pkWorld, spGeom->GetWorldVertices());
  EXPECT_EQ(pkTree->m_pkModel, spGeom->GetModelData()->GetVertices());
  // A later call keeps the tree whatever it asks.
  spGeom->CreateCollisionData(512);
  EXPECT_EQ(NiAsFakeTree(spGeom->GetOBBRoot())->m_uiSplitThreshold, 16u);

  // A clone has a tree of its own, built with threshold 1.
  NiRefPtr<NiTestTriGeom> spClone = NiKindCast<NiTestTriGeom>(spGeom->MakeClone());
  ASSERT_NE(spClone->GetOBBRoot(), nullptr);
  EXPECT_NE(spClone->GetOBBRoot(), spGeom->GetOBBRoot());
  EXPECT_EQ(NiAsFakeTree(spClone->GetOBBRoot())->m_uiSplitThreshold, 1u);
  EXPECT_EQ(NiAsFakeTree(spClone->GetOBBRoot())->m_pkWorld, spClone->GetWorldVertices());

  // SetModelData, even with null, deletes the tree; so does destruction.
  spGeom->SetModelData(nullptr);
  EXPECT_EQ(spGeom->GetOBBRoot(), nullptr);
  EXPECT_EQ(m_pkLog->m_iTreesDeleted, 1);
  // This drops the last reference to the clone, so its destructor runs here and the count of
  // deleted trees goes from 1 to 2.
  spClone = nullptr;
  EXPECT_EQ(m_pkLog->m_iTreesDeleted, 2);
}

// The collision entry points between two triangle geometries, by their
// modes. The two unit triangles overlap; the stand-in triangle test lets
// them touch.
struct ModeCase {
  const char* m_pcName;
  u32 m_uiA, m_uiB;
  // The expected answers of FindCollisions and, below, of TestCollisions. They differ where a
  // contact exists but the callback does not ask to stop.
  int m_iFind;
  int m_iTest;
  const char* m_pcPath;  // "", "pair", "trees", "sphere"
};

class NiTriCollisionTableTest : public NiTriBasedGeomTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(NiTriCollisionTableTest, FindAndTestByModes) {
  const ModeCase& kCase = GetParam();
  NiRefPtr<NiTestTriGeom> spA = MakeTriangleGeom();
  NiRefPtr<NiTestTriGeom> spB = MakeTriangleGeom();
  spA->SetCollisionPropagation(kCase.m_uiA);
  spB->SetCollisionPropagation(kCase.m_uiB);
  // Only the first geometry has a callback, so one touching pair gives one contact and not two.
  spA->SetCollisionCallback(RecordContact);
  for (NiTestTriGeom* pkGeom : {spA.Get(), spB.Get()}) {
    pkGeom->Update(0.0f);
    pkGeom->CreateWorldVertices();
  }
  // The last two values differ between the members so that the tree case can trace them: 3 and 5
  // arrive as the depths, 4 and 6 as the split thresholds of the two trees.
  NiCollisionMember kFirst{0, 2, spA, spA, 3, 4};
  NiCollisionMember kSecond{0, 2, spB, spB, 5, 6};

  EXPECT_EQ(spA->FindCollisions(1.0f, &kFirst, &kSecond), kCase.m_iFind);
  EXPECT_TRUE(g_kContacts.empty());
  // The log is copied and cleared between the two calls because they may take different routes,
  // and each route is checked by itself.
  const std::vector<std::string> kFindCalls = m_pkLog->m_kCalls;
  m_pkLog->m_kCalls.clear();
  EXPECT_EQ(spA->TestCollisions(1.0f, &kFirst, &kSecond), kCase.m_iTest);

  const std::string kPath = kCase.m_pcPath;
  if (kPath == "pair") {
    EXPECT_EQ(kFindCalls, std::vector<std::string>{"pair"});
    ASSERT_EQ(g_kContacts.size(), 1u);
    EXPECT_EQ(g_kContacts[0].m_kNormal0, NiPoint3(0, 0, 1));
  } else if (kPath == "trees") {
    // The names cross over: FindCollisions only needs a yes or no and uses the tree test, while
    // TestCollisions reports contacts and uses the tree find.
    EXPECT_EQ(kFindCalls, std::vector<std::string>{"test-trees"});
    EXPECT_EQ(m_pkLog->m_kCalls, std::vector<std::string>{"find-trees"});
    EXPECT_EQ(m_pkLog->m_aiDepth[0], 3);
    EXPECT_EQ(m_pkLog->m_aiDepth[1], 5);
    EXPECT_EQ(NiAsFakeTree(spA->GetOBBRoot())->m_uiSplitThreshold, 4u);
    EXPECT_EQ(NiAsFakeTree(spB->GetOBBRoot())->m_uiSplitThreshold, 6u);
    EXPECT_EQ(NiAsFakeTree(spA->GetOBBRoot())->m_fTime, 1.0f);
    EXPECT_EQ(m_pkLog->m_apkFindObjects[2], spA.Get());
    EXPECT_EQ(m_pkLog->m_apkFindObjects[3], spB.Get());
  } else if (kPath == "sphere") {
    // Neither triangles nor trees are consulted; the answer comes from the bounds, and the part
    // named in the contact is the geometry itself.
    EXPECT_TRUE(kFindCalls.empty());
    ASSERT_EQ(g_kContacts.size(), 1u);
    EXPECT_EQ(g_kContacts[0].m_pkPart0, spA.Get());
  } else {
    EXPECT_TRUE(kFindCalls.empty());
    EXPECT_TRUE(m_pkLog->m_kCalls.empty());
    EXPECT_TRUE(g_kContacts.empty());
  }
}

constexpr u32 kNone = NiAVObject::PROPAGATE_NONE;
constexpr u32 kTri = NiAVObject::USE_TRIANGLES;
constexpr u32 kObb = NiAVObject::USE_OBBS;
constexpr u32 kCont = NiAVObject::CONTINUE;

// Equal modes pick their own method: triangles go pair by pair, boxes by trees. PROPAGATE_NONE
// falls back to the bounds, except against USE_TRIANGLES, which gives nothing, as does triangles
// against boxes. CONTINUE on either side answers yes to find and reports nothing to test. The pair
// and sphere rows expect 0 from test although a contact is recorded, because the callback returns
// 0.
INSTANTIATE_TEST_SUITE_P(
    Modes, NiTriCollisionTableTest,
    ::testing::Values(
        ModeCase{"TrianglesTriangles", kTri, kTri, 1, 0, "pair"}, ModeCase{"ObbsObbs", kObb, kObb, 1, 1, "trees"},
        ModeCase{"TrianglesObbs", kTri, kObb, 0, 0, ""}, ModeCase{"ObbsTriangles", kObb, kTri, 0, 0, ""},
        ModeCase{"TrianglesNone", kTri, kNone, 0, 0, ""}, ModeCase{"NoneTriangles", kNone, kTri, 0, 0, ""},
        ModeCase{"NoneNone", kNone, kNone, 1, 0, "sphere"}, ModeCase{"NoneObbs", kNone, kObb, 1, 0, "sphere"},
        ModeCase{"ObbsNone", kObb, kNone, 1, 0, "sphere"}, ModeCase{"ContinueTriangles", kCont, kTri, 1, 0, ""},
        ModeCase{"TrianglesContinue", kTri, kCont, 1, 0, ""}, ModeCase{"ObbsContinue", kObb, kCont, 1, 0, ""}),
    [](const auto& kInfo) { return std::string(kInfo.param.m_pcName); });

TEST_F(NiTriBasedGeomTest, TrianglePairsReportEveryContactUntilAsked) {
  NiRefPtr<NiTestTriGeom> spA = MakeQuadGeom();
  NiRefPtr<NiTestTriGeom> spB = MakeQuadGeom();
  for (NiTestTriGeom* pkGeom : {spA.Get(), spB.Get()}) {
    pkGeom->SetCollisionPropagation(kTri);
    pkGeom->SetCollisionCallback(RecordContact);
    pkGeom->Update(0.0f);
    pkGeom->CreateWorldVertices();
  }
  NiCollisionMember kFirst{0, 2, spA, spA, -1, 1};
  NiCollisionMember kSecond{0, 2, spB, spB, -1, 1};
  // Two touching pairs (each triangle over its twin), each heard by both
  // members.
  EXPECT_EQ(spA->TestCollisions(0.0f, &kFirst, &kSecond), 0);
  // Two triangles against two make four pairs; the two that lie apart are tested as well but
  // report nothing.
  EXPECT_EQ(m_pkLog->m_iPairsTested, 4);
  ASSERT_EQ(g_kContacts.size(), 4u);
  EXPECT_EQ(g_kContacts[0].m_pkSelf, spA.Get());
  EXPECT_EQ(g_kContacts[1].m_pkSelf, spB.Get());
  // Each member hears the contact from its own side, so the second one gets the normal turned
  // round.
  EXPECT_EQ(g_kContacts[1].m_kNormal0, NiPoint3(0, 0, -1));

  // A callback that asks to stop ends the walk at once.
  g_kContacts.clear();
  // The list had to be cleared first, since the limit is compared with its size. The first contact
  // then answers 1, and one pair out of four has been tested.
  g_iStopAfter = 1;
  m_pkLog->m_iPairsTested = 0;
  EXPECT_EQ(spA->TestCollisions(0.0f, &kFirst, &kSecond), 1);
  EXPECT_EQ(m_pkLog->m_iPairsTested, 1);

  // Moving apart faster than the span allows them to meet: the pair test
  // sees the velocities.
  spB->SetVelocity(NiPoint3(0, 0, 0.4f));
  spB->Update(0.0f);
  EXPECT_EQ(spA->FindCollisions(1.0f, &kFirst, &kSecond), 1);
  EXPECT_EQ(spA->FindCollisions(2.0f, &kFirst, &kSecond), 0);
}

TEST_F(NiTriBasedGeomTest, OtherKindsOfObjects) {
  NiRefPtr<NiTestTriGeom> spA = MakeTriangleGeom();
  spA->SetCollisionCallback(RecordContact);
  spA->Update(0.0f);
  NiCollisionMember kFirst{0, 2, spA, spA, -1, 1};

  // No object: find says yes, test reports nothing.
  NiCollisionMember kNobody{0, 2, nullptr, nullptr, -1, 1};
  EXPECT_EQ(spA->FindCollisions(0.0f, &kFirst, &kNobody), 1);
  EXPECT_EQ(spA->TestCollisions(0.0f, &kFirst, &kNobody), 0);

  // A node that collides by its own operation gets the question with the
  // members exchanged.
  NiRefPtr<NiRecordingNode> spNode = MAVO_NEW NiRecordingNode;
  // The node has no children and is not updated, so its bounds are set by hand to overlap the
  // triangle; objects whose bounds lie apart are turned away before any mode counts.
  spNode->SetModelBound(NiBound(NiPoint3(), 1.0f));
  spNode->SetWorldBound(NiBound(NiPoint3(), 1.0f));
  NiCollisionMember kNode{0, 2, spNode, spNode, -1, 1};
  spNode->SetCollisionPropagation(kTri);
  EXPECT_EQ(spA->FindCollisions(0.0f, &kFirst, &kNode), 7);
  EXPECT_EQ(spNode->m_pkFirst, &kNode);
  EXPECT_EQ(spNode->m_pkSecond, &kFirst);
  EXPECT_EQ(spA->TestCollisions(0.0f, &kFirst, &kNode), 8);

  // A node that does not: this object's own mode decides.
  spNode->SetCollisionPropagation(kCont);
  // Cleared so that the null check at the end of this step proves the node was not asked again.
  spNode->m_pkFirst = nullptr;
  spA->SetCollisionPropagation(kNone);
  EXPECT_EQ(spA->FindCollisions(0.0f, &kFirst, &kNode), 1);
  EXPECT_EQ(spA->TestCollisions(0.0f, &kFirst, &kNode), 0);  // the callback answered 0
  // The single contact comes from the test call through the bounds; the find call before it
  // reports none.
  EXPECT_EQ(g_kContacts.size(), 1u);
  EXPECT_EQ(spNode->m_pkFirst, nullptr);

  // Neither node nor triangles: yes for find, nothing for test.
  NiRefPtr<NiPlainLeaf> spLeaf = MAVO_NEW NiPlainLeaf;
  spLeaf->Update(0.0f);
  NiCollisionMember kLeaf{0, 2, spLeaf, spLeaf, -1, 1};
  spA->SetCollisionPropagation(kTri);
  // The contact from the node step is still in the list and would spoil the check for emptiness.
  g_kContacts.clear();
  EXPECT_EQ(spA->FindCollisions(0.0f, &kFirst, &kLeaf), 1);
  EXPECT_EQ(spA->TestCollisions(0.0f, &kFirst, &kLeaf), 0);
  EXPECT_TRUE(g_kContacts.empty());

  // Bounds apart: nothing, whatever the modes.
  spLeaf->SetTranslate(NiPoint3(50, 0, 0));
  spLeaf->Update(0.0f);
  EXPECT_EQ(spA->FindCollisions(0.0f, &kFirst, &kLeaf), 0);
}

// Without collision functions installed no tree is built and no triangle
// pair touches.
TEST_F(NiTriBasedGeomTest, NothingInstalled) {
  NiRemoveCollisionFunctions();
  NiRefPtr<NiTestTriGeom> spA = MakeTriangleGeom();
  NiRefPtr<NiTestTriGeom> spB = MakeTriangleGeom();
  spA->Update(0.0f);
  spB->Update(0.0f);
  NiCollisionMember kFirst{0, 2, spA, spA, -1, 1};
  NiCollisionMember kSecond{0, 2, spB, spB, -1, 1};
  EXPECT_EQ(spA->FindCollisions(0.0f, &kFirst, &kSecond), 0);
  EXPECT_EQ(spA->GetOBBRoot(), nullptr);
  spA->SetCollisionPropagation(kTri);
  spB->SetCollisionPropagation(kTri);
  EXPECT_EQ(spA->FindCollisions(0.0f, &kFirst, &kSecond), 0);
  NiRayPick kPick;
  kPick.SetTarget(spA);
  kPick.m_bUseCollisionTrees = 1;
  // Back to box mode, since triangle mode would pass the tree by in any case. The pick asks for a
  // tree, cannot get one, and still hits by testing the triangles directly.
  spA->SetCollisionPropagation(kObb);
  EXPECT_TRUE(kPick.PickObjects(NiPoint3(0.25f, 0.25f, 1), NiPoint3(0, 0, -1)));
}

}  // namespace
