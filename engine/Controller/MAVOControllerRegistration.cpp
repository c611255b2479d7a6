#include "engine/Controller/MAVOControllerRegistration.h"

#include "engine/Controller/MAVOPadConsole.h"
#include "engine/Controller/MAVOPadEventDispatcher.h"
#include "engine/Controller/MAVOPadManagerConsole.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/System/mavokelregistrationmanager.h"

void MAVORegisterControllerClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOPadMapper::RegisterWords();
  CMAVOPadEventDispatcher::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  CAMAVOPadDevice::ms_classId = registry->Register("CAMAVOPadDevice", nullptr, CAMAVOPadDevice::InitScript, 0);
  CMAVOPadConsole::ms_classId =
      registry->Register("CMAVOPadConsole", CMAVOPadConsole::Create, CMAVOPadConsole::InitScript, 0);
  CAMAVOPadManager::ms_classId = registry->Register("CAMAVOPadManager", nullptr, CAMAVOPadManager::InitScript, 0);
  CMAVOPadManagerConsole::ms_classId =
      registry->Register("CMAVOPadManagerConsole", CMAVOPadManagerConsole::Create, CMAVOPadManagerConsole::InitScript,
                         MAVO_REGISTRATION_CREATE_AT_STARTUP);
  CMAVOPadMapper::ms_classId =
      registry->Register("CMAVOPadMapper", CMAVOPadMapper::Create, CMAVOPadMapper::InitScript, 0);
  CMAVOVirtualControllerMappingGroup::ms_classId =
      registry->Register("CMAVOVirtualControllerMappingGroup", CMAVOVirtualControllerMappingGroup::Create,
                         CMAVOVirtualControllerMappingGroup::InitScript, 0);
  CMAVOPadEventDispatcher::ms_classId = registry->Register("CMAVOPadEventDispatcher", CMAVOPadEventDispatcher::Create,
                                                           CMAVOPadEventDispatcher::InitScript, 0);
}
