#include "game/Race/ZMRaceStatus.h"

#include "engine/Mem/MAVONew.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/cars/zmcar.h"

namespace {

// Added to the track length: a piece distance at or beyond it is no place on
// the track, and the car keeps its last progress.
constexpr f32 kTrackLengthMargin = 200.0f;
// Finished cars are keyed above every racing car, in finishing order.
constexpr f32 kFinishedKey = 100000.0f;

// The number of cars (none while the car class is not registered).
u32 CountCars() {
  return CZMCar::ms_classId != 0 ? CMAVOKelRegistrationManager::Get()->CountInstances(CZMCar::ms_classId, 0) : 0;
}

// The track distance at the car's fraction along its current placed piece;
// 0 when the car has no piece.
int CarTrackDistance(const CZMCar* car, f32* distance) {
  if (car->piece == nullptr) return 0;
  *distance = car->piece->GetTrackDistanceAt(car->fraction);
  return 1;
}

// The track length the ranking counts laps in: the first track manager's
// (0 while there is none).
f32 TrackLength() {
  if (CZMTrackManager::ms_classId == 0) return 0.0f;
  const auto* manager = static_cast<const CZMTrackManager*>(
      CMAVOKelRegistrationManager::Get()->FindFirst(CZMTrackManager::ms_classId, 1));
  return manager != nullptr ? manager->GetTrackLength() : 0.0f;
}

}  // namespace

MAVO_DEFINE_CREATE(CZMRaceStatus)

void CZMRaceStatus::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CZMRaceStatus::CZMRaceStatus(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
}

CZMRaceStatus::~CZMRaceStatus() { FreeArrays(); }

void CZMRaceStatus::FreeArrays() {
  MAVODeleteArray(runningOrder);
  MAVODeleteArray(positions);
  MAVODeleteArray(finishPlaces);
  MAVODeleteArray(progress);
  runningOrder = positions = nullptr;
  finishPlaces = nullptr;
  progress = nullptr;
  carCount = 0;
}

void CZMRaceStatus::MakeArrays(u32 n) {
  FreeArrays();
  if (n == 0) return;
  runningOrder = MAVO_NEW_ARRAY(u32, n);
  positions = MAVO_NEW_ARRAY(u32, n);
  finishPlaces = MAVO_NEW_ARRAY(s32, n);
  progress = MAVO_NEW_ARRAY(f32, n);
  if (runningOrder == nullptr || positions == nullptr || finishPlaces == nullptr || progress == nullptr) {
    FreeArrays();
    return;
  }
  for (u32 i = 0; i < n; ++i) {
    runningOrder[i] = i;
    positions[i] = 0;
    finishPlaces[i] = -1;
    progress[i] = 0.0f;
  }
  carCount = n;
}

int CZMRaceStatus::Update(u32 phase) {
  if (phase == StateIdB()) FreeArrays();
  const u32 cars = CountCars();
  if (cars != carCount) MakeArrays(cars);
  if (phase == CZMContextGame::StateCountdown() || phase == CZMContextGame::StateRacing()) Rank();
  return MAVO_STAGE_CONTINUE;
}

void CZMRaceStatus::Rank() {
  const u32 n = carCount;
  if (n == 0) return;
  f32* keys = MAVO_NEW_ARRAY(f32, n);
  if (keys == nullptr) return;
  for (u32 i = 0; i < n; ++i) {
    runningOrder[i] = i;
    keys[i] = 0.0f;
  }

  const f32 length = TrackLength() + kTrackLengthMargin;
  CMAVOKelInstanceIterator cars(CZMCar::ms_classId, 0);
  for (CMAVOKel* object = cars.Next(); object != nullptr; object = cars.Next()) {
    const auto* car = static_cast<CZMCar*>(object);
    if (car->id < 1 || static_cast<u32>(car->id) > n) continue;
    const u32 i = static_cast<u32>(car->id) - 1;
    if (finishPlaces[i] >= 0) {
      keys[i] = kFinishedKey - static_cast<f32>(finishPlaces[i]);
      continue;
    }
    f32 distance = 0.0f;
    const bool onTrack = CarTrackDistance(car, &distance) != 0;
    if (!onTrack || distance >= length) {
      keys[i] = progress[i];
      continue;
    }
    const u32 laps = static_cast<u32>(car->lapCount);
    keys[i] = static_cast<f32>(laps) * length - distance;
    progress[i] = keys[i];
  }

  // Insertion sort from the identity order: an entry passes its neighbour
  // only with a strictly greater key, so equal keys keep the lower index
  // first.
  for (u32 p = 1; p < n; ++p) {
    const u32 car = runningOrder[p];
    const f32 key = keys[car];
    u32 q = p;
    while (q > 0 && key > keys[runningOrder[q - 1]]) {
      runningOrder[q] = runningOrder[q - 1];
      --q;
    }
    runningOrder[q] = car;
  }
  MAVODeleteArray(keys);

  // A car finishes at the position it holds when its completed laps (lap
  // counter - 1, 0 while the counter is 0) reach the race's laps. Without a
  // race definition no car finishes.
  CZMContextGame* race = CZMContextGame::Get();
  const CZMGameDef* definition = race != nullptr ? race->raceDefinition : nullptr;
  for (u32 p = 0; p < n; ++p) {
    const u32 i = runningOrder[p];
    positions[i] = p;
    if (finishPlaces[i] >= 0 || definition == nullptr) continue;
    const auto* car = static_cast<CZMCar*>(
        CMAVOKelRegistrationManager::Get()->FindById(static_cast<s32>(i + 1), CZMCar::ms_classId, 0));
    if (car == nullptr) continue;
    const u32 lapCounter = static_cast<u32>(car->lapCount);
    const u32 completed = lapCounter > 0 ? lapCounter - 1 : 0;
    if (completed >= definition->GetLaps()) finishPlaces[i] = static_cast<s32>(p);
  }
}

f32 CZMRaceStatus::GetProgress(u32 carId) { return carId >= 1 && carId <= carCount ? progress[carId - 1] : 0.0f; }

u32 CZMRaceStatus::GetCarAtPosition(u32 position) { return position < carCount ? runningOrder[position] : 0; }

u32 CZMRaceStatus::GetPositionOfCar(u32 carId) { return carId >= 1 && carId <= carCount ? positions[carId - 1] : 0; }
