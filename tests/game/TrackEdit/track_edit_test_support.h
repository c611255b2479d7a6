// Shared fixture of the track editor tests: the racing-model track fixture
// with world 1 and track manager 1, piece types with link groups, the edit
// plugin, a pad manager with the editor's named actions on pad 0, a double
// of the editor pages (mode, held flags, palette type, paddle lists,
// positions) and model files that give a node of the object's name.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "NiMain/NiNode.h"
#include "engine/Controller/MAVOPadManagerConsole.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/Game/mavokelgame.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/TrackEdit/BodgeTrackEditPlugin.h"
#include "game/TrackObject/CZMPickUp.h"
#include "platform/pad/PADHost.h"
#include "platform/pad/pad.h"
#include "tests/engine/Controller/pad_test_support.h"
#include "tests/game/TrackManager/track_test_support.h"
#include "tests/support/HooksGuard.h"

namespace edittest {

// What the pages answer and what they were asked.
class FakePage : public ZMTrackEditPage {
 public:
  bool IsTestDriving() override { return busy; }
  s32 GetEditMode() override { return mode; }
  bool IsModeHeld() override { return modeHeld; }
  bool IsViewDragHeld() override { return viewDrag; }
  s32 GetPaletteType() override { return palette; }
  void SetPaletteType(s32 typeId) override { paletteSet.push_back(typeId); }
  void RefreshWorld() override { ++refreshes; }
  void ClearPaddleListSizes() override { ++listClears; }
  void StepPaddleList(s32 list, s32 step) override { listSteps.emplace_back(list, step); }
  void DeletePaddleListEntry(s32 list) override { listDeletes.push_back(list); }
  void StepPaletteSelection(s32 step) override { paletteSteps.push_back(step); }
  f32 GetPosition() override { return position; }
  bool IsObjectAtPointer() override { return objectAtPointer; }
  bool IsHoldingObject() override { return holding; }
  void UpdateModeFromSelection() override { ++modeUpdates; }
  void DeleteAllPickUps() override { ++pickUpDeletes; }

