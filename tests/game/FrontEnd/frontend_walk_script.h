// A small front end for walking the road to a race with the pad: the title,
// main menu, game mode, voltage, room and track pages with their handlers,
// and pass-through test handlers standing on the box-set and car pages
// (whose buttons lead on by their own page switch targets). The pad's key
// map (the control pad moves the pointer from item to item, A chooses, B
// goes back) reaches the GUI root, which tracks from item to item.
//
// Every page has something to draw: panels, captions in the built-in
// fonts, the skin's buttons and the track's first picture
// (WalkTrackPicture); the items the pages slide carry the alignment their
// slides move. The page switch and the pages are polygons, which draw
// opaque green until they are given a colour: they are transparent, so the
// root's background shows through them.
//
// Championship 1 holds race 1 in room "r11"; room 1 is the first room of
// voltage 3.
#pragma once

#include <string>
#include <vector>

#include "platform/os/types.h"

namespace frontendtest {

// The room and track pages with their lists, preview windows and picture
// layers (handlers "roomh" and "trackh"), for a page switch.
inline const char* const kRoomAndTrackPages = R"(
    class CMAVOGUIPage { name "room_page" eventtarget "roomh" rectposition 0, 0, 640, 480
                         colour 4, 0.0, 0.0, 0.0, 0.0
      class CMAVOGUI { name "room_slider1" eventtarget "SliderHandler_Room" alignarea align_left
                       rectposition 0, 0, 200, 400
        class CMAVOGUI { name "slider_slab" rectposition 0, 0, 200, 400 } }
      class CMAVOGUI { name "room_window" rectposition 300, 0, 300, 300
        alignarea align_left | align_expand_right
        class CMAVOGUIPoly { name "room_pic1" rectposition 0, 0, 300, 300 colour 4, 1.0, 1.0, 1.0, 1.0 }
        class CMAVOGUIPoly { name "room_pic2" rectposition 0, 0, 300, 300 colour 4, 1.0, 1.0, 1.0, 1.0 } } }
    class CMAVOGUIPage { name "track_page" eventtarget "trackh" rectposition 0, 0, 640, 480
                         colour 4, 0.0, 0.0, 0.0, 0.0
      class CMAVOGUI { name "track_slider1" eventtarget "SliderHandler_Track" alignarea align_left
                       rectposition 0, 0, 200, 400
        class CMAVOGUI { name "slider_slab" rectposition 0, 0, 200, 400 } }
      class CMAVOGUI { name "track_window" rectposition 300, 0, 300, 300
        alignarea align_left | align_expand_right
        class CMAVOGUIPoly { name "track_pic1" rectposition 0, 0, 300, 300 colour 4, 1.0, 1.0, 1.0, 1.0 }
        class CMAVOGUIPoly { name "track_pic2" rectposition 0, 0, 300, 300 colour 4, 1.0, 1.0, 1.0, 1.0 } } }
)";

// The first picture of track 1 ("t1a"): a 16 x 16 TGA, its left half
// orange, its right half white.
inline std::vector<u8> WalkTrackPicture() {
  std::vector<u8> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 0, 32, 0x28};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const u8 bgra[4] = {u8(x < 8 ? 0 : 255), u8(x < 8 ? 128 : 255), 255, 255};
      tga.insert(tga.end(), bgra, bgra + 4);
    }
  }
  return tga;
}

