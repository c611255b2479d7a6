/*
 * Connects script keywords to object fields, for reading and for writing back. One static table,
 * filled by RegisterWords, is attached to the class registration by InitScript; when a keyword is
 * read, DispatchMethod climbs from the object's registration through its base classes and has the
 * reader try the tables it finds until one handles the word. The handlers work on the reader's
 * current object, and the write functions emit the same fields as keys. Words are registered
 * before the classes, and the attaching happens later, when the registry is finalised.
 */
#include "engine/System/mavokelscript.h"

#include "engine/System/AMAVOEventCondition.h"
#include "engine/System/AMAVOEventDispatcher.h"
#include "engine/System/AMAVOKelContext.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOGeneralDispatcher.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOTokenManager.h"

namespace {

// Filled by CMAVOKelScript::RegisterWords: six keywords, five constants, end.
MAVOKelScriptMethod s_kelScriptMethods[12] = {};

// The cast is unchecked: handlers using this rely on the reader's current object being a
// CMAVOKelScript or derived from it.
CMAVOKelScript* Current(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOKelScript*>(reader->GetCurrentObject());
}

}  // namespace

void MAVOKelScriptInitClass(CMAVOKelRegistration* registration, u32 parentClassId, const MAVOKelScriptMethod* table) {
  registration->SetParentClassId(parentClassId);
  CMAVOTokenManager::Get()->Register(CMAVOString(registration->GetName()), MAVO_TOKEN_CLASSDEF,
                                     static_cast<s32>(registration->GetClassId()));
  // The pointer is not kept: the attachment is found again through the registration by its type
  // id, as DispatchMethod does.
  if (table != nullptr) MAVO_NEW CMAVOUserDataScriptMethodTable(registration, table);
}

MAVO_DEFINE_CREATE(CMAVOKelScript)

void CMAVOKelScript::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKel::ms_classId, s_kelScriptMethods);
}

void CMAVOKelScript::RegisterWords() {
  CMAVOTokenManager* registry = CMAVOTokenManager::Get();
  struct Keyword {
    const char* word;
    MAVOKelScriptHandler handler;
  };
  static const Keyword kKeywords[] = {
      {"name", ScriptName},
      {"id", ScriptId},
      {"enablestage", ScriptEnableStage},
      {"propagatestage", ScriptPropagateStage},
      {"propagatestate", ScriptPropagateState},
      {"heirarchy", ScriptHeirarchy},
  };
  static const struct {
    const char* word;
    s32 value;
  } kConstants[] = {
      {"prestage1", MAVO_PRESTAGE1},   {"poststage1", MAVO_POSTSTAGE1}, {"prestage2", MAVO_PRESTAGE2},
      {"poststage2", MAVO_POSTSTAGE2}, {"allstages", MAVO_ALLSTAGES},
  };
  // The index runs on across both loops: keywords take entries 0 to 5, constants 6 to 10 and the
  // closing entry 11, so one more word needs a larger array.
  u32 n = 0;
  for (const Keyword& k : kKeywords) {
    s_kelScriptMethods[n++] = {static_cast<u32>(registry->Register(CMAVOString(k.word), MAVO_TOKEN_METHOD, -1)),
                               k.handler};
  }
  for (const auto& c : kConstants) {
    s_kelScriptMethods[n++] = {static_cast<u32>(registry->SetIntConstant(CMAVOString(c.word), c.value)), nullptr};
  }
  s_kelScriptMethods[n] = {0, nullptr};
}

