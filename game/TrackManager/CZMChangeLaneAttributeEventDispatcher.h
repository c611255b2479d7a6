// The lane-attribute change: a dispatcher that, each time it is dispatched
// (by the switch or event condition it hangs under), sends its target - a
// placed piece named by `target` - an event that sets one lane's attribute
// (1 .. 6) or, with attribute -1, toggles it.
#pragma once

#include "engine/System/AMAVOEvent.h"
#include "engine/System/AMAVOEventDispatcher.h"

class CZMChangeLaneAttributeEvent : public CAMAVOEvent {
 public:
  // The kind's type id, drawn once from the type-id counter.
  static u32 GetTypeId();

  CZMChangeLaneAttributeEvent(s32 eventLane, s32 eventAttribute);
  ~CZMChangeLaneAttributeEvent() override = default;

  s32 lane;
  s32 attribute;  // -1: toggle
};

class CZMChangeLaneAttributeEventDispatcher : public CAMAVOEventDispatcher {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // The lane and attribute keywords (once).
  static void RegisterWords();

  CZMChangeLaneAttributeEventDispatcher(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMChangeLaneAttributeEventDispatcher() override = default;

  // The base's keys, then attribute and lane; answers 1.
  int WriteScript(CMAVOKelScriptWriter* writer) override;
  // Finds the target as the base does and sends it the event.
  void Dispatch() override;

  static int ScriptLane(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptAttribute(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  s32 attribute = 0;
  s32 lane = 0;
};
