// The orbit, crash, first-person, look-at and replay cameras on a small
// track of straights with one car: where each wants to be, where it looks,
// its up vector, what it records when it takes over, and a missing car or
// piece.
#include <cmath>
#include <string>

#include "game/Camera/CZMPluginCircleCam.h"
#include "game/Camera/CZMPluginCrashCam.h"
#include "game/Camera/CZMPluginFirstPersonCam.h"
#include "game/Camera/CZMPluginLookatCam.h"
#include "game/Camera/CZMPluginReplayCam.h"
#include "game/Race/ZMContextGame.h"
#include "tests/game/Camera/camera_test_support.h"

namespace {

using cameratest::ExpectNearPoint;

constexpr f32 kRoadsidePi = 3.14159265f;

NiMatrix3 RoadsideZTurn(f32 degrees) {
  NiMatrix3 m;
  m.MakeZRotation(degrees * kRoadsidePi / 180.0f);
  return m;
}

bool FiniteMatrix(const NiMatrix3& m) {
  for (int c = 0; c < 3; ++c) {
    const NiPoint3 column = m.GetColumn(c);
    if (!std::isfinite(column.x) || !std::isfinite(column.y) || !std::isfinite(column.z)) return false;
  }
  return true;
}

// Frame time 0.25 s, frame count 1.0.
class RoadsideCamTest : public cameratest::TrackCameraTest {
 protected:
  void SetUp() override {
    TrackCameraTest::SetUp();
    CMAVONDLInterface::Get()->frameTime = 0.25f;
  }
  template <class T>
  T* Kind(const char* className, const std::string& lines) {
    T* camera = Camera<T>(lines, className);
    EXPECT_TRUE(cameratest::ErrorLog.empty()) << Errors();
    return camera;
  }
};

TEST_F(RoadsideCamTest, OrbitTurnsOnceAboutTheCarIn360Frames) {
  BuildTrack({100, 100, 100});
  MakeCar(1, 0.5f);
  PoseCar(NiPoint3(0.0f, 0.0f, 0.0f));
  auto* camera = Kind<CZMPluginCircleCam>("CZMPluginCircleCam", "radius 10 height 0 angularvelocity 0, 0, 1");
  EXPECT_NEAR(camera->angularVelocity.z, kRoadsidePi / 180.0f, 1e-7f);
  // The activation's snap takes the first step of one degree.
  manager->SwitchTo(camera);
  auto at = [](f32 degrees) {
    const f32 r = degrees * kRoadsidePi / 180.0f;
    return NiPoint3(10.0f * std::cos(r), -10.0f * std::sin(r), 0.0f);
  };
  ExpectNearPoint(camera->position, at(1.0f), "after activation");
  NiPoint3 p;
  for (int k = 2; k <= 360; ++k) {
    camera->GetPosition(&p);
    if (k == 90) ExpectNearPoint(p, NiPoint3(0.0f, -10.0f, 0.0f), "90 degrees");
    if (k == 180) ExpectNearPoint(p, NiPoint3(-10.0f, 0.0f, 0.0f), "180 degrees");
  }
  // 360 single-precision steps of the angle add up to about 2e-5 radians.
  ExpectNearPoint(p, NiPoint3(10.0f, 0.0f, 0.0f), "a whole turn", 5e-4f);

  // Out of the slot the camera keeps its previous position and angle.
  car->carState = CZMCar::kStateCrashed;
  camera->previousPosition = NiPoint3(7.0f, 8.0f, 9.0f);
  const f32 angle = camera->orbitAngle.z;
  camera->GetPosition(&p);
  EXPECT_EQ(p, NiPoint3(7.0f, 8.0f, 9.0f));
  EXPECT_EQ(camera->orbitAngle.z, angle);
}

TEST_F(RoadsideCamTest, OrbitStartsAtItsAngleInTheCarsFrameAndLooksAtTheCar) {
  BuildTrack({100, 100, 100});
  MakeCar(1, 0.5f);
  PoseCar(NiPoint3(1.0f, 2.0f, 3.0f), RoadsideZTurn(90.0f));
  auto* camera = Kind<CZMPluginCircleCam>("CZMPluginCircleCam", "radius 4 height 2 angle 0, 0, -90");
  EXPECT_NEAR(camera->startAngle.z, -kRoadsidePi / 2.0f, 1e-6f);
  manager->SwitchTo(camera);
  // (4, 0, 2) in the car's frame (right is -y), turned by -90 degrees
  // about the car's up: along the car's forward (+x), 2 up.
  ExpectNearPoint(camera->position, NiPoint3(1.0f, 2.0f, 3.0f) + NiPoint3(4.0f, 0.0f, 2.0f), "start");
  NiPoint3 look;
  camera->GetLookPoint(&look);
  EXPECT_EQ(look, NiPoint3(1.0f, 2.0f, 3.0f));
}

TEST_F(RoadsideCamTest, CrashStaysWhereTheViewWasAndWatchesTheCar) {
  BuildTrack({100, 100, 100});
  MakeCar(2, 0.5f);
  auto* before = Kind<CZMPluginCamera>("CZMPluginCamera", "name \"before\"");
  auto* crash = Kind<CZMPluginCrashCam>("CZMPluginCrashCam", "name \"offtrackcam1\"");
  manager->SwitchTo(before);
  before->position = NiPoint3(1.0f, 2.0f, 3.0f);
  NiMatrix3 tilt;
  tilt.MakeYRotation(0.4f);
  Piece(2)->GetNode()->SetRotate(tilt);
  PoseCar(NiPoint3(5.0f, 5.0f, 0.0f), RoadsideZTurn(30.0f));
  manager->SwitchTo(crash);
  EXPECT_EQ(crash->fixedPosition, NiPoint3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(crash->position, NiPoint3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(crash->previousPosition, NiPoint3(1.0f, 2.0f, 3.0f));
  ExpectNearPoint(ViewPosition(), NiPoint3(1.0f, 2.0f, 3.0f), "snapped");
  NiPoint3 look;
  crash->GetLookPoint(&look);
  ExpectNearPoint(look, NiPoint3(5.0f, 5.0f, 5.0f), "look point");
  // The up vector is the piece's up: right is square to it.
  const NiPoint3 pieceUp = tilt.GetColumn(2);
  EXPECT_NEAR(crash->right.Dot(pieceUp), 0.0f, 1e-5f);
  EXPECT_GT(std::fabs(crash->right.z), 0.1f);

  // The car drives on: the camera stays and turns after it.
  PoseCar(NiPoint3(5.0f, 25.0f, 0.0f));
  for (int i = 0; i < 3; ++i) crash->Update(CZMContextGame::StateRacing());
  ExpectNearPoint(ViewPosition(), NiPoint3(1.0f, 2.0f, 3.0f), "stays");
  EXPECT_GT(crash->at.y, 0.5f);

  // Without a car the given up vector is kept.
  delete car;
  crash->BuildLookFrame(NiPoint3(0.0f, 0.0f, 0.0f), NiPoint3(0.0f, 10.0f, 0.0f), NiPoint3(0.0f, 0.0f, 1.0f));
  ExpectNearPoint(crash->up, NiPoint3(0.0f, 0.0f, 1.0f), "the given up");
  const NiPoint3 stays = ViewPosition();
  crash->Update(CZMContextGame::StateRacing());
  EXPECT_EQ(ViewPosition(), stays);
}

TEST_F(RoadsideCamTest, FirstPersonSitsAboveTheCarAndLooksAlongIt) {
  BuildTrack({100, 100, 100});
  MakeCar(1, 0.5f);
  auto* camera = Kind<CZMPluginFirstPersonCam>("CZMPluginFirstPersonCam", "targetoffset 1, 0, 0");
  EXPECT_EQ(camera->height, 5.0f);
  manager->SwitchTo(camera);
  camera->Update(CZMContextGame::StateRacing());
  const NiPoint3 expected = CarPosition() + CarColumn(2) * 5.0f + CarColumn(0);
  ExpectNearPoint(camera->position, expected, "position");
  ExpectNearPoint(ViewPosition(), expected, "view");
  NiPoint3 look;
  camera->GetLookPoint(&look);
  ExpectNearPoint(look, expected + CarColumn(1), "one unit along the car's forward");
  ExpectNearPoint(camera->at, CarColumn(1), "at");
  // The flat track's up.
  ExpectNearPoint(camera->up, NiPoint3(0.0f, 0.0f, 1.0f), "up");

  // Straight down along the track's up: no NaN reaches the view.
  auto* down = Kind<CZMPluginFirstPersonCam>("CZMPluginFirstPersonCam", "height 2 angle 90, 0, 0");
  EXPECT_EQ(down->height, 2.0f);
  manager->SwitchTo(down);
  down->Update(CZMContextGame::StateRacing());
  EXPECT_TRUE(FiniteMatrix(ViewRotation()));
  EXPECT_TRUE(std::isfinite(ViewPosition().Length()));
}

TEST_F(RoadsideCamTest, LookAtDriftsBySharesOfTheCarsMovementAndItsVelocity) {
  BuildTrack({100, 100, 100});
  MakeCar(1, 0.5f);
  PoseCar(NiPoint3(0.0f, 0.0f, 0.0f));
  auto* follows = Kind<CZMPluginLookatCam>("CZMPluginLookatCam", "velocity 1, 1, 1 distance 0, -10, 4");
  manager->SwitchTo(follows);
  ExpectNearPoint(follows->position, NiPoint3(0.0f, -10.0f, 4.0f), "start");
  PoseCar(NiPoint3(0.0f, 5.0f, 0.0f));
  NiPoint3 p;
  follows->GetPosition(&p);
  ExpectNearPoint(p, NiPoint3(0.0f, -5.0f, 4.0f), "moves with the car");

  PoseCar(NiPoint3(0.0f, 0.0f, 0.0f));
  auto* stays = Kind<CZMPluginLookatCam>("CZMPluginLookatCam", "distance 0, -10, 4");
  manager->SwitchTo(stays);
  PoseCar(NiPoint3(0.0f, 5.0f, 0.0f));
  stays->GetPosition(&p);
  ExpectNearPoint(p, NiPoint3(0.0f, -10.0f, 4.0f), "anchor + distance");

  // One unit a frame along the car's forward (+x after a quarter turn),
  // from the object-space distance in the car's frame.
  PoseCar(NiPoint3(0.0f, 0.0f, 0.0f), RoadsideZTurn(90.0f));
  auto* drifts = Kind<CZMPluginLookatCam>("CZMPluginLookatCam", "absvelocity 0, 1, 0 objectspacedistance 0, -10, 0");
  manager->SwitchTo(drifts);
  NiPoint3 first, second;
  drifts->GetPosition(&first);
  drifts->GetPosition(&second);
  ExpectNearPoint(second - first, NiPoint3(1.0f, 0.0f, 0.0f), "one unit a frame");
  ExpectNearPoint(first, NiPoint3(-10.0f, 0.0f, 0.0f) + NiPoint3(2.0f, 0.0f, 0.0f), "behind the car, two frames on");
}

TEST_F(RoadsideCamTest, ReplayStandsBesideThePieceAndHandsTheViewBack) {
  BuildTrack({100, 100, 100});
  MakeCar(2, 0.5f);
  auto* chase = Kind<CZMPluginCamera>("CZMPluginCamera", "name \"chase\" playerselectable");
  auto* replay = Kind<CZMPluginReplayCam>("CZMPluginReplayCam", "name \"bridge\" replaycam time 2");
  EXPECT_EQ(replay->trackOffset, NiPoint3(2.0f, 0.0f, 0.0f));
  manager->SwitchTo(chase);
  manager->playerCamera = chase;
  manager->racingStarted = 1;
  manager->SwitchTo(replay);
  ZMSurfacePoint beside;
  beside.lateral = 2.0f;
  const NiPoint3 expected = Piece(2)->GetLanePointWorld(beside);
  ExpectNearPoint(replay->position, expected, "beside piece 2");

  // The car drives on to piece 3: the camera stays on piece 2.
  car->PlaceOnTrack(Piece(3), 0.0f, 0.5f);
  const u32 racing = CZMContextGame::StateRacing();
  for (int frame = 1; frame <= 8; ++frame) {
    manager->Update(racing);
    replay->Update(racing);
  }
  ExpectNearPoint(replay->position, expected, "stays");
  EXPECT_EQ(manager->currentCamera, replay);
  // Past the hold time of 2 s the player's camera is back.
  manager->Update(racing);
  EXPECT_EQ(manager->currentCamera, chase);

  // A replay on piece 3, which then goes: the camera stays where it is.
  manager->SwitchTo(replay);
  const NiPoint3 onThree = replay->position;
  car->PlaceOnTrack(Piece(1), 0.0f, 0.5f);
  delete Piece(3);
  EXPECT_EQ(replay->GetPiece(), nullptr);
  replay->Update(racing);
  ExpectNearPoint(replay->position, onThree, "the piece went");
}

}  // namespace
