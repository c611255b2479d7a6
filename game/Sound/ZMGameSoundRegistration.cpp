#include "game/Sound/ZMGameSoundRegistration.h"

#include "engine/System/mavokelregistrationmanager.h"
#include "game/Sound/CZMEnvSound.h"
#include "game/Sound/CZMPluginCarSFX.h"
#include "game/Sound/CZMSound.h"

void ZMRegisterGameSoundClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CZMPluginCarSFX::RegisterWords();
  CZMEnvSound::RegisterWords();
  CZMSound::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  CZMPluginCarSFX::ms_classId =
      registry->Register("CZMPluginCarSFX", CZMPluginCarSFX::Create, CZMPluginCarSFX::InitScript, 0);
  CZMEnvSound::ms_classId = registry->Register("CZMEnvSound", CZMEnvSound::Create, CZMEnvSound::InitScript, 0);
  CZMSound::ms_classId = registry->Register("CZMSound", CZMSound::Create, CZMSound::InitScript, 0);
}
