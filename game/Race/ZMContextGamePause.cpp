// The race context's pad events: each human player's pause and resume, the
// demo race's quit, and the developer actions of the race's key map.
#include <cstdio>
#include <string>

#include "NiMain/NiStream.h"
#include "NiSystem/Console/NiSystem.h"
#include "engine/Controller/MAVOPadEvent.h"
#include "engine/Controller/MAVOPadEventDispatcher.h"
#include "engine/Controller/MAVOPadMapper.h"
#include "engine/Game/mavokelgame.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/Mem/MAVONew.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/Plugin/mavopluginperformance.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/HUD/ZMGUIRootHUD.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/VellHUD/ZMFadeEffect.h"
#include "game/VellHUD/ZarminResults.h"
#include "game/cars/zmcar.h"
#include "game/core/ZMScreenshot.h"
#include "game/core/ZMWorld.h"
#include "platform/os/HostFile.h"

namespace {

constexpr const char* kHudRoot = "Zarmin HUD Root";
constexpr const char* kSceneExport = "myfile.nif";
// Slow motion's fixed-step scale: game time runs five times slower.
constexpr f32 kSlowMotionScale = 5.0f;

// A class id of 0 gives null without a search, so callers have to handle null for a class with no
// id as well as for an object that was not found.
CMAVOKel* ContextGamePauseFindNamed(const char* objectName, u32 classId) {
  if (classId == 0) return nullptr;
  return CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(objectName), classId, 1);
}

CMAVOKel* ContextGamePauseFindFirstOf(u32 classId, int withSubclasses) {
  if (classId == 0) return nullptr;
  return CMAVOKelRegistrationManager::Get()->FindFirst(classId, withSubclasses);
}

// Looked up again at each call, so no pointer is kept that could outlive the HUD. Callers take
// null to mean that the race has no HUD root.
CZMGUIRootHUD* HudRoot() {
  return static_cast<CZMGUIRootHUD*>(ContextGamePauseFindNamed(kHudRoot, CZMGUIRootHUD::ms_classId));
}

// OnEvent drops every pad event while this is true, so neither a pause nor a quit can start in the
// middle of a fade. No fade object counts as no fade.
bool ContextGamePauseFadeRunning() {
  const CMAVOKel* fader = ContextGamePauseFindFirstOf(CZMFadeEffect::ms_classId, 1);
  return fader != nullptr && static_cast<const CZMFadeEffect*>(fader)->IsFading();
}

// Player n's two dispatchers switched on or off.
void SetPlayerDispatchers(u32 player, u32 stage) {
  // The names end in the player number: player 2 has "HUD Controller2" and "contextpause2". A
  // dispatcher that is not found is skipped and the other one is still switched.
  for (const char* prefix : {"HUD Controller", "contextpause"}) {
    char dispatcherName[32];
    std::snprintf(dispatcherName, sizeof dispatcherName, "%s%u", prefix, player);
    if (CMAVOKel* dispatcher = ContextGamePauseFindNamed(dispatcherName, CMAVOPadEventDispatcher::ms_classId)) {
      dispatcher->enablestage = stage;
    }
  }
}

// Writes the race world's scene (the only top object of a model stream) as
// "myfile.nif" into the debug folder; nothing without one.
void ExportScene() {
  const char* folderName = MAVOGetDebugOutputFolder();
  auto* world = static_cast<CZMWorld*>(ContextGamePauseFindFirstOf(CZMWorld::ms_classId, 0));
  // The null test has to come before the read of the first character, and the empty test is what
  // makes path.back() valid further down.
  if (folderName == nullptr || folderName[0] == '\0' || world == nullptr || world->GetNode() == nullptr) return;
  NiStream stream;
  stream.AddTopObject(world->GetNode());
  u8* bytes = nullptr;
  u32 size = 0;
  const bool saved = stream.SaveMemory(bytes, size);
  std::string path(folderName);
  if (path.back() != '/') path.push_back('/');
  path += kSceneExport;
  HostFileReplacement out;
  // Commit is reached only if the stream was saved, the file opened and every byte written; after
  // a short write the replacement stays uncommitted. The buffer is freed on all of these paths.
  if (saved && out.Open(path) && std::fwrite(bytes, 1, size, out.File()) == size) out.Commit();
  MAVOFree(bytes);
}

