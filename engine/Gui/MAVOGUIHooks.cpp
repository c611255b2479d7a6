#include "engine/Gui/MAVOGUISoundHook.h"

namespace {
MAVOGUISoundFunction s_sound = nullptr;
}  // namespace

void MAVOGUISetSoundFunction(MAVOGUISoundFunction function) { s_sound = function; }

void MAVOGUIPlaySound(MAVOGUISoundKind kind) {
  if (s_sound != nullptr) s_sound(kind);
}
