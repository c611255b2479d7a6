#include "game/core/ZMRaceFlowRegistration.h"

#include "engine/System/mavokelregistrationmanager.h"
#include "game/Race/ZMGameDef.h"
#include "game/core/ZMDataList.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"
#include "game/core/ZMRaceRuleBase.h"

void MAVORegisterRaceFlowClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CZMGameStatus::InitHeap();
  CZMDataList::RegisterWords();
  CZMGameDef::RegisterWords();
  CZMGameStatus::RegisterWords();
  CZMInfo::RegisterWords();
  CZMSpecialRace::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  CZMDataItem::ms_classId = registry->Register("CZMDataItem", CZMDataItem::Create, CZMDataItem::InitScript, 0);
  CZMDataList::ms_classId = registry->Register("CZMDataList", CZMDataList::Create, CZMDataList::InitScript, 0);
  CZMChampionship::ms_classId =
      registry->Register("CZMChampionship", CZMChampionship::Create, CZMChampionship::InitScript, 0);
  CZMPlayerStatus::ms_classId =
      registry->Register("CZMPlayerStatus", CZMPlayerStatus::Create, CZMPlayerStatus::InitScript, 0);
  CZMGameDef::ms_classId = registry->Register("CZMGameDef", CZMGameDef::Create, CZMGameDef::InitScript, 0);
  CZMGameStatus::ms_classId =
      registry->Register("CZMGameStatus", CZMGameStatus::Create, CZMGameStatus::InitScript, 0);
  CZMInfo::ms_classId = registry->Register("CZMInfo", CZMInfo::Create, CZMInfo::InitScript, 0);
  CZMSpecialRace::ms_classId =
      registry->Register("CZMSpecialRace", CZMSpecialRace::Create, CZMSpecialRace::InitScript, 0);
}
