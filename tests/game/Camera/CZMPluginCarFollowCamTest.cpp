// The chase camera on small real tracks: its place in the car's frame, the
// look-ahead point, the bend rise and its smoothing, jumps, movement along
// the car's axes, banking and a missing car.
#include <cmath>
#include <string>
#include <vector>

#include "game/Camera/CZMPluginCarFollowCam.h"
#include "tests/game/Camera/camera_test_support.h"

namespace {

// Bounds the length of the difference vector in ExpectNear, so the errors of x, y and z count
// together.
constexpr f32 kFollowTestTolerance = 1e-4f;

// SetUp adds bent and banked piece types to the base fixture's track, so a test can mix them with
// straights in BuildTrack. The usual order is BuildTrack, MakeCar, Follow, then SwitchTo, which
// snaps the camera to its place.
class FollowCamTest : public cameratest::TrackCameraTest {
 protected:
  void SetUp() override {
    TrackCameraTest::SetUp();
    std::string text;
    // Each call only appends a ten-unit, two-lane piece to the text; nothing is read until the
    // creator below is constructed.
    auto add = [&](s32 id, NiPoint3 angle, NiPoint3 radius) {
      tracktest::PieceSpec spec;
      spec.id = id;
      spec.lanes = 2;
      spec.angle = angle;
      spec.length = NiPoint3(0.0f, 10.0f, 0.0f);
      spec.radius = radius;
      text += tracktest::PieceScript(spec);
    };
    add(300, {0, 0, 0}, {0, 64, 0});
    // 301 and 302 differ only in the sign of the first angle, which lets the bend table show that
    // just the negative one raises the camera.
    add(301, {-0.2f, 0, 0}, {64, 0, 0});
    add(302, {0.2f, 0, 0}, {64, 0, 0});
    add(202, {0, 0.4f, 0}, {0, 0.5f, 0});
    // Constructing the reader does the reading, so every piece must be in the text by now.
    CMAVOCacheKelScriptCreator reader(text.c_str(), track, CMAVOTokenCache::kSourceText, 1000, 1);
  }
  // The check does not stop the test: the camera is returned even when its script logged errors.
  CZMPluginCarFollowCam* Follow(const std::string& lines = "") {
    auto* camera = Camera<CZMPluginCarFollowCam>(lines, "CZMPluginCarFollowCam");
    EXPECT_TRUE(cameratest::ErrorLog.empty()) << Errors();
    return camera;
  }
  // Reads the node's rotation on each call, so after PlaceOnTrack it gives the new axes: 0 is the
  // side, 1 forward, 2 up.
  NiPoint3 Column(int c) const { return car->GetNode()->GetRotate().GetColumn(c); }
  static void ExpectNear(const NiPoint3& a, const NiPoint3& b, const char* what) {
    EXPECT_NEAR((a - b).Length(), 0.0f, kFollowTestTolerance)
        << what << ": (" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", " << b.z << ")";
  }
};

TEST_F(FollowCamTest, DefaultsSitBehindAndAboveAndLookAheadMidTrack) {
  BuildTrack({100, 100, 100});
  MakeCar(1, 0.2f, 1.0f);
  CZMPluginCarFollowCam* camera = Follow();
  manager->SwitchTo(camera);
  const NiPoint3 carPosition = car->GetNode()->GetTranslate();
  ExpectNear(camera->position, carPosition - Column(1) * 15.0f + Column(2) * 10.0f, "position");
  ExpectNear(view->GetNode()->GetTranslate(), camera->position, "view");

  NiPoint3 look;
  camera->GetLookPoint(&look);
  // The car is 2 units along the ten-unit piece 1 and looks 4 ahead, which gives 6 / 10 = 0.6.
  ZMSurfacePoint s = Piece(1)->GetPiece()->GetLanePointBlended(0.6f, 1.0f);
  s.lateral = 0.5f;
  s.height += 5.0f;
  ExpectNear(look, Piece(1)->GetLanePointWorld(s), "look point");
  // The view looks at it.
  ExpectNear(camera->at, ZMCameraNormalise(look - camera->position), "at");

  // followlane and slotoffset move the look point within the section.
  CZMPluginCarFollowCam* lane = Follow("followlane slotoffset 0, 0, 1 targetheight 0 targetdistance 14");
  lane->GetLookPoint(&look);
  // With targetdistance 14 the point is 2 + 14 = 16 along, 6 into piece 2. The lane's own lateral
  // stays, and only the slot offset adds height.
  s = Piece(2)->GetPiece()->GetLanePointBlended(0.6f, 1.0f);
  s.height += 1.0f;
  ExpectNear(look, Piece(2)->GetLanePointWorld(s), "lane look point");
}

TEST_F(FollowCamTest, BendRiseTargetsAndTheirSmoothing) {
  struct Row {
    std::vector<s32> types;
    const char* factor;
    NiPoint3 target;
  };
  // At 0.9 of piece 1 the look-ahead point is at 9 + 4 = 13, on piece 2. The x rise answers to the
  // car's own piece, hence 0 when 301 comes second, while the y rise answers to the piece looked
  // at.
  const Row rows[] = {
      {{100, 300, 100}, "curveaddfactor 0, 1, 0", {0.0f, 2.0f, 0.0f}},
      {{100, 300, 100}, "curveaddfactor 0, 0, 1", {0.0f, 0.0f, 0.0f}},
      {{301, 100, 100}, "curveaddfactor 1, 0, 0", {2.0f, 0.0f, 0.0f}},
      {{302, 100, 100}, "curveaddfactor 1, 0, 0", {0.0f, 0.0f, 0.0f}},
      {{100, 301, 100}, "curveaddfactor 1, 0, 0", {0.0f, 0.0f, 0.0f}},
  };
  for (const Row& row : rows) {
    // Ids run from 1 without gaps, so the first missing one ends the loop; in the first round
    // there is nothing to delete.
    for (s32 id = 1; Piece(id) != nullptr; ++id) delete Piece(id);
    BuildTrack(row.types);
    MakeCar(1, 0.9f);
    CZMPluginCarFollowCam* camera = Follow(row.factor);
    manager->SwitchTo(camera);
    ExpectNear(camera->curveTarget, row.target, row.factor);
    // The snap takes the target at once; the rise lifts the camera.
    ExpectNear(camera->curveRise, row.target, row.factor);
    // At most one component of a row is nonzero, so the sum is that rise.
    const f32 rise = row.target.x + row.target.y + row.target.z;
    ExpectNear(camera->position, car->GetNode()->GetTranslate() - Column(1) * 15.0f + Column(2) * (10.0f + rise),
               row.factor);
    manager->SwitchTo(nullptr);
    // Cleared before the delete so that the manager keeps no pointer to a camera that is gone.
    manager->currentCamera = nullptr;
    delete camera;
    delete car;
  }

  // Inertia 4 closes a quarter per frame; inertia 0 changes only at a snap.
  for (s32 id = 1; Piece(id) != nullptr; ++id) delete Piece(id);
  BuildTrack({100, 300, 100});
  MakeCar(1, 0.9f);
  CZMPluginCarFollowCam* camera = Follow("curveaddfactor 0, 1, 1 curveinertia 0, 4, 0");
  manager->SwitchTo(camera);
  EXPECT_EQ(camera->curveRise.y, 2.0f);
  car->PlaceOnTrack(Piece(1), 0.0f, 0.1f);  // the look-ahead stays on the straight
  camera->Update(0);
  // The target is now 0: 2 - 2 / 4 = 1.5, then 1.5 - 1.5 / 4 = 1.125.
  EXPECT_FLOAT_EQ(camera->curveRise.y, 1.5f);
  camera->Update(0);
  EXPECT_FLOAT_EQ(camera->curveRise.y, 1.125f);
  CZMPluginCarFollowCam* fixed = Follow("curveaddfactor 0, 1, 0");
  // The car is still at 0.1, so this snap takes a rise of 0. Moving the car afterwards changes
  // only the target until the explicit Snap.
  manager->SwitchTo(fixed);
  EXPECT_EQ(fixed->curveRise.y, 0.0f);
  car->PlaceOnTrack(Piece(1), 0.0f, 0.9f);
  fixed->Update(0);
  EXPECT_EQ(fixed->curveTarget.y, 2.0f);
  EXPECT_EQ(fixed->curveRise.y, 0.0f);
  fixed->Snap();
  EXPECT_EQ(fixed->curveRise.y, 2.0f);
}

TEST_F(FollowCamTest, HighJumpsLookAtTheCarWithTheJumpOffset) {
  BuildTrack({100, 100, 100});
  MakeCar(1, 0.5f);
  CZMPluginCarFollowCam* camera = Follow("jumpadd 1, 2, 3");
  struct Row {
    s32 state;
    f32 height;
    bool high;
  };
  // Each row that is not high fails one condition: a height of exactly 5 is not enough, and 6 does
  // not count while the car is on the slot.
  const Row rows[] = {
      {CZMCar::kStateAirborne, 6.0f, true}, {CZMCar::kStateAirborne, 5.0f, false}, {CZMCar::kStateOnSlot, 6.0f, false}};
  for (const Row& row : rows) {
    car->carState = row.state;
    car->heightAboveTrack = row.height;
    NiPoint3 look;
    camera->GetLookPoint(&look);
    NiPoint3 wanted;
    camera->GetPosition(&wanted);
    const NiPoint3 carPosition = car->GetNode()->GetTranslate();
    NiPoint3 expected = carPosition - Column(1) * 15.0f + Column(2) * 10.0f;
    if (row.high) {
      const NiPoint3 forward = Column(1);
      // The first offset goes along the horizontal side and the third along the world's z, not the
      // car's up. Heading along +y, the side is (0, 1, 0) x (0, 0, 1) = (1, 0, 0), so jumpadd adds
      // (1, 2, 3).
      expected += forward.Cross(NiPoint3(0, 0, 1)) * 1.0f + forward * 2.0f + NiPoint3(0, 0, 3.0f);
      ExpectNear(look, carPosition, "look at the car");
    } else {
      EXPECT_GT((look - carPosition).Length(), 1.0f);
    }
    ExpectNear(wanted, expected, "jump position");
  }
}

TEST_F(FollowCamTest, InertiaLagsAlongTheCarsForwardAxisOnly) {
  BuildTrack({100, 100, 100});
  MakeCar(1, 0.2f);
  CZMPluginCarFollowCam* camera = Follow("inertiaat");
  manager->SwitchTo(camera);
  car->PlaceOnTrack(Piece(1), 0.0f, 0.8f);  // 6 forward
  camera->Update(0);
  NiPoint3 wanted;
  camera->GetPosition(&wanted);
  // Projecting the gap on the car's axes separates the lag: of the 6 units moved, 5 remain after
  // one update, all of them forward.
  const NiPoint3 behind = wanted - camera->position;
  EXPECT_NEAR(behind.Dot(Column(1)), 5.0f, 1e-3f);
  EXPECT_NEAR(behind.Dot(Column(0)), 0.0f, 1e-4f);
  EXPECT_NEAR(behind.Dot(Column(2)), 0.0f, 1e-4f);

  // Without inertia the camera is fixed in the car's frame.
  CZMPluginCarFollowCam* rigid = Follow();
  manager->SwitchTo(rigid);
  // Changes piece, lane and distance together, so a lag on any axis would show after the single
  // update.
  car->PlaceOnTrack(Piece(2), 1.0f, 0.3f);
  rigid->Update(0);
  rigid->GetPosition(&wanted);
  ExpectNear(rigid->position, wanted, "rigid");
}

TEST_F(FollowCamTest, TheViewRollsWithABankedPiece) {
  BuildTrack({100, 202, 100});
  MakeCar(1, 0.5f);
  CZMPluginCarFollowCam* camera = Follow();
  manager->SwitchTo(camera);
  // Flat: right tilts only by the look down across the lanes.
  EXPECT_LT(std::fabs(camera->right.z), 0.05f);
  car->PlaceOnTrack(Piece(2), 0.0f, 0.5f);
  camera->Update(0);
  camera->Snap();
  EXPECT_GT(std::fabs(camera->right.z), 0.1f)
      << camera->right.x << " " << camera->right.y << " " << camera->right.z << " side " << Piece(2)->frameSide.z;
  EXPECT_NEAR(camera->up.Dot(camera->at), 0.0f, 1e-4f);
  // Up is square to the banked piece's side as well as to the view direction, which is what makes
  // the view roll with the piece.
  EXPECT_NEAR(camera->up.Dot(Piece(2)->frameSide), 0.0f, 1e-4f);
  EXPECT_NEAR(camera->right.Dot(camera->at), 0.0f, 1e-4f);
}

TEST_F(FollowCamTest, WithoutACarTheCameraKeepsItsView) {
  BuildTrack({100, 100, 100});
  MakeCar(1, 0.5f);
  CZMPluginCarFollowCam* camera = Follow();
  manager->SwitchTo(camera);
  const NiPoint3 kept = view->GetNode()->GetTranslate();
  // Only one car was made, so number 2 finds none; Update and Snap must then both leave the view
  // alone.
  manager->SetTargetCar(2);
  camera->Update(0);
  camera->Snap();
  // Compared exactly, since an untouched view has no rounding to allow for.
  EXPECT_EQ(view->GetNode()->GetTranslate(), kept);
  EXPECT_EQ(camera->position, kept);
}

}  // namespace
