/*
 * Runs the in-race menu, the quit sequence and the confirm press that shortens result screens. The
 * menu follows the phase handed to PreStage1: a click on Resume or the restart's Yes changes the
 * race's phase, and the menu disappears when PreStage1 sees the new one. Quitting goes through
 * StartQuitFade, after which OnEvent swallows all input and PreStage1 waits for the fade before it
 * moves the race on. Throughout, menuPosition records where in the menu the player is.
 */
#include "game/HUD/ZMGUIRootHUD.h"

#include <cstring>

#include "engine/Controller/MAVOPadEvent.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/Sound/MAVOSoundManager.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/SceneEffects/ZMControllerChecker.h"
#include "game/VellHUD/ZMFadeEffect.h"
#include "game/VellHUD/ZMPodiumPage.h"
#include "game/VellHUD/ZarminResults.h"

namespace {

constexpr const char* kGUIRootHUDSwitch = "InGameSwitch";
constexpr const char* kMenuPage = "Ingame menu";
constexpr const char* kResume = "Resume";
constexpr const char* kRestartPage = "restartyn";
constexpr const char* kQuitPage = "quityn";
constexpr const char* kRestartYes = "restarty";
constexpr const char* kRestartNo = "restartn";
constexpr const char* kQuitYes = "quity";
constexpr const char* kQuitNo = "quitn";
// The quit fade: black from transparent to opaque over a second.
constexpr f32 kQuitFadeTime = 1.0f;

// Gives null for an unknown name, a class not yet registered (id 0) or an object of another class.
// An object of the right name but the wrong class ends the search; no second one is tried.
template <class T>
T* GUIRootHUDFindIn(CMAVOKel* under, const char* name, u32 classId) {
  CMAVOKel* found = under->FindByName(CMAVOString(name));
  return found != nullptr && classId != 0 && found->IsA(classId) ? static_cast<T*>(found) : nullptr;
}

bool NameIs(const CMAVOKel* object, const char* name) {
  const char* own = object->name.c_str();
  return own != nullptr && std::strcmp(own, name) == 0;
}

void ClearGameTimeStop() { CMAVONDLInterface::Get()->paused = 0; }

// A missing fader counts as a finished fade, so quitting goes ahead without one and does not wait
// forever.
bool FadeRunning() {
  const CMAVOKel* fader = CZMFadeEffect::ms_classId != 0
                              ? CMAVOKelRegistrationManager::Get()->FindFirst(CZMFadeEffect::ms_classId, 1)
                              : nullptr;
  return fader != nullptr && static_cast<const CZMFadeEffect*>(fader)->IsFading();
}

// A press of a mapper whose name holds "mouseclick". Its release is not a
// second confirm: one press that ended a page (a click on its button)
// would otherwise, released, shorten the page that follows.
bool IsConfirmPress(const CAMAVOEvent* event) {
  if (event->typeId != CMAVOPadEvent::GetTypeId()) return false;
  const auto* pad = static_cast<const CMAVOPadEvent*>(event);
  if (pad->source != MAVO_PAD_SOURCE_MAPPING || pad->mapper == nullptr) return false;
  if (pad->edge != MAVO_PAD_EDGE_PRESSED) return false;
  const char* mapperName = pad->mapper->name.c_str();
  return mapperName != nullptr && std::strstr(mapperName, "mouseclick") != nullptr;
}

}  // namespace

MAVO_DEFINE_CREATE(CZMGUIRootHUD)

void CZMGUIRootHUD::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIRoot::ms_classId, nullptr);
}

CZMGUIRootHUD::CZMGUIRootHUD(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIRoot(parent, registration) {}

CZMGUIRootHUD::~CZMGUIRootHUD() = default;

CZMGUIRootHUD* CZMGUIRootHUD::FindFirst() {
  if (ms_classId == 0) return nullptr;
  return static_cast<CZMGUIRootHUD*>(CMAVOKelRegistrationManager::Get()->FindFirst(ms_classId, 1));
}

// Null while no race context exists, so callers test the result before they touch the phase.
CZMContextGame* CZMGUIRootHUD::RaceContext() {
  if (CZMContextGame::ms_classId == 0) return nullptr;
  return static_cast<CZMContextGame*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMContextGame::ms_classId, 1));
}

void CZMGUIRootHUD::SetTrackTo(const char* itemName) { tracktoName = CMAVOString(itemName); }

