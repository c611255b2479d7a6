/*
 * Moves a race through its phases once per update frame and takes it apart at the end. Update
 * hands the current phase to the objects below through propagatestate, then works out the next one
 * from counter, phaseTimer and the race type; its return value also decides whether those objects
 * run this frame. LeaveRace ends a race that ran and AbandonStart one that failed to start.
 * Outside a test drive both free the race's resources, run the front end script and then delete
 * the loading context.
 */
#include "game/Race/ZMContextGame.h"

#include <cstdio>

#include "NiSystem/Console/NiSystem.h"
#include "engine/Mem/MAVOSmallObjAllocator.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "game/Camera/CZMPluginCameraManager.h"
#include "game/Race/ZMGameDef.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"
#include "platform/os/os.h"

namespace {

constexpr const char* kLoadingContext = "Loading Context";
constexpr const char* kContextGameLoadingScript = "SCRIPTS\\GUI\\LoadingContext.kec";
constexpr const char* kFrontEndScript = "SCRIPTS\\Gui\\Front_End.KEC";

// A phase id, drawn from the type-id counter on the first call.
struct PhaseId {
  u32 id = 0;
  bool drawn = false;
  u32 Get() {
    if (!drawn) {
      drawn = true;
      id = CMAVOKelRegistrationManager::NewTypeId();
    }
    return id;
  }
};

// The ids follow the order of the first calls, not the order of this list, and are unknown at
// compile time. That is why the phases are told apart by if chains and not by a switch.
PhaseId s_start, s_preview, s_countdown, s_go, s_racing, s_paused, s_results, s_nextRace, s_buildRace;

CMAVOKel* RootObject() { return CMAVOKelSystem::Get()->root; }

CMAVOKel* ContextGameFindLoadingContext() {
  CMAVOKel* root = RootObject();
  return root != nullptr ? root->FindByName(CMAVOString(kLoadingContext)) : nullptr;
}

// The first object of that name of the class (or derived); none while the
// class is not registered.
CMAVOKel* FindNamed(const char* objectName, u32 classId) {
  if (classId == 0) return nullptr;
  return CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(objectName), classId, 1);
}

void RunScriptUnderRoot(const char* path) {
  // Constructing the creator is what runs the script; the object itself is not needed afterwards
  // and goes at the end of the function.
  CMAVOCacheKelScriptCreator script(path, RootObject(), CMAVOTokenCache::kSourceFile, 1000, 1);
}

}  // namespace

ZMRaceHooks& ZMGetRaceHooks() {
  static ZMRaceHooks hooks;
  return hooks;
}

MAVO_DEFINE_CREATE(CZMContextGame)

void CZMContextGame::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOContextGame::ms_classId, nullptr);
}

