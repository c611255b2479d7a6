/*
 * Gives menu pages their common life: sounds, slides and the hand-over from one page to the next.
 * A page change spans several events: a SetNextPage call stores the links and switches the pad
 * off, SlideOut starts the slides, and the tag in the transition-done event makes
 * RequestPageChange ask the page switch. A slide-in tagged as done ends in SlideInDone, which
 * switches the pad back on. The links must therefore be stored before SlideOut and stay untouched
 * until the slide ends.
 */
#include "game/FrontEnd/ZMPageHandler.h"

#include <cstdio>

#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIHooks.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/interface/MAVOIScroller.h"
#include "engine/interface/MAVOISlider.h"
#include "platform/os/os.h"

namespace {

// Faults named once per handler.
enum : u32 {
  kNotedNoSwitch = 1u << 0,
  kNotedUnchanged = 1u << 1,
  kNotedButton = 1u << 2,
  kNotedButtonParent = 1u << 3,
};

constexpr u32 kNotedKinds = 4;
// Turns a single-bit flag into its index: the value 4 shifted right by 2 gives 1, so it gets slot
// 2. A value that matches no slot ends at 3, so the result stays below kNotedKinds.
u32 NotedSlot(u32 bit) {
  u32 slot = 0;
  while (slot + 1 < kNotedKinds && (bit >> slot) != 1) ++slot;
  return slot;
}

const char* PageHandlerText(const CMAVOString& s) { return s.c_str() != nullptr ? s.c_str() : ""; }

// The first live object of the class (or derived) with that name.
CMAVOKel* FindGlobal(const char* name, u32 classId) {
  if (name == nullptr || classId == 0) return nullptr;
  return CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(name), classId, 1);
}

CMAVOGUI* FindItem(const char* name) { return static_cast<CMAVOGUI*>(FindGlobal(name, CMAVOGUI::ms_classId)); }

// The object of that name in scope's subtree when it is of the class.
CMAVOKel* FindInScope(CMAVOKel* scope, const char* name, u32 classId) {
  if (scope == nullptr || name == nullptr) return nullptr;
  CMAVOKel* found = scope->FindByName(CMAVOString(name));
  // The class check makes the callers' static_cast valid. Only the object FindByName returns is
  // tested, so a namesake of another class can hide the wanted one.
  return found != nullptr && found->IsA(classId) ? found : nullptr;
}

CMAVOKel* Target(const CMAVOKelReference* link) { return link != nullptr ? link->GetTarget() : nullptr; }

// Gives the item GUI event 0 (it forwards the event to the control behind
// it, which so learns its item).
void BindControl(CMAVOKel* scope, const char* itemName) {
  auto* item = static_cast<CMAVOGUI*>(FindInScope(scope, itemName, CMAVOGUI::ms_classId));
  if (item == nullptr) return;
  CMAVOGUIEvent preset(item, MAVO_GUI_PRESET);
  CMAVOGUI::SendEvent(item, item, &preset);
}

void Trace(const char* format, const char* name) {
  if (!MAVOGUITraceOn()) return;
  char line[256];
  std::snprintf(line, sizeof line, format, name);
  MAVOGUITraceLine(line);
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPageHandler)

void CZMPageHandler::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CZMPageHandler::CZMPageHandler(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  m_returnItem = CreateReference(nullptr);
  m_nextFocusItem = CreateReference(nullptr);
  m_page = CreateReference(nullptr);
  m_nextPage = CreateReference(nullptr);
  m_guiRoot = CreateReference(nullptr);
  // The links start empty and the stage mask is 0, so the handler asks for no stage work until its
  // page is shown.
  enablestage = 0;
}

