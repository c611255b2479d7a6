/*
 * Runs the game options page from one table, whose rows name a control and give the functions that
 * read its value from the game status and write it back. OnEvent lets the base page act first,
 * hands GUI events other than clicks to the shared ZMOptionPageEvent together with the table, and
 * deals with clicks itself. The last row stands apart: its functions ignore the status they are
 * given and use CZMInfo's cheat flag. SlideIn and SlideOut bring the slab in and take it away.
 */
#include "game/FrontEnd/ZMPageOption1.h"

#include <iterator>

#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMOptionControls.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"

namespace {

constexpr const char* kPageOption1Slab = "opt_game_page_slab";

// In the order the page compares and stores them.
const ZMOptionControl kGameControls[] = {
    {"opt_game_but1", ZM_OPTION_SLIDER, "SliderHandler_Ghost", true,
     [](const CZMGameStatus& s) { return static_cast<s32>(s.ghostCar); },
     [](CZMGameStatus& s, s32 v) { s.ghostCar = static_cast<u16>(v); }, "GhostCar"},
    {"opt_game_but2", ZM_OPTION_SLIDER, "SliderHandler_Laps", true,
     [](const CZMGameStatus& s) { return static_cast<s32>(s.laps); },
     [](CZMGameStatus& s, s32 v) { s.laps = static_cast<u16>(v); }, "Laps"},
    {"opt_game_but3", ZM_OPTION_SWITCH, nullptr, true,
     [](const CZMGameStatus& s) { return static_cast<s32>(s.powerUps); },
     [](CZMGameStatus& s, s32 v) { s.powerUps = static_cast<u32>(v); }, "PowerUps"},
    {"opt_game_but6", ZM_OPTION_SWITCH, nullptr, true,
     [](const CZMGameStatus& s) { return static_cast<s32>(s.rearView); },
     [](CZMGameStatus& s, s32 v) { s.rearView = static_cast<u32>(v); }, "RearView"},
    {"opt_game_but4", ZM_OPTION_SWITCH, nullptr, true,
     [](const CZMGameStatus& s) { return static_cast<s32>(s.warnings); },
     [](CZMGameStatus& s, s32 v) { s.warnings = static_cast<u32>(v); }, "Warnings"},
    // The game database's flag: not the status's, never compared or saved.
    {"opt_game_but5", ZM_OPTION_SWITCH, nullptr, false,
     [](const CZMGameStatus&) { return static_cast<s32>(CZMInfo::GetCheatFlag()); },
     [](CZMGameStatus&, s32 v) { CZMInfo::SetCheatFlag(static_cast<u32>(v)); }, nullptr},
};

}  // namespace

MAVO_DEFINE_CREATE(CZMPageOption1)

void CZMPageOption1::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

int CZMPageOption1::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  // The type id is what makes the cast below valid; null and other kinds of event end here, after
  // the base page has had them.
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  if (e->code != MAVO_GUI_CLICK) return ZMOptionPageEvent(this, event, kGameControls, std::size(kGameControls));
  // A click may carry no item, and the id tests below read through it.
  if (e->item == nullptr) return 0;
  if (e->item->id == 1009) {
    // The target page is set before the slide starts, since the slide's tag refers to a next page.
    SetNextPageByName("opt_game_but5", "opt_cheat_page", "opt_cheat_but1");
    SlideOut(ZM_SLIDE_NEXT_PAGE);
  } else if (e->item->id == 1010) {
    // The free-for-all finish counts, players and places from 1.
    if (CZMGameStatus* status = CZMGameStatus::Get()) {
      for (u32 player = 1; player <= 4; ++player) {
        for (u32 place = 1; place <= 4; ++place) status->SetFreeForAllTally(player, place, 0);
      }
    }
  }
  return 0;
}

// Offset -200 to 0 and alpha 0 to 1. SlideOut goes on from 0 to 200, so the slab crosses in one
// direction.
void CZMPageOption1::SlideIn() { ZMSlideSlab(this, kPageOption1Slab, -200.0f, 0.0f, 0.0f, 1.0f, ZM_SLIDE_IN_DONE); }

void CZMPageOption1::SlideOut(s32 tag) { ZMSlideSlab(this, kPageOption1Slab, 0.0f, 200.0f, 1.0f, 0.0f, tag); }
