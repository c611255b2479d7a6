// The camera manager: piece-camera names on small real tracks, camera
// choice by race phase, piece cameras, rear view, replay and end-of-race
// cameras, cycling cameras and cars, and the car-side operations.
#include <string>
#include <vector>

#include "NiMain/NiPointLight.h"
#include "engine/Controller/MAVOPadEvent.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "game/Camera/CZMCameraKeySet.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "tests/game/Camera/camera_test_support.h"
#include "tests/support/ScriptText.h"

namespace {

using cameratest::CameraTest;

// One piece of a test track. The type is the trackpieceid, and an empty name means that no
// trackcamera entry is written, so the piece starts without a camera name of its own.
struct ManagerTestPiece {
  s32 type;
  const char* name;
};

class CameraManagerTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    track = static_cast<CZMTrackManager*>(CZMTrackManager::Create(top));
    std::string text;
    // The four piece types get the same two lanes and the same length of 10 along y. Differences
    // in the names they receive therefore come from the type id alone, not from the shape.
    for (s32 id : {100, 4501, 4601, 4502}) {
      tracktest::PieceSpec spec;
      spec.id = id;
      spec.lanes = 2;
      spec.length = NiPoint3(0.0f, 10.0f, 0.0f);
      text += tracktest::PieceScript(spec);
    }
    ReadTrack(text);
  }
  void ReadTrack(const std::string& text) { zmtest::ReadScript(text, track); }
  // Pieces 1..n, both lanes into the same lane of the next (the last into
  // piece 1 when closed); extra lines go after the pieces.
  void BuildTrack(const std::vector<ManagerTestPiece>& pieces, bool closed, const std::string& extra = "") {
    std::string text;
    // Ids run from 1 without gaps. With three pieces, piece 3 gets next = 1 on a closed track, and
    // next = 0 on an open one, which skips the lane loop and leaves the piece without links.
    const s32 n = static_cast<s32>(pieces.size());
    for (s32 i = 0; i < n; ++i) {
      const ManagerTestPiece& piece = pieces[std::size_t(i)];
      text +=
          "class CZMTrackPieceInstance{ id " + std::to_string(i + 1) + " trackpieceid " + std::to_string(piece.type);
      const s32 next = i + 1 < n ? i + 2 : (closed ? 1 : 0);
      for (s32 lane = 0; next != 0 && lane < 2; ++lane) {
        text += " tracklaneto " + std::to_string(lane) + ", " + std::to_string(next) + ", " + std::to_string(lane);
      }
      if (piece.name[0] != '\0') text += std::string(" trackcamera \"") + piece.name + "\"";
      text += " }\n";
    }
    // The pieces and extra lines are read as one script before Rebuild, because piece 1 already
    // links to id 2, which appears later in the text.
    ReadTrack(text + extra);
    track->Rebuild(0);
  }
  // Gives null for an id that is not there. The clean-up loops count up from 1 until that happens,
  // so they depend on ids without gaps.
  CZMTrackPieceInstance* Piece(s32 id) {
    return static_cast<CZMTrackPieceInstance*>(
        CMAVOKelRegistrationManager::Get()->FindById(id, CZMTrackPieceInstance::ms_classId, 0));
  }
  // The piece must exist, since the result of Piece is dereferenced unchecked. An empty name is
  // returned as "" without asking the string for its characters.
  std::string NameOf(s32 id) {
    const CMAVOString& name = Piece(id)->cameraName;
    return name.Length() != 0 ? name.c_str() : "";
  }
  // Piece 0 leaves the car off the track, for tests that need a car but no track. Otherwise the
  // piece must already be built, as the car is placed on it here.
  CZMCar* MakeCar(s32 id, s32 piece) {
    auto* car = static_cast<CZMCar*>(CZMCar::Create(top));
    car->id = id;
    if (piece != 0) car->PlaceOnTrack(Piece(piece), 0.0f, 0.5f);
    return car;
  }
  // The definition is created with the race as its parent and is also stored in the race, which is
  // where the lap count and race type are set up for the manager. Phase and counter are left for
  // the test to set.
  void MakeRace(u32 raceType, u32 laps = 3) {
    race = static_cast<CZMContextGame*>(CMAVOKelSystem::Get()->CreateObject(CZMContextGame::ms_classId, top));
    auto* definition = static_cast<CZMGameDef*>(CMAVOKelSystem::Get()->CreateObject(CZMGameDef::ms_classId, race));
    definition->SetRaceType(raceType);
    definition->SetLaps(laps);
    race->raceDefinition = definition;
  }
  // The race's cameras: the named ones, player-selectable where asked.
  void MakeCameras(const std::vector<std::string>& names, const std::vector<std::string>& selectable = {},
                   CZMPluginCameraManager* under = nullptr) {
    // Creation order matters to the cycling test: within one call the plain cameras come before
    // the selectable ones, so that test uses two calls to interleave them.
    for (const std::string& n : names) Camera("name \"" + n + "\"", "CZMPluginCamera", under);
    for (const std::string& n : selectable) Camera("name \"" + n + "\" playerselectable", "CZMPluginCamera", under);
  }
  std::string Current(CZMPluginCameraManager* m = nullptr) {
    CZMPluginCameraManager* which = m != nullptr ? m : manager;
    return which->currentCamera != nullptr ? which->currentCamera->name.c_str() : "(none)";
  }
  // A pad event of the mapping with the id (and name) and edge.
  void Pad(s32 mappingId, u32 edge, const char* mappingName = "") {
    auto* mapper = static_cast<CMAVOPadMapper*>(CMAVOKelSystem::Get()->CreateObject(CMAVOPadMapper::ms_classId, top));
    mapper->id = mappingId;
    mapper->name = CMAVOString(mappingName);
    CMAVOPadEvent event;
    event.source = MAVO_PAD_SOURCE_MAPPING;
    event.edge = edge;
    event.mapper = mapper;
    EXPECT_EQ(manager->OnEvent(&event), 1);
    delete mapper;
  }

  // The race stays null until MakeRace is called, and several tests run the manager without one.
  CZMTrackManager* track = nullptr;
  CZMContextGame* race = nullptr;
};

