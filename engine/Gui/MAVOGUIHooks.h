// What the GUI toolkit reaches outside itself: the program's trace, the
// sound side's click and hover sounds and the pages shown. An unset hook skips its step. Tests
// that replace hooks keep the whole struct in a zmtest::HooksGuard.
#pragma once

enum MAVOGUISoundKind : int { MAVO_GUI_SOUND_CLICK = 0, MAVO_GUI_SOUND_HOVER = 1 };

struct MAVOGUIHooks {
  // Gets each line of the GUI trace (MAVOGUITraceEvent, MAVOGUITraceLine);
  // the program sets it for --trace-gui. Unset: the lines go only to the
  // consoles (CMAVOGUIConsole).
  void (*trace)(const char* line) = nullptr;
  // Plays the click or hover sound; the sound registration sets it. Unset:
  // nothing plays (as when no GUI sound object exists).
  void (*sound)(MAVOGUISoundKind kind) = nullptr;
  // Told the name of each page a page switch shows, as it is shown (before
  // the page hears of it); the program counts its pad script's "@page"
  // parts from here. Unset: nothing.
  void (*pageShown)(const char* name) = nullptr;
};
MAVOGUIHooks& MAVOGetGUIHooks();

// Plays the sound through the hook, when one is set.
void MAVOGUIPlaySound(MAVOGUISoundKind kind);
