// Shared fixtures of the camera tests: the program's classes up to the
// cameras registered once (with a stand-in camera key set), script errors
// collected, and a world with a view sub-camera, its camera manager and a
// small track with one car.
#pragma once

#include <gtest/gtest.h>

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
#include "game/Camera/ZMCameraRegistration.h"
#include "game/TrackManager/ZMRacingRegistration.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/cars/zmcar.h"
#include "game/core/ZMRaceFlowRegistration.h"
#include "tests/engine/Game/frame_test_support.h"
#include "tests/game/TrackManager/track_test_support.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace cameratest {

// The class standing in for the camera key sets.
inline u32 KeySetClassId = 0;

inline CMAVOKel* CreateKeySet(CMAVOKelChildList* parent) {
  return MAVO_NEW CMAVOKelScript(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(KeySetClassId));
}
inline void InitKeySet(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

inline CMAVOKel* Root() {
  return zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Pads, ZMSubsystem::Objects, ZMSubsystem::Scene,
                         ZMSubsystem::Geometry, ZMSubsystem::Resources, ZMSubsystem::Game, ZMSubsystem::Racing,
                         ZMSubsystem::RaceFlow, ZMSubsystem::Cameras>([] {
    KeySetClassId = CMAVOKelRegistrationManager::Get()->Register("CZMCameraKeySet", CreateKeySet, InitKeySet, 0);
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
    previousHook = MAVOSetScriptErrorHook(CollectError, nullptr);
    zmtest::ShowDisplay(MAVO_NEW gametest::RecordingRenderer);
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    display->frameTime = 1.0f / 60.0f;
    display->scaledFrameSteps = 1.0f;
    display->frameCounter = 10;
    savedKeySetClass = CZMPluginCameraManager::ms_keySetClassId;
    CZMPluginCameraManager::ms_keySetClassId = KeySetClassId;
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
    CZMPluginCameraManager::ms_keySetClassId = savedKeySetClass;
    CZMPluginCameraManager::ms_namesPrepared = savedNamesPrepared;
    CZMPluginCameraManager::ms_previewFinished = savedPreviewFinished;
    ZMTrackWorldClassId() = savedWorldClass;
    zmtest::ResetDisplay();
    MAVOSetScriptErrorHook(previousHook, nullptr);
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
  MAVOScriptErrorHook previousHook = nullptr;
  u32 savedKeySetClass = 0;
  u32 savedNamesPrepared = 0;
  u32 savedPreviewFinished = 0;
  u32 savedWorldClass = 0;
};

}  // namespace cameratest
