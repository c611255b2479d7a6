/*
 * Loads and saves the game on the memory card without a menu page of its own, and supplies the
 * card steps it shares with other card pages. Start examines the card and opens either a question
 * or a buttonless box. OnEvent handles the answers, while PostStage2 waits out the box's delay and
 * then runs the format, load or save step. Those steps end in a new question, a new box or another
 * Start. StorageCardBusy is raised around formatting and writing and dropped whenever a question
 * opens or the run ends.
 */
#include "game/FrontEnd/ZMPageAutoSaveLoad.h"

#include <cstdio>

#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/Storage/CAMAVOStorageDevice.h"
#include "engine/Storage/CAMAVOStorageDeviceManager.h"
#include "engine/Storage/CMAVOStorageDeviceConsole.h"
#include "engine/Storage/CMAVOStorageDeviceScriptReader.h"
#include "engine/Storage/CMAVOStorageDeviceScriptWriter.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "game/FrontEnd/ZMPageFront.h"
#include "game/FrontEnd/ZMPageSave.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/VellHUD/ZarminResults.h"
#include "game/core/ZMDataList.h"
#include "game/core/ZMGameStatus.h"
#include "platform/os/os.h"

namespace {

// Kept across front ends: the save on the card was read or written.
bool s_saveKnown = false;

// Leaves at once unless GUI tracing is on, so callers needn't test for it.
void TraceCard(const char* what, u32 status) {
  if (!MAVOGUITraceOn()) return;
  char line[96];
  std::snprintf(line, sizeof line, "gui card %s \"%s\" status %u", what, kZMSaveFile, status);
  MAVOGUITraceLine(line);
}

CZMPageAutoSaveLoad* AutoPage() {
  return static_cast<CZMPageAutoSaveLoad*>(ZMFirstInstance(CZMPageAutoSaveLoad::ms_classId));
}

bool SaveDamaged(u32 status) {
  const CAMAVOStorageDevice* device = ZMCardDevice();
  // A failed read can have other causes, so the device must also report a damaged save. No refresh
  // is made here, so the answer is about the last state found.
  return status == MAVO_STORAGE_READ_FAILED && device != nullptr && device->GetState() == MAVO_DEVICE_SAVE_DAMAGED;
}

}  // namespace

// ---- Shared card steps -----------------------------------------------------

CAMAVOStorageDeviceManager* ZMCardManager() { return StorageManagerInstance; }

// Just device 0 is used. Null means there is no manager or it has no device, and callers have to
// check.
CAMAVOStorageDevice* ZMCardDevice() {
  CAMAVOStorageDeviceManager* manager = ZMCardManager();
  return manager != nullptr && manager->GetDeviceCount() != 0 ? manager->GetDevice(0) : nullptr;
}

u32 ZMCardPoll() {
  CAMAVOStorageDeviceManager* manager = ZMCardManager();
  // The refresh must come before the state is read, or a card removed since the last poll would go
  // unnoticed. No device at all is reported as no card.
  if (manager != nullptr) manager->Refresh();
  const CAMAVOStorageDevice* device = ZMCardDevice();
  return device != nullptr ? device->GetState() : MAVO_DEVICE_NO_CARD;
}

// A damaged save still leaves a card that can be worked with: the save can be deleted or written
// over.
bool ZMCardUsable(u32 cardState) { return cardState == MAVO_DEVICE_READY || cardState == MAVO_DEVICE_SAVE_DAMAGED; }

u32 ZMCardFindSave(const char* saveName) {
  CAMAVOStorageDevice* device = ZMCardDevice();
  if (device == nullptr) return MAVO_STORAGE_UNUSABLE;
  // The search mounts the card and lists its saves first.
  device->FindSave(saveName);
  // The outcome is taken from the manager's last status, not from the search's return value.
  return device->GetManager() != nullptr ? device->GetManager()->lastStatus : MAVO_STORAGE_UNUSABLE;
}

void ZMNameUnnamedRecords() {
  CZMGameStatus* game = CZMGameStatus::Get();
  CMAVOKel* table = game != nullptr ? game->FindByName(CMAVOString("BestLap")) : nullptr;
  if (table == nullptr) return;
  CMAVOKelTreeIterator walk(table);
  while (CMAVOKel* line = walk.Next()) {
    // Just data items with an empty name are filled in, so names already present survive. The
    // table itself is skipped.
    if (line != table && line->IsA(CZMDataItem::ms_classId) && line->name.Length() == 0) {
      line->name = CMAVOString(ZarminResults::kDefaultRecordName);
    }
  }
}

