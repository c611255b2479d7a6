// Shared fixture of the HUD tests: a fixture race GUI (the seven layouts,
// each with the elements the HUD drives, the overlay icon "camsplitter" and
// "player3pan"), a game status with a best-lap record, a race context with
// its race definition, and a car followed by a camera manager under which
// the HUD is made. Frames run at 60 a second.
#pragma once

#include <string>

#include "engine/Gui/MAVOGUIText.h"
#include "game/Camera/CZMPluginCameraManager.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/VellHUD/ZMCamSplitter.h"
#include "game/VellHUD/ZMFLashingMessage.h"
#include "game/VellHUD/ZMPodiumPage.h"
#include "game/VellHUD/ZarminHUD.h"
#include "game/cars/czmplugincarpcont.h"
#include "game/cars/zmcar.h"
#include "game/core/ZMGameStatus.h"
#include "tests/game/FrontEnd/frontend_test_support.h"
#include "tests/support/HooksGuard.h"

namespace hudtest {

// The elements of one layout.
inline std::string Elements() {
  std::string text = R"(
    class CMAVOGUIAutoIcon { name "hud_new" rectposition 4, 4, 132, 40 }
    class CMAVOGUIText { name "speed_value" }
    class CMAVOGUIText { name "CurrentLapTime" }
    class CMAVOGUIText { name "BestLapTime" }
    class CMAVOGUIText { name "lap_indicator" }
    class CMAVOGUIText { name "position_indicator" }
    class CMAVOGUIText { name "PowerUpText" }
    class CMAVOGUIAutoIcon { name "lanelockwarn_icon" class CMAVOGUIText { name "lanelocktime" } }
    class CMAVOGUIText { name "finallap_text" }
    class CMAVOGUIText { name "num_lives" }
    class CMAVOGUIText { name "playerName" }
    class CMAVOGUIAutoIcon { name "records" }
    class CMAVOGUIAutoIcon { name "position" }
    class CMAVOGUIAutoIcon { name "speedo_disc"
      class CMAVOGUIAutoIcon { name "barge1_top" }
      class CMAVOGUIAutoIcon { name "barge2_top" }
      class CMAVOGUIAutoIcon { name "barge3_top" } }
)";
  for (int n = 1; n <= 7; ++n) {
    text += "    class CMAVOGUIAutoIcon { name \"powerup" + std::to_string(n) + "_icon\" rectposition 0, 0, 64, 64 }\n";
  }
  return text;
}

inline std::string RaceGui(bool withSplitter = true) {
  std::string text = "class CMAVOGUIRoot { name \"Zarmin HUD Root\" clear 0\n";
  for (const char* layout : {"hud#1", "hud#12", "hud#2", "hud#14", "hud#24", "hud#3", "hud#4"}) {
    text += std::string("  class CMAVOGUI { name \"") + layout +
            "\" alignarea align_percent_left | align_percent_right | align_percent_top | align_percent_bottom\n" +
            Elements() + "  }\n";
  }
  if (withSplitter) {
    text += R"(
  class CMAVOGUIAutoIcon { name "camsplitter" rectposition 0, 0, 640, 480
    class CMAVOGUIAutoIcon { name "widescreentop" rectposition 0, 0, 640, 0 }
    class CMAVOGUIAutoIcon { name "widescreenbot" alignarea align_bottom rectposition 0, 0, 640, 0 }
    class CMAVOGUIAutoIcon { name "splitter2" rectposition 318, 0, 4, 480 }
    class CMAVOGUIAutoIcon { name "splitter4" rectposition 0, 238, 640, 4 }
    class CMAVOGUIText { name "Start" }
    class CMAVOGUIText { name "Laps" } }
)";
  }
  text += "  class CMAVOGUIAutoIcon { name \"player3pan\" }\n}\n";
  return text;
}

// The results page's GUI: a 640 x 480 race GUI root with the layouts the
// page hides ("hud#1".."hud#3") and the results panel, parked below the
// screen, with its title and six row items of four column icons and three
// texts each.
inline std::string ResultsGui() {
  std::string text = R"(class CMAVOGUIRoot { name "Zarmin HUD Root" clear 0 rectposition 0, 0, 640, 480
  class CMAVOGUI { name "hud#1" } class CMAVOGUI { name "hud#2" } class CMAVOGUI { name "hud#3" }
  class CMAVOGUIAutoIcon { name "results" rectposition 24, 480, 592, 432 visible 0
    class CMAVOGUIText { name "raceresults_text" rectposition 0, 8, 1, 1 font "data\gui\font\femblem" }
)";
  for (int n = 1; n <= 6; ++n) {
    text += "    class CMAVOGUI { name \"handle" + std::to_string(n) + "\" rectposition 16, " + std::to_string(40 * n) +
            R"(, 560, 40
      class CMAVOGUIAutoIcon { name "position_icon" rectposition 0, 0, 10, 32 colour 4, 1, 0, 0, 1 }
      class CMAVOGUIAutoIcon { name "carname_icon" rectposition 40, 0, 100, 32 colour 4, 0, 0, 0, 1
        class CMAVOGUIText { name "carname_text" rectposition 4, 8, 1, 1 font "data\gui\font\femblem" } }
      class CMAVOGUIAutoIcon { name "time_icon" rectposition 304, 0, 120, 32 colour 4, 0, 0, 0, 1
        class CMAVOGUIText { name "time_text" rectposition 4, 8, 1, 1 font "data\gui\font\femblem" } }
      class CMAVOGUIAutoIcon { name "points_icon" rectposition 432, 0, 100, 32 colour 4, 0, 0, 0, 1 }
      class CMAVOGUIText { name "points_text" rectposition 436, 8, 1, 1 font "data\gui\font\femblem" } }
)";
  }
  return text + "  }\n}\n";
}

