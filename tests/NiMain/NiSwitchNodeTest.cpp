// Switch, animation-switch and LOD nodes: the only-active update and the
// catch-up at display, the index after removals, the animation's selection
// table, LOD selection by camera distance (also with fewer ranges than
// child slots), and the records.
#include <gtest/gtest.h>

#include "NiMain/NiFltAnimationNode.h"
#include "NiMain/NiLODNode.h"
#include "tests/NiMain/NiLightTestObjects.h"

namespace {

// Fixture for the node tests. Every leaf carries a controller tagged with the leaf's name, and the
// static ms_pkTrace points at this fixture's own vector, so a test can compare which controllers
// ran and in what order. TearDown clears the pointer because the vector dies with the fixture.
class NiSwitchNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NiRegisterLightTestClasses();
    NiTestSceneController::ms_pkTrace = &m_kTrace;
    m_spCamera = NiMakeDefaultCamera();
    m_spCamera->SetActivePlaneCount(0);  // culls nothing away
  }
  void TearDown() override { NiTestSceneController::ms_pkTrace = nullptr; }

  // A geometry leaf at (x, 0, 0) with a controller tagged with its name.
  static NiTestGeometry* Leaf(const char* pcName, f32 fX) {
    // The leaf comes back as a raw pointer with no holder of its own, so the caller has to hand it
    // to a parent at once, as WithLeaves does.
    NiTestGeometry* pkLeaf = MAVO_NEW NiTestGeometry;
    pkLeaf->SetName(pcName);
    pkLeaf->SetTranslate(NiPoint3(fX, 0.0f, 0.0f));
    NiTestSceneController* pkController = MAVO_NEW NiTestSceneController;
    pkController->m_kTag = pcName;
    pkLeaf->SetControllers(pkController);
    return pkLeaf;
  }
  // The cast is unchecked: it holds only for objects whose first controller is a
  // NiTestSceneController, such as those Leaf makes.
  static NiTestSceneController* Controller(NiAVObject* pkObject) {
    return static_cast<NiTestSceneController*>(pkObject->GetControllers());
  }
  // Adds leaves at x = 0, 10, 20 and 30, so that each has a world position of its own. The name
  // table has four entries, so uiCount must not pass 4. The concrete node type is returned to let
  // the caller keep it in a typed NiRefPtr.
  template <class T>
  static T* WithLeaves(T* pkNode, u32 uiCount) {
    static const char* const kNames[] = {"a", "b", "c", "d"};
    for (u32 i = 0; i < uiCount; ++i) pkNode->AddChild(Leaf(kNames[i], 10.0f * f32(i)));
    return pkNode;
  }
  static NiTestGeometry* Geometry(NiNode* pkNode, u32 uiSlot) {
    return static_cast<NiTestGeometry*>(pkNode->GetAt(uiSlot));
  }

  // Tests clear this between steps, so that an expectation sees only the updates made since then.
  std::vector<std::string> m_kTrace;
  NiRefPtr<NiCamera> m_spCamera;
};

