#include "game/LoadSave/ZMSave.h"

#include <iterator>

#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/Storage/CAMAVOStorageDevice.h"
#include "engine/Storage/CAMAVOStorageDeviceManager.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMPageAutoSaveLoad.h"
#include "game/LoadSave/CMAVONameEntry.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/core/ZMGameStatus.h"

namespace {

constexpr MAVOScriptKeyword kSaveKeywords[] = {{"PolyName", ZMSave::ScriptPolyName}};
MAVOKelScriptMethod s_saveMethods[std::size(kSaveKeywords) + 1] = {};

constexpr s32 kSaveAgain = ZMSave::kAskAgain;
// The questions of both pages' states.
constexpr ZMCardQuestion kSharedQuestions[] = {
    {ZMCardPageScript::kNoCard, "No memory card found. Please insert one.  Continue?", "Yes", "No", kSaveAgain},
    {ZMCardPageScript::kUnformatted, "Card unformated.  Format now?", "Yes", "No", ZMCardPageScript::kFormatting},
    {ZMCardPageScript::kFormatting, "Please wait - Formatting", "", "", ZMCardPageScript::kNotStarted},
};
constexpr ZMCardQuestion kSaveQuestions[] = {
    {ZMSave::kOverwrite, "Save game found.  Do you want to overwrite?", "Yes", "No", ZMSave::kSaving},
    {ZMSave::kSaving, "Please wait - Saving", "", "", ZMSave::kNotStarted},
    {ZMSave::kCreate, "Are you sure you want to save this game", "Yes", "No", ZMSave::kSaving},
    // One button, Continue, which leaves the page (not a "no" beside it
    // that would only close the box).
    {ZMSave::kSaved, "Saving complete.", "", "Continue", ZMSave::kNotStarted},
    {ZMSave::kFailed, "Saving failed.  Try again?", "Yes", "No", kSaveAgain},
    {ZMSave::kNoRoom, "Not enough space on the memory card.  Try again?", "Yes", "No", kSaveAgain},
};
// By finding: no card, unformatted, the save, no save, damaged (overwriting
// replaces a damaged save), unreadable.
constexpr ZMCardPageRules kSaveRules = {
    ZMSave::kPageName,
    kSaveQuestions,
    std::size(kSaveQuestions),
    {ZMSave::kNoCard, ZMSave::kUnformatted, ZMSave::kOverwrite, ZMSave::kCreate, ZMSave::kOverwrite, ZMSave::kNoCard}};

const ZMCardQuestion* FindQuestion(const ZMCardQuestion* table, u32 count, s32 state) {
  for (u32 i = 0; i < count; ++i) {
    if (table[i].state == state) return &table[i];
  }
  for (const ZMCardQuestion& shared : kSharedQuestions) {
    if (shared.state == state) return &shared;
  }
  return nullptr;
}

bool IsBlank(const char* text) {
  if (text == nullptr) return true;
  for (; *text != '\0'; ++text) {
    if (*text != ' ') return false;
  }
  return true;
}

}  // namespace

// ---- The steps both in-race card pages take -----------------------------------

s32 ZMAskCardQuestion(const ZMCardQuestion* table, u32 count, s32 state, CMAVOKel* owner) {
  const ZMCardQuestion* question = FindQuestion(table, count, state);
  if (question == nullptr) return 0;
  return OpenMessageBox("Warning", question->message, question->yes, question->no, owner, 0, 0, "");
}

ZMCardFinding ZMCheckCardFor(const char* saveName) {
  const u32 card = ZMCardPoll();
  if (ZMCardUsable(card)) {
    const u32 status = ZMCardFindSave(saveName);
    switch (status) {
      case MAVO_STORAGE_OK:
        return ZMCardFinding::kSave;
      case MAVO_STORAGE_NOT_FOUND:
        return ZMCardFinding::kNoSave;
      case MAVO_STORAGE_READ_FAILED:
        return ZMCardFinding::kDamaged;
      default:
        return ZMCardUsable(ZMCardPoll()) ? ZMCardFinding::kUnreadable : ZMCardFinding::kNoCard;
    }
  }
  if (card == MAVO_DEVICE_UNFORMATTED || card == MAVO_DEVICE_ENCODING || card == MAVO_DEVICE_DAMAGED) {
    return ZMCardFinding::kUnformatted;
  }
  return ZMCardFinding::kNoCard;
}

bool ZMItemOnPage(const CMAVOGUI* item, const char* pageName) {
  const CMAVOKel* page =
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(pageName), CMAVOGUIPage::ms_classId, 1);
  for (const CMAVOGUI* at = item; at != nullptr; at = at->GetGUIParent()) {
    if (at == page) return page != nullptr;
  }
  return false;
}

const char* ZMCardSaveName(const CMAVOString& name) { return IsBlank(name.c_str()) ? kZMSaveName : name.c_str(); }

void ZMCountCardPoll(s32* counter) {
  if (--*counter > 0) return;
  *counter = ZMSave::kPollFrames;
  if (CAMAVOStorageDeviceManager* manager = ZMCardManager()) manager->Refresh();
}

