// The preview camera playing a key set: positions at the playback time,
// rotations one frame late, the frame kept under a switch blur at each new
// rotation segment and at each rewind, looping, curved sets, and what is
// finished: no key set, a key set made after the camera, a key set deleted
// during the preview.
#include <cmath>
#include <string>
#include <vector>

#include "game/Camera/CZMCameraKeySet.h"
#include "game/Camera/CZMPluginPreviewCam.h"
#include "game/Race/ZMContextGame.h"
#include "tests/game/Camera/camera_test_support.h"

namespace {

using cameratest::ExpectNearMatrix;
using cameratest::ExpectNearPoint;

constexpr f32 kPreviewPi = 3.14159265f;

// One frame of the preview as the view shows it.
struct PreviewFrame {
  f32 time;  // the playback time when the frame began
  NiPoint3 position;
  NiMatrix3 rotation;
  bool flashed;  // the switch blur was started this frame
};

// Frame time 0.25 s, frame count 1.0.
class PreviewCamTest : public cameratest::TrackCameraTest {
 protected:
  void SetUp() override {
    TrackCameraTest::SetUp();
    CMAVONDLInterface::Get()->frameTime = 0.25f;
  }
  // Keys (0, 0, 0) at 0 s, (10, 0, 0) at 2 s, (10, 10, 0) at 4 s; identity,
  // identity and 90 degrees about z.
  CZMCameraKeySet* ThreeKeys() {
    Read(
        "class CZMCameraKeySet{ "
        "key 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0 "
        "key 10, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 2 "
        "key 10, 10, 0, 0, -1, 0, 1, 0, 0, 0, 0, 1, 4 }");
    return static_cast<CZMCameraKeySet*>(top->Last());
  }
  CZMPluginPreviewCam* Preview() { return Camera<CZMPluginPreviewCam>("name \"previewcam\"", "CZMPluginPreviewCam"); }
  // Frames of the current preview camera, as many as asked.
  std::vector<PreviewFrame> Play(CZMPluginPreviewCam* camera, int frames) {
    std::vector<PreviewFrame> shown;
    for (int i = 0; i < frames; ++i) {
      manager->switchBlurTimer = 0.0f;
      const f32 time = camera->playbackTime;
      camera->Update(CZMContextGame::StatePreview());
      shown.push_back({time, ViewPosition(), ViewRotation(), manager->switchBlurTimer == 100.0f});
    }
    return shown;
  }
  static NiMatrix3 ZTurn(f32 degrees) {
    NiMatrix3 m;
    m.MakeZRotation(degrees * kPreviewPi / 180.0f);
    return m;
  }
};

TEST_F(PreviewCamTest, PlaysPositionsNowAndRotationsOneFrameLate) {
  ThreeKeys();
  CZMPluginPreviewCam* camera = Preview();
  manager->SwitchTo(camera);
  ASSERT_TRUE(cameratest::ErrorLog.empty()) << Errors();
  const std::vector<PreviewFrame> frames = Play(camera, 33);
  // Frame k evaluates k x 0.25 s; frame 16 rewinds.
  EXPECT_EQ(frames[4].time, 1.0f);
  ExpectNearPoint(frames[4].position, NiPoint3(5.0f, 0.0f, 0.0f), "t = 1");
  EXPECT_EQ(frames[12].time, 3.0f);
  ExpectNearPoint(frames[12].position, NiPoint3(10.0f, 5.0f, 0.0f), "t = 3");
  // Linear rotation keys interpolate by the fast slerp: within 5e-4.
  ExpectNearMatrix(frames[12].rotation, ZTurn(33.75f), "t = 3 turned as t = 2.75", 5e-4f);

  // The new rotation segment after 2 s and the rewind at 4 s each keep one
  // frame's view under a flash.
  std::vector<int> flashed;
  for (int i = 0; i < int(frames.size()); ++i) {
    if (frames[i].flashed) flashed.push_back(i);
  }
  EXPECT_EQ(flashed, (std::vector<int>{9, 16, 25, 32}));
  EXPECT_EQ(frames[9].time, 2.25f);
  ExpectNearPoint(frames[9].position, frames[8].position, "segment change: position kept");
  ExpectNearMatrix(frames[9].rotation, frames[8].rotation, "segment change: rotation kept");
  // The rewind at 4 s puts the position back at the start.
  EXPECT_EQ(frames[16].time, 4.0f);
  ExpectNearPoint(frames[16].position, NiPoint3(0.0f, 0.0f, 0.0f), "rewind: position");
  ExpectNearMatrix(frames[16].rotation, frames[15].rotation, "rewind: rotation kept");
  EXPECT_EQ(camera->switchBlurOn, 1u);
  EXPECT_EQ(camera->switchBlurAmount, 0.99f);
  EXPECT_EQ(camera->switchBlurRate, 0.15f);

  // Playback loops every 4 s.
  for (int i = 17; i < 32; ++i) {
    EXPECT_EQ(frames[i].time, frames[i - 16].time) << i;
    ExpectNearPoint(frames[i].position, frames[i - 16].position, "loop " + std::to_string(i));
    ExpectNearMatrix(frames[i].rotation, frames[i - 16].rotation, "loop " + std::to_string(i));
  }
  EXPECT_EQ(camera->IsFinished(), false);
}

TEST_F(PreviewCamTest, ABezierSetPlaysItsCurve) {
  Read(
      "class CZMCameraKeySet{ keytype bezkey, linkey "
      "key 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 8, 0 "
      "key 10, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, -8, 0, 0, 0, 0 }");
  CZMPluginPreviewCam* camera = Preview();
  manager->SwitchTo(camera);
  const std::vector<PreviewFrame> frames = Play(camera, 5);
  // The cubic from (0, 0, 0) leaving along +y to (10, 0, 0) arriving along
  // -y: its middle is (5, 0, 0) + (d0 - d1) / 8.
  ExpectNearPoint(frames[4].position, NiPoint3(5.0f, 2.0f, 0.0f), "the curve's middle");
}

TEST_F(PreviewCamTest, WithoutAKeySetThePreviewIsFinished) {
  // Made before the key set: the camera holds none.
  CZMPluginPreviewCam* early = Preview();
  CZMCameraKeySet* set = ThreeKeys();
  EXPECT_EQ(early->GetKeySet(), nullptr);
  EXPECT_TRUE(early->IsFinished());
  auto* race = static_cast<CZMContextGame*>(CMAVOKelSystem::Get()->CreateObject(CZMContextGame::ms_classId, top));
  manager->Update(CZMContextGame::StatePreview());
  EXPECT_EQ(manager->currentCamera, early);
  // The race context leaves the preview on its next frame.
  EXPECT_EQ(CZMPluginCameraManager::ms_previewFinished, 1u);

  // A camera with the set plays until the set is deleted.
  delete early;
  CZMPluginCameraManager::ms_previewFinished = 0;
  CZMPluginPreviewCam* camera = Preview();
  EXPECT_EQ(camera->GetKeySet(), set);
  manager->Update(CZMContextGame::StatePreview());
  Play(camera, 3);
  manager->Update(CZMContextGame::StatePreview());
  EXPECT_EQ(CZMPluginCameraManager::ms_previewFinished, 0u);
  const NiPoint3 shown = ViewPosition();
  delete set;
  EXPECT_TRUE(camera->IsFinished());
  Play(camera, 2);
  ExpectNearPoint(ViewPosition(), shown, "the view stays");
  EXPECT_EQ(camera->finished, 1u);
  // With no key set left the race runs its timed preview steps.
  EXPECT_FALSE(CZMPluginCameraManager::HasPreviewKeys());
  delete race;
}

TEST_F(PreviewCamTest, AnEmptySetIsNeverEvaluated) {
  Read("class CZMCameraKeySet{ }");
  CZMPluginPreviewCam* camera = Preview();
  camera->position = NiPoint3(1.0f, 2.0f, 3.0f);
  manager->SwitchTo(camera);
  Play(camera, 3);
  EXPECT_EQ(camera->position, NiPoint3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(camera->playbackTime, 0.0f);
  EXPECT_FALSE(camera->IsFinished());
}

}  // namespace
