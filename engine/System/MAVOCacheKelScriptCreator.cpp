/*
 * Builds an object tree from script text, token by token. RegisterWords must have filled the
 * keyword table first; the constructor then links the reader into a chain of active readers and
 * can read the whole source at once. ParseBody offers each keyword to the reader's own table, then
 * to the current object's class. KeywordClass creates or re-opens an object, makes it current and
 * calls ParseBody again for its block, while KeywordInclude starts a nested reader on the same
 * object. The nesting count and the chain are shared, so the depth limit and the include check
 * span files.
 */
#include "engine/System/MAVOCacheKelScriptCreator.h"

#include <cstring>

#include "NiMain/Pak/MAVOPakEntry.h"
#include "NiMain/Pak/MAVOPakFile.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelscript.h"
#include "engine/System/mavokelsystem.h"

MAVOListRecord<CMAVOPreloadedFile>& CMAVOPreloadedFileKind::Record(CMAVOCacheKelScriptCreator* owner) {
  return owner->m_preloaded;
}

namespace {

// The reader's keyword table: ten keywords and the end entry.
MAVOKelScriptMethod s_readerMethods[11] = {};
// Keywords that card data may not use.
u32 s_includeId = 0;
u32 s_varId = 0;
u32 s_pakId = 0;
u32 s_preloadOpenId = 0;
u32 s_preloadCloseId = 0;
// Blocks, includes and pack scopes being read, over every reader.
u32 s_nesting = 0;
// The innermost reader still reading.
CMAVOCacheKelScriptCreator* s_innermost = nullptr;

bool IsChar(const CMAVOToken* token, char c) {
  return token != nullptr && token->GetKind() == MAVO_TOKEN_CHAR && token->GetChar() == c;
}
u32 TokenId(const CMAVOToken* token) { return static_cast<u32>(token->GetInfo()->GetId()); }

}  // namespace

s32 MAVOKelIfdefToken() {
  static const s32 id = CMAVOTokenManager::Get()->Register(CMAVOString("ifdef"), MAVO_TOKEN_METHOD, -1);
  return id;
}

s32 MAVOKelIfndefToken() { return CMAVOTokenManager::Get()->Register(CMAVOString("ifndef"), MAVO_TOKEN_METHOD, -1); }

// Until this has run, the first entry's id is 0 and every lookup in the table ends at once.
void CMAVOCacheKelScriptCreator::RegisterWords() {
  CMAVOTokenManager* registry = CMAVOTokenManager::Get();
  auto keyword = [registry](const char* word) {
    return static_cast<u32>(registry->Register(CMAVOString(word), MAVO_TOKEN_METHOD, -1));
  };
  u32 n = 0;
  s_readerMethods[n++] = {keyword("class"), KeywordClass};
  s_includeId = keyword("include");
  s_readerMethods[n++] = {s_includeId, KeywordInclude};
  s_readerMethods[n++] = {static_cast<u32>(MAVOKelIfdefToken()), KeywordIfdef};
  s_readerMethods[n++] = {static_cast<u32>(MAVOKelIfndefToken()), KeywordIfndef};
  s_readerMethods[n++] = {keyword("debugviewmask"), KeywordDebugViewMask};
  s_readerMethods[n++] = {keyword("trackmemory"), KeywordTrackMemory};
  s_varId = keyword("var");
  s_readerMethods[n++] = {s_varId, KeywordVar};
  s_pakId = keyword("pak");
  s_readerMethods[n++] = {s_pakId, KeywordPak};
  s_preloadOpenId = keyword("preloadopen");
  s_readerMethods[n++] = {s_preloadOpenId, KeywordPreloadOpen};
  s_preloadCloseId = keyword("preloadclose");
  s_readerMethods[n++] = {s_preloadCloseId, KeywordPreloadClose};
  s_readerMethods[n] = {0, nullptr};

  static const struct {
    const char* word;
    s32 value;
  } kConstants[] = {
      {"dv_sys_detail", 1},
      {"dv_sys_process", 2},
      {"dv_sys_normal", 4},
      {"dv_sys_warning", 8},
      {"dv_sys_error", 16},
      {"dv_sys_fatal", 32},
      {"dv_normal", 64},
      {"dv_warning", 128},
      {"dv_error", 256},
      {"dv_fatal", 512},
      {"dv_user0", 1024},
      {"dv_user1", 2048},
      {"dv_user2", 4096},
      {"dv_user3", 8192},
      {"dv_user4", 16384},
      {"dv_sys_deprecated", 32768},
      {"dv_all", 960},
      {"dv_all_sys", 60},
      {"dv_all_warning", 136},
      {"dv_all_normal", 68},
      {"dv_all_error", 272},
      {"dv_all_fatal", 544},
      {"off", 0},
      {"on", 1},
      {"false", 0},
      {"true", 1},
      {"machine_pc", 0},
      {"machine_console", 1},
      {"machine_other1", 0},
      {"machine_other2", 0},
      {"debug_version", 0},
  };
  // The combined dv words are sums of single ones: dv_all is 64 + 128 + 256 + 512 = 960, and
  // dv_all_warning is 8 + 128 = 136.
  for (const auto& c : kConstants) registry->SetIntConstant(CMAVOString(c.word), c.value);
  // The kind is its own, not METHOD: ParseBody passes over the endif of a region that was read,
  // and SkipConditional counts it to find the end of a skipped one.
  registry->Register(CMAVOString("endif"), MAVO_TOKEN_ENDIF, -1);
}