u32 ZMCardReadSave() {
  CAMAVOStorageDevice* device = ZMCardDevice();
  if (device == nullptr) return MAVO_STORAGE_UNUSABLE;
  // Clearing the status first makes sure that the one read below belongs to this read and not to
  // an earlier card operation.
  device->GetManager()->ClearStatus();
  CMAVOStorageDeviceScriptReader reader;
  const u32 result = reader.Read(kZMSaveFile, CMAVOKelSystem::Get()->root, device, ZMSaveCardRules());
  u32 status = device->GetManager()->lastStatus;
  // The reader can fail without the device reporting anything; such a read must not pass as a
  // success.
  if (status == MAVO_STORAGE_OK && result != 0) status = MAVO_STORAGE_READ_FAILED;
  if (status == MAVO_STORAGE_OK) ZMNameUnnamedRecords();
  TraceCard("load", status);
  return status;
}

u32 ZMCardWriteSave(CMAVOKel* object, u32 mode) {
  CAMAVOStorageDevice* device = ZMCardDevice();
  if (device == nullptr) return MAVO_STORAGE_UNUSABLE;
  // A null object means the whole game status is saved. If that doesn't exist either, the status
  // stays at write failed and the card isn't touched.
  CMAVOKel* root = object != nullptr ? object : CZMGameStatus::Get();
  u32 status = MAVO_STORAGE_WRITE_FAILED;
  if (root != nullptr) {
    device->GetManager()->ClearStatus();
    CMAVOStorageDeviceScriptWriter writer;
    const u32 result = writer.Write(kZMSaveFile, root, device, mode);
    status = device->GetManager()->lastStatus;
    if (status == MAVO_STORAGE_OK && result != 0) status = MAVO_STORAGE_WRITE_FAILED;
  }
  // The write has ended, whatever its result: the reset button works again.
  StorageCardBusy = 0;
  TraceCard("save", status);
  return status;
}

void ZMCardDeleteSave() {
  // No result is returned, so a caller that needs to know has to look at the card again.
  if (CAMAVOStorageDevice* device = ZMCardDevice()) device->Delete(kZMSaveFile);
}

void ZMCardFormat() {
  CAMAVOStorageDevice* device = ZMCardDevice();
  if (device == nullptr) return;
  // The flag covers just the formatting. A write that follows must raise it again, as StepFormat
  // does through BeginSaving.
  StorageCardBusy = 1;
  device->Format();
  StorageCardBusy = 0;
}

CMAVOGUITransition* ZMSlidePageItem(CZMPageHandler* handler, const char* itemName) {
  // A child of the handler is preferred, and the handler's own slide is the fallback. The result
  // can be null, so callers test it.
  CMAVOGUI* item = handler->FindChild(itemName);
  if (item == nullptr) return handler->SlideObject(itemName);
  auto* transition = MAVO_NEW CMAVOGUITransition();
  if (transition == nullptr) return nullptr;
  // Both ends are captured from the item as it stands, so a caller sets just the fields that
  // should move and the others stay put.
  transition->CaptureFrom(item);
  transition->CaptureTo(item);
  item->SetTransition(transition);
  return transition;
}

// Returns the id of the box's first button, with the second and third at the next two ids, or 0
// when no box fits the state.
s32 ZMOpenCardBox(const ZMCardBox* table, u32 count, s32 state, u32 cardState, CMAVOKel* owner) {
  static constexpr ZMCardBox kShared[] = {
      {kZMCardFormatting, "titlem44", "messagem44", "", "", ""},
      {kZMCardIOError, "title_DEVICE_CARD_IOERROR", "DEVICE_CARD_IOERROR", "No", "Yes", ""},
      {kZMCardWrongDevice, "title_DEVICE_WRONG_DEVICE", "DEVICE_WRONG_DEVICE", "No", "Yes", ""},
      {kZMCardUnusable, "title_DEVICE_WRONG_ENCODING", "DEVICE_WRONG_ENCODING", "Retry", "Continue", "Format"},
      {kZMCardCorrupt, "title_DEVICE_FILE_CORRUPT", "DEVICE_FILE_CORRUPT", "", "Okay", ""},
  };
  const ZMCardBox* box = nullptr;
  // The page's own table is searched before the shared one, so a page can replace a shared box by
  // listing the same state.
  for (u32 i = 0; i < count && box == nullptr; ++i) {
    if (table[i].state == state) box = &table[i];
  }
  for (const ZMCardBox& shared : kShared) {
    if (box == nullptr && shared.state == state) box = &shared;
  }
  if (box == nullptr) return 0;
  // A broken card and a wrongly encoded one share a state and its buttons, and just the title and
  // message differ.
  if (state == kZMCardUnusable && cardState == MAVO_DEVICE_DAMAGED) {
    return OpenMessageBox("title_DEVICE_CARD_BROKEN", "DEVICE_CARD_BROKEN", box->yes, box->no, owner, 0, 0, box->other);
  }
  return OpenMessageBox(box->title, box->message, box->yes, box->no, owner, 0, 0, box->other);
}

