/*
 * Plays one sound effect or music stream for a game object, heard by linked listeners. Play only
 * records a request and enables the stage; PreStage1 later picks a listener, starts the channel
 * and refreshes volume, frequency and position until the sound ends or goes out of range, then
 * calls Stop. The flags startRequested and playing carry that state between updates, and a
 * negative soundId keeps PreStage1 idle. Names are resolved to ids beforehand, in TakeSFXName.
 */
#include "engine/Sound/MAVOPluginSFXProducer.h"

#include <iterator>

#include "NiMain/NiAVObject.h"
#include "engine/Game/mavokelgame.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/Sound/AMAVOSFXChannel.h"
#include "engine/Sound/MAVOPluginSFXListener.h"
#include "engine/Sound/MAVOResourceInstanceSFX.h"
#include "engine/Sound/MAVOSoundChannel.h"
#include "engine/Sound/MAVOSoundManager.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

CMAVOPluginSFXProducer* CurrentProducer(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOPluginSFXProducer*>(reader->GetCurrentObject());
}

// Null when the parent is not a game object or has no node; callers must handle both.
NiAVObject* OwnerNode(CMAVOKel* plugin) {
  CMAVOKel* owner = plugin->ParentIfClass(CMAVOKelGame::ms_classId);
  return owner != nullptr ? static_cast<CMAVOKelGame*>(owner)->GetNode() : nullptr;
}

}  // namespace

// Without a node the origin stands in, so a producer and a listener that both lack one are at
// distance 0.
NiPoint3 MAVOSoundOwnerTranslate(CMAVOKel* plugin) {
  const NiAVObject* node = OwnerNode(plugin);
  return node != nullptr ? node->GetWorldTranslate() : NiPoint3(0.0f, 0.0f, 0.0f);
}

MAVO_DEFINE_CREATE(CMAVOPluginSFXProducer)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kProducerKeywords[] = {{"volume", CMAVOPluginSFXProducer::ScriptVolume},
                                                   {"sfx", CMAVOPluginSFXProducer::ScriptSFX},
                                                   {"maxrange", CMAVOPluginSFXProducer::ScriptMaxRange},
                                                   {"minrange", CMAVOPluginSFXProducer::ScriptMinRange},
                                                   {"freq", CMAVOPluginSFXProducer::ScriptFreq}};
MAVOKelScriptMethod s_producerMethods[std::size(kProducerKeywords) + 1] = {};

}  // namespace

void CMAVOPluginSFXProducer::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_producerMethods);
}

void CMAVOPluginSFXProducer::RegisterWords() { MAVORegisterScriptWords(s_producerMethods, kProducerKeywords); }

CMAVOPluginSFXProducer::CMAVOPluginSFXProducer(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration), channel(MAVO_NEW MAVOSoundChannel) {
  // The channel can be null if the allocation fails, which is why Stop and PreStage1 test it.
  if (channel != nullptr) channel->producer = this;
  CMAVOKelInstanceIterator existing(CMAVOPluginSFXListener::ms_classId, 1);
  while (CMAVOKel* listener = existing.Next()) AddListener(static_cast<CMAVOPluginSFXListener*>(listener));
}

CMAVOPluginSFXProducer::~CMAVOPluginSFXProducer() {
  // Must come before the delete, because Stop still uses the channel.
  CMAVOPluginSFXProducer::Stop();
  delete channel;
  channel = nullptr;
  // The references themselves go with the other owned references.
  listeners.Clear();
}

// Does not check for duplicates; callers that may repeat a listener ask HasListener first. A link
// that cannot be stored is deleted at once.
void CMAVOPluginSFXProducer::AddListener(CMAVOPluginSFXListener* listener) {
  if (listener == nullptr) return;
  CMAVOKelReference* link = CreateReference(listener);
  if (link != nullptr && !listeners.Append(link)) delete link;
}

// Null for an index past the end, and also for a link whose target is gone, so loops over the list
// must skip nulls.
CMAVOPluginSFXListener* CMAVOPluginSFXProducer::GetListener(u32 index) {
  if (index >= listeners.Size()) return nullptr;
  return static_cast<CMAVOPluginSFXListener*>(listeners[index]->GetTarget());
}

int CMAVOPluginSFXProducer::HasListener(CMAVOPluginSFXListener* listener) {
  for (u32 i = 0; i < listeners.Size(); ++i) {
    if (listeners[i]->GetTarget() == listener) return 1;
  }
  return 0;
}

f32 CMAVOPluginSFXProducer::DistanceToListener(CMAVOPluginSFXListener* listener) {
  return (MAVOSoundOwnerTranslate(this) - MAVOSoundOwnerTranslate(listener)).Length();
}

CMAVOPluginSFXListener* CMAVOPluginSFXProducer::NearestListener() {
  CMAVOPluginSFXListener* nearest = nullptr;
  f32 best = 0.0f;
  for (u32 i = 0; i < listeners.Size(); ++i) {
    CMAVOPluginSFXListener* listener = GetListener(i);
    if (listener == nullptr) continue;
    const f32 distance = DistanceToListener(listener);
    // The first live listener seeds the search. The strict comparison keeps the earlier one on a
    // tie: distances 8, 5, 5 pick the second.
    if (nearest == nullptr || distance < best) {
      nearest = listener;
      best = distance;
    }
  }
  return nearest;
}