TEST_F(CameraManagerTest, PieceCameraNamesAlongAClosedLoop) {
  struct Row {
    std::vector<ManagerTestPiece> pieces;
    std::vector<std::string> expected;
  };
  // In the first row unnamed 4501 and 4601 pieces get loop cameras and the plain piece after each
  // becomes "end", while 4502 stays empty. In the second, "cam1" carries on through piece 2 and
  // over the 4501 piece, whose own default then gives way, and piece 4 ends it. In the third,
  // "jump" is not carried to piece 4, but the name given to the 4601 piece is carried to piece 6.
  const Row rows[] = {
      {{{100, ""}, {4501, ""}, {100, ""}, {4601, ""}, {100, ""}, {4502, ""}},
       {"", "loopcamright", "end", "loopcam", "end", ""}},
      {{{100, "cam1"}, {100, ""}, {4501, ""}, {100, ""}, {100, "own"}, {100, "end"}, {100, ""}},
       {"cam1", "cam1", "cam1", "end", "own", "end", ""}},
      {{{100, "cam1"}, {100, ""}, {100, "jump"}, {100, ""}, {4601, "named"}, {100, ""}},
       {"cam1", "cam1", "jump", "", "named", "named"}},
  };
  for (const Row& row : rows) {
    // The previous row's pieces must go first because the next track reuses ids from 1. The
    // prepared flag is static and outlives a row, so it is cleared to have the next Update work
    // out the names again.
    for (s32 id = 1; Piece(id) != nullptr; ++id) delete Piece(id);
    CZMPluginCameraManager::ms_namesPrepared = 0;
    BuildTrack(row.pieces, true);
    CZMCar* car = MakeCar(1, 1);
    manager->Update(0);
    EXPECT_EQ(CZMPluginCameraManager::ms_namesPrepared, 1u);
    for (std::size_t i = 0; i < row.expected.size(); ++i) {
      EXPECT_EQ(NameOf(s32(i) + 1), row.expected[i]) << "piece " << i + 1 << " of row " << row.pieces.size();
    }
    delete car;
  }
}

