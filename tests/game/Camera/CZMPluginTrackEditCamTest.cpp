// The track editor's camera: it orbits the middle of the piece it is given,
// at the offset turned by its two angles, and looks at that middle; it
// stays above the piece and short of the room's surfaces, and its first
// view (or a snapped one) looks at the piece at once.
#include <cmath>

#include "NiMain/NiTriShape.h"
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

  // A wall of the room (the world's static scene) across y = wallY, 200
  // wide and high, facing -y or +y.
  NiTriShape* AddWall(f32 wallY, bool facingPlusY) {
    NiPoint3* vertices = MAVO_NEW_ARRAY(NiPoint3, 4);
    vertices[0] = NiPoint3(-100.0f, wallY, -100.0f);
    vertices[1] = NiPoint3(100.0f, wallY, -100.0f);
    vertices[2] = NiPoint3(-100.0f, wallY, 100.0f);
    vertices[3] = NiPoint3(100.0f, wallY, 100.0f);
    u16* indices = MAVO_NEW_ARRAY(u16, 6);
    const u16 facingMinusY[6] = {0, 1, 2, 1, 3, 2};
    for (int i = 0; i < 6; ++i) indices[i] = facingPlusY ? facingMinusY[5 - i] : facingMinusY[i];
    auto* wall = MAVO_NEW NiTriShape(4, vertices, nullptr, nullptr, nullptr, 2, indices);
    world->GetStaticRoot()->AddChild(wall);
    world->GetNode()->Update(0.0f, true);
    return wall;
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

TEST_F(TrackEditCamTest, TheViewStaysAboveThePieceAndShortOfTheRoomsSurfaces) {
  struct Case {
    const char* what;
    f32 angleX;       // about x: +0.5 takes the offset (0, -30, 0) below the middle
    f32 wallAhead;    // a wall this far along -y from the middle, facing it (0: none)
    f32 shownAlongY;  // where the view stands along -y from the middle
    f32 shownUp;      // and above it
  };
  const f32 sightY = 20.0f - CZMPluginTrackEditCam::kSurfaceMargin * 30.0f / std::sqrt(901.0f);
  const Case cases[] = {
      {"level and free", 0.0f, 0.0f, 30.0f, 0.0f},
      {"below the middle: level with it, as far", 0.5f, 0.0f, 30.0f, 0.0f},
      {"a wall beyond the place", 0.0f, 40.0f, 30.0f, 0.0f},
      // On the line from 1 above the middle, the margin short of the wall.
      {"a wall before the place", 0.0f, 20.0f, sightY, CZMPluginTrackEditCam::kSightLift * (1.0f - sightY / 30.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NiTriShape* wall = c.wallAhead != 0.0f ? AddWall(Middle(2).y - c.wallAhead, true) : nullptr;
    CZMPluginTrackEditCam::SetMode(camera, 2);
    CZMPluginTrackEditCam::SetOffset(camera, NiPoint3(0.0f, -30.0f, 0.0f));
    CZMPluginTrackEditCam::SetViewParams(camera, c.angleX, 0.0f);
    camera->Update(0);
    const NiPoint3 away = ViewPosition() - Middle(2);
    EXPECT_NEAR(away.x, 0.0f, 1e-3f);
    EXPECT_NEAR(-away.y, c.shownAlongY, 1e-3f);
    EXPECT_NEAR(away.z, c.shownUp, 1e-3f);
    EXPECT_NEAR(camera->shownDistance, away.Length(), 1e-3f);
    if (wall != nullptr) world->GetStaticRoot()->RemoveChild(wall);
  }
  // A wall that faces away (its back to the piece) is seen through, as the
  // renderer draws it.
  AddWall(Middle(2).y - 20.0f, false);
  camera->Update(0);
  EXPECT_NEAR(ViewPosition().y, Middle(2).y - 30.0f, 1e-3f);
}

TEST_F(TrackEditCamTest, TheFirstViewAndASnappedOneLookAtThePieceAtOnce) {
  auto* turning = Camera<CZMPluginTrackEditCam>("", "CZMPluginTrackEditCam");
  ASSERT_EQ(turning->rotationFactor, 0.1f);
  CZMPluginTrackEditCam::SetMode(turning, 2);
  CZMPluginTrackEditCam::SetViewParams(turning, -0.4f, 0.0f);
  turning->Update(0);
  const NiPoint3 look = ZMCameraNormalise(Middle(2) - ViewPosition());
  ExpectNearPoint(ViewRotation().GetColumn(1), look, "the first view");
  // Later views turn towards a new piece a tenth at a time ...
  CZMPluginTrackEditCam::SetMode(turning, 3);
  CZMPluginTrackEditCam::SetViewParams(turning, -0.4f, 1.5707963f);
  turning->Update(0);
  const NiPoint3 turned = ZMCameraNormalise(Middle(3) - ViewPosition());
  EXPECT_GT((ViewRotation().GetColumn(1) - turned).Length(), 0.1f);
  // ... but a snap at once.
  turning->Snap();
  ExpectNearPoint(ViewRotation().GetColumn(1), turned, "snapped");
}

}  // namespace
