/*
 * Loads, shares and unloads named resources for the arenas that script blocks describe. A `res`
 * line creates an instance, lets it look for an existing one of the same name, and leaves the
 * arena holding a reference to whichever was chosen. StartLoading parks a pack entry as a pending
 * file, and the manager's Poll hands it to the kind's Load. ProcessUnload decides, from the state
 * word and the modes of the referring arenas, whether an unload happens, waits or is dropped.
 * Scripts can create arenas and instances only while the manager exists; its PreStage1 polls and
 * deletes retired arenas.
 */
#include "engine/ResManager/MAVOResourceManager.h"

#include "NiMain/Pak/MAVOFile.h"
#include "NiMain/Pak/MAVOPakManager.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistration.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenManager.h"
#include "platform/os/os.h"

namespace {

// Set while the manager polls: a load that polls again gets 1 at once.
bool s_polling = false;

// The arena's keywords, in table order.
constexpr MAVOScriptKeyword kArenaKeywords[] = {
    {"flush", CMAVOResourceArena::ScriptFlush},
    {"cached", CMAVOResourceArena::ScriptCached},
    {"res", CMAVOResourceArena::ScriptRes},
    {"deferloading", CMAVOResourceArena::ScriptDeferLoading},
    {"startloading", CMAVOResourceArena::ScriptStartLoading},
};
// One entry more than there are keywords, six for the five above, all zero until RegisterWords
// hands it with the keywords to MAVORegisterScriptWords. InitScript gives the same table to the
// class registration.
MAVOKelScriptMethod s_arenaMethods[std::size(kArenaKeywords) + 1] = {};

bool IsChar(const CMAVOToken* token, char c) {
  return token != nullptr && token->GetKind() == MAVO_TOKEN_CHAR && token->GetChar() == c;
}

CMAVOResourceArena* CurrentArena(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOResourceArena*>(reader->GetCurrentObject());
}

// What is left of a `res` line that creates nothing: its quoted name (unless
// the bad token was the name) and a NIF line's comma and dictionary name.
void DropResourceLine(CMAVOCacheKelScriptCreator* reader, CMAVOToken* badToken) {
  // After a rejected class token the scan takes the name, the comma and the dictionary name in
  // turn; for `"A", "B"` all three tokens are consumed. The first token that does not fit is
  // stepped back, so the reader meets it again as the start of what follows.
  if (badToken == nullptr) return;
  if (badToken->GetKind() != MAVO_TOKEN_STRING) {
    CMAVOToken* name = reader->AdvanceKeep();
    if (name == nullptr) return;
    if (name->GetKind() != MAVO_TOKEN_STRING) {
      reader->StepBack();
      return;
    }
  }
  CMAVOToken* comma = reader->AdvanceKeep();
  if (comma == nullptr) return;
  if (!IsChar(comma, ',')) {
    reader->StepBack();
    return;
  }
  CMAVOToken* dictionary = reader->AdvanceKeep();
  if (dictionary != nullptr && dictionary->GetKind() != MAVO_TOKEN_STRING) reader->StepBack();
}

// Whether an arena referencing the instance passes the test.
template <class Test>
bool AnyReferringArena(CMAVOKel* instance, Test test) {
  for (CMAVOKelReference* r = instance->FirstReferrer(); r != nullptr; r = instance->NextReferrer(r)) {
    CMAVOKel* owner = r->GetOwner();
    if (owner != nullptr && owner->IsA(CMAVOResourceArena::ms_classId) &&
        test(static_cast<CMAVOResourceArena*>(owner))) {
      return true;
    }
  }
  return false;
}

}  // namespace

void MAVOReportResourceHeapFull() {
  static bool reported = false;
  if (reported) return;
  reported = true;
  OSReport("Resource heap full: resources are taken from the current allocator\n");
}

// ---- Resource instances ------------------------------------------------------------------

void CAMAVOResourceInstance::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CAMAVOResourceInstance::CAMAVOResourceInstance(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = 0;
  propagatestage = 0;
}

CAMAVOResourceInstance::~CAMAVOResourceInstance() { DeletePendingFile(); }

void CAMAVOResourceInstance::DeletePendingFile() {
  delete pendingFile;
  pendingFile = nullptr;
}