TEST_F(CameraManagerTest, TheNameWalkEndsOnOpenTracksAndLassos) {
  // Piece 3 has no next piece, so the walk has to stop there after still giving it the carried
  // name.
  BuildTrack({{100, "cam1"}, {100, ""}, {100, ""}}, false);
  CZMCar* car = MakeCar(1, 1);
  manager->Update(0);
  EXPECT_EQ(NameOf(3), "cam1");
  delete car;
  for (s32 id = 1; Piece(id) != nullptr; ++id) delete Piece(id);

  // 1 -> 2 -> 3 -> 4 -> 2: the car stands on the tail.
  CZMPluginCameraManager::ms_namesPrepared = 0;
  BuildTrack({{100, "cam1"}, {100, ""}, {100, ""}, {100, ""}}, false,
             "class CZMTrackPieceInstance{ id 4 tracklaneto 0, 2, 0 }\n"
             "class CZMTrackPieceInstance{ id 1 tracklaneto 0, 2, 1 }\n");
  // The links are also set directly on the pieces, and the assertion below confirms that the ring
  // is really closed. From piece 1 the walk goes 2, 3, 4, 2 and never meets its starting piece
  // again, so a walk that waited to return to its start would not end.
  Piece(4)->SetLaneLink(0, 2, 0);
  Piece(1)->SetLaneLink(0, 2, 1);
  ASSERT_EQ(Piece(4)->GetNextInstance(0), Piece(2));
  car = MakeCar(1, 1);
  manager->Update(0);
  for (s32 id = 1; id <= 4; ++id) EXPECT_EQ(NameOf(id), "cam1") << id;
}

TEST_F(CameraManagerTest, CameraChoiceByPhase) {
  const u32 Start = CZMContextGame::StateStart(), Preview = CZMContextGame::StatePreview();
  const u32 Countdown = CZMContextGame::StateCountdown(), Racing = CZMContextGame::StateRacing();
  struct Row {
    u32 raceType;
    bool keySet;
    bool twoViews;
    u32 phase;
    u32 counter;
    const char* expected;
  };
  // For preview and start, a key set gives "previewcam" unless there are two views or a demo race,
  // and no key set gives "precountdowncam". In the countdown a key set makes the counter matter: 2
  // gives "startracecam2" and 1 gives "startracecam". Racing takes "chase", the first selectable
  // camera, although "far" is selectable too.
  const Row rows[] = {
      {ZM_RACETYPE_ARCADE, true, false, Preview, 0, "previewcam"},
      {ZM_RACETYPE_ARCADE, true, false, Start, 0, "previewcam"},
      {ZM_RACETYPE_ARCADE, true, true, Preview, 0, "startracecam2"},
      {ZM_RACETYPE_DEMO, true, false, Preview, 0, "startracecam2"},
      {ZM_RACETYPE_ARCADE, false, false, Preview, 0, "precountdowncam"},
      {ZM_RACETYPE_ARCADE, true, false, Countdown, 2, "startracecam2"},
      {ZM_RACETYPE_ARCADE, true, false, Countdown, 1, "startracecam"},
      {ZM_RACETYPE_ARCADE, false, false, Countdown, 1, "startracecam2"},
      {ZM_RACETYPE_ARCADE, false, false, Racing, 0, "chase"},
  };
  for (const Row& row : rows) {
    MakeRace(row.raceType);
    race->counter = row.counter;
    CMAVOKel* keys = row.keySet ? CMAVOKelSystem::Get()->CreateObject(CZMCameraKeySet::ms_classId, top) : nullptr;
    CZMGameSubCamera* secondView = row.twoViews ? MakeView(1001) : nullptr;
    // The second view gets a camera manager of its own, so that the row really runs with two of
    // them.
    if (secondView != nullptr) CZMPluginCameraManager::Create(secondView);
    MakeCameras({"previewcam", "startracecam", "startracecam2", "precountdowncam", "other"}, {"chase", "far"});
    manager->Update(row.phase);
    EXPECT_EQ(Current(), row.expected) << CZMContextGame::PhaseName(row.phase) << " type " << row.raceType << " keys "
                                       << row.keySet << " views " << (row.twoViews ? 2 : 1);
    if (row.phase == Racing) {
      EXPECT_EQ(manager->playerCamera, manager->currentCamera);
      EXPECT_EQ(manager->racingStarted, 1u);
      EXPECT_EQ(manager->playerShown, 1u);
    }
    if (row.twoViews) {
      // The start camera is snapped onto its wanted place.
      EXPECT_EQ(manager->currentCamera->previousPosition, manager->currentCamera->position);
      delete secondView;
    }
    // The key set has to go, or a later row that expects none would still find it. The manager
    // itself is kept between rows, so its two camera pointers are cleared once the cameras are
    // deleted, and racingStarted is put back so that no row inherits it.
    delete keys;
    manager->DeleteAllChildren();
    manager->currentCamera = manager->playerCamera = nullptr;
    manager->racingStarted = 0;
    delete race;
  }
}

