#include "engine/Gui/MAVOGUIRegistration.h"

#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/System/mavokelregistrationmanager.h"

void MAVORegisterGUIClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOGUI::RegisterWords();
  CMAVOGUIRoot::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  CMAVOGUI::ms_classId = registry->Register("CMAVOGUI", CMAVOGUI::Create, CMAVOGUI::InitScript, 0);
  CMAVOGUIRoot::ms_classId = registry->Register("CMAVOGUIRoot", CMAVOGUIRoot::Create, CMAVOGUIRoot::InitScript, 0);
}