int CMAVOPluginSFXProducer::Play(u32 mode) {
  playMode = mode;
  // A positional sound out of range is refused, except in mode 1, whose request stays pending
  // until PreStage1 finds a listener in range. The new playMode is kept even when 0 is returned.
  if (positional != 0 && mode != 1) {
    CMAVOPluginSFXListener* listener = NearestListener();
    if (listener == nullptr || DistanceToListener(listener) > maxRange) return 0;
  }
  // Stop comes before the stage is enabled, since in modes other than 1 it clears enablestage.
  if (playing != 0) Stop();
  enablestage = MAVO_PRESTAGE1;
  startRequested = 1;
  return 1;
}

void CMAVOPluginSFXProducer::TakeSFXName(const CMAVOString& effect) {
  // An unchanged name keeps its soundId and skips the lookup, including when the earlier lookup
  // found nothing.
  if (effect == effectName) return;
  effectName = effect;
  if (isMusic != 0) {
    soundId = CMAVOSoundManager::PlayMusic(effect.c_str());
  } else {
    // Cleared first so that a failed load cannot leave the previous effect's id in place.
    soundId = -1;
    CMAVOResourceManager* manager = CMAVOResourceManager::Get();
    CAMAVOResourceInstance* resource =
        manager != nullptr ? manager->FindOrLoadResource(CMAVOResourceInstanceSFX::ms_classId, effect.c_str())
                           : nullptr;
    if (resource != nullptr) soundId = static_cast<CMAVOResourceInstanceSFX*>(resource)->GetSoundId();
  }
  name = effectName;
}

// The name and volume stay set even if Play refuses the request and 0 is returned.
int CMAVOPluginSFXProducer::SetSFX(const CMAVOString& effect, u32 mode, f32 newVolume) {
  TakeSFXName(effect);
  volume = newVolume;
  return Play(mode);
}

int CMAVOPluginSFXProducer::Stop() {
  if (playing != 0) {
    if (channel != nullptr) channel->Stop();
    playing = 0;
  }
  // Mode 1 leaves the stage enabled, which lets the music plug-in's PreStage1 run again after a
  // track and go on to the next.
  if (playMode != 1) enablestage = 0;
  return 1;
}

int CMAVOPluginSFXProducer::PreStage1(u32) {
  if ((startRequested == 0 && playing == 0) || soundId < 0) return MAVO_STAGE_CONTINUE;
  CMAVOPluginSFXListener* listener = nullptr;
  bool inRange = false;
  if (positional == 0) {
    inRange = true;
    // Range does not matter here, but a live listener is still required; the first one in the list
    // is taken.
    for (u32 i = 0; i < listeners.Size() && listener == nullptr; ++i) listener = GetListener(i);
  } else {
    listener = NearestListener();
    if (listener == nullptr) return MAVO_STAGE_CONTINUE;
    // The limit is inclusive, matching Play: with maxRange 100, a distance of exactly 100 is
    // heard.
    inRange = DistanceToListener(listener) <= maxRange;
  }
  if (listener == nullptr || channel == nullptr) return MAVO_STAGE_CONTINUE;
  channel->SetListener(listener);
  if (startRequested != 0 && inRange) {
    // The request is used up even if the channel fails to start and playing becomes 0. Out of
    // range, it is left pending.
    playing = static_cast<u32>(channel->Start(soundId, playMode));
    startRequested = 0;
  }
  if (playing != 0) {
    int active = 0;
    if (inRange) {
      CAMAVOSFXChannel* platform = channel->GetPlatformChannel();
      platform->SetVolume(volume);
      if (frequencyNotSet == 0) platform->SetFrequency(static_cast<f32>(frequency));
      NiPoint3 position(0.0f, 0.0f, 0.0f);
      if (positional != 0) {
        const CMAVOKelGame* owner = nullptr;
        if (CMAVOKel* parent = listener->ParentIfClass(CMAVOKelGame::ms_classId)) {
          owner = static_cast<CMAVOKelGame*>(parent);
        }
        // The offset is turned into the listener's own axes: the transpose of a rotation is its
        // inverse. If the listener's x axis points along world y, an offset of (0, 10, 0) becomes
        // (10, 0, 0). Without a node the world offset is used as it is.
        const NiPoint3 offset = MAVOSoundOwnerTranslate(this) - MAVOSoundOwnerTranslate(listener);
        position = owner != nullptr && owner->GetNode() != nullptr
                       ? owner->GetNode()->GetWorldRotate().Transpose().TimesVector(offset)
                       : offset;
      }
      // Called on each in-range update while playing, not just the first, so the position follows
      // movement of either object.
      platform->Start(position);
      active = platform->IsActive();
    }
    // Leaving the range ends the sound just as reaching its end does.
    if (!inRange || active == 0) Stop();
  }
  return MAVO_STAGE_CONTINUE;
}

int CMAVOPluginSFXProducer::ScriptVolume(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CurrentProducer(reader)->volume = reader->ReadFloat();
  return 1;
}
int CMAVOPluginSFXProducer::ScriptSFX(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString effect;
  reader->ReadString(effect);
  // Resolves the sound without requesting playback; that takes a call to Play.
  CurrentProducer(reader)->TakeSFXName(effect);
  return 1;
}
int CMAVOPluginSFXProducer::ScriptMaxRange(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CurrentProducer(reader)->maxRange = static_cast<f32>(reader->ReadInt());
  return 1;
}
int CMAVOPluginSFXProducer::ScriptMinRange(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CurrentProducer(reader)->minRange = static_cast<f32>(reader->ReadInt());
  return 1;
}
int CMAVOPluginSFXProducer::ScriptFreq(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOPluginSFXProducer* producer = CurrentProducer(reader);
  producer->frequency = static_cast<u32>(reader->ReadInt());
  // Until this is cleared PreStage1 leaves the channel's frequency alone.
  producer->frequencyNotSet = 0;
  return 1;
}
