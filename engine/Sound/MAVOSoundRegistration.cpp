/*
 * Connects the sound code to the rest of the engine in one call. It first registers the script
 * words, then fills the GUI and performance hooks, and last enters the classes in the registration
 * manager under their names. The hooks let the GUI and the overlay reach sound through function
 * pointers.
 */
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

// A plain function whose address fits the GUI hook.
void PlayGUISound(MAVOGUISoundKind kind) { CMAVOGUISound::PlayGUISound(kind); }

}  // namespace

void MAVORegisterSoundClasses() {
  static bool registered = false;
  if (registered) return;
  // Set before the work starts, so a second call returns at once and nothing is registered twice.
  registered = true;
  // Words come before classes: the manager's InitScript hands over the same table that
  // RegisterWords works on.
  CMAVOSoundManager::RegisterWords();
  CMAVOPluginSFXProducer::RegisterWords();
  CMAVOPluginSFXListener::RegisterWords();
  CMAVOPluginMusic::RegisterWords();
  CMAVOGUISound::RegisterWords();
  MAVOGetGUIHooks().sound = PlayGUISound;
  // The performance overlay counts the voices still playing.
  MAVOGetPerformanceHooks().countActiveVoices = CMAVOSoundManager::CountActiveVoices;
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  MAVORegisterClass<CMAVOSoundManager>(registry, "CMAVOSoundManager");
  MAVORegisterClass<CMAVOPluginSFXProducer>(registry, "CMAVOPluginSFXProducer");
  MAVORegisterClass<CMAVOPluginSFXListener>(registry, "CMAVOPluginSFXListener");
  MAVORegisterClass<CMAVOPluginMusic>(registry, "CMAVOPluginMusic");
  MAVORegisterClass<CMAVOGUISound>(registry, "CMAVOGUISound");
  MAVORegisterClass<CMAVOResourceInstanceMusic>(registry, "CMAVOResourceInstanceMusic");
  MAVORegisterClass<CMAVOResourceInstanceSFX>(registry, "CMAVOResourceInstanceSFX");
}