// A call with the state already shown does nothing. PreStage1 relies on that: it calls on every
// pass, and without the early return the pointer would jump back to Resume and the sounds be
// paused anew each time.
void CZMGUIRootHUD::ShowPauseMenu(s32 show) {
  if (show == menuShown) return;
  menuShown = show;
  auto* pages = GUIRootHUDFindIn<CMAVOGUIPageSwitch>(this, kGUIRootHUDSwitch, CMAVOGUIPageSwitch::ms_classId);
  if (pages == nullptr) return;
  if (show == 0) {
    CMAVOSoundManager::ResumeAll();
    pages->SetVisible(false);
    return;
  }
  // The switch is made visible and its rectangles are refreshed before the page change, so that
  // the pointer is later moved to an up-to-date position.
  pages->SetVisible(true);
  pages->Update();
  pages->UpdateScreenRect();
  const CMAVOString menuPage(kMenuPage), resume(kResume);
  // Switching pages runs event handlers that may delete the switch; the guard then reads null and
  // nothing below touches it.
  CMAVOGUILiveGuard guard(pages);
  pages->SwitchTo(&menuPage, &resume);
  if (guard.Get() == nullptr) return;
  CMAVOSoundManager::PauseAll();
  if (auto* resumeItem = GUIRootHUDFindIn<CMAVOGUI>(pages, kResume, CMAVOGUI::ms_classId)) MovePointerTo(resumeItem);
  // Every yes/no question starts on its No button.
  if (auto* page = GUIRootHUDFindIn<CMAVOGUIPage>(this, kRestartPage, CMAVOGUIPage::ms_classId)) {
    page->rememberedItem = CMAVOString(kRestartNo);
  }
  if (auto* page = GUIRootHUDFindIn<CMAVOGUIPage>(this, kQuitPage, CMAVOGUIPage::ms_classId)) {
    page->rememberedItem = CMAVOString(kQuitNo);
  }
}

// Setting the state is what locks the menu: from here on OnEvent takes every event, so a second
// click cannot start another fade.
void CZMGUIRootHUD::StartQuitFade() {
  ClearGameTimeStop();
  if (CZMFadeEffect* fader = CZMFadeEffect::Get()) fader->FadeBlack("", 0.0f, 1.0f, kQuitFadeTime);
  state = kQuitting;
}

// The base class runs first and its result is returned on every path; the work here hangs on the
// state and the phase.
int CZMGUIRootHUD::PreStage1(u32 phase) {
  const int result = CMAVOGUIRoot::PreStage1(phase);
  if (state == kQuitting) {
    // The race's phase changes only when the screen is fully black or no fade is running, so the
    // change is hidden behind the fade.
    if (!FadeRunning()) {
      if (CZMContextGame* race = RaceContext()) race->phase = CMAVOKel::StateIdA();
      ClearGameTimeStop();
    }
    return result;
  }
  if (phase == CMAVOKel::StateIdB()) ShowPauseMenu(0);
  // Only the paused phase is held back by a missing pad; on leaving it the menu is hidden in any
  // case.
  const bool paused = phase == CZMContextGame::StatePaused();
  // While a needed pad is missing only the unplugged box shows; the
  // checker brings the menu back at its place once the pad returns.
  if (paused && ZMControllerChecker::PadMissing() != 0) return result;
  ShowPauseMenu(paused ? 1 : 0);
  return result;
}

// Caps what is left of the wait and does not lengthen it, so a press with less than kShortenedWait
// remaining changes nothing. The timers are left alone until the start delay has run out, but the
// step from end page state 3 to 4 does not depend on that delay.
void CZMGUIRootHUD::ShortenResultsWait() {
  ZarminResults* results = ZarminResults::Find();
  if (results == nullptr) return;
  if (results->startDelay <= 0.0f) {
    const s32 page = results->subState;
    if ((page == ZarminResults::kRaceResults || page == ZarminResults::kStandings) &&
        results->displayTimer > kShortenedWait) {
      results->displayTimer = kShortenedWait;
    } else if (page == ZarminResults::kChampionshipRaceResults && results->displayTimer > kShortenedWait) {
      // The page ends on its next update.
      results->displayTimer = -1.0f;
    }
  }
  if (results->endPageState == 3) results->endPageState = 4;
}

// Same cap as for the results: repeated presses have no further effect once the timer is at or
// below kShortenedWait.
void CZMGUIRootHUD::ShortenPodiumWait() {
  if (CZMPodiumPage::ms_classId == 0) return;
  auto* podium =
      static_cast<CZMPodiumPage*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMPodiumPage::ms_classId, 1));
  if (podium != nullptr && podium->timer > kShortenedWait) podium->timer = kShortenedWait;
}