  bool busy = false;
  s32 mode = 0;
  bool modeHeld = false;
  bool viewDrag = false;
  s32 palette = 0;
  f32 position = 0.4f;
  bool objectAtPointer = false;
  bool holding = false;
  s32 modeUpdates = 0;
  s32 pickUpDeletes = 0;
  std::vector<s32> paletteSet;
  s32 refreshes = 0;
  s32 listClears = 0;
  std::vector<std::pair<s32, s32>> listSteps;
  std::vector<s32> listDeletes;
  std::vector<s32> paletteSteps;
};

// The page objects are plain script objects; the doubles answer for them.
inline std::map<CMAVOKel*, FakePage*>& Pages() {
  static std::map<CMAVOKel*, FakePage*> pages;
  return pages;
}
inline void RegisterFakePages() {
  ZMRegisterTrackEditPageClass(CMAVOKelScript::ms_classId, [](CMAVOKel* object) -> ZMTrackEditPage* {
    const auto found = Pages().find(object);
    return found != Pages().end() ? found->second : nullptr;
  });
}

// A model file gives a node named after the object; the object "missing"
// (or a file named "missing") gives none.
inline NiRefPtr<NiAVObject> FakeModel(const char* fileName, const char* objectName) {
  const std::string object = objectName != nullptr ? objectName : "";
  if (object == "missing" || std::string(fileName) == "missing") return nullptr;
  NiNode* node = MAVO_NEW NiNode;
  node->SetName(object.c_str());
  return NiRefPtr<NiAVObject>(node);
}

// The pad buttons of the actions the tests press, all on pad 0.
struct ActionButton {
  const char* action;
  const char* input;
  u16 button;
};
inline const ActionButton kButtons[] = {
    {"Next piece", "pad_button_a", PAD_BUTTON_A},
    {"Place piece", "pad_button_b", PAD_BUTTON_B},
    {"Remove piece", "pad_button_x", PAD_BUTTON_X},
    {"Previous piece", "pad_button_y", PAD_BUTTON_Y},
    {"Move track left", "pad_button_lleft", PAD_BUTTON_LEFT},
    {"Move track right", "pad_button_lright", PAD_BUTTON_RIGHT},
    {"Move track forward", "pad_button_lup", PAD_BUTTON_UP},
    {"Move lane selection down", "pad_button_ldown", PAD_BUTTON_DOWN},
    {"Mode 1", "pad_button_lshoulder", PAD_TRIGGER_L},
    {"Track rotation", "pad_button_rshoulder", PAD_TRIGGER_R},
    {"Move track up", "pad_button_start", PAD_BUTTON_START},
    {"Insert piece", "pad_button_z", PAD_TRIGGER_Z},
};
inline u16 Button(const std::string& action) {
  for (const ActionButton& b : kButtons) {
    if (action == b.action) return b.button;
  }
  ADD_FAILURE() << "no button for " << action;
  return 0;
}

// A piece type of the fixture: straight unless it turns, its lanes naming
// the link groups.
struct EditType {
  s32 id;
  s32 lanes;
  f32 turn;     // radians about z
  s32 toGroup;  // 0: none
};
// Group 1: every fixture type; group 2: the two-lane straight and curve.
inline const char* const kAllTypes =
    "{ 2001, 2011, 2021, 4011, 3003, 3303, 3013, 3313, 3004, 3304, 3001, 2050, 2350, 1050, 1150, 3605, 3905 }";
inline const EditType kEditTypes[] = {
    {2001, 4, 0.0f, 1}, {2011, 2, 0.0f, 2}, {2021, 1, 0.0f, 1}, {4011, 2, 0.7853982f, 2}, {3003, 3, 0.0f, 1},
    {3303, 3, 0.0f, 1}, {3013, 2, 0.0f, 1}, {3313, 2, 0.0f, 1}, {3004, 4, 0.0f, 1},       {3304, 4, 0.0f, 1},
    {3001, 4, 0.0f, 1}, {2050, 2, 0.0f, 1}, {2350, 2, 0.0f, 1}, {1050, 2, 0.0f, 1},       {1150, 2, 0.0f, 1},
    {3605, 2, 0.0f, 1}, {3905, 2, 0.0f, 1},
};
inline s32 LaneCountOf(s32 typeId) {
  for (const EditType& t : kEditTypes) {
    if (t.id == typeId) return t.lanes;
  }
  return 0;
}

class EditTest : public tracktest::TrackWorldTest {
 public:
  using TrackWorldTest::Piece;

 protected:
  void SetUp() override {
    TrackWorldTest::SetUp();
    RegisterFakePages();
    world->id = 1;
    manager->id = 1;
    gameHooks.emplace(MAVOGetKelGameHooks());
    MAVOGetKelGameHooks().nifClone = FakeModel;
    HostPadResetForTest();
    HostPadSetSource(&pads);
    pads.Connect(0);
    while (CAMAVOPadManager* old = CAMAVOPadManager::Find()) delete old;
    padManager = static_cast<CAMAVOPadManager*>(CMAVOPadManagerConsole::Create(tracktest::Root()));
    groups = CMAVOKelScript::Create(top);
    std::string mappers = "class CMAVOVirtualControllerMappingGroup{ id 1\n";
    for (const ActionButton& b : kButtons) {
      mappers += std::string("  class CMAVOPadMapper{ name \"") + b.action + "\" device pad padnumber 1 digital " +
                 b.input + " }\n";
    }
    mappers += "}\n";
    CMAVOCacheKelScriptCreator reader(mappers.c_str(), groups, CMAVOTokenCache::kSourceText, 1000, 1);
    std::string types = tracktest::LinkListScript(1, kAllTypes) + tracktest::LinkListScript(2, "{ 4011, 2011 }");
    for (const EditType& t : kEditTypes) {
      tracktest::PieceSpec spec;
      spec.id = t.id;
      spec.lanes = t.lanes;
      if (t.turn != 0.0f) {
        spec.angle = NiPoint3(0.0f, 0.0f, t.turn);
        spec.length = NiPoint3(0.0f, 0.0f, 0.0f);
        spec.radius = NiPoint3(0.0f, 0.0f, 24.0f);
      }
      for (s32 lane = 0; lane < t.lanes; ++lane) {
        spec.lines += "linkgroupid " + std::to_string(lane) + ", " + std::to_string(t.toGroup) + " fromlinkgroupid " +
                      std::to_string(lane) + ", 1 ";
      }
      types += tracktest::PieceScript(spec);
    }
    Read(types);
    SetClock(0.0f);
  }
  void TearDown() override {
    Pages().clear();
    delete plugin;
    plugin = nullptr;
    TrackWorldTest::TearDown();
    delete padManager;
    HostPadResetForTest();
    gameHooks.reset();
    SetClock(0.0f);
  }

