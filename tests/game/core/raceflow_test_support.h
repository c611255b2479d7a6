// Shared fixtures of the race-flow tests: the program's classes up to the
// race flow (the GUI, the racing model and the cameras among them), the
// scene effects and the race doubles registered once, a
// container object per test (deleted with everything made under it), script
// reading in normal and card mode, and the writer's block text of an object.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiStream.h"
#include "engine/Game/MAVOGameRegistration.h"
#include "engine/ResManager/MAVOResourceRegistration.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/SceneEffects/ZMEffectsRegistration.h"
#include "game/core/ZMDataList.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"
#include "game/core/ZMRaceFlowRegistration.h"
#include "tests/engine/System/kec_test_support.h"
#include "tests/game/core/race_doubles.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace raceflowtest {

using kectest::ErrorLog;

inline CMAVOKel* Root() {
  return zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Gui, ZMSubsystem::Objects, ZMSubsystem::Scene,
                         ZMSubsystem::Geometry, ZMSubsystem::Resources, ZMSubsystem::Game, ZMSubsystem::Racing,
                         ZMSubsystem::RaceFlow, ZMSubsystem::Effects, ZMSubsystem::Cameras, ZMSubsystem::RaceCameras>(
      racedoubles::RegisterDoubles);
}

// The characters of a string ("" for the empty string).
inline std::string Text(const CMAVOString& s) { return s.c_str() != nullptr ? s.c_str() : ""; }

// Whether any collected error line contains the text.
inline bool Reported(const ErrorLog& log, const std::string& text) {
  for (const std::string& line : log.lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

class RaceFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root();
    top = CMAVOKelScript::Create(Root());
  }
  void TearDown() override { delete top; }

  // Reads the text against the current object (the container by default).
  void Read(const std::string& text, CMAVOKel* current = nullptr) {
    CMAVOCacheKelScriptCreator reader(text.c_str(), current != nullptr ? current : top, CMAVOTokenCache::kSourceText,
                                      1000, 1);
  }
  // Reads the text as a save: card mode with the save's classes.
  void ReadSave(const std::string& text, CMAVOKel* current) {
    CMAVOCacheKelScriptCreator reader(text.c_str(), current, CMAVOTokenCache::kSourceText, 1000, 1, ZMSaveCardRules());
  }
  // The block text of an object as the writer gives it.
  static std::string Write(CMAVOKel* object) { return zmtest::BlockText(object); }
  template <class T>
  T* Make(CMAVOKel* parent = nullptr) {
    return static_cast<T*>(CMAVOKelSystem::Get()->CreateObject(T::ms_classId, parent != nullptr ? parent : top));
  }
  template <class T>
  T* FirstChild(CMAVOKel* parent) {
    return static_cast<T*>(parent->FindChildByClassId(T::ms_classId));
  }

  CMAVOKel* top = nullptr;
};

}  // namespace raceflowtest