inline const char* const kWalkDatabase = R"(class CZMInfo{
  class CZMDataList{ name "roomvoltagelevelorder" datalist { 3, "", 1, 2 } }
  class CZMDataList{ name "roomlist" datalist { 1, "", "r1a" 2, "", "r2a" } }
  class CZMDataList{ name "tracks" datalist { 101, "", "t1a" } }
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
  class CMAVOPadMapper { name "gui_left" id left_k device pad digital pad_button_lleft }
  class CMAVOPadMapper { name "gui_right" id right_k device pad digital pad_button_lright }
  class CMAVOPadMapper { name "gui_up" id up_k device pad digital pad_button_lup }
  class CMAVOPadMapper { name "gui_down" id down_k device pad digital pad_button_ldown }
  class CMAVOPadMapper { name "gui_select" id left_b device pad digital pad_button_a }
  class CMAVOPadMapper { name "gui_back" id go_back device pad digital pad_button_b }
  class CMAVOPadEventDispatcher { name "GuiController" target "Zarmin Gui Root"
    mappingevent "gui_left" both mappingevent "gui_right" both mappingevent "gui_up" both
    mappingevent "gui_down" both mappingevent "gui_select" both mappingevent "gui_back" both }
  class CMAVOPadEventDispatcher { name "GuiDispatcherPlayer2" }
  class CZMGUIRoot { name "Zarmin Gui Root" tracking background 0.05, 0.1, 0.25
    class CMAVOGUIAutoIcon { name "message_box_general" visible 0 }
    class CMAVOGUIPageSwitch { name "sw" rectposition 0, 0, 640, 480 colour 4, 0.0, 0.0, 0.0, 0.0
      class CMAVOGUIPage { name "front_page" eventtarget "fronth" rectposition 0, 0, 640, 480
                           colour 4, 0.0, 0.0, 0.0, 0.0
        class CMAVOGUI { name "front_buttons" rectposition 220, 300, 200, 40 alignarea align_percent_width
          class CMAVOGUIAutoText { name "front_but1" id 101 rectposition 0, 0, 200, 20
                                   font "data\gui\font\femblem" text "Start" normal 4, 1.0, 1.0, 1.0, 1.0
                                   switch "main_page", "main_but1" } }
        class CMAVOGUIPoly { name "title_panel" rectposition 0, 0, 640, 100 alignarea align_percent_height
                             colour 4, 0.8, 0.2, 0.1, 1.0
          class CMAVOGUIText { rectposition 240, 40, 160, 30 font "data\gui\font\femblem" text "TITLE"
                               normal 1.0, 1.0, 0.0, 1.0 } }
        class CMAVOGUIPoly { name "mavo_logo_sh" rectposition 0, 400, 100, 40 alignarea align_percent_height
                             colour 4, 1.0, 0.8, 0.0, 1.0 } }
      class CMAVOGUIPage { name "main_page" eventtarget "mainh" rectposition 0, 0, 640, 480
                           colour 4, 0.0, 0.0, 0.0, 0.0
        class CMAVOGUI { name "main_slider1" rectposition 200, 100, 240, 200
          class CMAVOGUIAutoText { name "main_but1" id 11001 rectposition 0, 0, 200, 20
                                   font "data\gui\font\femblem" text "Play" normal 4, 1.0, 1.0, 1.0, 1.0
                                   switch "gamemode_page", "gamemode_slider1" }
          class CMAVOGUIAutoText { name "main_but2" id 11002 rectposition 0, 30, 200, 20
                                   font "data\gui\font\femblem" text "Editor" normal 4, 1.0, 1.0, 1.0, 1.0 }
          class CMAVOGUIAutoIcon { name "multiplayerbutton" rectposition 0, 60, 200, 20
            class CMAVOGUIPoly { rectposition 0, 0, 200, 20 }
            class CMAVOGUIText { rectposition 0, 0, 200, 20 font "data\gui\font\femblemsm" text "Multi" }
            class CMAVOGUIPoly { rectposition 0, 0, 200, 20 } } } }
      class CMAVOGUIPage { name "gamemode_page" eventtarget "modeh" rectposition 0, 0, 640, 480
                           colour 4, 0.0, 0.0, 0.0, 0.0
        class CMAVOGUI { name "gamemode_slider1" eventtarget "SliderHandler_GameMode" alignarea align_left
                         rectposition 0, 0, 640, 400
          class CMAVOGUI { name "slider_slab" rectposition 0, 0, 640, 400 } } }
      class CMAVOGUIPage { name "voltage_page" eventtarget "volth" rectposition 0, 0, 640, 480
                           colour 4, 0.0, 0.0, 0.0, 0.0
        class CMAVOGUI { name "voltage_slider1" eventtarget "SliderHandler_Voltage" alignarea align_left
                         rectposition 0, 0, 640, 400
          class CMAVOGUI { name "slider_slab" rectposition 0, 0, 640, 400 } }
        class CMAVOGUICamera { name "bigvoltcam" rectposition 420, 40, 200, 150 colour 4, 0.0, 0.0, 0.0, 1.0 } }
      class CMAVOGUIPage { name "boxset_page" eventtarget "boxseth" rectposition 0, 0, 640, 480
                           colour 4, 0.0, 0.0, 0.0, 0.0
        class CMAVOGUIPoly { name "boxseth_item" rectposition 100, 100, 200, 20 colour 4, 0.2, 0.6, 0.2, 1.0 }
        class CMAVOGUIAutoText { name "boxset_slider1" rectposition 100, 100, 200, 20
                                 font "data\gui\font\femblem" text "Box set" normal 4, 1.0, 1.0, 1.0, 1.0
                                 switch "car_page", "carh_item" } }
      class CMAVOGUIPage { name "car_page" eventtarget "carh" rectposition 0, 0, 640, 480
                           colour 4, 0.0, 0.0, 0.0, 0.0
        class CMAVOGUIAutoText { name "carh_item" rectposition 100, 100, 200, 20
                                 font "data\gui\font\femblem" text "Car" normal 4, 1.0, 1.0, 1.0, 1.0
                                 switch "room_page", "room_slider1" } }
)" + std::string(kRoomAndTrackPages) + R"(
      class CMAVOGUIPage { name "loading_page" rectposition 0, 0, 640, 480 colour 4, 0.0, 0.0, 0.0, 0.0
        class CMAVOGUI { name "loading_but1" } } } } }
)";

}  // namespace frontendtest
