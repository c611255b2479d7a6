/*
 * Implements the rules of the special race modes and the free-for-all. The per-frame check,
 * PreStage1, compares the phase it is given with the race context's phases: idle resets the mode,
 * racing looks for the deciding event, and some modes also prepare at start or Go. Once decided is
 * set, the racing check rests until a reset. Outcomes go to the results page through Report or the
 * free-for-all's place calls, while cars change driver through a request flag on the player's
 * controller or by adding or deleting a computer driver child.
 */
#include "game/core/ZMRaceModes.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "engine/Game/mavokelgame.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/CarAI/czmplugincarai.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/TrackObject/CZMMine.h"
#include "game/TrackObject/CZMPickUp.h"
#include "game/TrackObject/CZMPickUpGlobalSetup.h"
#include "game/VellHUD/ZarminHUD.h"
#include "game/VellHUD/ZarminResults.h"
#include "game/cars/czmplugincarpcont.h"
#include "game/cars/zmcar.h"
#include "game/core/ZMGameStatus.h"

namespace {

// The lookup goes by this exact name, so the text object in the race GUI must carry it for the
// time to be seen.
constexpr const char* kTimerText = "CountdownTimer";

u32 RaceModesRaceType() {
  const CZMContextGame* race = CZMContextGame::Get();
  return race != nullptr ? race->GetRaceType() : 0;
}

// A special race (type 4) with that number in force.
bool SpecialRaceIs(u32 number) {
  const CZMGameStatus* status = CZMGameStatus::Get();
  // The number alone is not enough: it counts only while the race type is special, so a number
  // still held by the status during another kind of race starts no mode.
  return CZMContextGame::Get() != nullptr && RaceModesRaceType() == ZM_RACETYPE_SPECIAL && status != nullptr &&
         status->currentSpecialRace == number;
}

// Won (1) or lost (0) to the results page, when there is one.
void Report(int won) {
  if (ZarminResults* results = ZarminResults::Find()) results->ShowSpecialRaceEnd(won);
}

CZMPluginCarPCont* PlayerController(CMAVOKel* car) {
  // A class id of 0 means the class has not been registered, so there is nothing to search for.
  // Finding this child is how the modes tell a player's car from an opponent's.
  if (car == nullptr || CZMPluginCarPCont::ms_classId == 0) return nullptr;
  return static_cast<CZMPluginCarPCont*>(car->FindChildByClass(CZMPluginCarPCont::ms_classId));
}

CZMCar* FirstCar() {
  // Simply the first car the registry finds. The mine field treats it as the player's car, so the
  // order of the cars matters there.
  return static_cast<CZMCar*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMCar::ms_classId, 1));
}

CZMPluginCarPCont* FirstPlayerController() {
  if (CZMPluginCarPCont::ms_classId == 0) return nullptr;
  return static_cast<CZMPluginCarPCont*>(
      CMAVOKelRegistrationManager::Get()->FindFirst(CZMPluginCarPCont::ms_classId, 1));
}

void HandOver(CZMPluginCarPCont* controller) {
  // Leaves a request on the controller instead of swapping the driver here. Null is accepted, so
  // callers can pass a lookup result straight in.
  if (controller != nullptr) controller->handOverRequest = 1;
}

// The player 1-4 of a car's controller named "Player n"; 0 for any other.
u32 PlayerNumber(CMAVOKel* car) {
  const CZMPluginCarPCont* controller = PlayerController(car);
  const char* name = controller != nullptr ? controller->controllerName.c_str() : nullptr;
  if (name == nullptr || std::strncmp(name, "Player ", 7) != 0) return 0;
  // The digit is tested before the character after it, so the read never passes the end of the
  // string: "Player 3" gives 3, "Player 12" fails on its second digit, and "Player " fails on the
  // terminator.
  if (name[7] < '1' || name[7] > '4' || name[8] != '\0') return 0;
  return static_cast<u32>(name[7] - '0');
}

