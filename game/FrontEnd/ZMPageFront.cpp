/*
 * Runs the title page as a chain of timed slides, where the end of one slide drives the next step.
 * The base handler calls SlideIn when the page is shown, and the end of that slide leads to
 * AfterSlideIn, which reveals the title or starts the automatic run. During a run PreStage1 polls
 * the hooks and does the reveal itself. The last button slide enables the start button, whose
 * click stores the next page before sliding out. The static ms_ flags outlive one page object,
 * while the autoRun flags belong to it.
 */
#include "game/FrontEnd/ZMPageFront.h"

#include <cstdio>

#include "engine/Controller/MAVOPadEventDispatcher.h"
#include "engine/Gui/MAVOGUI.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUITransition.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOTokenManager.h"
#include "game/FrontEnd/ZMButtonList.h"
#include "game/FrontEnd/ZMContextFrontEnd.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/core/ZMGameStatus.h"

ZMAutoSaveLoadHooks& ZMGetAutoSaveLoadHooks() {
  static ZMAutoSaveLoadHooks hooks;
  return hooks;
}
bool ZMAutoPageExists() {
  const ZMAutoSaveLoadHooks& h = ZMGetAutoSaveLoadHooks();
  return h.exists != nullptr && h.exists();
}
bool ZMAutoPageFinished() {
  const ZMAutoSaveLoadHooks& h = ZMGetAutoSaveLoadHooks();
  return ZMAutoPageExists() && h.finished != nullptr && h.finished();
}

namespace {

struct DemoSetup {
  u32 boxSet, car0, level, race, voltage;
};
constexpr DemoSetup kDemos[3] = {{1, 1, 3, 3, 6}, {2, 2, 1, 3, 6}, {3, 3, 4, 2, 9}};

// Tile fade durations by row, then column.
constexpr f32 kTileSeconds[4][4] = {{0.5f, 1.0f, 0.51f, 1.01f},
                                    {1.02f, 0.52f, 1.03f, 0.53f},
                                    {0.54f, 1.04f, 0.55f, 1.05f},
                                    {1.06f, 0.56f, 1.07f, 0.57f}};

// SlideObject makes the slide begin and end at the item's present state, so callers change only
// the ends that move. The tag comes back as the parameter of the transition-done event; 0 is used
// for slides that nothing waits for.
CMAVOGUITransition* Slide(CZMPageHandler* page, const char* item, f32 seconds, s32 tag) {
  CMAVOGUITransition* t = page->SlideObject(item);
  if (t != nullptr) {
    t->duration = seconds;
    t->tag = tag;
  }
  return t;
}

bool ContextRunning() {
  CMAVOKel* found = CMAVOKelRegistrationManager::Get()->FindFirst(CZMContextFrontEnd::ms_classId, 1);
  return found != nullptr && static_cast<CZMContextFrontEnd*>(found)->state == CZMContextFrontEnd::kStateRunning;
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPageFront)

void CZMPageFront::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMPageHandler::ms_classId, nullptr);
}

