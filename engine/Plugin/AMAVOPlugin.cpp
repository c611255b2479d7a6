#include "engine/Plugin/AMAVOPlugin.h"

#include "engine/System/mavokelregistrationmanager.h"

CMAVOKel* CAMAVOPlugin::Create(CMAVOKelChildList* parent) {
  return MAVO_NEW CAMAVOPlugin(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
}

void CAMAVOPlugin::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CAMAVOPlugin::CAMAVOPlugin(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = 0;
  propagatestage = 0;
}

CAMAVOPlugin::~CAMAVOPlugin() = default;