CMAVOCacheKelScriptCreator::CMAVOCacheKelScriptCreator(const char* source, CMAVOKel* current, u32 sourceKind,
                                                       u32 window, int parseNow,
                                                       const CMAVOKelScriptCardRules* cardRules)
    : CMAVOTokenCache(CMAVOTokenManager::Get(), source, sourceKind, window),
      m_outer(s_innermost),
      m_current(current),
      m_start(current),
      m_cardRules(cardRules) {
  // The link is made before parsing, so that a reader nested by an include takes this one as its
  // outer and IsReading can walk back to it.
  s_innermost = this;
  // Inside a constructor a virtual call stays in this class, so a derived reader's TryKeyword is
  // reached only by a ParseBody call made after this constructor.
  if (parseNow != 0) ParseBody();
}

CMAVOCacheKelScriptCreator::~CMAVOCacheKelScriptCreator() {
  while (CMAVOPreloadedFile* file = m_preloaded.first) delete file;
  // Readers usually end in the reverse order of their start (they live on
  // the stack); one that ends out of order is unlinked where it stands.
  if (s_innermost == this) {
    s_innermost = m_outer;
  } else {
    // With A, B and C started in that order and B ending first, C's outer link moves from B to A
    // and C stays innermost.
    for (CMAVOCacheKelScriptCreator* r = s_innermost; r != nullptr; r = r->m_outer) {
      if (r->m_outer == this) {
        r->m_outer = m_outer;
        break;
      }
    }
  }
}

CMAVOCacheKelScriptCreator* CMAVOCacheKelScriptCreator::Reading() { return s_innermost; }

bool CMAVOCacheKelScriptCreator::IsReading(const char* fileName) const {
  char wanted[CMAVOPakManager::kMaxName];
  char name[CMAVOPakManager::kMaxName];
  if (!CMAVOPakManager::NormaliseName(fileName, wanted, sizeof wanted)) return false;
  for (const CMAVOCacheKelScriptCreator* r = this; r != nullptr; r = r->m_outer) {
    if (r->IsFileSource() && CMAVOPakManager::NormaliseName(r->GetSourceName(), name, sizeof name) &&
        std::strcmp(name, wanted) == 0) {
      return true;
    }
  }
  return false;
}

// ---- The parse loop ----------------------------------------------------------------

