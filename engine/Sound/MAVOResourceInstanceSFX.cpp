/*
 * Resolves an effect name to its number on loading and gives that number back on destruction.
 */
#include "engine/Sound/MAVOResourceInstanceSFX.h"

#include "engine/Sound/MAVOSoundManager.h"
#include "engine/System/mavokelregistrationmanager.h"

MAVO_DEFINE_CREATE(CMAVOResourceInstanceSFX)

void CMAVOResourceInstanceSFX::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOResourceInstance::ms_classId, nullptr);
}

CMAVOResourceInstanceSFX::CMAVOResourceInstanceSFX(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOResourceInstance(parent, registration) {}

CMAVOResourceInstanceSFX::~CMAVOResourceInstanceSFX() {
  // Still -1 if nothing was loaded or the name was unknown; 0 is a real number and is released.
  if (soundNumber >= 0) CMAVOSoundManager::ReleaseSFX(soundNumber);
}

void CMAVOResourceInstanceSFX::Load(const char* effectName) {
  name = CMAVOString(effectName);
  soundNumber = CMAVOSoundManager::FindSFX(effectName);
  // An unknown name also ends up loaded, with -1 as its number.
  SetLoadState(MAVO_RES_LOADED, 1);
}
