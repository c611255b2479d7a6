/*
 * Turns input changes into pad events and hands them to one target object, once a frame from
 * PreStage1. Mapping bindings compare a mapper's current and previous state; device bindings walk
 * the button and stick tables the manager returns. Both paths fill a local event and pass it to
 * Deliver, which finds the target and calls its OnEvent. The script keywords fill the binding
 * tables. The mappers have to sample the frame first, as the edges come from their stored pairs.
 */
#include "engine/Controller/MAVOPadEventDispatcher.h"

#include <iterator>

#include "engine/Controller/AMAVOPadManager.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

CMAVOPadEventDispatcher* Current(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOPadEventDispatcher*>(reader->GetCurrentObject());
}

// Pressed and released match by plain number, so the edge constants must keep the same values as
// the event kinds. Kind both takes every edge but none, held included; a kind outside the three
// matches nothing.
bool Matches(u32 edge, u32 eventKind) {
  if (eventKind == MAVO_PAD_EVENT_BOTH) return edge != MAVO_PAD_EDGE_NONE;
  return (eventKind == MAVO_PAD_EVENT_PRESSED || eventKind == MAVO_PAD_EVENT_RELEASED) && edge == eventKind;
}

// The edge between the previous and the current state; with held, a state
// down in both frames counts as held.
u32 Edge(u32 previous, u32 current, bool held) {
  // Mapping bindings pass held as false and see only changes. Device bindings pass true, so a
  // button down for three frames and then let go gives pressed, held, held, released, and a
  // binding of kind both sends four events.
  if (previous == 0 && current == 1) return MAVO_PAD_EDGE_PRESSED;
  if (previous == 1 && current == 0) return MAVO_PAD_EDGE_RELEASED;
  if (held && previous == 1 && current == 1) return MAVO_PAD_EDGE_HELD;
  return MAVO_PAD_EDGE_NONE;
}

}  // namespace

MAVO_DEFINE_CREATE(CMAVOPadEventDispatcher)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kKeywords[] = {
    {"target", CMAVOPadEventDispatcher::ScriptTarget},
    {"groupevent", CMAVOPadEventDispatcher::ScriptGroupEvent},
    {"mappingevent", CMAVOPadEventDispatcher::ScriptMappingEvent},
    {"generalevent", CMAVOPadEventDispatcher::ScriptGeneralEvent},
    {"eventallways", CMAVOPadEventDispatcher::ScriptEventAlways},
};
MAVOKelScriptMethod s_methods[std::size(kKeywords) + 1] = {};

}  // namespace

void CMAVOPadEventDispatcher::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_methods);
}

void CMAVOPadEventDispatcher::RegisterWords() {
  static const MAVOScriptConstant kConstants[] = {
      {"pad", MAVO_PAD_KIND_PAD},          {"keyboard", MAVO_PAD_KIND_KEYBOARD},  {"mouse", MAVO_PAD_KIND_MOUSE},
      {"pressed", MAVO_PAD_EVENT_PRESSED}, {"released", MAVO_PAD_EVENT_RELEASED}, {"both", MAVO_PAD_EVENT_BOTH},
  };
  MAVORegisterScriptWords(s_methods, kKeywords, kConstants);
}

CMAVOPadEventDispatcher::CMAVOPadEventDispatcher(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
}

int CMAVOPadEventDispatcher::AddDeviceBinding(u32 deviceKind, u32 padNumber, u32 eventKind) {
  // Slot b of the three device arrays describes one binding. Slots are only appended, so
  // deviceCount is both the number in use and the next free index.
  if (deviceCount >= kMaxBindings) return 0;
  deviceKinds[deviceCount] = deviceKind;
  devicePadNumbers[deviceCount] = padNumber;
  deviceEventKinds[deviceCount] = eventKind;
  ++deviceCount;
  return 1;
}

// Replaces the reference and leaves targetName alone, so ResolveTarget can still look the name up
// after a null was set. Deleting a null reference does nothing, which covers the first call.
void CMAVOPadEventDispatcher::SetTarget(CMAVOKel* object) {
  delete target;
  target = object != nullptr ? CreateReference(object) : nullptr;
  targetSet = target != nullptr ? 1 : 0;
}

int CMAVOPadEventDispatcher::AddMappingBinding(CMAVOPadMapper* mapper, u32 eventKind) {
  // Refused before a reference is made, so there is nothing to release. A mapper added twice takes
  // two slots and is reported twice.
  if (mapper == nullptr || mappingCount >= kMaxBindings) return 0;
  CMAVOKelReference* link = CreateReference(mapper);
  if (link == nullptr) return 0;
  mappers[mappingCount] = link;
  mappingEventKinds[mappingCount] = eventKind;
  ++mappingCount;
  return 1;
}

