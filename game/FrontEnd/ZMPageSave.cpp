/*
 * Runs a save to the card as a state machine with a message box for each question. OnEvent starts
 * a run through StartRun when the page is shown or a request is pending, and turns clicks in the
 * box into the next step. PostStage2 waits out a delay, collects the typed name and then does the
 * format or the write. OpenBox sets a run's state, its box and the busy flag together. StartRun is
 * also the way back when the card turns out unusable halfway, and `finished` tells a polling
 * caller that the run is over.
 */
#include "game/FrontEnd/ZMPageSave.h"

#include <iterator>

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Storage/CAMAVOStorageDevice.h"
#include "engine/Storage/CAMAVOStorageDeviceManager.h"
#include "engine/Storage/CMAVOStorageDeviceConsole.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMPageAutoSaveLoad.h"
#include "game/LoadSave/CMAVONameEntry.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/TrackEditorGUI/MAVOPieceEditor.h"
#include "game/core/ZMGameStatus.h"
#include "platform/os/os.h"

namespace {

constexpr const char* kPageSavePageName = "save_page_main";

CMAVONameEntry* NameEntry() { return static_cast<CMAVONameEntry*>(ZMFirstInstance(CMAVONameEntry::ms_classId)); }

}  // namespace

MAVO_DEFINE_CREATE(CZMPageSave)

void CZMPageSave::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