// For cards that ZMCardUsable has rejected: a state without a case, even a ready one, is answered
// with noCard.
s32 ZMCardTroubleState(u32 cardState, s32 noCard, s32 unformatted) {
  switch (cardState) {
    case MAVO_DEVICE_UNFORMATTED:
      return unformatted;
    case MAVO_DEVICE_WRONG_DEVICE:
      return kZMCardWrongDevice;
    case MAVO_DEVICE_ENCODING:
    case MAVO_DEVICE_DAMAGED:
      return kZMCardUnusable;
    case MAVO_DEVICE_IO_ERROR:
      return kZMCardIOError;
    default:
      return noCard;
  }
}

bool ZMLeaveCardPage(const char* pageName) {
  auto* page = static_cast<CMAVOGUI*>(
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(pageName), CMAVOGUIPage::ms_classId, 1));
  // False tells the caller that the page wasn't found and no back event was sent.
  if (page == nullptr) return false;
  CMAVOGUIEvent back(page, MAVO_GUI_BACK);
  CMAVOGUI::SendEvent(page, page, &back);
  return true;
}

void ZMSlideCardPageIn(CZMPageHandler* handler) {
  if (CMAVOGUITransition* t = ZMSlidePageItem(handler, "back_but")) {
    t->duration = 0.5f;
    // The starting alpha and position stay as captured, so the button moves from wherever it is
    // now.
    t->toAlpha = 1.0f;
    t->toRectAlign.left = 70.0f;
    t->tag = 0;
  }
}

void ZMSlideCardPageOut(CZMPageHandler* handler, const char* pageName, s32 tag) {
  if (CMAVOGUITransition* t = handler->SlideObject(pageName)) {
    t->duration = 0.1f;
    t->tag = tag;
  }
}

CMAVOKel* ZMFirstInstance(u32 classId) {
  // Null is returned for an unregistered class as well as for one without instances.
  if (classId == 0) return nullptr;
  CMAVOKelInstanceIterator instances(classId, 1);
  return instances.Next();
}

// Becomes true after a complete load or save. Until then, Start asks before it writes over a save
// found on the card.
bool ZMSaveKnown() { return s_saveKnown; }
void ZMSetSaveKnown(bool known) { s_saveKnown = known; }

// ---- The page ----------------------------------------------------------------

MAVO_DEFINE_CREATE(CZMPageAutoSaveLoad)

void CZMPageAutoSaveLoad::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

void CZMPageAutoSaveLoad::InstallHooks() {
  ZMAutoSaveLoadHooks& hooks = ZMGetAutoSaveLoadHooks();
  // Each hook looks the page up when it is called and keeps no pointer, so the hooks stay valid
  // when the page is destroyed and created again.
  hooks.exists = [] { return AutoPage() != nullptr; };
  hooks.setSaveSilently = [] {
    if (CZMPageAutoSaveLoad* page = AutoPage()) page->saveSilently = 1;
  };
  hooks.start = [] {
    CZMPageAutoSaveLoad* page = AutoPage();
    if (page == nullptr) return;
    // The silent request must be made before start is called. It is copied because a failure
    // clears saveSilently, while runToSave still makes a retry save.
    page->runToSave = page->saveSilently;
    page->Start();
  };
  hooks.finished = [] {
    const CZMPageAutoSaveLoad* page = AutoPage();
    // Without a page the run counts as finished, so a caller waiting on this hook doesn't wait
    // forever.
    return page == nullptr || page->finished != 0;
  };
  hooks.isSaveOnCard = [] { return CZMPageSave::IsSaveOnCard() != 0; };
}

