/*
 * Gives the championship's running totals a home that other code reaches through Find, which asks
 * the registry for the first live instance and yields null while the class id is still 0.
 */
#include "game/VellHUD/ZMChampionshipResults.h"

#include "engine/System/mavokelregistrationmanager.h"

MAVO_DEFINE_CREATE(CZMChampionshipResults)

void CZMChampionshipResults::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CZMChampionshipResults::CZMChampionshipResults(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = 0;
}

CZMChampionshipResults* CZMChampionshipResults::Find() {
  if (ms_classId == 0) return nullptr;
  return static_cast<CZMChampionshipResults*>(CMAVOKelRegistrationManager::Get()->FindFirst(ms_classId, 1));
}