CZMPageSave::CZMPageSave(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPageHandler(parent, registration), saveName(kNoName) {
  SetEnableStage(MAVO_POSTSTAGE2);
  m_object = CreateReference(nullptr);
}

// A save that is found but cannot be read counts as absent here, since only the OK status gives 1.
int CZMPageSave::IsSaveOnCard() {
  if (!ZMCardUsable(ZMCardPoll())) return 0;
  return ZMCardFindSave(kZMSaveName) == MAVO_STORAGE_OK ? 1 : 0;
}

// Nothing is written here. The call only records the request and resets the last result, and
// clearing `finished` at once keeps the caller's poll from taking the previous run's end for this
// one.
void CZMPageSave::RequestSave(CMAVOKel* object) {
  finished = 0;
  lastSaveName = CMAVOString("");
  lastSaveStatus = -1;
  runRequested = 1;
  MAVOGUISetLink(m_object, object);
  // The link empties itself when the object is deleted, so this flag is what lets ObjectGone tell
  // a lost object from a run that never had one.
  objectGiven = object != nullptr ? 1 : 0;
  if (object != nullptr) askName = 1;
}

CMAVOKel* CZMPageSave::ObjectToSave() const { return m_object != nullptr ? m_object->GetTarget() : nullptr; }

void CZMPageSave::ForgetObject() {
  MAVOGUISetLink(m_object, nullptr);
  objectGiven = 0;
}

bool CZMPageSave::EditorRuns() const { return ZMFirstInstance(CMAVOPieceEditor::ms_classId) != nullptr; }

void CZMPageSave::SlideIn() { ZMSlideCardPageIn(this); }

void CZMPageSave::SlideOut(s32 tag) { ZMSlideCardPageOut(this, kPageSavePageName, tag); }

void CZMPageSave::OpenBox(s32 newState, u32 cardState) {
  static constexpr ZMCardBox kBoxes[] = {
      {kNoCard, "titlem4", "messagem42", "No", "Yes", ""},     {kOverwrite, "titlem10", "messagem10", "Yes", "No", ""},
      {kUnformatted, "titlem3", "messagem3", "Yes", "No", ""}, {kSaving, "titlem8", "messagem8", "", "", ""},
      {kCreate, "titlem12", "messagem12", "Yes", "No", ""},    {kFailed, "titlem7", "messagem7", "No", "Yes", ""},
      {kNoRoom, "titlem1", "messagem1", "No", "Yes", ""},      {kSaved, "titlem11", "messagem11", "", "Continue", ""},
  };
  // A track's save (the editor's object) says what it saves: the game's
  // save is not the one looked for, created or written.
  static constexpr ZMCardBox kTrackBoxes[] = {
      {kOverwrite, "titlem10t", "messagem10t", "Yes", "No", ""},
      {kCreate, "titlem12t", "messagem12t", "Yes", "No", ""},
      {kFailed, "titlem7t", "messagem7t", "No", "Yes", ""},
      {kSaved, "titlem11t", "messagem11t", "", "Continue", ""},
  };
  const bool track = ObjectToSave() != nullptr;
  const ZMCardBox* table = kBoxes;
  u32 count = std::size(kBoxes);
  // The track table replaces the general one only for states it lists. A track run that reaches
  // kNoRoom, for instance, still uses the general entry.
  if (track) {
    for (const ZMCardBox& box : kTrackBoxes) {
      if (box.state == newState) {
        table = kTrackBoxes;
        count = std::size(kTrackBoxes);
      }
    }
  }
  state = newState;
  // Formatting and saving show a box without a question. While this flag is set OnEvent ignores
  // clicks and the back button, and PostStage2 starts the work only after the delay has run out.
  infoBoxOpen = newState == kFormatting || newState == kSaving ? 1 : 0;
  if (infoBoxOpen != 0) delay = kZMCardDelay;
  // A save or a format about to start holds the reset button; a question
  // waits for the player with no write running.
  StorageCardBusy = infoBoxOpen;
  yesId = ZMOpenCardBox(table, count, newState, cardState, this);
}

void CZMPageSave::BeginSaving() { OpenBox(kSaving); }

// Setting the state to 0 keeps PostStage2 from stepping a format or a write, and blanking the name
// keeps it from being reused by the next track.
void CZMPageSave::CancelRun() {
  saveName = CMAVOString(kNoName);
  runRequested = 0;
  finished = 1;
  state = 0;
  StorageCardBusy = 0;
  ForgetObject();
}

void CZMPageSave::Leave() {
  saveName = CMAVOString(kNoName);
  ForgetObject();
  StorageCardBusy = 0;
  // A run the editor requested with the page not up ends here.
  if (shown == 0 || !ZMLeaveCardPage(kPageSavePageName)) finished = 1;
}

void CZMPageSave::StartRun() {
  if (CMAVOGUIRoot* root = GetGUIRoot()) root->inputEnabled = 1;
  finished = 0;
  // This has to come before the object is looked at below: a deleted object reads as null, and the
  // run would go on as a save of the game status.
  if (ObjectGone()) {
    CancelRun();
    return;
  }
  if (askName != 0) {
    // Cleared before the entry opens, because StartRun runs again at each GUI event while the name
    // is awaited and would otherwise open it every time.
    askName = 0;
    CMAVONameEntry* entry = NameEntry();
    // Without a name entry no name would ever come.
    if (entry == nullptr) {
      CancelRun();
      return;
    }
    entry->Open();
  }
  // PostStage2 puts the typed name into saveName, so a name that still equals kNoName means the
  // player has not finished typing.
  const bool blank = saveName == CMAVOString(kNoName);
  if (ObjectToSave() != nullptr) {
    if (blank) {
      // Again at the next event, until the name entry has given a name.
      runRequested = 1;
      return;
    }
  } else {
    // The game status goes under one fixed name, whatever name an earlier run left behind.
    saveName = CMAVOString(kZMSaveName);
  }
  // From here the run waits for an answer, so later GUI events must reach the click handling
  // instead of starting the run over.
  runRequested = 0;
  const u32 card = ZMCardPoll();
  if (ZMCardUsable(card)) {
    if (CAMAVOStorageDeviceManager* manager = ZMCardManager()) manager->ClearStatus();
    const u32 status = ZMCardFindSave(saveName.c_str());
    const CAMAVOStorageDevice* device = ZMCardDevice();
    if (status == MAVO_STORAGE_NOT_FOUND) {
      OpenBox(kCreate);
    } else if (status == MAVO_STORAGE_OK) {
      OpenBox(kOverwrite);
    } else if (status == MAVO_STORAGE_READ_FAILED && device->GetState() == MAVO_DEVICE_SAVE_DAMAGED) {
      OpenBox(kCorrupt);
    } else if (ZMCardUsable(ZMCardPoll())) {
      // The list could not be read: nothing is known of the save.
      OpenBox(kFailed);
    } else {
      OpenBox(ZMCardTroubleState(device->GetState(), kNoCard, kUnformatted), device->GetState());
    }
    return;
  }
  OpenBox(ZMCardTroubleState(card, kNoCard, kUnformatted), card);
}

int CZMPageSave::OnEvent(CAMAVOEvent* event) {
  SetEnableStage(MAVO_POSTSTAGE2);
  const bool gui = event != nullptr && event->typeId == CMAVOGUIEvent::GetType();
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  if (gui && e->code == MAVO_GUI_BACK) {
    // Back is swallowed while a format or a write is pending, before the base handler can see it.
    if (infoBoxOpen != 0) return 1;
    saveName = CMAVOString(kNoName);
    ForgetObject();
    finished = 1;
    runRequested = 0;
    StorageCardBusy = 0;
    CloseMessageBox();
    CZMPageHandler::OnEvent(event);
    return 1;
  }
  CZMPageHandler::OnEvent(event);
  if (!gui) return 0;
  if (e->code == MAVO_GUI_PAGE_HIDDEN) CloseMessageBox();
  // With a request pending, a GUI event of whatever code starts the run, so the page need not be
  // on screen.
  if (e->code == MAVO_GUI_PAGE_SHOWN || runRequested != 0) {
    StartRun();
    return 0;
  }
  if (finished != 0) return 0;
  if (e->code != MAVO_GUI_CLICK || infoBoxOpen != 0 || e->item == nullptr) return 0;
  const s32 id = e->item->id;
  // The box's buttons have consecutive ids: if yesId is 40, then 40, 41 and 42 are accepted. What
  // each one does depends on the state, which closing the box leaves as it was.
  if (id != yesId && id != yesId + 1 && id != yesId + 2) return 0;
  ZMCardPoll();
  CloseMessageBox();
  if (id == yesId) {
    switch (state) {
      case kOverwrite:
      case kCreate:
        BeginSaving();
        break;
      case kUnformatted:
        OpenBox(kFormatting);
        break;
      case kNoCard:
      case kFailed:
      case kNoRoom:
      case kIOError:
      case kWrongDevice:
      case kUnusable:
        // A retry does not start at once. It renews the request, and the next GUI event goes
        // through StartRun and polls the card afresh.
        state = 0;
        runRequested = 1;
        if (EditorRuns()) finished = 1;
        break;
      default:
        break;
    }
  } else if (id == yesId + 1) {
    // For a corrupt save the second button deletes it and writes a new one; in the other states it
    // leaves.
    if (state == kCorrupt) {
      OSReport("Deleting\n");
      ZMCardDeleteSave();
      BeginSaving();
    } else {
      if (EditorRuns()) finished = 1;
      Leave();
    }
  } else if (state == kUnusable) {
    OpenBox(kFormatting);
  }
  return 1;
}

int CZMPageSave::PostStage2(u32) {
  if (delay != 0) {
    --delay;
    return 0;
  }
  // The name entry is read only while a run is pending or open. Its cancelled flag is cleared as
  // it is read, so one cancellation ends one run.
  if (runRequested != 0 || finished == 0) {
    if (CMAVONameEntry* entry = NameEntry()) {
      const bool cancelled = entry->cancelled != 0;
      entry->cancelled = 0;
      if (cancelled) {
        CancelRun();
        return 0;
      }
      if (entry->done != 0) entry->TryTakeName(&saveName);
    }
  }
  if (state == kFormatting) {
    StepFormat();
  } else if (state == kSaving) {
    StepSave();
  }
  return 0;
}

// A card that is already formatted goes straight on to saving, and one that is missing or of
// another kind goes back to StartRun. The format's result is not read here; StepSave polls the
// card again before writing.
void CZMPageSave::StepFormat() {
  const u32 card = ZMCardPoll();
  if (card == MAVO_DEVICE_UNFORMATTED || card == MAVO_DEVICE_ENCODING || card == MAVO_DEVICE_DAMAGED) {
    ZMCardFormat();
  } else if (card != MAVO_DEVICE_READY) {
    StartRun();
    return;
  }
  BeginSaving();
}

void CZMPageSave::StepSave() {
  // Checked again because the object may have been deleted during the delay; with a null object
  // the write below would store the game status under the track's name.
  if (ObjectGone()) {
    CloseMessageBox();
    CancelRun();
    return;
  }
  if (!ZMCardUsable(ZMCardPoll())) {
    StartRun();
    return;
  }
  CAMAVOStorageDevice* device = ZMCardDevice();
  const u32 found = ZMCardFindSave(saveName.c_str());
  // This status stands when the search ends in some other error: nothing is written and the run
  // ends with the failure box.
  u32 status = MAVO_STORAGE_WRITE_FAILED;
  bool write =
      found == MAVO_STORAGE_OK || (found == MAVO_STORAGE_READ_FAILED && device->GetState() == MAVO_DEVICE_SAVE_DAMAGED);
  if (found == MAVO_STORAGE_NOT_FOUND) {
    // Free space is checked only for a new save; an existing or damaged one is written over.
    if (device->LacksSpaceFor(kZMSaveRoom)) {
      status = MAVO_STORAGE_NO_SPACE;
    } else {
      device->SetComment(saveName.c_str());
      device->Scan();
      write = true;
    }
  }
  CMAVOKel* object = ObjectToSave();
  if (write) {
    device->FindSave(saveName.c_str());
    status = object != nullptr ? ZMCardWriteSave(object, 1) : ZMCardWriteSave(nullptr, 0);
  }
  StorageCardBusy = 0;
  lastSaveName = saveName;
  lastSaveStatus = static_cast<s32>(status);
  if (status == MAVO_STORAGE_OK) {
    // Only a written game status saves the player's changes.
    if (object == nullptr) {
      if (CZMGameStatus* game = CZMGameStatus::Get()) game->unsavedChanges = 0;
      ZMSetSaveKnown(true);
    }
    OpenBox(kSaved);
  } else if (status == MAVO_STORAGE_NO_SPACE) {
    OpenBox(kNoRoom);
  } else {
    OpenBox(kFailed);
  }
}
