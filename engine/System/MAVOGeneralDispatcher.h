// The general dispatcher sends its target an event carrying a number.
#pragma once

#include "engine/System/AMAVOEvent.h"
#include "engine/System/AMAVOEventDispatcher.h"

class CMAVOGeneralEvent : public CAMAVOEvent {
 public:
  explicit CMAVOGeneralEvent(s32 number) : eventNumber(number) { typeId = TypeId(); }
  ~CMAVOGeneralEvent() override = default;
  // The general-event type id, drawn on first call.
  static u32 TypeId();

  s32 eventNumber;
};

class CMAVOGeneralDispatcher : public CAMAVOEventDispatcher {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CMAVOGeneralDispatcher(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOGeneralDispatcher() override = default;

  // The dispatcher's keys, then "event" when the number is not 0.
  int WriteScript(CMAVOKelScriptWriter* writer) override;
  // Sends a general event with the number to the live target, if any.
  void Dispatch() override;

  static int ScriptEvent(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  s32 eventNumber = 0;
};
