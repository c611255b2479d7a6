/*
 * Runs the display options page with a table of two controls, a widescreen switch and a brightness
 * scroller. The page adds no event handling of its own: OnEvent calls the base page and then the
 * shared ZMOptionPageEvent, which works from the table.
 */
#include "game/FrontEnd/ZMPageOption3.h"

#include <iterator>

#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMOptionControls.h"
#include "game/core/ZMGameStatus.h"

namespace {

constexpr const char* kPageOption3Slab = "opt_display_page_slab";

// The scroller works in whole units and the status in fractions, so 75 is stored as 0.75.
const ZMOptionControl kDisplayControls[] = {
    {"display_but2", ZM_OPTION_SWITCH, nullptr, true,
     [](const CZMGameStatus& s) { return static_cast<s32>(s.widescreen); },
     [](CZMGameStatus& s, s32 v) { s.widescreen = static_cast<u32>(v); }, "Widescreen"},
    // Stored and saved only: a gamma change alone leaves the status saved.
    {"display_but3", ZM_OPTION_SCROLLER, "ScrollerHandler_Gamma", false,
     [](const CZMGameStatus& s) { return ZMControlUnits(s.brightness, 100.0f); },
     [](CZMGameStatus& s, s32 v) { s.brightness = static_cast<f32>(v) / 100.0f; }, "Brightness", true},
};

}  // namespace

MAVO_DEFINE_CREATE(CZMPageOption3)

void CZMPageOption3::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

int CZMPageOption3::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  // The event goes on unchecked, null and other event types included; the shared function's result
  // is the page's answer.
  return ZMOptionPageEvent(this, event, kDisplayControls, std::size(kDisplayControls));
}

void CZMPageOption3::SlideIn() { ZMSlideSlab(this, kPageOption3Slab, -200.0f, 0.0f, 0.0f, 1.0f, ZM_SLIDE_IN_DONE); }

void CZMPageOption3::SlideOut(s32 tag) { ZMSlideSlab(this, kPageOption3Slab, 0.0f, 200.0f, 1.0f, 0.0f, tag); }
