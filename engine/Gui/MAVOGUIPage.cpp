/*
 * Shows one page of a menu at a time and moves the focus with it. An event reaches the switch's
 * OnEvent, which notes the item being left, saves page and item in the history and calls SwitchTo;
 * going back takes the newest entry out and calls SwitchTo with its names. Scripts reach SwitchTo
 * through default, or stage a page directly through enabled. The history and each page's memory
 * hold names, looked up again at the next switch. Handlers run in the middle of a switch and may
 * delete objects, so live guards are checked after them.
 */
#include "engine/Gui/MAVOGUIPage.h"

#include <iterator>

#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIHooks.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/MAVOScriptArgs.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

// The cast is unchecked, so a link read through here must only ever be set to a GUI item. A null
// link and an empty one both read as null.
CMAVOGUI* LinkTarget(const CMAVOKelReference* link) {
  return static_cast<CMAVOGUI*>(link != nullptr ? link->GetTarget() : nullptr);
}

// The first object of the name in the subtree, depth-first, start
// included, when it is a GUI item; null otherwise.
CMAVOGUI* FindItem(CMAVOKel* start, const CMAVOString& name) {
  CMAVOKel* found = start->FindByName(name);
  return found != nullptr && found->IsA(CMAVOGUI::ms_classId) ? static_cast<CMAVOGUI*>(found) : nullptr;
}

// The event lives on the stack for this one call. Its handlers may delete the sender or the item,
// so callers hold guards on both and test them afterwards.
void SendAbout(CMAVOGUIPageSwitch* sender, CMAVOGUI* item, s32 code) {
  CMAVOGUIEvent event(item, code);
  CMAVOGUI::SendEvent(sender, item, &event);
}

}  // namespace

// ---- Page ------------------------------------------------------------------------

MAVO_DEFINE_CREATE(CMAVOGUIPage)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kPageKeywords[] = {{"enabled", CMAVOGUIPage::ScriptEnabled}};
// One entry more than there are keywords. RegisterWords passes the table along with the keywords,
// and InitScript ties the same table to the class.
MAVOKelScriptMethod s_pageMethods[std::size(kPageKeywords) + 1] = {};

}  // namespace

void CMAVOGUIPage::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIPoly::ms_classId, s_pageMethods);
}

void CMAVOGUIPage::RegisterWords() { MAVORegisterScriptWords(s_pageMethods, kPageKeywords); }

CMAVOGUIPage::CMAVOGUIPage(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIPoly(parent, registration) {
  SetVisible(false);
}

int CMAVOGUIPage::OnEvent(CAMAVOEvent* event) { return CMAVOGUI::OnEvent(event); }

void CMAVOGUIPage::SetEnabled(bool on) {
  // An unchanged value returns before flag is touched, so other bits in that word survive a
  // repeated call.
  if ((enabled != 0) == on) return;
  enabled = on ? 1 : 0;
  flag = on ? 0 : MAVO_GUI_IGNORE_COLLISION;
}

int CMAVOGUIPage::ScriptEnabled(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 value = 0;
  if (!MAVOReadArgInt(reader, value)) return 1;
  auto* page = static_cast<CMAVOGUIPage*>(reader->GetCurrentObject());
  page->SetEnabled(value != 0);
  // Both stages are set here without SetVisible. The non-zero propagatestage is also what SwitchTo
  // tests, so a page enabled by script is hidden by the next switch to another page. A value of 0
  // does not hide the page.
  if (value != 0) {
    page->enablestage = MAVO_PRESTAGE2;
    page->propagatestage = MAVO_PRESTAGE2;
  }
  return 1;
}

// ---- Page switch -----------------------------------------------------------------

MAVO_DEFINE_CREATE(CMAVOGUIPageSwitch)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kSwitchKeywords[] = {{"default", CMAVOGUIPageSwitch::ScriptDefault}};
MAVOKelScriptMethod s_switchMethods[std::size(kSwitchKeywords) + 1] = {};

}  // namespace

void CMAVOGUIPageSwitch::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIPoly::ms_classId, s_switchMethods);
}

void CMAVOGUIPageSwitch::RegisterWords() { MAVORegisterScriptWords(s_switchMethods, kSwitchKeywords); }

