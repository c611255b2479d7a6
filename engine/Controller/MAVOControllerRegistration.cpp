/*
 * Registers the input script words and then the input classes, once per process. Each abstract
 * base precedes the console class derived from it, whose InitScript names the base's class id as
 * its parent.
 */
#include "engine/Controller/MAVOControllerRegistration.h"

#include "engine/Controller/MAVOPadConsole.h"
#include "engine/Controller/MAVOPadEventDispatcher.h"
#include "engine/Controller/MAVOPadManagerConsole.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/System/mavokelregistrationmanager.h"

void MAVORegisterControllerClasses() {
  static bool registered = false;
  if (registered) return;
  // Set before the work starts, so a nested call also returns at once.
  registered = true;
  CMAVOPadMapper::RegisterWords();
  CMAVOPadEventDispatcher::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  MAVORegisterBaseClass<CAMAVOPadDevice>(registry, "CAMAVOPadDevice");
  MAVORegisterClass<CMAVOPadConsole>(registry, "CMAVOPadConsole");
  MAVORegisterBaseClass<CAMAVOPadManager>(registry, "CAMAVOPadManager");
  // The only class here registered with the create-at-startup flag.
  MAVORegisterClass<CMAVOPadManagerConsole>(registry, "CMAVOPadManagerConsole", MAVO_REGISTRATION_CREATE_AT_STARTUP);
  MAVORegisterClass<CMAVOPadMapper>(registry, "CMAVOPadMapper");
  MAVORegisterClass<CMAVOVirtualControllerMappingGroup>(registry, "CMAVOVirtualControllerMappingGroup");
  MAVORegisterClass<CMAVOPadEventDispatcher>(registry, "CMAVOPadEventDispatcher");
}
