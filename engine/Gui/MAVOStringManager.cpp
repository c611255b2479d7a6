/*
 * Holds key and text pairs in a doubly linked list and finds a text by walking from the oldest
 * entry. Script lines reach AddEntry through ScriptEntry; entries link themselves in on
 * construction and out on destruction, and Link and Unlink keep the list's ends and count in step.
 * Unlink tells the global cursor chain about a departing entry before it cuts the links, which
 * lets a walk go on after its current entry is removed.
 */
#include "engine/Gui/MAVOStringManager.h"

#include <cstring>
#include <iterator>

#include "engine/System/MAVOScriptArgs.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {}  // namespace

// ---- Entries ---------------------------------------------------------------------

CMAVOStringEntry::CMAVOStringEntry(CMAVOStringManager* manager) {
  if (manager != nullptr) Link(manager);
}

CMAVOStringEntry::~CMAVOStringEntry() { Unlink(); }

// The entry must not be in a list yet: its owner and links are overwritten without unhooking the
// old neighbours, so MoveEntry calls Unlink first.
void CMAVOStringEntry::Link(CMAVOStringManager* manager) {
  if (manager == nullptr) return;
  ++manager->count;
  owner = manager;
  next = nullptr;
  previous = manager->last;
  if (manager->last != nullptr) {
    manager->last->next = this;
  } else {
    manager->first = this;
  }
  manager->last = this;
}

void CMAVOStringEntry::Unlink() {
  if (owner == nullptr) return;
  // This has to come before the links change, because the cursors find their new places through
  // this entry's previous and next.
  CMAVOStringEntryIterator::OnEntryRemoved(this);
  --owner->count;
  if (previous != nullptr) {
    previous->next = next;
  } else {
    owner->first = next;
  }
  if (next != nullptr) {
    next->previous = previous;
  } else {
    owner->last = previous;
  }
  owner = nullptr;
  previous = nullptr;
  next = nullptr;
}

// ---- Cursors ---------------------------------------------------------------------

// The chain holds the address of a cursor that usually lives on the stack;
// the destructor takes it out again.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
CMAVOStringEntryIterator::CMAVOStringEntryIterator(CMAVOStringManager* owner) : manager(owner) {
  m_previous = s_last;
  if (s_last != nullptr) {
    s_last->m_next = this;
  } else {
    s_first = this;
  }
  s_last = this;
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

CMAVOStringEntryIterator::~CMAVOStringEntryIterator() {
  if (m_previous != nullptr) {
    m_previous->m_next = m_next;
  } else {
    s_first = m_next;
  }
  if (m_next != nullptr) {
    m_next->m_previous = m_previous;
  } else {
    s_last = m_previous;
  }
}

// Once it has returned null the position is null again, so a further call starts over at the first
// entry.
CMAVOStringEntry* CMAVOStringEntryIterator::Next() {
  if (manager == nullptr) return nullptr;
  CMAVOStringEntry* entry = manager->GetNext(position);
  position = entry;
  lookAhead = entry;
  current = entry;
  return entry;
}

// In a list A, B, C with a cursor on B, removing B puts position back on A and lookAhead on C and
// clears current; the following Next goes from A to C. Removing the first entry leaves position
// null, from which Next returns the new first entry.
void CMAVOStringEntryIterator::OnEntryRemoved(CMAVOStringEntry* entry) {
  for (CMAVOStringEntryIterator* cursor = s_first; cursor != nullptr; cursor = cursor->m_next) {
    if (cursor->manager == nullptr) continue;
    if (cursor->lookAhead == entry) {
      cursor->lookAhead = cursor->manager->GetNext(entry);
      cursor->current = nullptr;
    }
    if (cursor->position == entry) {
      cursor->position = cursor->manager->GetPrev(entry);
      cursor->current = nullptr;
    }
  }
}

// ---- The manager -----------------------------------------------------------------

MAVO_DEFINE_CREATE(CMAVOStringManager)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kStringManagerKeywords[] = {{"entry", CMAVOStringManager::ScriptEntry}};
MAVOKelScriptMethod s_stringManagerMethods[std::size(kStringManagerKeywords) + 1] = {};

}  // namespace

void CMAVOStringManager::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_stringManagerMethods);
}

void CMAVOStringManager::RegisterWords() { MAVORegisterScriptWords(s_stringManagerMethods, kStringManagerKeywords); }

// Returns 1 for a malformed line as well; such a line adds no entry.
int CMAVOStringManager::ScriptEntry(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString key;
  CMAVOString text;
  if (!MAVOReadArgString(reader, key) || !MAVOReadArgComma(reader) || !MAVOReadArgString(reader, text)) return 1;
  static_cast<CMAVOStringManager*>(reader->GetCurrentObject())->AddEntry(key.c_str(), text.c_str());
  return 1;
}

CMAVOStringManager::CMAVOStringManager(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = 0;
  propagatestage = 0;
}

// Each delete runs the entry's Unlink, which moves first on to the next entry, so the loop ends.
CMAVOStringManager::~CMAVOStringManager() {
  while (first != nullptr) delete first;
}

CMAVOStringEntry* CMAVOStringManager::AddEntry(const char* key, const char* text) {
  CMAVOStringEntry* entry = MAVO_NEW CMAVOStringEntry(this);
  if (entry == nullptr) return nullptr;
  entry->key = CMAVOString(key != nullptr ? key : "");
  entry->text = CMAVOString(text != nullptr ? text : "");
  return entry;
}

CMAVOStringEntry* CMAVOStringManager::GetNext(CMAVOStringEntry* entry) const {
  return entry != nullptr ? entry->next : first;
}

CMAVOStringEntry* CMAVOStringManager::GetPrev(CMAVOStringEntry* entry) const {
  return entry != nullptr ? entry->previous : last;
}

// An entry already in this list goes to its tail too, behind any duplicates of its key. A running
// walk that stood on it steps back and can meet it again there.
void CMAVOStringManager::MoveEntry(CMAVOStringEntry* entry) {
  if (entry == nullptr) return;
  entry->Unlink();
  entry->Link(this);
}

const char* CMAVOStringManager::Find(const char* key) {
  if (key == nullptr || key[0] == '\0') return nullptr;
  const std::size_t length = std::strlen(key);
  CMAVOStringEntryIterator cursor(this);
  while (CMAVOStringEntry* entry = cursor.Next()) {
    if (entry->key.Length() == 0) continue;
    const char* entryKey = entry->key.c_str();
    if (entry->key.Length() != length || std::memcmp(entryKey, key, length) != 0) continue;
    // The first match decides even when its text is empty: with a key stored first with an empty
    // text and later with "Yes", the lookup gives null.
    return entry->text.Length() != 0 ? entry->text.c_str() : nullptr;
  }
  return nullptr;
}
