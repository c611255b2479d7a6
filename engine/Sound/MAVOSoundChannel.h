// A producer's sound channel: owns the platform channel and remembers the
// listener its producer chose last (a self-clearing reference owned by the
// producer, so a deleted listener is never reached).
#pragma once

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

class CAMAVOSFXChannel;
class CMAVOKelReference;
class CMAVOPluginSFXListener;
class CMAVOPluginSFXProducer;

class MAVOSoundChannel {
 public:
  MAVO_ALLOC_OPERATORS

  // Makes the console platform channel.
  MAVOSoundChannel();
  // Deletes the platform channel.
  virtual ~MAVOSoundChannel();
  MAVOSoundChannel(const MAVOSoundChannel&) = delete;
  MAVOSoundChannel& operator=(const MAVOSoundChannel&) = delete;

  // Hands the sound and the listener's and producer's settings to the
  // platform channel and requests the start; 0 when the platform refuses
  // the sound.
  int Start(s32 id, u32 mode);
  int Stop();

  CAMAVOSFXChannel* GetPlatformChannel() const { return platformChannel; }
  // The listener, or null when it has gone.
  CMAVOPluginSFXListener* GetListener() const;
  void SetListener(CMAVOPluginSFXListener* listener);

  CAMAVOSFXChannel* platformChannel = nullptr;
  CMAVOKelReference* listener = nullptr;  // owned by the producer
  CMAVOPluginSFXProducer* producer = nullptr;
};