TEST_F(NiSwitchNodeTest, OnlyTheActiveChildIsUpdatedAndANewlyActiveChildCatchesUpAtDisplay) {
  NiRefPtr<NiSwitchNode> spSwitch = WithLeaves(MAVO_NEW NiSwitchNode, 3);
  NiTestSceneController* pkOwn = MAVO_NEW NiTestSceneController;
  pkOwn->m_kTag = "switch";
  spSwitch->SetControllers(pkOwn);
  EXPECT_TRUE(spSwitch->GetUpdateOnlyActive());
  EXPECT_EQ(spSwitch->GetIndex(), -1);

  // Index -1: not even the node's own controllers and placement.
  spSwitch->SetTranslate(NiPoint3(0.0f, 5.0f, 0.0f));
  // The local translation is already (0, 5, 0) here, so a world translation still at zero proves
  // that the update stopped before placing the node.
  spSwitch->Update(1.0f);
  EXPECT_TRUE(m_kTrace.empty());
  EXPECT_TRUE(spSwitch->GetWorldTranslate() == NiPoint3(0.0f, 0.0f, 0.0f));
  spSwitch->Display(m_spCamera);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(Geometry(spSwitch, i)->m_iDisplayed, 0);

  spSwitch->SetIndex(1);
  spSwitch->Update(2.0f);
  // The node's own controller runs before that of the active child, and "a" and "c" are absent
  // because their slots are not selected.
  EXPECT_EQ(m_kTrace, (std::vector<std::string>{"switch", "b"}));
  EXPECT_TRUE(Geometry(spSwitch, 1)->GetWorldTranslate() == NiPoint3(10.0f, 5.0f, 0.0f));
  EXPECT_TRUE(Geometry(spSwitch, 0)->GetWorldTranslate() == NiPoint3(0.0f, 0.0f, 0.0f));
  EXPECT_TRUE(Geometry(spSwitch, 2)->GetWorldTranslate() == NiPoint3(0.0f, 0.0f, 0.0f));
  // The inactive leaves still have stale world placements, so the node's bound has to equal the
  // active child's bound alone.
  EXPECT_TRUE(spSwitch->GetWorldBound() == Geometry(spSwitch, 1)->GetWorldBound());
  EXPECT_TRUE(spSwitch->HasValidWorldBound());

  // Displaying the updated child updates nothing again.
  m_kTrace.clear();
  spSwitch->Display(m_spCamera);
  EXPECT_TRUE(m_kTrace.empty());
  EXPECT_EQ(Geometry(spSwitch, 1)->m_iDisplayed, 1);

  // A new index between update and display: the child is brought up to
  // date with the last update's time before it is culled.
  spSwitch->SetIndex(2);
  spSwitch->Display(m_spCamera);
  EXPECT_EQ(m_kTrace, (std::vector<std::string>{"c"}));
  // Display receives no time, so 2.0 can only be the time kept from the last Update.
  EXPECT_EQ(Controller(spSwitch->GetAt(2))->m_fLastUpdate, 2.0f);
  EXPECT_TRUE(Geometry(spSwitch, 2)->GetWorldTranslate() == NiPoint3(20.0f, 5.0f, 0.0f));
  EXPECT_EQ(Geometry(spSwitch, 2)->m_iDisplayed, 1);
  // Equal stamps mark a child as current; this is what spares it another update at the next
  // display.
  EXPECT_EQ(spSwitch->GetChildStamp(2), spSwitch->GetUpdateStamp());

  // An index beyond the children shows nothing and reads nothing.
  spSwitch->SetIndex(7);
  spSwitch->Update(3.0f);
  spSwitch->Display(m_spCamera);
  // The count of 1 is left from the display with index 2, so it shows that index 7 drew nothing
  // more.
  EXPECT_EQ(Geometry(spSwitch, 2)->m_iDisplayed, 1);
}

// With only-active updating off, Update reaches both children, yet the stamps of newly added
// children still make the first Display update the active one again.
TEST_F(NiSwitchNodeTest, WithEveryChildUpdatedAChangeOfChildrenStillCatchesTheActiveOneUp) {
  NiRefPtr<NiSwitchNode> spSwitch = WithLeaves(MAVO_NEW NiSwitchNode, 2);
  spSwitch->SetUpdateOnlyActive(false);
  spSwitch->SetIndex(0);
  spSwitch->Update(1.0f);
  EXPECT_EQ(m_kTrace, (std::vector<std::string>{"a", "b"}));
  // New children reset the stamps: the first display updates once more.
  m_kTrace.clear();
  spSwitch->Display(m_spCamera);
  spSwitch->Display(m_spCamera);
  // Two displays leave a single "a": the first brings the child's stamp level with the node's, and
  // the second finds it current and only draws.
  EXPECT_EQ(m_kTrace, (std::vector<std::string>{"a"}));
  EXPECT_EQ(Geometry(spSwitch, 0)->m_iDisplayed, 2);
}

