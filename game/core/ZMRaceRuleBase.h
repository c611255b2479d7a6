// CZMSpecialRace, the base of the race modes with a rule of their own
// (cop chase, countdown, mine field, head-to-head, free-for-all): the
// settings they share, a per-frame rule
// check (the pre-stage-1 handler) and the end-of-race operation through
// which the outcome reaches the results. Its id is the special race number
// the game status compares with its current special race.
#pragma once

#include "engine/System/mavokelscript.h"

// What a collected pick-up gives (the `pickup` keyword's constants).
enum : u32 {
  ZM_PICKUP_NONE = 0,
  ZM_PICKUP_CHARGE = 1,
  ZM_PICKUP_LANELOCK = 2,
  ZM_PICKUP_BOOST = 3,
  ZM_PICKUP_SPIKE = 4,
  ZM_PICKUP_SHIELD = 5,
  ZM_PICKUP_JUMP = 6,
  ZM_PICKUP_SPIKE_OR_CHARGE = 8,
  ZM_PICKUP_ALL = 9,
};

class CZMSpecialRace : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  // Usual pick-ups, one hit, barriers kept; only the rule check runs.
  CZMSpecialRace(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMSpecialRace() override = default;

  // The end-of-race operation; the base only answers its argument.
  virtual int EndRace(int won);
  // The rule check; the base does nothing (and stays enabled).
  int PreStage1(u32 argument) override;

  static int ScriptPickup(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptHits(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptNoBarriers(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  u32 pickupChoice = ZM_PICKUP_ALL;
  u32 hits = 1;
  u32 barriers = 1;
};