void CMAVOCacheKelScriptCreator::ParseBody() {
  if (!IsOpen()) return;
  if (s_nesting >= kMaxNesting) {
    ReportError(GetCursor(), "Nesting too deep");
    SkipBody();
    return;
  }
  ++s_nesting;
  // The caller leaves the opening brace unread, so it raises depth to 1 and its partner ends the
  // body at 0. The block of a class that is created or re-opened is consumed by the ParseBody call
  // inside KeywordClass and is not counted here. So in "class A { } class B { }" the outer depth
  // stays 0 and the source is read to its end.
  int depth = 0;
  while (CMAVOToken* token = NextToken()) {
    const u32 kind = token->GetKind();
    if (kind == MAVO_TOKEN_METHOD) {
      // The reader's own keywords come first, so a class cannot bind one of these words to
      // something else.
      if (TryKeyword() != 0) continue;
      if (m_current != nullptr && m_current->IsA(CMAVOKelScript::ms_classId)) {
        if (static_cast<CMAVOKelScript*>(m_current)->DispatchMethod(this) == 0) {
          ReportError(token, "This METHOD token is not recognised by the current class");
        }
      } else {
        ReportError(token, "Bad class heirarchy, Have you created a new class and inherited from CMAVOKel?");
      }
    } else if (kind == MAVO_TOKEN_CHAR) {
      const s32 c = token->GetChar();
      if (c == '{') {
        ++depth;
      } else if (c == '}') {
        if (--depth == 0) break;
      } else if (c != ';' && c != '\r') {
        ReportError(token, "Bad syntax");
      }
    } else if (kind != MAVO_TOKEN_ENDIF) {
      ReportError(token, "This token is not a METHOD");
    }
  }
  --s_nesting;
}

void CMAVOCacheKelScriptCreator::SkipBody() {
  int depth = 0;
  while (CMAVOToken* token = NextToken()) {
    if (IsChar(token, '{')) ++depth;
    if (IsChar(token, '}') && --depth == 0) return;
  }
}

void CMAVOCacheKelScriptCreator::SkipBlockIfAny() {
  CMAVOToken* ahead = AdvanceKeep();
  if (ahead == nullptr) return;
  StepBack();
  if (IsChar(ahead, '{')) SkipBody();
}

void CMAVOCacheKelScriptCreator::SkipConditional() {
  const u32 ifdef = static_cast<u32>(MAVOKelIfdefToken());
  const u32 ifndef = static_cast<u32>(MAVOKelIfndefToken());
  // Starts at 1 for the condition that called this. In "ifdef off ifndef on endif endif" the inner
  // word makes it 2, the first endif 1 and the second 0. Braces are not counted, so a region has
  // to hold whole blocks for the enclosing depth to stay right.
  u32 count = 1;
  while (CMAVOToken* token = NextToken()) {
    if (token->GetKind() == MAVO_TOKEN_METHOD && (TokenId(token) == ifdef || TokenId(token) == ifndef)) ++count;
    if (token->GetKind() == MAVO_TOKEN_ENDIF && --count == 0) return;
  }
}

int CMAVOCacheKelScriptCreator::TryKeyword() {
  if (IsCardData()) {
    CMAVOToken* token = GetCursor();
    if (token != nullptr && token->GetKind() == MAVO_TOKEN_METHOD) {
      const u32 id = TokenId(token);
      if (id == s_includeId || id == s_varId || id == s_pakId || id == s_preloadOpenId || id == s_preloadCloseId) {
        ReportError(token, "This METHOD token is not allowed in card data");
        // Answering 1 keeps the word from the object's class as well. Only the keyword is
        // consumed: the string after a refused include comes back to ParseBody, which reports it
        // as not a METHOD.
        return 1;
      }
    }
  }
  return RunMethodTable(s_readerMethods);
}