TEST_F(CameraManagerTest, StartResetsAndPausedStopsTheCameras) {
  MakeRace(ZM_RACETYPE_ARCADE);
  MakeCameras({"precountdowncam"});
  auto* gliding = Camera("name \"glide\"");
  // The glide is begun by hand so that a transition is running when the start phase arrives and
  // has to end it.
  gliding->positionRate = 3.0f;
  gliding->BeginSmoothTransition();
  // These fields are given values that differ from what the start phase must leave behind, for
  // example a delay of 0 against the expected 10, so a reset that did nothing would show.
  CZMPluginCameraManager::ms_previewFinished = 1;
  manager->switchingEnabled = 0;
  manager->switchBlurTimer = 4.0f;
  manager->endRaceDelay = 0.0f;
  manager->pieceCamera = gliding;
  view->SetEnableStage(MAVO_ALLSTAGES);
  manager->Update(CZMContextGame::StateStart());
  EXPECT_EQ(CZMPluginCameraManager::ms_previewFinished, 0u);
  EXPECT_EQ(manager->switchingEnabled, 1u);
  EXPECT_EQ(manager->switchBlurTimer, 100.0f);
  EXPECT_EQ(manager->endRaceDelay, 10.0f);
  EXPECT_EQ(manager->pieceCamera, nullptr);
  EXPECT_EQ(view->GetEnableStage(), MAVO_PRESTAGE2);
  EXPECT_EQ(gliding->transitionActive, 0u);
  EXPECT_EQ(Current(), "precountdowncam");
  EXPECT_EQ(manager->propagatestage, 13);

  // The start phase has just set propagatestage to 13, so the 0 below can come only from the
  // paused update.
  manager->Update(CZMContextGame::StatePaused());
  EXPECT_EQ(manager->propagatestage, 0);
}

