// The pad event dispatcher: once a frame (pre-stage 1, after the pad
// manager and the mappers it watches) it sends its target a pad event for
// every change it is bound to. Mapping bindings watch a mapper's press,
// release and analogue value; device bindings watch every button and stick
// of a pad device.
//
// Script keywords: `target` "name"; `groupevent` "group" kind; `mappingevent`
// "mapper" kind; `generalevent` device kind, [pad number,] kind (the pad
// number only for kind pad); `eventallways` (every stick and trigger record
// every frame). Kinds: pressed, released, both.
//
// The target and the bound mappers are held through self-clearing
// references owned by the dispatcher: a target that has died counts as not
// set and is looked up by name again at the next delivery; a binding whose
// mapper has died is skipped (and still counts toward the 32).
#pragma once

#include "engine/Controller/MAVOPadEvent.h"
#include "engine/System/mavokelscript.h"

class CAMAVOPadManager;
class CMAVOKelReference;
class CMAVOPadMapper;

// Event kinds of a binding.
enum : u32 {
  MAVO_PAD_EVENT_PRESSED = 1,
  MAVO_PAD_EVENT_RELEASED = 2,
  MAVO_PAD_EVENT_BOTH = 3,
};

class CMAVOPadEventDispatcher : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  static constexpr u32 kMaxBindings = 32;
  enum : u32 { kSendOnChange = 1, kSendAlways = 2 };

  // No bindings, no target; runs pre-stage 1 only.
  CMAVOPadEventDispatcher(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // The references, owned by the dispatcher, go with it.
  ~CMAVOPadEventDispatcher() override = default;

  int PreStage1(u32 argument) override;

  // 0 once 32 device bindings exist.
  virtual int AddDeviceBinding(u32 deviceKind, u32 padNumber, u32 eventKind);
  virtual void SetTarget(CMAVOKel* object);
  // 0 for a null mapper or once 32 mapping bindings exist.
  virtual int AddMappingBinding(CMAVOPadMapper* mapper, u32 eventKind);
  // Binds every mapper of the named mapping group, in child order.
  virtual void BindGroup(const CMAVOString& groupName, u32 eventKind);
  virtual void BindMapping(const CMAVOString& mapperName, u32 eventKind);
  // While no live target is set, looks the target name up (any class).
  virtual void ResolveTarget();

  // The live target, or null.
  CMAVOKel* GetTarget() const;
  u32 IsTargetSet() const;
  const CMAVOString& GetTargetName() const { return targetName; }
  void SetTargetName(const CMAVOString& value) { targetName = value; }
  u32 GetMappingBindingCount() const { return mappingCount; }
  u32 GetDeviceBindingCount() const { return deviceCount; }
  // The mapper of a mapping binding; null once it has died.
  CMAVOPadMapper* GetBoundMapper(u32 index) const;
  u32 GetSendMode() const { return sendMode; }
  void SetSendMode(u32 mode) { sendMode = mode; }

  static int ScriptTarget(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptGroupEvent(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptMappingEvent(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptGeneralEvent(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);
  static int ScriptEventAlways(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

 private:
  // Sends the event to the target (resolving it first when needed).
  void Deliver(CMAVOPadEvent& event);
  void SendMappingEvents(u32 binding);
  void SendDeviceEvents(u32 binding);

  u32 mappingCount = 0;
  CMAVOKelReference* mappers[kMaxBindings] = {};
  u32 devicePadNumbers[kMaxBindings] = {};
  CAMAVOPadManager* manager = nullptr;  // the "Controller Manager", once found
  CMAVOKelReference* target = nullptr;
  u32 deviceCount = 0;
  u32 deviceKinds[kMaxBindings] = {};
  u32 mappingEventKinds[kMaxBindings] = {};
  u32 deviceEventKinds[kMaxBindings] = {};
  u32 targetSet = 0;
  CMAVOString targetName;
  u32 sendMode = kSendOnChange;
};