TEST_F(NiSwitchNodeTest, RemovingChildrenKeepsTheIndexAmongTheChildrenHeld) {
  struct Case {
    const char* name;
    s32 iIndex;
    u32 uiRemoved;
    s32 iExpected;
  };
  // Three leaves become two held children, so the highest index allowed is 1. Index 2 therefore
  // drops to 1 whichever of the listed slots is removed, index 0 is still in range, and -1 stays
  // as it is.
  const Case kCases[] = {
      {"last removed while active", 2, 2, 1},
      {"first removed", 2, 0, 1},
      {"active below the count", 0, 2, 0},
      {"none active", -1, 2, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    NiRefPtr<NiSwitchNode> spSwitch = WithLeaves(MAVO_NEW NiSwitchNode, 3);
    spSwitch->SetIndex(c.iIndex);
    spSwitch->Update(0.0f);
    EXPECT_NE(spSwitch->RemoveChild(spSwitch->GetAt(c.uiRemoved)), nullptr);
    EXPECT_EQ(spSwitch->GetIndex(), c.iExpected);
    // One Update has run in each case, also with index -1, and the removal must not count as
    // another.
    EXPECT_EQ(spSwitch->GetUpdateStamp(), 1u);
  }
}

TEST_F(NiSwitchNodeTest, AnimationNodePicksItsChildFromTheTime) {
  struct Case {
    f32 fPeriod;
    bool bBounce;
    f32 fTime;
    s32 iExpected;
  };
  // Four children share a period of 2, so each lasts 0.5: time 0.6 gives 1, -0.1 wraps to 1.9 and
  // gives 3, and 2.1 wraps to 0.1 and gives 0. With bounce the children run up and back within one
  // period, 0 1 2 3 3 2 1 0 at 0.25 each, so 0.6 gives 2, 1.0 gives 3 and 1.6 gives 1. A period of
  // zero or less leaves index 0.
  const Case kCases[] = {
      {2.0f, false, 0.6f, 1},  {2.0f, false, -0.1f, 3}, {2.0f, false, 2.1f, 0},
      {2.0f, false, 1.99f, 3}, {2.0f, true, 0.6f, 2},   {2.0f, true, 1.6f, 1},
      {2.0f, true, 1.0f, 3},   {0.0f, false, 0.6f, 0},  {-1.0f, false, 0.6f, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "period " << c.fPeriod << " bounce " << c.bBounce << " time " << c.fTime);
    NiRefPtr<NiFltAnimationNode> spNode = WithLeaves(MAVO_NEW NiFltAnimationNode, 4);
    EXPECT_EQ(spNode->GetIndex(), 0);  // the first child added
    spNode->SetPeriod(c.fPeriod);
    spNode->SetBounce(c.bBounce);
    spNode->Update(c.fTime);
    spNode->Display(m_spCamera);
    EXPECT_EQ(spNode->GetIndex(), c.iExpected);
    EXPECT_EQ(Geometry(spNode, u32(c.iExpected))->m_iDisplayed, 1);
  }
}

TEST_F(NiSwitchNodeTest, LodNodeShowsTheHighestLevelWhoseScaledRangeHoldsTheDistance) {
  struct Case {
    const char* name;
    f32 fCameraX;
    f32 fAdjust;
    s32 iExpected;
  };
  // Scale 2 turns the ranges into 0 to 20 and 20 to 200 in world units. Distance 15 falls in the
  // first and 30 in the second; an adjustment of 2 makes 15 count as 30, and 1000 lies past both.
  const Case kCases[] = {
      {"near", 15.0f, 1.0f, 0},
      {"far", 30.0f, 1.0f, 1},
      {"adjusted into the far range", 15.0f, 2.0f, 1},
      {"out of every range", 1000.0f, 1.0f, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    NiRefPtr<NiLODNode> spLod = WithLeaves(MAVO_NEW NiLODNode, 2);
    spLod->SetScale(2.0f);
    spLod->SetRange(0, 0.0f, 10.0f);
    spLod->SetRange(1, 10.0f, 100.0f);
    // The scaled squares are worked out here, not in SetRange: (10 * 2)^2 = 400 and (100 * 2)^2 =
    // 40000.
    spLod->Update(0.0f);
    EXPECT_EQ(spLod->GetRange(0)->m_fWorldFarSqr, 400.0f);
    EXPECT_EQ(spLod->GetRange(1)->m_fWorldFarSqr, 40000.0f);
    m_spCamera->SetTranslate(NiPoint3(c.fCameraX, 0.0f, 0.0f));
    m_spCamera->SetLODAdjust(c.fAdjust);
    // SetTranslate changes only the local placement; the camera needs its own Update before
    // Display can measure from the new position.
    m_spCamera->Update(0.0f);
    spLod->Display(m_spCamera);
    EXPECT_EQ(spLod->GetIndex(), c.iExpected);
    EXPECT_EQ(Geometry(spLod, 0)->m_iDisplayed + Geometry(spLod, 1)->m_iDisplayed, c.iExpected < 0 ? 0 : 1);
  }

  // Three child slots and a single range: the slots without a range are
  // never chosen and their ranges are never read or written.
  NiRefPtr<NiLODNode> spShort = WithLeaves(MAVO_NEW NiLODNode, 3);
  spShort->SetRange(0, 0.0f, 50.0f);
  // The range count follows the highest range set, not the number of children.
  ASSERT_EQ(spShort->GetRangeCount(), 1u);
  spShort->Update(0.0f);
  m_spCamera->SetTranslate(NiPoint3(15.0f, 0.0f, 0.0f));
  m_spCamera->SetLODAdjust(1.0f);
  m_spCamera->Update(0.0f);
  spShort->Display(m_spCamera);
  EXPECT_EQ(spShort->GetIndex(), 0);
  m_spCamera->SetTranslate(NiPoint3(500.0f, 0.0f, 0.0f));
  m_spCamera->Update(0.0f);
  spShort->Display(m_spCamera);
  EXPECT_EQ(spShort->GetIndex(), -1);
  EXPECT_EQ(spShort->GetRange(1), nullptr);

  // The centre moves with the node's placement (updated while a child is
  // active).
  spShort->SetIndex(0);
  spShort->SetModelCenter(NiPoint3(1.0f, 0.0f, 0.0f));
  spShort->SetScale(3.0f);
  spShort->SetTranslate(NiPoint3(0.0f, 0.0f, 7.0f));
  spShort->Update(0.0f);
  // Scale, then translation: 3 * (1, 0, 0) + (0, 0, 7) = (3, 0, 7).
  EXPECT_TRUE(spShort->GetWorldCenter() == NiPoint3(3.0f, 0.0f, 7.0f));
}

TEST_F(NiSwitchNodeTest, RecordsRoundTripAndClonesKeepTheirOwnFields) {
  NiRefPtr<NiSwitchNode> spSwitch = WithLeaves(MAVO_NEW NiSwitchNode, 2);
  spSwitch->SetIndex(1);
  spSwitch->SetUpdateOnlyActive(false);
  NiRefPtr<NiFltAnimationNode> spAnimation = WithLeaves(MAVO_NEW NiFltAnimationNode, 2);
  spAnimation->SetPeriod(3.5f);
  spAnimation->SetBounce(true);
  NiRefPtr<NiLODNode> spLod = WithLeaves(MAVO_NEW NiLODNode, 2);
  spLod->SetModelCenter(NiPoint3(1.0f, 2.0f, 3.0f));
  spLod->SetRange(0, 0.0f, 5.0f);
  // Setting range 3 grows the list to four and leaves 1 and 2 as unset entries, so the record and
  // the clone must carry gaps as well, and more ranges than the two children.
  spLod->SetRange(3, 5.0f, 50.0f);
  for (NiNode* pkNode : std::vector<NiNode*>{spSwitch, spAnimation, spLod}) {
    SCOPED_TRACE(pkNode->GetTypeRecord()->GetName());
    NiRefPtr<NiObject> spLoaded = NiSaveAndLoad(pkNode);
    ASSERT_NE(spLoaded, nullptr);
    EXPECT_EQ(spLoaded->GetTypeRecord(), pkNode->GetTypeRecord());
    EXPECT_TRUE(spLoaded->Equals(pkNode));
    // The mode is a static shared by all cloning. It is put back before the assertion below, which
    // may leave the test early.
    const u32 uiNameMode = NiObject::cloneNameMode;
    NiObject::cloneNameMode = 1;  // clones keep the names that equality compares
    NiRefPtr<NiObject> spClone = pkNode->MakeClone();
    NiObject::cloneNameMode = uiNameMode;
    ASSERT_NE(spClone, nullptr);
    EXPECT_TRUE(spClone->Equals(pkNode));
  }
  NiRefPtr<NiLODNode> spLodClone = NiKindCast<NiLODNode>(spLod->MakeClone());
  ASSERT_EQ(spLodClone->GetRangeCount(), 4u);
  EXPECT_EQ(spLodClone->GetRange(3)->m_fFar, 50.0f);
  // Changing the clone's range must make the two unequal; if they shared one range list, they
  // would still compare equal.
  spLodClone->SetRange(3, 5.0f, 60.0f);
  EXPECT_FALSE(spLodClone->Equals(spLod));

  // The viewer lines of each range.
  const std::vector<std::string> kLines = NiOwnViewerLines(spLod);
  // One line for the centre and one for each of the four ranges. The squared world distances print
  // as 0 because this node was never updated.
  ASSERT_EQ(kLines.size(), 5u);
  EXPECT_EQ(kLines[0], "m_kCenter = (1,2,3)");
  EXPECT_EQ(kLines[1], "N=0,WN^2=0,F=5,WF^2=0");

  // A LOD record whose range count the file cannot hold fails the load.
  NiSceneBytes kBytes;
  kBytes.Header(NiStream::kMaximumVersion, 1);
  kBytes.Str("NiLODNode").AVObject(NiStream::kMaximumVersion, 0x0004, {}).U32(0).U32(0);
  // At two floats per range, 0x20000000 ranges need 0x100000000 bytes, which is 0 in 32-bit
  // arithmetic, so a wrapped size check would accept the count. Only one pair follows it.
  kBytes.U32(0).F32(0).F32(0).F32(0).U32(0x20000000).F32(1).F32(2);
  kBytes.U32(1).U32(0);
  EXPECT_EQ(NiLoadBytes(kBytes.m_kBytes), nullptr);
}

}  // namespace
