// The car's sounds: a plug-in under a CZMCar that drives eighteen positional
// sound producers, made as the car's children so that they sound from the
// car. Each frame it sets the engine note's pitch from the car's speed
// (through the gear graph while the car is in the slot and driven, else a
// free-revving model), the rumble's loudness, the lane-attribute and shield
// loops and the whoosh of barriers passed in another lane; the car's events
// (SendCarEvent) play the one-shot sounds.
//
// The producers are held as self-clearing references: the two pass-barrier
// producers hang under barriers, and a barrier deleted during the race
// takes its producer with it. A producer that has gone is skipped.
#pragma once

#include "engine/Plugin/AMAVOPlugin.h"
#include "engine/System/MAVOString.h"
#include "game/Sound/ZMNamedSound.h"

class CMAVOCacheKelScriptCreator;
class CMAVOKelReference;
class CMAVOPluginSFXProducer;
class CZMCar;
struct MAVOKelScriptMethod;

class CZMPluginCarSFX : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  // The producers, in the order they are made.
  enum Producer : u32 {
    kEngine,
    kRumble,
    kBarge1,
    kBarge2,
    kBarge3,
    kLaneSwitch,
    kSlide,
    kPassBarrierA,
    kPassBarrierB,
    kCrash,
    kWeapon,
    kShield,
    kBarrierHit,
    kLaneAttribute,
    kDiscard,
    kLaneLock,
    kPickUp,
    kJump,
    kProducerCount
  };
  // The event sounds set by name and volume.
  enum EventSound : u32 {
    kBoostLaneSound,
    kBoostSound,
    kCrashOutSound,
    kJumpSound,
    kLandingSound,
    kMagneticLaneSound,
    kSlowLaneSound,
    kShieldSound,
    kHitBarrierSound,
    kMissileSound,
    kSpikeSound,
    kEventSoundCount
  };
  struct GearPoint {
    f32 x;
    f32 y;
  };

  // The defaults and the producers (children of the parent); pre-stage 1.
  CZMPluginCarSFX(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Frees the gear graph; stops and deletes the producers left under a
  // barrier (those under the car go with the car).
  ~CZMPluginCarSFX() override;

  // The car's events; always 1.
  int OnEvent(CAMAVOEvent* event) override;
  // The frame's sounds with the race phase; always 0.
  int PreStage1(u32 phase) override;

  // The producer, or null when it has gone.
  CMAVOPluginSFXProducer* GetProducer(u32 which) const;
  // Appends a point, growing the array to twice its count (one when empty).
  void AddGearPoint(f32 x, f32 y);
  u32 GetGearPointCount() const { return gearCount; }
  const GearPoint& GetGearPoint(u32 index) const { return gearPoints[index]; }
  // The pitch offset of the gear graph at the speed fraction: the first
  // pair of points bracketing it (a pair whose second x is not above its
  // first brackets nothing), 0 when none does.
  f32 GearSemitones(f32 fraction) const;

  static int ScriptEngineSFX(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptBargeSFX(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptLaneSwitchSFX(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptSlideSFX(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptPassBarrierSFX(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptGearGraph(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  // ---- Engine model ----
  f32 middleFrequency = 44100.0f;
  f32 lowestFrequency = 20000.0f;
  f32 highestFrequency = 48000.0f;
  f32 randomSpread = 1000.0f;
  f32 frequencyRise = 100.0f;
  f32 frequencyFall = 100.0f;
  f32 interpolationSpeed = 0.0f;
  f32 rumbleStart = 0.5f;
  f32 rumbleGain = 1.0f;
  f32 laneSwitchFrequencyDrop = 0.0f;  // read, not used
  f32 targetFrequency = 44100.0f;
  f32 currentFrequency = 44100.0f;
  // ---- Volumes and sounds ----
  f32 slideVolume = 0.0f;
  f32 passBarrierVolume = 0.0f;
  f32 bargeVolume = 0.0f;
  ZMNamedSound eventSounds[kEventSoundCount];
  // ---- Frame state ----
  s32 fastFrames = 0;  // consecutive racing frames with the fraction above 0.7
  s32 laneSound = -1;  // the attribute whose loop plays; -1: none

 private:
  // The car the plug-in sits under, or null when its parent is no car.
  CZMCar* Car() const;
  // The producer set by an event sound (name and volume), with the mode.
  void PlayEventSound(u32 producer, u32 sound, u32 mode);
  void StopProducer(u32 which);
  // The engine note and its rumble in a countdown or racing frame.
  void UpdateEngine(CZMCar* car, f32 fraction);
  // The lane-attribute and shield loops of a racing frame.
  void UpdateLaneAndShield(CZMCar* car);
  // Hangs the pass-barrier producers under the nearest barriers in other
  // lanes and sets their volume.
  void UpdatePassBarriers(CZMCar* car, f32 fraction);

  CMAVOKelReference* producers[kProducerCount] = {};
  GearPoint* gearPoints = nullptr;
  u32 gearCount = 0;
  u32 gearCapacity = 0;
  CMAVOKelChildList* owner = nullptr;  // the parent the producers were made under
};
