/*
 * Keeps a target name read from script and turns it into a live object on demand. ResolveTarget is
 * the step that searches; GetTarget only reads the reference, so a Dispatch override has to
 * resolve first to get a target. RegisterWords fills the keyword table that InitScript hands to
 * the class.
 */
#include "engine/System/AMAVOEventDispatcher.h"

#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"

namespace {

constexpr MAVOScriptKeyword kKeywords[] = {{"target", CAMAVOEventDispatcher::ScriptTarget}};
// One entry more than the keywords stays zero and ends the table.
MAVOKelScriptMethod s_methods[std::size(kKeywords) + 1] = {};

}  // namespace

MAVO_DEFINE_CREATE(CAMAVOEventDispatcher)

void CAMAVOEventDispatcher::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_methods);
}

void CAMAVOEventDispatcher::RegisterWords() { MAVORegisterScriptWords(s_methods, kKeywords); }

CAMAVOEventDispatcher::CAMAVOEventDispatcher(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {}

int CAMAVOEventDispatcher::WriteScript(CMAVOKelScriptWriter* writer) {
  CMAVOKelScript::WriteScript(writer);
  if (targetName.Length() != 0) {
    writer->WriteKey("target");
    writer->WriteStringObject(targetName);
  }
  return 1;
}

void CAMAVOEventDispatcher::Dispatch() {}

void CAMAVOEventDispatcher::ResolveTarget() {
  if (targetReference == nullptr) {
    CMAVOKelRoot* root = CMAVOKelSystem::Get()->root;
    // With no root or no match the reference stays null, so the next call searches again.
    CMAVOKel* found = root != nullptr ? root->FindByName(targetName) : nullptr;
    if (found != nullptr) targetReference = CreateReference(found);
    return;
  }
  if (targetReference->GetTarget() != nullptr) return;
  // The target has died: the name is looked up again on the next call.
  delete targetReference;
  // Left dangling, the pointer would be read by GetTarget and by the next call.
  targetReference = nullptr;
}

CMAVOKel* CAMAVOEventDispatcher::GetTarget() const {
  return targetReference != nullptr ? targetReference->GetTarget() : nullptr;
}

int CAMAVOEventDispatcher::ScriptTarget(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  reader->ReadString(static_cast<CAMAVOEventDispatcher*>(reader->GetCurrentObject())->targetName);
  return 1;
}