CMAVOGUI* CZMPageHandler::GetPage() const { return static_cast<CMAVOGUI*>(Target(m_page)); }
CMAVOGUIRoot* CZMPageHandler::GetGUIRoot() const { return static_cast<CMAVOGUIRoot*>(Target(m_guiRoot)); }
CMAVOGUI* CZMPageHandler::GetReturnItem() const { return static_cast<CMAVOGUI*>(Target(m_returnItem)); }
CMAVOGUI* CZMPageHandler::GetNextPage() const { return static_cast<CMAVOGUI*>(Target(m_nextPage)); }
CMAVOGUI* CZMPageHandler::GetNextFocusItem() const { return static_cast<CMAVOGUI*>(Target(m_nextFocusItem)); }

// Stays quiet only while the same name repeats for one kind of fault. Names A, A, B, A give three
// lines, because B replaces the remembered A.
void CZMPageHandler::NoteOnce(u32 bit, const char* what, const char* name) {
  const CMAVOString named(name != nullptr ? name : "");
  if ((m_noted & bit) != 0 && m_notedName[NotedSlot(bit)] == named) return;
  m_noted |= bit;
  m_notedName[NotedSlot(bit)] = named;
  OSReport("Page handler \"%s\": %s \"%s\"\n", PageHandlerText(this->name), what, name != nullptr ? name : "");
}

// The title and game mode pages call this first from their own OnEvent and then add to it, so the
// slide-in has begun by the time they handle the page-shown event.
int CZMPageHandler::OnEvent(CAMAVOEvent* event) {
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  // No set-up call tells the handler its page: the first GUI event with a sender supplies both the
  // page and its root.
  if (GetPage() == nullptr && e->sender != nullptr) {
    MAVOGUISetLink(m_page, e->sender);
    MAVOGUISetLink(m_guiRoot, e->sender->GetRoot());
  }
  switch (e->code) {
    case MAVO_GUI_PAGE_SHOWN:
      // Counted before SlideIn, so that RequestPageChange can tell a page shown again from one
      // that never left.
      ++m_shownCount;
      SetEnableStage(MAVO_PRESTAGE1);
      SlideIn();
      shown = 1;
      break;
    case MAVO_GUI_PAGE_HIDDEN:
      shown = 0;
      SetEnableStage(0);
      break;
    case MAVO_GUI_BACK:
      // The back stops here: the page switch above the page would otherwise
      // go back at once, before the slide-out, and the slide-out's own back
      // would then go back a second time (or, with back disabled, leave a
      // page that may not be left).
      if (backEnabled == 0) return 1;
      SetNextPage(e->item);
      SlideOut(ZM_SLIDE_BACK);
      MAVOGUIPlaySound(MAVO_GUI_SOUND_CLICK);
      return 1;
    case MAVO_GUI_CLICK:
      MAVOGUIPlaySound(MAVO_GUI_SOUND_CLICK);
      break;
    case MAVO_GUI_NAVIGATED:
      // Directions 0-3 only: the page switch's jump (5) is silent.
      if (static_cast<u32>(e->parameter) <= MAVO_GUI_DOWN && e->firstObject != nullptr && e->secondObject != nullptr &&
          e->firstObject != e->secondObject) {
        MAVOGUIPlaySound(MAVO_GUI_SOUND_HOVER);
      }
      break;
    case MAVO_GUI_TRANSITION_DONE:
      if (e->parameter == ZM_SLIDE_NEXT_PAGE) {
        RequestPageChange(MAVO_GUI_GO_TO_PAGE);
      } else if (e->parameter == ZM_SLIDE_BACK) {
        RequestPageChange(MAVO_GUI_BACK);
      } else if (e->parameter == ZM_SLIDE_IN_DONE) {
        SlideInDone();
      }
      break;
    default:
      break;
  }
  return 0;
}

CMAVOGUI* CZMPageHandler::PageSwitch() {
  CMAVOGUI* page = GetPage();
  if (page == nullptr) return nullptr;
  CMAVOGUI* parent = page->GetGUIParent();
  if (parent == nullptr || !parent->IsA(CMAVOGUIPageSwitch::ms_classId)) {
    NoteOnce(kNotedNoSwitch, "the page's parent is not a page switch: page", PageHandlerText(page->name));
    return nullptr;
  }
  return parent;
}

