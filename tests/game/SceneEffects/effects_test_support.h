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
#include "engine/Game/mavogamecamera.h"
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
#include "tests/support/NullRenderer.h"
#include "tests/support/SceneFiles.h"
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
  // Pads, GUI, cameras and the track editor: the editor's light panel.
  return zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Pads, ZMSubsystem::Gui, ZMSubsystem::Objects,
                         ZMSubsystem::Scene, ZMSubsystem::Geometry, ZMSubsystem::Resources, ZMSubsystem::Game,
                         ZMSubsystem::Racing, ZMSubsystem::RaceFlow, ZMSubsystem::Effects, ZMSubsystem::Cameras,
                         ZMSubsystem::SceneEffects, ZMSubsystem::Editor, ZMSubsystem::EditorScreen,
                         ZMSubsystem::EditorPages>([] { zmtest::RegisterTestClass<CEffectsProbe>("CEffectsProbe"); },
                                                   [] { NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter); });
}

// A closed box of tri strips (eight vertices, the corners of lo .. hi),
// named.
inline NiTriStrips* Box(const char* name, const NiPoint3& lo, const NiPoint3& hi) {
  return zmtest::NamedStripsBox(name, lo, hi);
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

// Records the screen polygons drawn and the camera data handed over last
// (location, direction and the viewport).
class ScreenRecorder : public zmtest::NullRenderer {
 public:
  void SetCameraData(const NiPoint3& location, const NiPoint3& direction, const NiPoint3&, const NiPoint3&,
                     const NiCameraFrustum& frustum, const NiRect& port) override {
    cameraLocation = location;
    cameraDirection = direction;
    cameraFrustum = frustum;
    cameraPort = port;
    ++cameraCalls;
  }
  void DrawScreenPolygon(NiScreenPolygon* polygon) override { drawn.push_back(polygon); }

  std::vector<NiScreenPolygon*> drawn;
  u32 cameraCalls = 0;
  NiPoint3 cameraLocation;
  NiPoint3 cameraDirection;
  NiCameraFrustum cameraFrustum;
  NiRect cameraPort;
};

// The screen effects' cases: a recording renderer on the display (so game
// cameras get their engine camera), a race world with id 1 and a game
// camera under it whose frustum is -1 .. 1 both ways at distance 1 over the
// whole screen, looking along +y (up +z, right +x): a point (r, d, u) from
// the camera lands at (0.5 + 0.5 r / d, 0.5 + 0.5 u / d).
class ScreenEffectsTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    recorder = MAVO_NEW ScreenRecorder;
    zmtest::ShowDisplay(recorder);
    MakeWorld();
  }
  void TearDown() override {
    EffectsTest::TearDown();
    zmtest::ResetDisplay();
  }
  CMAVOGameCamera* MakeCamera(const NiPoint3& at, s32 cameraId = 1000, CMAVOKel* parent = nullptr) {
    Read("class CMAVOGameCamera{ id " + std::to_string(cameraId) + " viewport 0, 1, 1, 0 }",
         parent != nullptr ? parent : world);
    auto* camera = Last<CMAVOGameCamera>(parent != nullptr ? parent : world);
    camera->SetFrustum(NiCameraFrustum(-1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 1000.0f));
    MoveCamera(camera, at);
    return camera;
  }
  static void MoveCamera(CMAVOGameCamera* camera, const NiPoint3& at) {
    camera->GetNode()->SetTranslate(at);
    camera->GetNode()->Update(0.0f, true);
  }
  static NiPoint2 Project(CMAVOGameCamera* camera, const NiPoint3& point) {
    f32 x = 0.0f;
    f32 y = 0.0f;
    camera->GetCamera()->WorldPointToViewport(point, x, y);
    return NiPoint2(x, y);
  }

  ScreenRecorder* recorder = nullptr;
};

}  // namespace effectstest
