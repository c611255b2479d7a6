// Billboard, BSP and sort-adjust nodes: the billboard's turn for each mode
// (and the cases where no turn can be made), its widened bound and old
// flags; the BSP node's cull order by the camera's side and its planes; the
// sort-adjust node's choice of accumulator and what it leaves the renderer.
#include <gtest/gtest.h>

#include <cmath>

#include "NiMain/NiAlphaAccumulator.h"
#include "NiMain/NiBSPNode.h"
#include "NiMain/NiBillboardNode.h"
#include "NiMain/NiSortAdjustNode.h"
#include "tests/NiMain/NiLightTestObjects.h"

namespace {

// An accumulator that keeps every geometry and traces "<tag> start",
// "<tag> takes <name>", "<tag> finish".
class NiKeepingAccumulator : public NiAccumulator {
  NiDeclareRTTI

      public : explicit NiKeepingAccumulator(std::string kTag = "")
      : m_kTag(std::move(kTag)) {}
  // The clone gets the tag but not m_bRefuse, so a clone of a refusing accumulator will start.
  NiObject* NewClone() override { return MAVO_NEW NiKeepingAccumulator(m_kTag); }
  // When refusing, the base class is never called, so no camera is taken and the accumulator stays
  // idle.
  bool StartAccumulating(NiCamera* pkCamera) override {
    DrawTrace(m_kTag + (m_bRefuse ? " refuses" : " start"));
    return !m_bRefuse && NiAccumulator::StartAccumulating(pkCamera);
  }
  void FinishAccumulating() override {
    DrawTrace(m_kTag + " finish");
    NiAccumulator::FinishAccumulating();
  }
  // True tells the caller that the geometry is kept and must not be drawn now. Nothing is stored
  // here, so kept geometry never gets a draw line, not even at the finish.
  bool TakeObject(NiAVObject* pkGeometry) override {
    DrawTrace(m_kTag + " takes " + pkGeometry->GetName());
    return true;
  }
  std::string m_kTag;
  // Set on the object after construction and before the display that should be refused.
  bool m_bRefuse = false;
};
NiImplementRTTI(NiKeepingAccumulator, NiAccumulator);

class NiSpecialNodeTest : public NiDrawTest {
 protected:
  void SetUp() override {
    NiDrawTest::SetUp();
    NiRegisterLightTestClasses();
    m_spCamera->SetActivePlaneCount(0);  // culls nothing away
  }
  // Rotation and translation are local values; Update carries them to the world placement that the
  // nodes read on display.
  void PlaceCamera(const NiMatrix3& kRotate, const NiPoint3& kTranslate) {
    m_spCamera->SetRotate(kRotate);
    m_spCamera->SetTranslate(kTranslate);
    m_spCamera->Update(0.0f);
  }
  // The trace's draw and take lines without the plane masks.
  std::vector<std::string> Drawn() const {
    std::vector<std::string> kLines;
    for (const std::string& kLine : m_kTrace) {
      // A line that starts with "draw " loses its last field, so "draw leaf 0" becomes "draw
      // leaf". The cut is at the last space, so a name containing spaces survives. Other lines
      // pass unchanged.
      kLines.push_back(kLine.rfind("draw ", 0) == 0 ? kLine.substr(0, kLine.rfind(' ')) : kLine);
    }
    return kLines;
  }
  // Entries may differ by up to 1e-5, since the turns are computed in floats. A failure reports
  // the actual matrix only.
  static ::testing::AssertionResult MatrixNear(const NiMatrix3& kActual, const NiMatrix3& kExpected) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        if (std::fabs(kActual.GetEntry(r, c) - kExpected.GetEntry(r, c)) > 1e-5f) {
          char* pcText = kActual.GetViewerString("actual");
          // The viewer string is an array the caller must free, so its text is copied before the
          // delete and the message uses the copy.
          std::string kText = pcText;
          MAVODeleteArray(pcText);
          return ::testing::AssertionFailure() << kText;
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(NiSpecialNodeTest, BillboardTurnsForEachModeAndKeepsStillWhereNoTurnCanBeMade) {
  // Camera frames as rotations whose columns are the viewing direction, up
  // and right. The identity camera looks along +x with +y up.
  const NiMatrix3 kLookDownZ(0, 0, 1, 0, 1, 0, -1, 0, 0);  // looks along -z, up +y, right +x
  // The matrix is given row by row, so the directions are read down the columns: (0, -1, 0) is the
  // view, (1, 0, 0) up and (0, 0, 1) right.
  const NiMatrix3 kLookDownY(0, 1, 0, -1, 0, 0, 0, 0, 1);  // looks along -y, up +x
  struct Case {
    const char* name;
    u32 uiMode;
    NiPoint3 kNode;
    NiMatrix3 kCamera;
    NiPoint3 kCameraAt;
    NiMatrix3 kExpected;
  };
  // The third column is (-1, 0, 0). For a node at x = 10 and a camera at the origin that is the
  // direction back to the camera, while +y stays up.
  const NiMatrix3 kFaceMinusX(0, 0, -1, 0, 1, 0, 1, 0, 0);  // +z carried to -x
  // The expected turns carry the node's +z towards the camera. With the node at z = 10 and the
  // camera at the origin that is a half turn about y, diagonal -1, 1, -1. Identity is expected
  // where +z already faces the camera, where the camera is straight above and leaves no direction
  // about the up axis, where it is 0.01 from the node, and for the unknown mode.
  const Case kCases[] = {
      {"face camera", NiBillboardNode::ALWAYS_FACE_CAMERA, NiPoint3(10, 0, 0), NiMatrix3::kIdentity, NiPoint3(0, 0, 0),
       kFaceMinusX},
      {"face camera looking down the up axis", NiBillboardNode::ALWAYS_FACE_CAMERA, NiPoint3(0, 0, 0), kLookDownY,
       NiPoint3(0, 10, 0), NiMatrix3(0, -1, 0, 0, 0, 1, -1, 0, 0)},
      {"rigid, camera frame is the node's", NiBillboardNode::RIGID_FACE_CAMERA, NiPoint3(0, 0, -10), kLookDownZ,
       NiPoint3(0, 0, 0), NiMatrix3::kIdentity},
      {"about up", NiBillboardNode::ROTATE_ABOUT_UP, NiPoint3(10, 0, 0), NiMatrix3::kIdentity, NiPoint3(0, 0, 0),
       kFaceMinusX},
      {"about up, camera straight above", NiBillboardNode::ROTATE_ABOUT_UP, NiPoint3(0, 0, 0), NiMatrix3::kIdentity,
       NiPoint3(0, 10, 0), NiMatrix3::kIdentity},
      {"rigid face centre", NiBillboardNode::RIGID_FACE_CENTER, NiPoint3(0, 0, 10), NiMatrix3::kIdentity,
       NiPoint3(0, 0, 0), NiMatrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1)},
      {"face centre along the view", NiBillboardNode::ALWAYS_FACE_CENTER, NiPoint3(10, 0, 0), NiMatrix3::kIdentity,
       NiPoint3(0, 0, 0), kFaceMinusX},
      {"face centre, camera on the node", NiBillboardNode::ALWAYS_FACE_CENTER, NiPoint3(0.01f, 0, 0),
       NiMatrix3::kIdentity, NiPoint3(0, 0, 0), NiMatrix3::kIdentity},
      {"mode beyond the five", 6, NiPoint3(10, 0, 0), NiMatrix3::kIdentity, NiPoint3(0, 0, 0), NiMatrix3::kIdentity},
  };
  // The trace pointer is static, so a value set by another test would still be in force here.
  NiTestSceneController::ms_pkTrace = nullptr;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    NiRefPtr<NiBillboardNode> spNode = MAVO_NEW NiBillboardNode;
    spNode->SetMode(c.uiMode);
    // The mode is stored as given, even 6; an unknown value shows up later as no turn on display,
    // not as a changed mode.
    EXPECT_EQ(spNode->GetMode(), c.uiMode);
    spNode->SetTranslate(c.kNode);
    NiTestGeometry* pkChild = MAVO_NEW NiTestGeometry;
    NiTestSceneController* pkController = MAVO_NEW NiTestSceneController;
    pkChild->SetControllers(pkController);
    // The node now holds the child, and the child its controller, so both raw pointers stay good
    // while spNode lives.
    spNode->AddChild(pkChild);
    spNode->Update(4.0f);
    // Clears the 4.0 left by Update, so finding 4.0 again after Display proves that the display
    // itself updated the subtree.
    pkController->m_fLastUpdate = -1.0f;
    PlaceCamera(c.kCamera, c.kCameraAt);
    spNode->Display(m_spCamera);
    EXPECT_TRUE(MatrixNear(spNode->GetWorldRotate(), c.kExpected));
    // The subtree follows the turn, updated with the last time, and is
    // displayed whether or not a turn was made.
    EXPECT_TRUE(MatrixNear(pkChild->GetWorldRotate(), c.kExpected));
    EXPECT_EQ(pkController->m_fLastUpdate, 4.0f);
    EXPECT_EQ(pkChild->m_iDisplayed, 1);
    // A second display starts again from the unturned placement.
    spNode->Display(m_spCamera);
    // A turn added on top of the last one would show here: two half turns, for example, would give
    // the identity.
    EXPECT_TRUE(MatrixNear(spNode->GetWorldRotate(), c.kExpected));
  }
}

TEST_F(NiSpecialNodeTest, BillboardBoundHoldsEveryOrientationAndOldFlagsMoveUp) {
  NiRefPtr<NiBillboardNode> spEmpty = MAVO_NEW NiBillboardNode;
  // With no children there is nothing to build a bound from, so this hand-set one must survive the
  // Update, even though the node has moved.
  spEmpty->SetWorldBound(NiBound(NiPoint3(1, 2, 3), 4.0f));
  spEmpty->SetTranslate(NiPoint3(9, 9, 9));
  spEmpty->Update(0.0f);
  EXPECT_TRUE(spEmpty->GetWorldBound() == NiBound(NiPoint3(1, 2, 3), 4.0f));

  NiRefPtr<NiBillboardNode> spNode = MAVO_NEW NiBillboardNode;
  NiTestGeometry* pkChild = MAVO_NEW NiTestGeometry;
  pkChild->SetTranslate(NiPoint3(0, 2, 0));
  spNode->AddChild(pkChild);
  spNode->SetTranslate(NiPoint3(5, 0, 0));
  spNode->Update(0.0f);
  // The sphere is centred on the node, because a turn swings the child around that point. Its
  // radius is the child's distance of 2 plus 1 for the child's own bound, so it need not change
  // when the node turns.
  EXPECT_TRUE(spNode->GetWorldBound() == NiBound(NiPoint3(5, 0, 0), 3.0f));

  // Files before 4.2.0.3 keep the mode in two bits; bits 12-14 move up.
  const u32 uiOld = 0x04020002;
  NiSceneBytes kBytes;
  kBytes.Header(uiOld, 1);
  kBytes.Str("NiBillboardNode").AVObject(uiOld, 0x1C00, {}).U32(0).U32(0);
  kBytes.U32(1).U32(0);
  NiRefPtr<NiBillboardNode> spOld = NiKindCast<NiBillboardNode>(NiLoadBytes(kBytes.m_kBytes));
  ASSERT_NE(spOld, nullptr);
  // 0x1C00 has bits 10, 11 and 12 set. Bits 10 and 11 stay as 0x0C00 and bit 12 becomes bit 13,
  // 0x2000, which makes 0x2C00.
  EXPECT_EQ(spOld->GetFlags(), 0x2C00);
  EXPECT_EQ(spOld->GetMode(), u32(NiBillboardNode::ALWAYS_FACE_CENTER));

  spNode->SetMode(NiBillboardNode::RIGID_FACE_CENTER);
  NiRefPtr<NiObject> spLoaded = NiSaveAndLoad(spNode);
  ASSERT_NE(spLoaded, nullptr);
  EXPECT_TRUE(spLoaded->Equals(spNode));
  // The viewer line must give the mode by name, not by number.
  EXPECT_EQ(NiOwnViewerLines(spNode), (std::vector<std::string>{"m_eMode = RIGID_FACE_CENTER"}));
}

TEST_F(NiSpecialNodeTest, BspNodeCullsTheCameraSideFirst) {
  // A half turn about +y: the first column, the view, is (-1, 0, 0), and up is unchanged.
  const NiMatrix3 kLookMinusX(-1, 0, 0, 0, 1, 0, 0, 0, -1);
  struct Case {
    const char* name;
    NiPoint3 kCameraAt;
    NiMatrix3 kCamera;
    std::vector<std::string> kOrder;
  };
  // The plane is x = 5. A camera at x = 10 is 5 in front and one at x = 0 is 5 behind, so the
  // child on the camera's side comes first. At x = 5 the distance is 0 and the view direction
  // decides: along the normal counts as the front side, against it as the back.
  const Case kCases[] = {
      {"positive side", NiPoint3(10, 0, 0), NiMatrix3::kIdentity, {"draw front", "draw back"}},
      {"negative side", NiPoint3(0, 0, 0), NiMatrix3::kIdentity, {"draw back", "draw front"}},
      {"on the plane looking along the normal", NiPoint3(5, 3, 0), NiMatrix3::kIdentity, {"draw front", "draw back"}},
      {"on the plane looking against it", NiPoint3(5, 3, 0), kLookMinusX, {"draw back", "draw front"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    NiRefPtr<NiBSPNode> spNode = MAVO_NEW NiBSPNode;
    spNode->SetModelPlane(NiPlane(NiPoint3(1, 0, 0), 5.0f));
    // Slot order carries meaning here: slot 0 is the child on the plane's positive side and slot 1
    // the one on its negative side.
    spNode->AddChild(MAVO_NEW NiTestDrawGeometry("front"));
    spNode->AddChild(MAVO_NEW NiTestDrawGeometry("back"));
    spNode->AddChild(MAVO_NEW NiTestDrawGeometry("third"));  // only slots 0 and 1 are looked at
    spNode->Update(0.0f);
    PlaceCamera(c.kCamera, c.kCameraAt);
    m_kTrace.clear();
    spNode->Display(m_spCamera);
    EXPECT_EQ(Drawn(), c.kOrder);
  }

  // The world plane follows the placement; a motion applied to the subtree
  // carries the model plane with it.
  NiRefPtr<NiBSPNode> spNode = MAVO_NEW NiBSPNode;
  spNode->SetModelPlane(NiPlane(NiPoint3(1, 0, 0), 5.0f));
  spNode->SetTranslate(NiPoint3(1, 0, 0));
  spNode->SetScale(2.0f);
  spNode->Update(0.0f);
  EXPECT_TRUE(spNode->GetWorldPlane().m_kNormal == NiPoint3(1, 0, 0));
  // The model constant is scaled and then moved along the normal: 5 x 2 + 1 = 11. These values are
  // exact in floats, so no tolerance is needed.
  EXPECT_EQ(spNode->GetWorldPlane().m_fConstant, 11.0f);
  // The matrix is a quarter turn about z that carries +x to +y. The move of 3 then lies along the
  // new normal, so the constant goes from 5 to 8. The node's own scale of 2 plays no part in the
  // model plane.
  spNode->ApplyTransform(NiMatrix3(0, -1, 0, 1, 0, 0, 0, 0, 1), NiPoint3(0, 3, 0), false);
  EXPECT_TRUE(NiPointNear(spNode->GetModelPlane().m_kNormal, NiPoint3(0, 1, 0)));
  EXPECT_FLOAT_EQ(spNode->GetModelPlane().m_fConstant, 8.0f);

  NiRefPtr<NiBSPNode> spLoaded = NiKindCast<NiBSPNode>(NiSaveAndLoad(spNode));
  ASSERT_NE(spLoaded, nullptr);
  EXPECT_TRUE(spLoaded->Equals(spNode));
  // Checks the normal directly, so a lost plane shows up even if Equals were to overlook it.
  EXPECT_TRUE(spLoaded->GetModelPlane().m_kNormal == spNode->GetModelPlane().m_kNormal);
}

TEST_F(NiSpecialNodeTest, SortAdjustNodeChoosesTheAccumulatorAndPutsTheRenderersBack) {
  struct Case {
    const char* name;
    u32 uiMode;
    bool bOwn;
    bool bRefuse;
    std::vector<std::string> kTrace;
  };
  // Inherit leaves the node's own accumulator unused, and the held one takes the leaf. Off draws
  // the leaf at once, and so does subsort when the node has no accumulator or its own refuses. A
  // refused start must not be followed by a finish, because nothing was started.
  const Case kCases[] = {
      {"inherit", NiSortAdjustNode::SORTING_INHERIT, true, false, {"held takes leaf", "take leaf"}},
      {"off", NiSortAdjustNode::SORTING_OFF, true, false, {"draw leaf"}},
      {"own",
       NiSortAdjustNode::SORTING_SUBSORT,
       true,
       false,
       {"own start", "own takes leaf", "take leaf", "own finish"}},
      {"own refuses to start", NiSortAdjustNode::SORTING_SUBSORT, true, true, {"own refuses", "draw leaf"}},
      {"own mode without an accumulator", NiSortAdjustNode::SORTING_SUBSORT, false, false, {"draw leaf"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new held accumulator for each case keeps the reference count below independent of earlier
    // cases.
    NiRefPtr<NiKeepingAccumulator> spHeld = MAVO_NEW NiKeepingAccumulator("held");
    m_spRenderer->SetAccumulator(spHeld);
    NiRefPtr<NiSortAdjustNode> spNode = MAVO_NEW NiSortAdjustNode;
    spNode->SetSortingMode(c.uiMode);
    if (c.bOwn) {
      NiKeepingAccumulator* pkOwn = MAVO_NEW NiKeepingAccumulator("own");
      // The flag has to be set before Display, which is where the node tries to start its
      // accumulator.
      pkOwn->m_bRefuse = c.bRefuse;
      spNode->SetAccumulator(pkOwn);
    }
    spNode->AddChild(MAVO_NEW NiTestDrawGeometry("leaf"));
    spNode->Update(0.0f);
    // Dropping earlier lines leaves just what Display traces for the comparison.
    m_kTrace.clear();
    spNode->Display(m_spCamera);
    EXPECT_EQ(Drawn(), c.kTrace);
    // The renderer must have its own accumulator back on every path, including the refused start,
    // or later siblings would be sorted or drawn wrongly.
    EXPECT_EQ(m_spRenderer->GetAccumulator(), spHeld.Get());
    // The two references are spHeld and the renderer. The node is still alive at this point, so a
    // third would mean that it kept hold of the accumulator it had set aside.
    EXPECT_EQ(spHeld->GetRefCount(), 2u);
  }
  // Makes the renderer let go of the last case's accumulator, since the rest of the test displays
  // nothing.
  m_spRenderer->SetAccumulator(nullptr);

  // The record links the accumulator; a clone takes a clone of it.
  NiRefPtr<NiSortAdjustNode> spNode = MAVO_NEW NiSortAdjustNode;
  spNode->SetSortingMode(NiSortAdjustNode::SORTING_SUBSORT);
  spNode->SetAccumulator(MAVO_NEW NiAlphaAccumulator);
  NiRefPtr<NiSortAdjustNode> spLoaded = NiKindCast<NiSortAdjustNode>(NiSaveAndLoad(spNode));
  ASSERT_NE(spLoaded, nullptr);
  EXPECT_TRUE(spLoaded->Equals(spNode));
  EXPECT_TRUE(IsExactKindOf(spLoaded->GetAccumulator(), NiAlphaAccumulator::ms_kRTTI));
  NiRefPtr<NiSortAdjustNode> spClone = NiKindCast<NiSortAdjustNode>(spNode->MakeClone());
  ASSERT_NE(spClone, nullptr);
  // The pointers must differ, because a shared accumulator would be started and finished by both
  // nodes. Equality on the next line therefore compares contents, not addresses.
  EXPECT_NE(spClone->GetAccumulator(), spNode->GetAccumulator());
  EXPECT_TRUE(spClone->Equals(spNode));
  spClone->SetAccumulator(nullptr);
  // One node with an accumulator and one without must differ, so Equals has to cope with null on
  // either side.
  EXPECT_FALSE(spClone->Equals(spNode));
}

}  // namespace
