/*
 * Builds a light object around a directional engine light with a fixed starting tilt, and saves it
 * as script lines that put the placement before the update.
 */
#include "game/Lights/CMAVODirectionalLight.h"

#include "NiMain/NiDirectionalLight.h"
#include "engine/System/mavokelregistrationmanager.h"

MAVO_DEFINE_CREATE(CMAVODirectionalLight)

void CMAVODirectionalLight::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOLight::ms_classId, nullptr);
}

CMAVODirectionalLight::CMAVODirectionalLight(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOLight(parent, registration) {
  TakeLight(NiRefPtr<NiDirectionalLight>(MAVO_NEW NiDirectionalLight));
  NiMatrix3 z;
  NiMatrix3 y;
  z.MakeZRotation(0.8f);
  y.MakeYRotation(-0.8f);
  // With column vectors the Y turn applies first, then the Z turn; swapping the factors would aim
  // the light elsewhere.
  m_spNode->SetRotate(z * y);
}

int CMAVODirectionalLight::WriteScript(CMAVOKelScriptWriter* writer) {
  WriteNameAndColours(writer);
  WriteSceneLight(writer);
  WritePosition(writer);
  WriteMatrix(writer);
  WriteUpdate(writer);
  return 1;
}
