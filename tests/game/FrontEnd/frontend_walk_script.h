// A small front end for walking the road to a race: the title, main menu,
// game mode, voltage, room and track pages with their handlers, and
// pass-through test handlers standing on the box-set and car pages (whose
// buttons lead on by their own page switch targets). Championship 1 holds
// race 1 in room "r11"; room 1 is the first room of voltage 3.
#pragma once

#include <string>

namespace frontendtest {

// The room and track pages with their lists, preview windows and picture
// layers (handlers "roomh" and "trackh"), for a page switch.
inline const char* const kRoomAndTrackPages = R"(
    class CMAVOGUIPage { name "room_page" eventtarget "roomh" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "room_slider1" eventtarget "SliderHandler_Room" rectposition 0, 0, 200, 400
        class CMAVOGUI { name "slider_slab" rectposition 0, 0, 200, 400 } }
      class CMAVOGUI { name "room_window" rectposition 300, 0, 300, 300
        class CMAVOGUIPoly { name "room_pic1" rectposition 0, 0, 300, 300 }
        class CMAVOGUIPoly { name "room_pic2" rectposition 0, 0, 300, 300 } } }
    class CMAVOGUIPage { name "track_page" eventtarget "trackh" rectposition 0, 0, 640, 480
      class CMAVOGUI { name "track_slider1" eventtarget "SliderHandler_Track" rectposition 0, 0, 200, 400
        class CMAVOGUI { name "slider_slab" rectposition 0, 0, 200, 400 } }
      class CMAVOGUI { name "track_window" rectposition 300, 0, 300, 300
        class CMAVOGUIPoly { name "track_pic1" rectposition 0, 0, 300, 300 }
        class CMAVOGUIPoly { name "track_pic2" rectposition 0, 0, 300, 300 } } }
)";

inline const char* const kWalkDatabase = R"(class CZMInfo{
  class CZMDataList{ name "roomvoltagelevelorder" datalist { 3, "", 1, 2 } }
  class CZMDataList{ name "roomlist" datalist { 1, "", "r1a.tga" 2, "", "r2a.tga" } }
  class CZMDataList{ name "tracks" datalist { 101, "", "t1a.tga" } }
  class CZMChampionship{ id 1 class CZMGameDef{ id 1 laps 5 room "r11" track "d", "t11" } }
}
class CZMGameStatus { class CZMDataList { name "completed races" } })";

inline const std::string kWalkFrontEnd = R"(class CZMContextFrontEnd { name "frontend"
  class CZMPageFront { name "fronth" }
  class CZMPageMain { name "mainh" }
  class CZMPageGameMode { name "modeh" }
  class CZMPageVoltage { name "volth" }
  class CTestPageHandler { name "boxseth" }
  class CTestPageHandler { name "carh" }
  class CZMPageRoom { name "roomh" }
  class CZMPageTrack { name "trackh" }
  class CMAVOISlider { name "SliderHandler_GameMode" }
  class CMAVOISlider { name "SliderHandler_Voltage" }
  class CMAVOISlider { name "SliderHandler_Room" }
  class CMAVOISlider { name "SliderHandler_Track" }
  class CMAVOPadEventDispatcher { name "GuiDispatcherPlayer2" }
  class CZMGUIRoot { name "Zarmin Gui Root"
    class CMAVOGUIAutoIcon { name "message_box_general" visible 0 }
    class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480
      class CMAVOGUIPage { name "front_page" eventtarget "fronth" rectposition 0, 0, 640, 480
        class CMAVOGUI { name "front_buttons" rectposition 220, 300, 200, 40
          class CMAVOGUIAutoText { name "front_but1" id 101 rectposition 0, 0, 200, 20
                                   switch "main_page", "main_but1" } }
        class CMAVOGUI { name "title_panel" rectposition 0, 0, 640, 100 }
        class CMAVOGUI { name "mavo_logo_sh" rectposition 0, 400, 100, 40 } }
      class CMAVOGUIPage { name "main_page" eventtarget "mainh" rectposition 0, 0, 640, 480
        class CMAVOGUI { name "main_slider1" rectposition 200, 100, 240, 200
          class CMAVOGUIAutoText { name "main_but1" id 11001 rectposition 0, 0, 200, 20
                                   switch "gamemode_page", "gamemode_slider1" }
          class CMAVOGUIAutoText { name "main_but2" id 11002 rectposition 0, 30, 200, 20 }
          class CMAVOGUIAutoIcon { name "multiplayerbutton" rectposition 0, 30, 200, 20
            class CMAVOGUIPoly { rectposition 0, 0, 200, 20 } class CMAVOGUIText { rectposition 0, 0, 200, 20 }
            class CMAVOGUIPoly { rectposition 0, 0, 200, 20 } } } }
      class CMAVOGUIPage { name "gamemode_page" eventtarget "modeh" rectposition 0, 0, 640, 480
        class CMAVOGUI { name "gamemode_slider1" eventtarget "SliderHandler_GameMode" rectposition 0, 0, 640, 400
          class CMAVOGUI { name "slider_slab" rectposition 0, 0, 640, 400 } } }
      class CMAVOGUIPage { name "voltage_page" eventtarget "volth" rectposition 0, 0, 640, 480
        class CMAVOGUI { name "voltage_slider1" eventtarget "SliderHandler_Voltage" rectposition 0, 0, 640, 400
          class CMAVOGUI { name "slider_slab" rectposition 0, 0, 640, 400 } }
        class CMAVOGUICamera { name "bigvoltcam" rectposition 0, 0, 200, 150 } }
      class CMAVOGUIPage { name "boxset_page" eventtarget "boxseth" rectposition 0, 0, 640, 480
        class CMAVOGUIAutoText { name "boxseth_item" rectposition 100, 100, 200, 20 switch "car_page", "carh_item" }
        class CMAVOGUI { name "boxset_slider1" } }
      class CMAVOGUIPage { name "car_page" eventtarget "carh" rectposition 0, 0, 640, 480
        class CMAVOGUIAutoText { name "carh_item" rectposition 100, 100, 200, 20 switch "room_page", "room_slider1" } }
)" + std::string(kRoomAndTrackPages) + R"(      class CMAVOGUIPage { name "loading_page" rectposition 0, 0, 640, 480 class CMAVOGUI { name "loading_but1" } } } } }
)";

}  // namespace frontendtest
