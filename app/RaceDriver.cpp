// The --race driver (RaceDriver.h).
#include "app/RaceDriver.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/System/mavomain.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/Race/ZMRaceStatus.h"
#include "game/VellHUD/ZarminResults.h"
#include "game/cars/zmcar.h"
#include "game/core/ZMContextStartUp.h"
#include "game/core/ZMGameStatus.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"

namespace {

// --race FILE: the race started in place of the front end. Every frame the
// program notes each car's id, finish place and completed laps; it stops
// when the race context is gone or every human-driven car (every car, in a
// race without one) has driven the race's laps and has its place, and
// prints the cars as they last stood. A
// race with a results page (ZarminResults) runs on through its results
// until the race context is gone (or --frames ends the run); the cars are
// printed as they stood when the last human finished.
struct RaceCar {
  s32 id;
  s32 place;  // the 0-based finish place; -1 while the car has not finished
  s32 laps;   // laps completed
};

struct RaceRun {
  std::string file;
  bool specialGiven = false;  // --special: the current special race set before the start
  u32 special = 0;
  bool failed = false;      // the file gave no race: exit 1
  bool started = false;     // a race context was made
  bool humansDone = false;  // every human finished: the cars are kept as they stood
  std::vector<RaceCar> cars;
  // The laps of each car (by id) when it got its place: a car driven on
  // after its finish keeps the laps it finished with.
  std::map<s32, s32> finishLaps;
};
RaceRun g_race;

CZMGameDef* FirstDefinition(CMAVOKel* parent) {
  for (CMAVOKel* child = parent->First(); child != nullptr; child = parent->Next(child)) {
    if (child->IsA(CZMGameDef::ms_classId)) return static_cast<CZMGameDef*>(child);
    if (CZMGameDef* below = FirstDefinition(child)) return below;
  }
  return nullptr;
}

void StopRaceStart() {
  g_race.failed = true;
  HostRequestStop();
}

// Runs at the end of the start-up: compiles the file under an object of
// its own, hands its first race definition to the race start, as the front
// end hands over the one it filled, and drops the file's objects again.
void StartRaceFromFile() {
  const char* file = g_race.file.c_str();
  CMAVOKelSystem* system = CMAVOKelSystem::Get();
  CMAVOKel* holder = system->CreateObject(CMAVOKel::ms_classId, system->root);
  if (holder == nullptr || !mavo::CompileScriptFile(file, holder)) {
    delete holder;
    return StopRaceStart();
  }
  CZMGameDef* definition = FirstDefinition(holder);
  if (definition == nullptr) {
    OSReport("zarmindale: script '%s' holds no CZMGameDef\n", file);
    delete holder;
    return StopRaceStart();
  }
  // The special race in force, as the special races page sets it.
  if (g_race.specialGiven && CZMGameStatus::Get() != nullptr) CZMGameStatus::Get()->currentSpecialRace = g_race.special;
  // The championship id is the game status's room selection, as the front
  // end passes it.
  CZMContextGame::StartRace(definition, ZMStatusSetup::Level(CZMGameStatus::Get()));
  delete holder;
  if (CZMContextGame::Get() == nullptr) {
    OSReport("zarmindale: script '%s': the race start made no race context\n", file);
    return StopRaceStart();
  }
  // The number of players is the number of human-driven cars, as the front
  // end would have set it; the HUD splits and lays out its views by it.
  u32 humans = 0;
  CMAVOKelInstanceIterator cars(CZMCar::ms_classId, 1);
  while (CMAVOKel* car = cars.Next()) {
    if (static_cast<CZMCar*>(car)->HasPlayerController()) ++humans;
  }
  ZMStatusSetup::SetPlayers(CZMGameStatus::Get(), humans);
  g_race.started = true;
}

// The cars as they stand after a frame; whether every human-driven car
// (there is at least one) has completed the laps and has its place.
bool NoteRaceCars() {
  const CZMContextGame* race = CZMContextGame::Get();
  const u32 laps = race->raceDefinition != nullptr ? race->raceDefinition->GetLaps() : 0;
  const auto* order =
      static_cast<const CZMRaceStatus*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMRaceStatus::ms_classId, 1));
  g_race.cars.clear();
  u32 humans = 0, humansDone = 0, done = 0;
  CMAVOKelInstanceIterator cars(CZMCar::ms_classId, 1);
  for (CMAVOKel* object = cars.Next(); object != nullptr; object = cars.Next()) {
    auto* car = static_cast<CZMCar*>(object);
    RaceCar noted = {car->id, -1, std::max(car->GetLapCount() - 1, 0)};
    if (order != nullptr && order->finishPlaces != nullptr && car->id >= 1 && u32(car->id) <= order->carCount) {
      noted.place = order->finishPlaces[car->id - 1];
    }
    if (noted.place >= 0) noted.laps = g_race.finishLaps.emplace(car->id, noted.laps).first->second;
    g_race.cars.push_back(noted);
    const bool finished = u32(noted.laps) >= laps && (order == nullptr || noted.place >= 0);
    if (finished) ++done;
    if (!car->HasPlayerController()) continue;
    ++humans;
    if (finished) ++humansDone;
  }
  std::sort(g_race.cars.begin(), g_race.cars.end(), [](const RaceCar& a, const RaceCar& b) { return a.id < b.id; });
  // A race of computer cars alone is done once every car has finished.
  if (humans == 0) return !g_race.cars.empty() && done == g_race.cars.size();
  return humansDone == humans;
}

// One line per car, by id: "race: car 1 place 0 laps 3" ("place -" for a
// car that has not finished).
void PrintRaceCars() {
  for (const RaceCar& car : g_race.cars) {
    char place[16] = "-";
    if (car.place >= 0) std::snprintf(place, sizeof place, "%d", car.place);
    std::printf("race: car %d place %s laps %d\n", car.id, place, car.laps);
  }
  std::fflush(stdout);
}

}  // namespace

void ZMStartRaceDriver(const std::string& file, bool specialGiven, u32 special) {
  g_race.file = file;
  g_race.specialGiven = specialGiven;
  g_race.special = special;
  ZMGetStartUpHooks().inPlaceOfFrontEnd = StartRaceFromFile;
}

void ZMWatchRaceDriver() {
  if (!g_race.started) return;
  if (CZMContextGame::Get() == nullptr) return HostRequestStop();
  if (g_race.humansDone) return;
  if (!NoteRaceCars()) return;
  g_race.humansDone = true;
  if (ZarminResults::Find() == nullptr) HostRequestStop();
}

bool ZMEndRaceDriver() {
  if (g_race.started) PrintRaceCars();
  return !g_race.failed;
}
