// The race's own sounds, which belong to no single car: the three beeps of
// the countdown, the go sound as the race starts, and a warning loop while
// a player's car is lane-locked. It also switches the music on when a race
// starts or once the title page has been shown, and off when it goes, and
// keeps the race's music on its track until the race is run. It
// plays through two non-positional producers, made as children of its own
// parent, and works in pre-stage 1 with the race phase.
#pragma once

#include "engine/System/MAVOString.h"
#include "engine/System/mavokelscript.h"
#include "game/Sound/ZMNamedSound.h"

class CMAVOCacheKelScriptCreator;
class CMAVOPluginSFXProducer;
struct MAVOKelScriptMethod;

class CZMSound : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  // The countdown's number after the go sound.
  static constexpr s32 kGoPlayed = 999;
  // The sounds set by keyword; only the lane lock is played.
  enum Sound : u32 { kLaneLock, kPosUp, kPosDown, kStart1, kStart2, kStart3, kStartGo, kSoundCount };

  // The two producers under the parent, not positional; pre-stage 1.
  CZMSound(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Switches the first music plug-in off and stops it.
  ~CZMSound() override;

  // Handles no event: 0.
  int OnEvent(CAMAVOEvent* event) override;
  // The music, the lane-lock loop, the beeps and the go sound; answers 0.
  int PreStage1(u32 phase) override;

  // Producer 1 or 2 (null when it has gone).
  CMAVOPluginSFXProducer* GetProducer(u32 number) const;
  // Whether a player view follows a lane-locked car.
  static bool AnyFollowedCarLocked();

  s32 lastCountdown = 0;
  ZMNamedSound sounds[kSoundCount];

 private:
  // Plays a fixed start sound on a producer at 44,100 Hz unless it is busy;
  // true when it was asked to play.
  bool PlayStartSound(CMAVOPluginSFXProducer* producer, const char* sound);

  CMAVOKelReference* producers[2] = {};
};
