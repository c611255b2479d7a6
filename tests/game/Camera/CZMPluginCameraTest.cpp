// The camera base: projection, the position and rotation laws, the
// animation accumulator, smooth hand-overs, blur requests and keywords.
#include <cmath>
#include <string>

#include "NiMain/NiCameraFrustum.h"
#include "game/Camera/CZMPluginCamera.h"
#include "tests/game/Camera/camera_test_support.h"

namespace {

using cameratest::CameraTest;

// A camera that wants to stand at a set point and look along +y from it.
class PluginCameraTestTarget : public CZMPluginCamera {
 public:
  explicit PluginCameraTestTarget(CMAVOKelChildList* parent)
      : CZMPluginCamera(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(CZMPluginCamera::ms_classId)) {}
  void GetPosition(NiPoint3* p) override { *p = wanted; }
  void GetLookPoint(NiPoint3* p) override { *p = wanted + NiPoint3(0.0f, 1.0f, 0.0f); }
  NiPoint3 wanted{0.0f, 0.0f, 0.0f};
};

f32 PluginCameraTestAngle(const NiPoint3& a, const NiPoint3& b) {
  return std::acos(std::fmax(-1.0f, std::fmin(1.0f, a.Dot(b) / (a.Length() * b.Length()))));
}

class PluginCameraTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    view->SetFrustum(NiCameraFrustum(-0.5f, 0.5f, 0.25f, -0.25f, 1.0f, 1000.0f));
  }
  CMAVONiCamera* Ni() { return view->GetCamera(); }
};

TEST_F(PluginCameraTest, ProjectionScalesTheSavedFrustumAndClampsTheNearPlane) {
  CZMPluginCamera* camera = Camera("");
  camera->SaveViewState();
  struct Row {
    f32 fov, nearValue, farValue;
    f32 left, right, top, bottom, nearOut;
  };
  const Row rows[] = {
      {90.0f, 5.0f, 60000.0f, -0.5f, 0.5f, 0.25f, -0.25f, 6.0f},
      {45.0f, 20.0f, 1000.0f, -0.25f, 0.25f, 0.125f, -0.125f, 20.0f},
      {90.0f, 0.01f, 60000.0f, -0.5f, 0.5f, 0.25f, -0.25f, 6.0f},
      {90.0f, 0.01f, 500.0f, -0.5f, 0.5f, 0.25f, -0.25f, 0.1f},
  };
  for (const Row& row : rows) {
    camera->SetProjection(row.fov, row.nearValue, row.farValue);
    const NiCameraFrustum& f = Ni()->GetViewFrustum();
    EXPECT_EQ(f.m_fLeft, row.left) << row.fov;
    EXPECT_EQ(f.m_fRight, row.right);
    EXPECT_EQ(f.m_fTop, row.top);
    EXPECT_EQ(f.m_fBottom, row.bottom);
    EXPECT_EQ(f.m_fNear, row.nearOut) << row.nearValue << " " << row.farValue;
    EXPECT_EQ(f.m_fFar, row.farValue);
  }
  // Leaving the camera gives the saved frustum back, its near plane too
  // (not one from the camera's own near and far, 5 and 60000, which would
  // be 6).
  camera->Deactivate(nullptr);
  EXPECT_EQ(Ni()->GetViewFrustum(), NiCameraFrustum(-0.5f, 0.5f, 0.25f, -0.25f, 1.0f, 1000.0f));
}

