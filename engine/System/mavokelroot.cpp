/*
 * Sets up the tree's root as an ordinary object whose enablestage is cleared once the base
 * constructor has run.
 */
#include "engine/System/mavokelroot.h"

#include "engine/System/mavokelregistrationmanager.h"

MAVO_DEFINE_CREATE(CMAVOKelRoot)

void CMAVOKelRoot::InitScript(CMAVOKelRegistration* registration) {
  registration->SetParentClassId(CMAVOKel::ms_classId);
}

CMAVOKelRoot::CMAVOKelRoot(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKel(parent, registration) {
  enablestage = 0;
}
