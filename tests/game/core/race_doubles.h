// Doubles of the classes the race context reaches through hooks, registered
// under their own class names: the track editor's piece editor and editor
// context, and an object that records the stage arguments it receives. The
// cars, the start lights, the camera key sets and the free-for-all mode are
// the real classes.
#pragma once

#include <string>
#include <vector>

#include "engine/Game/mavokelgame.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelscript.h"
#include "game/Race/ZMContextGame.h"
#include "game/core/ZMRaceModes.h"

namespace racedoubles {

// The call log of the doubles and of the tests' hooks.
inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

template <class Self, class Base>
struct Registered {
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent) {
    return MAVO_NEW Self(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
  }
  static void InitScript(CMAVOKelRegistration* r) { MAVOKelScriptInitClass(r, Base::ms_classId, nullptr); }
  static void Register(const char* className) {
    MAVORegisterClass<Registered>(CMAVOKelRegistrationManager::Get(), className);
  }
};

class CTestPieceEditor : public CMAVOKelScript, public Registered<CTestPieceEditor, CMAVOKelScript> {
 public:
  using Registered::ms_classId;
  CTestPieceEditor(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CMAVOKelScript(parent, r) { enablestage = 0; }
};

class CTestEditorContext : public CMAVOKelScript, public Registered<CTestEditorContext, CMAVOKelScript> {
 public:
  using Registered::ms_classId;
  CTestEditorContext(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CMAVOKelScript(parent, r) {
    enablestage = 0;
  }
};

// A loaded resource that logs "unload NAME".
class CTestResource : public CAMAVOResourceInstance, public Registered<CTestResource, CAMAVOResourceInstance> {
 public:
  using Registered::ms_classId;
  CTestResource(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CAMAVOResourceInstance(parent, r) {
    SetLoadState(MAVO_RES_LOADED, 0);
  }
  void Load(const char*) override { SetLoadState(MAVO_RES_LOADED, 0); }
  void Unload() override {
    Log().push_back(std::string("unload ") + name.c_str());
    SetLoadState(MAVO_RES_IDLE, 0);
  }
};

// Records the argument of every pre-stage 1 and pre-stage 2 call, and logs
// "made NAME" when a script has named it and "gone NAME" when it is deleted.
class CTestRecorder : public CMAVOKelScript, public Registered<CTestRecorder, CMAVOKelScript> {
 public:
  using Registered::ms_classId;
  CTestRecorder(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CMAVOKelScript(parent, r) {}
  ~CTestRecorder() override { Log().push_back(std::string("gone ") + (name.c_str() != nullptr ? name.c_str() : "")); }
  void OnScriptParsed() override {
    Log().push_back(std::string("made ") + (name.c_str() != nullptr ? name.c_str() : ""));
  }
  int PreStage1(u32 argument) override {
    stage1.push_back(argument);
    return 0;
  }
  int PreStage2(u32 argument) override {
    stage2.push_back(argument);
    return 0;
  }
  std::vector<u32> stage1;
  std::vector<u32> stage2;
};

inline void RegisterDoubles() {
  CTestPieceEditor::Register("CMAVOPieceEditor");
  CTestEditorContext::Register("CZMContextBodgeEditor");
  CTestRecorder::Register("CTestRecorder");
  CTestResource::Register("CTestResource");
  // The real free-for-all mode, which the game status looks up by class.
  MAVORegisterClass<CZMFreeForAll>(CMAVOKelRegistrationManager::Get(), "CZMFreeForAll");
}

// The hooks the doubles stand behind.
inline void SetDoubleHooks(ZMRaceHooks& hooks) {
  hooks.pieceEditorClassId = CTestPieceEditor::ms_classId;
  hooks.editorContextClassId = CTestEditorContext::ms_classId;
}

}  // namespace racedoubles
