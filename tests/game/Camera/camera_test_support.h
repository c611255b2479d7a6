// Shared fixtures of the camera tests: the program's classes up to the
// cameras registered once (the key tables and the race cameras included), script errors
// collected, and a world with a view sub-camera, its camera manager and a
// small track with one car.
#pragma once

#include <gtest/gtest.h>
#include <optional>

#include <string>
#include <vector>

#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiStream.h"
#include "engine/Controller/MAVOControllerRegistration.h"
#include "engine/Game/MAVOGameRegistration.h"
#include "engine/Game/mavogameworld.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/ResManager/MAVOResourceRegistration.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/Camera/CZMGameSubCamera.h"
#include "game/Camera/CZMPluginCamera.h"
#include "game/Camera/CZMPluginCameraManager.h"
#include "game/Camera/CZMPluginTrackEditCam.h"
#include "game/Camera/ZMCameraRegistration.h"
#include "game/TrackManager/ZMRacingRegistration.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/cars/zmcar.h"
#include "game/core/ZMRaceFlowRegistration.h"
#include "tests/engine/Game/frame_test_support.h"
#include "tests/game/TrackManager/track_test_support.h"
#include "tests/support/HooksGuard.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace cameratest {

// The track editor's camera registers with the editor's screen, whose GUI
// this program leaves out: it is registered here on its own.
inline CMAVOKel* Root() {
  return zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Pads, ZMSubsystem::Objects, ZMSubsystem::Scene,
                         ZMSubsystem::Geometry, ZMSubsystem::Animation, ZMSubsystem::Resources, ZMSubsystem::Game,
                         ZMSubsystem::Racing, ZMSubsystem::RaceFlow, ZMSubsystem::Cameras, ZMSubsystem::RaceCameras>(
      [] {
        CZMPluginTrackEditCam::RegisterWords();
        zmtest::RegisterTestClass<CZMPluginTrackEditCam>("CZMPluginTrackEditCam");
      });
}

// Script errors are collected as the racing-model tests collect them.
using tracktest::CollectError;
using tracktest::ErrorLog;

// A world with a sub-camera (id 1000, the whole screen) holding a manager;
// the display a recording renderer of 640 x 480; frame time 1/60 s.
class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root();
    ErrorLog.clear();
    tokenHooks.emplace(MAVOGetTokenCacheHooks());
    MAVOGetTokenCacheHooks().scriptError = CollectError;
    zmtest::ShowDisplay(MAVO_NEW gametest::RecordingRenderer);
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    display->frameTime = 1.0f / 60.0f;
    display->scaledFrameSteps = 1.0f;
    display->frameCounter = 10;
    savedNamesPrepared = CZMPluginCameraManager::ms_namesPrepared;
    savedPreviewFinished = CZMPluginCameraManager::ms_previewFinished;
    savedWorldClass = ZMTrackWorldClassId();
    ZMTrackWorldClassId() = CMAVOGameWorld::ms_classId;
    CZMTrackPiece::ms_bEnableWriteModelData = false;
    top = CMAVOKelScript::Create(Root());
    world = static_cast<CMAVOGameWorld*>(CMAVOKelSystem::Get()->CreateObject(CMAVOGameWorld::ms_classId, top));
    world->CreateNode();
    view = MakeView(1000);
    manager = static_cast<CZMPluginCameraManager*>(CZMPluginCameraManager::Create(view));
  }
  void TearDown() override {
    delete top;
    CZMPluginCameraManager::ms_namesPrepared = savedNamesPrepared;
    CZMPluginCameraManager::ms_previewFinished = savedPreviewFinished;
    ZMTrackWorldClassId() = savedWorldClass;
    zmtest::ResetDisplay();
    tokenHooks.reset();
  }

  CZMGameSubCamera* MakeView(s32 id) {
    auto* made = static_cast<CZMGameSubCamera*>(CZMGameSubCamera::Create(world));
    made->id = id;
    return made;
  }
  // Reads the text into the current object (the container by default).
  void Read(const std::string& text, CMAVOKel* current = nullptr) {
    zmtest::ReadScript(text, current != nullptr ? current : top);
  }
  // A camera of the class read from its block under the manager.
  template <class T = CZMPluginCamera>
  T* Camera(const std::string& lines, const char* className = "CZMPluginCamera",
            CZMPluginCameraManager* under = nullptr) {
    CZMPluginCameraManager* parent = under != nullptr ? under : manager;
    Read(std::string("class ") + className + "{ " + lines + " }", parent);
    return static_cast<T*>(parent->Last());
  }
  std::string Errors() const {
    std::string all;
    for (const std::string& e : ErrorLog) all += e;
    return all;
  }

  CMAVOKel* top = nullptr;
  CMAVOGameWorld* world = nullptr;
  CZMGameSubCamera* view = nullptr;
  CZMPluginCameraManager* manager = nullptr;
  std::optional<zmtest::HooksGuard<MAVOTokenCacheHooks>> tokenHooks;
  u32 savedNamesPrepared = 0;
  u32 savedPreviewFinished = 0;
  u32 savedWorldClass = 0;
};

