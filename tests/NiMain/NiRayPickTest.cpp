// Ray picks: the ray against a bounding sphere, bound-level picks, picks
// through a stand-in geometry with sorting and first-hit selection,
// app-culled subtrees and appended picks.
#include <gtest/gtest.h>

#include "tests/NiMain/NiSceneTestObjects.h"

namespace {

// Gives each test its own empty root and its own picker aimed at it, so neither picker settings
// nor results carry over from one test to the next.
class NiRayPickTest : public ::testing::Test {
 protected:
  // Runs before each test, so the class registration is called repeatedly in one process and has
  // to tolerate that.
  void SetUp() override {
    NiRegisterSceneTestClasses();
    m_spRoot = MAVO_NEW NiNode;
    m_kPick.SetTarget(m_spRoot);
  }
  // A geometry of radius 1 at (x, 0, 0) reporting hits at the distances.
  NiTestGeometry* AddGeometry(NiNode* pkParent, f32 fX, std::vector<f32> kDistances, const char* pcName) {
    NiTestGeometry* pkGeom = MAVO_NEW NiTestGeometry;
    pkGeom->SetName(pcName);
    pkGeom->SetTranslate(NiPoint3(fX, 0.0f, 0.0f));
    pkGeom->m_kHitDistances = std::move(kDistances);
    // The parent's reference keeps the geometry alive, so the returned raw pointer is valid only
    // while something still holds it. The order of these calls is the child order that unsorted
    // picks follow. Tests call Update on the root afterwards, before they pick.
    pkParent->AddChild(pkGeom);
    return pkGeom;
  }
  // The results slot by slot: "name@distance", "-" for an empty slot.
  std::vector<std::string> Results() const {
    std::vector<std::string> kOut;
    const NiTArray<NiRayPickRecord*>& kResults = m_kPick.GetResults();
    for (u32 i = 0; i < kResults.GetSize(); ++i) {
      const NiRayPickRecord* pkRecord = kResults.GetAt(i);
      if (pkRecord == nullptr) {
        // A first-hit sorted pick can leave null slots, so the output length counts slots, not
        // records.
        kOut.emplace_back("-");
        continue;
      }
      char acText[64];
      // %g drops trailing zeros, so a distance of 5.0 prints as "5" and the expected strings stay
      // short. The buffer size limits the text to 63 characters.
      std::snprintf(acText, sizeof(acText), "%s@%g", pkRecord->m_spObject->GetName(), pkRecord->m_fDistance);
      kOut.emplace_back(acText);
    }
    return kOut;
  }
  bool PickAlongX(bool bAppend = false) {
    return m_kPick.PickObjects(NiPoint3(-10.0f, 0.0f, 0.0f), NiPoint3(1.0f, 0.0f, 0.0f), bAppend);
  }

  // Declared before the picker, so it is destroyed after it and the picker's target outlives the
  // picker.
  NiRefPtr<NiNode> m_spRoot;
  NiRayPick m_kPick;
};

TEST_F(NiRayPickTest, RayMeetsABoundAheadOrAroundItsOrigin) {
  struct Case {
    const char* name;
    NiPoint3 origin;
    NiPoint3 direction;
    bool hit;
  };
  // The sphere has radius 2 around the origin. Touching counts as a hit, so a ray at height 2.0
  // meets it and one at 2.1 does not. A sphere wholly behind the origin is missed, and the
  // direction (3, 0, 0) shows that it need not be unit length.
  const Case kCases[] = {
      {"origin inside, pointing away", NiPoint3(0.5f, 0.0f, 0.0f), NiPoint3(1.0f, 0.0f, 0.0f), true},
      {"origin on the surface", NiPoint3(2.0f, 0.0f, 0.0f), NiPoint3(0.0f, 1.0f, 0.0f), true},
      {"towards it", NiPoint3(-5.0f, 0.0f, 0.0f), NiPoint3(3.0f, 0.0f, 0.0f), true},
      {"away from it", NiPoint3(-5.0f, 0.0f, 0.0f), NiPoint3(-1.0f, 0.0f, 0.0f), false},
      {"grazing", NiPoint3(-5.0f, 2.0f, 0.0f), NiPoint3(1.0f, 0.0f, 0.0f), true},
      {"passing by", NiPoint3(-5.0f, 2.1f, 0.0f), NiPoint3(1.0f, 0.0f, 0.0f), false},
  };
  NiTestGeometry kHolder;
  kHolder.IncRefCount();  // a stack object: never released to zero
  // The world bound is set directly, so no Update is needed, and none may follow that would
  // recompute it.
  kHolder.SetWorldBound(NiBound(NiPoint3(0.0f, 0.0f, 0.0f), 2.0f));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kHolder.RayHitsBound(c.origin, c.direction), c.hit);
  }
}

