/*
 * Passes the engine's sound calls to MAVOSFXChannelConsole, which does the actual playing, and
 * ties them to the object tree and the script language. Building the object starts the sound, and
 * PostStage2 then runs the update each frame. The volume setters keep a copy of the value they
 * pass on. The play, find, pause, resume, release and count calls are static and need no instance.
 */
#include "engine/Sound/MAVOSoundManager.h"

#include <iterator>

#include "engine/Sound/MAVOMusicStream.h"
#include "engine/Sound/MAVOSFXChannelConsole.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {}  // namespace

MAVO_DEFINE_CREATE(CMAVOSoundManager)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kManagerKeywords[] = {{"mastervolume", CMAVOSoundManager::ScriptMasterVolume}};
// One entry longer than kManagerKeywords, so two for the one keyword, and all zero at start.
// RegisterWords and InitScript both work on this table.
MAVOKelScriptMethod s_managerMethods[std::size(kManagerKeywords) + 1] = {};

}  // namespace

void CMAVOSoundManager::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_managerMethods);
}

void CMAVOSoundManager::RegisterWords() { MAVORegisterScriptWords(s_managerMethods, kManagerKeywords); }

CMAVOSoundManager::CMAVOSoundManager(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  MAVOSFXChannelConsole::InitSound();
  enablestage = MAVO_POSTSTAGE2;
}

CMAVOSoundManager::~CMAVOSoundManager() = default;

CMAVOSoundManager* CMAVOSoundManager::Find() {
  return static_cast<CMAVOSoundManager*>(CMAVOKelRegistrationManager::Get()->FindFirst(ms_classId, 1));
}

// One lookup serves both kinds: a second argument of 1 asks FindSound for music, 0 for an effect.
s32 CMAVOSoundManager::PlayMusic(const char* name) { return MAVOSFXChannelConsole::FindSound(name, 1); }
s32 CMAVOSoundManager::FindSFX(const char* name) { return MAVOSFXChannelConsole::FindSound(name, 0); }

int CMAVOSoundManager::SetMusicVolume(f32 volume) {
  // Kept so that GetMusicVolume can answer without asking the channel layer.
  musicVolume = volume;
  MAVOSFXChannelConsole::SetMusicVolume(volume);
  return 1;
}

int CMAVOSoundManager::SetSFXVolume(f32 volume) {
  effectVolume = volume;
  MAVOSFXChannelConsole::SetEffectVolume(volume);
  return 1;
}

int CMAVOSoundManager::PauseAll() { return MAVOSFXChannelConsole::PauseAll(); }
int CMAVOSoundManager::ResumeAll() { return MAVOSFXChannelConsole::ResumeAll(); }
u32 CMAVOSoundManager::CountActiveVoices() { return MAVOSFXChannelConsole::CountPlayingVoices(); }
int CMAVOSoundManager::ReleaseSFX(s32 id) { return MAVOSFXChannelConsole::ReleaseSound(id); }

int CMAVOSoundManager::PostStage2(u32) {
  MAVOSFXChannelConsole::Update();
  MAVOMusicStreamReportDriveError();
  return MAVO_STAGE_CONTINUE;
}

int CMAVOSoundManager::ScriptMasterVolume(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // Each read moves the script reader on, so the three calls stay separate statements; as
  // arguments of one call their order would not be fixed.
  const f32 first = reader->ReadFloat();
  reader->ReadComma();
  const f32 second = reader->ReadFloat();
  MAVOSFXChannelConsole::SetMasterVolume(first, second);
  return 1;
}
