/*
 * Runs the dialogue between the player and the memory card as a small state machine. StartRun
 * examines the card and opens the box that fits, OnEvent turns the answer into the next state, and
 * PostStage2 does the formatting or loading after a short delay. Boxes are opened through OpenBox,
 * which keeps state, yesId, infoBoxOpen and delay in step. A run ends by setting finished before
 * Leave sends the page back.
 */
#include "game/FrontEnd/ZMPageLoad.h"

#include <iterator>

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Storage/CAMAVOStorageDevice.h"
#include "engine/Storage/CAMAVOStorageDeviceManager.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMPageAutoSaveLoad.h"
#include "game/LoadSave/CMAVONameEntry.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/core/ZMGameStatus.h"
#include "platform/os/os.h"

namespace {

constexpr const char* kPageName = "load_page_main";

}  // namespace

MAVO_DEFINE_CREATE(CZMPageLoad)

void CZMPageLoad::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

CZMPageLoad::CZMPageLoad(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPageHandler(parent, registration), saveName(kZMSaveName) {
  SetEnableStage(MAVO_POSTSTAGE2);
}

void CZMPageLoad::SlideIn() { ZMSlideCardPageIn(this); }

void CZMPageLoad::SlideOut(s32 tag) { ZMSlideCardPageOut(this, kPageName, tag); }

void CZMPageLoad::OpenBox(s32 newState, u32 cardState) {
  // The first label goes with yesId and the second with yesId + 1. In the kNoCard box the first
  // label is No, so that answer asks for a new run and Yes leaves.
  static constexpr ZMCardBox kBoxes[] = {
      {kNoCard, "titlem47", "messagem47", "No", "Yes", ""},
      {kEmpty, "titlem27", "messagem27", "Retry", "Exit", ""},
      {kFound, "titlem46", "messagem46", "Yes", "No", ""},
      {kUnformatted, "titlem28", "messagem28", "Retry", "Exit", ""},
      {kLoading, "titlem32", "messagem32", "", "", ""},
      {kFailed, "titlem31", "messagem31", "Retry", "Continue", ""},
      {kLoaded, "titlem33", "messagem33", "", "Continue", ""},
  };
  state = newState;
  // These two boxes announce work and take no answer: while the flag is 1, OnEvent drops clicks
  // and keeps back from the base handler, so the page cannot slide out midway.
  infoBoxOpen = newState == kFormatting || newState == kLoading ? 1 : 0;
  // PostStage2 counts this down before it works: a delay of 2 skips two calls and acts on the
  // third, which gives the box time to appear.
  if (infoBoxOpen != 0) delay = kZMCardDelay;
  yesId = ZMOpenCardBox(kBoxes, std::size(kBoxes), newState, cardState, this);
}

void CZMPageLoad::StartRun() {
  finished = 0;
  if (CMAVOGUIRoot* root = GetGUIRoot()) root->inputEnabled = 1;
  runRequested = 0;
  if (CAMAVOStorageDeviceManager* manager = ZMCardManager()) manager->ClearStatus();
  const u32 card = ZMCardPoll();
  if (!ZMCardUsable(card)) {
    OpenBox(ZMCardTroubleState(card, kNoCard, kUnformatted), card);
    return;
  }
  const u32 status = ZMCardFindSave(saveName.c_str());
  const CAMAVOStorageDevice* device = ZMCardDevice();
  if (status == MAVO_STORAGE_NOT_FOUND) {
    OpenBox(kEmpty);
  } else if (status == MAVO_STORAGE_OK) {
    OpenBox(kFound);
  } else if (status == MAVO_STORAGE_READ_FAILED && device->GetState() == MAVO_DEVICE_SAVE_DAMAGED) {
    OpenBox(kCorrupt);
  } else if (!ZMCardUsable(ZMCardPoll())) {
    // The card was usable at the first poll, so it changed during the search; the box follows its
    // present state.
    OpenBox(ZMCardTroubleState(device->GetState(), kNoCard, kUnformatted), device->GetState());
  } else {
    // The list could not be read: nothing is known of the save.
    OpenBox(kFailed);
  }
}

void CZMPageLoad::Leave() { ZMLeaveCardPage(kPageName); }

int CZMPageLoad::OnEvent(CAMAVOEvent* event) {
  const bool gui = event != nullptr && event->typeId == CMAVOGUIEvent::GetType();
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  const bool back = gui && e->code == MAVO_GUI_BACK;
  if (!(back && infoBoxOpen != 0)) CZMPageHandler::OnEvent(event);
  // The base handler changes the stage mask when the page is shown or hidden, so the mask is set
  // again after that call to keep PostStage2 running.
  SetEnableStage(MAVO_POSTSTAGE2);
  if (!gui) return 0;
  if (back) {
    if (infoBoxOpen == 0) {
      finished = 1;
      runRequested = 0;
      CloseMessageBox();
    }
    return 1;
  }
  if (e->code == MAVO_GUI_PAGE_HIDDEN) CloseMessageBox();
  // Retry only sets runRequested; the next GUI event other than back starts the run.
  if (e->code == MAVO_GUI_PAGE_SHOWN || runRequested != 0) {
    StartRun();
    return 0;
  }
  if (e->code != MAVO_GUI_CLICK || infoBoxOpen != 0 || finished != 0 || e->item == nullptr) return 0;
  const s32 id = e->item->id;
  if (id != yesId && id != yesId + 1 && id != yesId + 2) return 0;
  ZMCardPoll();
  // The answered box must close before OpenBox opens the next one, or the new box would be closed
  // instead.
  CloseMessageBox();
  if (id == yesId) {
    switch (state) {
      case kFound:
        OpenBox(kLoading);
        break;
      case kUnformatted:
        OpenBox(kFormatting);
        break;
      case kNoCard:
      case kEmpty:
      case kFailed:
      case kIOError:
      case kWrongDevice:
      case kUnusable:
        state = 0;
        runRequested = 1;
        break;
      default:
        break;
    }
  } else if (id == yesId + 1) {
    if (state == kCorrupt) {
      OSReport("Deleting\n");
      ZMCardDeleteSave();
    }
    finished = 1;
    Leave();
  } else if (state == kUnusable) {
    OpenBox(kFormatting);
  }
  return 0;
}

int CZMPageLoad::PostStage2(u32) {
  if (delay != 0) {
    --delay;
    return 0;
  }
  if (finished == 0 || runRequested != 0) {
    auto* entry = static_cast<CMAVONameEntry*>(ZMFirstInstance(CMAVONameEntry::ms_classId));
    if (entry != nullptr && entry->done != 0) entry->TryTakeName(&saveName);
  }
  if (state == kFormatting) {
    const u32 card = ZMCardPoll();
    if (card == MAVO_DEVICE_UNFORMATTED || card == MAVO_DEVICE_ENCODING || card == MAVO_DEVICE_DAMAGED) {
      ZMCardFormat();
      // A formatted card holds no save: the run ends.
      state = 0;
      finished = 1;
      // Must be 0 before Leave, or OnEvent would swallow the back event that Leave sends.
      infoBoxOpen = 0;
      Leave();
    } else {
      // The card changed while the box was up: the question of its state.
      StartRun();
    }
  } else if (state == kLoading) {
    StepLoad();
  }
  return 0;
}

void CZMPageLoad::StepLoad() {
  if (!ZMCardUsable(ZMCardPoll())) {
    StartRun();
    return;
  }
  u32 status = ZMCardFindSave(saveName.c_str());
  if (status == MAVO_STORAGE_OK) status = ZMCardReadSave();
  const CAMAVOStorageDevice* device = ZMCardDevice();
  if (status == MAVO_STORAGE_OK) {
    // Fetched after the read because loading replaces the game status; what is in memory now
    // matches the save, so nothing counts as unsaved.
    if (CZMGameStatus* game = CZMGameStatus::Get()) game->unsavedChanges = 0;
    ZMSetSaveKnown(true);
    OpenBox(kLoaded);
  } else if (status == MAVO_STORAGE_READ_FAILED && device->GetState() == MAVO_DEVICE_SAVE_DAMAGED) {
    OpenBox(kCorrupt);
  } else if (!ZMCardUsable(ZMCardPoll())) {
    OpenBox(ZMCardTroubleState(device->GetState(), kNoCard, kUnformatted), device->GetState());
  } else {
    OpenBox(kFailed);
  }
}