int CMAVOCacheKelScriptCreator::RunMethodTable(const MAVOKelScriptMethod* table) {
  CMAVOToken* token = GetCursor();
  if (token == nullptr || token->GetKind() != MAVO_TOKEN_METHOD) {
    ReportError(token, "Next token should be a METHOD");
    return 0;
  }
  if (table == nullptr) return 0;
  const u32 id = TokenId(token);
  // The zero id ends the walk, so each table needs its end entry. The first match wins, and an
  // entry with a null handler accepts its word and does nothing.
  for (const MAVOKelScriptMethod* entry = table; entry->tokenId != 0; ++entry) {
    if (entry->tokenId != id) continue;
    if (entry->handler != nullptr) entry->handler(this, entry);
    return 1;
  }
  return 0;
}

bool CMAVOCacheKelScriptCreator::MayCreate(u32 classId) const {
  // The test is on the list itself, not on IsCardData. Ids are compared exactly: a listed base
  // class does not admit its derived classes, and an empty list refuses every class.
  if (m_cardRules == nullptr) return true;
  for (u32 i = 0; i < m_cardRules->classCount; ++i) {
    if (m_cardRules->classIds[i] == classId) return true;
  }
  return false;
}

bool CMAVOCacheKelScriptCreator::InLoadedSubtree(CMAVOKel* object) const {
  // Climbs the parents until the start object is met, which itself counts as inside; a parent that
  // is not an object ends the climb, and the answer is then false.
  for (CMAVOKelChildList* up = object; up != nullptr && up->IsObject();) {
    CMAVOKel* o = static_cast<CMAVOKel*>(up);
    if (o == m_start) return true;
    up = o->GetParent();
  }
  return false;
}

// ---- Argument readers ----------------------------------------------------------------

void CMAVOCacheKelScriptCreator::ReadString(CMAVOString& target) {
  CMAVOToken* token = NextToken();
  if (token == nullptr) {
    ReportError(nullptr, "No string, end of file");
    target = CMAVOString();
  } else if (token->GetKind() != MAVO_TOKEN_STRING) {
    ReportError(token, "No string");
    target = CMAVOString();
  } else {
    target = token->GetString();
  }
}

CMAVOString CMAVOCacheKelScriptCreator::ReadStringValue() {
  CMAVOString value;
  ReadString(value);
  return value;
}

s32 CMAVOCacheKelScriptCreator::ReadInt() {
  s32 i = 0;
  f32 f = 0.0f;
  // Evaluate answers 1 with the result in f and 2 with it in i. Any other answer reads as 0, so
  // the caller cannot tell a failed expression from a real 0.
  switch (Evaluate(&i, &f)) {
    case 1:
      return MAVOTruncateToInt(f);
    case 2:
      return i;
    default:
      return 0;
  }
}

f32 CMAVOCacheKelScriptCreator::ReadFloat() {
  s32 i = 0;
  f32 f = 0.0f;
  switch (Evaluate(&i, &f)) {
    case 1:
      return f;
    case 2:
      return static_cast<f32>(i);
    default:
      return 0.0f;
  }
}

s32 CMAVOCacheKelScriptCreator::ReadComma() {
  CMAVOToken* token = NextToken();
  if (token == nullptr) return ReportError(nullptr, "No comma seperator, end of file");
  if (!IsChar(token, ',')) return ReportError(token, "No comma seperator");
  return ',';
}

s32 CMAVOCacheKelScriptCreator::ReadEquals() {
  CMAVOToken* token = NextToken();
  if (token == nullptr) return ReportError(nullptr, "No eaual seperator, end of file");
  if (!IsChar(token, '=')) return ReportError(token, "No equal seperator");
  return '=';
}

int CMAVOCacheKelScriptCreator::ReportError(CMAVOToken* token, const char* expected) {
  FormatError(token, expected);
  return 0;
}

void CMAVOCacheKelScriptCreator::FormatError(CMAVOToken* token, const char* expected) { Report(token, expected, true); }

// ---- The class statement ----------------------------------------------------------------

