/*
 * Carries a producer's settings and its listener's factors down to the platform channel. The
 * producer must be set before SetListener has any effect, and Start reads the settings afresh on
 * each call.
 */
#include "engine/Sound/MAVOSoundChannel.h"

#include "engine/Sound/MAVOPluginSFXListener.h"
#include "engine/Sound/MAVOPluginSFXProducer.h"
#include "engine/Sound/MAVOSFXChannelConsole.h"
#include "engine/System/mavokelreference.h"

MAVOSoundChannel::MAVOSoundChannel() : platformChannel(MAVO_NEW MAVOSFXChannelConsole) {}

// The listener reference is left alone, since the producer owns it.
MAVOSoundChannel::~MAVOSoundChannel() { delete platformChannel; }

CMAVOPluginSFXListener* MAVOSoundChannel::GetListener() const {
  return listener != nullptr ? static_cast<CMAVOPluginSFXListener*>(listener->GetTarget()) : nullptr;
}

void MAVOSoundChannel::SetListener(CMAVOPluginSFXListener* target) {
  if (producer == nullptr || target == nullptr) return;
  // One reference is made and then reused; it is registered again only when the target changes.
  if (listener == nullptr) listener = producer->CreateReference(nullptr);
  if (listener != nullptr && listener->GetTarget() != target) target->AddReferrer(listener);
}

int MAVOSoundChannel::Start(s32 id, u32 mode) {
  if (platformChannel == nullptr || platformChannel->SetSound(id, mode) == 0) return 0;
  // Without a listener the distance, Doppler and rolloff factors are not passed on, but the start
  // still goes ahead.
  const CMAVOPluginSFXListener* heard = GetListener();
  if (heard != nullptr) {
    platformChannel->SetDistanceFactor(heard->distanceFactor);
    platformChannel->SetDopplerFactor(heard->dopplerFactor);
  }
  if (producer != nullptr) {
    platformChannel->SetMinRange(producer->minRange);
    platformChannel->SetMaxRange(producer->maxRange);
  }
  if (heard != nullptr) platformChannel->SetRolloffFactor(heard->rolloffFactor);
  if (producer != nullptr) platformChannel->SetVolume(producer->volume);
  // No voice sounds yet; that happens in the platform channel's own Start.
  platformChannel->RequestStart(mode);
  return 1;
}

int MAVOSoundChannel::Stop() { return platformChannel != nullptr ? platformChannel->Stop() : 1; }
