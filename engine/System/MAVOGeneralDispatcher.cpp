/*
 * Gives scripts the word "event" and turns a dispatch into an event object that carries the number
 * read after that word. RegisterWords fills the same method table that InitScript hands over for
 * the class. ScriptEvent stores the number in the dispatcher being read, Dispatch sends it to the
 * resolved target, and WriteScript writes it back.
 */
#include "engine/System/MAVOGeneralDispatcher.h"

#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

constexpr MAVOScriptKeyword kGeneralDispatcherKeywords[] = {{"event", CMAVOGeneralDispatcher::ScriptEvent}};
MAVOKelScriptMethod s_generalDispatcherMethods[std::size(kGeneralDispatcherKeywords) + 1] = {};

}  // namespace

u32 CMAVOGeneralEvent::TypeId() {
  static const u32 typeId = CMAVOKelRegistrationManager::NewTypeId();
  return typeId;
}

MAVO_DEFINE_CREATE(CMAVOGeneralDispatcher)

void CMAVOGeneralDispatcher::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOEventDispatcher::ms_classId, s_generalDispatcherMethods);
}

void CMAVOGeneralDispatcher::RegisterWords() {
  MAVORegisterScriptWords(s_generalDispatcherMethods, kGeneralDispatcherKeywords);
}

CMAVOGeneralDispatcher::CMAVOGeneralDispatcher(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOEventDispatcher(parent, registration) {}

int CMAVOGeneralDispatcher::WriteScript(CMAVOKelScriptWriter* writer) {
  CAMAVOEventDispatcher::WriteScript(writer);
  // 0 is the member's initial value, so a new object read from a text without the key ends up with
  // the same number.
  if (eventNumber != 0) {
    writer->WriteKey("event");
    writer->WriteInt(eventNumber);
  }
  return 1;
}

void CMAVOGeneralDispatcher::Dispatch() {
  ResolveTarget();
  CMAVOKel* target = GetTarget();
  if (target == nullptr) return;
  // The event lives on this stack frame, so a target must not keep the pointer after OnEvent
  // returns.
  CMAVOGeneralEvent event(eventNumber);
  target->OnEvent(&event);
}

int CMAVOGeneralDispatcher::ScriptEvent(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  static_cast<CMAVOGeneralDispatcher*>(reader->GetCurrentObject())->eventNumber = reader->ReadInt();
  return 1;
}
