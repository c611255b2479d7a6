/*
 * Turns clicks on the main menu into set-up values and page changes. An entry stores its choice,
 * if it has one, in the front-end root and the game status, then records the next page and slides
 * the list out; the track editor entry asks a question first. If a transition ends while changes
 * are unsaved and auto save is on, a save starts, and PreStage1 brings the list back once it
 * finishes. While question or autoSaveStarted is set, OnEvent keeps events from the base handler,
 * so both must be cleared before normal paging resumes.
 */
#include "game/FrontEnd/ZMPageMain.h"

#include "engine/Controller/AMAVOPadManager.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPoly.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/FrontEnd/ZMPageFront.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/core/ZMGameStatus.h"
#include "platform/os/os.h"

namespace {

constexpr const char* kPageMainList = "main_slider1";

// The item the page switch remembers for the menu when an entry leads on:
// the entry itself, so that back on the menu the pointer lands on the entry
// the player left and lights it, rather than on the list's centre (the
// track editor), which would light a second entry and take the next A.
const char* ReturnEntry(const CMAVOGUI* entry) {
  return entry->name.Length() != 0 ? entry->name.c_str() : kPageMainList;
}

// This setter and the two below write to both the front-end root and the game status, so that the
// two agree; the root is skipped when there is none.
void SetPlayers(u32 players) {
  if (CZMGUIRoot* root = ZMFrontEndRoot()) root->players = players;
  ZMStatusSetup::SetPlayers(CZMGameStatus::Get(), players);
}
void SetMode(u32 mode) {
  if (CZMGUIRoot* root = ZMFrontEndRoot()) root->mode = mode;
  ZMStatusSetup::SetMode(CZMGameStatus::Get(), mode);
}
void SetLevel(u32 level) {
  if (CZMGUIRoot* root = ZMFrontEndRoot()) root->level = level;
  ZMStatusSetup::SetLevel(CZMGameStatus::Get(), level);
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPageMain)

void CZMPageMain::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

CZMPageMain::CZMPageMain(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPageHandler(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
}

int CZMPageMain::OnEvent(CAMAVOEvent* event) {
  // While the question is up or a save runs the page plays no sounds and
  // changes no page by itself.
  if (question == 0 && autoSaveStarted == 0) CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  switch (e->code) {
    case MAVO_GUI_CLICK:
      return OnClick(e->item);
    case MAVO_GUI_PAGE_SHOWN:
      // 50 is already past the threshold of 40 in PreStage1, so the multiplayer entry is updated
      // on the first frame shown.
      frameCounter = 50;
      autoSaveDone = 0;
      return 0;
    case MAVO_GUI_PAGE_HIDDEN:
    case MAVO_GUI_BACK:
      return 1;
    case MAVO_GUI_TRANSITION_DONE: {
      CZMGameStatus* status = CZMGameStatus::Get();
      if (status != nullptr && status->autoSave != 0 && status->unsavedChanges != 0 && ZMAutoPageExists() &&
          autoSaveDone == 0) {
        const ZMAutoSaveLoadHooks& hooks = ZMGetAutoSaveLoadHooks();
        // Set before the hooks run, so that GUI events arriving during the save are kept from the
        // base handler.
        autoSaveStarted = 1;
        if (hooks.setSaveSilently != nullptr) hooks.setSaveSilently();
        if (hooks.start != nullptr) hooks.start();
        autoSaveDone = 1;
        status->unsavedChanges = 0;
      }
      return 1;
    }
    default:
      return 0;
  }
}

int CZMPageMain::OnClick(CMAVOGUI* item) {
  if (item == nullptr) return 0;
  const s32 id = item->id;
  // question holds the id of Yes, and No is the next one: if Yes is 300, No is 301. The answers
  // are tested before the menu ids.
  if (question != 0 && (id == static_cast<s32>(question) || id == static_cast<s32>(question) + 1)) {
    AnswerQuestion(id);
    return 1;
  }
  switch (id) {
    case 11001:
      SetPlayers(1);
      // The next page is recorded before SlideOut, because the end of the tagged transition is
      // what requests it.
      SetNextPageFromControl(ReturnEntry(item), item);
      SlideOut(ZM_SLIDE_NEXT_PAGE);
      return 1;
    case 11002:
      SetPlayers(2);
      SetNextPageByName(ReturnEntry(item), "gamemode_page", "gamemode_slider1");
      SlideOut(ZM_SLIDE_NEXT_PAGE);
      return 1;
    case 11003:
      SetMode(ZM_MODE_TRACK_EDITOR);
      // With every unlock on, the entry's own page switch takes over.
      if (CZMGameStatus::GetCheat(4) != 0) return 0;
      question = static_cast<u32>(OpenMessageBox("Question", "Are you sure you want to run the track editor", "Yes",
                                                 "No", this, 0, 0, nullptr));
      if (CMAVOGUI* list = FindChild(kPageMainList)) list->SetVisible(false);
      SetLevel(5);
      return 1;
    case 11004:
    case 11005:
    case 11006:
      SetNextPageFromControl(ReturnEntry(item), item);
      SlideOut(ZM_SLIDE_NEXT_PAGE);
      return 1;
    default:
      return 0;
  }
}

void CZMPageMain::AnswerQuestion(s32 id) {
  // question stays set on Yes, so the base handler's sounds and page changes remain off.
  if (id == static_cast<s32>(question)) {
    // Yes: the editor starts from the set-up (mode 6, level 5).
    if (CZMGUIRoot* root = ZMFrontEndRoot()) root->SetSelectionComplete(1);
    return;
  }
  // No: the menu comes back with the pad.
  CloseMessageBox();
  question = 0;
  if (CMAVOGUI* list = FindChild(kPageMainList)) list->SetVisible(true);
  CMAVOGUIRoot* root = GetGUIRoot();
  SetFocusName(root, kPageMainList);
  if (root != nullptr) root->inputEnabled = 1;
}

int CZMPageMain::PreStage1(u32) {
  if (ZMAutoPageFinished() && autoSaveStarted != 0) {
    // The list keeps its place, 80 to 80 and 1 to 1; the transition is run for its tag, whose end
    // makes the base handler give back the pad and the pointer.
    if (ZMSlideInset(this, kPageMainList, 0.1f, ZM_SLIDE_IN_DONE, 80.0f, 80.0f, 1.0f, 1.0f) != nullptr)
      ShowObject(kPageMainList, 0);
    // Cleared while that transition is still to end, since OnEvent would otherwise keep its end
    // from the base handler.
    autoSaveStarted = 0;
  }
  if (shown != 0 && frameCounter > 40) UpdateMultiplayerEntry();
  if (shown != 0) ++frameCounter;
  return 0;
}

void CZMPageMain::UpdateMultiplayerEntry() {
  CAMAVOPadManager* pads = CAMAVOPadManager::Find();
  const bool two = pads != nullptr && pads->IsPadConnected(1) != 0 && pads->IsPadConnected(0) != 0;
  if (auto* entry = static_cast<CMAVOGUIText*>(ZMFindObject("main_but2", CMAVOGUIText::ms_classId))) {
    // The id is what enables the entry: without 11002 a click no longer matches the two-player
    // case in OnClick.
    entry->id = two ? 11002 : kDisabledId;
  }
  CMAVOKel* icon = ZMFindNeeded("multiplayerbutton", CMAVOGUIAutoIcon::ms_classId, "Main menu");
  if (icon == nullptr) return;
  const NiColorRGBA poly = two ? NiColorRGBA(1.0f, 1.0f, 1.0f, 0.5f) : NiColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
  const NiColorRGBA text = two ? NiColorRGBA(1.0f, 1.0f, 0.0f, 1.0f) : NiColorRGBA(1.0f, 0.0f, 0.0f, 1.0f);
  CMAVOKel* child = icon->Next(nullptr);
  for (u32 i = 0; i < 3 && child != nullptr; ++i, child = icon->Next(child)) {
    // Each child takes the colour of its kind.
    if (child->IsA(CMAVOGUIText::ms_classId)) {
      static_cast<CMAVOGUIText*>(child)->SetColour(text, 4);
    } else if (child->IsA(CMAVOGUIPoly::ms_classId)) {
      static_cast<CMAVOGUIPoly*>(child)->SetColour(poly, 4);
    }
  }
}

void CZMPageMain::SlideIn() {
  if (ZMSlideInset(this, kPageMainList, 0.5f, ZM_SLIDE_IN_DONE, 0.0f, 80.0f, 0.0f, 1.0f) != nullptr)
    ShowObject(kPageMainList, 0);
  // SlideObject starts from the current layout, so only the end values are set here. The list
  // alone carries the tag, so the pad returns when the list arrives, not when a button does.
  if (CMAVOGUITransition* t = SlideObject("select_but")) {
    t->duration = 0.5f;
    t->toRectAlign.right = -56.0f;
    t->toAlpha = 1.0f;
  }
  if (CMAVOGUITransition* t = SlideObject("back_but")) {
    t->duration = 0.5f;
    t->toRectAlign.left = -128.0f;
    t->toAlpha = 0.0f;
  }
}

// Reverses the list values of SlideIn, 80 back to 0 and 1 back to 0; the caller's tag decides
// whether the next page or the previous one follows.
void CZMPageMain::SlideOut(s32 tag) { ZMSlideInset(this, kPageMainList, 0.5f, tag, 80.0f, 0.0f, 1.0f, 0.0f); }