// The merge path keeps an unload request alive across a running load. Starting from 2, BUSY gives
// 0x102, an UNLOAD during the load replaces that with 0x108, and LOADED then finds the unload bit
// and stores 12, which the next poll acts on. Without the request, 0x102 simply becomes 4, so the
// busy bit is gone either way.
void CAMAVOResourceInstance::SetLoadState(u32 state, u32 merge) {
  if (merge == 0) {
    loadState = state;
    return;
  }
  switch (state) {
    case MAVO_RES_IDLE:
    case MAVO_RES_READING:
      loadState = state;
      break;
    case MAVO_RES_LOADED:
      loadState = (loadState & MAVO_RES_UNLOAD) != 0 ? MAVO_RES_LOADED | MAVO_RES_UNLOAD : MAVO_RES_LOADED;
      break;
    case MAVO_RES_UNLOAD:
      if ((loadState & MAVO_RES_BUSY) != 0) loadState = MAVO_RES_BUSY | MAVO_RES_UNLOAD;
      break;
    case MAVO_RES_BUSY:
      loadState |= MAVO_RES_BUSY;
      break;
    default:
      break;
  }
}

void CAMAVOResourceInstance::StartLoading() {
  // Anything but exactly idle returns, so several arenas can ask for the same instance without
  // loading it twice.
  if (loadState != MAVO_RES_IDLE) return;
  const char* fileName = name.c_str();
  if (fileName != nullptr && CMAVOPakManager::Instance()->FindEntry(fileName) != nullptr) {
    // Opening the entry makes its data resident; the poll hands it to the
    // kind's loader.
    pendingFile = MAVO_NEW CMAVOFile(fileName, 0);
    if (pendingFile != nullptr) {
      // The state is set before the poll, because the poll runs the kind's Load and must not have
      // its result overwritten. When StartLoading is itself called from inside a poll, the nested
      // Poll returns at once and the file stays pending until a poll reaches this instance.
      SetLoadState(MAVO_RES_READING, 1);
      if (CMAVOResourceManager* manager = CMAVOResourceManager::Get()) manager->Poll();
    }
    return;
  }
  Load(fileName != nullptr ? fileName : "");
  SetLoadState(MAVO_RES_LOADED, 1);
}

bool CAMAVOResourceInstance::IsHeldByArenaInUse() {
  return AnyReferringArena(this, [](const CMAVOResourceArena* arena) { return arena->mode == 1; });
}

bool CAMAVOResourceInstance::IsHeldByCachedArena() {
  return AnyReferringArena(this, [](const CMAVOResourceArena* arena) { return arena->cached != 0; });
}

// A running load is checked first, and the request is then only recorded as 0x108. Next, an arena
// in use cancels the request, turning 12 back into 4. An instance that is not loaded has something
// to undo only if a file is pending, so unloading an idle one does nothing.
void CAMAVOResourceInstance::ProcessUnload() {
  if ((loadState & MAVO_RES_BUSY) != 0) {
    SetLoadState(MAVO_RES_UNLOAD, 1);
    return;
  }
  if (IsHeldByArenaInUse()) {
    ClearLoadStateBits(MAVO_RES_UNLOAD);
    return;
  }
  if ((loadState & MAVO_RES_LOADED) == 0) {
    // The pack layer reads an entry when it is opened: a pending file never
    // has a queued read request and its data is always resident.
    if (pendingFile == nullptr) return;
    DeletePendingFile();
    Unload();
    return;
  }
  Unload();
}

CMAVOString CAMAVOResourceInstance::ReadResourceName(CMAVOCacheKelScriptCreator* reader) {
  CMAVOString resourceName;
  reader->ReadString(resourceName);
  resourceName.MakeUpper();
  return resourceName;
}

CAMAVOResourceInstance* CAMAVOResourceInstance::ShareWith(CAMAVOResourceInstance* found, CMAVOResourceArena* arena) {
  CAMAVOResourceInstance* chosen = found != nullptr ? found : this;
  if (!arena->IsDeferLoading()) chosen->StartLoading();
  return chosen;
}

CAMAVOResourceInstance* CAMAVOResourceInstance::Share(CMAVOCacheKelScriptCreator* reader, CMAVOResourceArena* arena) {
  const CMAVOString resourceName = ReadResourceName(reader);
  // The lookup runs before this instance takes the name, so it cannot find itself. The last
  // argument 0 restricts it to the exact class, whereas the manager's resource lookups pass 1 and
  // accept derived classes.
  auto* found = static_cast<CAMAVOResourceInstance*>(
      CMAVOKelRegistrationManager::Get()->FindByName(resourceName, GetClassId(), 0));
  name = resourceName;
  return ShareWith(found, arena);
}