TEST_F(CameraManagerTest, PieceCamerasRearViewAndReplay) {
  MakeRace(ZM_RACETYPE_ARCADE);
  // Update gets its phase as an argument, but pad events have none to go by, so the race's own
  // phase is set as well.
  race->phase = CZMContextGame::StateRacing();
  BuildTrack({{100, "bridgecam"}, {100, ""}, {100, "end"}, {100, ""}}, true);
  // With these two names empty and the prepared flag set, the track keeps "bridgecam" on piece 1
  // and "end" on piece 3. A name walk would carry "bridgecam" on to piece 2, which is needed below
  // as a piece without a camera.
  Piece(2)->cameraName = CMAVOString("");
  Piece(4)->cameraName = CMAVOString("");
  CZMPluginCameraManager::ms_namesPrepared = 1;
  CZMCar* car = MakeCar(1, 1);
  MakeCameras({"rearcam"}, {"chase"});
  auto* bridge = Camera("name \"bridgecam\" speedrange 0.2, 0.6");
  const u32 Racing = CZMContextGame::StateRacing();
  manager->Update(Racing);
  EXPECT_EQ(Current(), "chase");  // speed 0 is outside the range

  // The range is compared with speed over top speed, here 5: 2 / 5 = 0.4 lies within 0.2 to 0.6,
  // while 4 / 5 = 0.8 does not.
  car->speed = 2.0f;  // ratio 0.4
  manager->Update(Racing);
  EXPECT_EQ(manager->currentCamera, bridge);
  EXPECT_EQ(manager->pieceCameraActive, 1u);
  EXPECT_EQ(manager->automaticShown, 1u);
  car->speed = 4.0f;  // 0.8: the camera stays, but not as a piece camera
  manager->Update(Racing);
  EXPECT_EQ(manager->currentCamera, bridge);
  EXPECT_EQ(manager->pieceCameraActive, 0u);
  car->speed = 2.0f;
  // The speed is brought back into the range so that the piece camera is active again before the
  // rear view takes over.
  manager->Update(Racing);

  // Rear view held on the piece camera's piece goes back to it.
  Pad(4, MAVO_PAD_EDGE_PRESSED);
  EXPECT_EQ(Current(), "rearcam");
  // The car still stands on the "bridgecam" piece, so this update checks that the piece camera
  // does not push out a rear view that is being held.
  manager->Update(Racing);
  EXPECT_EQ(Current(), "rearcam");
  Pad(4, MAVO_PAD_EDGE_RELEASED);
  EXPECT_EQ(Current(), "bridgecam");

  // Off it ("end"), the release gives the player's camera back.
  car->PlaceOnTrack(Piece(3), 0.0f, 0.5f);
  manager->Update(Racing);
  EXPECT_EQ(Current(), "chase");
  car->PlaceOnTrack(Piece(2), 0.0f, 0.5f);
  Pad(4, MAVO_PAD_EDGE_PRESSED);
  EXPECT_EQ(Current(), "rearcam");
  manager->Update(Racing);
  Pad(4, MAVO_PAD_EDGE_RELEASED);
  EXPECT_EQ(Current(), "chase");

  // A crashed car gets no rear view.
  car->carState = CZMCar::kStateCrashed;
  Pad(4, MAVO_PAD_EDGE_PRESSED);
  EXPECT_EQ(Current(), "chase");
  car->carState = CZMCar::kStateOnSlot;

  // A replay camera hands the view back a little after its hold time.
  auto* replay = Camera("name \"replay\" replaycam time 2.0");
  manager->SelectCamera("replay", 0);
  int frames = 0;
  // The bound of 1000 frames keeps a replay camera that never lets go from hanging the test.
  while (manager->currentCamera == replay && frames < 1000) {
    manager->Update(Racing);
    ++frames;
  }
  // Two seconds at 1/60 s are 120 frames, and the view is handed back on the one after. The car is
  // on piece 2, which has no camera name, so no piece camera cuts in.
  EXPECT_EQ(frames, 121);
  EXPECT_EQ(Current(), "chase");
}

TEST_F(CameraManagerTest, EndOfRaceCameraAfterTheLapsRefusesLaterRequests) {
  MakeRace(ZM_RACETYPE_ARCADE, 2);
  race->phase = CZMContextGame::StateRacing();
  BuildTrack({{100, ""}, {100, "bridgecam"}}, true);
  // Marked as prepared so that piece 1 stays without a name. The car waits there for the
  // end-of-race camera, and a piece camera would get in the way.
  CZMPluginCameraManager::ms_namesPrepared = 1;
  CZMCar* car = MakeCar(1, 1);
  MakeCameras({"rearcam", "endracecam", "offtrackcam1", "bridgecam"}, {"chase"});
  const u32 Racing = CZMContextGame::StateRacing();
  manager->Update(Racing);
  car->lapCount = 3;  // two laps done
  // Twenty updates of 0.5 s use up the delay of 10. The camera still does not change on the update
  // that reaches zero, but on the next one.
  CMAVONDLInterface::Get()->frameTime = 0.5f;
  for (int i = 0; i < 20; ++i) manager->Update(Racing);
  EXPECT_EQ(Current(), "chase");
  EXPECT_LE(manager->endRaceDelay, 0.0f);
  manager->Update(Racing);
  EXPECT_EQ(Current(), "endracecam");
  EXPECT_EQ(manager->switchingEnabled, 0u);

  // Switching is now disabled, so neither a request made for the car nor the rear-view button may
  // replace the end camera.
  CZMPluginCameraManager::SelectForCar(car, "offtrackcam1", 0);
  EXPECT_EQ(Current(), "endracecam");
  Pad(4, MAVO_PAD_EDGE_PRESSED);
  EXPECT_EQ(Current(), "endracecam");
  // A piece camera still takes the frame, and the end camera comes back.
  car->PlaceOnTrack(Piece(2), 0.0f, 0.5f);
  manager->Update(Racing);
  EXPECT_EQ(Current(), "endracecam");
  EXPECT_EQ(manager->pieceCameraActive, 1u);
}

