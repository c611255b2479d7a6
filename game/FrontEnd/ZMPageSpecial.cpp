/*
 * Lists the special races, describes the one under the pointer and starts the one that is clicked.
 * When the page is shown, OnEvent describes a button row and lets the shared list code fill it
 * through the two callbacks. After that a button's id is all that links the steps: Describe turns
 * it into text keys and StartSpecial receives the race number taken from it. The page keeps no
 * state of its own; the chosen set-up goes to the front end root and the game status.
 */
#include "game/FrontEnd/ZMPageSpecial.h"

#include <cstdio>

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"

namespace {

constexpr const char* kPageSpecialList = "special_slider1";
constexpr const char* kPageSpecialSlider = "SliderHandler_Special";
constexpr const char* kPageSpecialWho = "Special page";

// The context is the address of the level in OnEvent's frame, so a row using this callback must
// not outlive that event.
u32 SpecialAt(u32 position, const void* context) {
  return CZMInfo::GetTrackId(*static_cast<const u32*>(context), position);
}
u32 SpecialLocked(u32 special, const void*) { return CZMInfo::IsModeLocked(special); }

CMAVOGUIText* DescriptionText(const char* name) {
  return static_cast<CMAVOGUIText*>(ZMFindNeeded(name, CMAVOGUIText::ms_classId, kPageSpecialWho));
}

// The first text shows the key, the second the key or, when null, one
// space.
void SetDescription(const char* firstKey, const char* secondKey) {
  if (CMAVOGUIText* first = DescriptionText("bgame1")) first->SetTextKey(firstKey);
  if (CMAVOGUIText* second = DescriptionText("bgame2")) {
    if (secondKey != nullptr) {
      second->SetTextKey(secondKey);
    } else {
      second->SetText(" ");
    }
  }
}

// Sliding in moves the list from -200 to 80 while alpha goes from 0 to 1 in half a second; sliding
// out swaps both pairs. The tag comes back when the transition ends, and a missing list means no
// slide at all.
void PageSpecialSlideList(CZMPageHandler* page, bool in, s32 tag) {
  CMAVOGUITransition* t = ZMSlideNeeded(page, kPageSpecialList, kPageSpecialWho);
  if (t == nullptr) return;
  const f32 off = -200.0f, on = 80.0f;
  t->duration = 0.5f;
  t->tag = tag;
  t->fromRectAlign.left = t->fromRectAlign.right = in ? off : on;
  t->toRectAlign.left = t->toRectAlign.right = in ? on : off;
  t->fromAlpha = in ? 0.0f : 1.0f;
  t->toAlpha = in ? 1.0f : 0.0f;
  // Needed only on the way in; on the way out the list is already visible.
  if (in) page->ShowObject(kPageSpecialList, 0);
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPageSpecial)

void CZMPageSpecial::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

CZMPageSpecial::CZMPageSpecial(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPageHandler(parent, registration) {}

void CZMPageSpecial::Describe(s32 id) {
  char key[16];
  // Id 10012 gives the keys "bgame2" and "bgame22". The locked id 20013 gives "bgame3l" for the
  // first text and a space for the second, which wipes the line left by an open race.
  if (id >= 10011 && id <= 10014) {
    const int k = id - 10010;
    char second[16];
    std::snprintf(key, sizeof key, "bgame%d", k);
    std::snprintf(second, sizeof second, "bgame%d2", k);
    SetDescription(key, second);
  } else if (id >= 20011 && id <= 20014) {
    std::snprintf(key, sizeof key, "bgame%dl", id - 20010);
    SetDescription(key, nullptr);
  }
}

void CZMPageSpecial::StartSpecial(u32 special) {
  // Special race 11 runs with box set 5's car 4; the others with car 1 of
  // box set 1. All run at 6 volts with the race number as the level.
  const u32 boxSet = special == 11 ? 5 : 1;
  const u32 car = special == 11 ? 4 : 1;
  const u32 voltage = 6;
  CZMGUIRoot* root = ZMFrontEndRoot();
  CZMGameStatus* status = CZMGameStatus::Get();
  // The set-up is written to the root and to the game status, and either may be missing without
  // stopping the other. Completing the selection comes last, so that it finds the level, mode,
  // voltage, box set and car already in place.
  if (root != nullptr) {
    root->level = special;
    root->mode = ZM_MODE_SPECIAL;
    root->voltage = voltage;
    root->SetPlayerBoxSet(0, boxSet);
    root->SetPlayerCar(0, car);
  }
  ZMStatusSetup::SetLevel(status, special);
  ZMStatusSetup::SetMode(status, ZM_MODE_SPECIAL);
  ZMStatusSetup::SetVoltage(status, voltage);
  if (status != nullptr) status->currentSpecialRace = special;
  if (root != nullptr) root->SetSelectionComplete(1);
}

int CZMPageSpecial::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  const s32 id = e->item != nullptr ? e->item->id : 0;
  switch (e->code) {
    case MAVO_GUI_PAGE_SHOWN: {
      const u32 level = ZMStatusSetup::Level(CZMGameStatus::Get());
      ZMButtonListRow row;
      row.listName = kPageSpecialList;
      row.sliderName = kPageSpecialSlider;
      row.count = 4;
      row.entry = SpecialAt;
      row.locked = SpecialLocked;
      // Points to a local, which is enough because the row is used up within this case.
      row.context = &level;
      row.keyFormat = "Special%d";
      // The id bases fix the ranges that Describe and the click test for, so they must change
      // together.
      row.openIdBase = 10010;
      row.lockedIdBase = 20010;
      // A locked first special is described before the list is laid out
      // and its first entry selected, which the fill leaves to here.
      row.select = false;
      ZMFillButtonList(this, row);
      if (CZMInfo::IsModeLocked(1) != 0) SetDescription("bgame1l", nullptr);
      if (CMAVOGUI* list = FindChild(kPageSpecialList))
        ZMLayOutList(this, ZMSlabOf(list), kPageSpecialList, kPageSpecialSlider);
      return 0;
    }
    case MAVO_GUI_POINTER_ENTERED:
      // A coarse filter only; Describe narrows it to the two ranges it has texts for.
      if (id >= 10001 && id <= 20099) Describe(id);
      return 0;
    // The click subtracts 10000 where Describe subtracts 10010: id 10012 starts race 12 but shows
    // text 2. Locked buttons, from 20011 on, start nothing.
    case MAVO_GUI_CLICK:
      // Only the open races have a set-up; every click stops here.
      if (id >= 10011 && id <= 10014) StartSpecial(static_cast<u32>(id - 10000));
      return 1;
    case MAVO_GUI_PAGE_HIDDEN:
    case MAVO_GUI_BACK:
    case MAVO_GUI_VALUE_CHANGED:
      return 1;
    default:
      return 0;
  }
}

void CZMPageSpecial::SlideIn() { PageSpecialSlideList(this, true, ZM_SLIDE_IN_DONE); }

void CZMPageSpecial::SlideOut(s32 tag) { PageSpecialSlideList(this, false, tag); }
