/*
 * Registers two classes with the object system once per run; a static flag, set before the
 * registrations, makes later calls return at once.
 */
#include "game/core/ZMStartUpRegistration.h"

#include "engine/System/mavokelregistrationmanager.h"
#include "game/core/CMAVOConsoleResetTest.h"
#include "game/core/ZMContextStartUp.h"

void ZMRegisterStartUpClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  MAVORegisterClass<CMAVOConsoleResetTest>(registry, "CMAVOConsoleResetTest");
  MAVORegisterClass<CZMContextStartUp>(registry, "CZMContextStartUp", MAVO_REGISTRATION_CREATE_AT_STARTUP);
}
