// The race's load and save pages over the program's message box and a fresh
// in-memory card: a stand-in pause menu page with "Save game" and "Load
// game" switching to the pages, the questions asked (their message keys, in
// order) with the card lines and page changes of the GUI trace, and the
// game status's own text.
#pragma once

#include <string>
#include <vector>

#include "engine/Gui/MAVOGUIText.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "game/LoadSave/ZMLoad.h"
#include "game/LoadSave/ZMSave.h"
#include "tests/game/FrontEnd/frontend_card_pages.h"

namespace inracecardtest {

// The questions and the card and page lines, as they happen.
inline std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}
inline void KeepLine(const char* line) {
  const std::string text = line;
  if (text.rfind("gui message box opened", 0) == 0) {
    auto* box = static_cast<CMAVOGUI*>(
        CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("message_box_general"), CMAVOGUI::ms_classId, 1));
    auto* message = box != nullptr ? static_cast<CMAVOGUIText*>(box->FindByName(CMAVOString("message_text"))) : nullptr;
    Lines().push_back(message != nullptr ? message->GetKey().c_str() : "?");
  } else if (text.rfind("gui card ", 0) == 0 || text.rfind("gui page shown", 0) == 0) {
    Lines().push_back(text);
  }
}

// The pages as the race GUI script holds them.
inline std::string PagesScript(const char* saveObject = R"(class ZMSave { name "InRaceSave" })") {
  return std::string(saveObject) + R"(
class ZMLoad { name "InRaceLoad" }
class CMAVOGUIRoot { name "race gui"
  class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
    class CMAVOGUIPage { name "Ingame menu" rectposition 200, 150, 240, 180
      class CMAVOGUIAutoText { name "Save game" id 7001 rectposition 10, 10, 100, 20 switch "save_page_main", "save_icon" }
      class CMAVOGUIAutoText { name "Load game" id 7002 rectposition 10, 40, 100, 20 switch "load_page_main", "load_icon" } }
    class CMAVOGUIPage { name "save_page_main" eventtarget "InRaceSave" rectposition 0, 0, 640, 480
      class CMAVOGUIAutoIcon { name "save_icon" id 7003 rectposition 10, 400, 100, 20 } }
    class CMAVOGUIPage { name "load_page_main" eventtarget "InRaceLoad" rectposition 0, 0, 640, 480
      class CMAVOGUIAutoIcon { name "load_icon" id 7004 rectposition 10, 400, 100, 20 } } } })";
}

// A status with an option changed and a best-lap record.
inline const char* const kPlayedStatus = R"(class CZMGameStatus { Laps 7
  class CZMDataList { name "BestLap" datalist { 6203, "Ann", 0, 4512 } } })";

class InRaceCardTest : public frontendtest::CardPagesTest {
 public:
  // The lines both pages' runs show alike.
  static constexpr const char* kMenuShown = "gui page shown \"Ingame menu\"";
  static constexpr const char* kSaveWritten = "gui card save \"details.kec\" status 0";
  static constexpr const char* kSaveRead = "gui card load \"details.kec\" status 0";
  static constexpr const char* kNoCardQ = "No memory card found. Please insert one.  Continue?";
  static constexpr const char* kFormatQ = "Card unformated.  Format now?";
  static constexpr const char* kFormatting = "Please wait - Formatting";

 protected:
  void SetUp() override {
    CardPagesTest::SetUp();
    Lines().clear();
    MAVOGetGUIHooks().trace = KeepLine;
  }

 public:
  void ReadPages(const std::string& script = PagesScript()) {
    Read(script);
    save = static_cast<ZMSave*>(ZMFirstInstance(ZMSave::ms_classId));
    load = static_cast<ZMLoad*>(ZMFirstInstance(ZMLoad::ms_classId));
    SwitchPage("Ingame menu", "Save game");
    Step(2);
    Lines().clear();
  }
  // A click on the menu's item, as the pause menu's switch takes it.
  void Choose(const char* item) { SendGUIEvent(Named(item), MAVO_GUI_CLICK); }
  // A back from an item of the page, as the back button sends it.
  void PageBack(const char* item) { SendGUIEvent(Named(item), MAVO_GUI_BACK); }
  // The lines since the last call.
  static std::vector<std::string> Seen() {
    std::vector<std::string> out = Lines();
    Lines().clear();
    return out;
  }
  // The lines since the last call but the page's own page-shown line.
  static std::vector<std::string> SeenOff(const char* page) {
    std::vector<std::string> out;
    for (const std::string& line : Seen()) {
      if (line != std::string("gui page shown \"") + page + "\"") out.push_back(line);
    }
    return out;
  }
  // The game status as a save holds it.
  static std::string StatusText() {
    CMAVOKelScriptWriter writer(nullptr, CZMGameStatus::Get(), 0, CMAVOKelScriptWriter::kOutputMemory);
    char* text = writer.GetText();
    std::string out = text != nullptr ? text : "";
    MAVOFree(text);
    return out;
  }

  ZMSave* save = nullptr;
  ZMLoad* load = nullptr;
};

}  // namespace inracecardtest
