// Shared fixtures of the scene-effect tests: the program's classes up to the
// scene effects registered once (with a probe that records the app-culled
// flags of watched objects in its stage handlers), a fresh data folder,
// resource manager and script container per test, a race world with id 1,
// box geometries, and script reading and writing.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTriStrips.h"
#include "NiMain/NiTriStripsData.h"
#include "engine/Game/MAVOGameRegistration.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/ResManager/MAVOResourceRegistration.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/SceneEffects/ZMEffectsRegistration.h"
#include "game/TrackManager/ZMRacingRegistration.h"
#include "game/core/ZMRaceFlowRegistration.h"
#include "game/core/ZMWorld.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/engine/System/kec_test_support.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace effectstest {

using kectest::ErrorLog;

// Records, in each stage handler, one character per watched object: 'H'
// when its app-culled flag is set, '-' when not.
class CEffectsProbe : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent) {
    return MAVO_NEW CEffectsProbe(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
  }
  static void InitScript(CMAVOKelRegistration* r) { MAVOKelScriptInitClass(r, CMAVOKelScript::ms_classId, nullptr); }
  CEffectsProbe(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CMAVOKelScript(parent, r) {
    enablestage = MAVO_PRESTAGE1 | MAVO_PRESTAGE2;
  }
  int PreStage1(u32) override {
    stage1.push_back(Flags());
    return MAVO_STAGE_CONTINUE;
  }
  int PreStage2(u32) override {
    stage2.push_back(Flags());
    return MAVO_STAGE_CONTINUE;
  }
  std::string Flags() const {
    std::string out;
    for (NiAVObject* object : watched) out += object->GetAppCulled() ? 'H' : '-';
    return out;
  }
  std::vector<NiAVObject*> watched;
  std::vector<std::string> stage1;
  std::vector<std::string> stage2;
};

inline CMAVOKel* Root() {
  return zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Objects, ZMSubsystem::Scene, ZMSubsystem::Geometry,
                         ZMSubsystem::Resources, ZMSubsystem::Game, ZMSubsystem::Racing, ZMSubsystem::RaceFlow,
                         ZMSubsystem::Effects>([] { zmtest::RegisterTestClass<CEffectsProbe>("CEffectsProbe"); },
                                               [] { NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter); });
}

// A closed box of tri strips (eight vertices, the corners of lo .. hi),
// named.
inline NiTriStrips* Box(const char* name, const NiPoint3& lo, const NiPoint3& hi) {
  NiPoint3* vertices = MAVO_NEW_ARRAY(NiPoint3, 8);
  for (u32 i = 0; i < 8; ++i) {
    vertices[i] = NiPoint3((i & 1) != 0 ? hi.x : lo.x, (i & 2) != 0 ? hi.y : lo.y, (i & 4) != 0 ? hi.z : lo.z);
  }
  static const u16 kStrip[] = {0, 1, 2, 3, 6, 7, 4, 5, 0, 1};
  u16* lengths = MAVO_NEW_ARRAY(u16, 1);
  lengths[0] = 10;
  u16* indices = MAVO_NEW_ARRAY(u16, 10);
  for (u32 i = 0; i < 10; ++i) indices[i] = kStrip[i];
  auto* data = MAVO_NEW NiTriStripsData(8, vertices, nullptr, nullptr, nullptr, 8, 1, lengths, indices);
  auto* strips = MAVO_NEW NiTriStrips(data);
  strips->SetName(name);
  return strips;
}

inline NiNode* NamedNode(const char* name, const NiPoint3& at = NiPoint3(0.0f, 0.0f, 0.0f)) {
  NiNode* node = MAVO_NEW NiNode;
  node->SetName(name);
  node->SetTranslate(at);
  return node;
}

class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root();
    manager = static_cast<CMAVOResourceManager*>(CMAVOResourceManager::Create(Root()));
    top = CMAVOKelScript::Create(Root());
  }
  void TearDown() override {
    delete top;
    delete manager;
  }

  // Reads the text against the current object (the container by default).
  void Read(const std::string& text, CMAVOKel* current = nullptr) {
    zmtest::ReadScript(text, current != nullptr ? current : top);
  }
  // The block text of an object as the writer gives it.
  static std::string Write(CMAVOKel* object) { return zmtest::BlockText(object); }
  template <class T>
  T* Make(CMAVOKel* parent = nullptr) {
    return static_cast<T*>(CMAVOKelSystem::Get()->CreateObject(T::ms_classId, parent != nullptr ? parent : top));
  }
  // The last direct child of the class made under the parent.
  template <class T>
  T* Last(CMAVOKel* parent = nullptr) {
    CMAVOKel* holder = parent != nullptr ? parent : top;
    for (CMAVOKel* child = holder->Last(); child != nullptr; child = holder->Prev(child)) {
      if (child->IsA(T::ms_classId)) return static_cast<T*>(child);
    }
    return nullptr;
  }
  // A race world with id 1 and its node.
  CZMWorld* MakeWorld() {
    Read("class CZMWorld{ id 1 node }");
    world = Last<CZMWorld>();
    return world;
  }
  NiNode* Scene() const { return world != nullptr ? NiKindCast<NiNode>(world->GetNode()) : nullptr; }

  DiscRoot disc;
  CMAVOResourceManager* manager = nullptr;
  CMAVOKel* top = nullptr;
  CZMWorld* world = nullptr;
};

}  // namespace effectstest
