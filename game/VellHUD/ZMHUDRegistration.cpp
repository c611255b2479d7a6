/*
 * Enters seven HUD classes in the registry under the names given here, once per run. The static
 * flag turns a repeated call into a no-op, so no class is registered twice. A class has to be
 * registered before code that looks it up by its class id can find it.
 */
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
  MAVORegisterClass<ZarminHUD>(registry, "ZarminHUD");
  MAVORegisterClass<CZMCamSplitter>(registry, "CZMCamSplitter");
  MAVORegisterClass<CZMFlashingMessage>(registry, "CZMFlashingMessage");
  MAVORegisterClass<ZarminResults>(registry, "ZarminResults");
  MAVORegisterClass<CZMChampionshipResults>(registry, "CZMChampionshipResults");
  MAVORegisterClass<CZMPodiumPage>(registry, "CZMPodiumPage");
  MAVORegisterClass<CZMCredits>(registry, "CZMCredits");
}