TEST_F(PluginCameraTest, StepTowardsFollowsExactlyOrWithInertiaAlongTheAxis) {
  CZMPluginCamera* exact = Camera("");
  exact->StepTowards(NiPoint3(3.0f, -6.0f, 2.0f), exact->positionRate, 0.0f);
  EXPECT_EQ(exact->position, NiPoint3(3.0f, -6.0f, 2.0f));
  EXPECT_EQ(exact->remainingOffset, NiPoint3(0.0f, 0.0f, 0.0f));

  // With inertia along at (+y), rate 10 at 1/60 s closes a sixth per frame
  // along y; the other axes arrive at once.
  CZMPluginCamera* lagging = Camera("inertiaat");
  lagging->StepTowards(NiPoint3(3.0f, 6.0f, 2.0f), 10.0f, 0.0f);
  EXPECT_FLOAT_EQ(lagging->position.y, 1.0f);
  EXPECT_EQ(lagging->position.x, 3.0f);
  EXPECT_EQ(lagging->position.z, 2.0f);
  EXPECT_FLOAT_EQ(lagging->remainingOffset.y, 5.0f);
  lagging->StepTowards(NiPoint3(3.0f, 6.0f, 2.0f), 10.0f, 0.0f);
  EXPECT_NEAR(lagging->position.y, 1.0f + 5.0f / 6.0f, 1e-5f);

  // A step larger than the distance is limited per component to it.
  CZMPluginCamera* fast = Camera("inertiaat inertiaup inertiaright");
  fast->StepTowards(NiPoint3(-2.0f, 4.0f, 1.0f), 120.0f, 0.0f);
  EXPECT_EQ(fast->position, NiPoint3(-2.0f, 4.0f, 1.0f));
  // A negligible distance is not stepped and leaves no offset.
  fast->StepTowards(NiPoint3(-2.0f, 4.0005f, 1.0f), 10.0f, 0.0f);
  EXPECT_EQ(fast->position, NiPoint3(-2.0f, 4.0f, 1.0f));
  EXPECT_EQ(fast->remainingOffset, NiPoint3(0.0f, 0.0f, 0.0f));
}

TEST_F(PluginCameraTest, RotateToFrameTurnsByTheFactorSnapsAndTakesTheShortWay) {
  const NiPoint3 left(-1.0f, 0.0f, 0.0f);
  // A turn of 90 degrees about z, by a tenth per frame.
  CZMPluginCamera* camera = Camera("");
  camera->BuildLookFrame(NiPoint3(0, 0, 0), left, NiPoint3(0, 0, 1));
  camera->RotateToFrame();
  EXPECT_NEAR(PluginCameraTestAngle(camera->at, NiPoint3(0, 1, 0)), 0.1f * 1.5707963f, 1e-3f);

  // A rotation stored with the opposite sign still turns the short way.
  CZMPluginCamera* flipped = Camera("");
  flipped->rotation = NiQuaternion(-1.0f, 0.0f, 0.0f, 0.0f);
  flipped->BuildLookFrame(NiPoint3(0, 0, 0), left, NiPoint3(0, 0, 1));
  flipped->RotateToFrame();
  EXPECT_NEAR(PluginCameraTestAngle(flipped->at, NiPoint3(0, 1, 0)), 0.1f * 1.5707963f, 1e-3f);

  // rotinertia 1 snaps every frame; so does a factor times frames of 0.99.
  CZMPluginCamera* snapping = Camera("rotinertia 1");
  EXPECT_EQ(snapping->rotationFactor, 1.0f);
  snapping->BuildLookFrame(NiPoint3(0, 0, 0), left, NiPoint3(0, 0, 1));
  snapping->RotateToFrame();
  EXPECT_NEAR(snapping->at.x, -1.0f, 1e-5f);
  CZMPluginCamera* long_frame = Camera("rotinertia 2");
  CMAVONDLInterface::Get()->scaledFrameSteps = 2.0f;
  long_frame->BuildLookFrame(NiPoint3(0, 0, 0), left, NiPoint3(0, 0, 1));
  long_frame->RotateToFrame();
  EXPECT_NEAR(long_frame->at.x, -1.0f, 1e-5f);
  CMAVONDLInterface::Get()->scaledFrameSteps = 1.0f;

  // A change within 0.001 per component leaves rotation and frame alone.
  CZMPluginCamera* still = Camera("");
  still->BuildLookFrame(NiPoint3(0, 0, 0), NiPoint3(0.0005f, 1.0f, 0.0f), NiPoint3(0, 0, 1));
  const NiPoint3 built = still->at;
  still->RotateToFrame();
  EXPECT_EQ(still->rotation.w, 1.0f);
  EXPECT_EQ(still->at, built);
}

