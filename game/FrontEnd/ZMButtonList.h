// The run-time button list of the race set-up pages: a list item holding a
// "slider_slab" is emptied and refilled with one button per entry, each run
// from a button script under the slab, its text (the child with id 8888)
// given a formatted key, an id and, when open, a page switch target. Each
// page passes its own row (names, entries, lock test, key format, ids).
//
// Also the lookups the pages share: objects found by name and class, each
// missing one named once on the debug console.
#pragma once

#include "platform/os/types.h"

class CMAVOGUI;
class CMAVOGUIText;
class CMAVOKel;
class CZMPageHandler;

struct ZMButtonListRow {
  const char* listName = nullptr;    // list item in the page (or global, see below)
  const char* sliderName = nullptr;  // CMAVOISlider laid out and selected; null: neither
  u32 count = 0;                     // entries 1 to count
  // The entry's number (track, box set ...) at list position k (1-based).
  u32 (*entry)(u32 position, const void* context) = nullptr;
  // 1 when the entry is locked; null: never.
  u32 (*locked)(u32 entry, const void* context) = nullptr;
  const void* context = nullptr;
  const char* normalScript = "scripts\\gui\\button_normal.kec";
  const char* lockedScript = "scripts\\gui\\button_locked.kec";
  // Key format with one or two integers: (first, entry) when keyHasFirst,
  // else (entry).
  const char* keyFormat = nullptr;
  bool keyHasFirst = false;
  s32 keyFirst = 0;
  s32 openIdBase = 10000;  // id = base + entry
  s32 lockedIdBase = 0;    // id = base + entry, 0 when lockedIdIsZero
  bool lockedIdIsZero = false;
  const char* switchPage = nullptr;  // open buttons' target; null: none
  const char* switchItem = nullptr;
  bool globalList = false;  // list item looked up globally, not in the page
  // > 0: each button's rectposition width; kListWidth: the list item's
  // width; otherwise the button script's.
  f32 buttonWidth = 0.0f;
  static constexpr f32 kListWidth = -1.0f;
  bool select = true;  // lay out the slider and select index 0
};

// Fills the list of the row; see the header comment. Missing list item: no
// buttons, no selection; missing slab: no buttons, selection still set.
void ZMFillButtonList(CZMPageHandler* page, const ZMButtonListRow& row);

// The list item's child "slider_slab" when it is a GUI item; null otherwise.
CMAVOGUI* ZMSlabOf(CMAVOGUI* list);
// Lays the list out: the slider of that name (when there is one), the
// slab's layout and screen rectangle (when there is a slab), then selects
// the first entry.
void ZMLayOutList(CZMPageHandler* page, CMAVOGUI* slab, const char* listName, const char* sliderName);

// Runs a button script under the slab; the slab's last child, or null.
CMAVOGUI* ZMRunButtonScript(CMAVOGUI* slab, const char* script);
// The object with id 8888 in the button's subtree (the button included)
// when it is a GUI text; null otherwise.
CMAVOGUIText* ZMButtonText(CMAVOKel* button);
// Sets the key, the id and (when page is not null) the switch target.
void ZMSetButtonText(CMAVOGUIText* text, const char* key, s32 id, const char* page, const char* item);
// The small built-in font.
inline constexpr const char* kZMSmallFont = "data\\gui\\font\\femblemsm";
// A caption wider than its button (its GUI parent) less four pixels on
// either side takes the small built-in font, so that a long name of any
// language stays whole on the panel. ZMSetButtonText fits the text it sets.
void ZMFitButtonText(CMAVOGUIText* text);

// SlideObject of the item, when an item has the name; a missing one is
// named once on the debug console with the caller's description.
class CMAVOGUITransition* ZMSlideNeeded(CZMPageHandler* page, const char* item, const char* who);
// Slides a list item between `rectalign` top and bottom insets (inset,
// -inset) and alphas; the transition, or null when no item has the name.
class CMAVOGUITransition* ZMSlideInset(CZMPageHandler* page, const char* item, f32 seconds, s32 tag, f32 fromInset,
                                       f32 toInset, f32 fromAlpha, f32 toAlpha);
// Slides a list item's left alignment and a preview window's left and
// right alignments on or off the screen (the room and track pages).
void ZMSlideListAndWindow(CZMPageHandler* page, const char* list, const char* window, bool in, s32 tag);

// The first live object of the class (or derived) with that name; null
// when none.
CMAVOKel* ZMFindObject(const char* name, u32 classId);
// As ZMFindObject; a missing object is named once per program run on the
// debug console with the caller's description.
CMAVOKel* ZMFindNeeded(const char* name, u32 classId, const char* who);
// Names a missing object as ZMFindNeeded does (once per name).
void ZMNoteMissing(const char* name, const char* who);
// Slides a list's `rectalign` left edge between -200 (off) and 64 (on)
// and its alpha between 0 and 1 for 0.5 s with the tag; a list sliding in
// stays hidden until the transition runs.
void ZMSlideListLeft(CZMPageHandler* page, const char* list, const char* who, bool in, s32 tag);
// The front end's GUI root ("Zarmin Gui Root"), or null.
class CZMGUIRoot* ZMFrontEndRoot();
