/*
 * Makes three sound classes known to the engine by name, with their script keywords, on the first
 * call only.
 */
#include "game/Sound/ZMGameSoundRegistration.h"

#include "engine/System/mavokelregistrationmanager.h"
#include "game/Sound/CZMEnvSound.h"
#include "game/Sound/CZMPluginCarSFX.h"
#include "game/Sound/CZMSound.h"

void ZMRegisterGameSoundClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  // CZMSound's method table, which its InitScript hands over, is filled here before the class is
  // registered.
  CZMPluginCarSFX::RegisterWords();
  CZMEnvSound::RegisterWords();
  CZMSound::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  MAVORegisterClass<CZMPluginCarSFX>(registry, "CZMPluginCarSFX");
  MAVORegisterClass<CZMEnvSound>(registry, "CZMEnvSound");
  MAVORegisterClass<CZMSound>(registry, "CZMSound");
}
