#include "game/Sound/CZMSound.h"

#include <cmath>
#include <iterator>

#include "engine/Sound/MAVOPluginMusic.h"
#include "engine/Sound/MAVOPluginSFXProducer.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/Camera/CZMPluginCameraManager.h"
#include "game/FrontEnd/ZMPageFront.h"
#include "game/Race/ZMContextGame.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/cars/zmcar.h"

namespace {

constexpr const char* kBeepSound = "data\\sound\\zarminstart01.sfx";
constexpr const char* kGoSound = "data\\sound\\zarminstart02.sfx";
constexpr u32 kStartSoundRate = 44100;

template <u32 kSound>
int ScriptRaceSound(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  ZMReadNamedSound(reader, &static_cast<CZMSound*>(reader->GetCurrentObject())->sounds[kSound]);
  return 1;
}

constexpr MAVOScriptKeyword kRaceSoundKeywords[] = {
    {"lanelock", ScriptRaceSound<CZMSound::kLaneLock>}, {"posup", ScriptRaceSound<CZMSound::kPosUp>},
    {"posdown", ScriptRaceSound<CZMSound::kPosDown>},   {"start1", ScriptRaceSound<CZMSound::kStart1>},
    {"start2", ScriptRaceSound<CZMSound::kStart2>},     {"start3", ScriptRaceSound<CZMSound::kStart3>},
    {"startgo", ScriptRaceSound<CZMSound::kStartGo>},
};
MAVOKelScriptMethod s_raceSoundMethods[std::size(kRaceSoundKeywords) + 1] = {};

CMAVOPluginMusic* FirstMusic() {
  if (CMAVOPluginMusic::ms_classId == 0) return nullptr;
  return static_cast<CMAVOPluginMusic*>(CMAVOKelRegistrationManager::Get()->FindFirst(CMAVOPluginMusic::ms_classId, 1));
}

// Whether the car is lane-locked: its lock time runs, or it stands on a
// lane-lock lane. A car off the track (no piece) counts as not locked.
bool CarIsLocked(CZMCar* car) {
  if (car->piece == nullptr) return false;
  if (car->laneLockTimer > 0.0f) return true;
  const s32 lane = static_cast<s32>(std::lround(car->laneCoord));
  return car->piece->GetLaneAttribute(lane) == CZMCar::kLaneLock;
}

// The phases of a race on its way, from its start to its finish (the
// results and the podium come after).
bool IsRacePhase(u32 phase) {
  return phase == CZMContextGame::StateStart() || phase == CZMContextGame::StatePreview() ||
         phase == CZMContextGame::StateCountdown() || phase == CZMContextGame::StateGo() ||
         phase == CZMContextGame::StateRacing() || phase == CZMContextGame::StatePaused();
}

}  // namespace

MAVO_DEFINE_CREATE(CZMSound)

void CZMSound::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_raceSoundMethods);
}

void CZMSound::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_raceSoundMethods, kRaceSoundKeywords);
}

CZMSound::CZMSound(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  for (CMAVOKelReference*& link : producers) {
    auto* producer = static_cast<CMAVOPluginSFXProducer*>(CMAVOPluginSFXProducer::Create(parent));
    if (producer == nullptr) continue;
    producer->positional = 0;
    link = CreateReference(producer);
  }
  enablestage = MAVO_PRESTAGE1;
}

CZMSound::~CZMSound() {
  if (CMAVOPluginMusic* music = FirstMusic()) {
    music->enablestage = 0;
    music->Stop();
  }
}

int CZMSound::OnEvent(CAMAVOEvent*) { return 0; }

CMAVOPluginSFXProducer* CZMSound::GetProducer(u32 number) const {
  if (number < 1 || number > 2 || producers[number - 1] == nullptr) return nullptr;
  return static_cast<CMAVOPluginSFXProducer*>(producers[number - 1]->GetTarget());
}

bool CZMSound::AnyFollowedCarLocked() {
  if (CZMPluginCameraManager::ms_classId == 0 || CZMCar::ms_classId == 0) return false;
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  CMAVOKelInstanceIterator managers(CZMPluginCameraManager::ms_classId, 1);
  while (CMAVOKel* object = managers.Next()) {
    const auto* manager = static_cast<CZMPluginCameraManager*>(object);
    CMAVOKel* car = registry->FindById(static_cast<s32>(manager->targetCarId), CZMCar::ms_classId, 1);
    if (car != nullptr && CarIsLocked(static_cast<CZMCar*>(car))) return true;
  }
  return false;
}

bool CZMSound::PlayStartSound(CMAVOPluginSFXProducer* producer, const char* sound) {
  if (producer == nullptr || producer->IsPlaying() != 0) return false;
  producer->frequency = kStartSoundRate;
  producer->frequencyNotSet = 0;
  producer->SetSFX(CMAVOString(sound), 0, 1.0f);
  return true;
}

int CZMSound::PreStage1(u32 phase) {
  // 1. The music, from the race start or once the title has been shown.
  const bool titleShown = CZMPageFront::ms_classId != 0 &&
                          CMAVOKelRegistrationManager::Get()->FindFirst(CZMPageFront::ms_classId, 1) != nullptr &&
                          CZMPageFront::HasBeenShown();
  if (phase == CZMContextGame::StateStart() || titleShown) {
    if (CMAVOPluginMusic* music = FirstMusic()) music->enablestage = MAVO_PRESTAGE1;
  }
  // The race's own music, the first track of its list, repeats while the
  // race runs: left alone the plug-in would step on to the next track (the
  // podium's fanfare) as soon as a track ended.
  if (IsRacePhase(phase)) {
    CMAVOPluginMusic* music = FirstMusic();
    if (music != nullptr && music->started != 0 && music->IsPlaying() == 0) {
      // Its next update starts the first track without stepping on, and
      // looks its name up afresh, which starts the stream again.
      music->SelectTrack(0);
      music->started = 0;
      music->effectName = CMAVOString();
    }
  }
  CMAVOPluginSFXProducer* first = GetProducer(1);
  CMAVOPluginSFXProducer* second = GetProducer(2);
  // 2. The lane-lock loop while a followed car is locked.
  if (phase == CZMContextGame::StateRacing() && first != nullptr) {
    if (AnyFollowedCarLocked()) {
      if (first->IsPlaying() == 0) first->SetSFX(sounds[kLaneLock].name, 1, sounds[kLaneLock].volume);
    } else {
      first->Stop();
    }
  }
  // 3. The rest needs a race.
  CZMContextGame* context = CZMContextGame::Get();
  if (context == nullptr) return MAVO_STAGE_CONTINUE;
  // 4. A beep at each new countdown number, alternating producers.
  if (phase == CZMContextGame::StateCountdown()) {
    const s32 number = static_cast<s32>(context->counter);
    if (number != lastCountdown) {
      lastCountdown = number;
      if (number == 3 || number == 1) PlayStartSound(first, kBeepSound);
      if (number == 2) PlayStartSound(second, kBeepSound);
    }
  }
  // 5. The go sound once, tried again while producer 2 is busy.
  if (phase == CZMContextGame::StateRacing()) {
    if (lastCountdown != kGoPlayed) {
      if (PlayStartSound(second, kGoSound)) lastCountdown = kGoPlayed;
    } else if (second != nullptr && second->IsPlaying() == 0) {
      for (CMAVOPluginSFXProducer* producer : {first, second}) {
        if (producer == nullptr) continue;
        producer->frequency = kStartSoundRate;
        producer->frequencyNotSet = 0;
      }
    }
  }
  return MAVO_STAGE_CONTINUE;
}
