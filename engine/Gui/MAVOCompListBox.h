// The list box of the window kit: a scrolling list of one-line entries with
// a vertical scroll bar shown while the entries are taller than the box.
// Entries are hover texts that light up under the pointer and flip their
// selected look when clicked; in a selectable list a click selects its
// entry alone. The entries' selected looks are the selection.
//
// The entries are the list's children of class CMAVOCompListBoxEntry (or
// derived), in child order; the list also holds its outline and its scroll
// bar. Entries added by code are placed at the next LayoutEntries; a list
// lays itself out during its layout pass whenever its number of entries
// changed since the last LayoutEntries, so a list made by a script shows its
// entries in place.
//
// Script keyword: entry id, text (AddEntry).
#pragma once

#include "engine/Gui/MAVOGUIHoverText.h"
#include "engine/Gui/MAVOGUIPoly.h"

class CMAVOCompBar;

class CMAVOCompListBoxEntry : public CMAVOGUIHoverText {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  CMAVOCompListBoxEntry(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOCompListBoxEntry() override = default;

  // Run once by the constructor: 4 in from the list's left edge, ending 10
  // before its right edge (clear of the scroll bar), the kit's font, the
  // four looks, clipped, a toggle.
  virtual void Build();
};

class CMAVOCompListBox : public CMAVOGUIPoly {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CMAVOCompListBox(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOCompListBox() override = default;

  // Drags of the scroll bar scroll the list, and every drag stops here;
  // clicks on the bar scroll, a click on an entry of a selectable list
  // selects it alone (a disabled entry consumes it).
  int OnEvent(CAMAVOEvent* event) override;
  // The item's layout pass; then LayoutEntries when the list was never laid
  // out or its number of entries changed since the last time.
  void Update() override;
  // Run once by the constructor: the list's colour, its outline and the
  // scroll bar.
  virtual void Build();
  // Places the entries for the current scroll (clamped to the content) and
  // updates the scroll bar.
  virtual void LayoutEntries();

  // A new last entry with the text and id; the list is not laid out.
  CMAVOCompListBoxEntry* AddEntry(const char* text, s32 entryId);
  // Deletes every entry; the outline and the scroll bar stay.
  void RemoveEntries();
  // Every entry's selected look off.
  void ResetEntryLooks();
  // Scrolls by the entry's top (relative to the list's top) and lays the
  // list out: the entry ends at the top of the box or as high as the
  // content allows. An item that is not an entry of this list changes
  // nothing.
  void ScrollToEntry(CMAVOGUI* entry);
  // The entry when the object is one of this list's entries, else null.
  CMAVOCompListBoxEntry* AsEntry(CMAVOKel* object);

  static int ScriptEntry(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

  u32 selectable = 0;
  s32 entryCount = 0;
  f32 contentHeight = 0.0f;
  f32 scroll = 0.0f;
  CMAVOCompBar* scrollBar = nullptr;

 private:
  // The number of entries now.
  s32 CountEntries();

  u32 m_bLaidOut = 0;
};
