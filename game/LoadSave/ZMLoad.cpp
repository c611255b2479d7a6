#include "game/LoadSave/ZMLoad.h"

#include <iterator>

#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Storage/CAMAVOStorageDevice.h"
#include "engine/Storage/CAMAVOStorageDeviceManager.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMPageAutoSaveLoad.h"
#include "game/LoadSave/CMAVONameEntry.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/LoadSave/ZMSave.h"
#include "game/core/ZMGameStatus.h"

namespace {

constexpr ZMCardQuestion kQuestions[] = {
    {ZMLoad::kNoCard, "No memory card found. Please insert one.  Continue?", "Yes", "No"},
    {ZMLoad::kNoSave, "No save game exists.  Press yes to try again or no to quit", "Yes", "No"},
    {ZMLoad::kUnformatted, "Card unformated.  Format now?", "Yes", "No"},
    {ZMLoad::kFormatting, "Please wait - Formatting", "", ""},
    {ZMLoad::kLoading, "Please wait - Loading", "", ""},
    {ZMLoad::kFound, "Are you sure you want to load this save?", "Yes", "No"},
    {ZMLoad::kLoaded, "Loading complete.", "no", "CONTINUE"},
    {ZMLoad::kDamaged, "This save game is damaged and cannot be loaded.", "", "CONTINUE"},
    {ZMLoad::kFailed, "Loading failed.  Try again?", "Yes", "No"},
};

s32 StateFor(ZMCardFinding finding) {
  switch (finding) {
    case ZMCardFinding::kSave:
      return ZMLoad::kFound;
    case ZMCardFinding::kNoSave:
      return ZMLoad::kNoSave;
    case ZMCardFinding::kDamaged:
      return ZMLoad::kDamaged;
    case ZMCardFinding::kUnformatted:
      return ZMLoad::kUnformatted;
    default:
      return ZMLoad::kNoCard;
  }
}

}  // namespace

CMAVOKel* ZMLoad::Create(CMAVOKelChildList* parent) {
  return MAVO_NEW ZMLoad(parent, CMAVOKelRegistrationManager::Get()->GetRegistration(ms_classId));
}

void ZMLoad::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

ZMLoad::ZMLoad(CMAVOKelChildList* parent, CMAVOKelRegistration* registration) : CMAVOKelScript(parent, registration) {
  SetEnableStage(MAVO_PRESTAGE1);
}

ZMLoad::~ZMLoad() = default;

void ZMLoad::Ask(s32 state) {
  loadState = state;
  yesId = ZMAskCardQuestion(kQuestions, std::size(kQuestions), state, this);
}

void ZMLoad::CheckCard() { Ask(StateFor(ZMCheckCardFor(ZMCardSaveName(loadName)))); }

void ZMLoad::Stop() {
  loadName = CMAVOString(kNoName);
  idle = 1;
  yesId = 0;
}

int ZMLoad::OnEvent(CAMAVOEvent* event) {
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  if (e->code == MAVO_GUI_PAGE_SHOWN) {
    idle = 0;
    CheckCard();
    return 1;
  }
  if (idle != 0) return 0;
  if (e->code == MAVO_GUI_BACK) {
    // A box without buttons stays until its step is done.
    if (loadState == kFormatting || loadState == kLoading) return 1;
    CloseMessageBox();
    Stop();
    // A back from the page goes on to its switch; one from the box (which
    // sits outside the page) is sent from the page.
    if (!ZMItemOnPage(e->item, kPageName)) ZMLeaveCardPage(kPageName);
    return 0;
  }
  if (e->code != MAVO_GUI_CLICK || e->item == nullptr || yesId == 0) return 1;
  const s32 id = e->item->id;
  if (id != yesId && id != yesId + 1) return 1;
  const bool yes = id == yesId;
  CloseMessageBox();
  yesId = 0;
  if (yes) {
    switch (loadState) {
      case kUnformatted:
        Ask(kFormatting);
        break;
      case kFound:
        Ask(kLoading);
        break;
      case kNoCard:
      case kNoSave:
      case kFailed:
        CheckCard();
        break;
      default:
        // The final box's yes ("no") only closes it.
        break;
    }
  } else {
    Stop();
    ZMLeaveCardPage(kPageName);
  }
  return 1;
}

int ZMLoad::PreStage1(u32) {
  if (idle == 0) {
    ZMCountCardPoll(&ms_pollCounter);
    // A name typed for something else while the page is idle stays with
    // the name entry.
    auto* entry = static_cast<CMAVONameEntry*>(ZMFirstInstance(CMAVONameEntry::ms_classId));
    if (entry != nullptr && entry->done != 0) loadName = entry->TakeName();
  }
  if (loadState == kFormatting) {
    if (ZMFormatCardStep()) {
      Ask(kLoading);
    } else {
      CheckCard();
    }
  } else if (loadState == kLoading) {
    StepLoad();
  }
  return 0;
}

void ZMLoad::StepLoad() {
  const ZMCardFinding finding = ZMCheckCardFor(ZMCardSaveName(loadName));
  if (finding == ZMCardFinding::kUnreadable) {
    Ask(kFailed);
    return;
  }
  if (finding != ZMCardFinding::kSave) {
    Ask(StateFor(finding));
    return;
  }
  // Nothing of the status changes unless the whole text was read.
  const u32 status = ZMCardReadSave();
  const CAMAVOStorageDevice* device = ZMCardDevice();
  if (status == MAVO_STORAGE_OK) {
    if (CZMGameStatus* game = CZMGameStatus::Get()) game->unsavedChanges = 0;
    if (CMAVOString(ZMCardSaveName(loadName)) == CMAVOString(kZMSaveName)) ZMSetSaveKnown(true);
    Ask(kLoaded);
  } else if (status == MAVO_STORAGE_NOT_FOUND) {
    Ask(kNoSave);
  } else if (device != nullptr && device->GetState() == MAVO_DEVICE_SAVE_DAMAGED) {
    Ask(kDamaged);
  } else {
    Ask(kFailed);
  }
}
