/*
 * Ties a music track to resource loading: the loaded state is set before the track is requested,
 * so it does not tell whether playback began.
 */
#include "engine/Sound/MAVOResourceInstanceMusic.h"

#include "engine/Sound/MAVOSoundManager.h"
#include "engine/System/mavokelregistrationmanager.h"

MAVO_DEFINE_CREATE(CMAVOResourceInstanceMusic)

void CMAVOResourceInstanceMusic::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOResourceInstance::ms_classId, nullptr);
}

CMAVOResourceInstanceMusic::CMAVOResourceInstanceMusic(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOResourceInstance(parent, registration) {}

CMAVOResourceInstanceMusic::~CMAVOResourceInstanceMusic() = default;

void CMAVOResourceInstanceMusic::Load(const char* musicName) {
  SetLoadState(MAVO_RES_LOADED, 1);
  name = CMAVOString(musicName);
  // Whatever PlayMusic returns is kept unchecked, so read the id, not the load state.
  musicId = CMAVOSoundManager::PlayMusic(musicName);
}
