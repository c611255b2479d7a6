/*
 * Runs the page on which a player is chosen before the controls page opens. When shown, it cuts
 * the choice down to two entries; a click keeps the chosen player in the game status, names the
 * controls page as the next one and slides out. The later page reads its player from there, so the
 * choice is stored before the slide begins.
 */
#include "game/FrontEnd/ZMPagePlayerCont.h"

#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/core/ZMGameStatus.h"

namespace {

constexpr const char* kChoice = "optionC_slider1";

// Gives null for a missing name and also for an object that is not a GUI item, which makes the
// cast valid.
CMAVOGUI* ChoiceItem(CMAVOKel* choice, const char* name) {
  CMAVOKel* item = choice->FindByName(CMAVOString(name));
  return item != nullptr && item->IsA(CMAVOGUI::ms_classId) ? static_cast<CMAVOGUI*>(item) : nullptr;
}

void PagePlayerContPlaceAt(CMAVOGUI* item, f32 left, f32 top) {
  if (item == nullptr) return;
  item->rectpercent.left = left;
  item->rectpercent.top = top;
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPagePlayerCont)

void CZMPagePlayerCont::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

void CZMPagePlayerCont::TrimToTwoPlayers() {
  CMAVOKel* choice = ZMFindObject(kChoice, CMAVOGUIAutoIcon::ms_classId);
  if (choice == nullptr) return;
  CMAVOGUI* third = ChoiceItem(choice, "butroot3");
  // The page can be shown again after the trim. A missing third entry means there is nothing left
  // to do, and the first two keep their places.
  if (third == nullptr) return;
  // The fourth may be absent: deleting null does nothing.
  delete ChoiceItem(choice, "butroot4");
  delete third;
  PagePlayerContPlaceAt(ChoiceItem(choice, "butroot1"), 45.0f, 30.0f);
  PagePlayerContPlaceAt(ChoiceItem(choice, "butroot2"), 55.0f, 70.0f);
}

int CZMPagePlayerCont::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  switch (e->code) {
    case MAVO_GUI_PAGE_SHOWN:
      TrimToTwoPlayers();
      return 0;
    case MAVO_GUI_CLICK: {
      const s32 id = e->item != nullptr ? e->item->id : 0;
      // Players are kept from 0, so id 18002 gives player 1. Other ids leave the player as it was,
      // yet the page still moves on.
      if (id >= 18001 && id <= 18004) {
        ZMStatusSetup::SetControlsPlayer(CZMGameStatus::Get(), static_cast<u32>(id - 18001));
      }
      SetNextPageByName(kChoice, "opt_controls_page_main", "controls_but2");
      SlideOut(ZM_SLIDE_NEXT_PAGE);
      return 0;
    }
    case MAVO_GUI_PAGE_HIDDEN:
    case MAVO_GUI_BACK:
      return 1;
    default:
      return 0;
  }
}

void CZMPagePlayerCont::SlideIn() {
  // The choice is made visible only if its transition could be set up.
  if (ZMSlideInset(this, kChoice, 0.5f, ZM_SLIDE_IN_DONE, 0.0f, 100.0f, 0.0f, 1.0f) != nullptr) ShowObject(kChoice, 0);
  if (CMAVOGUITransition* t = SlideObject("back_but")) {
    t->duration = 0.5f;
    t->toAlpha = 1.0f;
    t->toRectAlign.left = 70.0f;
    // The back button moves along untagged; the choice's slide carries ZM_SLIDE_IN_DONE.
    t->tag = 0;
  }
}

// The number pairs are those of SlideIn reversed.
void CZMPagePlayerCont::SlideOut(s32 tag) { ZMSlideInset(this, kChoice, 0.5f, tag, 100.0f, 0.0f, 1.0f, 0.0f); }
