/*
 * Refills the button lists of the set-up pages at run time and prepares the transitions that slide
 * lists and windows on and off the screen. ZMFillButtonList drives the first part: it finds the
 * list and its slab, empties the slab, then for each position runs a script, finds the new
 * button's text, passes it to ZMSetButtonText and finally brings the layout up to date. The slide
 * functions fill in a transition obtained from the page. Lookups give null on a miss and their
 * callers skip the step; the one state kept between calls is the set of names already reported.
 */
#include "game/FrontEnd/ZMButtonList.h"

#include <cstdio>
#include <set>
#include <string>

#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOTokenCache.h"
#include "engine/interface/MAVOISlider.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/FrontEnd/ZMPageHandler.h"
#include "platform/os/os.h"

namespace {

constexpr s32 kButtonTextId = 8888;

// Depth first, the object itself before its children, so the first match in that order wins when
// an id occurs twice.
CMAVOKel* FindById(CMAVOKel* object, s32 id) {
  if (object == nullptr) return nullptr;
  if (object->id == id) return object;
  for (CMAVOKel* child = object->Next(nullptr); child != nullptr; child = object->Next(child)) {
    if (CMAVOKel* found = FindById(child, id)) return found;
  }
  return nullptr;
}

}  // namespace

CMAVOKel* ZMFindObject(const char* name, u32 classId) {
  if (name == nullptr || classId == 0) return nullptr;
  return CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(name), classId, 1);
}

void ZMNoteMissing(const char* name, const char* who) {
  if (name == nullptr) return;
  static std::set<std::string> named;
  // The set is keyed by the name alone, so a second caller that misses the same object stays
  // silent even with a different description.
  if (named.insert(name).second) OSReport("%s: no object \"%s\"; the step that needs it is skipped\n", who, name);
}

CMAVOKel* ZMFindNeeded(const char* name, u32 classId, const char* who) {
  CMAVOKel* found = ZMFindObject(name, classId);
  if (found == nullptr) ZMNoteMissing(name, who);
  return found;
}

CMAVOGUITransition* ZMSlideNeeded(CZMPageHandler* page, const char* item, const char* who) {
  CMAVOGUITransition* t = page->SlideObject(item);
  if (t == nullptr) ZMNoteMissing(item, who);
  return t;
}

void ZMSlideListLeft(CZMPageHandler* page, const char* list, const char* who, bool in, s32 tag) {
  CMAVOGUITransition* t = ZMSlideNeeded(page, list, who);
  if (t == nullptr) return;
  t->duration = 0.5f;
  t->tag = tag;
  t->fromRectAlign.left = in ? -200.0f : 64.0f;
  t->toRectAlign.left = in ? 64.0f : -200.0f;
  t->fromAlpha = in ? 0.0f : 1.0f;
  t->toAlpha = in ? 1.0f : 0.0f;
  if (in) page->ShowObject(list, 0);
}

CZMGUIRoot* ZMFrontEndRoot() {
  return static_cast<CZMGUIRoot*>(ZMFindObject("Zarmin Gui Root", CZMGUIRoot::ms_classId));
}

CMAVOGUI* ZMSlabOf(CMAVOGUI* list) {
  CMAVOKel* slab = list != nullptr ? list->FindByName(CMAVOString("slider_slab")) : nullptr;
  // The type test must come before the cast, since the lookup goes by name only and could find an
  // object of another class.
  return slab != nullptr && slab->IsA(CMAVOGUI::ms_classId) ? static_cast<CMAVOGUI*>(slab) : nullptr;
}

void ZMLayOutList(CZMPageHandler* page, CMAVOGUI* slab, const char* listName, const char* sliderName) {
  if (auto* slider = static_cast<CMAVOISlider*>(ZMFindObject(sliderName, CMAVOISlider::ms_classId))) slider->Layout();
  if (slab != nullptr) {
    slab->Update();
    slab->UpdateScreenRect();
  }
  page->SetSliderSelection(page->GetGUIRoot(), listName, sliderName, 0.0f);
}

CMAVOGUI* ZMRunButtonScript(CMAVOGUI* slab, const char* script) {
  if (slab == nullptr || script == nullptr) return nullptr;
  { CMAVOCacheKelScriptCreator reader(script, slab, CMAVOTokenCache::kSourceFile, 1000, 1); }
  // The reader's scope has closed by now. The new button is taken to be the slab's last child, so
  // a button script has to leave its button at the end of the slab.
  CMAVOKel* last = slab->Prev(nullptr);
  return last != nullptr && last->IsA(CMAVOGUI::ms_classId) ? static_cast<CMAVOGUI*>(last) : nullptr;
}

CMAVOGUIText* ZMButtonText(CMAVOKel* button) {
  CMAVOKel* text = FindById(button, kButtonTextId);
  return text != nullptr && text->IsA(CMAVOGUIText::ms_classId) ? static_cast<CMAVOGUIText*>(text) : nullptr;
}

void ZMFitButtonText(CMAVOGUIText* text) {
  CMAVOGUI* button = text != nullptr ? text->GetGUIParent() : nullptr;
  if (button == nullptr) return;
  // Four pixels of the panel stay clear on either side.
  const f32 room = button->rectposition.w - 8.0f;
  // A button 200 wide leaves 192: a text of 192 keeps its font, one of 193 takes the small one.
  if (static_cast<f32>(text->GetTextWidth()) > room) text->SetFont(kZMSmallFont);
}

