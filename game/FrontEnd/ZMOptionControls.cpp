/*
 * Moves values between the controls of an option page and the game status, driven by a table of
 * rows. ZMOptionPageEvent fills the controls when the page is shown, then stores and traces them
 * when it is hidden. Each row supplies its own read and store functions, so the code here deals
 * just with whole control units. Every pass first asks ZMOptionControlExists and skips rows whose
 * control is absent. The volume and slide helpers at the end don't use the table.
 */
#include "game/FrontEnd/ZMOptionControls.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/Sound/MAVOSoundManager.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/interface/MAVOIScroller.h"
#include "engine/interface/MAVOISlider.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMPageHandler.h"
#include "game/core/ZMGameStatus.h"

namespace {

constexpr const char* kWho = "Options page";

CMAVOKel* InPage(CZMPageHandler* page, const char* name, u32 classId) {
  CMAVOGUI* scope = page->GetPage();
  // A class id of 0 belongs to a class not registered, so nothing can match it. The class is
  // checked after the search by name, so an object of the right name but another class counts as
  // missing.
  if (scope == nullptr || name == nullptr || classId == 0) return nullptr;
  CMAVOKel* found = scope->FindByName(CMAVOString(name));
  return found != nullptr && found->IsA(classId) ? found : nullptr;
}

s32 ClampUnits(f32 value) {
  // The negated test also sends a NaN to 0, which keeps it away from the rounding below.
  if (!(value > 0.0f)) return 0;
  if (value >= 100.0f) return 100;
  return static_cast<s32>(std::lround(value));
}

// The class id is tested first, so the search isn't made while the sound manager class is
// unregistered.
CMAVOSoundManager* SoundManager() { return CMAVOSoundManager::ms_classId != 0 ? CMAVOSoundManager::Find() : nullptr; }

}  // namespace

s32 ZMControlUnits(f32 value, f32 scale) {
  // In double precision: 0.53f x 100 is 52.99... in single precision.
  const double units = static_cast<double>(value) * static_cast<double>(scale);
  // With a scale of 100, 0.25 gives 25, and 1.2 gives 120, which is held at 100. A NaN fails this
  // test and gives 0.
  if (!(units > 0.0)) return 0;
  if (units >= 100.0) return 100;
  return static_cast<s32>(std::lround(units));
}

bool ZMOptionControlExists(CZMPageHandler* page, const ZMOptionControl& row) {
  bool exists = false;
  // Holds the name to report. It changes to the slider's or scroller's name once the item has been
  // found, so the console names the part that is really absent.
  const char* missing = row.item;
  switch (row.kind) {
    case ZM_OPTION_SWITCH:
      exists = InPage(page, row.item, CMAVOGUIAutoIcon::ms_classId) != nullptr;
      break;
    case ZM_OPTION_SLIDER:
    case ZM_OPTION_SCROLLER: {
      const u32 classId = row.kind == ZM_OPTION_SLIDER ? CMAVOISlider::ms_classId : CMAVOIScroller::ms_classId;
      if (InPage(page, row.item, CMAVOGUI::ms_classId) == nullptr) break;
      missing = row.control;
      exists = ZMFindObject(row.control, classId) != nullptr;
      break;
    }
  }
  if (!exists) ZMNoteMissing(missing, kWho);
  return exists;
}

// Expects a row that has passed ZMOptionControlExists. Any non-zero button state counts as 1, so a
// switch compares cleanly with a kept 0 or 1.
s32 ZMOptionControlValue(CZMPageHandler* page, const ZMOptionControl& row) {
  CMAVOGUI* scope = page->GetPage();
  switch (row.kind) {
    case ZM_OPTION_SWITCH:
      return page->GetButtonState(scope, row.item) != 0 ? 1 : 0;
    case ZM_OPTION_SLIDER:
      return page->GetSliderSelection(scope, row.control);
    case ZM_OPTION_SCROLLER:
      return ClampUnits(page->GetScrollerValue(scope, row.control));
  }
  return 0;
}

void ZMShowOptionControls(CZMPageHandler* page, const ZMOptionControl* rows, u32 count) {
  const CZMGameStatus* status = CZMGameStatus::Get();
  if (status == nullptr) return;
  CMAVOGUI* scope = page->GetPage();
  for (u32 i = 0; i < count; ++i) {
    const ZMOptionControl& row = rows[i];
    if (!ZMOptionControlExists(page, row)) continue;
    const s32 value = row.read(*status);
    switch (row.kind) {
      case ZM_OPTION_SWITCH:
        page->SetButtonState(scope, row.item, value);
        break;
      case ZM_OPTION_SLIDER:
        page->SetSliderSelection(scope, row.item, row.control, static_cast<f32>(value));
        break;
      case ZM_OPTION_SCROLLER:
        // A negative value is raised to 0 before the conversion, because -1 as an unsigned number
        // would be 4294967295.
        page->SetScrollerValue(scope, row.item, row.control, static_cast<u32>(value < 0 ? 0 : value));
        break;
    }
  }
}