// The free-for-all table under its own 640 x 480 root: the panel
// "ffaresults" (hidden) with the row labels, the column headers, a count
// text per player and place ("p<player><f|s|t|fth>") and the prompt.
inline std::string FreeForAllGui() {
  std::string text = R"(class CMAVOGUIRoot { name "ffa gui" clear 0 rectposition 0, 0, 640, 480
  class CMAVOGUIAutoIcon { name "ffaresults" rectposition 80, 60, 480, 360 colour 4, 0, 0, 0.4, 1 visible 0
)";
  const char* const suffixes[4] = {"f", "s", "t", "fth"};
  const char* const headers[4] = {"first", "second", "third", "fourth"};
  for (int place = 0; place < 4; ++place) {
    text += std::string("    class CMAVOGUIText { name \"") + headers[place] + "\" rectposition " +
            std::to_string(120 + 88 * place) + R"(, 16, 1, 1 font "data\gui\font\femblem" normal 1, 1, 1, 1 text ")" +
            headers[place] + "\" }\n";
  }
  for (int player = 1; player <= 4; ++player) {
    const std::string y = std::to_string(40 + 56 * player);
    text += "    class CMAVOGUIText { name \"P" + std::to_string(player) + "\" rectposition 16, " + y +
            R"(, 1, 1 font "data\gui\font\femblem" normal 1, 1, 1, 1 text "P)" + std::to_string(player) + "\" }\n";
    for (int place = 0; place < 4; ++place) {
      text += "    class CMAVOGUIText { name \"p" + std::to_string(player) + suffixes[place] + "\" rectposition " +
              std::to_string(120 + 88 * place) + ", " + y +
              R"(, 1, 1 font "data\gui\font\femblem" normal 1, 1, 1, 1 })" + "\n";
    }
  }
  text += R"(    class CMAVOGUIAutoIcon { name "FFAContinue" rectposition 200, 320, 80, 24 colour 4, 1, 1, 0, 1 }
  }
}
)";
  return text;
}

// The congratulations page under its own 640 x 480 root: the texts, the
// four prize icons each with its lock overlay, the prompt, and the HUD's
// "hud_new" that the page hides.
inline std::string CongratulationsGui() {
  std::string text = R"(class CMAVOGUIRoot { name "congrats gui" clear 0 rectposition 0, 0, 640, 480
  class CMAVOGUIAutoIcon { name "hud_new" rectposition 4, 4, 132, 40 }
  class CMAVOGUIAutoIcon { name "congrats" rectposition 0, 0, 640, 480 colour 4, 0, 0.2, 0, 1 visible 0
    class CMAVOGUIText { name "Congratulations" rectposition 180, 16, 1, 1 font "data\gui\font\femblem" normal 1, 1, 1, 1 text "Congratulations" }
)";
  int y = 64;
  for (const char* item : {"CurrentChamp", "RoomsWon", "SpecialWon", "ChampsWon", "WonCars"}) {
    text += std::string("    class CMAVOGUIText { name \"") + item + "\" rectposition 40, " + std::to_string(y) +
            R"(, 1, 1 font "data\gui\font\femblem" normal 1, 1, 1, 1 text ")" + item + "\" }\n";
    y += 32;
  }
  for (int n = 1; n <= 4; ++n) {
    text += "    class CMAVOGUIAutoIcon { name \"won" + std::to_string(n) +
            R"(" alignarea align_percent_width rectposition 0, 240, 96, 64 colour 4, 1, 1, 1, 1
      class CMAVOGUIAutoIcon { name "lock" rectposition 32, 16, 32, 32 colour 4, 1, 0, 0, 1 } }
)";
  }
  text += R"(    class CMAVOGUIAutoIcon { name "CongratsContinue" rectposition 240, 340, 80, 24 colour 4, 1, 1, 0, 1 }
  }
}
)";
  return text;
}

// A game status with the record of voltage 6, level 2, race 5 at 45.50 s
// (and a record without its time under 6206), and the best-lap tables of
// the results page's records: four lines under 3101, two under 3102 with
// 3103's four right after them, and 6203's.
inline const char* const kStatus = R"(
class CZMGameStatus {
  class CZMDataList { name "BestLap" datalist { 6205, "Ann", 0, 4550  6206, "Bob"
    3101, "Ada", 0, 2345  0, "Bram", 0, 2410  0, "Cleo", 0, 2533  0, "Dex", 0, 2698
    3102, "Cleo", 0, 3120  0, "Ada", 0, 3275
    3103, "Eve", 0, 3300  0, "Fay", 0, 3400  0, "Gus", 0, 3500  0, "Hal", 0, 3600
    6203, "Ivy", 0, 7000  0, "Jo", 0, 7100  0, "Kit", 0, 7200  0, "Lu", 0, 7300 } } }
)";

