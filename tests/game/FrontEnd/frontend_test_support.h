// Shared fixture of the front-end and HUD tests: the program's classes up to
// the front end (with the racing model and the cameras, which the HUD
// reads), the HUD, the pick-ups and the game's sounds, and a test page
// handler registered once, the start-up's built-in skin images and fonts
// loaded once, a 640 x 480 display
// with a fixed frame time, and per test a holder object under the program's
// root (deleted with everything made under it), a counting GUI-sound hook
// and script reading.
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
#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIHooks.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Gui/MAVOGUIRegistration.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/ResManager/MAVOResourceInstanceFont.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/ResManager/MAVOResourceRegistration.h"
#include "engine/Sound/MAVOSoundRegistration.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOGeneralDispatcher.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/Camera/ZMCameraRegistration.h"
#include "game/FrontEnd/ZMFrontEndRegistration.h"
#include "game/FrontEnd/ZMPageHandler.h"
#include "game/HUD/ZMGUIRootHUD.h"
#include "game/TrackManager/ZMRacingRegistration.h"
#include "game/VellHUD/ZMHUDRegistration.h"
#include "game/VellHUD/ZarminResults.h"
#include "game/core/ZMContextStartUp.h"
#include "game/core/ZMRaceFlowRegistration.h"
#include "game/core/ZMStartUpData.h"
#include "tests/support/HooksGuard.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace frontendtest {