void ZMStoreOptionControls(CZMPageHandler* page, const ZMOptionControl* rows, u32 count) {
  CZMGameStatus* status = CZMGameStatus::Get();
  if (status == nullptr) return;
  bool exists[16] = {};
  s32 values[16] = {};
  // The two arrays limit a table to 16 rows; a longer one needs larger arrays.
  const u32 n = count < 16 ? count : 16;
  // All controls are read before anything is stored, so a row's store function can't influence
  // what another row reads or compares.
  for (u32 i = 0; i < n; ++i) {
    exists[i] = ZMOptionControlExists(page, rows[i]);
    if (exists[i]) values[i] = ZMOptionControlValue(page, rows[i]);
  }
  for (u32 i = 0; i < n; ++i) {
    if (!exists[i] || !rows[i].compared) continue;
    // This must come before the stores, after which control and status would agree. A kept 0.53
    // with scale 100 reads as 53, so an untouched control at 53 counts as no change.
    if (values[i] != rows[i].read(*status)) {
      status->unsavedChanges = 1;
      break;
    }
  }
  for (u32 i = 0; i < n; ++i) {
    if (exists[i]) rows[i].store(*status, values[i]);
  }
}

void ZMTraceOptionControls(CZMPageHandler* page, const ZMOptionControl* rows, u32 count, const char* extra) {
  if (!MAVOGUITraceOn()) return;
  const CZMGameStatus* status = CZMGameStatus::Get();
  if (status == nullptr) return;
  CMAVOGUI* scope = page->GetPage();
  std::string line = "gui options \"";
  // A page without a name gives a null pointer, which must not be appended to the string.
  line += scope != nullptr && scope->name.c_str() != nullptr ? scope->name.c_str() : "";
  line += "\"";
  char part[96];
  for (u32 i = 0; i < count; ++i) {
    const ZMOptionControl& row = rows[i];
    if (row.label == nullptr || !ZMOptionControlExists(page, row)) continue;
    // The value comes from the status and not from the control, so the trace shows what was
    // stored. With traceFloat and a scale of 100, a value of 53 is printed as 0.53.
    const s32 value = row.read(*status);
    if (row.traceFloat) {
      std::snprintf(part, sizeof part, " %s %.5g", row.label, static_cast<double>(value) / row.traceScale);
    } else {
      std::snprintf(part, sizeof part, " %s %d", row.label, value);
    }
    line += part;
  }
  if (extra != nullptr && extra[0] != '\0') {
    line += " ";
    line += extra;
  }
  std::snprintf(part, sizeof part, " unsaved %u", status->unsavedChanges);
  line += part;
  MAVOGUITraceLine(line.c_str());
}

int ZMOptionPageEvent(CZMPageHandler* page, CAMAVOEvent* event, const ZMOptionControl* rows, u32 count) {
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  switch (static_cast<CMAVOGUIEvent*>(event)->code) {
    case MAVO_GUI_PAGE_SHOWN:
      ZMShowOptionControls(page, rows, count);
      return 0;
    case MAVO_GUI_PAGE_HIDDEN:
      // Storing comes first because the trace reads the status, including the unsaved flag that
      // the store may set.
      ZMStoreOptionControls(page, rows, count);
      ZMTraceOptionControls(page, rows, count, nullptr);
      return 1;
    case MAVO_GUI_BACK:
    case MAVO_GUI_VALUE_CHANGED:
      return 1;
    default:
      return 0;
  }
}

void ZMApplyMusicVolume(f32 volume) {
  // The volume is passed on as given and isn't remembered here, so a call made without a sound
  // manager has no later effect.
  if (CMAVOSoundManager* manager = SoundManager()) manager->SetMusicVolume(volume);
}

void ZMApplyEffectsVolume(f32 volume) {
  if (CMAVOSoundManager* manager = SoundManager()) manager->SetSFXVolume(volume);
}

void ZMSlideSlab(CZMPageHandler* page, const char* slab, f32 from, f32 to, f32 fromAlpha, f32 toAlpha, s32 tag) {
  CMAVOGUITransition* t = ZMSlideNeeded(page, slab, kWho);
  if (t == nullptr) return;
  t->duration = 0.5f;
  t->tag = tag;
  t->fromRectAlign.left = from;
  t->fromRectAlign.right = from;
  t->toRectAlign.left = to;
  t->toRectAlign.right = to;
  t->fromAlpha = fromAlpha;
  t->toAlpha = toAlpha;
  // Just an exact 0 hides the slab; one that starts with a small alpha stays visible.
  if (fromAlpha == 0.0f) page->ShowObject(slab, 0);
}
