// Shared fixture of the race GUI root's tests: the HUD fixture's race
// context, a race GUI root "Zarmin HUD Root" (id 1) under it with the pause
// menu's page switch (the menu, the restart and the quit questions), the
// shared message box's script, and the pad mappers "mouseclick1" (the GUI's
// A) and "pause1".
#pragma once

#include <string>

#include "engine/Controller/MAVOPadEvent.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "game/HUD/ZMGUIRootHUD.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/VellHUD/ZMFadeEffect.h"
#include "game/core/ZMStartUpData.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "tests/game/VellHUD/hud_test_support.h"

namespace guiroottest {

// The menu's pages: a panel with "Resume", the icon "restartButton" holding
// "restart", and "ToQuit"; the two questions with their yes and no.
inline std::string MenuPages() {
  auto entry = [](const char* name, int y, const char* label, const char* extra) {
    return std::string("      class CMAVOGUIAutoText { name \"") + name + "\" rectposition 48, " + std::to_string(y) +
           ", 1, 1 font \"data\\gui\\font\\femblem\" normal 4, 1.0, 1.0, 1.0, 1.0 hover 4, 1.0, 0.9, 0.1, 1.0 text \"" +
           label + "\" " + extra + " }\n";
  };
  auto question = [&](const char* page, int id, const char* yes, const char* no) {
    return std::string("    class CMAVOGUIPage { name \"") + page + "\" id " + std::to_string(id) +
           " rectposition 200, 150, 240, 180 colour 4, 0.0, 0.0, 0.0, 0.0\n"
           "      class CMAVOGUIAutoIcon { name \"" +
           page + "_panel\" rectposition 0, 0, 240, 180 colour 4, 0.10, 0.12, 0.30, 0.9 flag ignore_collision }\n" +
           entry(yes, 40, "Yes", "") + entry(no, 100, "No", "") + "    }\n";
  };
  return std::string(R"(  class CMAVOGUIPageSwitch { name "InGameSwitch" rectposition 0, 0, 640, 480 visible 0
                              colour 4, 0.0, 0.0, 0.0, 0.0
    class CMAVOGUIPage { name "Ingame menu" rectposition 200, 150, 240, 180 colour 4, 0.0, 0.0, 0.0, 0.0
      class CMAVOGUIAutoIcon { name "menu_panel" rectposition 0, 0, 240, 180 colour 4, 0.10, 0.12, 0.30, 0.9
                               flag ignore_collision }
)") + entry("Resume", 30, "Resume", "") +
         R"(      class CMAVOGUIAutoIcon { name "restartButton" rectposition 40, 70, 160, 32 colour 4, 0.0, 0.0, 0.0, 0.0
                               switch "restartyn", "restartn"
        class CMAVOGUIAutoText { name "restart" rectposition 8, 4, 1, 1 font "data\gui\font\femblem"
                                 normal 4, 1.0, 1.0, 1.0, 1.0 text "Restart" flag ignore_collision } }
)" + entry("ToQuit", 120, "Quit", "switch \"quityn\", \"quitn\"") +
         "    }\n" + question("restartyn", CZMGUIRootHUD::kRestartQuestionPageId, "restarty", "restartn") +
         question("quityn", CZMGUIRootHUD::kQuitQuestionPageId, "quity", "quitn") + "  }\n";
}

// The race GUI root of that class with the menu pages; more items may go
// in front of the menu.
inline std::string RaceGuiWithMenu(const char* rootClass = "CZMGUIRootHUD", const std::string& before = "") {
  return std::string("class ") + rootClass + " { name \"Zarmin HUD Root\" id 1 clear 0 rectposition 0, 0, 640, 480\n" +
         before + MenuPages() + "}\n";
}

class GUIRootTest : public hudtest::HUDTest {
 protected:
  void SetUp() override {
    HUDTest::SetUp();
    OSInit();
    CMAVONDLInterface::Get()->paused = 0;
    ResetFader();
  }
  void TearDown() override {
    CloseMessageBox();
    frontendtest::DeleteMessageBoxRoot();
    ResetFader();
    CMAVONDLInterface::Get()->paused = 0;
    HUDTest::TearDown();
  }
  static void ResetFader() {
    CZMFadeEffect* fader = CZMFadeEffect::Get();
    fader->duration = 0.0f;
    fader->PreStage1(0);
  }
  // The message box's root and script, as the start-up makes them.
  void ReadMessageBox() {
    Read(R"(class CMAVOGUIRoot { name "message box gui" clear 0 })");
    Read(kZMMessageBoxScript);
  }
  // The race GUI read under the race context (where the message box opens).
  CZMGUIRootHUD* MakeRoot(const std::string& script = RaceGuiWithMenu()) {
    Read(script, race);
    return static_cast<CZMGUIRootHUD*>(race->FindByName(CMAVOString("Zarmin HUD Root")));
  }
  CMAVOPadMapper* MakeMapper(const char* mapperName) {
    auto* mapper =
        static_cast<CMAVOPadMapper*>(CMAVOKelSystem::Get()->CreateObject(CMAVOPadMapper::ms_classId, holder));
    mapper->name = CMAVOString(mapperName);
    mapper->id = static_cast<s32>(MAVO_GUI_LEFT_B);
    return mapper;
  }
  // One pad event of the mapper with that edge, as its dispatcher sends it.
  static int Press(CMAVOGUIRoot* root, CMAVOPadMapper* mapper, u32 edge) {
    CMAVOPadEvent event;
    event.source = MAVO_PAD_SOURCE_MAPPING;
    event.edge = edge;
    event.mapper = mapper;
    event.inputClass = edge == MAVO_PAD_EDGE_NONE ? MAVO_PAD_INPUT_ANALOGUE : MAVO_PAD_INPUT_BUTTON;
    return root->OnEvent(&event);
  }
  // An update of the root in the held phase (the first one hides the
  // menu), then the race paused from it and the update that shows the menu.
  void Pause(CZMGUIRootHUD* root, u32 held) {
    race->phase = held;
    root->PreStage1(held);
    race->savedPhase = held;
    race->phase = CZMContextGame::StatePaused();
    CMAVONDLInterface::Get()->paused = 1;
    root->PreStage1(race->phase);
  }
  // A click on the named item of the root, delivered from the item upwards.
  void Click(CZMGUIRootHUD* root, const char* itemName) {
    auto* item = static_cast<CMAVOGUI*>(root->FindByName(CMAVOString(itemName)));
    ASSERT_NE(item, nullptr) << itemName;
    SendGUIEvent(item, MAVO_GUI_CLICK, 1);
  }
  static CMAVOGUI* Item(CMAVOKel* under, const char* itemName) {
    return static_cast<CMAVOGUI*>(under->FindByName(CMAVOString(itemName)));
  }
  static std::string Str(const CMAVOString& s) { return s.c_str() != nullptr ? s.c_str() : ""; }
};

}  // namespace guiroottest
