#include "game/VellHUD/ZMHUDRegistration.h"

#include "engine/System/mavokelregistrationmanager.h"
#include "game/VellHUD/ZMCamSplitter.h"
#include "game/VellHUD/ZMChampionshipResults.h"
#include "game/VellHUD/ZMCredits.h"
#include "game/VellHUD/ZMFLashingMessage.h"
#include "game/VellHUD/ZMPodiumPage.h"
#include "game/VellHUD/ZarminHUD.h"
#include "game/VellHUD/ZarminResults.h"

void ZMRegisterHUDClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  ZarminHUD::ms_classId = registry->Register("ZarminHUD", ZarminHUD::Create, ZarminHUD::InitScript, 0);
  CZMCamSplitter::ms_classId =
      registry->Register("CZMCamSplitter", CZMCamSplitter::Create, CZMCamSplitter::InitScript, 0);
  CZMFlashingMessage::ms_classId =
      registry->Register("CZMFlashingMessage", CZMFlashingMessage::Create, CZMFlashingMessage::InitScript, 0);
  ZarminResults::ms_classId = registry->Register("ZarminResults", ZarminResults::Create, ZarminResults::InitScript, 0);
  CZMChampionshipResults::ms_classId = registry->Register("CZMChampionshipResults", CZMChampionshipResults::Create,
                                                          CZMChampionshipResults::InitScript, 0);
  CZMPodiumPage::ms_classId = registry->Register("CZMPodiumPage", CZMPodiumPage::Create, CZMPodiumPage::InitScript, 0);
  CZMCredits::ms_classId = registry->Register("CZMCredits", CZMCredits::Create, CZMCredits::InitScript, 0);
}