void ToggleSlowMotion() {
  CMAVONDLInterface* display = CMAVONDLInterface::Get();
  // The scale itself is the on/off state: exactly 1 means normal speed, and any other value is
  // switched back to 1.
  if (display->fixedStepScale != 1.0f) {
    display->fixedStep = 0;
    display->fixedStepScale = 1.0f;
  } else {
    display->fixedStep = 1;
    display->fixedStepScale = kSlowMotionScale;
  }
  // Both directions of the switch restart the clock and the tick count from now, so neither mode
  // carries on from a start time taken before the switch.
  display->fixedStepClock = NiGetCurrentTimeInSec();
  display->fixedStepTicks = NiGetCurrentTicks();
}

void TogglePerformanceOverlay() {
  CMAVOKel* overlay = ContextGamePauseFindFirstOf(CMAVOPluginPerformance::ms_classId, 1);
  if (overlay != nullptr) overlay->enablestage = overlay->enablestage == 0 ? u16{MAVO_PRESTAGE2} : u16{0};
}

// Whether the preview's "Start" prompt under the overlay "camsplitter" is
// up: the preview may then be skipped.
bool StartPromptShown() {
  CMAVOKel* splitter = ContextGamePauseFindNamed("camsplitter", CMAVOGUIAutoIcon::ms_classId);
  // The search under the splitter goes by name alone, so the class has to be checked with IsA
  // before the cast to a GUI object.
  CMAVOKel* start = splitter != nullptr ? splitter->FindByName(CMAVOString("Start")) : nullptr;
  return start != nullptr && start->IsA(CMAVOGUI::ms_classId) && static_cast<CMAVOGUI*>(start)->IsVisible();
}

}  // namespace

void CZMContextGame::EnableAllPlayers() {
  for (u32 player = 1; player <= 4; ++player) SetPlayerDispatchers(player, MAVO_PRESTAGE1);
}

// All four players are switched off first and the chosen one on last; the other order would switch
// the chosen player off again.
void CZMContextGame::EnableOnlyPlayer(u32 player) {
  for (u32 other = 1; other <= 4; ++other) SetPlayerDispatchers(other, 0);
  SetPlayerDispatchers(player, MAVO_PRESTAGE1);
}

int CZMContextGame::OnEvent(CAMAVOEvent* event) {
  // The type test guards the cast below. Each path of this method returns 1, whether or not the
  // event led to anything.
  if (event == nullptr || ContextGamePauseFadeRunning() || event->typeId != CMAVOPadEvent::GetTypeId()) return 1;
  auto* pad = static_cast<CMAVOPadEvent*>(event);
  // Tested before the mapping checks, so in a demo race a button needs no mapper to start the
  // quit.
  if (GetRaceType() == ZM_RACETYPE_DEMO && pad->inputClass == MAVO_PAD_INPUT_BUTTON) {
    if (CZMGUIRootHUD* root = HudRoot()) root->StartQuitFade();
    return 1;
  }
  if (pad->source != MAVO_PAD_SOURCE_MAPPING || pad->mapper == nullptr) return 1;
  const s32 mapperId = pad->mapper->id;
  // The pause comes first; only an event it turns down is tried as a named action.
  if (PauseButton(pad, mapperId)) return 1;
  NamedAction(pad, pad->mapper->name.c_str(), mapperId);
  return 1;
}

// True means the event is used up, even if nothing was paused; false passes it on to NamedAction.
bool CZMContextGame::PauseButton(CMAVOPadEvent*, s32 mapperId) {
  if (phase != StateRacing() && phase != StateCountdown() && phase != StatePaused()) return false;
  // Mapper ids from kPauseMapperBase + 1 to + 4 stand for players 1 to 4. Testing the range first
  // keeps the subtraction below from going negative before its cast to unsigned.
  if (mapperId <= kPauseMapperBase || mapperId > kPauseMapperBase + 4) return false;
  const u32 player = static_cast<u32>(mapperId - kPauseMapperBase);
  auto* car = static_cast<CZMCar*>(
      CMAVOKelRegistrationManager::Get()->FindById(static_cast<s32>(player), CZMCar::ms_classId, 1));
  if (car == nullptr || !car->HasPlayerController()) return false;
  // The lap count includes the lap being driven, so counts 0 and 1 both mean no lap done. In a
  // three-lap race a count of 3 gives 2 laps done and the pause is allowed; a count of 4 gives 3
  // and it is refused. Without a race definition laps is 0, which refuses every pause.
  const s32 lapsDone = car->GetLapCount() > 0 ? car->GetLapCount() - 1 : 0;
  const s32 laps = raceDefinition != nullptr ? static_cast<s32>(raceDefinition->GetLaps()) : 0;
  if (lapsDone >= laps) return false;
  // Without the race GUI root there is no menu to pause into: the mapper
  // is tried as a named action.
  if (HudRoot() == nullptr) return false;
  // Who paused is not checked here: EnableOnlyPlayer has switched off the other players'
  // dispatchers.
  if (phase == StatePaused()) {
    Resume();
    return true;
  }
  // Once a free-for-all's or special race's end pages have begun, the race
  // can no longer be paused. The dispatchers are only narrowed to the
  // pausing player when the pause happens, so that a refusal strands no one.
  const u32 raceType = GetRaceType();
  const ZarminResults* results = ZarminResults::Find();
  if (results != nullptr && results->endPageState > 1 &&
      (raceType == ZM_RACETYPE_FREEFORALL || raceType == ZM_RACETYPE_SPECIAL)) {
    return true;
  }
  EnableOnlyPlayer(player);
  Pause();
  return true;
}

