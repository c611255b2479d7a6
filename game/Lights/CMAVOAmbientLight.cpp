#include "game/Lights/CMAVOAmbientLight.h"

#include "NiMain/NiAmbientLight.h"
#include "engine/System/mavokelregistrationmanager.h"

CMAVOKel* CMAVOAmbientLight::Create(CMAVOKelChildList* parent) {
  return MAVO_NEW CMAVOAmbientLight(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
}

void CMAVOAmbientLight::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOLight::ms_classId, nullptr);
}

CMAVOAmbientLight::CMAVOAmbientLight(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOLight(parent, registration) {
  TakeLight(NiRefPtr<NiAmbientLight>(MAVO_NEW NiAmbientLight));
}

int CMAVOAmbientLight::WriteScript(CMAVOKelScriptWriter*) { return 1; }