// The name is looked up once and not kept: the group and its mappers must exist when this runs,
// and mappers added later are not bound. With 30 bindings in use, a group of four gets its first
// two mappers bound.
void CMAVOPadEventDispatcher::BindGroup(const CMAVOString& groupName, u32 eventKind) {
  CMAVOKel* group =
      CMAVOKelRegistrationManager::Get()->FindByName(groupName, CMAVOVirtualControllerMappingGroup::ms_classId, 1);
  if (group == nullptr) return;
  for (CMAVOKel* child = group->First(); child != nullptr; child = group->Next(child)) {
    // A group holds mappers; anything else in it is passed over.
    if (child->IsA(CMAVOPadMapper::ms_classId)) AddMappingBinding(static_cast<CMAVOPadMapper*>(child), eventKind);
  }
}

void CMAVOPadEventDispatcher::BindMapping(const CMAVOString& mapperName, u32 eventKind) {
  CMAVOKel* mapper = CMAVOKelRegistrationManager::Get()->FindByName(mapperName, CMAVOPadMapper::ms_classId, 1);
  if (mapper != nullptr) AddMappingBinding(static_cast<CMAVOPadMapper*>(mapper), eventKind);
}

void CMAVOPadEventDispatcher::ResolveTarget() {
  if (IsTargetSet() != 0) return;
  // A target that has died is let go; its name is looked up again.
  if (target != nullptr) SetTarget(nullptr);
  CMAVOKel* found = CMAVOKelRegistrationManager::Get()->FindByName(targetName, CMAVOKel::ms_classId, 1);
  if (found != nullptr) SetTarget(found);
}

CMAVOKel* CMAVOPadEventDispatcher::GetTarget() const { return target != nullptr ? target->GetTarget() : nullptr; }

// targetSet alone is not enough: it stays 1 after the target dies, and only the reference tells
// that it has gone.
u32 CMAVOPadEventDispatcher::IsTargetSet() const { return targetSet != 0 && GetTarget() != nullptr ? 1 : 0; }

CMAVOPadMapper* CMAVOPadEventDispatcher::GetBoundMapper(u32 index) const {
  if (index >= mappingCount) return nullptr;
  return static_cast<CMAVOPadMapper*>(mappers[index]->GetTarget());
}

void CMAVOPadEventDispatcher::Deliver(CMAVOPadEvent& event) {
  // The lookup happens at delivery, so a target created after the dispatcher read its name is
  // still found when an event is due. With no target the event is dropped, not queued.
  if (IsTargetSet() == 0) ResolveTarget();
  CMAVOKel* receiver = GetTarget();
  if (receiver == nullptr) return;
  // The event lives on the caller's stack, so the receiver can use the pointer only during
  // OnEvent.
  event.sender = this;
  receiver->OnEvent(&event);
}

int CMAVOPadEventDispatcher::PreStage1(u32) {
  // Mapping events also wait for the manager, although only device bindings read it.
  if (manager == nullptr) manager = CAMAVOPadManager::Find();
  if (manager == nullptr) return MAVO_STAGE_CONTINUE;
  for (u32 b = 0; b < mappingCount; ++b) SendMappingEvents(b);
  for (u32 b = 0; b < deviceCount; ++b) SendDeviceEvents(b);
  return MAVO_STAGE_CONTINUE;
}

void CMAVOPadEventDispatcher::SendMappingEvents(u32 b) {
  CMAVOPadMapper* mapper = GetBoundMapper(b);
  if (mapper == nullptr) return;
  const u32 kind = mapper->GetDeviceKind();
  const u32 edge = Edge(mapper->WasDown(), mapper->IsDown(), false);
  if (Matches(edge, mappingEventKinds[b])) {
    CMAVOPadEvent event;
    event.source = MAVO_PAD_SOURCE_MAPPING;
    event.edge = edge;
    event.mapper = mapper;
    event.inputClass = kind == MAVO_PAD_KIND_KEYBOARD ? MAVO_PAD_INPUT_KEY : MAVO_PAD_INPUT_BUTTON;
    event.deviceKind = kind;
    Deliver(event);
    // The receiver may have deleted the mapper.
    mapper = GetBoundMapper(b);
    if (mapper == nullptr) return;
  }
  // The binding's event kind plays no part here, so a mapper bound for released still reports
  // analogue changes. Going from 0.5 to 0 sends one event; the next frame, 0 against 0, sends
  // none.
  if (mapper->HasAnalogue() != 0 && mapper->GetAnalogueValue() != mapper->GetPreviousAnalogueValue()) {
    CMAVOPadEvent event;
    event.source = MAVO_PAD_SOURCE_MAPPING;
    event.mapper = mapper;
    event.inputClass = MAVO_PAD_INPUT_ANALOGUE;
    event.deviceKind = kind;
    Deliver(event);
  }
}

