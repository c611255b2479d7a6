/*
 * Plays a list of tracks through the base producer's start and stop handling. Scripts or callers
 * fill the list and set trackIndex; when PreStage1 finds nothing playing, it resolves the track to
 * a soundId, files a request with Play and lets the base PreStage1 act on it in the same update.
 * Once the base sees the sound end it clears playing, and the next update, if the stage is still
 * enabled, moves on.
 */
#include "engine/Sound/MAVOPluginMusic.h"

#include <cstdlib>
#include <iterator>

#include "engine/Sound/MAVOSoundManager.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {}  // namespace

MAVO_DEFINE_CREATE(CMAVOPluginMusic)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kMusicKeywords[] = {{"track", CMAVOPluginMusic::ScriptTrack},
                                                {"shuffle", CMAVOPluginMusic::ScriptShuffle}};
MAVOKelScriptMethod s_musicMethods[std::size(kMusicKeywords) + 1] = {};

}  // namespace

void CMAVOPluginMusic::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOPluginSFXProducer::ms_classId, s_musicMethods);
}

void CMAVOPluginMusic::RegisterWords() { MAVORegisterScriptWords(s_musicMethods, kMusicKeywords); }

CMAVOPluginMusic::CMAVOPluginMusic(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOPluginSFXProducer(parent, registration) {}

CMAVOPluginMusic::~CMAVOPluginMusic() = default;

// The base constructor's calls reach the base version, as virtual dispatch does not extend to this
// class yet; the limit holds for calls made after construction.
void CMAVOPluginMusic::AddListener(CMAVOPluginSFXListener* listener) {
  if (GetListenerCount() == 0) CMAVOPluginSFXProducer::AddListener(listener);
}

void CMAVOPluginMusic::NextTrack() { trackIndex = trackIndex + 1 >= tracks.Size() ? 0 : trackIndex + 1; }

// With 3 tracks, index 0 goes back to 2; an empty list stays at 0.
void CMAVOPluginMusic::PreviousTrack() {
  trackIndex = trackIndex == 0 ? (tracks.Size() != 0 ? tracks.Size() - 1 : 0) : trackIndex - 1;
}

void CMAVOPluginMusic::SelectTrack(u32 index) { trackIndex = index; }
void CMAVOPluginMusic::AddTrack(const CMAVOString& track) { tracks.Append(track); }
u32 CMAVOPluginMusic::GetTrackCount() { return tracks.Size(); }
CMAVOString CMAVOPluginMusic::GetTrack(u32 index) { return index < tracks.Size() ? tracks[index] : CMAVOString(); }

void CMAVOPluginMusic::Shuffle() {
  const f32 unit = static_cast<f32>(std::rand()) * (1.0f / 2147483648.0f);
  const f32 count = static_cast<f32>(tracks.Size() != 0 ? tracks.Size() - 1 : 0);
  trackIndex = static_cast<u32>(unit * count);
}

void CMAVOPluginMusic::PlayTrack(u32 index, u32 mode) {
  // Set before Stop, which reads playMode to decide whether the stage stays enabled.
  playMode = mode;
  Stop();
  SelectTrack(index);
}

int CMAVOPluginMusic::PreStage1(u32 argument) {
  if (playing == 0 && tracks.Size() > 0) {
    if (started != 0) NextTrack();
    positional = 0;
    isMusic = 1;
    // An index set past the list plays the first track.
    if (trackIndex >= tracks.Size()) trackIndex = 0;
    const CMAVOString& track = tracks[trackIndex];
    // A list of one track wraps to the same name and replays with the soundId it already has.
    if (!(track == effectName)) {
      effectName = track;
      soundId = CMAVOSoundManager::PlayMusic(track.c_str());
      name = track;
    }
    Play(playMode);
    started = 1;
  }
  return CMAVOPluginSFXProducer::PreStage1(argument);
}

int CMAVOPluginMusic::ScriptTrack(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString track;
  reader->ReadString(track);
  static_cast<CMAVOPluginMusic*>(reader->GetCurrentObject())->AddTrack(track);
  return 1;
}

int CMAVOPluginMusic::ScriptShuffle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  static_cast<CMAVOPluginMusic*>(reader->GetCurrentObject())->Shuffle();
  return 1;
}
