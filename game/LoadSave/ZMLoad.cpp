/*
 * Supplies what sets the load page apart from the shared card page script: its questions, the
 * state for each finding on the card, and the step that reads the save. The constructor hands the
 * tables to the base class; each path through Work ends in Ask, which moves the page to its next
 * box.
 */
#include "game/LoadSave/ZMLoad.h"

#include <iterator>

#include "engine/Storage/CAMAVOStorageDevice.h"
#include "engine/Storage/CAMAVOStorageDeviceManager.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMPageAutoSaveLoad.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/LoadSave/ZMSave.h"
#include "game/core/ZMGameStatus.h"

namespace {

constexpr s32 kAgain = ZMLoad::kAskAgain;
constexpr ZMCardQuestion kQuestions[] = {
    {ZMLoad::kNoSave, "No save game exists.  Press yes to try again or no to quit", "Yes", "No", kAgain},
    {ZMLoad::kLoading, "Please wait - Loading", "", "", ZMLoad::kNotStarted},
    {ZMLoad::kFound, "Are you sure you want to load this save?", "Yes", "No", ZMLoad::kLoading},
    // The final boxes have one button, Continue, which leaves the page.
    {ZMLoad::kLoaded, "Loading complete.", "", "Continue", ZMLoad::kNotStarted},
    {ZMLoad::kDamaged, "This save game is damaged and cannot be loaded.", "", "Continue", ZMLoad::kNotStarted},
    {ZMLoad::kFailed, "Loading failed.  Try again?", "Yes", "No", kAgain},
};
// By finding: no card, unformatted, the save, no save, damaged, unreadable.
constexpr ZMCardPageRules kRules = {
    ZMLoad::kPageName,
    kQuestions,
    std::size(kQuestions),
    {ZMLoad::kNoCard, ZMLoad::kUnformatted, ZMLoad::kFound, ZMLoad::kNoSave, ZMLoad::kDamaged, ZMLoad::kNoCard}};

}  // namespace

MAVO_DEFINE_CREATE(ZMLoad)

void ZMLoad::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

ZMLoad::ZMLoad(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : ZMCardPageScript(parent, registration, kRules, &ms_pollCounter) {}

ZMLoad::~ZMLoad() = default;

void ZMLoad::Work() {
  const ZMCardFinding finding = ZMCheckCardFor(CardName());
  // Taken out before StateFor, whose table would turn an unreadable card into kNoCard; at this
  // point it counts as a failed load.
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
  // The device's state separates a damaged save from other failures once the read has been tried;
  // without a device the load simply counts as failed.
  const CAMAVOStorageDevice* device = ZMCardDevice();
  if (status == MAVO_STORAGE_OK) {
    // The status now equals what is on the card, so nothing is left to save.
    if (CZMGameStatus* game = CZMGameStatus::Get()) game->unsavedChanges = 0;
    // Only the game's own save changes this flag; a save under another name leaves it alone.
    if (CMAVOString(CardName()) == CMAVOString(kZMSaveName)) ZMSetSaveKnown(true);
    Ask(kLoaded);
  } else if (status == MAVO_STORAGE_NOT_FOUND) {
    Ask(kNoSave);
  } else if (device != nullptr && device->GetState() == MAVO_DEVICE_SAVE_DAMAGED) {
    Ask(kDamaged);
  } else {
    Ask(kFailed);
  }
}
