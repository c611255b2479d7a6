/*
 * Runs the sound options page, where two scrollers in whole units stand for volumes kept as
 * fractions. A value change goes through VolumeMoved, which stores the new volume, applies it and
 * marks the status unsaved. The event then also goes to the shared ZMOptionPageEvent, and when the
 * page is hidden the kept volumes are applied once more.
 */
#include "game/FrontEnd/ZMPageOption2.h"

#include <iterator>

#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMOptionControls.h"
#include "game/core/ZMGameStatus.h"

namespace {

constexpr const char* kPageOption2Slab = "opt_sound_page_slab";

// OnEvent picks these rows by index, so music must stay row 0 and effects row 1. The functions
// convert by a factor of 100: scroller value 40 is kept as 0.4.
const ZMOptionControl kSoundControls[] = {
    {"sound_but2", ZM_OPTION_SCROLLER, "ScrollerHandler_Music", true,
     [](const CZMGameStatus& s) { return ZMControlUnits(s.musicVolume, 100.0f); },
     [](CZMGameStatus& s, s32 v) { s.musicVolume = static_cast<f32>(v) / 100.0f; }, "MusicVolume", true},
    {"sound_but3", ZM_OPTION_SCROLLER, "ScrollerHandler_Effects", true,
     [](const CZMGameStatus& s) { return ZMControlUnits(s.effectsVolume, 100.0f); },
     [](CZMGameStatus& s, s32 v) { s.effectsVolume = static_cast<f32>(v) / 100.0f; }, "EffectsVolume", true},
};

// A moved volume scroller: the volume is kept and heard at once. The page
// switch's jump onto the scroller also reports a value change; one that
// leaves the value as it was changes nothing.
void VolumeMoved(CZMPageHandler* page, const ZMOptionControl& row, void (*apply)(f32)) {
  CZMGameStatus* status = CZMGameStatus::Get();
  // Without a status or the control there is nothing to compare or store, so the kept volume
  // stays.
  if (status == nullptr || !ZMOptionControlExists(page, row)) return;
  const s32 value = ZMOptionControlValue(page, row);
  if (value == row.read(*status)) return;
  row.store(*status, value);
  apply(static_cast<f32>(value) / 100.0f);
  // Marked here because the status already holds the new value: a later comparison with the
  // scroller would find no difference.
  status->unsavedChanges = 1;
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPageOption2)

void CZMPageOption2::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

int CZMPageOption2::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  if (e->code == MAVO_GUI_VALUE_CHANGED && e->item != nullptr) {
    if (e->item->id == 1003) VolumeMoved(this, kSoundControls[0], ZMApplyMusicVolume);
    if (e->item->id == 1004) VolumeMoved(this, kSoundControls[1], ZMApplyEffectsVolume);
  }
  const int handled = ZMOptionPageEvent(this, event, kSoundControls, std::size(kSoundControls));
  // Hidden: the stored volumes are given to the sound manager again.
  const CZMGameStatus* status = CZMGameStatus::Get();
  // Comes after ZMOptionPageEvent, so that whatever it stored for the hidden page is what gets
  // applied.
  if (e->code == MAVO_GUI_PAGE_HIDDEN && status != nullptr) {
    ZMApplyMusicVolume(status->musicVolume);
    ZMApplyEffectsVolume(status->effectsVolume);
  }
  return handled;
}

// The slab fades in from the -200 side; SlideOut fades it out towards 200.
void CZMPageOption2::SlideIn() { ZMSlideSlab(this, kPageOption2Slab, -200.0f, 0.0f, 0.0f, 1.0f, ZM_SLIDE_IN_DONE); }

void CZMPageOption2::SlideOut(s32 tag) { ZMSlideSlab(this, kPageOption2Slab, 0.0f, 200.0f, 1.0f, 0.0f, tag); }