// The cars' view of the free-for-all's lives.
int FreeForAllLives(s32* hits) {
  CZMSpecialRace* mode = CZMGameStatus::GetFreeForAll();
  // The game status answers with the base type, so the class is checked before the cast. On 0 the
  // caller's value is untouched.
  if (mode == nullptr || !mode->IsA(CZMFreeForAll::ms_classId)) return 0;
  *hits = static_cast<s32>(static_cast<CZMFreeForAll*>(mode)->lives);
  return 1;
}

constexpr MAVOScriptKeyword kTimeKeywords[] = {{"time", ZMTimedRaceMode::ScriptTime}};
// Zeroed until RegisterWords fills it, and one entry longer than the keyword list, which leaves
// room for an empty entry after the last word.
MAVOKelScriptMethod s_timedMethods[std::size(kTimeKeywords) + 1] = {};
constexpr MAVOScriptKeyword kFreeForAllKeywords[] = {{"hits", CZMFreeForAll::ScriptHits}};
MAVOKelScriptMethod s_freeForAllMethods[std::size(kFreeForAllKeywords) + 1] = {};

}  // namespace

// ---- The timer ---------------------------------------------------------------------------------

void ZMRaceModeTimer::Find(CMAVOKel* owner, f32 seconds) {
  // The old reference goes first, so repeated resets don't pile up references, and a failed search
  // leaves null, which turns Show into a no-op.
  delete m_text;
  m_text = nullptr;
  CMAVOKel* text = CMAVOGUIText::ms_classId != 0 ? CMAVOKelRegistrationManager::Get()->FindByName(
                                                       CMAVOString(kTimerText), CMAVOGUIText::ms_classId, 1)
                                                 : nullptr;
  if (text == nullptr) return;
  m_text = owner->CreateReference(text);
  // The time is written before the text is made visible, so a leftover value from an earlier race
  // is not shown.
  Show(seconds);
  static_cast<CMAVOGUIText*>(text)->SetVisible(true);
}

void ZMRaceModeTimer::Show(f32 seconds) const {
  auto* text = m_text != nullptr ? static_cast<CMAVOGUIText*>(m_text->GetTarget()) : nullptr;
  if (text == nullptr) return;
  char shown[32];
  ZarminHUD::FormatTime(shown, sizeof shown, seconds);
  text->SetText(shown);
}

void ZMRaceModeTimer::CountDown(f32* timeLeft) const {
  // Once the time is used up the text is no longer rewritten. The last step may overshoot: 0.01 s
  // left minus a frame of 1/60 s leaves about -0.007, so callers test for zero or less, not for
  // equality.
  if (*timeLeft <= 0.0f) return;
  *timeLeft -= FrameSeconds();
  Show(*timeLeft);
}

// Frame steps are sixtieths of a second, already scaled by game time: 2 steps make about 0.033 s.
f32 ZMRaceModeTimer::FrameSeconds() { return CMAVONDLInterface::Get()->scaledFrameSteps * (1.0f / 60.0f); }

// ---- Cop chase ---------------------------------------------------------------------------------

MAVO_DEFINE_CREATE(CZMCopChase)

void CZMCopChase::InitScript(CMAVOKelRegistration* registration) {
  // Naming CZMSpecialRace as the base class is what ties the mode to the shared special-race
  // words; null means it adds none of its own.
  MAVOKelScriptInitClass(registration, CZMSpecialRace::ms_classId, nullptr);
}

