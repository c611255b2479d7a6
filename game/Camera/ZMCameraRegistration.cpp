#include "game/Camera/ZMCameraRegistration.h"

#include "engine/System/mavokelregistrationmanager.h"
#include "game/Camera/ZMConsole.h"

void ZMRegisterCameraClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CZMConsole::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  CZMConsole::ms_classId = registry->Register("CZMConsole", CZMConsole::Create, CZMConsole::InitScript, 0);
  CZMConsoleControl::ms_classId =
      registry->Register("CZMConsoleControl", CZMConsoleControl::Create, CZMConsoleControl::InitScript, 0);
}
