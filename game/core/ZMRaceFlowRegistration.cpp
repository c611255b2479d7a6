/*
 * Feeds the race flow's script words and classes to the registration manager, then connects the
 * track pieces and the cars to them. The cars get a table of plain functions, most of them defined
 * here, which look up the live game status, context, running order or world anew on each call and
 * hold nothing between calls, so they can be installed before a race exists. A missing object
 * gives 0 or null. Words come before classes, and the world's class id is passed on after its
 * class is registered.
 */
#include "game/core/ZMRaceFlowRegistration.h"

#include "engine/System/mavokelregistrationmanager.h"
#include "game/Race/ZMBridgeCountDown.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/Race/ZMRaceStatus.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/cars/zmcar.h"
#include "game/core/ZMDataList.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMInfo.h"
#include "game/core/ZMRaceRuleBase.h"
#include "game/core/ZMWorld.h"

namespace {

// The car's view of the race: the game status (its cheats too), the race rules, the first
// running order and the first race world.
int CarSpeedFactor(f32* factor) {
  const CZMGameStatus* status = CZMGameStatus::Get();
  // Without a game status the answer is 0 and *factor is left untouched, so the caller must test
  // the result before using the value.
  if (status == nullptr) return 0;
  *factor = status->speedFactor;
  return 1;
}
s32 CarRaceType() {
  const CZMContextGame* race = CZMContextGame::Get();
  // Type 0 is also the answer when no race context exists, so a caller can't tell the two apart
  // from this number.
  return race != nullptr ? static_cast<s32>(race->GetRaceType()) : 0;
}
s32 CarSpecialRaceNumber() {
  const CZMGameStatus* status = CZMGameStatus::Get();
  return status != nullptr ? static_cast<s32>(status->currentSpecialRace) : 0;
}
int CarFreeForAll() { return CZMGameStatus::GetFreeForAll() != nullptr ? 1 : 0; }
CZMRaceStatus* FirstRaceStatus() {
  // Looked up again on each call instead of being cached, so no pointer to a running order
  // outlives its race.
  return static_cast<CZMRaceStatus*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMRaceStatus::ms_classId, 1));
}
u32 CarRankedCount() {
  CZMRaceStatus* status = FirstRaceStatus();
  return status != nullptr ? status->carCount : 0;
}
u32 CarPosition(u32 carId) {
  CZMRaceStatus* status = FirstRaceStatus();
  // Position 0 stands for no running order at all.
  return status != nullptr ? status->GetPositionOfCar(carId) : 0;
}
// The current special race's settings (none outside time trials and
// special races).
int CarSpecialRacePickUps(u32* setting) {
  const CZMSpecialRace* special = CZMGameStatus::GetCurrentSpecialRace();
  // The three special-race getters share one contract: 1 means the output was written, 0 means
  // there is no current special race and the output keeps its old value.
  if (special == nullptr) return 0;
  *setting = special->pickupChoice;
  return 1;
}
int CarSpecialRaceBarriers(u32* barriers) {
  const CZMSpecialRace* special = CZMGameStatus::GetCurrentSpecialRace();
  if (special == nullptr) return 0;
  *barriers = special->barriers;
  return 1;
}
int CarSpecialRaceHits(s32* hits) {
  const CZMSpecialRace* special = CZMGameStatus::GetCurrentSpecialRace();
  if (special == nullptr) return 0;
  *hits = static_cast<s32>(special->hits);
  return 1;
}
NiAVObject* CarCollisionRoot() {
  auto* world = static_cast<CZMWorld*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMWorld::ms_classId, 1));
  // Null before a race world exists, so the caller has to cope with having no collision scene.
  return world != nullptr ? world->GetCollisionRoot() : nullptr;
}

}  // namespace

void MAVORegisterRaceFlowClasses() {
  // The flag is set before the work starts, so a second call, even one made from within the first,
  // returns at once and nothing is registered twice.
  static bool registered = false;
  if (registered) return;
  registered = true;
  CZMGameStatus::InitHeap();
  CZMDataList::RegisterWords();
  CZMGameDef::RegisterWords();
  CZMGameStatus::RegisterWords();
  CZMInfo::RegisterWords();
  CZMSpecialRace::RegisterWords();
  CZMWorld::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  MAVORegisterClass<CZMDataItem>(registry, "CZMDataItem");
  MAVORegisterClass<CZMDataList>(registry, "CZMDataList");
  MAVORegisterClass<CZMChampionship>(registry, "CZMChampionship");
  MAVORegisterClass<CZMPlayerStatus>(registry, "CZMPlayerStatus");
  MAVORegisterClass<CZMGameDef>(registry, "CZMGameDef");
  MAVORegisterClass<CZMGameStatus>(registry, "CZMGameStatus");
  MAVORegisterClass<CZMInfo>(registry, "CZMInfo");
  MAVORegisterClass<CZMSpecialRace>(registry, "CZMSpecialRace");
  MAVORegisterClass<CZMWorld>(registry, "CZMWorld");
  MAVORegisterClass<CZMContextGame>(registry, "CZMContextGame");
  MAVORegisterClass<CZMRaceStatus>(registry, "CZMRaceStatus");
  MAVORegisterClass<CZMBridgeCountDown>(registry, "CZMBridgeCountDown");
  // The placed pieces hang their models in the race world.
  ZMTrackWorldClassId() = CZMWorld::ms_classId;
  // The cars see the race's phases, rules, running order and world.
  ZMCarHooks::Race& cars = ZMGetCarHooks().race;
  // The phase hooks receive the functions themselves, not their results: there are no parentheses,
  // so storing them draws no phase id. The id is fetched when a car calls the hook.
  cars.startPhase = CZMContextGame::StateStart;
  cars.countdownPhase = CZMContextGame::StateCountdown;
  cars.goPhase = CZMContextGame::StateGo;
  cars.racingPhase = CZMContextGame::StateRacing;
  cars.previewPhase = CZMContextGame::StatePreview;
  cars.speedFactor = CarSpeedFactor;
  cars.raceType = CarRaceType;
  cars.specialRaceNumber = CarSpecialRaceNumber;
  cars.freeForAll = CarFreeForAll;
  cars.rankedCarCount = CarRankedCount;
  cars.positionOfCar = CarPosition;
  cars.collisionRoot = CarCollisionRoot;
  cars.pausedPhase = CZMContextGame::StatePaused;
  cars.specialRacePickUps = CarSpecialRacePickUps;
  cars.specialRaceBarriers = CarSpecialRaceBarriers;
  cars.specialRaceHits = CarSpecialRaceHits;
  // This hook goes straight to the game status, with no wrapper in between.
  cars.cheat = CZMGameStatus::GetCheat;
  // The countdown's and the race's phase ids are drawn here, in this order,
  // so that every id drawn later keeps its value.
  CZMContextGame::StateCountdown();
  // The results are dropped on purpose; the calls matter for drawing the ids. Moving them, or
  // drawing another id ahead of them, would shift the numbers that follow.
  CZMContextGame::StateRacing();
}
