/*
 * Constructs a light object without taking an engine light, so the base's colour and dimmer
 * handlers read their values and find nothing to set.
 */
#include "game/Lights/CMAVOSpotLight.h"

#include "engine/System/mavokelregistrationmanager.h"

MAVO_DEFINE_CREATE(CMAVOSpotLight)

void CMAVOSpotLight::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOLight::ms_classId, nullptr);
}

CMAVOSpotLight::CMAVOSpotLight(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOLight(parent, registration) {}

int CMAVOSpotLight::WriteScript(CMAVOKelScriptWriter*) { return 1; }
