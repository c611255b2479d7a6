#include "game/Lights/CMAVOAmbientLight.h"

#include "NiMain/NiAmbientLight.h"
#include "engine/System/mavokelregistrationmanager.h"

MAVO_DEFINE_CREATE(CMAVOAmbientLight)

void CMAVOAmbientLight::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOLight::ms_classId, nullptr);
}

CMAVOAmbientLight::CMAVOAmbientLight(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOLight(parent, registration) {
  TakeLight(NiRefPtr<NiAmbientLight>(MAVO_NEW NiAmbientLight));
}

// The room's ambient light keeps its name, colours and scene-light flag in a
// saved lighting script: an empty block would read back as a white light
// without its name.
int CMAVOAmbientLight::WriteScript(CMAVOKelScriptWriter* writer) {
  WriteNameAndColours(writer);
  WriteSceneLight(writer);
  return 1;
}
