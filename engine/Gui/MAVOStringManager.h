// The string manager: the GUI's translation table, an ordered list of
// entries (a key and a text each) filled from a language script by
// "entry" lines. Texts look their keys up in the manager named
// "StringManager"; the oldest entry of a key wins, keys are compared byte
// by byte (case-sensitive), and an entry with an empty text counts as
// absent.
//
// Walks over a manager's list go through cursors; every live cursor, of any
// manager, stands in one global chain, and removing an entry moves the
// cursors that stand on it, so a walk continues past a removed entry.
#pragma once

#include "engine/Mem/MAVONew.h"
#include "engine/System/MAVOString.h"
#include "engine/System/mavokelscript.h"

class CMAVOStringManager;

class CMAVOStringEntry {
 public:
  MAVO_ALLOC_OPERATORS

  // Empty key and text, linked at the manager's tail (when given).
  explicit CMAVOStringEntry(CMAVOStringManager* manager);
  // Unlinks the entry.
  virtual ~CMAVOStringEntry();
  CMAVOStringEntry(const CMAVOStringEntry&) = delete;
  CMAVOStringEntry& operator=(const CMAVOStringEntry&) = delete;

  // Appends the entry at the manager's tail.
  void Link(CMAVOStringManager* manager);
  // Removes the entry from its manager (nothing when it has none), moving
  // the cursors that stand on it first.
  void Unlink();

  CMAVOStringManager* owner = nullptr;
  CMAVOStringEntry* previous = nullptr;
  CMAVOStringEntry* next = nullptr;
  CMAVOString key;
  CMAVOString text;
};

class CMAVOStringManager : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  // Takes no part in the frame stages.
  CMAVOStringManager(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // Deletes the entries from the head.
  ~CMAVOStringManager() override;

  // A new entry at the tail; keys need not be unique.
  CMAVOStringEntry* AddEntry(const char* key, const char* text);
  // The text of the first entry with the key; null when there is none,
  // when its text is empty, or for an empty key.
  const char* Find(const char* key);
  CMAVOStringEntry* GetFirst() const { return first; }
  // The entry after the given one; the first for null.
  CMAVOStringEntry* GetNext(CMAVOStringEntry* entry) const;
  // The entry before the given one; the last for null.
  CMAVOStringEntry* GetPrev(CMAVOStringEntry* entry) const;
  // Moves the entry from whatever manager holds it to this one's tail.
  void MoveEntry(CMAVOStringEntry* entry);

  static int ScriptEntry(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  CMAVOStringEntry* first = nullptr;
  CMAVOStringEntry* last = nullptr;
  u32 count = 0;
};

// A cursor over a manager's entries: current, look-ahead and position
// entries. Cursors live on the stack and join the global chain while alive.
class CMAVOStringEntryIterator {
 public:
  explicit CMAVOStringEntryIterator(CMAVOStringManager* manager);
  ~CMAVOStringEntryIterator();
  CMAVOStringEntryIterator(const CMAVOStringEntryIterator&) = delete;
  CMAVOStringEntryIterator& operator=(const CMAVOStringEntryIterator&) = delete;

  // Steps forward from the position: the entry after it (the first entry
  // at the start); null at the end.
  CMAVOStringEntry* Next();
  // Every cursor of the chain moves off the entry about to be removed.
  static void OnEntryRemoved(CMAVOStringEntry* entry);

  CMAVOStringEntry* current = nullptr;
  CMAVOStringEntry* lookAhead = nullptr;
  CMAVOStringEntry* position = nullptr;
  CMAVOStringManager* manager = nullptr;

 private:
  CMAVOStringEntryIterator* m_previous = nullptr;
  CMAVOStringEntryIterator* m_next = nullptr;
  static inline CMAVOStringEntryIterator* s_first = nullptr;
  static inline CMAVOStringEntryIterator* s_last = nullptr;
};
