// The GUI's click and hover sounds. The toolkit plays them through one
// function that the sound side sets; unset, nothing plays (as when no GUI
// sound object exists).
#pragma once

enum MAVOGUISoundKind : int { MAVO_GUI_SOUND_CLICK = 0, MAVO_GUI_SOUND_HOVER = 1 };

using MAVOGUISoundFunction = void (*)(MAVOGUISoundKind kind);
void MAVOGUISetSoundFunction(MAVOGUISoundFunction function);
// Plays the sound through the function, when one is set.
void MAVOGUIPlaySound(MAVOGUISoundKind kind);