// ---- Arenas -----------------------------------------------------------------------------

void CMAVOResourceArena::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_arenaMethods, kArenaKeywords);
}

CMAVOKel* CMAVOResourceArena::Create(CMAVOKelChildList* parent) {
  if (CMAVOResourceManager::Get() == nullptr) return nullptr;
  return MAVO_NEW CMAVOResourceArena(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
}

void CMAVOResourceArena::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_arenaMethods);
}

CMAVOResourceArena::CMAVOResourceArena(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = 0;
  propagatestage = 0;
  // Being a child of the manager is what lets PreStage1 find this arena once it is retired.
  if (CMAVOResourceManager* manager = CMAVOResourceManager::Get()) manager->MoveToFront(this);
}

// If an arena "ROOM" holding A and B is read again with A and C, the older object ends up with
// references to A and C and this read's mode, flags and cached flag. Pointers to the older arena
// stay valid, while this one turns into an empty shell. Nameless arenas are left alone.
void CMAVOResourceArena::OnScriptParsed() {
  CMAVOKelScript::OnScriptParsed();
  CMAVOResourceManager* manager = CMAVOResourceManager::Get();
  if (manager == nullptr || retired || name.Length() == 0) return;
  CMAVOResourceArena* older = nullptr;
  CMAVOKelInstanceIterator arenas(GetClassId(), 0);
  while (CMAVOKel* object = arenas.Next()) {
    auto* arena = static_cast<CMAVOResourceArena*>(object);
    if (arena == this) break;  // instances come oldest first
    if (arena != manager->defaultArena && !arena->retired && arena->name == name) {
      older = arena;
      break;
    }
  }
  if (older == nullptr) return;
  // The older arena may still be read (this block nested in its own): it
  // is changed, never deleted here. This one is only emptied and renamed,
  // since the reader still hands it to its parent; the manager's next
  // update, which never runs inside a read, deletes it.
  older->DeleteOwnedReferences();
  for (CMAVOKelReference* r = FirstOwnedReference(); r != nullptr; r = NextOwnedReference(r)) {
    older->AddResource(r->GetTarget());
  }
  older->cached = cached;
  older->flags = flags;
  older->mode = mode;
  // Without references, a name or mode 1, the leftover arena can neither hold a resource nor be
  // matched by a later read. The counter tells PreStage1 that a walk through the children is
  // worthwhile.
  DeleteOwnedReferences();
  name = CMAVOString();
  mode = 2;
  retired = true;
  ++manager->retiredArenas;
}

bool CMAVOResourceArena::References(CMAVOKel* instance) {
  for (CMAVOKelReference* r = FirstOwnedReference(); r != nullptr; r = NextOwnedReference(r)) {
    if (r->GetTarget() == instance) return true;
  }
  return false;
}

void CMAVOResourceArena::AddResource(CMAVOKel* instance) {
  // Keeps an arena to one reference per instance, so repeating a `res` line adds nothing.
  if (instance == nullptr || References(instance)) return;
  MAVOInResourceHeap([&] { return CreateReference(instance); });
}

// The poll first lets pending files finish, so a caller can wait by calling this repeatedly. An
// arena without resources counts as loaded, and one resource in state 12 is enough for 0.
int CMAVOResourceArena::IsLoaded() {
  if (CMAVOResourceManager* manager = CMAVOResourceManager::Get()) manager->Poll();
  for (CMAVOKelReference* r = FirstOwnedReference(); r != nullptr; r = NextOwnedReference(r)) {
    CMAVOKel* target = r->GetTarget();
    if (target != nullptr && static_cast<CAMAVOResourceInstance*>(target)->GetLoadState() != MAVO_RES_LOADED) {
      return 0;
    }
  }
  return 1;
}

void CMAVOResourceArena::Flush() { FlushExcept(nullptr); }

void CMAVOResourceArena::FlushExcept(CMAVOResourceArena* other) {
  // Released before the loop, because ProcessUnload asks whether any referring arena has mode 1;
  // left at 1, this arena would keep its own resources. Another arena in use still protects what
  // it shares.
  mode = 2;
  for (CMAVOKelReference* r = FirstOwnedReference(); r != nullptr; r = NextOwnedReference(r)) {
    CMAVOKel* target = r->GetTarget();
    if (target == nullptr || (other != nullptr && other->References(target))) continue;
    static_cast<CAMAVOResourceInstance*>(target)->ProcessUnload();
  }
}

