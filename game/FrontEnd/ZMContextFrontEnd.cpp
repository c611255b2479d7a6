/*
 * Takes the finished menu choices on into a race or the track editor. PreStage1 is the driver: it
 * waits for the GUI root's selectionComplete, fades to black, and then prepares the launch, clears
 * the menus and calls a hook, which must have been set through ZMGetContextFrontEndHooks
 * beforehand. A launch without its hook goes through Refuse, which hands the set-up back to the
 * menus. With cheat flag 3, WalkStep steps through the menu pages by itself on a count of calls
 * and ends by marking a championship set-up complete, which takes the same path.
 */
#include "game/FrontEnd/ZMContextFrontEnd.h"

#include <cstdio>

#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIPage.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOTempLocalHeap.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "engine/Token/MAVOTokenManager.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/FrontEnd/ZMPageFront.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/VellHUD/ZMFadeEffect.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"
#include "platform/os/os.h"

namespace {

constexpr const char* kLoadingScript = "SCRIPTS\\GUI\\LoadingContext.kec";
constexpr const char* kEditorRoom = "data\\rooms\\basement\\basement.kec";
constexpr f32 kFadeSeconds = 2.0f;
// Race type of a free-for-all race.
constexpr u32 kRaceFreeForAll = 11;

CZMGUIRoot* FindFrontEndRoot() {
  CMAVOKelInstanceIterator roots(CZMGUIRoot::ms_classId, 0);
  const CMAVOString wanted("Zarmin Gui Root");
  while (CMAVOKel* root = roots.Next()) {
    if (root->name == wanted) return static_cast<CZMGUIRoot*>(root);
  }
  return nullptr;
}

void SwitchPage(const char* page, const char* item) {
  CMAVOKel* found = CMAVOKelRegistrationManager::Get()->FindFirst(CMAVOGUIPageSwitch::ms_classId, 0);
  if (found == nullptr) return;
  const CMAVOString p(page), i(item);
  // SwitchTo gets pointers to these two local strings, so they have to live until the call
  // returns.
  static_cast<CMAVOGUIPageSwitch*>(found)->SwitchTo(&p, &i);
}

// Turns a string without text into "", so that the %s formats and the editor hook get a real
// pointer.
const char* Text(const CMAVOString& s) { return s.c_str() != nullptr ? s.c_str() : ""; }

// "gui set-up mode 2 variant 0 players 1 level 3 race 1 voltage 6 cars 5:1 5:2 5:3 5:4".
void TraceSetUp(const CZMGUIRoot* root) {
  if (!MAVOGUITraceOn()) return;
  char line[256];
  int at = std::snprintf(line, sizeof line, "gui set-up mode %u variant %u players %u level %u race %u voltage %u cars",
                         root->mode, root->raceVariant, root->players, root->level, root->raceNumber, root->voltage);
  // snprintf returns the length it wanted, not the length written, so at can pass the buffer's
  // end. The test then stops the loop before the remaining size, an unsigned subtraction, could
  // wrap around.
  for (u32 p = 0; p < CZMGUIRoot::kPlayers && at > 0 && at < static_cast<int>(sizeof line); ++p) {
    at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), " %u:%u", root->GetPlayerBoxSet(p),
                        root->GetPlayerCar(p));
  }
  MAVOGUITraceLine(line);
}

// "gui race start level 3 type 1 laps 5 room \"...\" track \"...\" cars 51/101 52/2 ...".
void TraceDefinition(const CZMGameDef* definition, u32 level) {
  if (!MAVOGUITraceOn()) return;
  char line[512];
  int at = std::snprintf(line, sizeof line, "gui race start level %u type %u laps %u room \"%s\" track \"%s\" cars",
                         level, definition->GetRaceType(), definition->GetLaps(), Text(definition->GetRoomName()),
                         Text(definition->GetTrackName()));
  for (u32 i = 0; i < definition->GetCarCount() && at > 0 && at < static_cast<int>(sizeof line); ++i) {
    at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), " %u/%u", definition->GetCarId(i),
                        definition->GetDriverId(i));
  }
  MAVOGUITraceLine(line);
}

}  // namespace

