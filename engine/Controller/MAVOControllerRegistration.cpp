#include "engine/Controller/MAVOControllerRegistration.h"

#include "engine/Controller/MAVOPadConsole.h"
#include "engine/Controller/MAVOPadEventDispatcher.h"
#include "engine/Controller/MAVOPadManagerConsole.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOTokenManager.h"

void MAVORegisterControllerWords(MAVOKelScriptMethod* table, const MAVOControllerKeyword* keywords, u32 keywordCount,
                                 const MAVOControllerConstant* constants, u32 constantCount) {
  CMAVOTokenManager* registry = CMAVOTokenManager::Get();
  for (u32 i = 0; i < keywordCount; ++i) {
    const s32 token = registry->Register(CMAVOString(keywords[i].word), MAVO_TOKEN_METHOD, -1);
    table[i] = {static_cast<u32>(token), keywords[i].handler};
  }
  table[keywordCount] = {0, nullptr};
  for (u32 i = 0; i < constantCount; ++i) registry->SetIntConstant(CMAVOString(constants[i].word), constants[i].value);
}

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
      registry->Register("CMAVOPadManagerConsole", CMAVOPadManagerConsole::Create,
                         CMAVOPadManagerConsole::InitScript, MAVO_REGISTRATION_CREATE_AT_STARTUP);
  CMAVOPadMapper::ms_classId =
      registry->Register("CMAVOPadMapper", CMAVOPadMapper::Create, CMAVOPadMapper::InitScript, 0);
  CMAVOVirtualControllerMappingGroup::ms_classId =
      registry->Register("CMAVOVirtualControllerMappingGroup", CMAVOVirtualControllerMappingGroup::Create,
                         CMAVOVirtualControllerMappingGroup::InitScript, 0);
  CMAVOPadEventDispatcher::ms_classId = registry->Register(
      "CMAVOPadEventDispatcher", CMAVOPadEventDispatcher::Create, CMAVOPadEventDispatcher::InitScript, 0);
}
