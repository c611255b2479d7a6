// The computer driver: a plug-in placed as a child of a car that drives it
// instead of a player (throttle, lane changes, pick-ups). Drivers take turns:
// the process-wide count of live drivers is the divisor of the schedule,
// and each driver keeps the index it was given at construction (the count
// before it), never renumbered. The driving itself (Think) comes later:
// until then a driver takes no decision.
#pragma once

#include "engine/Plugin/AMAVOPlugin.h"

class CZMPluginCarAI : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  // A new driver under the parent (the car), switched on.
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The seven keywords (once).
  static void RegisterWords();

  // The number of live drivers; ResetDriverCount is for tests.
  static u32 GetDriverCount() { return ms_driverCount; }
  static void ResetDriverCount() { ms_driverCount = 0; }

  // The defaults, the next index (the count, then counted); pre-stage 1 on.
  CZMPluginCarAI(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Counted off.
  ~CZMPluginCarAI() override;

  void SetNoticedPickUp(s32 kind) { noticedPickUp = kind; }
  u32 GetIndex() const { return index; }

  static int ScriptReactionTime(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptConfidence(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptActionDelay(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptTrackSpeedTolerance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptCarSpeedTolerance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptThrottleFingerShake(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptAggression(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  s32 reactionTime = 1;  // frames
  f32 actionDelay = 1.0f;
  f32 actionTimer = 0.0f;
  f32 confidence = 0.925f;
  f32 trackSpeedTolerance = 0.9f;
  f32 carSpeedTolerance = 1.0f;
  f32 throttleFingerShake = 0.0f;
  u32 index = 0;
  s32 noticedPickUp = 0;
  f32 aggression = 0.0f;
  f32 stoppedTime = 0.0f;

 private:
  static inline u32 ms_driverCount = 0;
};