TEST_F(NiRayPickTest, FindAllSortsClosestFirstAndFindFirstKeepsTheClosest) {
  struct Case {
    const char* name;
    u32 findMode;
    u32 unsorted;
    std::vector<std::string> results;
  };
  // Child order is a, b, c with distances 5, 2, 9. Sorting reorders the full list, and an unsorted
  // full pick keeps child order. A sorted first-hit pick moves the closest record to slot 0 and
  // leaves an empty slot behind it, while an unsorted one stops at a although b is nearer.
  const Case kCases[] = {
      {"all, sorted", NiRayPick::FIND_ALL, 0, {"b@2", "a@5", "c@9"}},
      {"all, unsorted", NiRayPick::FIND_ALL, 1, {"a@5", "b@2", "c@9"}},
      {"first, sorted", NiRayPick::FIND_FIRST, 0, {"b@2", "-"}},
      {"first, unsorted", NiRayPick::FIND_FIRST, 1, {"a@5"}},
  };
  AddGeometry(m_spRoot, 0.0f, {5.0f}, "a");
  AddGeometry(m_spRoot, 1.0f, {2.0f}, "b");
  AddGeometry(m_spRoot, 2.0f, {9.0f}, "c");
  m_spRoot->Update(0.0f);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both settings are assigned for every row because the picker is shared by the whole loop.
    m_kPick.m_eFindMode = c.findMode;
    m_kPick.m_bUnsorted = c.unsorted;
    EXPECT_TRUE(PickAlongX());
    EXPECT_EQ(Results(), c.results);
  }
}

// A later record has to be strictly closer to win, so b's 3 does not displace a's 3, and its 4 is
// dropped as well.
TEST_F(NiRayPickTest, FirstHitKeepsTheLowerSlotOnEqualDistances) {
  AddGeometry(m_spRoot, 0.0f, {3.0f}, "a");
  AddGeometry(m_spRoot, 1.0f, {3.0f, 4.0f}, "b");
  m_spRoot->Update(0.0f);
  m_kPick.m_eFindMode = NiRayPick::FIND_FIRST;
  EXPECT_TRUE(PickAlongX());
  EXPECT_EQ(Results(), (std::vector<std::string>{"a@3", "-"}));
  // The last record is the survivor, not the most recently tested hit.
  EXPECT_EQ(m_kPick.GetLastRecord(), m_kPick.GetResults().GetAt(0));
  // A new pick fills the slots from index 0 up.
  EXPECT_TRUE(PickAlongX());
  EXPECT_EQ(Results(), (std::vector<std::string>{"a@3", "-"}));
}

// The subtree of "first" is finished before its sibling "later" is looked at, so "deep" wins at 7
// although "later" reports 1. Of the two hits in "deep" only the first is kept.
TEST_F(NiRayPickTest, FirstUnsortedStopsDepthFirstInChildOrder) {
  NiNode* pkFirst = MAVO_NEW NiNode;
  pkFirst->SetName("first");
  m_spRoot->AddChild(pkFirst);
  AddGeometry(pkFirst, 50.0f, {1.0f}, "missed");  // not on the ray's sphere path
  AddGeometry(pkFirst, 0.0f, {7.0f, 8.0f}, "deep");
  AddGeometry(m_spRoot, 0.0f, {1.0f}, "later");
  m_spRoot->Update(0.0f);
  // The ray along x meets every bound up to x = 51 too; move "missed" off it.
  pkFirst->GetAt(0)->SetTranslate(NiPoint3(0.0f, 50.0f, 0.0f));
  // Update has to run again after the move, or the pick would still use the old world bound on the
  // ray.
  m_spRoot->Update(0.0f);
  m_kPick.m_eFindMode = NiRayPick::FIND_FIRST;
  m_kPick.m_bUnsorted = 1;
  EXPECT_TRUE(PickAlongX());
  EXPECT_EQ(Results(), (std::vector<std::string>{"deep@7"}));
}

