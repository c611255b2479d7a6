// The timer condition: an event condition that fires by itself at a fixed
// interval of the display's clock (which keeps running while the game is
// paused). It fires at most once a frame; after a long frame it catches up
// one firing per frame, dropping none. Its dispatchers take no part in the
// frame walk.
#pragma once

#include "engine/System/AMAVOEventCondition.h"

class CMAVOTimerCondition : public CAMAVOEventCondition {
 public:
  static inline u32 ms_classId = 0;

  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // Fills the keyword table (once).
  static void RegisterWords();

  CMAVOTimerCondition(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOTimerCondition() override;

  // Fires when due; answers 2 (the children are never walked).
  int PreStage1(u32 argument) override;

  // Starts the count from the current frame's start time; an interval of 0
  // or less never fires.
  void SetTimer(f32 interval);
  f32 GetInterval() const { return m_fInterval; }
  f32 GetNextFiringTime() const { return m_fNextFiring; }

  static int ScriptTimer(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

 private:
  f32 m_fInterval = 0.0f;
  f32 m_fNextFiring = 0.0f;
};