 public:
  static void SetClock(f32 seconds) { CMAVONDLInterface::Get()->frameStartTime = seconds; }

  // Pieces 1..n of the types; each lane that both neighbours have leads into
  // the same lane of the next (the last into piece 1 when closed); rebuilt.
  void Chain(const std::vector<s32>& types, bool closed) {
    std::string text;
    const s32 n = s32(types.size());
    for (s32 i = 0; i < n; ++i) {
      const s32 next = i + 1 < n ? i + 1 : (closed ? 0 : -1);
      text += "class CZMTrackPieceInstance{ id " + std::to_string(i + 1) + " trackpieceid " +
              std::to_string(types[std::size_t(i)]);
      const s32 lanes =
          next < 0 ? 0 : std::min(LaneCountOf(types[std::size_t(i)]), LaneCountOf(types[std::size_t(next)]));
      for (s32 lane = 0; lane < lanes; ++lane) {
        text += " tracklaneto " + std::to_string(lane) + ", " + std::to_string(next + 1) + ", " + std::to_string(lane);
      }
      text += " }\n";
    }
    ReadTrack(text);
    ASSERT_EQ(manager->Rebuild(0), 1);
  }

  // The plugin, with the piece editor double when asked.
  BodgeTrackEditPlugin* MakePlugin(bool withPieceEditor = true) {
    plugin = static_cast<BodgeTrackEditPlugin*>(BodgeTrackEditPlugin::Create(top));
    plugin->name = CMAVOString("Bodge Track Editor");
    if (withPieceEditor) AddPage("Track Piece Editor", &pieceEditor);
    plugin->FindPages();
    return plugin;
  }
  // A page object of that name (in place of any before it).
  CMAVOKel* AddPage(const char* name, FakePage* page) {
    while (CMAVOKel* old = CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(name), CMAVOKel::ms_classId, 1)) {
      Pages().erase(old);
      delete old;
    }
    CMAVOKel* object = CMAVOKelScript::Create(top);
    object->name = CMAVOString(name);
    Pages()[object] = page;
    if (plugin != nullptr) plugin->FindPages();
    return object;
  }

  // One frame: the pads sampled, the editing step, then piece 1's node
  // brought up to date as the world's render stage does.
  void Frame(u16 buttons) {
    pads.Connect(0, buttons);
    padManager->RunStage1(MAVO_ALLSTAGES, 0);
    groups->RunStage1(MAVO_ALLSTAGES, 0);
    plugin->PreStage1(0);
    if (CZMTrackPieceInstance* first = Piece(1); first != nullptr && first->GetNode() != nullptr) {
      first->GetNode()->Update(0.0f, true);
    }
    ++CMAVONDLInterface::Get()->frameCounter;
  }

  static s32 CountObjects() {
    s32 count = 0;
    CMAVOKelInstanceIterator it(CZMPickUp::ms_classId, 1);
    while (it.Next() != nullptr) ++count;
    return count;
  }
  static CZMPickUp* ObjectWithId(s32 id) {
    return static_cast<CZMPickUp*>(CMAVOKelRegistrationManager::Get()->FindById(id, CZMPickUp::ms_classId, 1));
  }

  padtest::TestPads pads;
  CAMAVOPadManager* padManager = nullptr;
  CMAVOKel* groups = nullptr;
  BodgeTrackEditPlugin* plugin = nullptr;
  FakePage pieceEditor;
  std::optional<zmtest::HooksGuard<MAVOKelGameHooks>> gameHooks;
};

}  // namespace edittest
