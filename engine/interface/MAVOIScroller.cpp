/*
 * Turns the events of a bound GUI item into a value from 0 to 100 and shows it by the percentage
 * position of a slab. OnEvent binds the item and the slab on the first event that finds no item,
 * then changes the value through Store, which does the clamping. Events leave the slab alone:
 * PreStage1 moves it, and pointer enter and leave switch that stage on and off through
 * enablestage. SetValue stores and moves in one call.
 */
#include "engine/interface/MAVOIScroller.h"

#include <iterator>

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIHooks.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/System/MAVOScriptArgs.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/interface/MAVOIControl.h"

namespace {

f32 Clamp100(f32 v) { return v < 0.0f ? 0.0f : v > 100.0f ? 100.0f : v; }

}  // namespace

MAVO_DEFINE_CREATE(CMAVOIScroller)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kIScrollerKeywords[] = {{"settings", CMAVOIScroller::ScriptSettings}};
MAVOKelScriptMethod s_iScrollerMethods[std::size(kIScrollerKeywords) + 1] = {};

}  // namespace

void CMAVOIScroller::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_iScrollerMethods);
}

void CMAVOIScroller::RegisterWords() { MAVORegisterScriptWords(s_iScrollerMethods, kIScrollerKeywords); }

CMAVOIScroller::CMAVOIScroller(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = 0;
  propagatestage = 0;
  m_item = CreateReference(nullptr);
  m_slab = CreateReference(nullptr);
}

CMAVOIScroller::~CMAVOIScroller() {
  delete m_item;
  delete m_slab;
}

CMAVOGUI* CMAVOIScroller::GetItem() const { return MAVOILinkTarget(m_item); }
CMAVOGUI* CMAVOIScroller::GetSlab() const { return MAVOILinkTarget(m_slab); }

f32& CMAVOIScroller::SlabPercent(CMAVOGUI* slab) const {
  return orientation == 0 ? slab->rectpercent.left : slab->rectpercent.top;
}

void CMAVOIScroller::Store(f32 v) {
  const f32 clamped = Clamp100(v);
  // The trace compares after clamping, so a step from 100 to 105 ends at 100 and reports nothing.
  if (clamped != value) MAVOGUITraceValue(this, clamped);
  value = clamped;
}

int CMAVOIScroller::OnEvent(CAMAVOEvent* event) {
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  // A scroller whose item has gone binds again.
  if (GetItem() == nullptr && e->sender != nullptr) {
    MAVOGUISetLink(m_item, e->sender);
    MAVOILinkNamed(m_slab, e->sender, "scroller");
  }
  const s32 down = orientation == 0 ? MAVO_GUI_LEFT : MAVO_GUI_UP;
  const s32 up = orientation == 0 ? MAVO_GUI_RIGHT : MAVO_GUI_DOWN;
  switch (e->code) {
    case MAVO_GUI_NAVIGATED:
      if (e->parameter == down || e->parameter == up) {
        MAVOGUIPlaySound(MAVO_GUI_SOUND_HOVER);
        Store(e->parameter == up ? value + step : value - step);
      }
      // Sent for a navigation in any direction and also when the value stayed at its limit, so a
      // receiver must not take it as proof of a change.
      MAVOISendValueChanged(this, e, GetSlab());
      break;
    case MAVO_GUI_DRAG: {
      CMAVOGUI* item = GetItem();
      if (item == nullptr) break;
      const f32 length = orientation == 0 ? item->layoutRect.w : item->layoutRect.h;
      // An item without length gives no scale: the drag changes nothing.
      if (!(length > 0.0f)) break;
      // Scales the drag so that the item's full length is the whole range: on an item 200 wide, a
      // deltaX of 10 adds 5. No value event follows a drag.
      Store(value + 100.0f / length * (orientation == 0 ? e->deltaX : e->deltaY));
      break;
    }
    case MAVO_GUI_POINTER_ENTERED:
      enablestage = MAVO_PRESTAGE1;
      hovered = 1;
      break;
    case MAVO_GUI_POINTER_LEFT:
      enablestage = 0;
      hovered = 0;
      break;
    default:
      break;
  }
  return 0;
}

int CMAVOIScroller::PreStage1(u32) {
  UpdateSlab();
  return 0;
}

bool CMAVOIScroller::MoveSlab() {
  CMAVOGUI* slab = GetSlab();
  // An exact comparison is enough, as the slab is given the value itself. It keeps Update and
  // UpdateScreenRect from running on passes where nothing moved.
  if (GetItem() == nullptr || slab == nullptr || SlabPercent(slab) == value) return false;
  SlabPercent(slab) = value;
  slab->Update();
  slab->UpdateScreenRect();
  return true;
}

void CMAVOIScroller::UpdateSlab() {
  CMAVOGUI* item = GetItem();
  if (item == nullptr) return;
  CMAVOGUIRoot* root = item->GetRoot();
  // MoveSlab stands first so that the slab moves even when the pointer may not follow. A slab
  // already in place leaves the pointer free.
  if (!MoveSlab() || hovered == 0 || root == nullptr) return;
  root->MovePointerTo(GetSlab());
}

void CMAVOIScroller::SetValue(f32 v) {
  Store(v);
  MoveSlab();
}

int CMAVOIScroller::ScriptSettings(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // The arguments are read only to take them from the script; the locals are dropped.
  s32 vertical = 0;
  f32 numbers[3] = {};
  if (MAVOReadArgInt(reader, vertical) && MAVOReadArgComma(reader)) MAVOReadArgFloats(reader, numbers, 3);
  return 1;
}
