/*
 * Holds the one shared set of hooks, which callers read and change by reference.
 */
#include "engine/Gui/MAVOGUIHooks.h"

namespace {
MAVOGUIHooks s_guiHooks;
}  // namespace

MAVOGUIHooks& MAVOGetGUIHooks() { return s_guiHooks; }

void MAVOGUIPlaySound(MAVOGUISoundKind kind) {
  if (s_guiHooks.sound != nullptr) s_guiHooks.sound(kind);
}
