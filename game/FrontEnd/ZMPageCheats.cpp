/*
 * Binds six switches to the cheat flags through one table that pairs each button name with a read
 * and a store function. The base handler sees an event first, then ZMOptionPageEvent gets the same
 * event together with the table, so the page keeps no state of its own. Both slides move a single
 * slab, and the tag given to a slide travels with it.
 */
#include "game/FrontEnd/ZMPageCheats.h"

#include <iterator>

#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMOptionControls.h"
#include "game/core/ZMGameStatus.h"

namespace {

constexpr const char* kSlab = "opt_cheat_page_slab";

// The flag is a template argument, so each table row gets its own function; the status parameter
// stays unnamed because GetCheat is static.
template <u32 Flag>
s32 ReadCheat(const CZMGameStatus&) {
  return static_cast<s32>(CZMGameStatus::GetCheat(Flag));
}
template <u32 Flag>
void StoreCheat(CZMGameStatus&, s32 value) {
  CZMGameStatus::SetCheat(Flag, static_cast<u32>(value));
}

// Cheat flags 0 to 5; switching them marks nothing unsaved.
const ZMOptionControl kCheatControls[] = {
    {"opt_cheat_but1", ZM_OPTION_SWITCH, nullptr, false, ReadCheat<0>, StoreCheat<0>, "Cheat0"},
    {"opt_cheat_but2", ZM_OPTION_SWITCH, nullptr, false, ReadCheat<1>, StoreCheat<1>, "Cheat1"},
    {"opt_cheat_but3", ZM_OPTION_SWITCH, nullptr, false, ReadCheat<2>, StoreCheat<2>, "Cheat2"},
    {"opt_cheat_but4", ZM_OPTION_SWITCH, nullptr, false, ReadCheat<3>, StoreCheat<3>, "Cheat3"},
    {"opt_cheat_but5", ZM_OPTION_SWITCH, nullptr, false, ReadCheat<4>, StoreCheat<4>, "Cheat4"},
    {"opt_cheat_but6", ZM_OPTION_SWITCH, nullptr, false, ReadCheat<5>, StoreCheat<5>, "Cheat5"},
};

}  // namespace

MAVO_DEFINE_CREATE(CZMPageCheats)

void CZMPageCheats::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

int CZMPageCheats::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  return ZMOptionPageEvent(this, event, kCheatControls, std::size(kCheatControls));
}

void CZMPageCheats::SlideIn() { ZMSlideSlab(this, kSlab, -200.0f, 0.0f, 0.0f, 1.0f, ZM_SLIDE_IN_DONE); }

// Continues in the direction of SlideIn: in from -200 to 0, out from 0 to 200.
void CZMPageCheats::SlideOut(s32 tag) { ZMSlideSlab(this, kSlab, 0.0f, 200.0f, 1.0f, 0.0f, tag); }