// What the test handlers did, in order.
inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// A page handler whose slide-in and slide-out each slide the item named
// "<handler>_item" for 0.5 s (in: from 50 pixels to the left onto its place,
// fading in; out: fading out, tagged; with `second` set the slide-out also
// fades "<handler>_extra", untagged), and which counts its frames (running
// ms_onFrame in each).
class CTestPageHandler : public CZMPageHandler {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent) {
    return MAVO_NEW CTestPageHandler(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
  }
  static void InitScript(CMAVOKelRegistration* r) { MAVOKelScriptInitClass(r, CZMPageHandler::ms_classId, nullptr); }
  CTestPageHandler(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CZMPageHandler(parent, r) {}

  int PreStage1(u32) override {
    ++frames;
    if (ms_onFrame != nullptr) ms_onFrame(this);
    return 0;
  }
  // Runs in every counted frame of every test handler when set.
  static inline void (*ms_onFrame)(CTestPageHandler* handler) = nullptr;
  void SlideIn() override {
    Log().push_back(std::string(name.c_str()) + " in");
    if (CMAVOGUITransition* t = Slide(Own("_item"), -3)) {
      t->fromRectPosition.x -= 50.0f;
      t->fromAlpha = 0.0f;
      t->toAlpha = 1.0f;
    }
  }
  void SlideOut(s32 tag) override {
    Log().push_back(std::string(name.c_str()) + " out " + std::to_string(tag));
    Slide(Own("_item"), tag);
    if (second) Slide(Own("_extra"), 0);
  }

  std::string Own(const char* suffix) const { return std::string(name.c_str()) + suffix; }
  CMAVOGUITransition* Slide(const std::string& item, s32 tag) {
    CMAVOGUITransition* t = SlideObject(item.c_str());
    if (t == nullptr) return nullptr;
    t->toAlpha = 0.0f;
    t->duration = 0.5f;
    t->tag = tag;
    return t;
  }

  int frames = 0;
  bool second = false;
};

// A race GUI root that notes the numbers of the general events it gets
// (the car's lap event reaches the root of the car's id) and, when asked,
// deletes the items of the clicks it gets.
class CTestHUDRoot : public CZMGUIRootHUD {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent) {
    return MAVO_NEW CTestHUDRoot(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
  }
  static void InitScript(CMAVOKelRegistration* r) { MAVOKelScriptInitClass(r, CZMGUIRootHUD::ms_classId, nullptr); }
  CTestHUDRoot(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : CZMGUIRootHUD(parent, r) {}
  int OnEvent(CAMAVOEvent* event) override {
    if (event != nullptr && event->typeId == CMAVOGeneralEvent::TypeId()) {
      generalEvents.push_back(static_cast<CMAVOGeneralEvent*>(event)->eventNumber);
    }
    if (deleteClicked && event != nullptr && event->typeId == CMAVOGUIEvent::GetType()) {
      auto* gui = static_cast<CMAVOGUIEvent*>(event);
      if (gui->code == MAVO_GUI_CLICK) {
        delete gui->item;
        return 0;
      }
    }
    return CZMGUIRootHUD::OnEvent(event);
  }
  std::vector<s32> generalEvents;
  // Set: deletes the item of every click it gets (as an event target).
  bool deleteClicked = false;
};

// A results page that only notes the race modes' reports: "special 1"
// (won), "special 0" (lost), "free-for-all" (the table started). Places
// are assigned by the real page.
class CTestResults : public ZarminResults {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent) {
    return MAVO_NEW CTestResults(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
  }
  static void InitScript(CMAVOKelRegistration* r) { MAVOKelScriptInitClass(r, ZarminResults::ms_classId, nullptr); }
  CTestResults(CMAVOKelChildList* parent, CMAVOKelRegistration* r) : ZarminResults(parent, r) { enablestage = 0; }
  int ShowSpecialRaceEnd(int won) override {
    calls.push_back(won != 0 ? "special 1" : "special 0");
    return 0;
  }
  int UpdateFreeForAllResults() override {
    calls.push_back("free-for-all");
    return 0;
  }
  std::vector<std::string> calls;
};

inline CMAVOKel* Root() {
  return zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Pads, ZMSubsystem::Gui, ZMSubsystem::Objects,
                         ZMSubsystem::Scene, ZMSubsystem::Geometry, ZMSubsystem::Storage, ZMSubsystem::Resources,
                         ZMSubsystem::Game, ZMSubsystem::Racing, ZMSubsystem::RaceFlow, ZMSubsystem::Cameras,
                         ZMSubsystem::Sound, ZMSubsystem::FrontEnd, ZMSubsystem::Particles, ZMSubsystem::OptionPages,
                         ZMSubsystem::PickUps, ZMSubsystem::HUD, ZMSubsystem::GameSounds, ZMSubsystem::InRaceGUI,
                         ZMSubsystem::CardPages, ZMSubsystem::InRaceCardPages, ZMSubsystem::DeveloperPlugins,
                         ZMSubsystem::Charges, ZMSubsystem::RaceModes, ZMSubsystem::ControllerChecker>(
      [] {
        zmtest::RegisterTestClass<CTestPageHandler>("CTestPageHandler");
        zmtest::RegisterTestClass<CTestHUDRoot>("CTestHUDRoot");
        zmtest::RegisterTestClass<CTestResults>("CTestResults");
      },
      [] {
        if (CMAVOResourceManager::Get() == nullptr) CMAVOResourceManager::Create(CMAVOKelSystem::Get()->root);
        // The skin images and fonts the start-up compiles into the program, in
        // the resource manager before any script names them.
        CMAVOResourceManager* manager = CMAVOResourceManager::Get();
        for (u32 i = 0; i < kZMBuiltInImageCount; ++i) {
          CZMContextStartUp::RegisterBuiltInImage(kZMBuiltInImages[i], kZMBuiltInImageNames[i], manager, nullptr);
        }
        for (u32 i = 0; i < kZMBuiltInFontCount; ++i) {
          auto* font = static_cast<CMAVOResourceInstanceFont*>(
              CMAVOKelSystem::Get()->CreateObject(CMAVOResourceInstanceFont::ms_classId, manager));
          font->LoadFromFile(kZMBuiltInFonts[i].bytes, kZMBuiltInFonts[i].size, kZMBuiltInFontNames[i]);
        }
      });
}

// Deletes the shared message box's root, with the box, wherever it is.
inline void DeleteMessageBoxRoot() {
  delete CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("message box gui"), CMAVOGUIRoot::ms_classId, 1);
}

// The name entry's page "trackname" under a GUI root of that class: the
// name box with its text and the key row with its slab (holding an old
// key), driven by "tracknameslider".
inline std::string NameEntryPage(const char* rootClass) {
  return std::string("class ") + rootClass + R"( { name "entry root" rectposition 0, 0, 640, 480
  class CMAVOGUIPage { name "trackname" eventtarget "tracknameentry" rectposition 0, 0, 640, 480
    class CMAVOGUIAutoIcon { name "message_box_loadtrackname" rectposition 120, 120, 400, 60
      class CMAVOGUIText { name "load_track_text" rectposition 16, 16, 1, 1 font "data\gui\font\femblem" } }
    class CMAVOGUIAutoIcon { name "name_entry" eventtarget "tracknameslider" rectposition 40, 240, 560, 60
      class CMAVOGUI { name "slider_slab" rectposition 0, 0, 1, 60
        class CMAVOGUIAutoText { name "old key" id 8800 } } } } }
class CMAVOISlider { name "tracknameslider" settings 0, 48, 0.25, 0 }
)";
}

