// What the GUI toolkit reaches outside itself: the program's trace and the
// sound side's click and hover sounds. An unset hook skips its step. Tests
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
};
MAVOGUIHooks& MAVOGetGUIHooks();

// Plays the sound through the hook, when one is set.
void MAVOGUIPlaySound(MAVOGUISoundKind kind);
