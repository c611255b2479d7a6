// Shared fixtures of the racing-model tests: the object system with the
// scene collision queries and the input, GUI, resource, game framework,
// racing model, camera, sound, front-end, plugin-action, pick-up, particle,
// billboard, charge and track-editor classes (the editor's screen included)
// registered once, script errors collected through
// the script-error hook, and piece-type scripts written from parameters
// (the track tests build their tracks from them too).
#pragma once

#include <gtest/gtest.h>
#include <optional>

#include <cstdio>
#include <string>
#include <vector>

#include "NiMain/NiCollisionRegistration.h"
#include "NiMain/NiTriShape.h"
#include "engine/Controller/MAVOControllerRegistration.h"
#include "engine/Game/MAVOGameRegistration.h"
#include "engine/Game/mavogameworld.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/ResManager/MAVOResourceRegistration.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/TrackManager/CZMTrackLaneLinkList.h"
#include "game/TrackManager/ZMRacingRegistration.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/TrackManager/czmtrackpiece.h"
#include "tests/NiMain/NiTriangleFixture.h"
#include "tests/support/HooksGuard.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace tracktest {

inline CMAVOKel* Root() {
  // Collision loaders only: the track tests register no scene or geometry
  // classes.
  if (!zmtest::RegistryStarted()) NiRegisterCollisionClasses();
  // Sound and plugin actions: the pick-ups' producers and up/down scripts;
  // the track editor's plugin edits the tracks. Particles, the expanding
  // billboard and the charges: the charges' and mines' emitters and the
  // mines' blast. Storage, the name entry and the card pages: the editor's
  // track on the memory card.
  return zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Pads, ZMSubsystem::Gui, ZMSubsystem::Resources,
                         ZMSubsystem::Game, ZMSubsystem::Racing, ZMSubsystem::Cameras, ZMSubsystem::Sound,
                         ZMSubsystem::FrontEnd, ZMSubsystem::PluginActions, ZMSubsystem::PickUps,
                         ZMSubsystem::Particles, ZMSubsystem::SceneEffects, ZMSubsystem::Editor, ZMSubsystem::Charges,
                         ZMSubsystem::EditorScreen, ZMSubsystem::EditorPages, ZMSubsystem::Storage,
                         ZMSubsystem::InRaceGUI, ZMSubsystem::CardPages, ZMSubsystem::TrackCardPages>();
}

// A float as a KEC literal that reads back to the same value.
inline std::string Float(f32 value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", double(value));
  std::string out = text;
  if (out.find_first_of("eE") != std::string::npos) {
    std::snprintf(text, sizeof text, "%.12f", double(value));
    out = text;
  }
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

inline std::string Vector(const NiPoint3& v) { return Float(v.x) + ", " + Float(v.y) + ", " + Float(v.z); }

// One piece type of a piece-type script.
struct PieceSpec {
  std::string name = "piece";
  s32 id = 100;
  s32 lanes = 1;
  NiPoint3 angle{0.0f, 0.0f, 0.0f};       // trackangle
  NiPoint3 length{0.0f, 32.0f, 0.0f};     // tracklength
  NiPoint3 radius{0.0f, 0.0f, 0.0f};      // trackradius
  NiPoint3 startAngle{0.0f, 0.0f, 0.0f};  // trackstartangle
  s32 slices = 10;
  s32 flags = 0;
  std::string lines;                // further keyword lines, before the model line
  std::string model = "construct";  // the model line ("" for none)
};

// The KEC block of a piece type.
inline std::string PieceScript(const PieceSpec& spec) {
  std::string text = "class CZMTrackPiece{\n";
  text += "  name \"" + spec.name + "\"\n  id " + std::to_string(spec.id) + "\n";
  text += "  numberoflanes " + std::to_string(spec.lanes) + "\n";
  text += "  numberofslices " + std::to_string(spec.slices) + "\n";
  text += "  trackangle " + Vector(spec.angle) + "\n";
  text += "  tracklength " + Vector(spec.length) + "\n";
  text += "  trackradius " + Vector(spec.radius) + "\n";
  text += "  trackstartangle " + Vector(spec.startAngle) + "\n";
  if (spec.flags != 0) text += "  trackflags " + std::to_string(spec.flags) + "\n";
  if (!spec.lines.empty()) text += "  " + spec.lines + "\n";
  if (!spec.model.empty()) text += "  " + spec.model + "\n";
  text += "}\n";
  return text;
}

// The KEC block of a link group.
inline std::string LinkListScript(s32 id, const std::string& ids) {
  return "class CZMTrackLaneLinkList{ id " + std::to_string(id) + " pieceids " + ids + " }\n";
}

// A one-triangle shape of that name.
inline NiTriShape* Triangle(const char* name) { return NiNamedTriangle(name); }

inline std::vector<std::string> ErrorLog;
inline void CollectError(const char* text, void*) { ErrorLog.push_back(text); }

class TrackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CMAVOKel* root = StartRoot();
    ErrorLog.clear();
    tokenHooks.emplace(MAVOGetTokenCacheHooks());
    MAVOGetTokenCacheHooks().scriptError = CollectError;
    CMAVONDLInterface::Get()->frameCounter = 10;
    CZMTrackPiece::ms_bEnableWriteModelData = false;
    top = CMAVOKelScript::Create(root);
  }
  // The registry of the test program (started once per process): a
  // program that registers more subsystems than the racing model's starts
  // its own here.
  virtual CMAVOKel* StartRoot() { return Root(); }
  void TearDown() override {
    delete top;
    CZMTrackPiece::ms_bEnableWriteModelData = false;
    tokenHooks.reset();
  }

  void Read(const std::string& text) { zmtest::ReadScript(text, top); }
  // Reads the piece type's block; answers the type it made.
  CZMTrackPiece* ReadPiece(const PieceSpec& spec) {
    Read(PieceScript(spec));
    return LastPiece();
  }
  CZMTrackPiece* LastPiece() {
    for (CMAVOKel* child = top->Last(); child != nullptr; child = top->Prev(child)) {
      if (child->IsA(CZMTrackPiece::ms_classId)) return static_cast<CZMTrackPiece*>(child);
    }
    return nullptr;
  }
  std::string Errors() const {
    std::string all;
    for (const std::string& e : ErrorLog) all += e;
    return all;
  }

  CMAVOKel* top = nullptr;
  std::optional<zmtest::HooksGuard<MAVOTokenCacheHooks>> tokenHooks;
};