TEST_F(CameraManagerTest, CyclingCamerasAndCars) {
  // Two calls put the cameras in the order auto1, p1, auto2, p2, so that each kind has to be found
  // past one of the other.
  MakeCameras({"auto1"}, {"p1"});
  MakeCameras({"auto2"}, {"p2"});
  struct Step {
    s32 flag;
    const char* expected;
  };
  manager->SwitchTo(manager->FindCamera("auto1"));
  // Flag 1 steps through the selectable cameras and wraps from p2 to p1. Flag 0 then goes on from
  // p1, so it meets auto2 first; a search from the start of the list would have given auto1.
  const Step steps[] = {{1, "p1"}, {1, "p2"}, {1, "p1"}, {0, "auto2"}, {0, "auto1"}, {0, "auto2"}};
  for (const Step& step : steps) {
    EXPECT_EQ(manager->NextCamera(step.flag), 1);
    EXPECT_EQ(Current(), step.expected);
  }
  EXPECT_EQ(manager->automaticShown + manager->playerShown, 0u);
  // The player flag is refused while the game shows its own camera.
  manager->SelectCamera("auto1", 0);
  EXPECT_EQ(manager->NextCamera(1), 0);
  EXPECT_EQ(Current(), "auto1");

  MakeCar(1, 0);
  MakeCar(2, 0);
  // The result tells a step from a wrap: moving on to car 2 gives 0, and coming round again to car
  // 1 gives 1.
  EXPECT_EQ(manager->NextTargetCar(), 0);
  EXPECT_EQ(manager->targetCarId, 2u);
  EXPECT_EQ(manager->NextTargetCar(), 1);
  EXPECT_EQ(manager->targetCarId, 1u);
  Pad(2, MAVO_PAD_EDGE_PRESSED);
  EXPECT_EQ(manager->targetCarId, 2u);
}

TEST_F(CameraManagerTest, CarOperationsAndTheCollisionTestSwitch) {
  MakeRace(ZM_RACETYPE_ARCADE);
  race->phase = CZMContextGame::StateRacing();
  CZMCar* car = MakeCar(1, 0);
  CZMCar* other = MakeCar(2, 0);
  MakeCameras({"rearcam", "offtrackcam1"}, {"chase"});
  manager->Update(CZMContextGame::StateRacing());
  EXPECT_EQ(CZMPluginCameraManager::FindForCar(car), manager);
  // No manager follows car 2, so the lookup gives null, and the request made for that car further
  // down leaves the view on "chase".
  EXPECT_EQ(CZMPluginCameraManager::FindForCar(other), nullptr);
  EXPECT_EQ(CZMPluginCameraManager::FindCameraOfCar(car, "rearcam"), manager->FindCamera("rearcam"));

  CZMPluginCameraManager::SelectForCar(car, "offtrackcam1", 0);
  EXPECT_EQ(Current(), "offtrackcam1");
  CZMPluginCameraManager::RestoreForCar(car);
  EXPECT_EQ(Current(), "chase");
  CZMPluginCameraManager::SelectForCar(other, "offtrackcam1", 0);
  EXPECT_EQ(Current(), "chase");

  EXPECT_EQ(CZMPluginCameraManager::IsRearViewOn(car), 0);
  Pad(4, MAVO_PAD_EDGE_PRESSED);
  EXPECT_EQ(CZMPluginCameraManager::IsRearViewOn(car), 1);

  EXPECT_EQ(CZMPluginCameraManager::IsCollisionTestOn(car), 0);
  // Presses flip the switch and releases leave it alone: on after the first press, still on after
  // the release, off after the second press.
  Pad(9, MAVO_PAD_EDGE_PRESSED, "collisiontest");
  EXPECT_EQ(CZMPluginCameraManager::IsCollisionTestOn(car), 1);
  Pad(9, MAVO_PAD_EDGE_RELEASED, "collisiontest");
  EXPECT_EQ(CZMPluginCameraManager::IsCollisionTestOn(car), 1);
  Pad(9, MAVO_PAD_EDGE_PRESSED, "collisiontest");
  EXPECT_EQ(CZMPluginCameraManager::IsCollisionTestOn(other), 0);
  EXPECT_EQ(manager->m_collisionTest, 0u);
  // Paused: pad events do nothing.
  race->phase = CZMContextGame::StatePaused();
  // The switch was left at 0, so a press that got through while paused would turn it to 1.
  Pad(9, MAVO_PAD_EDGE_PRESSED, "collisiontest");
  EXPECT_EQ(manager->m_collisionTest, 0u);
}

