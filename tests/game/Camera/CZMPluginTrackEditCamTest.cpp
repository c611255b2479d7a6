// The track editor's camera: it orbits the middle of the piece it is given,
// at the offset turned by its two angles, and looks at that middle.
#include <cmath>

#include "tests/game/Camera/camera_test_support.h"

namespace {

using cameratest::ExpectNearPoint;

class TrackEditCamTest : public cameratest::TrackCameraTest {
 protected:
  void SetUp() override {
    TrackCameraTest::SetUp();
    BuildTrack({100, 100, 100});
    camera = Camera<CZMPluginTrackEditCam>("", "CZMPluginTrackEditCam");
    // The view turns at once, so one update shows where it ends.
    camera->rotationFactor = 1.0f;
  }
  NiPoint3 Middle(u32 pieceId) {
    NiPoint3 middle;
    EXPECT_TRUE(CZMPluginTrackEditCam::PieceMiddle(pieceId, &middle));
    return middle;
  }

  CZMPluginTrackEditCam* camera = nullptr;
};

TEST_F(TrackEditCamTest, TheMiddleIsHalfWayAlongThePieceAtHalfAUnitAcross) {
  // Piece 2 follows piece 1 (10 long along +y) on the same line.
  const NiPoint3 first = Middle(1);
  const NiPoint3 second = Middle(2);
  EXPECT_NEAR(first.y, 5.0f, 1e-4f);
  ExpectNearPoint(second - first, NiPoint3(0.0f, 10.0f, 0.0f), "one piece further");
  NiPoint3 unused;
  EXPECT_FALSE(CZMPluginTrackEditCam::PieceMiddle(99, &unused));
}

TEST_F(TrackEditCamTest, TheOffsetIsTurnedByTheAnglesAndTheViewLooksAtTheMiddle) {
  struct Case {
    f32 angleX, angleZ;
    NiPoint3 away;  // from the middle
    NiPoint3 at;
    const char* what;
  };
  const f32 quarter = 1.5707963f;
  const Case cases[] = {
      {0.0f, 0.0f, NiPoint3(0.0f, -30.0f, 0.0f), NiPoint3(0.0f, 1.0f, 0.0f), "default: behind along -y"},
      // The Z rotation's rows are (c, s, 0), (-s, c, 0): (0, -30, 0) goes to +x.
      {0.0f, quarter, NiPoint3(30.0f, 0.0f, 0.0f), NiPoint3(-1.0f, 0.0f, 0.0f), "a quarter turn about z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CZMPluginTrackEditCam::SetMode(camera, 2), 1);
    EXPECT_EQ(CZMPluginTrackEditCam::SetOffset(camera, NiPoint3(0.0f, -30.0f, 0.0f)), 1);
    EXPECT_EQ(CZMPluginTrackEditCam::SetViewParams(camera, c.angleX, c.angleZ), 1);
    camera->Update(0);
    ExpectNearPoint(ViewPosition(), Middle(2) + c.away, c.what, 1e-3f);
    ExpectNearPoint(ViewRotation().GetColumn(1), c.at, std::string(c.what) + ": looking", 1e-3f);
    ExpectNearPoint(ViewRotation().GetColumn(2), NiPoint3(0.0f, 0.0f, 1.0f), std::string(c.what) + ": up", 1e-3f);
  }
}

TEST_F(TrackEditCamTest, AScriptSetsTheOffsetAndAMissingPieceLeavesTheView) {
  auto* scripted = Camera<CZMPluginTrackEditCam>("distance 0, -80, 10", "CZMPluginTrackEditCam");
  ExpectNearPoint(scripted->offset, NiPoint3(0.0f, -80.0f, 10.0f), "distance");
  EXPECT_EQ(scripted->pieceId, 1u);
  camera->Update(0);
  const NiPoint3 shown = ViewPosition();
  CZMPluginTrackEditCam::SetMode(camera, 42);
  CZMPluginTrackEditCam::SetViewParams(camera, 0.3f, 1.0f);
  camera->Update(0);
  ExpectNearPoint(ViewPosition(), shown, "no piece 42: the view stays");
}

}  // namespace