// Sends the request to the switch and then checks whether it took effect. The return item goes
// along in both cases, while the target page and focus item are filled in only for a go-to
// request.
void CZMPageHandler::RequestPageChange(s32 code) {
  CMAVOGUI* sw = PageSwitch();
  if (sw == nullptr) return;
  CMAVOGUIEvent request(GetReturnItem(), code);
  if (code == MAVO_GUI_GO_TO_PAGE) {
    request.firstObject = GetNextPage();
    request.secondObject = GetNextFocusItem();
    Trace("gui page asked \"%s\"", PageHandlerText(m_askedPage));
  } else {
    Trace("gui page asked \"%s\"", "back");
  }
  // A page may switch to itself, as the game mode page does for Mode 4. It is then still the
  // current page, and only the raised count, say from 1 to 2, shows that the request worked.
  const u32 shownBefore = m_shownCount;
  CMAVOGUILiveGuard guard(sw);
  CMAVOGUI::SendEvent(this, sw, &request);

  // A request that matched nothing changes no page; the pad, switched off
  // by the hand-over, would stay off for ever. The page takes it back and
  // slides in again.
  CMAVOGUI* page = GetPage();
  // Leaves the pad alone when the switch or page is gone, or when the page was shown again and has
  // already begun its own slide-in.
  if (guard.Get() == nullptr || page == nullptr || m_shownCount != shownBefore) return;
  auto* pageSwitch = static_cast<CMAVOGUIPageSwitch*>(sw);
  if (pageSwitch->GetCurrentPage() != page) return;
  if (code == MAVO_GUI_GO_TO_PAGE) {
    if (GetNextPage() == nullptr) {
      NoteOnce(kNotedUnchanged, "no page to go to: nothing is named", PageHandlerText(m_askedPage));
    } else if (GetReturnItem() == nullptr) {
      NoteOnce(kNotedUnchanged, "no return item: nothing is named", PageHandlerText(m_askedReturn));
    } else {
      NoteOnce(kNotedUnchanged, "no page to go to: not a page of the switch:", PageHandlerText(GetNextPage()->name));
    }
  } else if (GetReturnItem() == nullptr) {
    NoteOnce(kNotedUnchanged, "no return item to go back from: nothing is named", PageHandlerText(m_askedReturn));
  } else {
    NoteOnce(kNotedUnchanged, "no page to go back to from", PageHandlerText(page->name));
  }
  if (CMAVOGUIRoot* root = GetGUIRoot()) {
    // Input comes back here and not through the repeated slide-in, because a SlideIn need not use
    // the tag that reaches SlideInDone: the title page's uses tag 1.
    root->inputEnabled = 1;
    Trace("gui pad on \"%s\"", PageHandlerText(name));
  }
  if (shown != 0) {
    SlideIn();
  } else {
    // The switch hid every page: show this one again (its handler slides
    // in on the page-shown event).
    const CMAVOString pageName = page->name;
    CMAVOGUI* returnItem = GetReturnItem();
    const CMAVOString itemName = returnItem != nullptr ? returnItem->name : CMAVOString();
    pageSwitch->SwitchTo(&pageName, returnItem != nullptr ? &itemName : nullptr);
  }
}

void CZMPageHandler::SlideInDone() {
  CMAVOGUIRoot* root = GetGUIRoot();
  if (root != nullptr) {
    root->inputEnabled = 1;
    Trace("gui pad on \"%s\"", PageHandlerText(name));
  }
  CMAVOGUI* sw = PageSwitch();
  if (sw == nullptr) return;
  CMAVOGUI* item = static_cast<CMAVOGUIPageSwitch*>(sw)->GetCurrentItem();
  if (item == nullptr) return;
  if (root != nullptr) root->MovePointerTo(item);
  if (item->eventtarget.Length() == 0) return;
  CMAVOKel* control = FindGlobal(PageHandlerText(item->eventtarget), CMAVOKelScript::ms_classId);
  if (control == nullptr) return;
  // Selected or set again: re-centres and lays the control out.
  if (control->GetClassId() == CMAVOISlider::ms_classId) {
    auto* slider = static_cast<CMAVOISlider*>(control);
    slider->SetSelection(slider->selected);
  } else if (control->GetClassId() == CMAVOIScroller::ms_classId) {
    auto* scroller = static_cast<CMAVOIScroller*>(control);
    scroller->SetValue(scroller->value);
  }
}

