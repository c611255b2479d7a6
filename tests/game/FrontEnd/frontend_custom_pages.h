// The custom arcade, custom championship and records pages over a small
// database, with a memory card in slot A whose saves the tests choose.
//
// Levels 1 to 6 in the room list; championships 1 (race 1), 2 (races 1-3),
// 3 (races 1 and 2) and the user championship 6 (races 0-4). At 3 volts
// level 2 track 3 and level 3 tracks 2 and 3 are opened by best places
// (level 3 has no race 3). Levels 1 and 4 at 3 volts, 5 (none of whose
// tracks is on the disc) and 1 at 6 volts, 2 and 1 at 9 volts; the disc has
// the tracks of levels 1 and 2 and tracks 1, 2 and 4 of level 4. Best laps
// of 3101 (four), 6101, 9101 and 3401, each short table followed by the
// next key's.
#pragma once

#include <string>
#include <vector>

#include "engine/Storage/CMAVOStorageDeviceConsole.h"
#include "engine/Storage/CMAVOStorageDeviceFile.h"
#include "engine/Storage/CMAVOStorageDeviceManagerConsole.h"
#include "engine/interface/MAVOISlider.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/Race/ZMGameDef.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"
#include "platform/card/CARDHost.h"
#include "platform/card/CARDImage.h"
#include "platform/dvd/DVDHost.h"
#include "tests/game/FrontEnd/frontend_button_scripts.h"
#include "tests/game/FrontEnd/frontend_test_support.h"

namespace frontendtest {

inline const char* const kCustomDatabase = R"(class CZMInfo{
  class CZMDataList{ name "roomlist" datalist { 1, "" 2, "" 3, "" 4, "" 5, "" 6, "" } }
  class CZMDataList{ name "roomvoltagelevelorder" datalist { 3, "", 1, 4, 0, 2 6, "", 5, 1, 0 9, "", 2, 1 } }
  class CZMDataList{ name "tracks" datalist { 101, "" 102, "" 103, "" 104, "" 201, "" 202, "" 203, "" 204, ""
      401, "" 402, "" 404, "" } }
  class CZMChampionship{ id 1 class CZMGameDef{ id 1 room "r11" track "d", "t11" } }
  class CZMChampionship{ id 2 class CZMGameDef{ id 1 room "r21" track "d", "t21" }
    class CZMGameDef{ id 2 room "r22" track "d", "t22" } class CZMGameDef{ id 3 room "r23" track "d", "t23" } }
  class CZMChampionship{ id 3 class CZMGameDef{ id 1 room "r31" track "d", "t31" }
    class CZMGameDef{ id 2 room "r32" track "d", "t32" } }
  class CZMChampionship{ id 6 class CZMGameDef{ id 0 room "u0" track "d", "u0" }
    class CZMGameDef{ id 1 } class CZMGameDef{ id 2 } class CZMGameDef{ id 3 } class CZMGameDef{ id 4 } }
}
class CZMGameStatus {
  class CZMDataList { name "completed races" }
  class CZMDataList { name "completed championships" }
  class CZMDataList { name "BestLap" datalist {
      3101, "Ann", 0, 2345  0, "Bob", 0, 2400  0, "Cy", 0, 2500  0, "Di", 0, 2600
      6101, "Gil", 0, 2222
      9101, "Eve", 0, 1999
      3401, "Fay", 0, 3333 } } })";

inline const char* const kCustomPages = R"(
class CZMPageCustomArcade { name "arcadeh" }
class CZMPageCustomChamp { name "champh" }
class CZMPageRecords { name "recordsh" }
class CMAVOISlider { name "SliderHandler_CustomArcade_List1" }
class CMAVOISlider { name "SliderHandler_CustomChamp_List1" }
class CMAVOISlider { name "SliderHandler_CustomChamp_List2" }
class CMAVOISlider { name "SliderHandler_Rec1" }
class CMAVOISlider { name "SliderHandler_Rec2" }
class CMAVOISlider { name "SliderHandler_Rec4" }
class CZMGUIRoot { name "Zarmin Gui Root"
  class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
    class CMAVOGUIPage { name "customarcade_page" eventtarget "arcadeh" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "customarcade_slider1" eventtarget "SliderHandler_CustomArcade_List1"
        rectposition 0, 0, 200, 400 class CMAVOGUI { name "slider_slab" rectposition 0, 0, 200, 400 } }
      class CMAVOGUIAutoText { name "customarcade_but1" id 7000 rectposition 400, 400, 100, 20 } }
    class CMAVOGUIPage { name "customchamp_page" eventtarget "champh" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "customchamp_slider1" eventtarget "SliderHandler_CustomChamp_List1"
        rectposition 0, 0, 200, 400 class CMAVOGUI { name "slider_slab" rectposition 0, 0, 200, 400 } }
      class CMAVOGUI { name "customchamp_slider2" eventtarget "SliderHandler_CustomChamp_List2"
        rectposition 300, 0, 200, 400 class CMAVOGUI { name "slider_slab" rectposition 0, 0, 200, 400 } }
      class CMAVOGUIAutoText { name "customchamp_but1" id 7000 rectposition 400, 420, 100, 20 } }
    class CMAVOGUIPage { name "opt_records_page" eventtarget "recordsh" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "opt_records_page_slab" rectposition 0, 0, 640, 480
        class CMAVOGUI { name "opt_records_slider4" eventtarget "SliderHandler_Rec4" rectposition 0, 0, 120, 300
          class CMAVOGUI { name "slider_slab" rectposition 0, 0, 120, 300
            class CMAVOGUIAutoText { id 1 rectposition 0, 0, 100, 20 }
            class CMAVOGUIAutoText { id 2 rectposition 0, 0, 100, 20 }
            class CMAVOGUIAutoText { id 3 rectposition 0, 0, 100, 20 } } }
        class CMAVOGUI { name "opt_records_slider1" eventtarget "SliderHandler_Rec1" rectposition 130, 0, 120, 300
          class CMAVOGUI { name "slider_slab" rectposition 0, 0, 120, 300 } }
        class CMAVOGUI { name "opt_records_slider2" eventtarget "SliderHandler_Rec2" rectposition 260, 0, 120, 300
          class CMAVOGUI { name "slider_slab" rectposition 0, 0, 120, 300 } }
        class CMAVOGUIText { name "rec1_name" } class CMAVOGUIText { name "rec1_time" }
        class CMAVOGUIText { name "rec2_name" } class CMAVOGUIText { name "rec2_time" }
        class CMAVOGUIText { name "rec3_name" } class CMAVOGUIText { name "rec3_time" }
        class CMAVOGUIText { name "rec4_name" } class CMAVOGUIText { name "rec4_time" } } }
    class CMAVOGUIPage { name "other_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "other_item" } } } }
)";

class CustomPagesTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    WriteButtonScripts(disc);
    // The card device reads the opening banner once per program.
    std::string banner(CMAVOStorageDeviceConsole::kOpeningBannerSize, '\0');
    banner.replace(0, 4, "BNR1");
    disc.Write("opening.bnr", banner);
    HostDvdSetDiskId("GZME", "52");
    HostCardSetNewCardGeometry(8192, 32);
    HostCardSetFolder("");
    Read(kCustomDatabase);
    Read(kCustomPages);
    status = CZMGameStatus::Get();
    root = Named<CZMGUIRoot>("Zarmin Gui Root");
    ZMStatusSetup::SetVoltage(status, 3);
    CZMGameStatus::RecordRaceResult(2, 3, 1, 3);
    CZMGameStatus::RecordRaceResult(3, 2, 2, 3);
    CZMGameStatus::RecordRaceResult(3, 3, 4, 3);
    manager = static_cast<CMAVOStorageDeviceManagerConsole*>(CMAVOStorageDeviceManagerConsole::Create(holder));
    device = static_cast<CMAVOStorageDeviceConsole*>(manager->GetDevice(0));
  }
  void TearDown() override {
    FrontEndTest::TearDown();
    HostCardSetFolder("");
    HostCardSetNewCardGeometry(kCardDefaultSectorSize, kCardDefaultSectors);
    HostDvdSetDiskId("0000", "00");
  }

  // A fresh, empty card in slot A.
  static void FreshCard() {
    HostCardSetFolder("");
    CARDInit();
  }
  // Saves of those names on the card (the game's own save included when
  // named), each holding a line of text.
  void PutSaves(const std::vector<const char*>& names) {
    for (const char* name : names) {
      device->SetComment(name);
      CMAVOStorageDeviceFile file(device);
      if (file.Open("details.kec", MAVO_STORAGE_CREATE, 1)) file.Write("! track\n", 8);
      file.Close();
    }
    device->SetComment("ZarmindaleSave");
  }
  // Shows the page and lets its slide-in end.
  void Show(const char* page, const char* item) {
    const CMAVOString pageName(page), itemName(item);
    Named<CMAVOGUIPageSwitch>("sw")->SwitchTo(&pageName, &itemName);
    Frames(8);
  }
  // The entries of a list as "level text|track text|id".
  std::vector<std::string> Entries(const char* list) {
    std::vector<std::string> out;
    CMAVOKel* slab = Named(list)->FindByName(CMAVOString("slider_slab"));
    for (CMAVOKel* b = slab->Next(nullptr); b != nullptr; b = slab->Next(b)) {
      auto* level = static_cast<CMAVOGUIText*>(b->FindChildById(8888));
      auto* track = static_cast<CMAVOGUIText*>(b->FindByName(CMAVOString("trackid")));
      out.push_back(Shown(level) + "|" + Shown(track) + "|" + std::to_string(track->id));
    }
    return out;
  }
  // The list's entry whose "trackid" text has the id, as the text.
  CMAVOGUI* Entry(const char* list, s32 id) {
    CMAVOKel* slab = Named(list)->FindByName(CMAVOString("slider_slab"));
    for (CMAVOKel* b = slab->Next(nullptr); b != nullptr; b = slab->Next(b)) {
      CMAVOKel* track = b->FindByName(CMAVOString("trackid"));
      if (track->id == id) return static_cast<CMAVOGUI*>(track);
    }
    return nullptr;
  }
  int Answer(const char* handler, CMAVOGUI* item, s32 code, s32 parameter = 0) {
    CMAVOGUIEvent event(item, code);
    event.parameter = parameter;
    return Named<CZMPageHandler>(handler)->OnEvent(&event);
  }
  static std::string Str(const CMAVOString& s) { return s.c_str() != nullptr ? s.c_str() : ""; }
  static std::string Shown(const CMAVOGUIText* text) {
    return text != nullptr && text->GetText() != nullptr ? text->GetText() : "";
  }
  CMAVOISlider* Slider(const char* name) { return Named<CMAVOISlider>(name); }

  DiscRoot disc;
  CZMGameStatus* status = nullptr;
  CZMGUIRoot* root = nullptr;
  CMAVOStorageDeviceManagerConsole* manager = nullptr;
  CMAVOStorageDeviceConsole* device = nullptr;
};

}  // namespace frontendtest