void ZMSetButtonText(CMAVOGUIText* text, const char* key, s32 id, const char* page, const char* item) {
  if (text == nullptr) return;
  text->SetTextKey(key);
  // Fitted only after the key is set, because the width measured is that of the new text.
  ZMFitButtonText(text);
  // This replaces the id 8888 by which ZMButtonText finds the text, so that lookup has to come
  // first.
  text->id = id;
  if (page != nullptr && text->IsA(CMAVOGUIAutoText::ms_classId)) {
    auto* autoText = static_cast<CMAVOGUIAutoText*>(text);
    autoText->looks.switchPage = CMAVOString(page);
    // Without an item the page's own name serves as the item.
    autoText->looks.switchItem = CMAVOString(item != nullptr ? item : page);
  }
}

void ZMFillButtonList(CZMPageHandler* page, const ZMButtonListRow& row) {
  char key[128];
  CMAVOGUI* list = row.globalList ? static_cast<CMAVOGUI*>(ZMFindObject(row.listName, CMAVOGUI::ms_classId))
                                  : page->FindChild(row.listName);
  if (list == nullptr) return;
  CMAVOGUI* slab = ZMSlabOf(list);
  if (slab != nullptr) {
    // The old buttons go first, so a refill replaces the list; pointers to them must not be kept
    // across this call.
    slab->DeleteAllChildren();
    for (u32 k = 1; k <= row.count; ++k) {
      const u32 entry = row.entry != nullptr ? row.entry(k, row.context) : k;
      const bool locked = row.locked != nullptr && row.locked(entry, row.context) != 0;
      CMAVOGUI* button = ZMRunButtonScript(slab, locked ? row.lockedScript : row.normalScript);
      if (button == nullptr) continue;
      // Set before the text, since ZMFitButtonText measures against this width. kListWidth is -1,
      // so it fails this test and is caught by the next one; 0 passes neither and keeps the
      // script's width.
      if (row.buttonWidth > 0.0f) button->rectposition.w = row.buttonWidth;
      if (row.buttonWidth == ZMButtonListRow::kListWidth) button->rectposition.w = list->rectposition.w;
      CMAVOGUIText* text = ZMButtonText(button);
      if (text == nullptr) continue;
      // The format's integers must match this flag: with keyFirst 2 and entry 5, the first form
      // passes 2 and 5, the second only 5. A key longer than 127 characters is cut.
      if (row.keyHasFirst) {
        std::snprintf(key, sizeof key, row.keyFormat, row.keyFirst, static_cast<s32>(entry));
      } else {
        std::snprintf(key, sizeof key, row.keyFormat, static_cast<s32>(entry));
      }
      // With the default bases, entry 3 gets id 10003 when open and 3 when locked, or 0 when
      // lockedIdIsZero is set.
      const s32 id = locked ? (row.lockedIdIsZero ? 0 : row.lockedIdBase + static_cast<s32>(entry))
                            : row.openIdBase + static_cast<s32>(entry);
      ZMSetButtonText(text, key, id, locked ? nullptr : row.switchPage, row.switchItem);
    }
    // ZMLayOutList does this update itself, so it is needed here only when nothing is selected.
    if (!row.select) {
      slab->Update();
      slab->UpdateScreenRect();
    }
  }
  if (row.select) ZMLayOutList(page, slab, row.listName, row.sliderName);
}

CMAVOGUITransition* ZMSlideInset(CZMPageHandler* page, const char* item, f32 seconds, s32 tag, f32 fromInset,
                                 f32 toInset, f32 fromAlpha, f32 toAlpha) {
  CMAVOGUITransition* t = page->SlideObject(item);
  if (t == nullptr) return nullptr;
  t->duration = seconds;
  t->tag = tag;
  // The opposite signs move both edges the same way: an inset of 20 gives top 20 and bottom -20.
  t->fromRectAlign.top = fromInset;
  t->fromRectAlign.bottom = -fromInset;
  t->toRectAlign.top = toInset;
  t->toRectAlign.bottom = -toInset;
  t->fromAlpha = fromAlpha;
  t->toAlpha = toAlpha;
  return t;
}

void ZMSlideListAndWindow(CZMPageHandler* page, const char* list, const char* window, bool in, s32 tag) {
  const f32 w = static_cast<f32>(CMAVONDLInterface::Get()->width);
  // On screen: the list at 64, the window at 270 / -62; off: the list at
  // -200, the window past the right edge.
  const f32 listOn = 64.0f, listOff = -200.0f;
  // The off positions follow the screen width: at 640 the window's left goes to 768 and its right
  // to 706. Only the list's transition is given the tag.
  const f32 leftOn = 270.0f, leftOff = w + 128.0f, rightOn = -62.0f, rightOff = w + 66.0f;
  if (CMAVOGUITransition* t = page->SlideObject(list)) {
    t->duration = 0.5f;
    t->tag = tag;
    t->fromRectAlign.left = in ? listOff : listOn;
    t->toRectAlign.left = in ? listOn : listOff;
  }
  if (CMAVOGUITransition* t = page->SlideObject(window)) {
    t->duration = 0.5f;
    t->fromRectAlign.left = in ? leftOff : leftOn;
    t->toRectAlign.left = in ? leftOn : leftOff;
    t->fromRectAlign.right = in ? rightOff : rightOn;
    t->toRectAlign.right = in ? rightOn : rightOff;
  }
}
