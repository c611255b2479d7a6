#include "game/Lights/CMAVOSpotLight.h"

#include "engine/System/mavokelregistrationmanager.h"

CMAVOKel* CMAVOSpotLight::Create(CMAVOKelChildList* parent) {
  return MAVO_NEW CMAVOSpotLight(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
}

void CMAVOSpotLight::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOLight::ms_classId, nullptr);
}

CMAVOSpotLight::CMAVOSpotLight(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOLight(parent, registration) {}

int CMAVOSpotLight::WriteScript(CMAVOKelScriptWriter*) { return 1; }