TEST_F(PluginCameraTest, TheAnimationAccumulatorStepsWholeFramesUpToFive) {
  struct Row {
    const char* lines;
    f32 frames;
    int updates;
    f32 fov;
    f32 blur;
  };
  // fov 90 runs to 0 in 90 frames and blur 0 to 100 in 100 frames: one
  // unit per step.
  const Row rows[] = {
      {"fov 90, 5, 1000 targetfov 0, 90", 0.5f, 1, 90.0f, 0.0f},
      {"fov 90, 5, 1000 targetfov 0, 90", 1.0f, 3, 87.0f, 0.0f},
      {"fov 90, 5, 1000 targetfov 0, 90", 12.0f, 1, 85.0f, 0.0f},
      {"fov 90, 5, 1000 targetfov 0, 90 targetblur 100, 100", 1.0f, 4, 88.0f, 2.0f},
      {"targetblur 100, 100", 1.0f, 6, 90.0f, 3.0f},
  };
  for (const Row& row : rows) {
    CZMPluginCamera* camera = Camera(row.lines);
    ASSERT_TRUE(cameratest::ErrorLog.empty()) << Errors();
    camera->Activate(nullptr);
    CMAVONDLInterface::Get()->scaledFrameSteps = row.frames;
    for (int i = 0; i < row.updates; ++i) camera->Update(0);
    EXPECT_FLOAT_EQ(camera->fov, row.fov) << row.lines << " x" << row.updates;
    EXPECT_FLOAT_EQ(camera->blurAmount, row.blur) << row.lines << " x" << row.updates;
  }
  CMAVONDLInterface::Get()->scaledFrameSteps = 1.0f;
}

TEST_F(PluginCameraTest, AnimationTargetsAdvanceWhenReached) {
  CZMPluginCamera* camera = Camera("fov 90, 5, 1000 targetfov 88, 2 targetfov 92, 2");
  camera->Activate(nullptr);
  const f32 expected[] = {89.0f, 88.0f, 90.0f, 92.0f, 92.0f};
  for (f32 value : expected) {
    camera->Update(0);
    EXPECT_FLOAT_EQ(camera->fov, value);
  }
  EXPECT_EQ(camera->fovTargetIndex, 2u);
  // The projection follows the animated field of view.
  EXPECT_FLOAT_EQ(Ni()->GetViewFrustum().m_fRight, 0.5f * 92.0f / 90.0f);
}

TEST_F(PluginCameraTest, SmoothTransitionsSwapTheLawsInAndBack) {
  auto* from = MAVO_NEW PluginCameraTestTarget(manager);
  auto* to = MAVO_NEW PluginCameraTestTarget(manager);
  auto* third = MAVO_NEW PluginCameraTestTarget(manager);
  for (PluginCameraTestTarget* camera : {to, third}) {
    camera->smoothTransition = 1;
    camera->transitionPositionRate = 30.0f;
    camera->transitionRotationFactor = 0.25f;
    camera->transitionInertiaAt = camera->transitionInertiaUp = camera->transitionInertiaRight = 1;
  }
  manager->SwitchTo(from);
  EXPECT_EQ(from->transitionActive, 0u);  // no previous camera: a snap
  to->wanted = NiPoint3(0.0f, 1.0f, 0.0f);
  manager->SwitchTo(to);
  ASSERT_EQ(to->transitionActive, 1u);
  EXPECT_EQ(to->positionRate, 30.0f);
  EXPECT_EQ(to->rotationFactor, 0.25f);
  EXPECT_EQ(to->inertiaAt + to->inertiaUp + to->inertiaRight, 3u);
  // Half the way per frame: the offset drops below 0.1 on the fourth.
  for (int frame = 1; frame <= 4; ++frame) {
    to->Update(0);
    EXPECT_EQ(to->transitionActive, frame < 4 ? 1u : 0u) << frame;
  }
  EXPECT_NEAR(to->position.y, 1.0f - 1.0f / 16.0f, 1e-5f);
  EXPECT_EQ(to->positionRate, 10.0f);
  EXPECT_EQ(to->rotationFactor, 0.1f);
  EXPECT_EQ(to->inertiaAt + to->inertiaUp + to->inertiaRight, 0u);
  EXPECT_EQ(view->GetNode()->GetTranslate(), to->position);

  // A switch away from a camera still in transition ends that one first.
  manager->SwitchTo(from);
  from->wanted = NiPoint3(0.0f, 0.0f, 0.0f);
  manager->SwitchTo(to);
  ASSERT_EQ(to->transitionActive, 1u);
  manager->SwitchTo(third);
  EXPECT_EQ(to->transitionActive, 0u);
  EXPECT_EQ(to->positionRate, 10.0f);
  EXPECT_EQ(third->transitionActive, 1u);
}