void CMAVOPadEventDispatcher::SendDeviceEvents(u32 b) {
  const u32 kind = deviceKinds[b];
  const u32 padNumber = devicePadNumbers[b];
  const u32 eventKind = deviceEventKinds[b];
  if (const CMAVOPadDigitalState* inputs = manager->GetInputStatesOf(kind, padNumber)) {
    u32 count = manager->GetDigitalCountOf(kind, padNumber);
    if (count > kMAVOPadInputCount) count = kMAVOPadInputCount;
    for (u32 i = 0; i < count; ++i) {
      const u32 edge = Edge(inputs[i].previous, inputs[i].current, true);
      if (!Matches(edge, eventKind)) continue;
      CMAVOPadEvent event;
      event.source = MAVO_PAD_SOURCE_DEVICE;
      event.edge = edge;
      event.inputClass = kind == MAVO_PAD_KIND_KEYBOARD ? MAVO_PAD_INPUT_KEY : MAVO_PAD_INPUT_BUTTON;
      event.inputIndex = i;
      event.deviceKind = kind;
      Deliver(event);
    }
  }
  // Only pads send stick events; a trigger's value alone is no change.
  if (kind != MAVO_PAD_KIND_PAD) return;
  const u32 records = manager->GetAnalogueCountOf(kind, padNumber);
  for (u32 r = 0; r < records; ++r) {
    const CMAVOPadAnalogueState* record = manager->GetAnalogueOf(kind, padNumber, r);
    if (record == nullptr) continue;
    // Values are compared exactly, whatever the binding's event kind: x going from 10 to 12 is
    // sent, and resting at 12 is not, unless the send mode is always.
    if (sendMode != kSendAlways && record->x == record->previousX && record->y == record->previousY) continue;
    CMAVOPadEvent event;
    event.source = MAVO_PAD_SOURCE_DEVICE;
    event.inputClass = MAVO_PAD_INPUT_ANALOGUE;
    event.deviceKind = kind;
    event.SetAxes(record->x, record->y);
    event.axisSet = 2;
    event.recordIndex = r;
    Deliver(event);
  }
}

// ---- Keywords ------------------------------------------------------------------

int CMAVOPadEventDispatcher::ScriptTarget(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOPadEventDispatcher* dispatcher = Current(reader);
  reader->ReadString(dispatcher->targetName);
  dispatcher->SetTarget(
      CMAVOKelRegistrationManager::Get()->FindByName(dispatcher->targetName, CMAVOKel::ms_classId, 1));
  return 1;
}

int CMAVOPadEventDispatcher::ScriptGroupEvent(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  const CMAVOString group = reader->ReadStringValue();
  const u32 eventKind = static_cast<u32>(reader->ReadInt());
  Current(reader)->BindGroup(group, eventKind);
  return 1;
}

int CMAVOPadEventDispatcher::ScriptMappingEvent(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  const CMAVOString mapper = reader->ReadStringValue();
  const u32 eventKind = static_cast<u32>(reader->ReadInt());
  Current(reader)->BindMapping(mapper, eventKind);
  return 1;
}

int CMAVOPadEventDispatcher::ScriptGeneralEvent(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // Only a pad has a number to read; for the other kinds padNumber stays 0. So pad, 2, both
  // becomes a binding with pad number 2 and event kind 3.
  const u32 deviceKind = static_cast<u32>(reader->ReadInt());
  reader->ReadComma();
  u32 padNumber = 0;
  if (deviceKind == MAVO_PAD_KIND_PAD) {
    padNumber = static_cast<u32>(reader->ReadInt());
    reader->ReadComma();
  }
  const u32 eventKind = static_cast<u32>(reader->ReadInt());
  Current(reader)->AddDeviceBinding(deviceKind, padNumber, eventKind);
  return 1;
}

int CMAVOPadEventDispatcher::ScriptEventAlways(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // One field serves the whole dispatcher, so the keyword's place among the bindings does not
  // matter.
  Current(reader)->sendMode = kSendAlways;
  return 1;
}
