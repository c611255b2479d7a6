#include "game/FrontEnd/ZMFrontEndRegistration.h"

#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMContextFrontEnd.h"
#include "game/FrontEnd/ZMContextLoading.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/FrontEnd/ZMOptionControls.h"
#include "game/FrontEnd/ZMPageAutoSaveLoad.h"
#include "game/FrontEnd/ZMPageBoxset.h"
#include "game/FrontEnd/ZMPageCar.h"
#include "game/FrontEnd/ZMPageCheats.h"
#include "game/FrontEnd/ZMPageCustomArcade.h"
#include "game/FrontEnd/ZMPageCustomChamp.h"
#include "game/FrontEnd/ZMPageCustomSound.h"
#include "game/FrontEnd/ZMPageFront.h"
#include "game/FrontEnd/ZMPageGameMode.h"
#include "game/FrontEnd/ZMPageHandler.h"
#include "game/FrontEnd/ZMPageLanguage.h"
#include "game/FrontEnd/ZMPageLoad.h"
#include "game/FrontEnd/ZMPageMain.h"
#include "game/FrontEnd/ZMPageMemoryCards.h"
#include "game/FrontEnd/ZMPageMultiPlayer.h"
#include "game/FrontEnd/ZMPageMultiSelect.h"
#include "game/FrontEnd/ZMPageOption.h"
#include "game/FrontEnd/ZMPageOption1.h"
#include "game/FrontEnd/ZMPageOption2.h"
#include "game/FrontEnd/ZMPageOption3.h"
#include "game/FrontEnd/ZMPageOption4.h"
#include "game/FrontEnd/ZMPagePlayerCont.h"
#include "game/FrontEnd/ZMPageRecords.h"
#include "game/FrontEnd/ZMPageRoom.h"
#include "game/FrontEnd/ZMPageSave.h"
#include "game/FrontEnd/ZMPageSpecial.h"
#include "game/FrontEnd/ZMPageTimeTrialTrack.h"
#include "game/FrontEnd/ZMPageTrack.h"
#include "game/FrontEnd/ZMPageUserCheats.h"
#include "game/FrontEnd/ZMPageVoltage.h"
#include "game/LoadSave/CMAVOPagedGuiRoot.h"
#include "game/LoadSave/ZMLoad.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/LoadSave/ZMSave.h"
#include "game/Race/ZMContextGame.h"
#include "game/VellHUD/ZMFadeEffect.h"
#include "game/core/ZMGameStatus.h"

void ZMRegisterFrontEndClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  CZMPageHandler::ms_classId =
      registry->Register("CZMPageHandler", CZMPageHandler::Create, CZMPageHandler::InitScript, 0);
  CZMGUIRoot::ms_classId = registry->Register("CZMGUIRoot", CZMGUIRoot::Create, CZMGUIRoot::InitScript, 0);
  CZMContextFrontEnd::ms_classId =
      registry->Register("CZMContextFrontEnd", CZMContextFrontEnd::Create, CZMContextFrontEnd::InitScript, 0);
  CZMContextLoading::ms_classId =
      registry->Register("CZMContextLoading", CZMContextLoading::Create, CZMContextLoading::InitScript, 0);
  CZMContextLoading::InstallHooks();
  CZMFadeEffect::ms_classId = registry->Register("CZMFadeEffect", CZMFadeEffect::Create, CZMFadeEffect::InitScript, 0);
  CZMPageFront::ms_classId = registry->Register("CZMPageFront", CZMPageFront::Create, CZMPageFront::InitScript, 0);
  CZMPageMain::ms_classId = registry->Register("CZMPageMain", CZMPageMain::Create, CZMPageMain::InitScript, 0);
  CZMPageGameMode::ms_classId =
      registry->Register("CZMPageGameMode", CZMPageGameMode::Create, CZMPageGameMode::InitScript, 0);
  CZMPageVoltage::ms_classId =
      registry->Register("CZMPageVoltage", CZMPageVoltage::Create, CZMPageVoltage::InitScript, 0);
  CZMPageRoom::ms_classId = registry->Register("CZMPageRoom", CZMPageRoom::Create, CZMPageRoom::InitScript, 0);
  CZMPageTrack::ms_classId = registry->Register("CZMPageTrack", CZMPageTrack::Create, CZMPageTrack::InitScript, 0);
  CZMPageBoxset::ms_classId = registry->Register("CZMPageBoxset", CZMPageBoxset::Create, CZMPageBoxset::InitScript, 0);
  CZMPageCar::ms_classId = registry->Register("CZMPageCar", CZMPageCar::Create, CZMPageCar::InitScript, 0);
  CZMPageSpecial::ms_classId =
      registry->Register("CZMPageSpecial", CZMPageSpecial::Create, CZMPageSpecial::InitScript, 0);
  CZMPageTimeTrialTrack::ms_classId =
      registry->Register("CZMPageTimeTrialTrack", CZMPageTimeTrialTrack::Create, CZMPageTimeTrialTrack::InitScript, 0);
  CZMPageMultiPlayer::ms_classId =
      registry->Register("CZMPageMultiPlayer", CZMPageMultiPlayer::Create, CZMPageMultiPlayer::InitScript, 0);
  CZMPageMultiSelect::ms_classId =
      registry->Register("CZMPageMultiSelect", CZMPageMultiSelect::Create, CZMPageMultiSelect::InitScript, 0);
  CZMPageOption::ms_classId = registry->Register("CZMPageOption", CZMPageOption::Create, CZMPageOption::InitScript, 0);
  CZMPageOption1::ms_classId =
      registry->Register("CZMPageOption1", CZMPageOption1::Create, CZMPageOption1::InitScript, 0);
  CZMPageOption2::ms_classId =
      registry->Register("CZMPageOption2", CZMPageOption2::Create, CZMPageOption2::InitScript, 0);
  CZMPageOption3::ms_classId =
      registry->Register("CZMPageOption3", CZMPageOption3::Create, CZMPageOption3::InitScript, 0);
  CZMPageMemoryCards::ms_classId =
      registry->Register("CZMPageMemoryCards", CZMPageMemoryCards::Create, CZMPageMemoryCards::InitScript, 0);
  CZMPageCheats::ms_classId = registry->Register("CZMPageCheats", CZMPageCheats::Create, CZMPageCheats::InitScript, 0);
  CZMPageUserCheats::ms_classId =
      registry->Register("CZMPageUserCheats", CZMPageUserCheats::Create, CZMPageUserCheats::InitScript, 0);
  CZMPageCustomArcade::ms_classId =
      registry->Register("CZMPageCustomArcade", CZMPageCustomArcade::Create, CZMPageCustomArcade::InitScript, 0);
  CZMPageCustomChamp::ms_classId =
      registry->Register("CZMPageCustomChamp", CZMPageCustomChamp::Create, CZMPageCustomChamp::InitScript, 0);
  CZMPageRecords::ms_classId =
      registry->Register("CZMPageRecords", CZMPageRecords::Create, CZMPageRecords::InitScript, 0);
  // The front end starts races.
  ZMGetContextFrontEndHooks().startRace = CZMContextGame::StartRace;
}

void ZMRegisterOptionPageClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  CZMPagePlayerCont::ms_classId =
      registry->Register("CZMPagePlayerCont", CZMPagePlayerCont::Create, CZMPagePlayerCont::InitScript, 0);
  CZMPageOption4::ms_classId =
      registry->Register("CZMPageOption4", CZMPageOption4::Create, CZMPageOption4::InitScript, 0);
  CZMPageLanguage::ms_classId =
      registry->Register("CZMPageLanguage", CZMPageLanguage::Create, CZMPageLanguage::InitScript, 0);
  CZMPageCustomSound::ms_classId =
      registry->Register("CZMPageCustomSound", CZMPageCustomSound::Create, CZMPageCustomSound::InitScript, 0);
}

void ZMRegisterCardPageClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  CZMPageAutoSaveLoad::ms_classId =
      registry->Register("CZMPageAutoSaveLoad", CZMPageAutoSaveLoad::Create, CZMPageAutoSaveLoad::InitScript, 0);
  CZMPageLoad::ms_classId = registry->Register("CZMPageLoad", CZMPageLoad::Create, CZMPageLoad::InitScript, 0);
  CZMPageSave::ms_classId = registry->Register("CZMPageSave", CZMPageSave::Create, CZMPageSave::InitScript, 0);
  CZMPageAutoSaveLoad::InstallHooks();
}

void ZMRegisterInRaceCardPageClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  ZMSave::RegisterWords();
  CMAVOPagedGuiRoot::ms_classId =
      registry->Register("CMAVOPagedGuiRoot", CMAVOPagedGuiRoot::Create, CMAVOPagedGuiRoot::InitScript, 0);
  ZMSave::ms_classId = registry->Register("ZMSave", ZMSave::Create, ZMSave::InitScript, 0);
  ZMLoad::ms_classId = registry->Register("ZMLoad", ZMLoad::Create, ZMLoad::InitScript, 0);
}

void ZMRegisterTrackCardPageClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  ZMLoadTrack::ms_classId =
      CMAVOKelRegistrationManager::Get()->Register("ZMLoadTrack", ZMLoadTrack::Create, ZMLoadTrack::InitScript, 0);
}
