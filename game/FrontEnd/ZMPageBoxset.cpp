/*
 * Fills the box-set list from the database and turns a click on a row into player 1's choice. The
 * shown event builds the rows through two small callbacks; a click sets the next page, starts the
 * slide out and then stores the box set in the front end's root. Both slides share one helper,
 * which differs only in its direction and in the tag it puts on the transition.
 */
#include "game/FrontEnd/ZMPageBoxset.h"

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/core/ZMInfo.h"

namespace {

constexpr const char* kList = "boxset_slider1";
constexpr const char* kPageBoxsetWho = "Box-set page";

u32 BoxSetAt(u32 position, const void*) { return CZMInfo::GetBoxSetId(position); }
u32 BoxSetLocked(u32 boxSet, const void*) { return CZMInfo::IsBoxSetLocked(boxSet); }

// Slides the list's `rectpercent` left edge between -25 (off) and 50 (on).
void SlideList(CZMPageHandler* page, bool in, s32 tag) {
  CMAVOGUITransition* t = ZMSlideNeeded(page, kList, kPageBoxsetWho);
  if (t == nullptr) return;
  t->duration = 0.5f;
  t->tag = tag;
  t->fromRectPercent.left = in ? -25.0f : 50.0f;
  t->toRectPercent.left = in ? 50.0f : -25.0f;
  // Only the way in shows the list; the way out leaves its visibility alone here, so it stays in
  // view while it moves.
  if (in) page->ShowObject(kList, 0);
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPageBoxset)

void CZMPageBoxset::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

CZMPageBoxset::CZMPageBoxset(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPageHandler(parent, registration) {}

int CZMPageBoxset::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  switch (e->code) {
    case MAVO_GUI_PAGE_SHOWN: {
      ZMButtonListRow row;
      row.listName = kList;
      row.sliderName = "SliderHandler_Boxset";
      row.count = CZMInfo::GetBoxSetCount();
      row.entry = BoxSetAt;
      row.locked = BoxSetLocked;
      row.keyFormat = "Box %d";
      // Locked rows carry id 0, which the click case turns away, so a locked box set cannot be
      // chosen.
      row.lockedIdIsZero = true;
      row.switchPage = "car_page";
      row.switchItem = "car_slider1";
      ZMFillButtonList(this, row);
      return 0;
    }
    case MAVO_GUI_CLICK: {
      const s32 id = e->item != nullptr ? e->item->id : 0;
      // Row ids are 10000 plus the box set, so 10003 stores box set 3; a click without an item
      // counts as id 0 and is dropped.
      if (id < 10001 || id > 10098) return 0;
      SetNextPageFromControl(kList, e->item);
      SlideOut(ZM_SLIDE_NEXT_PAGE);
      if (CZMGUIRoot* root = ZMFrontEndRoot()) root->SetPlayerBoxSet(0, static_cast<u32>(id - 10000));
      return 1;
    }
    case MAVO_GUI_BACK:
    case MAVO_GUI_TRANSITION_DONE:
      return 1;
    default:
      return 0;
  }
}

void CZMPageBoxset::SlideIn() { SlideList(this, true, ZM_SLIDE_IN_DONE); }

void CZMPageBoxset::SlideOut(s32 tag) { SlideList(this, false, tag); }
