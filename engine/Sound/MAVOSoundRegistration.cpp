#include "engine/Sound/MAVOSoundRegistration.h"

#include "engine/Gui/MAVOGUIHooks.h"
#include "engine/Plugin/mavopluginperformance.h"
#include "engine/Sound/MAVOGUISound.h"
#include "engine/Sound/MAVOPluginMusic.h"
#include "engine/Sound/MAVOPluginSFXListener.h"
#include "engine/Sound/MAVOPluginSFXProducer.h"
#include "engine/Sound/MAVOResourceInstanceMusic.h"
#include "engine/Sound/MAVOResourceInstanceSFX.h"
#include "engine/Sound/MAVOSoundManager.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

void PlayGUISound(MAVOGUISoundKind kind) { CMAVOGUISound::PlayGUISound(kind); }

}  // namespace

void MAVORegisterSoundClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOSoundManager::RegisterWords();
  CMAVOPluginSFXProducer::RegisterWords();
  CMAVOPluginSFXListener::RegisterWords();
  CMAVOPluginMusic::RegisterWords();
  CMAVOGUISound::RegisterWords();
  MAVOGetGUIHooks().sound = PlayGUISound;
  // The performance overlay counts the voices still playing.
  MAVOGetPerformanceHooks().countActiveVoices = CMAVOSoundManager::CountActiveVoices;
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  CMAVOSoundManager::ms_classId =
      registry->Register("CMAVOSoundManager", CMAVOSoundManager::Create, CMAVOSoundManager::InitScript, 0);
  CMAVOPluginSFXProducer::ms_classId = registry->Register("CMAVOPluginSFXProducer", CMAVOPluginSFXProducer::Create,
                                                          CMAVOPluginSFXProducer::InitScript, 0);
  CMAVOPluginSFXListener::ms_classId = registry->Register("CMAVOPluginSFXListener", CMAVOPluginSFXListener::Create,
                                                          CMAVOPluginSFXListener::InitScript, 0);
  CMAVOPluginMusic::ms_classId =
      registry->Register("CMAVOPluginMusic", CMAVOPluginMusic::Create, CMAVOPluginMusic::InitScript, 0);
  CMAVOGUISound::ms_classId = registry->Register("CMAVOGUISound", CMAVOGUISound::Create, CMAVOGUISound::InitScript, 0);
  CMAVOResourceInstanceMusic::ms_classId = registry->Register(
      "CMAVOResourceInstanceMusic", CMAVOResourceInstanceMusic::Create, CMAVOResourceInstanceMusic::InitScript, 0);
  CMAVOResourceInstanceSFX::ms_classId = registry->Register(
      "CMAVOResourceInstanceSFX", CMAVOResourceInstanceSFX::Create, CMAVOResourceInstanceSFX::InitScript, 0);
}
