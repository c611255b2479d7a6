/*
 * Polls the pads at an interval and turns the result into changes on screen. PreStage1 counts
 * updates and calls Check, which calls PadLost at every check that finds a needed pad missing, and
 * PadsBack once when none is missing any more. The unplugged flag ties them together: PadLost sets
 * it, PadsBack clears it and PadMissing reports it. Where the player returns to is not stored here
 * but read from the results page and the HUD root.
 */
#include "game/SceneEffects/ZMControllerChecker.h"

#include "engine/Controller/AMAVOPadManager.h"
#include "engine/Gui/MAVOGUI.h"
#include "engine/Mem/MAVONew.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelscript.h"
#include "game/HUD/ZMGUIRootHUD.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/VellHUD/ZarminResults.h"
#include "game/core/ZMGameStatus.h"

namespace {

constexpr const char* kControllerCheckerHudRoot = "Zarmin HUD Root";

CZMGUIRootHUD* ControllerCheckerHudRoot() {
  if (CZMGUIRootHUD::ms_classId == 0) return nullptr;
  return static_cast<CZMGUIRootHUD*>(CMAVOKelRegistrationManager::Get()->FindByName(
      CMAVOString(kControllerCheckerHudRoot), CZMGUIRootHUD::ms_classId, 1));
}

CAMAVOPadManager* PadManager() {
  if (CAMAVOPadManager::ms_classId == 0) return nullptr;
  return static_cast<CAMAVOPadManager*>(CMAVOKelRegistrationManager::Get()->FindFirst(CAMAVOPadManager::ms_classId, 1));
}

// The ports the players need: one player port 0, two to four ports 0 and 1.
u32 NeededPads() {
  // Any other count, 0 included, needs no port, so Check then finds nothing missing.
  const u32 players = CZMGameStatus::GetNumberOfPlayers();
  if (players == 1) return 1;
  if (players >= 2 && players <= 4) return 2;
  return 0;
}

// The results page still before its results: nothing of the race's end is
// on screen yet.
bool BeforeResults(const ZarminResults* results) {
  return results->endPageState <= 1 && results->messageBoxOpen == 0 && results->nameEntryOpen == 0 &&
         results->subState == 0;
}

}  // namespace

MAVO_DEFINE_CREATE(ZMControllerChecker)

void ZMControllerChecker::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKel::ms_classId, nullptr);
}

ZMControllerChecker::ZMControllerChecker(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKel(parent, registration) {}

ZMControllerChecker::~ZMControllerChecker() = default;

int ZMControllerChecker::PadMissing() {
  if (ms_classId == 0) return 0;
  const CMAVOKel* first = CMAVOKelRegistrationManager::Get()->FindFirst(ms_classId, 1);
  return first != nullptr && static_cast<const ZMControllerChecker*>(first)->unplugged != 0 ? 1 : 0;
}

int ZMControllerChecker::PreStage1(u32) {
  const CZMContextGame* race = CZMContextGame::Get();
  // Left before the counting, so a demo does not advance frameCount.
  if (race != nullptr && race->GetRaceType() == ZM_RACETYPE_DEMO) return 0;
  // The count starts at 0 but goes back to 1 after a check, so the first check falls on update 17
  // and the next ones on 33 and 49.
  if (frameCount < kCheckInterval) {
    ++frameCount;
    return 0;
  }
  Check();
  frameCount = 1;
  return 0;
}

void ZMControllerChecker::Check() {
  // Without the HUD root or the pad manager the check ends here and unplugged keeps its value.
  if (ControllerCheckerHudRoot() == nullptr) return;
  CAMAVOPadManager* pads = PadManager();
  if (pads == nullptr) return;
  const u32 needed = NeededPads();
  bool firstMissing = false, anyMissing = false;
  for (u32 port = 0; port < needed; ++port) {
    if (pads->IsPadConnected(port) != 0) continue;
    // Decided by the first missing port alone. With both ports out it is true and the box shows
    // UnPlugged1M; with only port 1 out it is false and the box shows UnPlugged2M.
    if (!anyMissing) firstMissing = port == 0;
    anyMissing = true;
  }
  if (anyMissing) {
    PadLost(firstMissing);
  } else if (unplugged != 0) {
    PadsBack();
  }
}

void ZMControllerChecker::PadLost(bool firstMissing) {
  // Set before the early returns, so PadMissing answers 1 even when there is no race and no box is
  // opened.
  unplugged = 1;
  CZMContextGame* race = CZMContextGame::Get();
  if (race == nullptr) return;
  OpenMessageBox("UnpluggedT", firstMissing ? "UnPlugged1M" : "UnPlugged2M", "", "", this, 0, 0, "");
  const ZarminResults* results = ZarminResults::Find();
  if (results == nullptr || !BeforeResults(results)) return;
  CZMGUIRootHUD* root = ControllerCheckerHudRoot();
  if (root == nullptr) return;
  if (race->phase != CZMContextGame::StateRacing() && race->phase != CZMContextGame::StateCountdown()) return;
  race->Pause();
  if (root->menuShown == 0) return;
  // Only the box is to be seen: the menu comes back with the pad.
  if (auto* pages = static_cast<CMAVOGUI*>(root->FindByName(CMAVOString("InGameSwitch")));
      pages != nullptr && pages->IsA(CMAVOGUI::ms_classId)) {
    pages->SetVisible(false);
  }
  root->menuShown = 0;
  root->resumeArmed = 1;
}

void ZMControllerChecker::PadsBack() {
  // The call names no particular box, so it has to come before any question is reopened below.
  CloseMessageBox();
  unplugged = 0;
  ZarminResults* results = ZarminResults::Find();
  if (results == nullptr) return;
  // The retry question goes before the name entry, and the name entry before the pause menu, which
  // returns only while endPageState is at most 1, the limit BeforeResults uses too.
  if (results->messageBoxOpen != 0) {
    // The box keeps its ids: the page's stored yes id still answers.
    OpenMessageBox("RetryT", "RetryM", "Quit", "Retry", results, 0, 0, nullptr);
    return;
  }
  if (results->nameEntryOpen != 0) {
    if (CZMGUIRootHUD* first = CZMGUIRootHUD::FindFirst()) first->tracktoName = CMAVOString("name_entry");
    return;
  }
  if (results->endPageState > 1) return;
  CZMGUIRootHUD* root = ControllerCheckerHudRoot();
  if (root == nullptr) return;
  // In the pause menu cases tracktoName is set after ShowPauseMenu, so the name given here stands
  // whatever that call leaves in it. A position not listed gets nothing more than the closed box.
  switch (root->menuPosition) {
    case CZMGUIRootHUD::kMenuMain:
    case CZMGUIRootHUD::kMenuResumeArmed:
      root->ShowPauseMenu(1);
      root->tracktoName = CMAVOString("Resume");
      break;
    case CZMGUIRootHUD::kMenuRestartQuestion:
      root->ShowPauseMenu(1);
      root->tracktoName = CMAVOString("restartn");
      break;
    case CZMGUIRootHUD::kMenuQuitQuestion:
      root->ShowPauseMenu(1);
      root->tracktoName = CMAVOString("quitn");
      break;
    case CZMGUIRootHUD::kMenuLoseDataBox:
      OpenMessageBox("TitleLooseData", "MessageLooseData", "Yes", "No", root, 0, 0, nullptr);
      break;
    default:
      break;
  }
}

void ZMRegisterControllerCheckerClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  MAVORegisterClass<ZMControllerChecker>(CMAVOKelRegistrationManager::Get(), "ZMControllerChecker");
}