int CZMGUIRootHUD::OnEvent(CAMAVOEvent* event) {
  // While quitting, every event is reported as handled before anything else looks at it, a null
  // one included.
  if (state == kQuitting) return 1;
  if (event == nullptr) return 0;
  const bool guiEvent = event->typeId == CMAVOGUIEvent::GetType();
  // A handler on the way may delete the event's item: it is not read again.
  CMAVOGUILiveGuard item(guiEvent ? static_cast<CMAVOGUIEvent*>(event)->item : nullptr);
  // The base handler may also delete this root, so no member is touched after it until the guard
  // has been asked.
  CMAVOGUILiveGuard self(this);
  if (CMAVOGUIRoot::OnEvent(event) != 0) return 1;
  if (self.Get() == nullptr) return 0;

  // Tested before the item, because a pad event has none and would be dropped by the next check.
  if (IsConfirmPress(event)) {
    ShortenResultsWait();
    ShortenPodiumWait();
  }
  if (!guiEvent || item.Get() == nullptr) return 0;
  const auto* gui = static_cast<CMAVOGUIEvent*>(event);
  if (gui->code == MAVO_GUI_PAGE_SHOWN) {
    OnPageShown(item.Get()->id);
  } else if (gui->code == MAVO_GUI_CLICK) {
    OnClick(item.Get());
  }
  return 0;
}

// Opening either question puts the track-to item on its No button; other pages change neither that
// nor the menu position.
void CZMGUIRootHUD::OnPageShown(s32 pageId) {
  if (pageId == kQuitQuestionPageId) {
    menuPosition = kMenuQuitQuestion;
    SetTrackTo(kQuitNo);
  } else if (pageId == kRestartQuestionPageId) {
    menuPosition = kMenuRestartQuestion;
    SetTrackTo(kRestartNo);
  }
}

void CZMGUIRootHUD::OnClick(CMAVOGUI* item) {
  CZMContextGame* race = RaceContext();
  // The open box is dealt with first. Its id is that of the Yes button and No is the next one:
  // with messageBoxId 500, item 500 quits and item 501 goes back to the quit question.
  if (messageBoxId != 0) {
    if (item->id == messageBoxId) {
      messageBoxId = 0;
      CloseMessageBox();
      StartQuitFade();
    } else if (item->id == messageBoxId + 1) {
      messageBoxId = 0;
      CloseMessageBox();
      menuPosition = kMenuQuitQuestion;
      // Back to the button that opened the box, unlike a freshly opened question, which starts on
      // No.
      SetTrackTo(kQuitYes);
    }
  }
  if (NameIs(item, kResume)) {
    // Resuming needs resumeArmed: while it is 0 a click just arms it, and the next click lets the
    // race go on.
    if (resumeArmed != 0) {
      // Every player drives the race again, whoever paused it.
      CZMContextGame::EnableAllPlayers();
      // The phase saved for the pause is put back, so the race continues in the phase it was in
      // and not at a fixed one.
      if (race != nullptr) race->phase = race->savedPhase;
      ClearGameTimeStop();
      menuPosition = kMenuMain;
      resumeArmed = 0;
    } else {
      menuPosition = kMenuResumeArmed;
      resumeArmed = 1;
    }
  } else if (NameIs(item, kRestartYes)) {
    CZMContextGame::EnableAllPlayers();
    // Restart sets a phase of its own and ignores the saved one; resumeArmed is cleared so that
    // the next pause starts afresh.
    if (race != nullptr) race->phase = CMAVOKel::StateIdB();
    ClearGameTimeStop();
    menuPosition = kMenuMain;
    resumeArmed = 0;
  } else if (NameIs(item, kQuitYes)) {
    // Leaving a championship asks once more before the fade. Without a race context the type
    // cannot be read, and quitting starts at once.
    if (race != nullptr && race->GetRaceType() == ZM_RACETYPE_CHAMPIONSHIP) {
      messageBoxId = OpenMessageBox("TitleLooseData", "MessageLooseData", "Yes", "No", this, 0, 0, nullptr);
      menuPosition = kMenuLoseDataBox;
    } else {
      StartQuitFade();
      menuPosition = kMenuMain;
    }
  } else if (NameIs(item, kQuitNo) || NameIs(item, kRestartNo)) {
    // No closes the question: back to the menu on the button that asked
    // it, as the back button does.
    menuPosition = kMenuResumeArmed;
    SendPointerEvent(item, MAVO_GUI_BACK, 0);
  }
}