// With input off, the held item released and the pointer at 0, 0, a second click cannot replace
// the stored target while the page slides out. SlideInDone, or RequestPageChange when nothing
// changed, gives the pad back.
void CZMPageHandler::HandOverPad() {
  CMAVOGUIRoot* root = GetGUIRoot();
  if (root == nullptr) return;
  root->inputEnabled = 0;
  root->ReleaseItem(nullptr);
  root->MovePointerToPosition(0.0f, 0.0f);
  Trace("gui pad off \"%s\"", PageHandlerText(name));
}

// Used for going back: only the item to return from matters, so the page and focus links of an
// earlier forward choice are dropped.
void CZMPageHandler::SetNextPage(CMAVOGUI* item) {
  MAVOGUISetLink(m_returnItem, item);
  MAVOGUISetLink(m_nextPage, nullptr);
  MAVOGUISetLink(m_nextFocusItem, nullptr);
  m_askedReturn = item != nullptr ? item->name : CMAVOString();
  m_askedPage = CMAVOString();
  HandOverPad();
}

// The target page and focus item come from the clicked control's looks, so one click case can
// serve many buttons with different targets. Looks are read only from auto texts and auto icons,
// and the class id must match exactly.
void CZMPageHandler::SetNextPageFromControl(const char* returnItemName, CMAVOGUI* control) {
  MAVOGUISetLink(m_returnItem, FindItem(returnItemName));
  m_askedReturn = CMAVOString(returnItemName != nullptr ? returnItemName : "");
  const CMAVOGUILooks* looks = nullptr;
  if (control != nullptr && control->GetClassId() == CMAVOGUIAutoText::ms_classId) {
    looks = &static_cast<CMAVOGUIAutoText*>(control)->looks;
  } else if (control != nullptr && control->GetClassId() == CMAVOGUIAutoIcon::ms_classId) {
    looks = &static_cast<CMAVOGUIAutoIcon*>(control)->looks;
  }
  if (looks != nullptr) {
    MAVOGUISetLink(m_nextPage, FindItem(PageHandlerText(looks->switchPage)));
    MAVOGUISetLink(m_nextFocusItem, FindItem(PageHandlerText(looks->switchItem)));
    m_askedPage = looks->switchPage;
  }
  HandOverPad();
}

void CZMPageHandler::SetNextPageByName(const char* returnItemName, const char* pageName, const char* focusItemName) {
  MAVOGUISetLink(m_returnItem, FindItem(returnItemName));
  MAVOGUISetLink(m_nextPage, FindItem(pageName));
  // Without a focus item the page's own name is used, so the focus link points at the page itself.
  MAVOGUISetLink(m_nextFocusItem, FindItem(focusItemName != nullptr ? focusItemName : pageName));
  m_askedReturn = CMAVOString(returnItemName != nullptr ? returnItemName : "");
  m_askedPage = CMAVOString(pageName != nullptr ? pageName : "");
  HandOverPad();
}

CMAVOGUITransition* CZMPageHandler::SlideObject(const char* itemName) {
  CMAVOGUI* item = FindItem(itemName);
  if (item == nullptr) return nullptr;
  auto* transition = MAVO_NEW CMAVOGUITransition();
  if (transition == nullptr) return nullptr;
  // Both ends start as the item's present state, so a caller that changes nothing gets a slide
  // without movement. The item receives the transition in SetTransition, and the pointer is
  // returned so that the caller can adjust it straight away.
  transition->CaptureFrom(item);
  transition->CaptureTo(item);
  item->SetTransition(transition);
  return transition;
}

