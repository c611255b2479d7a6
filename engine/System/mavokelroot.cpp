#include "engine/System/mavokelroot.h"

#include "engine/System/mavokelregistrationmanager.h"

CMAVOKel* CMAVOKelRoot::Create(CMAVOKelChildList* parent) {
  return MAVO_NEW CMAVOKelRoot(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
}

void CMAVOKelRoot::InitScript(CMAVOKelRegistration* registration) {
  registration->SetParentClassId(CMAVOKel::ms_classId);
}

CMAVOKelRoot::CMAVOKelRoot(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKel(parent, registration) {
  enablestage = 0;
}
