/*
 * Reading, setting and reporting for the value controls: links to GUI items are resolved and set
 * here, and a value change is sent on as a GUI event built from the navigation event that caused
 * it.
 */
#include "engine/interface/MAVOIControl.h"

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/System/mavokelreference.h"

CMAVOGUI* MAVOILinkTarget(const CMAVOKelReference* link) {
  return static_cast<CMAVOGUI*>(link != nullptr ? link->GetTarget() : nullptr);
}

void MAVOILinkNamed(CMAVOKelReference* link, CMAVOGUI* start, const char* name) {
  CMAVOKel* found = start != nullptr ? start->FindByName(CMAVOString(name)) : nullptr;
  // A match that is no GUI item counts as none, because MAVOILinkTarget casts the target without
  // checking its class.
  if (found != nullptr && !found->IsA(CMAVOGUI::ms_classId)) found = nullptr;
  MAVOGUISetLink(link, found);
}

void MAVOISendValueChanged(CMAVOKel* control, const CMAVOGUIEvent* navigation, CMAVOKel* second) {
  CMAVOGUIEvent changed(navigation->item, MAVO_GUI_VALUE_CHANGED);
  changed.firstObject = control;
  changed.secondObject = second;
  CMAVOGUI::SendEvent(control, navigation->item, &changed);
}