// m_tracedPhase is declared after phase, so it can be initialised from it. Starting out equal
// keeps the initial idle phase from being traced as a change.
CZMContextGame::CZMContextGame(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOContextGame(parent, registration), phase(StateIdB()), m_tracedPhase(phase) {
  ms_instance = this;
  enablestage = MAVO_PRESTAGE1 | MAVO_PRESTAGE2 | MAVO_POSTSTAGE2;
}

CZMContextGame::~CZMContextGame() {
  // A newer context may have registered itself already, and deleting the older one must not clear
  // that entry.
  if (ms_instance == this) ms_instance = nullptr;
}

u32 CZMContextGame::StateStart() { return s_start.Get(); }
u32 CZMContextGame::StatePreview() { return s_preview.Get(); }
u32 CZMContextGame::StateCountdown() { return s_countdown.Get(); }
u32 CZMContextGame::StateGo() { return s_go.Get(); }
u32 CZMContextGame::StateRacing() { return s_racing.Get(); }
u32 CZMContextGame::StatePaused() { return s_paused.Get(); }
u32 CZMContextGame::StateResults() { return s_results.Get(); }
u32 CZMContextGame::StateNextRace() { return s_nextRace.Get(); }
u32 CZMContextGame::StateBuildRace() { return s_buildRace.Get(); }

// The table is built on each call because the ids exist only at run time; building it also draws
// those not used so far.
const char* CZMContextGame::PhaseName(u32 id) {
  const struct {
    u32 id;
    const char* name;
  } kNames[] = {
      {StateIdB(), "idle"},
      {StateStart(), "Start"},
      {StatePreview(), "Preview"},
      {StateCountdown(), "Countdown"},
      {StateGo(), "Go"},
      {StateRacing(), "Racing"},
      {StatePaused(), "Paused"},
      {StateResults(), "Results"},
      {StateNextRace(), "NextRace"},
      {StateBuildRace(), "BuildRace"},
      {StateIdA(), "exit"},
  };
  for (const auto& entry : kNames) {
    if (entry.id == id) return entry.name;
  }
  return "?";
}

u32 CZMContextGame::GetRaceType() const { return raceDefinition != nullptr ? raceDefinition->GetRaceType() : 0; }

void CZMContextGame::SetPhase(u32 next) {
  phase = next;
  NoteChange();
}

void CZMContextGame::NoteChange() {
  if (phase == m_tracedPhase) return;
  const u32 previous = m_tracedPhase;
  // Recorded before the hook is tested, so a trace installed later does not report an old change.
  m_tracedPhase = phase;
  void (*const trace)(const char*) = ZMGetRaceHooks().raceTrace;
  if (trace == nullptr) return;
  char line[128];
  std::snprintf(line, sizeof line, "race: frame %u %s -> %s counter %u", CMAVONDLInterface::Get()->frameCounter,
                PhaseName(previous), PhaseName(phase), counter);
  trace(line);
}

int CZMContextGame::Update(u32) {
  CMAVONDLInterface* display = CMAVONDLInterface::Get();
  // The phases' seconds are counted in ticks of the frame clock: a second
  // is then the same number of frames wherever the race started.
  const s64 frameStart = display->GetFrameStartTicks();
  const s64 second = OSSecondsToTicks(1);
  const u32 raceType = GetRaceType();
  // A phase set from outside since the last frame.
  NoteChange();

  if (phase == StateIdB()) {
    if (ZMGetRaceHooks().raceFirstFrame != nullptr) ZMGetRaceHooks().raceFirstFrame();
    countdownStart = NiGetCurrentTicks();
    display->paused = 0;
    if (raceType == ZM_RACETYPE_TIMETRIAL) {
      SetUpGhostCar();
    } else if (CZMGameStatus::GetCheat(9) != 0) {
      GhostHumanCars();
    }
  }

  // What the objects below see this frame: the phase before any change.
  propagatestate = phase;

  if (phase == StateIdB()) {
    // Two Start updates follow. The first lowers the counter to 1 and lets the children run, so
    // they see Start once; the second reaches 0 and skips them, as propagatestate would still say
    // Start.
    counter = 2;
    SetPhase(StateStart());
  } else if (phase == StateStart()) {
    if (counter > 0) --counter;
    if (counter == 0) {
      // Set before SetPhase, because the trace line written there prints the counter.
      counter = 5;
      phaseTimer = frameStart;
      SetPhase(raceType == ZM_RACETYPE_TESTDRIVE ? StateRacing() : StatePreview());
      return MAVO_STAGE_SKIP_CHILDREN;
    }
  } else if (phase == StatePreview()) {
    if (skipPreview != 0 || CZMGameStatus::GetCheat(1) != 0 || raceType == ZM_RACETYPE_DEMO) {
      // A demo race always passes through here, so its 60 seconds run from the countdown and not
      // from the idle frame. The counter is not touched in this branch, and the checks below still
      // run in the same update.
      countdownStart = NiGetCurrentTicks();
      SetPhase(StateCountdown());
    }
    if (CZMPluginCameraManager::HasPreviewKeys()) {
      // A keyed preview runs until the camera manager reports it finished
      // (or the player skips it).
      if (CZMPluginCameraManager::ms_previewFinished != 0) {
        counter = 6;
        SetPhase(StateCountdown());
      }
    } else if (frameStart - phaseTimer > second) {
      // The new second starts at this frame, not at the old start plus one second, so a frame of
      // three seconds lowers the counter by one and not by three.
      phaseTimer = frameStart;
      if (counter > 0) --counter;
      if (counter == 0) {
        counter = 3;
        SetPhase(StateCountdown());
      }
    }
  } else if (phase == StateCountdown()) {
    if (frameStart - phaseTimer > second) {
      phaseTimer = frameStart;
      if (counter > 0) --counter;
      if (counter == 0) SetPhase(StateGo());
    }
  } else if (phase == StateGo()) {
    // Go lasts a single update: the children see it this frame and Racing on the next.
    SetPhase(StateRacing());
  } else if (phase == StateRacing()) {
    if (raceType == ZM_RACETYPE_DEMO && NiGetCurrentTicks() - countdownStart > 60 * second) {
      SetPhase(StateIdA());
      return MAVO_STAGE_SKIP_CHILDREN;
    }
  } else if (phase == StateBuildRace()) {
    BuildRace();
    return MAVO_STAGE_SKIP_CHILDREN;
  } else if (phase == StateNextRace()) {
    HideMessageBox();
    if (raceType == ZM_RACETYPE_CHAMPIONSHIP) {
      // With a count of 4, raceNumber 3 moves on to race 4, and raceNumber 4 leaves for the exit
      // phase. If the new number has no definition, the phase stays NextRace and the next update
      // tries the number after it.
      if (raceNumber < CZMInfo::GetChampionshipRaceCount(championshipId)) {
        ++raceNumber;
        CZMGameDef* next = CZMInfo::FindChampionshipRace(championshipId, raceNumber);
        if (next != nullptr) {
          // The existing definition is overwritten field by field, so what is not set here, such
          // as the race type, carries over to the next race.
          raceDefinition->SetTrackName(next->GetTrackName());
          raceDefinition->SetRoomId(0);
          raceDefinition->SetRoomName(next->GetRoomName());
          raceDefinition->SetLaps(next->GetLaps());
          BuildRace();
          return MAVO_STAGE_SKIP_CHILDREN;
        }
      } else {
        SetPhase(StateIdA());
        return MAVO_STAGE_SKIP_CHILDREN;
      }
    }
  } else if (phase == StateIdA()) {
    return LeaveRace();
  }
  return MAVO_STAGE_CONTINUE;
}

int CZMContextGame::PostRender(u32) {
  CMAVONDLInterface::Get()->EndFrame();
  return MAVO_STAGE_CONTINUE;
}

// Static, since there may be no context yet and an existing one is deleted here; the caller must
// not use its pointer afterwards. The race's objects go before the resource arenas are flushed.
void CZMContextGame::AbandonStart(CZMContextGame* race, const char* why) {
  OSReport("Race start: %s; back to the front end\n", why);
  ms_lastStartFailed = true;
  if (race != nullptr) {
    race->DeleteAllChildren();
    race->raceDefinition = nullptr;
    delete race;
  }
  FreeRaceResources();
  RunScriptUnderRoot(kFrontEndScript);
  delete ContextGameFindLoadingContext();
  CMAVONDLInterface::Get()->paused = 0;
}

int CZMContextGame::LeaveRace() {
  const ZMRaceHooks& hooks = ZMGetRaceHooks();
  // The presence of the editor object is what marks a test drive. This branch returns before
  // FreeRaceResources, so the arenas are not flushed, and the track is handed back before the
  // editor is told that the drive has ended.
  if (CMAVOKel* editor = FindNamed("Track Piece Editor", hooks.pieceEditorClassId)) {
    // A test drive: the track goes back to the editor, and no front end is
    // loaded.
    CMAVOKel* editorContext = FindNamed("mainloop", hooks.editorContextClassId);
    if (editorContext != nullptr && hooks.returnTrackToEditor != nullptr)
      hooks.returnTrackToEditor(this, editorContext);
    if (hooks.endTestDrive != nullptr) hooks.endTestDrive(editor);
    return MAVO_STAGE_DELETE_AND_STOP;
  }
  HideMessageBox();
  {
    // The loading script's reader lives until its screen has been drawn.
    CMAVOCacheKelScriptCreator loadingScript(kContextGameLoadingScript, RootObject(), CMAVOTokenCache::kSourceFile,
                                             1000, 1);
    if (CMAVOKel* loading = ContextGameFindLoadingContext()) {
      FadeLoadingScreen(1.0f, 0.0f, 1.0f);
      DrawLoadingScreen();
      SetLoadingProgressScale(loading, 260.0f);
    }
  }
  // Done after the loading frame has been drawn, so that the teardown happens behind the loading
  // screen.
  DeleteAllChildren();
  raceDefinition = nullptr;
  FreeRaceResources();
  RunScriptUnderRoot(kFrontEndScript);
  delete ContextGameFindLoadingContext();
  CMAVONDLInterface::Get()->paused = 0;
  // Unlike AbandonStart, this runs inside the context's own update, so the deletion is left to the
  // caller through the return value; deleting here as well would destroy the object twice.
  return MAVO_STAGE_DELETE_AND_STOP;
}
