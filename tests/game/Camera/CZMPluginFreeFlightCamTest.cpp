// The free-flight camera: it plays a keyed path node of the race world's
// scene from its activation and places the view so that its engine camera
// stands and looks as the path camera does; it is inert without a camera on
// the path, and puts the view node back when it is left.
#include "NiAnimation/NiKeyframeController.h"
#include "NiMain/NiAnimationKey.h"
#include "NiMain/NiCamera.h"
#include "NiMain/NiNode.h"
#include "NiSystem/Console/NiSystem.h"
#include "engine/NDL/MAVONiCamera.h"
#include "game/Camera/CZMPluginFreeFlightCam.h"
#include "game/core/ZMWorld.h"
#include "platform/os/os.h"
#include "tests/game/Camera/camera_test_support.h"

namespace {

using cameratest::ExpectNearPoint;

class FreeFlightCamTest : public cameratest::CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    raceWorld = static_cast<CZMWorld*>(CZMWorld::Create(top));
    raceWorld->CreateNode();
  }
  // "flypath" under the race world's node, keyed from (0, 0, 0) at 0 s to
  // (0, 100, 0) at 2 s, with a camera child unless told otherwise; the
  // flags set as a loaded file has them.
  NiNode* MakePath(bool withCamera, bool withTarget) {
    auto* path = MAVO_NEW NiNode;
    path->SetName("flypath");
    if (withCamera) path->AddChild(MAVO_NEW NiCamera);
    auto* keys = MAVO_NEW NiKeyframeController;
    NiAnimationKey* positions = NiLinPosKey::CreateArray(2);
    static_cast<NiLinPosKey*>(positions)[1].m_fTime = 2.0f;
    static_cast<NiLinPosKey*>(positions)[1].m_kPos = NiPoint3(0.0f, 100.0f, 0.0f);
    keys->SetPositionKeys(positions, 2, NiAnimationKey::KEY_LINEAR, false);
    keys->SetKeyRange(0.0f, 2.0f);
    keys->SetTarget(path);
    auto* scene = NiKindCast<NiNode>(raceWorld->GetNode());
    scene->AddChild(path);
    if (withTarget) {
      auto* target = MAVO_NEW NiNode;
      target->SetName("flypath.Target");
      scene->AddChild(target);
    }
    bool selective = false, rigid = true;
    path->SetSelectiveUpdateFlags(selective, false, rigid);
    scene->Update(0.0f, true);
    return path;
  }
  CZMPluginFreeFlightCam* MakeCamera() {
    return Camera<CZMPluginFreeFlightCam>("path \"flypath\"", "CZMPluginFreeFlightCam");
  }
  // Activated a second ago, then updated once.
  void PlayOneSecond(CZMPluginFreeFlightCam* camera) {
    camera->Activate(nullptr);
    camera->startTime = NiGetCurrentTicks() - OSSecondsToTicks(1);
    camera->Update(0);
  }

  CZMWorld* raceWorld = nullptr;
};

// Wherever the camera before left the view node, the node is placed so
// that the view's engine camera (which has a turn of its own under the
// node) stands and looks as the path camera does.
TEST_F(FreeFlightCamTest, TheViewCameraFollowsThePathCameraFromActivation) {
  for (bool withTarget : {true, false}) {
    SCOPED_TRACE(withTarget ? "with a target" : "no target");
    NiNode* path = MakePath(true, withTarget);
    CZMPluginFreeFlightCam* camera = MakeCamera();
    ASSERT_NE(camera->pathCamera, nullptr);
    EXPECT_EQ(camera->targetNode != nullptr, withTarget);
    EXPECT_TRUE(path->GetSelectiveUpdatePropertyControllers());
    NiMatrix3 turned;
    turned.FromEulerAnglesXYZ(0.3f, 0.0f, 1.0f);
    view->GetNode()->SetRotate(turned);
    view->GetNode()->SetTranslate(NiPoint3(7.0f, 7.0f, 7.0f));
    PlayOneSecond(camera);
    ExpectNearPoint(view->GetNode()->GetTranslate(), NiPoint3(0.0f, 50.0f, 0.0f), "half way at 1 s", 0.1f);
    view->GetNode()->Update(0.0f, true);
    ExpectNearPoint(view->GetCamera()->GetWorldTranslate(), camera->pathCamera->GetWorldTranslate(),
                    "where the path camera is", 0.01f);
    cameratest::ExpectNearMatrix(view->GetCamera()->GetWorldRotate(), camera->pathCamera->GetWorldRotate(),
                                 "turned as the path camera");
    auto* scene = NiKindCast<NiNode>(raceWorld->GetNode());
    scene->RemoveChild(path);
    if (NiAVObject* target = scene->FindObjectByName("flypath.Target")) scene->RemoveChild(target);
    delete camera;
  }
}

TEST_F(FreeFlightCamTest, APathWithoutACameraOrNamingNothingIsInert) {
  MakePath(false, false);
  for (const char* lines : {"path \"flypath\"", "path \"nowhere\""}) {
    SCOPED_TRACE(lines);
    auto* camera = Camera<CZMPluginFreeFlightCam>(lines, "CZMPluginFreeFlightCam");
    EXPECT_EQ(camera->pathCamera, nullptr);
    view->GetCamera()->SetTranslate(NiPoint3(7.0f, 7.0f, 7.0f));
    view->GetNode()->SetTranslate(NiPoint3(7.0f, 7.0f, 7.0f));
    PlayOneSecond(camera);
    ExpectNearPoint(view->GetCamera()->GetTranslate(), NiPoint3(7.0f, 7.0f, 7.0f), "untouched");
    ExpectNearPoint(view->GetNode()->GetTranslate(), NiPoint3(7.0f, 7.0f, 7.0f), "the node untouched");
    delete camera;
  }
}

TEST_F(FreeFlightCamTest, LeavingPutsTheViewNodeBackAndTheWorldMayGoFirst) {
  MakePath(true, false);
  CZMPluginFreeFlightCam* camera = MakeCamera();
  NiMatrix3 turned;
  turned.FromEulerAnglesXYZ(0.0f, 0.0f, 1.0f);
  view->GetNode()->SetRotate(turned);
  view->GetNode()->SetTranslate(NiPoint3(1.0f, 2.0f, 3.0f));
  PlayOneSecond(camera);
  view->GetNode()->SetRotate(NiMatrix3::kIdentity);
  view->GetNode()->SetTranslate(NiPoint3(9.0f, 9.0f, 9.0f));
  camera->Deactivate(nullptr);
  ExpectNearPoint(view->GetNode()->GetTranslate(), NiPoint3(1.0f, 2.0f, 3.0f), "translation back");
  cameratest::ExpectNearMatrix(view->GetNode()->GetRotate(), turned, "rotation back");
  ExpectNearPoint(camera->position, NiPoint3(1.0f, 2.0f, 3.0f), "position");
  // The path is held counted: the world's scene going first leaves it playable.
  delete raceWorld;
  camera->Update(0);
}

}  // namespace