// Searches below this page only, unlike SlideObject and ShowObject, which take the first match
// among live objects.
CMAVOGUI* CZMPageHandler::FindChild(const char* itemName) {
  return static_cast<CMAVOGUI*>(FindInScope(GetPage(), itemName, CMAVOGUI::ms_classId));
}

f32 CZMPageHandler::GetScrollerValue(CMAVOKel*, const char* scrollerName) {
  auto* scroller = static_cast<CMAVOIScroller*>(FindGlobal(scrollerName, CMAVOIScroller::ms_classId));
  return scroller != nullptr ? scroller->value : 0.0f;
}

s32 CZMPageHandler::GetSliderSelection(CMAVOKel*, const char* sliderName) {
  auto* slider = static_cast<CMAVOISlider*>(FindGlobal(sliderName, CMAVOISlider::ms_classId));
  return slider != nullptr ? slider->selected : 0;
}

s32 CZMPageHandler::GetButtonState(CMAVOKel* scope, const char* itemName) {
  auto* icon = static_cast<CMAVOGUIAutoIcon*>(FindInScope(scope, itemName, CMAVOGUIAutoIcon::ms_classId));
  return icon != nullptr ? static_cast<s32>(icon->looks.selected) : 0;
}

// The look is a switch, with any nonzero value turning it on. The icon and its parent icon change
// together; if the parent is not an icon, the icon itself has already changed when the report is
// made.
void CZMPageHandler::SetButtonState(CMAVOKel* scope, const char* itemName, s32 look) {
  if (scope == nullptr || itemName == nullptr) return;
  CMAVOKel* item = scope->FindByName(CMAVOString(itemName));
  if (item == nullptr) return;
  if (!item->IsA(CMAVOGUIAutoIcon::ms_classId)) {
    NoteOnce(kNotedButton, "a button state needs an auto icon:", itemName);
    return;
  }
  static_cast<CMAVOGUIAutoIcon*>(item)->SetLook(look != 0);
  CMAVOGUI* parent = static_cast<CMAVOGUI*>(item)->GetGUIParent();
  if (parent == nullptr || !parent->IsA(CMAVOGUIAutoIcon::ms_classId)) {
    NoteOnce(kNotedButtonParent, "a button state needs an auto icon as the parent of", itemName);
    return;
  }
  static_cast<CMAVOGUIAutoIcon*>(parent)->SetLook(look != 0);
}

void CZMPageHandler::SetScrollerValue(CMAVOKel* scope, const char* itemName, const char* scrollerName, u32 value) {
  // The preset event goes first, so the control knows its item by the time the value reaches it.
  BindControl(scope, itemName);
  auto* scroller = static_cast<CMAVOIScroller*>(FindGlobal(scrollerName, CMAVOIScroller::ms_classId));
  if (scroller != nullptr) scroller->SetValue(static_cast<f32>(value));
}

void CZMPageHandler::SetSliderSelection(CMAVOKel* scope, const char* itemName, const char* sliderName, f32 index) {
  BindControl(scope, itemName);
  auto* slider = static_cast<CMAVOISlider*>(FindGlobal(sliderName, CMAVOISlider::ms_classId));
  // The cast truncates toward zero: an index of 2.9 selects entry 2.
  if (slider != nullptr) slider->SetSelection(static_cast<s32>(index));
}

void CZMPageHandler::ShowObject(const char* itemName, s32 show) {
  if (CMAVOGUI* item = FindItem(itemName)) item->SetVisible(show != 0);
}

void CZMPageHandler::SetFocusName(CMAVOGUIRoot* root, const char* itemName) {
  if (root == nullptr || itemName == nullptr) return;
  const CMAVOString wanted(itemName);
  // A name that is not found under this root leaves tracktoName as it was, so the earlier target
  // stays in force.
  if (root->FindByName(wanted) != nullptr) root->tracktoName = wanted;
}