CZMCopChase::CZMCopChase(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : ZMRaceMode(parent, registration) {}

int CZMCopChase::EndRace(int) {
  Report(0);
  return 0;
}

int CZMCopChase::PreStage1(u32 phase) {
  if (!SpecialRaceIs(kNumber)) return MAVO_STAGE_CONTINUE;
  if (phase == StateIdB()) {
    decided = 0;
  } else if (phase == CZMContextGame::StateRacing() && decided == 0) {
    CMAVOKelInstanceIterator cars(CZMCar::ms_classId, 0);
    CZMCar* caught = nullptr;
    while (CMAVOKel* car = cars.Next()) {
      // One life left counts as caught. The walk stops at the first such car, so if two reach it
      // in the same frame, the order of the walk decides the race.
      if (static_cast<CZMCar*>(car)->lives == 1) {
        caught = static_cast<CZMCar*>(car);
        break;
      }
    }
    if (caught == nullptr) return MAVO_STAGE_CONTINUE;
    // A controller on the caught car means the player was caught and has lost. Otherwise an
    // opponent was caught, and the player's controller has to be found through the registry.
    if (CZMPluginCarPCont* own = PlayerController(caught)) {
      HandOver(own);
      Report(0);
    } else {
      HandOver(FirstPlayerController());
      Report(1);
    }
    // Without this the same caught car would report the result again on the next racing frame.
    decided = 1;
  } else if (phase == CZMContextGame::StateGo()) {
    // The player drives from the start, without the usual handicap.
    CZMPickUpGlobalSetup::raceHandicapFactor = 0.0f;
    CZMPluginCarPCont* controller = FirstPlayerController();
    CZMCar* car = controller != nullptr ? controller->GetCar() : nullptr;
    // Deleting the computer driver child leaves the car to its player controller; when there is no
    // such child, the delete of null does nothing.
    if (car != nullptr && CZMPluginCarAI::ms_classId != 0) delete car->FindChildByClass(CZMPluginCarAI::ms_classId);
  }
  return MAVO_STAGE_CONTINUE;
}

// ---- The modes against the clock ---------------------------------------------------------------

void ZMTimedRaceMode::RegisterWords() { MAVORegisterScriptWords(s_timedMethods, kTimeKeywords); }

// The seconds given here are a default. A script line changes startTime alone, so timeLeft follows
// at the next Restart.
ZMTimedRaceMode::ZMTimedRaceMode(CMAVOKelChildList* parent, CMAVOKelRegistration* registration, f32 seconds)
    : ZMRaceMode(parent, registration), startTime(seconds), timeLeft(seconds) {}

int ZMTimedRaceMode::ScriptTime(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 seconds = 0.0f;
  // A line without a readable number still answers 1 and leaves the start time as it was.
  if (!MAVOReadScriptNumbers(reader, &seconds, 1)) return 1;
  CMAVOKel* mode = reader->GetCurrentObject();
  // ZMTimedRaceMode has no class id of its own, so the cast is guarded by testing for the two
  // concrete modes. A new timed mode must be added here, or its `time` line has no effect.
  if (mode->IsA(CZMMineFChallenge::ms_classId) || mode->IsA(CZMCountdown::ms_classId)) {
    static_cast<ZMTimedRaceMode*>(mode)->startTime = seconds;
  }
  return 1;
}

void ZMTimedRaceMode::Restart() {
  decided = 0;
  // Set before Find, which writes this value into the text straight away.
  timeLeft = startTime;
  timer.Find(this, timeLeft);
}

bool ZMTimedRaceMode::RunOut() {
  // Each call takes a whole frame's time off, so call it once per frame; a second call would make
  // the clock run twice as fast.
  timer.CountDown(&timeLeft);
  return timeLeft <= 0.0f;
}

// ---- Countdown ---------------------------------------------------------------------------------

MAVO_DEFINE_CREATE(CZMCountdown)

void CZMCountdown::InitScript(CMAVOKelRegistration* registration) {
  // The mine field hands over the same table, so both timed modes share one `time` handler.
  MAVOKelScriptInitClass(registration, CZMSpecialRace::ms_classId, s_timedMethods);
}

CZMCountdown::CZMCountdown(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : ZMTimedRaceMode(parent, registration, 10.0f) {}

int CZMCountdown::EndRace(int won) {
  // The first outcome stands. If time runs out and the normal end later calls this with 1, the
  // page still shows the loss, although 1 is returned.
  if (decided == 0) {
    decided = 1;
    Report(won);
  }
  return won;
}

int CZMCountdown::PreStage1(u32 phase) {
  if (!SpecialRaceIs(kNumber)) return MAVO_STAGE_CONTINUE;
  if (phase == StateIdB()) {
    Restart();
  } else if (phase == CZMContextGame::StateRacing() && decided == 0) {
    // Time is counted in the racing phase alone, so the start and the countdown cost nothing. With
    // the default 10 s and one step per frame this takes about 600 racing frames.
    if (RunOut()) EndRace(0);
  }
  return MAVO_STAGE_CONTINUE;
}

// ---- Mine field --------------------------------------------------------------------------------

MAVO_DEFINE_CREATE(CZMMineFChallenge)

void CZMMineFChallenge::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMSpecialRace::ms_classId, s_timedMethods);
}

