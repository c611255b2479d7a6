// The abstract platform sound channel: the per-voice settings of one sound
// channel and the listener-relative volume and pan that every platform
// computes the same way.
#pragma once

#include "NiMain/NiPoint3.h"
#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

class CAMAVOSFXChannel {
 public:
  MAVO_ALLOC_OPERATORS

  CAMAVOSFXChannel() = default;
  virtual ~CAMAVOSFXChannel() = default;
  CAMAVOSFXChannel(const CAMAVOSFXChannel&) = delete;
  CAMAVOSFXChannel& operator=(const CAMAVOSFXChannel&) = delete;

  virtual int SetSound(s32 id, u32 mode) = 0;
  virtual int IsSounding() = 0;
  // Starts a requested sound and updates a sounding one from the position
  // relative to the listener (listener axes).
  virtual int Start(NiPoint3& position) = 0;
  virtual int SetDistanceFactor(f32 factor) = 0;
  virtual int SetDopplerFactor(f32 factor) = 0;
  virtual int SetFrequency(f32 frequency) = 0;
  virtual int SetMaxRange(f32 range) = 0;
  virtual int SetMinRange(f32 range) = 0;
  virtual int SetRolloffFactor(f32 factor) = 0;
  virtual int SetVolume(f32 volume) = 0;
  virtual int RequestStart(u32 mode) = 0;
  virtual int Stop() = 0;
  virtual int IsActive() = 0;

  // Scales the position by the distance factor (in place), then gives the
  // volume (0..1: the channel volume, the effect volume and the fall-off
  // between the minimum and maximum range) and the pan (-0.3 left .. 0.7
  // right).
  void Compute3D(NiPoint3& position, f32* volumeOut, f32* panOut) const;

  f32 frequency = 44100.0f;
  s32 voiceHandle = -1;
  s32 soundId = -1;
  f32 volume = 1.0f;
  f32 dopplerFactor = 10.0f;
  f32 distanceFactor = 0.1f;
  f32 minRange = 1.0f;
  f32 maxRange = 1.0e9f;
};
