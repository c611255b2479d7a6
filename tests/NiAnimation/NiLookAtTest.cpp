// The look-at controller: the rotation it computes for each axis and flip,
// its special cases, parents, clones and records.
#include <gtest/gtest.h>

#include <cmath>

#include "NiAnimation/NiLookAtController.h"
#include "NiKeyTestSupport.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiStream.h"

namespace {

class NiLookAtTest : public ::testing::Test {
 protected:
  // gtest runs this once before the first test of the suite, so the loaders are in place when the
  // record test reads its file.
  static void SetUpTestSuite() { NiRegisterAnimationTestClasses(); }
};

// Compares column by column, since column 0, 1 or 2 is where the node's own x, y or z axis ends
// up.
void ExpectColumns(const NiMatrix3& kRotate, const NiPoint3 (&akColumns)[3], float fTolerance = 1e-6f) {
  for (int c = 0; c < 3; ++c) {
    const NiPoint3 kColumn = kRotate.GetColumn(c);
    EXPECT_NEAR(kColumn.x, akColumns[c].x, fTolerance) << "column " << c;
    EXPECT_NEAR(kColumn.y, akColumns[c].y, fTolerance) << "column " << c;
    EXPECT_NEAR(kColumn.z, akColumns[c].z, fTolerance) << "column " << c;
  }
}

// Without flip the chosen axis points from the object back to the target: an object at (10, 0, 0)
// seen from the origin gives (-1, 0, 0), and flip turns that into (1, 0, 0). A second axis follows
// the up direction z, and the third completes a right-handed set, as in x (-1, 0, 0) cross y (0,
// 0, 1) = z (0, 1, 0). With the object straight above, z is already used up, so y serves as up.
TEST_F(NiLookAtTest, RotationPutsTheChosenAxisOnTheLineToTheObject) {
  NiMatrix3 kTurned;
  kTurned.MakeZRotation(0.3f);
  const struct {
    const char* pcName;
    NiPoint3 kLookAt;
    u16 usAxis;
    bool bFlip;
    bool bActive;
    NiPoint3 akColumns[3];
  } akCases[] = {
      {"x away", NiPoint3(10, 0, 0), 0, false, true, {NiPoint3(-1, 0, 0), NiPoint3(0, 0, 1), NiPoint3(0, 1, 0)}},
      {"x towards", NiPoint3(10, 0, 0), 0, true, true, {NiPoint3(1, 0, 0), NiPoint3(0, 0, 1), NiPoint3(0, -1, 0)}},
      {"y away", NiPoint3(10, 0, 0), 1, false, true, {NiPoint3(0, -1, 0), NiPoint3(-1, 0, 0), NiPoint3(0, 0, -1)}},
      {"z away", NiPoint3(10, 0, 0), 2, false, true, {NiPoint3(0, -1, 0), NiPoint3(0, 0, 1), NiPoint3(-1, 0, 0)}},
      {"straight above takes y as up",
       NiPoint3(0, 0, 10),
       0,
       false,
       true,
       {NiPoint3(0, 0, -1), NiPoint3(0, 1, 0), NiPoint3(1, 0, 0)}},
      {"too close gives the identity",
       NiPoint3(0.03f, 0, 0),
       0,
       false,
       true,
       {NiPoint3(1, 0, 0), NiPoint3(0, 1, 0), NiPoint3(0, 0, 1)}},
      {"axis 3 leaves the rotation",
       NiPoint3(10, 0, 0),
       3,
       false,
       true,
       {kTurned.GetColumn(0), kTurned.GetColumn(1), kTurned.GetColumn(2)}},
      {"inactive leaves the rotation",
       NiPoint3(10, 0, 0),
       0,
       false,
       false,
       {kTurned.GetColumn(0), kTurned.GetColumn(1), kTurned.GetColumn(2)}},
  };
  for (const auto& c : akCases) {
    SCOPED_TRACE(c.pcName);
    NiRefPtr<NiNode> spTarget = MAVO_NEW NiNode;
    spTarget->SetRotate(kTurned);
    NiRefPtr<NiNode> spObject = MAVO_NEW NiNode;
    spObject->SetTranslate(c.kLookAt);
    // Brings the object's world translation in line with the local one just set; the object has no
    // parent that would do it.
    spObject->Update(0.0f);
    NiRefPtr<NiLookAtController> spController = MAVO_NEW NiLookAtController;
    spController->SetAxis(c.usAxis);
    spController->SetFlip(c.bFlip);
    spController->SetActive(c.bActive);
    EXPECT_EQ(spController->GetAxis(), c.usAxis);
    spController->SetLookAt(spObject);
    spController->SetTarget(spTarget);
    EXPECT_TRUE(spController->AnimatesTransform());
    // Time plays no part: the same time recomputes.
    spController->Update(1.0f);
    // Wipes the result of the first update, so that the expected columns can only come from the
    // second one at the same time. Where the controller must not write, the starting rotation is
    // put back instead and has to survive.
    spTarget->SetRotate(c.usAxis == 3 || !c.bActive ? kTurned : NiMatrix3::kIdentity);
    spController->Update(1.0f);
    ExpectColumns(spTarget->GetRotate(), c.akColumns);
  }
}

// The parent turns, moves and scales the target, so the controller has to take the parent's
// rotation out of the local one it stores. The expected value comes from a second target at the
// same world position without a parent.
TEST_F(NiLookAtTest, UnderARotatedParentTheWorldRotationIsTheComputedOne) {
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiNode* pkParent = MAVO_NEW NiNode;
  NiMatrix3 kParentRotate;
  kParentRotate.FromEulerAnglesXYZ(0.4f, -0.7f, 1.1f);
  pkParent->SetRotate(kParentRotate);
  pkParent->SetTranslate(NiPoint3(3, -2, 5));
  pkParent->SetScale(2.0f);
  NiNode* pkTarget = MAVO_NEW NiNode;
  pkTarget->SetTranslate(NiPoint3(1, 2, 3));
  NiNode* pkObject = MAVO_NEW NiNode;
  pkObject->SetTranslate(NiPoint3(-6, 4, 9));
  spRoot->AddChild(pkParent);
  spRoot->AddChild(pkObject);
  pkParent->AddChild(pkTarget);
  // A plain pointer is enough here: SetTarget puts the controller on the target's list, which
  // keeps it alive.
  NiLookAtController* pkController = MAVO_NEW NiLookAtController;
  pkController->SetAxis(NiLookAtController::Z);
  pkController->SetLookAt(pkObject);
  pkController->SetTarget(pkTarget);
  spRoot->Update(0.0f);
  // The second pass starts from world transforms that the first has filled in, so the result does
  // not hang on the order in which target and object are reached.
  spRoot->Update(0.1f);

  // The same look at from the target's world position without a parent.
  NiRefPtr<NiNode> spAlone = MAVO_NEW NiNode;
  spAlone->SetTranslate(pkTarget->GetWorldTranslate());
  NiRefPtr<NiLookAtController> spAloneController = MAVO_NEW NiLookAtController;
  spAloneController->SetAxis(NiLookAtController::Z);
  spAloneController->SetLookAt(pkObject);
  spAloneController->SetTarget(spAlone);
  spAloneController->Update(0.0f);
  // Without a parent the local rotation is also the world rotation, which makes it comparable with
  // the nested target's world rotation.
  const NiMatrix3& kM = spAlone->GetRotate();
  const NiPoint3 akColumns[3] = {kM.GetColumn(0), kM.GetColumn(1), kM.GetColumn(2)};
  // The tolerance is wider than the default because going through the parent's rotation adds
  // rounding.
  ExpectColumns(pkTarget->GetWorldRotate(), akColumns, 1e-5f);
  // Axis z points away from the object.
  const NiPoint3 kAway = pkTarget->GetWorldTranslate() - pkObject->GetWorldTranslate();
  const float fLength = std::sqrt(kAway.x * kAway.x + kAway.y * kAway.y + kAway.z * kAway.z);
  EXPECT_NEAR(kM.GetColumn(2).x, kAway.x / fLength, 1e-5f);
  EXPECT_NEAR(kM.GetColumn(2).z, kAway.z / fLength, 1e-5f);
}

// A clone redirects a look-at link when the object was cloned along with it, and keeps the link
// when the object lies outside the cloned subtree. One controller of each kind is set up.
TEST_F(NiLookAtTest, ClonedSubtreeLooksAtItsOwnCopy) {
  NiRefPtr<NiNode> spOutside = MAVO_NEW NiNode;
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiNode* pkTarget = MAVO_NEW NiNode;
  NiNode* pkObject = MAVO_NEW NiNode;
  spRoot->AddChild(pkTarget);
  spRoot->AddChild(pkObject);
  NiLookAtController* pkInside = MAVO_NEW NiLookAtController;
  pkInside->SetLookAt(pkObject);
  pkInside->SetTarget(pkTarget);
  NiLookAtController* pkToOutside = MAVO_NEW NiLookAtController;
  pkToOutside->SetLookAt(spOutside);
  pkToOutside->SetTarget(pkObject);

  NiRefPtr<NiNode> spClone = NiKindCast<NiNode>(spRoot->MakeClone());
  ASSERT_NE(spClone, nullptr);
  // Children keep their places in the clone: 0 is the copy of pkTarget, 1 the copy of pkObject.
  auto* pkCloneInside = NiKindCast<NiLookAtController>(spClone->GetAt(0)->GetControllers());
  auto* pkCloneOutside = NiKindCast<NiLookAtController>(spClone->GetAt(1)->GetControllers());
  ASSERT_TRUE(pkCloneInside != nullptr && pkCloneOutside != nullptr);
  EXPECT_EQ(pkCloneInside->GetLookAt(), spClone->GetAt(1));
  EXPECT_EQ(pkCloneOutside->GetLookAt(), spOutside.Get());
  // Equality cannot rest on the pointers, as the two controllers look at different nodes, pkObject
  // and its copy.
  EXPECT_TRUE(pkCloneInside->Equals(pkInside));
}

TEST_F(NiLookAtTest, DestroyedLookAtObjectLeavesAControllerThatDoesNothing) {
  NiRefPtr<NiNode> spTarget = MAVO_NEW NiNode;
  NiMatrix3 kTurned;
  kTurned.MakeZRotation(0.3f);
  spTarget->SetRotate(kTurned);
  NiRefPtr<NiLookAtController> spController = MAVO_NEW NiLookAtController;
  spController->SetTarget(spTarget);
  {
    NiRefPtr<NiNode> spObject = MAVO_NEW NiNode;
    spObject->SetTranslate(NiPoint3(10, 0, 0));
    // The controller does not keep the object alive. spObject holds the last reference, so the end
    // of this block destroys the node, and the controller's link has to read null afterwards.
    spController->SetLookAt(spObject);
  }
  EXPECT_EQ(spController->GetLookAt(), nullptr);
  spController->Update(1.0f);
  // An exact comparison works because the rotation must not be written at all, not even with an
  // equal result.
  EXPECT_TRUE(spTarget->GetRotate() == kTurned);
}

TEST_F(NiLookAtTest, RecordKeepsFlipAxisAndTheLookAtObject) {
  NiRefPtr<NiNode> spRoot = MAVO_NEW NiNode;
  NiNode* pkTarget = MAVO_NEW NiNode;
  NiNode* pkObject = MAVO_NEW NiNode;
  pkObject->SetTranslate(NiPoint3(0, 5, 0));
  spRoot->AddChild(pkTarget);
  spRoot->AddChild(pkObject);
  NiLookAtController* pkController = MAVO_NEW NiLookAtController;
  pkController->SetFlip(true);
  pkController->SetAxis(NiLookAtController::Y);
  pkController->SetLookAt(pkObject);
  pkController->SetTarget(pkTarget);

  const std::vector<u8> kFile = NiSaveAlone(spRoot);
  NiStream kIn;
  ASSERT_TRUE(kIn.LoadMemory(kFile.data(), u32(kFile.size()))) << NiStream::GetLastErrorMessage();
  // pkLoaded holds no reference of its own, so kIn has to stay in scope until the end of the test.
  NiNode* pkLoaded = NiKindCast<NiNode>(kIn.GetObjectAt(0));
  ASSERT_NE(pkLoaded, nullptr);
  // Saving the loaded tree has to give the same bytes, which also covers fields that are not
  // compared one by one below.
  EXPECT_EQ(NiSaveAlone(pkLoaded), kFile);
  auto* pkLoadedController = NiKindCast<NiLookAtController>(pkLoaded->GetAt(0)->GetControllers());
  ASSERT_NE(pkLoadedController, nullptr);
  EXPECT_TRUE(pkLoadedController->GetFlip());
  EXPECT_EQ(pkLoadedController->GetAxis(), NiLookAtController::Y);
  // The link has to lead to the node loaded from this file, not to the original pkObject, which is
  // still alive.
  EXPECT_EQ(pkLoadedController->GetLookAt(), pkLoaded->GetAt(1));
  EXPECT_TRUE(pkLoadedController->Equals(pkController));
  // Axis y points towards the object above.
  pkLoaded->Update(0.0f);
  pkLoaded->Update(0.1f);
  // The object lies at (0, 5, 0) from the target, so with the loaded flip the y axis becomes (0,
  // 1, 0); without flip it would be (0, -1, 0).
  EXPECT_NEAR(pkLoaded->GetAt(0)->GetWorldRotate().GetColumn(1).y, 1.0f, 1e-6f);
}

}  // namespace
