// The pages of the race set-up beside the room and track pages, over a
// small database: the box-set, car, special and time-trial track pages with
// their handlers ("boxseth", "carh", "specialh", "ttrackh"), the pages they
// lead to, and a game status with best-lap records.
//
// Box sets 1 to 3: box set 1 has cars 1 and 2, box sets 2 and 3 cars 1 to
// 4; car 24 and every car of box set 3 are locked until a first place at
// room 1, track 1, 3 volts. Best laps at 6 volts, level 2: track 2 one
// record, track 3 four (from id 6203), track 4 two, the last of the table
// (the second without a time).
#pragma once

#include <vector>

#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/core/ZMGameStatus.h"
#include "tests/game/FrontEnd/frontend_button_scripts.h"
#include "tests/game/FrontEnd/frontend_test_support.h"

namespace frontendtest {

inline const char* const kSetupDatabase = R"(class CZMInfo{
  class CZMDataList{ name "boxsets"
    class CZMDataList{ id 1 datalist { 1, "", "" 2, "", "" } }
    class CZMDataList{ id 2 datalist { 1, "", "" 2, "", "" 3, "", "" 4, "", "" } }
    class CZMDataList{ id 3 datalist { 1, "", "" 2, "", "" 3, "", "" 4, "", "" } } }
  class CZMDataList{ name "trackcarwinlist" datalist {
      24, "", 1, 1, 1, 3  31, "", 1, 1, 1, 3  32, "", 1, 1, 1, 3  33, "", 1, 1, 1, 3  34, "", 1, 1, 1, 3 } }
}
class CZMGameStatus {
  class CZMDataList { name "completed races" }
  class CZMDataList { name "completed championships" }
  class CZMDataList { name "BestLap" datalist {
      6202, "Zed", 0, 9999
      6203, "Ann", 0, 4512  0, "Bob", 0, 4600  0, "Cy", 0, 5999  0, "Di", 0, 83456
      6204, "Eve", 0, 0  0, "Fay" } } })";

inline const char* const kSetupPages = R"(
class CZMPageBoxset { name "boxseth" }
class CZMPageCar { name "carh" }
class CZMPageSpecial { name "specialh" }
class CZMPageTimeTrialTrack { name "ttrackh" }
class CMAVOISlider { name "SliderHandler_Boxset" }
class CMAVOISlider { name "SliderHandler_Car" }
class CMAVOISlider { name "SliderHandler_Special" }
class CMAVOISlider { name "SliderHandler_TimeTrialTrack" }
class CZMGUIRoot { name "Zarmin Gui Root"
  class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
    class CMAVOGUIPage { name "boxset_page" eventtarget "boxseth" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "boxset_slider1" eventtarget "SliderHandler_Boxset" rectposition 0, 0, 200, 400
        class CMAVOGUI { name "slider_slab" rectposition 0, 0, 200, 400 } } }
    class CMAVOGUIPage { name "car_page" eventtarget "carh" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "car_slider1" eventtarget "SliderHandler_Car" rectposition 0, 0, 200, 400
        class CMAVOGUI { name "slider_slab" rectposition 0, 0, 200, 400 } } }
    class CMAVOGUIPage { name "special_page" eventtarget "specialh" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "special_slider1" eventtarget "SliderHandler_Special" rectposition 0, 0, 200, 400
        class CMAVOGUI { name "slider_slab" rectposition 0, 0, 200, 400 } }
      class CMAVOGUIAutoText { name "bgame1" rectposition 300, 0, 300, 20 }
      class CMAVOGUIAutoText { name "bgame2" rectposition 300, 30, 300, 20 } }
    class CMAVOGUIPage { name "timetrack_page" eventtarget "ttrackh" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "track_slider2" eventtarget "SliderHandler_TimeTrialTrack" rectposition 0, 0, 200, 400
        class CMAVOGUI { name "slider_slab" rectposition 0, 0, 200, 400 } }
      class CMAVOGUI { name "track_window" rectposition 300, 0, 300, 300
        class CMAVOGUIText { name "rectt1_name" rectposition 0, 0, 100, 20 }
        class CMAVOGUIText { name "rectt1_time" rectposition 100, 0, 100, 20 }
        class CMAVOGUIText { name "rectt2_name" rectposition 0, 20, 100, 20 }
        class CMAVOGUIText { name "rectt2_time" rectposition 100, 20, 100, 20 }
        class CMAVOGUIText { name "rectt3_name" rectposition 0, 40, 100, 20 }
        class CMAVOGUIText { name "rectt3_time" rectposition 100, 40, 100, 20 }
        class CMAVOGUIText { name "rectt4_name" rectposition 0, 60, 100, 20 }
        class CMAVOGUIText { name "rectt4_time" rectposition 100, 60, 100, 20 } } }
    class CMAVOGUIPage { name "room_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "room_slider1" } }
    class CMAVOGUIPage { name "customarcade_page" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "customarcade_slider1" } }
    class CMAVOGUIPage { name "customchamp_page" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "customchamp_but1" } }
    class CMAVOGUIPage { name "loading_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "loading_but1" } } } }
)";

// The pages above with the button scripts on a scratch disc.
class SetupPagesTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    WriteButtonScripts(disc);
    Read(kSetupDatabase);
    Read(kSetupPages);
    status = CZMGameStatus::Get();
    root = Named<CZMGUIRoot>("Zarmin Gui Root");
  }
  // Shows the page and lets its slide-in end.
  void Show(const char* page, const char* item) {
    SwitchPage(page, item);
    Frames(8);
  }
  // The handler's answer to a GUI event from the item.
  int Answer(const char* handler, CMAVOGUI* item, s32 code) {
    CMAVOGUIEvent event(item, code);
    return Named<CZMPageHandler>(handler)->OnEvent(&event);
  }
  static std::string Shown(const CMAVOGUIText* text) { return text->GetText() != nullptr ? text->GetText() : ""; }

  DiscRoot disc;
  CZMGameStatus* status = nullptr;
  CZMGUIRoot* root = nullptr;
};

}  // namespace frontendtest