void CZMContextGame::Resume() {
  // savedPhase is set by Pause, so it is only used when the race really is paused.
  if (phase != StatePaused()) return;
  EnableAllPlayers();
  CMAVONDLInterface::Get()->paused = 0;
  SetPhase(savedPhase);
  if (CZMGUIRootHUD* root = HudRoot()) root->ShowPauseMenu(0);
}

void CZMContextGame::Pause() {
  CZMGUIRootHUD* root = HudRoot();
  if (auto* restart =
          static_cast<CMAVOGUI*>(ContextGamePauseFindNamed("restartButton", CMAVOGUIAutoIcon::ms_classId))) {
    // This must read the phase before SetPhase below changes it to paused, or the countdown would
    // no longer be recognised.
    const bool noRestart = GetRaceType() == ZM_RACETYPE_CHAMPIONSHIP || phase == StateCountdown();
    restart->SetVisible(!noRestart);
    auto* resume = static_cast<CMAVOGUI*>(ContextGamePauseFindNamed("Resume", CMAVOGUIText::ms_classId));
    auto* quit = static_cast<CMAVOGUI*>(ContextGamePauseFindNamed("ToQuit", CMAVOGUIText::ms_classId));
    // The menu links follow the button's visibility. With restart hidden, down from "Resume" leads
    // straight to "ToQuit" and up leads back; otherwise both lead to "restart", so the focus never
    // lands on a hidden entry.
    if (resume != nullptr) resume->trackto[MAVO_GUI_DOWN] = CMAVOString(noRestart ? "ToQuit" : "restart");
    if (quit != nullptr) quit->trackto[MAVO_GUI_UP] = CMAVOString(noRestart ? "Resume" : "restart");
  }
  if (root == nullptr) return;
  // A second call while paused keeps the first saved phase; otherwise Resume would return to the
  // paused phase.
  if (phase != StatePaused()) savedPhase = phase;
  CMAVONDLInterface::Get()->paused = 1;
  SetPhase(StatePaused());
  root->ShowPauseMenu(1);
}

void CZMContextGame::NamedAction(CMAVOPadEvent* event, const char* action, s32 mapperId) {
  // A null action becomes an empty name, which matches none of the names below; the skip can still
  // be chosen by its mapper id.
  const std::string name = action != nullptr ? action : "";
  CMAVONDLInterface* display = CMAVONDLInterface::Get();
  if (name == "skippreview" || mapperId == kSkipPreviewMapperId) {
    if (phase == StatePreview() && StartPromptShown()) {
      counter = 6;
      SetPhase(StateCountdown());
      phaseTimer = display->GetFrameStartTicks();
    }
  } else if (name == "hidegui") {
    // The flag flips even when no GUI root is found, and the root is then set from the flag, not
    // from its own visibility.
    ms_guiVisible = ms_guiVisible != 0 ? 0 : 1;
    if (auto* root = static_cast<CMAVOGUI*>(ContextGamePauseFindFirstOf(CMAVOGUIRoot::ms_classId, 1))) {
      root->SetVisible(ms_guiVisible != 0);
    }
  } else if (name == "reloadcars") {
    // The cars get the same pad event, so each one's own OnEvent carries out the reload.
    CMAVOKelInstanceIterator cars(CZMCar::ms_classId, 0);
    while (CMAVOKel* car = cars.Next()) car->OnEvent(event);
  } else if (name == "reloadlevel") {
    SetPhase(StateBuildRace());
  } else if (name == "exportniff") {
    ExportScene();
  } else if (name == "takescreenshot") {
    ZMTakeScreenshot();
  } else if (name == "slowmotion") {
    ToggleSlowMotion();
  } else if (name == "performance") {
    TogglePerformanceOverlay();
  } else if (name == "restartrace") {
    counter = 2;
    SetPhase(StateStart());
    phaseTimer = display->GetFrameStartTicks();
  }
}