// A camera world with a track manager that knows the straight piece type
// 100 (two lanes, 10 long), closed tracks of piece types, and one car (id 1)
// on them. The piece-camera names count as prepared.
class TrackCameraTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    CZMPluginCameraManager::ms_namesPrepared = 1;
    track = static_cast<CZMTrackManager*>(CZMTrackManager::Create(top));
    tracktest::PieceSpec spec;
    spec.id = 100;
    spec.lanes = 2;
    spec.length = NiPoint3(0.0f, 10.0f, 0.0f);
    zmtest::ReadScript(tracktest::PieceScript(spec), track);
  }
  // Pieces 1..n of the types, each lane into the same lane of the next,
  // the last back into piece 1.
  void BuildTrack(const std::vector<s32>& types) {
    std::string text;
    const s32 n = static_cast<s32>(types.size());
    for (s32 i = 0; i < n; ++i) {
      text += "class CZMTrackPieceInstance{ id " + std::to_string(i + 1) + " trackpieceid " +
              std::to_string(types[std::size_t(i)]);
      const s32 next = i + 1 < n ? i + 2 : 1;
      for (s32 lane = 0; lane < 2; ++lane) {
        text += " tracklaneto " + std::to_string(lane) + ", " + std::to_string(next) + ", " + std::to_string(lane);
      }
      text += " }\n";
    }
    zmtest::ReadScript(text, track);
    ASSERT_EQ(track->Rebuild(0), 1);
  }
  CZMTrackPieceInstance* Piece(s32 id) {
    return static_cast<CZMTrackPieceInstance*>(
        CMAVOKelRegistrationManager::Get()->FindById(id, CZMTrackPieceInstance::ms_classId, 0));
  }
  // The car (id 1) with its node, on the piece at the lane and fraction.
  CZMCar* MakeCar(s32 piece, f32 fraction, f32 lane = 0.0f) {
    car = static_cast<CZMCar*>(CZMCar::Create(top));
    car->id = 1;
    car->CreateNode();
    car->PlaceOnTrack(Piece(piece), lane, fraction);
    return car;
  }
  // The car's node put at the point with the rotation.
  void PoseCar(const NiPoint3& at, const NiMatrix3& rotation = NiMatrix3::kIdentity) {
    car->GetNode()->SetTranslate(at);
    car->GetNode()->SetRotate(rotation);
  }
  NiPoint3 CarColumn(int c) const { return car->GetNode()->GetRotate().GetColumn(c); }
  NiPoint3 CarPosition() const { return car->GetNode()->GetTranslate(); }
  NiPoint3 ViewPosition() const { return view->GetNode()->GetTranslate(); }
  NiMatrix3 ViewRotation() const { return view->GetNode()->GetRotate(); }

  CZMTrackManager* track = nullptr;
  CZMCar* car = nullptr;
};

inline void ExpectNearPoint(const NiPoint3& a, const NiPoint3& b, const std::string& what, f32 tolerance = 1e-4f) {
  EXPECT_NEAR((a - b).Length(), 0.0f, tolerance)
      << what << ": (" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", " << b.z << ")";
}

inline void ExpectNearMatrix(const NiMatrix3& a, const NiMatrix3& b, const std::string& what, f32 tolerance = 1e-4f) {
  for (int c = 0; c < 3; ++c)
    ExpectNearPoint(a.GetColumn(c), b.GetColumn(c), what + " column " + std::to_string(c), tolerance);
}

}  // namespace cameratest