// With triangle tests off, records come from the bounds alone, with distance 0. The geometries
// therefore have empty hit lists.
TEST_F(NiRayPickTest, BoundLevelPicksReportTheHighestNodeOrEveryGeometry) {
  NiNode* pkInner = MAVO_NEW NiNode;
  pkInner->SetName("inner");
  m_spRoot->SetName("root");
  m_spRoot->AddChild(pkInner);
  AddGeometry(pkInner, 0.0f, {}, "a");
  AddGeometry(m_spRoot, 3.0f, {}, "b");
  // A radius of 1 at height 9 keeps this bound well clear of the ray at height 0.
  AddGeometry(m_spRoot, 0.0f, {}, "off")->SetTranslate(NiPoint3(0.0f, 9.0f, 0.0f));
  m_spRoot->Update(0.0f);
  m_kPick.m_bTestTriangles = 0;

  m_kPick.m_eFindMode = NiRayPick::FIND_FIRST;
  EXPECT_TRUE(PickAlongX());
  // The root's bound encloses its children and is met first, so the search ends there without
  // going down.
  EXPECT_EQ(Results(), (std::vector<std::string>{"root@0"}));

  m_kPick.m_eFindMode = NiRayPick::FIND_ALL;
  EXPECT_TRUE(PickAlongX());
  // A full pick reports geometries but not the nodes above them; "off" is left out because its
  // bound is missed.
  EXPECT_EQ(Results(), (std::vector<std::string>{"a@0", "b@0"}));

  // A ray that meets no bound leaves no record.
  EXPECT_FALSE(m_kPick.PickObjects(NiPoint3(-10.0f, 50.0f, 0.0f), NiPoint3(1.0f, 0.0f, 0.0f)));
  EXPECT_EQ(m_kPick.GetResultCount(), 0u);
}

TEST_F(NiRayPickTest, AppCulledSubtreesAreSkippedOnlyWhenAsked) {
  NiNode* pkHidden = MAVO_NEW NiNode;
  m_spRoot->AddChild(pkHidden);
  AddGeometry(pkHidden, 0.0f, {4.0f}, "hidden");
  AddGeometry(m_spRoot, 0.0f, {6.0f}, "shown");
  m_spRoot->Update(0.0f);
  // The flag alone changes nothing: the first pick still finds "hidden". Only m_bSkipAppCulled
  // makes the pick pass over the node and everything below it.
  pkHidden->SetAppCulled(true);
  EXPECT_TRUE(PickAlongX());
  EXPECT_EQ(Results(), (std::vector<std::string>{"hidden@4", "shown@6"}));
  m_kPick.m_bSkipAppCulled = 1;
  EXPECT_TRUE(PickAlongX());
  EXPECT_EQ(Results(), (std::vector<std::string>{"shown@6"}));
}

TEST_F(NiRayPickTest, AppendKeepsTheEarlierRecordsAndRecordsHoldTheirObjects) {
  NiTestGeometry* pkGeom = AddGeometry(m_spRoot, 0.0f, {4.0f}, "g");
  m_spRoot->Update(0.0f);
  EXPECT_TRUE(PickAlongX());
  EXPECT_TRUE(PickAlongX(true));
  EXPECT_EQ(Results(), (std::vector<std::string>{"g@4", "g@4"}));
  // The records keep the object alive after it leaves the scene.
  NiRefPtr<NiAVObject> spRemoved = m_spRoot->RemoveChild(pkGeom);
  // Two records and spRemoved hold the geometry, which makes 3. The scene's own reference is
  // already gone.
  EXPECT_EQ(pkGeom->GetRefCount(), 3u);
  spRemoved = nullptr;
  EXPECT_EQ(m_kPick.GetResults().GetAt(0)->m_spObject.Get(), pkGeom);
  // Clearing drops the last two references, so pkGeom must not be used after this call.
  m_kPick.ClearResults();
  EXPECT_EQ(m_kPick.GetResultCount(), 0u);
  EXPECT_EQ(m_kPick.GetLastRecord(), nullptr);
}

}  // namespace