MAVO_DEFINE_CREATE(CZMContextFrontEnd)

void CZMContextFrontEnd::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOContextGame::ms_classId, nullptr);
}

// One shared instance, made on the first call. PreStage1 reads it at launch time, so a hook may be
// set at any moment before that.
ZMContextFrontEndHooks& ZMGetContextFrontEndHooks() {
  static ZMContextFrontEndHooks hooks;
  return hooks;
}

CZMContextFrontEnd::CZMContextFrontEnd(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOContextGame(parent, registration) {}

// Looks at the state of every live context of this class. The state stays at fading out from the
// completed choice until the context ends or Refuse sets it back.
bool CZMContextFrontEnd::AnyFadingOut() {
  CMAVOKelInstanceIterator contexts(ms_classId, 1);
  while (CMAVOKel* context = contexts.Next()) {
    if (static_cast<CZMContextFrontEnd*>(context)->state == kStateFadingOut) return true;
  }
  return false;
}

// Runs as a small state machine: new becomes running on the first call, running becomes fading out
// once the selection is complete, and later calls wait for the fade before launching. Without a
// fader the launch follows in the same call.
int CZMContextFrontEnd::PreStage1(u32) {
  CZMFadeEffect* fader = CZMFadeEffect::Get();
  if (state == kStateNew) {
    state = kStateRunning;
    // Only the step count starts over; ms_walkIndex and ms_walkLevel carry on, so the next walk
    // moves to other cars and rooms.
    ms_walkCount = 0;
  }
  CZMGUIRoot* root = FindFrontEndRoot();
  if (root == nullptr) return MAVO_STAGE_CONTINUE;
  // Ahead of the selectionComplete test, so that a choice completed by the walk can be acted on in
  // this same call.
  if (CZMGameStatus::GetCheat(3) != 0) WalkStep(root);
  if (root->selectionComplete == 0) return MAVO_STAGE_CONTINUE;

  if (state == kStateRunning) {
    TraceSetUp(root);
    // Set before the fade starts, so that later calls skip this block and do not restart the fade.
    state = kStateFadingOut;
    if (fader != nullptr) {
      fader->FadeBlack("", 0.0f, 1.0f, kFadeSeconds);
      return MAVO_STAGE_CONTINUE;
    }
  }
  if (fader != nullptr && fader->IsFading()) return MAVO_STAGE_CONTINUE;

  CZMGameStatus* status = CZMGameStatus::Get();
  const u32 level = ZMStatusSetup::Level(status);
  const ZMContextFrontEndHooks& hooks = ZMGetContextFrontEndHooks();
  if (root->mode == ZM_MODE_TRACK_EDITOR) {
    // Refused before ClearFrontEnd, while the menus still exist to go back to.
    if (hooks.launchEditor == nullptr) return Refuse(root, "the track editor");
    // The room and track of the chosen race with cheat flag 4; the
    // basement with no track otherwise, or when the database has no such
    // race.
    CMAVOString room(kEditorRoom);
    CMAVOString track;
    if (CZMGameStatus::GetCheat(4) != 0) {
      if (CZMGameDef* race = CZMInfo::FindChampionshipRace(level, root->raceNumber)) {
        room = race->GetRoomName();
        track = race->GetTrackName();
      }
    }
    ClearFrontEnd();
    {
      // Made under the system's root rather than under this context, so it is not one of the
      // children that ClearFrontEnd deletes; DeleteLoadingContext takes it away after the hook
      // returns.
      CMAVOCacheKelScriptCreator script(kLoadingScript, CMAVOKelSystem::Get()->root, CMAVOTokenCache::kSourceFile, 1000,
                                        1);
    }
    hooks.launchEditor(Text(room), Text(track));
    DeleteLoadingContext();
    return MAVO_STAGE_DELETE_AND_STOP;
  }

  if (hooks.startRace == nullptr) return Refuse(root, "the race start");
  CMAVOTokenManager* words = CMAVOTokenManager::Get();
  const u32 voltage = ZMStatusSetup::Voltage(status);
  // All three are cleared first so that exactly one ends up as 1: voltage 6 sets carvolt6, 9 sets
  // carvolt9, and any other value carvolt3.
  words->SetIntConstant(CMAVOString("carvolt3"), 0);
  words->SetIntConstant(CMAVOString("carvolt6"), 0);
  words->SetIntConstant(CMAVOString("carvolt9"), 0);
  words->SetIntConstant(CMAVOString(voltage == 6 ? "carvolt6" : voltage == 9 ? "carvolt9" : "carvolt3"), 1);

  CMAVOKel* made = CMAVOKelSystem::Get()->CreateObject(CZMGameDef::ms_classId, CMAVOKelSystem::Get()->root);
  // The selection and the state are left as they are, so the next call tries the launch again.
  if (made == nullptr) return MAVO_STAGE_CONTINUE;
  auto* definition = static_cast<CZMGameDef*>(made);
  {
    CMAVOTempLocalHeap scope;
    FillDefinition(root, definition, level);
  }
  // Copied now because the test after the race start needs it, and root is not read again once the
  // front end has been cleared.
  const u32 mode = root->mode;
  ClearFrontEnd();
  TraceDefinition(definition, level);
  hooks.startRace(definition, level);
  // This function owns the definition, so the hook may use the pointer only until it returns.
  delete definition;
  // A demo that could not start (no demo data on the disc) is not tried
  // again each time the title page idles: the start has put the front end
  // back and said why once.
  if (mode == ZM_MODE_DEMO && CZMContextGame::ms_lastStartFailed) CZMPageFront::ms_demoUnavailable = 1;
  DeleteLoadingContext();
  return MAVO_STAGE_DELETE_AND_STOP;
}

// Copies the race that the mode calls for, then lets the root write the players' choices over the
// copy. The order matters: a copy made later would replace them.
void CZMContextFrontEnd::FillDefinition(CZMGUIRoot* root, CZMGameDef* definition, u32 level) {
  switch (root->mode) {
    case ZM_MODE_ARCADE:
    case ZM_MODE_TIME_TRIAL:
    case ZM_MODE_DEMO:
      definition->CopyFrom(CZMInfo::FindChampionshipRace(level, root->raceNumber));
      break;
    case ZM_MODE_CHAMPIONSHIP:
      // A championship begins at race 1 of the level, whatever raceNumber the root holds.
      definition->CopyFrom(CZMInfo::FindChampionshipRace(level, 1));
      break;
    case ZM_MODE_SPECIAL:
      definition->CopyFrom(CZMInfo::FindSpecialRaceDef(level));
      break;
    case ZM_MODE_FREE_FOR_ALL:
      definition->CopyFrom(CZMInfo::FindChampionshipRace(level, root->raceNumber));
      // Free-for-all borrows the chosen race and then overrides three values: the type becomes 11,
      // the car count the number of players, and the laps 99.
      definition->SetRaceType(kRaceFreeForAll);
      definition->SetCarCount(ZMStatusSetup::Players(CZMGameStatus::Get()));
      definition->SetLaps(99);
      break;
    default:
      // No source: the definition stays empty.
      return;
  }
  root->FillGameDef(definition);
}

void CZMContextFrontEnd::ClearFrontEnd() {
  CloseMessageBox();
  DeleteAllChildren();
}

void CZMContextFrontEnd::DeleteLoadingContext() {
  if (ms_loadingContextClassId == 0) return;
  CMAVOKelInstanceIterator contexts(ms_loadingContextClassId, 0);
  const CMAVOString wanted("Loading Context");
  while (CMAVOKel* context = contexts.Next()) {
    if (context->name == wanted) {
      delete context;
      // Leaves at once, so the iterator is not stepped after its current object is gone. At most
      // one context is deleted per call.
      return;
    }
  }
}

int CZMContextFrontEnd::Refuse(CZMGUIRoot* root, const char* missing) {
  static u32 told = 0;
  // One bit per kind of launch, so each message appears once per program run: the editor uses bit
  // 1, the race start bit 2.
  const u32 bit = root->mode == ZM_MODE_TRACK_EDITOR ? 1u : 2u;
  if ((told & bit) == 0) {
    told |= bit;
    OSReport("Front end: %s is not available yet; the set-up goes back to the menus\n", missing);
  }
  // With this still set, the next call of PreStage1 would try the same launch again. The state
  // goes back to running so that a later choice fades out anew, and the fade below reverses the
  // one to black.
  root->selectionComplete = 0;
  root->mode = ZM_MODE_NONE;
  state = kStateRunning;
  if (CZMFadeEffect* fader = CZMFadeEffect::Get()) fader->FadeBlack("", 1.0f, 0.0f, kFadeSeconds);
  return MAVO_STAGE_CONTINUE;
}

// Starts at the index, wrapped to the sequence's length, and takes the first box set that has
// cars. When none has, it falls back to the entry at the index itself.
u32 CZMContextFrontEnd::WalkBoxSet(u32 index) {
  constexpr u32 kLength = sizeof kBoxSetSequence / sizeof kBoxSetSequence[0];
  for (u32 k = 0; k < kLength; ++k) {
    const u32 boxSet = kBoxSetSequence[(index + k) % kLength];
    if (CZMInfo::GetCarCount(boxSet) != 0) return boxSet;
  }
  return kBoxSetSequence[index % kLength];
}

void CZMContextFrontEnd::WalkStep(CZMGUIRoot* root) {
  CZMGameStatus* status = CZMGameStatus::Get();
  // Counts the calls since this context's first one; numbers without a case do nothing, which
  // leaves each page up until the next step.
  switch (++ms_walkCount) {
    case 30: {
      if (ms_walkLevel == 0) {
        ms_walkLevel = 1;
      } else if (const u32 next = CZMInfo::GetNextRoom(ms_walkLevel, ms_walkVoltage)) {
        ms_walkLevel = next;
      }
      if (ms_walkLevel > 5) ms_walkLevel = 1;
      root->SetPlayerBoxSet(0, WalkBoxSet(ms_walkIndex));
      root->SetPlayerCar(0, 1);
      root->level = ms_walkLevel;
      root->raceNumber = 1;
      root->voltage = ms_walkVoltage;
      // Written to the status as well as the root, because PreStage1 takes the level and voltage
      // from the status but the race number from the root.
      ZMStatusSetup::SetLevel(status, ms_walkLevel);
      ZMStatusSetup::SetRaceNumber(status, 1);
      ZMStatusSetup::SetVoltage(status, ms_walkVoltage);
      SwitchPage("main_page", "main_but1");
      break;
    }
    case 60:
      SwitchPage("gamemode_page", "gamemode_slider1");
      break;
    case 90:
      SwitchPage("voltage_page", "voltage_slider1");
      break;
    case 120:
      SwitchPage("boxset_page", "boxset_slider1");
      break;
    case 200:
      SwitchPage("car_page", "car_slider1");
      break;
    case 230:
      SwitchPage("room_page", "room_slider1");
      break;
    case 260:
      root->players = 1;
      ZMStatusSetup::SetPlayers(status, 1);
      for (u32 player = 0; player < CZMGUIRoot::kPlayers; ++player) {
        // Replaces the box set from step 30 with the one at the next index, the same for all
        // players; their cars differ, player 0 getting car 1, player 1 car 2 and so on.
        root->SetPlayerBoxSet(player, WalkBoxSet(ms_walkIndex + 1));
        root->SetPlayerCar(player, player + 1);
      }
      root->SetSelectionComplete(1);
      root->mode = ZM_MODE_CHAMPIONSHIP;
      ZMStatusSetup::SetMode(status, ZM_MODE_CHAMPIONSHIP);
      // Runs from 0 to 6 and then starts over, so seven walks use seven different starting places.
      if (++ms_walkIndex > 6) ms_walkIndex = 0;
      break;
    default:
      break;
  }
}