CZMMineFChallenge::CZMMineFChallenge(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : ZMTimedRaceMode(parent, registration, 50.0f) {}

int CZMMineFChallenge::EndRace(int won) {
  // An outcome is meant for a player, so nothing is reported when the first car has no player
  // controller; the mode still counts as decided.
  if (PlayerController(FirstCar()) != nullptr) Report(won);
  decided = 1;
  return won;
}

void CZMMineFChallenge::LayMines() {
  if (CZMPickUp::ms_classId == 0) return;
  // A retry or a restart passes the start phase again without a new build,
  // and the mines of the run before stay armed in a mine field: they go
  // back to the pool first, so that every start has one mine for each
  // pick-up, laid afresh where the ones set off were.
  if (CZMMine::ms_classId != 0) {
    // The armed mines are gathered first and put back afterwards, so the walk over the mines has
    // ended before any of them changes state.
    std::vector<CZMMine*> armed;
    CMAVOKelInstanceIterator mines(CZMMine::ms_classId, 1);
    while (CMAVOKel* mine = mines.Next()) {
      if (static_cast<CZMMine*>(mine)->IsArmed()) armed.push_back(static_cast<CZMMine*>(mine));
    }
    for (CZMMine* mine : armed) mine->Deactivate();
  }
  CMAVOKelInstanceIterator pickUps(CZMPickUp::ms_classId, 0);
  while (CMAVOKel* object = pickUps.Next()) {
    auto* pickUp = static_cast<CZMPickUp*>(object);
    if (pickUp->category != CZMPickUp::kPickUp) continue;
    // Hidden, not deleted: the pick-up must survive, because the next start walks the pick-ups
    // again to find where the mines belong.
    if (NiAVObject* node = pickUp->GetNode()) node->SetAppCulled(true);
    CZMMine* mine = CZMMine::Spawn();
    if (mine == nullptr) continue;
    mine->SetTrackPiece(pickUp->GetTrackPiece());
    mine->laneCoord = pickUp->laneCoord;
    mine->fraction = pickUp->fraction;
    mine->PlaceOnTrack(pickUp->GetTrackPiece(), pickUp->laneCoord, pickUp->fraction);
    // Speed is borrowed as a distance here. PlaceAlongLane moves the mine by its speed over a step
    // of 1, so a pick-up length of 4 gives -4 and puts the mine 4 back along the lane. It is set
    // to 0 afterwards so that the mine stays put.
    mine->speed = -pickUp->GetLength();
    mine->PlaceAlongLane(nullptr, 1.0f);
    mine->speed = 0.0f;
  }
}

int CZMMineFChallenge::PreStage1(u32 phase) {
  if (!SpecialRaceIs(kNumber)) return MAVO_STAGE_CONTINUE;
  if (phase == StateIdB()) {
    Restart();
  } else if (phase == CZMContextGame::StateStart()) {
    LayMines();
    decided = 0;
  } else if (phase == CZMContextGame::StateRacing() && decided == 0) {
    if (RunOut()) {
      HandOver(PlayerController(FirstCar()));
      EndRace(0);
    }
    CZMCar* first = FirstCar();
    // A crash loses the race however much time is left.
    if (first != nullptr && first->carState == CZMCar::kStateCrashed) {
      HandOver(PlayerController(first));
      EndRace(0);
    }
  }
  return MAVO_STAGE_CONTINUE;
}

// ---- Head-to-head ------------------------------------------------------------------------------

MAVO_DEFINE_CREATE(CZMH2HChallenge)

void CZMH2HChallenge::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMSpecialRace::ms_classId, nullptr);
}

CZMH2HChallenge::CZMH2HChallenge(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CZMSpecialRace(parent, registration) {}

int CZMH2HChallenge::EndRace(int won) {
  // There is no decided flag in this class, so the caller controls how often the result is
  // reported.
  Report(won);
  return won;
}

// ---- Free-for-all ------------------------------------------------------------------------------

MAVO_DEFINE_CREATE(CZMFreeForAll)

void CZMFreeForAll::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CZMSpecialRace::ms_classId, s_freeForAllMethods);
}