bool ZMFormatCardStep() {
  const u32 card = ZMCardPoll();
  if (card == MAVO_DEVICE_UNFORMATTED || card == MAVO_DEVICE_ENCODING || card == MAVO_DEVICE_DAMAGED) {
    ZMCardFormat();
    return true;
  }
  // A good card put in while the question was up is never formatted.
  return ZMCardUsable(card);
}

// ---- The dialogue both pages run ------------------------------------------------

ZMCardPageScript::ZMCardPageScript(CMAVOKelChildList* parent, CMAVOKelRegistration* registration,
                                   const ZMCardPageRules& rules, s32* pollCounter)
    : CMAVOKelScript(parent, registration), m_rules(rules), m_pollCounter(pollCounter) {
  SetEnableStage(MAVO_PRESTAGE1);
}

s32 ZMCardPageScript::AfterYes(s32 fromState) const {
  const ZMCardQuestion* question = FindQuestion(m_rules.questions, m_rules.questionCount, fromState);
  return question != nullptr ? question->afterYes : kNotStarted;
}

void ZMCardPageScript::Ask(s32 newState) {
  state = newState;
  yesId = ZMAskCardQuestion(m_rules.questions, m_rules.questionCount, newState, this);
}

void ZMCardPageScript::CheckCard() { Ask(StateFor(ZMCheckCardFor(CardName()))); }

void ZMCardPageScript::Stop() {
  name = CMAVOString(kNoName);
  idle = 1;
  yesId = 0;
}

int ZMCardPageScript::OnEvent(CAMAVOEvent* event) {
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
    if (state == kFormatting || state == kWorking) return 1;
    CloseMessageBox();
    Stop();
    // A back from the page goes on to its switch; one from the box (which
    // sits outside the page) is sent from the page.
    if (!ZMItemOnPage(e->item, m_rules.pageName)) ZMLeaveCardPage(m_rules.pageName);
    return 0;
  }
  if (e->code != MAVO_GUI_CLICK || e->item == nullptr || yesId == 0) return 1;
  const s32 id = e->item->id;
  if (id != yesId && id != yesId + 1) return 1;
  const bool yes = id == yesId;
  CloseMessageBox();
  yesId = 0;
  if (!yes) {
    Stop();
    ZMLeaveCardPage(m_rules.pageName);
    return 1;
  }
  // The final box's yes ("no") only closes it.
  const s32 next = AfterYes(state);
  if (next == kAskAgain) {
    CheckCard();
  } else if (next != kNotStarted) {
    Ask(next);
  }
  return 1;
}

int ZMCardPageScript::PreStage1(u32) {
  if (idle == 0) {
    ZMCountCardPoll(m_pollCounter);
    // A name typed for something else while the page is idle stays with
    // the name entry.
    auto* entry = static_cast<CMAVONameEntry*>(ZMFirstInstance(CMAVONameEntry::ms_classId));
    if (entry != nullptr && entry->done != 0) entry->TryTakeName(&name);
  }
  if (state == kFormatting) {
    if (ZMFormatCardStep()) {
      Ask(kWorking);
    } else {
      CheckCard();
    }
  } else if (state == kWorking) {
    Work();
  }
  return 0;
}

// ---- The save page ---------------------------------------------------------------

MAVO_DEFINE_CREATE(ZMSave)

void ZMSave::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_saveMethods);
}

void ZMSave::RegisterWords() { MAVORegisterScriptWords(s_saveMethods, kSaveKeywords); }

int ZMSave::ScriptPolyName(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  reader->ReadString(static_cast<ZMSave*>(reader->GetCurrentObject())->name);
  return 1;
}

ZMSave::ZMSave(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : ZMCardPageScript(parent, registration, kSaveRules, &ms_pollCounter) {
  name = CMAVOString(kNoName);
}

ZMSave::~ZMSave() = default;

void ZMSave::Work() {
  const char* cardName = CardName();
  const ZMCardFinding finding = ZMCheckCardFor(cardName);
  if (finding == ZMCardFinding::kUnreadable) {
    // The card is there but its saves could not be listed: nothing is
    // written over a save that may be on it.
    Ask(kFailed);
    return;
  }
  if (finding != ZMCardFinding::kSave && finding != ZMCardFinding::kNoSave && finding != ZMCardFinding::kDamaged) {
    Ask(StateFor(finding));
    return;
  }
  // The save name is the card's current one: the write replaces that save,
  // or creates it.
  const u32 status = ZMCardWriteSave(nullptr, 0);
  if (status == MAVO_STORAGE_OK) {
    if (CZMGameStatus* game = CZMGameStatus::Get()) game->unsavedChanges = 0;
    if (CMAVOString(cardName) == CMAVOString(kZMSaveName)) ZMSetSaveKnown(true);
    Ask(kSaved);
  } else if (status == MAVO_STORAGE_NO_SPACE) {
    Ask(kNoRoom);
  } else {
    Ask(kFailed);
  }
}
