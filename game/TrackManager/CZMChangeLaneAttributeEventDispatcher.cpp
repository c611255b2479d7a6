/*
 * Reads, writes and sends a change of one lane's attribute. The script keywords fill the
 * dispatcher's two numbers, WriteScript puts them out under the same words, and Dispatch packs
 * them into a short-lived event for the target. The event carries a type id by which the receiver
 * recognises it.
 */
#include "game/TrackManager/CZMChangeLaneAttributeEventDispatcher.h"

#include <iterator>

#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

CZMChangeLaneAttributeEventDispatcher* ChangeLaneAttributeEventDispatcherCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMChangeLaneAttributeEventDispatcher*>(reader->GetCurrentObject());
}

}  // namespace

// The id is drawn on the first call and kept in a local static, so sender and receiver compare the
// same number whichever of them asks first.
u32 CZMChangeLaneAttributeEvent::GetTypeId() {
  static const u32 typeId = CMAVOKelRegistrationManager::NewTypeId();
  return typeId;
}

CZMChangeLaneAttributeEvent::CZMChangeLaneAttributeEvent(s32 eventLane, s32 eventAttribute)
    : lane(eventLane), attribute(eventAttribute) {
  // CZMTrackPieceInstance::OnEvent compares this id before it casts the event down, so an event
  // without it would be turned away.
  typeId = GetTypeId();
}

MAVO_DEFINE_CREATE(CZMChangeLaneAttributeEventDispatcher)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kChangeLaneAttributeEventDispatcherKeywords[] = {
    {"lane", CZMChangeLaneAttributeEventDispatcher::ScriptLane},
    {"attribute", CZMChangeLaneAttributeEventDispatcher::ScriptAttribute}};
// One entry more than there are keywords: two words give a table of three.
MAVOKelScriptMethod
    s_changeLaneAttributeEventDispatcherMethods[std::size(kChangeLaneAttributeEventDispatcherKeywords) + 1] = {};

}  // namespace

void CZMChangeLaneAttributeEventDispatcher::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOEventDispatcher::ms_classId, s_changeLaneAttributeEventDispatcherMethods);
}

void CZMChangeLaneAttributeEventDispatcher::RegisterWords() {
  MAVORegisterScriptWords(s_changeLaneAttributeEventDispatcherMethods, kChangeLaneAttributeEventDispatcherKeywords);
}

CZMChangeLaneAttributeEventDispatcher::CZMChangeLaneAttributeEventDispatcher(CMAVOKelChildList* parent,
                                                                             CMAVOKelRegistration* registration)
    : CAMAVOEventDispatcher(parent, registration) {}

int CZMChangeLaneAttributeEventDispatcher::WriteScript(CMAVOKelScriptWriter* writer) {
  CAMAVOEventDispatcher::WriteScript(writer);
  writer->WriteKey("attribute");
  writer->WriteInt(attribute);
  writer->WriteKey("lane");
  writer->WriteInt(lane);
  return 1;
}

void CZMChangeLaneAttributeEventDispatcher::Dispatch() {
  ResolveTarget();
  CMAVOKel* target = GetTarget();
  // A target that cannot be found makes the dispatch do nothing.
  if (target == nullptr) return;
  // The event lives on the stack and is gone when OnEvent returns, so a receiver has to copy what
  // it needs. The answer of OnEvent is not looked at: a piece that refuses the lane or the
  // attribute simply stays as it was.
  CZMChangeLaneAttributeEvent event(lane, attribute);
  target->OnEvent(&event);
}

int CZMChangeLaneAttributeEventDispatcher::ScriptLane(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  ChangeLaneAttributeEventDispatcherCurrent(reader)->lane = reader->ReadInt();
  return 1;
}

int CZMChangeLaneAttributeEventDispatcher::ScriptAttribute(CMAVOCacheKelScriptCreator* reader,
                                                           const MAVOKelScriptMethod*) {
  ChangeLaneAttributeEventDispatcherCurrent(reader)->attribute = reader->ReadInt();
  return 1;
}
