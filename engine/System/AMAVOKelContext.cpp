#include "engine/System/AMAVOKelContext.h"

#include "engine/System/mavokelregistrationmanager.h"

CMAVOKel* CAMAVOKelContext::Create(CMAVOKelChildList* parent) {
  return MAVO_NEW CAMAVOKelContext(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
}

void CAMAVOKelContext::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CAMAVOKelContext::CAMAVOKelContext(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {}