void CZMFreeForAll::RegisterWords() { MAVORegisterScriptWords(s_freeForAllMethods, kFreeForAllKeywords); }

CZMFreeForAll::CZMFreeForAll(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : ZMRaceMode(parent, registration) {}

int CZMFreeForAll::ScriptHits(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // Fills this mode's own lives, not the hits field of the base class. FreeForAllLives reads it
  // when the cars ask. The cast has no class check, so the word must stay in this class's table.
  static_cast<CZMFreeForAll*>(reader->GetCurrentObject())->lives = static_cast<u32>(reader->ReadInt());
  return 1;
}

int CZMFreeForAll::PreStage1(u32 phase) {
  if (CZMContextGame::Get() == nullptr) return MAVO_STAGE_CONTINUE;
  // The countdown clears the flag as well as idle, so the rule is ready again even if a new run
  // doesn't pass through idle.
  if (phase == StateIdB() || phase == CZMContextGame::StateCountdown()) {
    decided = 0;
    return MAVO_STAGE_CONTINUE;
  }
  if (phase != CZMContextGame::StateRacing() || RaceModesRaceType() != ZM_RACETYPE_FREEFORALL || decided != 0) {
    return MAVO_STAGE_CONTINUE;
  }
  ZarminResults* results = ZarminResults::Find();
  u8 stillIn = 0;
  CZMCar* last = nullptr;
  CMAVOKelInstanceIterator cars(CZMCar::ms_classId, 0);
  while (CMAVOKel* object = cars.Next()) {
    auto* car = static_cast<CZMCar*>(object);
    // A car is out at its last life: starting with 3, it drops out after losing two. Opponents
    // count towards those still in, but take no place, since PlayerNumber gives 0 for them.
    if (car->lives > 1) {
      ++stillIn;
      last = car;
    } else if (const u32 player = PlayerNumber(car); player != 0 && results != nullptr) {
      // Runs on each racing frame until the race is decided, so a player who is out is passed to
      // AssignPlace repeatedly, not just at the moment of dropping out.
      results->AssignPlace(player);
    }
  }
  if (stillIn != 1) return MAVO_STAGE_CONTINUE;
  // The survivor is placed after the walk, once the players who are out have had their turn. With
  // exactly one car still in, last can't be null.
  if (const u32 player = PlayerNumber(last); player != 0 && results != nullptr) results->AssignPlace(player);
  // Every car is driven by the computer from now on; a car that has a
  // computer driver keeps its one.
  CMAVOKelInstanceIterator handed(CZMCar::ms_classId, 0);
  while (CMAVOKel* car = handed.Next()) {
    // The check for an existing driver prevents a car from ending up with two computer drivers.
    if (CZMPluginCarAI::ms_classId != 0 && car->FindChildByClass(CZMPluginCarAI::ms_classId) == nullptr) {
      CZMPluginCarAI::Create(car);
    }
  }
  decided = 1;
  // Comes last, so that the table is built after the final place has been given.
  if (results != nullptr) results->UpdateFreeForAllResults();
  return MAVO_STAGE_CONTINUE;
}

// ---- Registration ------------------------------------------------------------------------------

void ZMRegisterRaceModeClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  // The words go first because each InitScript hands its method table over by address, and the
  // tables are empty until these calls fill them.
  ZMTimedRaceMode::RegisterWords();
  CZMFreeForAll::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  MAVORegisterClass<CZMCopChase>(registry, "CZMCopChase");
  MAVORegisterClass<CZMCountdown>(registry, "CZMCountdown");
  MAVORegisterClass<CZMMineFChallenge>(registry, "CZMMineFChallenge");
  MAVORegisterClass<CZMH2HChallenge>(registry, "CZMH2HChallenge");
  MAVORegisterClass<CZMFreeForAll>(registry, "CZMFreeForAll");
  // The free-for-all's lives reach the cars.
  ZMGetCarHooks().race.freeForAllHits = FreeForAllLives;
}
