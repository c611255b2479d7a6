/*
 * Handles the automatic-save switch and the two entries that leave for loading and saving by hand.
 * A GUI click is first compared by item name with a small table; a match sets the next page and
 * slides this one out, and everything else goes on to the shared option handler with the switch's
 * table. The two slabs move in opposite directions, and the first one's transition alone carries
 * the tag.
 */
#include "game/FrontEnd/ZMPageMemoryCards.h"

#include <iterator>

#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMOptionControls.h"
#include "game/core/ZMGameStatus.h"

namespace {

constexpr const char* kFirstSlab = "opt_saveload_page_slab1";
constexpr const char* kSecondSlab = "opt_saveload_page_slab2";

// The getter and setter convert between the unsigned autoSave field and the signed value the
// option code works with.
const ZMOptionControl kCardControls[] = {
    {"saveload_but3", ZM_OPTION_SWITCH, nullptr, true,
     [](const CZMGameStatus& s) { return static_cast<s32>(s.autoSave); },
     [](CZMGameStatus& s, s32 v) { s.autoSave = static_cast<u32>(v); }, "AutoSave"},
};

struct CardEntry {
  const char* item;
  const char* page;
};
constexpr CardEntry kCardEntries[] = {{"saveload_but1", "load_page_main"}, {"saveload_but2", "save_page_main"}};

}  // namespace

MAVO_DEFINE_CREATE(CZMPageMemoryCards)

void CZMPageMemoryCards::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

int CZMPageMemoryCards::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event != nullptr && event->typeId == CMAVOGUIEvent::GetType()) {
    auto* e = static_cast<CMAVOGUIEvent*>(event);
    // Saving and loading by hand have pages of their own.
    if (e->code == MAVO_GUI_CLICK && e->item != nullptr) {
      for (const CardEntry& entry : kCardEntries) {
        if (e->item->name != CMAVOString(entry.item)) continue;
        SetNextPageByName(entry.item, entry.page, "back_but");
        SlideOut(ZM_SLIDE_NEXT_PAGE);
        return 1;
      }
    }
  }
  return ZMOptionPageEvent(this, event, kCardControls, std::size(kCardControls));
}

void CZMPageMemoryCards::SlideIn() {
  // Both slabs end at 0, coming from 200 and -200; the second gets tag 0, so ZM_SLIDE_IN_DONE
  // belongs to one transition only.
  ZMSlideSlab(this, kFirstSlab, 200.0f, 0.0f, 0.0f, 1.0f, ZM_SLIDE_IN_DONE);
  ZMSlideSlab(this, kSecondSlab, -200.0f, 0.0f, 0.0f, 1.0f, 0);
}

void CZMPageMemoryCards::SlideOut(s32 tag) {
  ZMSlideSlab(this, kFirstSlab, 0.0f, -200.0f, 1.0f, 0.0f, tag);
  ZMSlideSlab(this, kSecondSlab, 0.0f, 200.0f, 1.0f, 0.0f, 0);
}