// The start button must stay dead until this page's own reveal ends, so a flag left set by an
// earlier page is cleared. The start-up, title and demo flags carry over.
CZMPageFront::CZMPageFront(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMPageHandler(parent, registration) {
  backEnabled = 0;
  enablestage = MAVO_PRESTAGE1;
  ms_startButtonOn = 0;
  ms_tilesShown = 0;
}

void CZMPageFront::ResetTitleIdle() {
  CMAVOKel* found = CMAVOKelRegistrationManager::Get()->FindFirst(ms_classId, 1);
  if (found != nullptr) static_cast<CZMPageFront*>(found)->ResetIdleTime();
}

int CZMPageFront::OnEvent(CAMAVOEvent* event) {
  CZMPageHandler::OnEvent(event);
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  switch (e->code) {
    case MAVO_GUI_CLICK: {
      idleTime = 0.0f;
      const s32 id = e->item != nullptr ? e->item->id : 0;
      if (id == 101) {
        // While the reveal runs, the click is consumed without effect. Otherwise the target is
        // stored first, because the page change at the end of the slide reads it.
        if (ms_startButtonOn != 0) {
          SetNextPageFromControl("front_but1", e->item);
          SlideOut(ZM_SLIDE_NEXT_PAGE);
        }
        return 1;
      }
      // The five ids map to languages 1 to 5, for example 11003 to 3. Language 0 counts as not
      // chosen yet, which the transition-done case tests.
      if (id >= 11001 && id <= 11005) {
        if (CZMGameStatus* status = CZMGameStatus::Get()) status->SetLanguage(static_cast<u32>(id - 11000));
        ShowObject("languagefrontpage", 0);
        AfterLanguage();
      }
      return 0;
    }
    case MAVO_GUI_PAGE_SHOWN: {
      idleTime = 0.0f;
      idleCounting = 1;
      CMAVOKel* root = ZMFrontEndRoot();
      const char* dispatchers[3] = {"GuiDispatcherPlayer2", "GuiDispatcherPlayer3", "GuiDispatcherPlayer4"};
      for (u32 i = 0; i < 3; ++i) {
        auto* d = static_cast<CMAVOPadEventDispatcher*>(
            i == 0 ? ZMFindNeeded(dispatchers[i], CMAVOPadEventDispatcher::ms_classId, "Title page")
                   : ZMFindObject(dispatchers[i], CMAVOPadEventDispatcher::ms_classId));
        if (d != nullptr) d->SetTarget(root);
      }
      if (CZMGUIRoot* r = ZMFrontEndRoot()) r->raceVariant = 0;
      ZMStatusSetup::SetRaceVariant(CZMGameStatus::Get(), 0);
      return 0;
    }
    case MAVO_GUI_PAGE_HIDDEN:
      idleCounting = 0;
      return 1;
    case MAVO_GUI_TRANSITION_DONE: {
      const CZMGameStatus* status = CZMGameStatus::Get();
      const ZMAutoSaveLoadHooks& hooks = ZMGetAutoSaveLoadHooks();
      const bool saveOnCard = hooks.isSaveOnCard != nullptr && hooks.isSaveOnCard();
      // The question comes before the reveal: returning here keeps AfterSlideIn from running, and
      // the language click resumes the chain through AfterLanguage. It is skipped once a language
      // is set or when a save is on the card.
      if (CMAVOTokenManager::Get()->GetValue(CMAVOString("pal")) != 0 && status != nullptr && status->language == 0 &&
          !saveOnCard) {
        ShowObject("languagefrontpage", 1);
        return 1;
      }
      if (e->parameter == ZM_SLIDE_IN_DONE) {
        idleCounting = 1;
        ShowObject("multi_pic", 0);
        ms_startButtonOn = 1;
      } else if (e->parameter == 1) {
        AfterSlideIn();
      }
      return 1;
    }
    default:
      return 0;
  }
}

void CZMPageFront::AfterSlideIn() {
  const CZMGameStatus* status = CZMGameStatus::Get();
  const bool unsaved = status != nullptr && status->unsavedChanges != 0 && status->autoSave != 0;
  // A run is due for the start-up load, for unsaved changes with autosave on, or when ms_titleFlag
  // is still 0 because an earlier run was started and did not finish.
  if (ms_startUpLoad != 0 || unsaved || ms_titleFlag == 0) {
    StartAutoRun();
  } else {
    RevealTitle();
  }
}

void CZMPageFront::AfterLanguage() {
  const CZMGameStatus* status = CZMGameStatus::Get();
  const bool unsaved = status != nullptr && status->unsavedChanges != 0 && status->autoSave != 0;
  if ((autoRunDone == 0 && ZMStatusSetup::Level(status) == 0) || unsaved || ms_titleFlag == 0) {
    StartAutoRun();
  } else {
    RevealTitle();
  }
}

void CZMPageFront::StartAutoRun() {
  const ZMAutoSaveLoadHooks& hooks = ZMGetAutoSaveLoadHooks();
  // Without an automatic page nothing would ever reveal the title: it
  // comes up at once.
  if (!ZMAutoPageExists()) {
    RevealTitle();
    return;
  }
  if (autoRunStarted != 0) return;
  CZMGameStatus* status = CZMGameStatus::Get();
  if (status != nullptr && status->unsavedChanges != 0) {
    if (hooks.setSaveSilently != nullptr) hooks.setSaveSilently();
    status->unsavedChanges = 0;
  }
  autoRunStarted = 1;
  if (hooks.start != nullptr) hooks.start();
  ms_startUpLoad = 0;
  idleCounting = 1;
  ms_titleFlag = 0;
}

void CZMPageFront::RevealTitle() {
  if (autoRunDone != 0 || ms_tilesShown == 0) RevealTiles();
  ShowFrontButtons();
  ShowTitle();
}

int CZMPageFront::PreStage1(u32) {
  // The else branch zeroes the timer and arms it for the next frame. StartDemo disarms it, so one
  // expiry starts one demo and a full 30 s must pass again before the next.
  if (idleCounting != 0 && ms_idleArmed != 0) {
    idleTime += CMAVONDLInterface::Get()->frameTime;
    CMAVOKel* box = ZMFindNeeded("message_box_general", CMAVOGUI::ms_classId, "Title page");
    if (box != nullptr && box->GetEnableStage() != 0) idleTime = 0.0f;
    if (idleTime > kIdleLimit && ContextRunning() && ms_demoUnavailable == 0) StartDemo();
  } else {
    idleTime = 0.0f;
    ms_idleArmed = 1;
  }
  // autoRunStarted drops to 0 here, so the reveal happens once per run even if the finished hook
  // stays true.
  if (ZMAutoPageFinished() && autoRunStarted != 0) {
    autoRunDone = 1;
    autoRunStarted = 0;
    RevealTiles();
    ShowFrontButtons();
    ShowTitle();
    ms_titleFlag = 1;
  }
  return 0;
}

void CZMPageFront::StartDemo() {
  const u32 d = ms_demoIndex % 3;
  const DemoSetup& s = kDemos[d];
  // Demos 0 and 2 have one player, demo 1 has two. The second car is the next of four with
  // wrap-around, so car 3 is paired with car 0.
  const u32 players = 1 + d % 2;
  if (CZMGUIRoot* root = ZMFrontEndRoot()) {
    root->SetSelectionComplete(1);
    root->mode = ZM_MODE_DEMO;
    root->SetPlayerBoxSet(0, s.boxSet);
    root->SetPlayerBoxSet(1, s.boxSet);
    root->SetPlayerCar(0, s.car0);
    root->SetPlayerCar(1, (s.car0 + 1) % 4);
    root->level = s.level;
    root->raceNumber = s.race;
    root->voltage = s.voltage;
    root->players = players;
  }
  CZMGameStatus* status = CZMGameStatus::Get();
  ZMStatusSetup::SetMode(status, ZM_MODE_DEMO);
  ZMStatusSetup::SetLevel(status, s.level);
  ZMStatusSetup::SetRaceNumber(status, s.race);
  ZMStatusSetup::SetVoltage(status, s.voltage);
  ZMStatusSetup::SetPlayers(status, players);
  ms_demoIndex = (d + 1) % 3;
  ms_idleArmed = 0;
}

void CZMPageFront::SlideIn() {
  // Invisible from start to end, this slide serves as a half-second timer: its tag 1 is what leads
  // to AfterSlideIn.
  if (CMAVOGUITransition* t = Slide(this, "front_buttons", 0.5f, 1)) {
    t->fromAlpha = 0.0f;
    t->toAlpha = 0.0f;
  }
  if (CMAVOGUITransition* t = Slide(this, "select_but", 0.5f, 0)) {
    t->toRectAlign.right = 128.0f;
    t->toAlpha = 0.0f;
  }
  if (CMAVOGUITransition* t = Slide(this, "back_but", 0.5f, 0)) {
    t->toRectAlign.left = -128.0f;
    t->toAlpha = 0.0f;
  }
}

void CZMPageFront::SlideOut(s32 tag) {
  if (CMAVOGUITransition* t = Slide(this, "title_panel", 1.0f, 0)) t->toRectPercent.top = 13.0f;
  if (CMAVOGUITransition* t = Slide(this, "mavo_logo_sh", 1.0f, 0)) {
    t->fromRectPercent.top = 76.0f;
    t->toRectPercent.top = 84.0f;
    t->fromAlpha = 1.0f;
    t->toAlpha = 0.0f;
  }
  // Only this slide carries the caller's tag, so the page change is asked for after 0.5 s, while
  // the title panel and logo still have half their slide to go.
  if (CMAVOGUITransition* t = Slide(this, "front_buttons", 0.5f, tag)) {
    t->fromRectPercent.left = 50.0f;
    t->toRectPercent.left = 75.0f;
    t->fromAlpha = 1.0f;
    t->toAlpha = 0.0f;
  }
}

void CZMPageFront::ShowFrontButtons() {
  // 1.07 s equals the longest tile fade, so the start button goes live and multi_pic is hidden
  // only when tiles started with this slide have faded. The tag also makes the base handler switch
  // the pad on.
  if (CMAVOGUITransition* t = Slide(this, "front_buttons", 1.07f, ZM_SLIDE_IN_DONE)) {
    t->fromRectPercent.left = 25.0f;
    t->toRectPercent.left = 50.0f;
    t->fromAlpha = 0.0f;
    t->toAlpha = 1.0f;
  }
}

void CZMPageFront::ShowTitle() {
  if (CMAVOGUITransition* t = Slide(this, "title_panel", 0.5f, 0)) t->toRectPercent.top = 30.0f;
  if (CMAVOGUITransition* t = Slide(this, "mavo_logo_sh", 0.5f, 0)) {
    t->fromRectPercent.top = 84.0f;
    t->toRectPercent.top = 76.0f;
    t->fromAlpha = 0.0f;
    t->toAlpha = 1.0f;
  }
}

void CZMPageFront::RevealTiles() {
  ms_tilesShown = 1;
  char name[16];
  for (u32 row = 0; row < 4; ++row) {
    for (u32 column = 0; column < 4; ++column) {
      // The name puts the column first while the table is read by row: row 0, column 2 is pic3x1
      // and takes 0.51 s. Tiles with an even sum of row and column fade in about half the time,
      // like a checkerboard.
      std::snprintf(name, sizeof name, "pic%ux%u", column + 1, row + 1);
      if (CMAVOGUITransition* t = Slide(this, name, kTileSeconds[row][column], 0)) t->toAlpha = 0.0f;
    }
  }
}