// A track of placed pieces under a manager, with a game world standing in
// for the race world that holds the pieces' models.
class TrackWorldTest : public TrackTest {
 protected:
  void SetUp() override {
    TrackTest::SetUp();
    savedWorldClass = ZMTrackWorldClassId();
    ZMTrackWorldClassId() = CMAVOGameWorld::ms_classId;
    world = static_cast<CMAVOGameWorld*>(CMAVOKelSystem::Get()->CreateObject(CMAVOGameWorld::ms_classId, top));
    world->CreateNode();
    manager = static_cast<CZMTrackManager*>(CZMTrackManager::Create(top));
    CMAVONDLInterface::Get()->scaledFrameSteps = 1.0f;
  }
  void TearDown() override {
    ZMTrackWorldClassId() = savedWorldClass;
    TrackTest::TearDown();
  }

  // Four-lane piece types of the given geometry.
  static std::string FourLaneType(s32 id, NiPoint3 angle, NiPoint3 length, NiPoint3 radius) {
    PieceSpec spec;
    spec.id = id;
    spec.lanes = 4;
    spec.angle = angle;
    spec.length = length;
    spec.radius = radius;
    return PieceScript(spec);
  }
  void ReadTrack(const std::string& text) { zmtest::ReadScript(text, manager); }
  // Pieces 1..n of the types, every lane linked into the same lane of the
  // next (the last into piece 1 when closed), rebuilt.
  void ReadChain(const std::vector<s32>& types, bool closed) {
    std::string text;
    const s32 n = static_cast<s32>(types.size());
    for (s32 i = 0; i < n; ++i) {
      text += "class CZMTrackPieceInstance{ id " + std::to_string(i + 1) + " trackpieceid " +
              std::to_string(types[std::size_t(i)]);
      const s32 next = i + 1 < n ? i + 2 : (closed ? 1 : 0);
      for (s32 lane = 0; next != 0 && lane < 4; ++lane) {
        text += " tracklaneto " + std::to_string(lane) + ", " + std::to_string(next) + ", " + std::to_string(lane);
      }
      text += " }\n";
    }
    ReadTrack(text);
    ASSERT_EQ(manager->Rebuild(0), 1);
  }
  static CZMTrackPieceInstance* Piece(s32 pieceId) {
    return static_cast<CZMTrackPieceInstance*>(
        CMAVOKelRegistrationManager::Get()->FindById(pieceId, CZMTrackPieceInstance::ms_classId, 0));
  }

  u32 savedWorldClass = 0;
  CMAVOGameWorld* world = nullptr;
  CZMTrackManager* manager = nullptr;
};

}  // namespace tracktest