int CMAVOCacheKelScriptCreator::KeywordClass(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOToken* nameToken = reader->NextToken();
  if (nameToken == nullptr || nameToken->GetKind() != MAVO_TOKEN_CLASSDEF) {
    // No class to create: its block, if any, is passed over rather than
    // read against the enclosing object.
    reader->ReportError(nameToken, "Next token should be a CLASSDEF");
    reader->SkipBlockIfAny();
    return 1;
  }
  const u32 classId = TokenId(nameToken);
  // ParseBody reads against m_current, so the enclosing object is put back afterwards; otherwise
  // the next sibling would become a child of this one.
  CMAVOKel* const saved = reader->m_current;
  CMAVOToken* ahead = reader->AdvanceKeep();

  if (IsChar(ahead, ':')) {
    CMAVOToken* last = reader->NextToken();
    CMAVOKel* found = nullptr;
    if (IsChar(last, ':')) {
      last = reader->NextToken();
      if (last != nullptr && last->GetKind() == MAVO_TOKEN_STRING) {
        found = CMAVOKelRegistrationManager::Get()->FindByName(last->GetString(), classId, 0);
      }
    }
    // Card data re-opens only objects of its own classes in the subtree
    // being loaded.
    if (found != nullptr && reader->IsCardData() && (!reader->MayCreate(classId) || !reader->InLoadedSubtree(found))) {
      found = nullptr;
    }
    if (found == nullptr) {
      reader->ReportError(last, "Badly formed class reopen statement");
      if (reader->IsCardData()) reader->SkipBlockIfAny();
      return 1;
    }
    // The object already exists, so neither OnScriptParsed nor OnChildCreated is called after a
    // re-open.
    reader->m_current = found;
    reader->ParseBody();
    reader->m_current = saved;
    return 1;
  }

  if (ahead != nullptr) reader->StepBack();
  if (!reader->MayCreate(classId)) {
    reader->ReportError(nameToken, "This class is not allowed in card data");
    reader->SkipBlockIfAny();
    return 1;
  }
  CMAVOKel* object = saved != nullptr ? CMAVOKelSystem::Get()->CreateObject(classId, saved) : nullptr;
  if (object == nullptr) {
    // An abstract class, or no memory: nothing may receive the block.
    reader->ReportError(nameToken, "Class could not be created");
    reader->SkipBlockIfAny();
    return 1;
  }
  // The class name ended the source: no block, no hooks.
  if (ahead == nullptr) return 1;

  reader->m_current = object;
  reader->ParseBody();
  // The child's hook runs before the parent's, so the parent is told of a child whose block has
  // been read. Both run while the child is still the current object.
  if (object->IsA(CMAVOKelScript::ms_classId)) static_cast<CMAVOKelScript*>(object)->OnScriptParsed();
  if (saved->IsA(CMAVOKelScript::ms_classId)) static_cast<CMAVOKelScript*>(saved)->OnChildCreated(object);
  reader->m_current = saved;
  return 1;
}

// ---- The reader's other keywords ------------------------------------------------------------

int CMAVOCacheKelScriptCreator::KeywordInclude(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOToken* token = reader->NextToken();
  if (token == nullptr) return 1;
  if (token->GetKind() != MAVO_TOKEN_STRING) {
    reader->ReportError(token, "No string for include");
    return 1;
  }
  const CMAVOString name = token->GetString();
  if (name.Length() != 0 && reader->IsReading(name.c_str())) {
    // A file that includes itself, directly or through others, would be
    // read without end.
    reader->ReportError(token, "Include of a file that is being read");
    return 1;
  }
  if (s_nesting >= kMaxNesting) {
    reader->ReportError(token, "Nesting too deep");
    return 1;
  }
  // The whole file is read inside this constructor, with the same current object and card rules.
  // The nested reader ends at the return, so files that the included script keeps loaded with
  // preloadopen are closed there too.
  CMAVOCacheKelScriptCreator nested(name.c_str(), reader->m_current, kSourceFile, 1000, 1, reader->m_cardRules);
  return 1;
}

int CMAVOCacheKelScriptCreator::KeywordIfdef(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // The value decides, not whether the word exists: machine_console is 1, so its region is read,
  // while machine_pc is 0 and its region is skipped. An argument that cannot be evaluated gives 0
  // and skips too.
  if (reader->ReadInt() == 0) reader->SkipConditional();
  return 1;
}