void CMAVOResourceArena::StartLoading() {
  mode = 1;
  for (CMAVOKelReference* r = FirstOwnedReference(); r != nullptr; r = NextOwnedReference(r)) {
    if (CMAVOKel* target = r->GetTarget()) static_cast<CAMAVOResourceInstance*>(target)->StartLoading();
  }
}

void CMAVOResourceArena::DeferLoading() {
  // An arena already in use stays in use; only a fresh one becomes released. The flag affects
  // `res` lines read after this word, so the keyword has to precede them to hold back their loads,
  // and StartLoading does not clear it.
  if (mode == 0) mode = 2;
  flags |= 1;
}

int CMAVOResourceArena::ScriptFlush(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CurrentArena(reader)->Flush();
  return 1;
}

int CMAVOResourceArena::ScriptCached(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // Only the low 16 bits count: 1 and 2 both store 1, while 65536 (0x10000) stores 0.
  CurrentArena(reader)->cached = (reader->ReadInt() & 0xFFFF) != 0 ? 1 : 0;
  return 1;
}

int CMAVOResourceArena::ScriptDeferLoading(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CurrentArena(reader)->DeferLoading();
  return 1;
}

int CMAVOResourceArena::ScriptStartLoading(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CurrentArena(reader)->StartLoading();
  return 1;
}

// A bad line is reported, its remaining tokens are dropped and 1 is returned just as on success,
// so the reader can go on with the rest of the block.
int CMAVOResourceArena::ScriptRes(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOResourceArena* arena = CurrentArena(reader);
  CMAVOToken* classToken = reader->NextToken();
  if (classToken == nullptr || classToken->GetKind() != MAVO_TOKEN_CLASSDEF) {
    reader->ReportError(classToken, "Next token should be a CLASSDEF");
    DropResourceLine(reader, classToken);
    return 1;
  }
  const u32 classId = static_cast<u32>(classToken->GetInfo()->GetId());
  CMAVOResourceManager* manager = CMAVOResourceManager::Get();
  CMAVOKelRegistration* registration = CMAVOKelRegistrationManager::Get()->GetRegistration(classId);
  const char* problem = nullptr;
  if (manager == nullptr) {
    problem = "No resource manager for this resource";
  } else if (registration == nullptr || !registration->IsA(CAMAVOResourceInstance::ms_classId)) {
    problem = "This class is not a resource";
  } else if (registration->GetCreateFunction() == nullptr) {
    problem = "This resource class cannot be created";
  }
  // The object is made before its name is read because Share is virtual: a kind can read its own
  // form of the line, and the answer may be an older instance.
  CAMAVOResourceInstance* created = problem == nullptr ? manager->CreateInstance(classId) : nullptr;
  if (created == nullptr) {
    reader->ReportError(classToken, problem != nullptr ? problem : "This resource class cannot be created");
    DropResourceLine(reader, classToken);
    return 1;
  }
  CAMAVOResourceInstance* shared = created->Share(reader, arena);
  arena->AddResource(shared);
  if (!arena->IsDeferLoading()) arena->mode = 1;
  if (shared != created) delete created;
  return 1;
}

// ---- The manager ------------------------------------------------------------------------

MAVO_DEFINE_CREATE(CMAVOResourceManager)

void CMAVOResourceManager::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CMAVOHeapCreator* CMAVOResourceManager::GetResourceHeap() {
  static MAVORefPtr heap(MAVO_NEW CMAVOHeapCreator(kResourceHeapSize));
  return static_cast<CMAVOHeapCreator*>(heap.Get());
}

CMAVOResourceManager::CMAVOResourceManager(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
  propagatestage = 0;
  // Has to precede the default arena, whose constructor reaches the manager through Get() to place
  // itself in the child list.
  ms_instance = this;
  defaultArena = MAVO_NEW CMAVOResourceArena(
      this, CMAVOKelRegistrationManager::Get()->GetRegistration(CMAVOResourceArena::ms_classId));
  if (defaultArena != nullptr) defaultArena->name = CMAVOString("DEFAULT");
}

CMAVOResourceManager::~CMAVOResourceManager() {
  delete defaultArena;
  defaultArena = nullptr;
  // The comparison keeps a manager made later registered when an earlier one is destroyed.
  if (ms_instance == this) ms_instance = nullptr;
}