CZMPageAutoSaveLoad::CZMPageAutoSaveLoad(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPageHandler(parent, registration), saveName(kZMSaveName) {
  // Enables the stage in which PostStage2 runs; the card steps depend on it.
  SetEnableStage(MAVO_POSTSTAGE2);
}

void CZMPageAutoSaveLoad::Ask(s32 newState, const char* title, const char* message, const char* yes, const char* no,
                              const char* other) {
  state = newState;
  infoBoxOpen = 0;
  // A question waits for the player: no write runs meanwhile.
  StorageCardBusy = 0;
  // The buttons have the ids yesId, yesId + 1 and yesId + 2, in the order of the labels, and
  // OnEvent recognises answers by them.
  yesId = OpenMessageBox(title, message, yes, no, this, 0, 0, other);
}

void CZMPageAutoSaveLoad::Inform(s32 newState, const char* title, const char* message) {
  state = newState;
  // The delay holds the card step back while the box is already open. With infoBoxOpen set,
  // OnEvent ignores clicks and swallows back, so the step can't be interrupted from the pad.
  delay = kZMCardDelay;
  infoBoxOpen = 1;
  yesId = OpenMessageBox(title, message, "", "", this, 0, 0, "");
}

void CZMPageAutoSaveLoad::BeginSaving(const char* title, const char* message) {
  // Raised before the wait begins, so the delay is covered as well as the write. Ask or EndRun
  // lowers it again.
  StorageCardBusy = 1;
  Inform(kSaving, title, message);
}

void CZMPageAutoSaveLoad::EndRun() {
  finished = 1;
  StorageCardBusy = 0;
  // A run begun to save that wrote nothing leaves the changes unsaved, so a
  // later automatic save still writes them.
  if (runToSave != 0) {
    if (CZMGameStatus* status = CZMGameStatus::Get()) status->unsavedChanges = 1;
    runToSave = 0;
  }
}

void CZMPageAutoSaveLoad::Start() {
  finished = 0;
  StorageCardBusy = 0;
  // A run begun to save saves again at a retry, though its failure ended
  // the silence; and a run never loads over changes not yet saved: the
  // card's save is older than what the player has.
  const CZMGameStatus* game = CZMGameStatus::Get();
  const bool saving = saveSilently != 0 || runToSave != 0 || (game != nullptr && game->unsavedChanges != 0);
  u32 card = ZMCardPoll();
  if (ZMCardUsable(card)) {
    const u32 status = ZMCardFindSave(saveName.c_str());
    // The search accesses the card and may reveal a new state, so the card is polled again. The
    // tests further down use this newer state.
    card = ZMCardPoll();
    if (saving) {
      // A save never read in this run may be another player's progress.
      if (status == MAVO_STORAGE_OK && !ZMSaveKnown()) {
        Ask(kAskOverwrite, "titlem10", "messagem10", "Yes", "No");
        return;
      }
      // A save that is intact, absent or damaged may be written. Any other status falls through to
      // the questions below, with the card unchanged.
      if (status == MAVO_STORAGE_OK || status == MAVO_STORAGE_NOT_FOUND || SaveDamaged(status)) {
        BeginSaving("titlem8", "messagem8");
        return;
      }
    } else if (status == MAVO_STORAGE_NOT_FOUND) {
      CAMAVOStorageDevice* device = ZMCardDevice();
      // Room matters just where no save exists yet; a card too full for one gets a different
      // question from the offer to create it.
      if (device != nullptr && device->LacksSpaceFor(kZMSaveRoom)) {
        Ask(kNoRoom, "titlem1", "messagem1", "No", "Yes");
        saveSilently = 0;
      } else {
        Ask(kAskCreate, "titlem12", "messagem12", "Yes", "No");
      }
      return;
    } else if (status == MAVO_STORAGE_OK) {
      Inform(kLoading, "titlem32", "messagem32");
      return;
    } else if (SaveDamaged(status)) {
      Ask(kCorrupt, "title_DEVICE_FILE_CORRUPT", "DEVICE_FILE_CORRUPT", "", "Okay");
      return;
    }
    // Any other failure: the card's own question, or the failed one while
    // the card is still usable. Nothing is deleted.
    if (ZMCardUsable(card)) {
      if (saving) {
        saveSilently = 0;
        Ask(kFailed, "titlem7", "messagem7", "No", "Yes");
      } else {
        Ask(kFailed, "titlem31", "messagem31", "Retry", "Continue");
      }
      return;
    }
  }
  // Reached when the card was unusable at the first poll or became so during the search.
  switch (card) {
    case MAVO_DEVICE_UNFORMATTED:
      Ask(kUnusable, "titlem3", "messagem3", "Yes", "No");
      // From here on a successful save shows its closing box. If runToSave is set, a retry still
      // saves.
      saveSilently = 0;
      break;
    case MAVO_DEVICE_WRONG_DEVICE:
      Ask(kCardError, "title_DEVICE_WRONG_DEVICE", "DEVICE_WRONG_DEVICE", "No", "Yes");
      break;
    case MAVO_DEVICE_ENCODING:
      Ask(kUnusable, "title_DEVICE_WRONG_ENCODING", "DEVICE_WRONG_ENCODING", "Retry", "Continue", "Format");
      break;
    case MAVO_DEVICE_DAMAGED:
      Ask(kUnusable, "title_DEVICE_CARD_BROKEN", "DEVICE_CARD_BROKEN", "Retry", "Continue", "Format");
      break;
    case MAVO_DEVICE_IO_ERROR:
      Ask(kCardError, "title_DEVICE_CARD_IOERROR", "DEVICE_CARD_IOERROR", "No", "Yes");
      break;
    default:
      Ask(kNoCard, "titlem4", "messagem42", "No", "Yes");
      saveSilently = 0;
      break;
  }
}

int CZMPageAutoSaveLoad::OnEvent(CAMAVOEvent* event) {
  const bool gui = event != nullptr && event->typeId == CMAVOGUIEvent::GetType();
  // The cast is made for any event, so e may be used just where gui is true.
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  // This page has no menu page: a back is not the base handler's page
  // change, which would take the pad from the screen under the box.
  if (!gui || e->code != MAVO_GUI_BACK) CZMPageHandler::OnEvent(event);
  // Set again after the base handler, so the stage that runs the card steps is enabled whatever
  // that handler did.
  SetEnableStage(MAVO_POSTSTAGE2);
  // Once a run has finished, later clicks and backs have no effect until the next Start.
  if (!gui || finished != 0) return 0;
  if (e->code == MAVO_GUI_BACK) {
    // A back during a card step is taken but changes nothing. During a question it ends the run,
    // just as the second button usually does.
    if (infoBoxOpen != 0) return 1;
    EndRun();
    CloseMessageBox();
    return 1;
  }
  if (e->code != MAVO_GUI_CLICK || infoBoxOpen != 0 || e->item == nullptr) return 0;
  const s32 id = e->item->id;
  // Clicks on anything but the three buttons of the current box are left to others.
  if (id != yesId && id != yesId + 1 && id != yesId + 2) return 0;
  ZMCardPoll();
  CloseMessageBox();
  if (id == yesId) {
    OSReport("yes\n");
    switch (state) {
      case kAskCreate:
        BeginSaving("titlem9", "messagem9");
        break;
      case kAskOverwrite:
        BeginSaving("titlem8", "messagem8");
        break;
      // The position of the button decides, not its label. The boxes for no card, no room and card
      // error put "No" first, so this branch tries again, while "Yes" in the second place ends the
      // run.
      case kNoCard:
      case kUnusable:
      case kFailed:
      case kNoRoom:
      case kCardError:
        Start();
        break;
      default:
        break;
    }
  } else if (id == yesId + 1) {
    OSReport("no\n");
    // The "Okay" of the damaged-save box sits in the second place, so it arrives here and not in
    // the first branch.
    if (state == kCorrupt) {
      OSReport("Deleting\n");
      ZMCardDeleteSave();
      // With the damaged save deleted, this makes Start write a new one at once instead of asking
      // whether to create it.
      saveSilently = 1;
      Start();
    } else {
      EndRun();
    }
  } else {
    OSReport("other\n");
    // Just boxes with a "Format" label offer a third button. The formatting itself waits for
    // PostStage2, so its box is open first.
    StorageCardBusy = 1;
    Inform(kFormatting, "titlem44", "messagem44");
  }
  return 1;
}

int CZMPageAutoSaveLoad::PostStage2(u32) {
  // A delay of 2 lets two calls pass, and the step runs in the third.
  if (delay != 0) {
    --delay;
    return 0;
  }
  // A step runs on every call while its state lasts, so each step has to leave its state or set a
  // new delay.
  switch (state) {
    case kFormatting:
      StepFormat();
      break;
    case kLoading:
      StepLoad();
      break;
    case kSaving:
      StepSave();
      break;
    default:
      break;
  }
  return 0;
}

void CZMPageAutoSaveLoad::StepFormat() {
  const u32 card = ZMCardPoll();
  // The card may have been changed during the delay, so just one that still needs formatting is
  // formatted. A ready card goes straight to the save, and any other state returns to Start.
  if (card == MAVO_DEVICE_UNFORMATTED || card == MAVO_DEVICE_ENCODING || card == MAVO_DEVICE_DAMAGED) {
    ZMCardFormat();
  } else if (card != MAVO_DEVICE_READY) {
    Start();
    return;
  }
  // The result of the formatting isn't tested here; StepSave polls the card and goes back to Start
  // if it is still unusable.
  BeginSaving("titlem9", "messagem9");
}

void CZMPageAutoSaveLoad::StepLoad() {
  // The card may have been pulled during the delay; Start then picks the question that fits its
  // new state.
  if (!ZMCardUsable(ZMCardPoll())) {
    Start();
    return;
  }
  u32 status = ZMCardFindSave(saveName.c_str());
  if (status == MAVO_STORAGE_OK) status = ZMCardReadSave();
  if (status == MAVO_STORAGE_OK) {
    // Just a complete load counts, because from now on saves replace this file without asking.
    ZMSetSaveKnown(true);
    Ask(kDone, "titlem33", "messagem33", "", "Continue");
  } else if (SaveDamaged(status)) {
    Ask(kCorrupt, "title_DEVICE_FILE_CORRUPT", "DEVICE_FILE_CORRUPT", "", "Okay");
  } else if (!ZMCardUsable(ZMCardPoll())) {
    Start();
  } else {
    Ask(kFailed, "titlem31", "messagem31", "Retry", "Continue");
  }
}

void CZMPageAutoSaveLoad::StepSave() {
  if (!ZMCardUsable(ZMCardPoll())) {
    Start();
    return;
  }
  // Can't be null here, because ZMCardPoll reports no card when there is no device, and the test
  // above has already returned.
  CAMAVOStorageDevice* device = ZMCardDevice();
  const u32 found = ZMCardFindSave(saveName.c_str());
  // Starts as a failure, so skipping the write below leads to the failed question and not to
  // success.
  u32 status = MAVO_STORAGE_WRITE_FAILED;
  if (found == MAVO_STORAGE_NOT_FOUND) {
    // Just a new save needs the room check; an existing one goes directly to the write.
    if (device->LacksSpaceFor(kZMSaveRoom)) {
      saveSilently = 0;
      Ask(kFailed, "titlem1", "messagem1", "No", "Yes");
      return;
    }
    device->SetComment(saveName.c_str());
    device->Scan();
  }
  // A save the list could not be read for is never written over.
  if (found == MAVO_STORAGE_OK || found == MAVO_STORAGE_NOT_FOUND || SaveDamaged(found)) {
    device->FindSave(saveName.c_str());
    status = ZMCardWriteSave(nullptr, 0);
  }
  if (status == MAVO_STORAGE_OK) {
    // Cleared after the write has succeeded, so a failed one leaves the changes marked as unsaved.
    if (CZMGameStatus* game = CZMGameStatus::Get()) game->unsavedChanges = 0;
    // Must come before EndRun, which would otherwise mark the saved changes as unsaved again.
    runToSave = 0;
    ZMSetSaveKnown(true);
    // The silent path opens no question that would set a state. Left at kSaving, PostStage2 would
    // write the save again on every call.
    state = kDone;
    if (saveSilently != 0) {
      saveSilently = 0;
      CloseMessageBox();
      EndRun();
    } else {
      Ask(kDone, "titlem11", "messagem11", "", "Continue");
    }
    return;
  }
  // A failure has to be shown, so the silence ends. runToSave is kept, and the retry in OnEvent
  // saves again instead of loading.
  saveSilently = 0;
  if (status == MAVO_STORAGE_NO_SPACE) {
    Ask(kNoRoom, "titlem1", "messagem1", "No", "Yes");
  } else {
    Ask(kFailed, "titlem7", "messagem7", "No", "Yes");
  }
}