TEST_F(PluginCameraTest, SwitchBlurAndSpeedBlurReachTheSubCamera) {
  Ni()->SetViewPort(NiRect(0.0f, 1.0f, 1.0f, 0.5f));
  CZMPluginCamera* switching = Camera("switchblur 0.5, 10");
  manager->switchBlurTimer = 100.0f;
  switching->PreRender(0);
  EXPECT_EQ(view->blurRequested, 1u);
  EXPECT_FLOAT_EQ(view->blurAmount, 0.45f);
  EXPECT_EQ(view->blurRectangle[3], 0.5f);
  EXPECT_EQ(view->blurIntegers[0], 0);

  // Without switch blur running, the blur line's amount and integers.
  view->blurRequested = 0;
  CZMPluginCamera* plain = Camera("blur 0, 1, 1, 0, 0.3, 2, 3");
  manager->switchBlurTimer = 0.0f;
  plain->PreRender(0);
  EXPECT_EQ(view->blurRequested, 1u);
  EXPECT_FLOAT_EQ(view->blurAmount, 0.3f);
  EXPECT_EQ(view->blurIntegers[1], 3);
  // No blur at all makes no request.
  view->blurRequested = 0;
  Camera("")->PreRender(0);
  EXPECT_EQ(view->blurRequested, 0u);

  CZMCar* car = static_cast<CZMCar*>(CZMCar::Create(top));
  car->id = 1;
  CZMPluginCamera* speed = Camera("speedblur 0.2, 0.5");
  struct Row {
    f32 speed, top, amount;
  };
  const Row rows[] = {{3.0f, 5.0f, 0.4f}, {5.0f, 5.0f, 0.5f}, {1.0f, 5.0f, 0.0f}, {3.0f, 0.0f, 0.0f}};
  for (const Row& row : rows) {
    car->speed = row.speed;
    car->topSpeed = row.top;
    speed->Update(0);
    speed->PreRender(0);
    EXPECT_FLOAT_EQ(view->blurAmount, row.amount) << row.speed << "/" << row.top;
  }
}

TEST_F(PluginCameraTest, KeywordsAndTheRefusedTargetLines) {
  CZMPluginCamera* camera = Camera(
      "rotinertia 0.5 angle 90, 0, 180 speedrange 0.5, 0.9 time 3.5 replaycam playerselectable "
      "smoothtransition 4, 8, 1, 0, 2 immediateout lodadjust 2.5 targetoffset 1, 2, 3");
  ASSERT_TRUE(cameratest::ErrorLog.empty()) << Errors();
  EXPECT_EQ(camera->rotationFactor, 1.0f);
  EXPECT_FLOAT_EQ(camera->angle.x, 1.5707963f);
  EXPECT_FLOAT_EQ(camera->angle.z, 3.14159265f);
  EXPECT_EQ(camera->speedRangeLow, 0.5f);
  EXPECT_EQ(camera->holdTime, 3.5f);
  EXPECT_EQ(camera->replayCamera + camera->playerSelectable + camera->immediateOut + camera->lodOn, 4u);
  EXPECT_EQ(camera->transitionPositionRate, 4.0f);
  EXPECT_EQ(camera->transitionRotationFactor, 0.125f);
  EXPECT_EQ(camera->transitionInertiaRight, 1u);
  EXPECT_EQ(camera->transitionInertiaAt, 0u);
  EXPECT_EQ(camera->transitionInertiaUp, 1u);
  EXPECT_EQ(camera->targetOffset, NiPoint3(1.0f, 2.0f, 3.0f));

  // Frames of 0 or less would never finish a step: refused.
  CZMPluginCamera* refused = Camera("targetfov 60, 0 targetblur 1, -2");
  EXPECT_EQ(cameratest::ErrorLog.size(), 2u) << Errors();
  EXPECT_EQ(refused->fovTargets.Count(), 0u);
  EXPECT_EQ(refused->blurTargets.Count(), 0u);
  EXPECT_EQ(refused->blurAnimationOn, 0u);

  // enablestage first makes the camera current and the player's camera.
  CZMPluginCamera* enabled = Camera("enablestage 5");
  EXPECT_EQ(manager->currentCamera, enabled);
  EXPECT_EQ(manager->playerCamera, enabled);
  EXPECT_EQ(enabled->GetEnableStage(), 5);
}

}  // namespace