CAMAVOResourceInstance* CMAVOResourceManager::CreateInstance(u32 classId) {
  CMAVOKelRegistration* registration = CMAVOKelRegistrationManager::Get()->GetRegistration(classId);
  if (registration == nullptr || registration->GetCreateFunction() == nullptr ||
      !registration->IsA(CAMAVOResourceInstance::ms_classId)) {
    return nullptr;
  }
  return MAVOInResourceHeap(
      [&] { return static_cast<CAMAVOResourceInstance*>(CMAVOKelSystem::Get()->CreateObject(classId, this)); });
}

CAMAVOResourceInstance* CMAVOResourceManager::FindOrLoadResource(u32 classId, const char* name) {
  CMAVOString key(name);
  key.MakeUpper();
  auto* found = static_cast<CAMAVOResourceInstance*>(CMAVOKelRegistrationManager::Get()->FindByName(key, classId, 1));
  if (found != nullptr) {
    // State 4 needs nothing more. An idle instance, or one with a file still pending, is loaded on
    // the spot so that the caller need not wait for a poll; any other state, such as 12, is
    // returned unchanged.
    const u32 state = found->GetLoadState();
    if (state == MAVO_RES_LOADED) return found;
    if (state == MAVO_RES_IDLE || found->GetPendingFile() != nullptr) {
      // The pending read is dropped: the kind reads the file itself.
      const CMAVOString own = found->name;
      found->Load(own.c_str() != nullptr ? own.c_str() : "");
      found->DeletePendingFile();
    }
    return found;
  }
  CAMAVOResourceInstance* created = CreateInstance(classId);
  if (created == nullptr) return nullptr;
  if (defaultArena != nullptr) defaultArena->AddResource(created);
  created->Load(key.c_str() != nullptr ? key.c_str() : "");
  return created;
}

CAMAVOResourceInstance* CMAVOResourceManager::FindOrCreateResource(u32 classId, const char* name) {
  CMAVOString key(name);
  key.MakeUpper();
  auto* found = static_cast<CAMAVOResourceInstance*>(CMAVOKelRegistrationManager::Get()->FindByName(key, classId, 1));
  if (found != nullptr) return found;
  CAMAVOResourceInstance* created = CreateInstance(classId);
  if (created == nullptr) return nullptr;
  // Naming it lets the next lookup find it and tells a later StartLoading which file to open;
  // until then it stays idle.
  created->name = key;
  if (defaultArena != nullptr) defaultArena->AddResource(created);
  return created;
}

int CMAVOResourceManager::Poll() {
  // A kind's Load may start other resources, whose StartLoading polls again; returning here
  // prevents a second walk inside the first.
  if (s_polling) return 1;
  s_polling = true;
  CMAVOPakManager* packs = CMAVOPakManager::Instance();
  packs->FinishPendingLoad();
  // The pack layer reads an entry when it is opened, so no pending file
  // still waits for its data and no read stays outstanding.
  const int outstanding = 0;
  CMAVOKelInstanceIterator instances(CAMAVOResourceInstance::ms_classId, 1);
  while (CMAVOKel* object = instances.Next()) {
    auto* instance = static_cast<CAMAVOResourceInstance*>(object);
    if (instance->GetPendingFile() != nullptr) {
      // Noted before Load, which may change the state word; the request is carried out once the
      // file is gone.
      const bool unloadRequested = (instance->GetLoadState() & MAVO_RES_UNLOAD) != 0;
      const CMAVOString own = instance->name;
      instance->Load(own.c_str() != nullptr ? own.c_str() : "");
      instance->DeletePendingFile();
      if (unloadRequested) instance->ProcessUnload();
    } else if ((instance->GetLoadState() & MAVO_RES_UNLOAD) != 0) {
      instance->ProcessUnload();
    }
  }
  packs->FinishPendingLoad();
  s_polling = false;
  return outstanding;
}

void CMAVOResourceManager::FlushArena(const char* arenaName) {
  auto* arena = static_cast<CMAVOResourceArena*>(
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(arenaName), CMAVOResourceArena::ms_classId, 0));
  if (arena != nullptr) arena->Flush();
}

int CMAVOResourceManager::PreStage1(u32) {
  Poll();
  // Arenas live under the manager, so its children hold every retired one.
  if (retiredArenas == 0) return 0;
  for (CMAVOKel* child = First(); child != nullptr;) {
    // Fetched before the delete, after which the child can no longer be asked for its successor.
    CMAVOKel* next = Next(child);
    if (child->IsA(CMAVOResourceArena::ms_classId) && static_cast<CMAVOResourceArena*>(child)->IsRetired()) {
      delete child;
    }
    child = next;
  }
  retiredArenas = 0;
  return 0;
}