CMAVOGUIPageSwitch::CMAVOGUIPageSwitch(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIPoly(parent, registration), pageClass(CMAVOGUIPage::ms_classId) {
  // Both references are owned by the switch and exist, empty at first, until the destructor;
  // SwitchTo only changes their targets.
  m_currentPage = CreateReference(nullptr);
  m_currentItem = CreateReference(nullptr);
}

CMAVOGUIPageSwitch::~CMAVOGUIPageSwitch() {
  while (m_history != nullptr) PopHistory();
  delete m_currentPage;
  delete m_currentItem;
}

CMAVOGUIPage* CMAVOGUIPageSwitch::GetCurrentPage() const {
  return static_cast<CMAVOGUIPage*>(LinkTarget(m_currentPage));
}

CMAVOGUI* CMAVOGUIPageSwitch::GetCurrentItem() const { return LinkTarget(m_currentItem); }

// Walks the children once, in order, showing each page whose name matches and hiding the other
// staged ones. The walk goes on after a match, because pages further down may still need hiding.
// If two pages share the name, both are shown and the later one ends up current.
bool CMAVOGUIPageSwitch::SwitchTo(const CMAVOString* pageName, const CMAVOString* itemName) {
  CMAVOGUIRoot* root = GetRoot();
  CMAVOGUILiveGuard self(this);
  bool found = false;
  CMAVOKelChildIterator it(this);
  while (CMAVOKel* child = it.Next()) {
    if (!child->IsA(pageClass)) continue;
    // A null name stops at the first page, before anything has changed.
    if (pageName == nullptr) return false;
    auto* page = static_cast<CMAVOGUIPage*>(child);
    if (page->name == *pageName) {
      found = true;
      CMAVOGUILiveGuard pageGuard(page);
      page->SetVisible(true);
      page->enablestage = 0;
      // The page's items are placed before anything is focused. A switch
      // read from a script (default) may come before its root's first
      // layout, when the pointer could not reach them: the root lays out
      // its whole tree then, the page with it.
      if (root != nullptr && root->laidOut == 0) {
        root->Update();
        root->UpdateScreenRect();
      } else {
        page->Update();
        page->UpdateScreenRect();
      }
      if (self.Get() == nullptr) return true;
      // Only this page is gone, so the walk goes on to the remaining children.
      if (pageGuard.Get() == nullptr) continue;
      MAVOGUITracePage(page, true);
      if (MAVOGetGUIHooks().pageShown != nullptr) {
        MAVOGetGUIHooks().pageShown(page->name.c_str() != nullptr ? page->name.c_str() : "");
      }
      SendAbout(this, page, MAVO_GUI_PAGE_SHOWN);
      if (self.Get() == nullptr) return true;
      if (pageGuard.Get() == nullptr) continue;
      // Set only after the shown event, so handlers of that event still get the previous page from
      // GetCurrentPage.
      MAVOGUISetLink(m_currentPage, page);
      CMAVOGUI* item = nullptr;
      // A remembered name wins outright: if it no longer matches an item, itemName is not tried.
      if (page->rememberedItem.Length() != 0) {
        item = FindItem(page, page->rememberedItem);
      } else if (itemName != nullptr) {
        item = FindItem(page, *itemName);
        // The second search covers the whole switch, so an item outside the page can take the
        // focus too.
        if (item == nullptr) item = FindItem(this, *itemName);
      }
      // With no item found, the pointer and m_currentItem stay as they were.
      if (item != nullptr) {
        if (root != nullptr) root->MovePointerTo(item);
        CMAVOGUIEvent event(item, MAVO_GUI_NAVIGATED);
        event.parameter = 5;
        event.firstObject = item;
        event.secondObject = item;
        CMAVOGUILiveGuard itemGuard(item);
        CMAVOGUI::SendEvent(this, item, &event);
        if (self.Get() == nullptr) return true;
        // An item deleted by its own navigated event gives null here, which clears the link.
        MAVOGUISetLink(m_currentItem, itemGuard.Get());
      }
    } else if (page->propagatestage != 0) {
      CMAVOGUILiveGuard pageGuard(page);
      SendAbout(this, page, MAVO_GUI_PAGE_HIDDEN);
      // The answer depends on child order: true only if the wanted page came before this one.
      if (self.Get() == nullptr) return found;
      if (pageGuard.Get() == nullptr) continue;
      MAVOGUITracePage(page, false);
      // Hidden after the event, so its handlers still see the page visible.
      page->SetVisible(false);
    }
  }
  return found;
}

void CMAVOGUIPageSwitch::RememberItem(const CMAVOGUI* item) {
  CMAVOGUIPage* page = GetCurrentPage();
  if (page != nullptr && item != nullptr) page->rememberedItem = item->name;
}

// Reads the current page, so it has to run before SwitchTo replaces it.
void CMAVOGUIPageSwitch::PushHistory(const CMAVOGUI* item) {
  CMAVOGUIPage* page = GetCurrentPage();
  if (page == nullptr || item == nullptr) return;
  auto* entry = MAVO_NEW HistoryEntry;
  entry->page = page->name;
  entry->item = item->name;
  entry->older = m_history;
  m_history = entry;
  // The 65th push gets past this test. The loop below then stops at the 64th entry, whose older is
  // the one to drop; with that many entries last->older cannot be null.
  if (++m_historyLength <= kHistoryLimit) return;
  // Drop the oldest entry.
  HistoryEntry* last = m_history;
  while (last->older->older != nullptr) last = last->older;
  delete last->older;
  last->older = nullptr;
  --m_historyLength;
}

// The history must not be empty, as the newest entry is read without a test.
void CMAVOGUIPageSwitch::PopHistory() {
  HistoryEntry* newest = m_history;
  m_history = newest->older;
  --m_historyLength;
  delete newest;
}

int CMAVOGUIPageSwitch::OnEvent(CAMAVOEvent* event) {
  if (CMAVOGUIPoly::OnEvent(event) != 0) return 1;
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  switch (e->code) {
    case MAVO_GUI_CLICK: {
      // Runs even when the clicked item names no page, so the page's memory follows its last
      // click.
      RememberItem(e->item);
      const CMAVOGUILooks* looks = nullptr;
      if (e->item != nullptr && e->item->GetClassId() == CMAVOGUIAutoText::ms_classId) {
        looks = &static_cast<CMAVOGUIAutoText*>(e->item)->looks;
      } else if (e->item != nullptr && e->item->GetClassId() == CMAVOGUIAutoIcon::ms_classId) {
        looks = &static_cast<CMAVOGUIAutoIcon*>(e->item)->looks;
      }
      if (looks == nullptr || looks->switchPage.Length() == 0) return 0;
      // Copies: the switch may delete the clicked item.
      const CMAVOString page = looks->switchPage;
      const CMAVOString item = looks->switchItem;
      PushHistory(e->item);
      SwitchTo(&page, &item);
      return 0;
    }
    case MAVO_GUI_GO_TO_PAGE: {
      RememberItem(e->item);
      if (e->firstObject == nullptr) return 0;
      const CMAVOString page = e->firstObject->name;
      // Without a second object the page's own name is used. FindItem includes its start, so
      // unless the page remembers an item, the page itself takes the focus.
      const CMAVOString item = e->secondObject != nullptr ? e->secondObject->name : page;
      PushHistory(e->item);
      SwitchTo(&page, &item);
      return 0;
    }
    case MAVO_GUI_BACK: {
      RememberItem(e->item);
      // Back answers 1 even with nothing to go back to, unlike the click and go-to-page cases,
      // which answer 0.
      if (m_history == nullptr) return 1;
      // The entry leaves the history before the switch, whose handlers may
      // push entries of their own.
      HistoryEntry* newest = m_history;
      m_history = newest->older;
      --m_historyLength;
      // SwitchTo reads both names from the entry, so it is deleted only afterwards. As it is
      // already out of the list, this holds even if the switch itself was deleted meanwhile.
      SwitchTo(&newest->page, &newest->item);
      delete newest;
      return 1;
    }
    default:
      return 0;
  }
}

int CMAVOGUIPageSwitch::WriteScript(CMAVOKelScriptWriter* writer) {
  CMAVOGUIPoly::WriteScript(writer);
  // Children come before default, so when the script is read back the pages already exist and
  // SetDefault can switch at once.
  for (CMAVOKel* child = First(); child != nullptr; child = Next(child)) writer->WriteObject(child);
  if (defaultPage.Length() != 0) {
    writer->WriteKey("default");
    writer->WriteStringObject(defaultPage);
    writer->WriteStringObject(defaultItem);
  }
  return 0;
}

void CMAVOGUIPageSwitch::SetDefault(const CMAVOString& page, const CMAVOString& item) {
  defaultPage = page;
  defaultItem = item;
  // Without this test, a default naming a page not yet created would still make SwitchTo hide the
  // pages that are staged.
  if (FindItem(this, page) != nullptr) SwitchTo(&defaultPage, &defaultItem);
}

int CMAVOGUIPageSwitch::ScriptDefault(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString page;
  CMAVOString item;
  // Both names must be read before anything is stored, so a malformed line leaves the old default
  // in place.
  if (!MAVOReadArgString(reader, page) || !MAVOReadArgComma(reader) || !MAVOReadArgString(reader, item)) return 1;
  static_cast<CMAVOGUIPageSwitch*>(reader->GetCurrentObject())->SetDefault(page, item);
  return 1;
}