// While alive the podium page's class is unknown: the case runs as a
// program that registers no podium page does.
class PodiumPageUnregistered {
 public:
  PodiumPageUnregistered() : m_classId(CZMPodiumPage::ms_classId) { CZMPodiumPage::ms_classId = 0; }
  ~PodiumPageUnregistered() { CZMPodiumPage::ms_classId = m_classId; }
  PodiumPageUnregistered(const PodiumPageUnregistered&) = delete;
  PodiumPageUnregistered& operator=(const PodiumPageUnregistered&) = delete;

 private:
  u32 m_classId;
};

class HUDTest : public frontendtest::FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    CMAVONDLInterface::Get()->frameTime = 1.0f / 60.0f;
    Read(kStatus);
    status = CZMGameStatus::Get();
    status->voltage = 6;
    status->frontEndSetupBytes[1] = 1;
    status->speedFactor = 1.0f;
    status->currentSpecialRace = 0;
    race = static_cast<CZMContextGame*>(CMAVOKelSystem::Get()->CreateObject(CZMContextGame::ms_classId, holder));
    race->raceDefinition = static_cast<CZMGameDef*>(CMAVOKelSystem::Get()->CreateObject(CZMGameDef::ms_classId, race));
    race->raceDefinition->SetLaps(3);
    race->raceDefinition->SetRaceType(ZM_RACETYPE_ARCADE);
    race->championshipId = 2;
    race->raceNumber = 5;
    race->phase = CZMContextGame::StateRacing();
    car = MakeCar(7, 1);
  }
  void TearDown() override {
    delete holder;
    holder = nullptr;
    FrontEndTest::TearDown();
  }

  // The fixture made again from nothing.
  void Restart() {
    delete holder;
    holder = nullptr;
    guiRead = false;
    SetUp();
  }
  // A car of that id; with a controller id above 0 it is pad-driven.
  CZMCar* MakeCar(s32 carId, s32 controllerId) {
    auto* made = static_cast<CZMCar*>(CMAVOKelSystem::Get()->CreateObject(CZMCar::ms_classId, holder));
    made->id = carId;
    if (controllerId > 0) AddController(made, controllerId);
    return made;
  }
  CZMPluginCarPCont* AddController(CMAVOKel* under, s32 controllerId) {
    auto* controller =
        static_cast<CZMPluginCarPCont*>(CMAVOKelSystem::Get()->CreateObject(CZMPluginCarPCont::ms_classId, under));
    controller->controllerId = controllerId;
    return controller;
  }
  // The race GUI read, and a HUD of that name under a manager following the
  // car.
  ZarminHUD* MakeHud(const char* hudName, CZMCar* followed = nullptr, bool withSplitter = true) {
    if (!guiRead) Read(RaceGui(withSplitter));
    guiRead = true;
    auto* manager = static_cast<CZMPluginCameraManager*>(CZMPluginCameraManager::Create(holder));
    manager->targetCarId = static_cast<u32>((followed != nullptr ? followed : car)->id);
    auto* hud = static_cast<ZarminHUD*>(CMAVOKelSystem::Get()->CreateObject(ZarminHUD::ms_classId, manager));
    hud->name = CMAVOString(hudName);
    LayOut();
    return hud;
  }
  // Frames of the HUD (and its children: the splitter, the messages) in
  // the phase.
  void Run(ZarminHUD* hud, u32 phase, int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      hud->RunStage1(MAVO_PRESTAGE1, phase);
      LayOut();
    }
  }
  // The race GUI's layout and screen rectangles, as its root makes them.
  void LayOut() {
    auto* root = static_cast<CMAVOGUI*>(
        CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("Zarmin HUD Root"), CMAVOGUIRoot::ms_classId, 1));
    if (root == nullptr) return;
    root->Update();
    root->UpdateScreenRect();
  }
  static std::string TextOf(CMAVOGUI* item) {
    auto* text = static_cast<CMAVOGUIText*>(item);
    if (text == nullptr) return "(none)";
    return text->GetText() != nullptr ? text->GetText() : "";
  }
  std::string Element(ZarminHUD* hud, u32 slot) { return TextOf(hud->GetElement(slot)); }
  // Deletes every live GUI item of that name.
  static void DeleteAll(const char* itemName) {
    while (CMAVOKel* item =
               CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(itemName), CMAVOGUI::ms_classId, 1)) {
      delete item;
    }
  }
  static u32 Count(u32 classId) {
    CMAVOKelInstanceIterator it(classId, 1);
    u32 n = 0;
    while (it.Next() != nullptr) ++n;
    return n;
  }

  CZMGameStatus* status = nullptr;
  CZMContextGame* race = nullptr;
  CZMCar* car = nullptr;
  bool guiRead = false;
};

}  // namespace hudtest