int CMAVOCacheKelScriptCreator::KeywordIfndef(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  if (reader->ReadInt() != 0) reader->SkipConditional();
  return 1;
}

int CMAVOCacheKelScriptCreator::KeywordDebugViewMask(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  reader->ReadInt();
  return 1;
}

int CMAVOCacheKelScriptCreator::KeywordTrackMemory(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  reader->ReadInt();
  return 1;
}

int CMAVOCacheKelScriptCreator::KeywordVar(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOToken* token = reader->NextToken();
  if (token == nullptr) return 1;
  // The info outlives the batch that the readers below may refill.
  CMAVOTokenInfo* info = token->GetInfo();
  reader->ReadEquals();
  // ReadFloat takes integers too, so a variable set to 3 holds the bits of 3.0. A missing equals
  // sign is reported and the assignment still goes on.
  info->SetValue(MAVOFloatBits(reader->ReadFloat()));
  return 1;
}

int CMAVOCacheKelScriptCreator::KeywordPak(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  const CMAVOString name = reader->ReadStringValue();
  CMAVOPakFile* pack = nullptr;
  if (name.Length() != 0) {
    pack = MAVO_NEW CMAVOPakFile(CMAVOPakManager::Instance(), name.c_str(), CMAVOPakFile::kModeStreamed);
  }
  // The pack exists only while this block is read, so the statements inside can use its files.
  // With no name given, the block is still read.
  reader->ParseBody();
  if (pack == nullptr) return 1;
  // A pack cannot go while files of it are open: what this reader keeps
  // loaded from it is closed first.
  for (CMAVOPreloadedFile* file = reader->m_preloaded.first; file != nullptr;) {
    CMAVOPreloadedFile* next = file->GetNext();
    CMAVOPakEntry* entry = file->GetFile().GetEntry();
    if (entry != nullptr && entry->GetPack() == pack) delete file;
    file = next;
  }
  delete pack;
  return 1;
}

int CMAVOCacheKelScriptCreator::KeywordPreloadOpen(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString name = reader->ReadStringValue();
  if (name.Length() == 0) return 1;
  name.MakeUpper();
  // The new file joins the reader's list and stays there until preloadclose, the end of its pack
  // block or the reader's destructor deletes it.
  CMAVOPreloadedFile* file = MAVO_NEW CMAVOPreloadedFile(reader, name.c_str());
  // Only pack entries are kept loaded.
  if (file != nullptr && file->GetFile().GetEntry() == nullptr) delete file;
  return 1;
}

int CMAVOCacheKelScriptCreator::KeywordPreloadClose(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString name = reader->ReadStringValue();
  if (name.Length() == 0) return 1;
  name.MakeUpper();
  char wanted[256];
  u32 n = 0;
  for (const char* p = name.c_str(); *p != '\0' && n < sizeof wanted - 1; ++p) wanted[n++] = *p == '\\' ? '/' : *p;
  wanted[n] = '\0';
  // Room for the 255 characters wanted can hold, the four of .LZR and the terminator: 255 + 5 =
  // 260. For cars\body.nif the two names compared are CARS/BODY.NIF and CARS/BODY.NIF.LZR.
  char compressed[sizeof wanted + 4];
  std::memcpy(compressed, wanted, n);
  std::memcpy(compressed + n, ".LZR", 5);
  for (CMAVOPreloadedFile* file = reader->m_preloaded.first; file != nullptr; file = file->GetNext()) {
    CMAVOPakEntry* entry = file->GetFile().GetEntry();
    if (entry == nullptr) continue;
    if (std::strcmp(entry->GetName(), wanted) == 0 || std::strcmp(entry->GetName(), compressed) == 0) {
      // Returns at once, as the loop could not step on from a deleted file. One statement closes
      // one file, so a name opened twice needs two closes.
      delete file;
      return 1;
    }
  }
  return 1;
}