CMAVOKelScript::CMAVOKelScript(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKel(parent, registration) {}

void CMAVOKelScript::OnChildCreated(CMAVOKel*) {}
void CMAVOKelScript::OnScriptParsed() {}
int CMAVOKelScript::HookA() { return 0; }
int CMAVOKelScript::HookB() { return 0; }

int CMAVOKelScript::WriteScript(CMAVOKelScriptWriter* writer) {
  WriteNameAndId(writer);
  WriteStageFields(writer);
  return 1;
}

// The qualified call skips virtual dispatch, so a derived class's own WriteScript does not run
// from here.
int CMAVOKelScript::WriteScriptAlt(CMAVOKelScriptWriter* writer) { return CMAVOKelScript::WriteScript(writer); }

void CMAVOKelScript::WriteNameAndId(CMAVOKelScriptWriter* writer) {
  if (name.Length() != 0) {
    writer->WriteKey("name");
    writer->WriteStringObject(name);
  }
  if (id != 0) {
    writer->WriteKey("id");
    writer->WriteInt(id);
  }
}

void CMAVOKelScript::WriteStageFields(CMAVOKelScriptWriter* writer) {
  if (enablestage != MAVO_ALLSTAGES) {
    writer->WriteKey("enablestage");
    writer->WriteInt(enablestage);
  }
  if (propagatestage != MAVO_ALLSTAGES) {
    writer->WriteKey("propagatestage");
    writer->WriteInt(propagatestage);
  }
  if (propagatestate != 0) {
    writer->WriteKey("propagatestate");
    // A set top bit comes out as a minus sign: 0x80000000 is written as -2147483648, and the cast
    // in ScriptPropagateState turns that number back into the same bits.
    writer->WriteInt(static_cast<s32>(propagatestate));
  }
}

int CMAVOKelScript::DispatchMethod(CMAVOCacheKelScriptCreator* reader) {
  const u32 typeId = MAVOUserDataScriptMethodTableTypeId();
  CMAVOKelRegistrationList* r = GetRegistration();
  // The registry at the top is a list but no registration, so the climb stops there before the
  // cast.
  while (r != nullptr && r->IsRegistration()) {
    CMAVOKelRegistration* registration = static_cast<CMAVOKelRegistration*>(r);
    auto* table = static_cast<CMAVOUserDataScriptMethodTable*>(registration->FindUserData(typeId));
    // The first table that handles the word ends the search, so a derived class can rebind a base
    // class's keyword.
    if (table != nullptr && reader->RunMethodTable(table->GetTable()) != 0) return 1;
    r = registration->GetList();
  }
  return 0;
}

// ---- Keywords ------------------------------------------------------------------

int CMAVOKelScript::ScriptName(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  reader->ReadString(Current(reader)->name);
  return 1;
}

int CMAVOKelScript::ScriptId(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  Current(reader)->id = reader->ReadInt();
  return 1;
}

int CMAVOKelScript::ScriptEnableStage(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  Current(reader)->SetEnableStage(static_cast<u16>(reader->ReadInt()));
  return 1;
}

int CMAVOKelScript::ScriptPropagateStage(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // Only the low 16 bits are kept: 65551 becomes 15.
  Current(reader)->propagatestage = static_cast<u16>(reader->ReadInt());
  return 1;
}

int CMAVOKelScript::ScriptPropagateState(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  Current(reader)->propagatestate = static_cast<u32>(reader->ReadInt());
  return 1;
}

int CMAVOKelScript::ScriptHeirarchy(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // Takes no value from the script; the dump shows the object as configured so far, without keys
  // from later lines.
  Current(reader)->Dump(0);
  return 1;
}

// ---- Registration ----------------------------------------------------------------

void MAVORegisterKelScriptWords() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOKelScript::RegisterWords();
  CMAVOCacheKelScriptCreator::RegisterWords();
  CAMAVOEventDispatcher::RegisterWords();
  CMAVOGeneralDispatcher::RegisterWords();
}

// Only the words are guarded against a second run. With CMAVOKel and CMAVOKelRoot already holding
// ids 1 and 2, the classes below get 3 to 7, and a line added between them shifts the ids after
// it.
void MAVORegisterKelScriptClasses() {
  MAVORegisterKelScriptWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  MAVORegisterClass<CMAVOKelScript>(registry, "CMAVOKelScript");
  MAVORegisterClass<CAMAVOKelContext>(registry, "CAMAVOKelContext");
  MAVORegisterClass<CAMAVOEventCondition>(registry, "CAMAVOEventCondition");
  MAVORegisterClass<CAMAVOEventDispatcher>(registry, "CAMAVOEventDispatcher");
  MAVORegisterClass<CMAVOGeneralDispatcher>(registry, "CMAVOGeneralDispatcher");
}