inline int& ClickSounds() {
  static int n = 0;
  return n;
}
inline int& HoverSounds() {
  static int n = 0;
  return n;
}
inline void CountSound(MAVOGUISoundKind kind) { ++(kind == MAVO_GUI_SOUND_CLICK ? ClickSounds() : HoverSounds()); }

class FrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root();
    Log().clear();
    ClickSounds() = 0;
    HoverSounds() = 0;
    guiHooks.emplace(MAVOGetGUIHooks());
    MAVOGetGUIHooks().sound = CountSound;
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    display->width = 640;
    display->height = 480;
    display->frameTime = 0.1f;
    display->frameRate = 60.0f;
    holder = CMAVOKelScript::Create(Root());
    holder->name = CMAVOString("holder");
  }
  void TearDown() override {
    guiHooks.reset();
    delete holder;
    CMAVONDLInterface::Get()->frameTime = 0.0f;
  }

  void Read(const std::string& text, CMAVOKel* current = nullptr) {
    zmtest::ReadScript(text, current != nullptr ? current : holder);
  }
  // A fresh holder (the old one deleted with everything made under it)
  // with the script read under it.
  void ReadFresh(const std::string& text) {
    delete holder;
    holder = CMAVOKelScript::Create(Root());
    holder->name = CMAVOString("holder");
    Read(text);
  }
  template <class T = CMAVOGUI>
  T* Named(const char* objectName) {
    return static_cast<T*>(holder->FindByName(CMAVOString(objectName)));
  }
  // The page switch "sw" shows the page with the item focused; the name of
  // the page it shows.
  void SwitchPage(const char* page, const char* item) {
    const CMAVOString pageName(page), itemName(item);
    Named<CMAVOGUIPageSwitch>("sw")->SwitchTo(&pageName, &itemName);
  }
  std::string CurrentPageName() {
    CMAVOGUI* page = Named<CMAVOGUIPageSwitch>("sw")->GetCurrentPage();
    return page != nullptr ? page->name.c_str() : "-";
  }
  // A GUI event from the item upwards, as the root sends it.
  void SendGUIEvent(CMAVOGUI* item, s32 code, s32 parameter = 0) {
    CMAVOGUIEvent event(item, code);
    event.parameter = parameter;
    CMAVOGUI::SendEvent(item, item, &event);
  }
  // The texts (first children) of the buttons under the list's
  // "slider_slab", in order, and the one with that id (or null).
  std::vector<CMAVOGUIAutoText*> Texts(const char* list) {
    std::vector<CMAVOGUIAutoText*> out;
    CMAVOKel* slab = Named(list)->FindByName(CMAVOString("slider_slab"));
    for (CMAVOKel* b = slab->Next(nullptr); b != nullptr; b = slab->Next(b)) {
      out.push_back(static_cast<CMAVOGUIAutoText*>(b->Next(nullptr)));
    }
    return out;
  }
  CMAVOGUIAutoText* TextWithId(const char* list, s32 id) {
    for (CMAVOGUIAutoText* t : Texts(list)) {
      if (t->id == id) return t;
    }
    return nullptr;
  }
  // One update stage of everything under the holder.
  void Frame() { holder->RunStage1(MAVO_ALLSTAGES, 0); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }

  CMAVOKel* holder = nullptr;
  std::optional<zmtest::HooksGuard<MAVOGUIHooks>> guiHooks;
};

}  // namespace frontendtest
