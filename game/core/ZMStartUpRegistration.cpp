#include "game/core/ZMStartUpRegistration.h"

#include "engine/System/mavokelregistrationmanager.h"
#include "game/core/CMAVOConsoleResetTest.h"
#include "game/core/ZMContextStartUp.h"

void ZMRegisterStartUpClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  CMAVOConsoleResetTest::ms_classId =
      registry->Register("CMAVOConsoleResetTest", CMAVOConsoleResetTest::Create, CMAVOConsoleResetTest::InitScript, 0);
  CZMContextStartUp::ms_classId =
      registry->Register("CZMContextStartUp", CZMContextStartUp::Create, CZMContextStartUp::InitScript,
                         MAVO_REGISTRATION_CREATE_AT_STARTUP);
}
