// Shared fixtures of the game-framework tests: the object system, the pad,
// game and developer-plugin classes, a recording dispatcher and a pad
// manager and device whose states a test sets registered once, a NIF clone hook that
// serves test scenes by file name (cloned as a resource hands them out), and
// script reading and writing helpers.
#pragma once

#include <gtest/gtest.h>
#include <optional>

#include <map>
#include <string>
#include <vector>

#include "NiMain/NiNode.h"
#include "engine/Controller/AMAVOPadManager.h"
#include "engine/Controller/MAVOControllerRegistration.h"
#include "engine/Game/MAVOGameLOD.h"
#include "engine/Game/MAVOGameRegistration.h"
#include "engine/Game/mavogameworld.h"
#include "engine/Game/mavokelgame.h"
#include "engine/Mem/MAVONew.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/Plugin/MAVODeveloperPluginRegistration.h"
#include "engine/Plugin/mavopluginaction.h"
#include "engine/System/AMAVOEventDispatcher.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "tests/support/HooksGuard.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace gametest {

// The call log of the frame tests.
inline std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// Records "<name> pre1", "<name> pre2", ... and "<name> dispatch".
class CTestDispatcher : public CAMAVOEventDispatcher {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent) {
    return MAVO_NEW CTestDispatcher(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
  }
  static void InitScript(CMAVOKelRegistration* r) {
    MAVOKelScriptInitClass(r, CAMAVOEventDispatcher::ms_classId, nullptr);
  }
  CTestDispatcher(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CAMAVOEventDispatcher(parent, r) {}

  void Dispatch() override { Note("dispatch"); }
  int PreStage1(u32) override { return Note("pre1"); }
  int PostStage1(u32) override { return Note("post1"); }
  int PreStage2(u32) override { return Note("pre2"); }
  int PostStage2(u32) override { return Note("post2"); }

 private:
  int Note(const char* what) {
    Calls().push_back(std::string(name.c_str() != nullptr ? name.c_str() : "?") + " " + what);
    return 0;
  }
};

// A pad device whose tables the test sets: kind 1 (a pad), two analogue
// records unless the test says otherwise.
class CTestPadDevice : public CAMAVOPadDevice {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent) {
    return MAVO_NEW CTestPadDevice(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
  }
  static void InitScript(CMAVOKelRegistration* r) { MAVOKelScriptInitClass(r, CAMAVOPadDevice::ms_classId, nullptr); }
  CTestPadDevice(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CAMAVOPadDevice(parent, r) {
    SetKind(MAVO_PAD_KIND_PAD);
    SetAnalogueCount(2);
  }
  // Input id down now (and, with wasDown, in the previous frame too).
  void Hold(u32 input, bool wasDown = false) {
    inputs[input].current = 1;
    inputs[input].previous = wasDown ? 1 : 0;
  }
  void Release(u32 input) { inputs[input].current = inputs[input].previous = 0; }
  // A stick record's raw value and its normalised one (value / 127).
  void Stick(u32 record, s32 x, s32 y) {
    analogue[record].x = x;
    analogue[record].y = y;
    analogue[record].normalisedX = f32(x) / 127.0f;
    analogue[record].normalisedY = f32(y) / 127.0f;
  }
};

// A pad manager that can be made by a test; it takes the name others find
// it by.
class CTestPadManager : public CAMAVOPadManager {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent) {
    return MAVO_NEW CTestPadManager(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
  }
  static void InitScript(CMAVOKelRegistration* r) { MAVOKelScriptInitClass(r, CAMAVOPadManager::ms_classId, nullptr); }
  CTestPadManager(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CAMAVOPadManager(parent, r) {
    name = CMAVOString("Controller Manager");
  }
};

inline CMAVOKel* Root() {
  return zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Pads, ZMSubsystem::Game, ZMSubsystem::PluginActions,
                         ZMSubsystem::Particles, ZMSubsystem::DeveloperPlugins>([] {
    zmtest::RegisterTestClass<CTestDispatcher>("CTestDispatcher");
    zmtest::RegisterTestClass<CTestPadDevice>("CTestPadDevice");
    zmtest::RegisterTestClass<CTestPadManager>("CTestPadManager");
  });
}

// The test scenes by file name ("resource scenes").
inline std::map<std::string, NiRefPtr<NiAVObject>>& Scenes() {
  static std::map<std::string, NiRefPtr<NiAVObject>> scenes;
  return scenes;
}

inline NiRefPtr<NiAVObject> CloneFromScenes(const char* file, const char* object) {
  auto found = Scenes().find(file);
  if (found == Scenes().end()) return nullptr;
  NiAVObject* source = found->second;
  if (object != nullptr) source = source->FindObjectByName(object);
  return MAVOCloneSharedScene(source);
}

inline NiNode* Node(const char* name, std::vector<NiAVObject*> children = {}) {
  NiNode* node = MAVO_NEW NiNode;
  node->SetName(name);
  for (NiAVObject* child : children) node->AddChild(child);
  return node;
}

inline std::vector<std::string> ErrorLog;
inline void CollectError(const char* text, void*) { ErrorLog.push_back(text); }

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root();
    ErrorLog.clear();
    tokenHooks.emplace(MAVOGetTokenCacheHooks());
    MAVOGetTokenCacheHooks().scriptError = CollectError;
    gameHooks.emplace(MAVOGetKelGameHooks());
    MAVOGetKelGameHooks().nifClone = CloneFromScenes;
    CMAVONDLInterface::Get()->frameCounter = 10;
    top = CMAVOKelScript::Create(Root());
  }
  void TearDown() override {
    delete top;
    Scenes().clear();
    gameHooks.reset();
    tokenHooks.reset();
  }

  void Read(const std::string& text, CMAVOKel* current = nullptr) {
    zmtest::ReadScript(text, current != nullptr ? current : top);
  }
  // The block text of an object as the writer gives it.
  static std::string Write(CMAVOKel* object) { return zmtest::BlockText(object); }
  template <class T = CMAVOKelGame>
  T* Named(const char* name) {
    return static_cast<T*>(top->FindByName(CMAVOString(name)));
  }

  CMAVOKel* top = nullptr;
  std::optional<zmtest::HooksGuard<MAVOTokenCacheHooks>> tokenHooks;
  std::optional<zmtest::HooksGuard<MAVOKelGameHooks>> gameHooks;
};

}  // namespace gametest
