// What the scroller and the slider share: both are script objects bound to
// the GUI item whose event target names them, found again by name below it.
#pragma once

#include "engine/Gui/MAVOGUI.h"

class CMAVOGUIEvent;
class CMAVOKelReference;

// The GUI item a self-clearing reference points at; null when it has none
// or its item was deleted.
CMAVOGUI* MAVOILinkTarget(const CMAVOKelReference* link);
// Points the reference at the first GUI item of the name below start
// (depth-first, start included), or at nothing.
void MAVOILinkNamed(CMAVOKelReference* link, CMAVOGUI* start, const char* name);
// GUI event 24 about the navigation event's item, first object the control,
// second object the given one, sent up from that item.
void MAVOISendValueChanged(CMAVOKel* control, const CMAVOGUIEvent* navigation, CMAVOKel* second);
