/*
 * Connects the cheat switches and the speed scroller to the game status through tables of
 * controls, each entry pairing a function that reads a value with one that stores it. Showing the
 * page reads through the tables, hiding it stores through them, and clicks in between change just
 * the pad's path. The speed is corrected after the stores, because it depends on the flag written
 * by them.
 */
#include "game/FrontEnd/ZMPageUserCheats.h"

#include <cstdio>
#include <iterator>

#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMOptionControls.h"
#include "game/core/ZMGameStatus.h"

namespace {

constexpr const char* kPageUserCheatsSlab = "opt_cheat_page_slab2";
constexpr const char* kUnlockSwitch = "opt_cheat_but21";
constexpr const char* kSpeedSwitch = "opt_cheat_but23";
constexpr const char* kSpeedItem = "speed_but1";
// The scroller's value for normal speed, and the slowest speed.
constexpr f32 kSpeedScale = 33.0f;
constexpr f32 kSlowest = 0.1f;

// The flag is a template argument because the table's functions receive just the status and a
// value; each flag thus gets a function of its own. The status argument is unused, as the cheats
// are read through a static method.
template <u32 Flag>
s32 PageUserCheatsReadCheat(const CZMGameStatus&) {
  return static_cast<s32>(CZMGameStatus::GetCheat(Flag));
}
template <u32 Flag>
void PageUserCheatsStoreCheat(CZMGameStatus&, s32 value) {
  CZMGameStatus::SetCheat(Flag, static_cast<u32>(value));
}

// Flags 0, 8 and 9 in the order the page sets and stores them; the speed
// scroller after them.
const ZMOptionControl kUserCheatControls[] = {
    {kUnlockSwitch, ZM_OPTION_SWITCH, nullptr, false, PageUserCheatsReadCheat<0>, PageUserCheatsStoreCheat<0>,
     "Cheat0"},
    {kSpeedSwitch, ZM_OPTION_SWITCH, nullptr, false, PageUserCheatsReadCheat<8>, PageUserCheatsStoreCheat<8>, "Cheat8"},
    {"opt_cheat_but22", ZM_OPTION_SWITCH, nullptr, false, PageUserCheatsReadCheat<9>, PageUserCheatsStoreCheat<9>,
     "Cheat9"},
};
const ZMOptionControl kSpeedControl = {
    kSpeedItem,
    ZM_OPTION_SCROLLER,
    "ScrollerHandler_Speed",
    false,
    [](const CZMGameStatus& s) { return ZMControlUnits(s.speedFactor, kSpeedScale); },
    [](CZMGameStatus& s, s32 v) {
      // A scroller value of 66 gives speed 2. Values 0 to 3 come out below the limit (3 / 33 is
      // about 0.09) and are raised to 0.1, so the game cannot be stopped or run backwards from
      // here.
      s.speedFactor = static_cast<f32>(v) / kSpeedScale;
      if (s.speedFactor < kSlowest) s.speedFactor = kSlowest;
    }};

// The direction indexes the icon's trackto array without a check, so pass one of the MAVO_GUI_
// direction constants.
void SetTrackTo(const char* item, u32 direction, const char* target) {
  auto* icon = static_cast<CMAVOGUI*>(ZMFindObject(item, CMAVOGUIAutoIcon::ms_classId));
  if (icon != nullptr) icon->trackto[direction] = CMAVOString(target);
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPageUserCheats)

void CZMPageUserCheats::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

// Both neighbours are changed together so that the way down and the way back up agree. The
// scroller's own links are left as they are.
void CZMPageUserCheats::LinkSpeedScroller(bool on) {
  SetTrackTo(kSpeedSwitch, MAVO_GUI_DOWN, on ? kSpeedItem : kUnlockSwitch);
  SetTrackTo(kUnlockSwitch, MAVO_GUI_UP, on ? kSpeedItem : kSpeedSwitch);
}

int CZMPageUserCheats::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  switch (e->code) {
    case MAVO_GUI_PAGE_SHOWN:
      ZMShowOptionControls(this, kUserCheatControls, std::size(kUserCheatControls));
      ZMShowOptionControls(this, &kSpeedControl, 1);
      // Here the stored flag decides, while a click has to ask the switch itself: the flag stays
      // old until the page is hidden.
      LinkSpeedScroller(CZMGameStatus::GetCheat(8) != 0);
      return 0;
    case MAVO_GUI_CLICK:
      // The switch's look has flipped already: the link follows at once.
      LinkSpeedScroller(GetButtonState(GetPage(), kSpeedSwitch) != 0);
      return 0;
    case MAVO_GUI_PAGE_HIDDEN: {
      CZMGameStatus* status = CZMGameStatus::Get();
      if (status == nullptr) return 1;
      // The order matters: the test of cheat 8 below needs the flag just stored, and storing the
      // scroller after that test would overwrite the normal speed.
      ZMStoreOptionControls(this, kUserCheatControls, std::size(kUserCheatControls));
      ZMStoreOptionControls(this, &kSpeedControl, 1);
      // Without the speed cheat the game runs at normal speed.
      if (CZMGameStatus::GetCheat(8) == 0) status->speedFactor = 1.0f;
      char speed[48];
      // Five significant digits keep the text well inside the 48 bytes, even with a sign and an
      // exponent.
      std::snprintf(speed, sizeof speed, "GameSpeed %.5g", static_cast<double>(status->speedFactor));
      ZMTraceOptionControls(this, kUserCheatControls, std::size(kUserCheatControls), speed);
      return 1;
    }
    case MAVO_GUI_BACK:
    case MAVO_GUI_VALUE_CHANGED:
      return 1;
    default:
      return 0;
  }
}

void CZMPageUserCheats::SlideIn() {
  ZMSlideSlab(this, kPageUserCheatsSlab, -200.0f, 0.0f, 0.0f, 1.0f, ZM_SLIDE_IN_DONE);
}

// Carries on from 0 to 200 where SlideIn came from -200 to 0, so the slab crosses the page in one
// direction.
void CZMPageUserCheats::SlideOut(s32 tag) { ZMSlideSlab(this, kPageUserCheatsSlab, 0.0f, 200.0f, 1.0f, 0.0f, tag); }