TEST_F(CameraManagerTest, TheCarReachesItsCameraManager) {
  BuildTrack({{100, ""}, {100, ""}, {100, ""}}, true);
  MakeRace(ZM_RACETYPE_ARCADE);
  race->phase = CZMContextGame::StateRacing();
  CZMCar* car = MakeCar(1, 1);
  MakeCameras({"offtrackcam1"}, {"chase"});
  manager->Update(CZMContextGame::StateRacing());
  ASSERT_EQ(Current(), "chase");
  // Every crash-out shows the off-track camera; being put back on the slot
  // hands the view back.
  car->CrashOut();
  EXPECT_EQ(Current(), "offtrackcam1");
  car->Reslot(car->GetTrackPiece(), 0, 0.5f, 0.0f);
  EXPECT_EQ(Current(), "chase");
  car->CrashOut();
  EXPECT_EQ(Current(), "offtrackcam1");
  // Three seconds off the track: the car is put back on the slot and only
  // then is the view handed back.
  s32 frames = 0;
  std::string shown;
  // The camera is noted before each step, so after the loop "shown" holds what was on view in the
  // last frame in which the car was still crashed. That proves the view was not handed back early.
  while (car->carState == CZMCar::kStateCrashed && frames < 400) {
    shown = Current();
    car->UpdateCrashed(1.0f);
    ++frames;
  }
  EXPECT_EQ(shown, "offtrackcam1");
  // Three seconds at 60 steps of 1.0 each are 180 frames, taken as a lower limit, while the loop
  // bound of 400 stops a car that is never put back.
  EXPECT_GE(frames, 180);
  EXPECT_EQ(car->carState, CZMCar::kStateAirborne);
  EXPECT_EQ(Current(), "chase");
  EXPECT_EQ(CZMPluginCameraManager::FindForCar(car), manager);
  EXPECT_EQ(CZMPluginCameraManager::IsCollisionTestOn(car), 0);
  Pad(9, MAVO_PAD_EDGE_PRESSED, "collisiontest");
  EXPECT_EQ(CZMPluginCameraManager::IsCollisionTestOn(car), 1);
}

TEST_F(CameraManagerTest, ThePlayerControllerLooksBackWhileTheRearCameraShows) {
  MakeRace(ZM_RACETYPE_ARCADE);
  race->phase = CZMContextGame::StateRacing();
  // The car stands on no track piece, so the rear view has to work without one.
  CZMCar* car = MakeCar(1, 0);
  MakeCameras({"rearcam"}, {"chase"});
  manager->Update(CZMContextGame::StateRacing());
  // The player controller asks whether the car's rear camera shows.
  EXPECT_EQ(CZMPluginCameraManager::IsRearViewOn(car), 0);
  Pad(4, MAVO_PAD_EDGE_PRESSED);
  EXPECT_EQ(CZMPluginCameraManager::IsRearViewOn(car), 1);
}

TEST_F(CameraManagerTest, LightsMadeAcrossARaceStartKeepDistinctNumbers) {
  BuildTrack({{100, ""}, {100, ""}}, true);
  MakeCar(1, 1);
  // The reference keeps the first light alive across the update, so its number is still in use
  // when the second light is made. If the start of a race set the numbering back, both could get
  // the same one.
  NiRefPtr<NiPointLight> before = MAVO_NEW NiPointLight;
  // Cleared so that the update below goes through the name preparation as well as the start phase.
  CZMPluginCameraManager::ms_namesPrepared = 0;
  manager->Update(CZMContextGame::StateStart());
  NiRefPtr<NiPointLight> after = MAVO_NEW NiPointLight;
  EXPECT_NE(before->GetIndex(), after->GetIndex());
}

}  // namespace
