// The computer drivers' cost per frame, on a ring of 40 four-lane pieces
// with four cars (the car step's ring), timed side by side in one run:
// - all drivers' handlers with 12 drivers against 4 (counter "ratio", at
//   most 1.25 wanted: one driver thinks per frame whatever the count);
// - a race frame of four driven cars against the same four cars at fixed
//   throttles (counter "driven", at most 2.0 wanted).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/Game/MAVOGameRegistration.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/CarAI/czmplugincarai.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/ZMRacingRegistration.h"
#include "game/cars/zmcar.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace {

// The racing-phase hook answers this value and Think and Update receive it, so the drivers and
// cars run in the phase that the hook names as racing.
constexpr u32 kCarAIRacing = 0x7A000003u;
u32 CarAIRacingPhase() { return kCarAIRacing; }

// Starts the subsystems and reads the piece types on the first call only. Later calls answer the
// same parent, so all rings live side by side under it and differ only by their id ranges.
CMAVOKel* CarAITop() {
  static CMAVOKel* top = nullptr;
  if (top != nullptr) return top;
  zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Game, ZMSubsystem::Racing>();
  top = CMAVOKelScript::Create(CMAVOKelSystem::Get()->root);
  // Type 310 is a straight of length 10; type 311 turns by 0.3 at radius 30. The instances name
  // these ids, so the types are read before any ring is built.
  const std::string types =
      "class CZMTrackPiece{ id 310 numberoflanes 4 numberofslices 10 trackangle 0.0, 0.0, 0.0 "
      "tracklength 0.0, 10.0, 0.0 trackradius 0.0, 0.0, 0.0 trackstartangle 0.0, 0.0, 0.0 construct }\n"
      "class CZMTrackPiece{ id 311 numberoflanes 4 numberofslices 10 trackangle 0.0, 0.0, 0.3 "
      "tracklength 0.0, 0.0, 0.0 trackradius 0.0, 0.0, 30.0 trackstartangle 0.0, 0.0, 0.0 construct }\n";
  zmtest::ReadScript(types, top);
  ZMGetCarHooks().race.racingPhase = CarAIRacingPhase;
  // A fixed step of one sixtieth of a second, so the simulated motion does not depend on how long
  // the timed code takes.
  CMAVONDLInterface::Get()->scaledFrameSteps = 1.0f;
  CMAVONDLInterface::Get()->frameTime = 1.0f / 60.0f;
  return top;
}

// A ring of 40 pieces with ids first .. first + 39 (straights and gentle
// bends), every lane linked both ways into the same lane of the next, and
// four cars with drag on its first piece.
std::vector<CZMCar*> MakeCarAIRace(s32 first) {
  constexpr s32 kCount = 40;
  CMAVOKel* top = CarAITop();
  std::string text;
  // Pieces 3, 7, ... 39 become bends, 10 of the 40, and piece 0, where the cars start, is a
  // straight.
  for (s32 i = 0; i < kCount; ++i) {
    text += "class CZMTrackPieceInstance{ id " + std::to_string(first + i) + " trackpieceid " +
            (i % 4 == 3 ? "311" : "310") + " }\n";
  }
  CMAVOCacheKelScriptCreator reader(text.c_str(), top, CMAVOTokenCache::kSourceText, 1000, 1);
  CZMTrackPieceInstance* start = nullptr;
  for (CMAVOKel* child = top->First(); child != nullptr; child = top->Next(child)) {
    // The parent also holds the piece types and earlier rings with their cars. The class test must
    // come before the cast, and the id range keeps other rings' links untouched.
    if (!child->IsA(CZMTrackPieceInstance::ms_classId) || child->id < first || child->id >= first + kCount) continue;
    auto* piece = static_cast<CZMTrackPieceInstance*>(child);
    const s32 index = piece->id - first;
    for (s32 lane = 0; lane < 4; ++lane) {
      CZMTrackLaneLink* link = piece->GetLink(lane);
      // The remainder closes the ring: with first 2001, piece 2040 leads to 2001, and piece 2001
      // comes from 2040. Adding kCount before subtracting 1 keeps the remainder from going
      // negative at index 0.
      link->toInstanceId = first + (index + 1) % kCount;
      link->toLane = lane;
      link->fromInstanceId = first + (index + kCount - 1) % kCount;
      link->fromLane = lane;
    }
    if (index == 0) start = piece;
  }
  std::vector<CZMCar*> cars;
  for (s32 i = 0; i < 4; ++i) {
    const std::string script =
        "class CZMCar{ node carhandlingparam carh_jumpthreshhold, 1.0 carhandlingparam carh_acceleration, 0.1 "
        "carhandlingparam carh_drag, 0.01 carhandlingparam carh_dragc, 0.01 }";
    CMAVOCacheKelScriptCreator car(script.c_str(), top, CMAVOTokenCache::kSourceText, 1000, 1);
    // The script makes one object at the end of the parent's children, so Last() is this car as
    // long as nothing else is added in between.
    cars.push_back(static_cast<CZMCar*>(top->Last()));
    cars.back()->id = first + i;
    cars.back()->topSpeed = cars.back()->handling[CZMCar::kTopSpeed];
    cars.back()->PlaceOnTrack(start, static_cast<f32>(i), 0.1f + 0.2f * static_cast<f32>(i));
  }
  return cars;
}

// Creates the drivers under their cars, one round of all cars at a time. The caller deletes them,
// because the cars outlive each benchmark call.
std::vector<CZMPluginCarAI*> AddDrivers(const std::vector<CZMCar*>& cars, s32 perCar) {
  std::vector<CZMPluginCarAI*> drivers;
  for (s32 n = 0; n < perCar; ++n) {
    for (CZMCar* car : cars) drivers.push_back(static_cast<CZMPluginCarAI*>(CZMPluginCarAI::Create(car)));
  }
  return drivers;
}

// Called once before each round of handlers, so every driver in a round sees the same frame number
// and the next round a new one.
void NextFrame() { ++CMAVONDLInterface::Get()->frameCounter; }

// Every driver's handler for one frame (timed), then the cars' steps.
__attribute__((noinline)) void DriversFrame(const std::vector<CZMPluginCarAI*>& drivers) {
  for (CZMPluginCarAI* driver : drivers) driver->Think(kCarAIRacing);
}

void StepCars(const std::vector<CZMCar*>& cars) {
  for (CZMCar* car : cars) car->Update(kCarAIRacing);
}

void BM_CarAIDriversTwelveAgainstFour(benchmark::State& state) {
  // Static because the library may call this function several times; building again would put a
  // second ring with the same ids under the shared parent.
  static std::vector<CZMCar*> cars = MakeCarAIRace(2001);
  using Clock = std::chrono::steady_clock;
  Clock::duration fourTime{}, twelveTime{};
  std::vector<CZMPluginCarAI*> four = AddDrivers(cars, 1);
  for (auto _ : state) {
    // Twelve frames are whole rounds of turns for both groups when one driver thinks per frame:
    // three rounds for four drivers, one for twelve.
    for (s32 i = 0; i < 12; ++i) {
      NextFrame();
      const Clock::time_point start = Clock::now();
      DriversFrame(four);
      fourTime += Clock::now() - start;
      // Outside the timed span: the cars move on, but only the handlers count.
      StepCars(cars);
    }
    // The first four entries are the same drivers as in four, so each car now carries three. Only
    // the eight added ones are deleted below, as the next iteration uses the first four again.
    std::vector<CZMPluginCarAI*> twelve = four;
    for (CZMPluginCarAI* more : AddDrivers(cars, 2)) twelve.push_back(more);
    for (s32 i = 0; i < 12; ++i) {
      NextFrame();
      const Clock::time_point start = Clock::now();
      DriversFrame(twelve);
      twelveTime += Clock::now() - start;
      StepCars(cars);
    }
    for (std::size_t i = four.size(); i < twelve.size(); ++i) delete twelve[i];
  }
  for (CZMPluginCarAI* driver : four) delete driver;
  state.counters["ratio"] =
      std::chrono::duration<double>(twelveTime).count() / std::chrono::duration<double>(fourTime).count();
}
BENCHMARK(BM_CarAIDriversTwelveAgainstFour);

void BM_CarAIDrivenAgainstFixedThrottle(benchmark::State& state) {
  static std::vector<CZMCar*> driven = MakeCarAIRace(3001);
  // A ring of its own, with ids 4001 to 4040, keeps these cars apart from the driven ones.
  static std::vector<CZMCar*> fixed = MakeCarAIRace(4001);
  static const f32 kThrottles[4] = {1.0f, 0.9f, 0.8f, 0.95f};
  std::vector<CZMPluginCarAI*> drivers = AddDrivers(driven, 1);
  using Clock = std::chrono::steady_clock;
  Clock::duration drivenTime{}, fixedTime{};
  for (auto _ : state) {
    for (s32 i = 0; i < 10; ++i) {
      NextFrame();
      const Clock::time_point start = Clock::now();
      DriversFrame(drivers);
      StepCars(driven);
      // One clock reading ends the driven half and starts the fixed half. Both halves step four
      // cars, so the extra time in the first is the drivers' handlers plus any difference in how
      // the cars move.
      const Clock::time_point middle = Clock::now();
      // Set before every step, so each frame starts from the same throttles; these four writes
      // count in the fixed time.
      for (s32 c = 0; c < 4; ++c) fixed[std::size_t(c)]->throttle = kThrottles[c];
      StepCars(fixed);
      const Clock::time_point end = Clock::now();
      drivenTime += middle - start;
      fixedTime += end - middle;
    }
  }
  // The cars stay for the next call, which adds new drivers; any left here would pile up on them.
  for (CZMPluginCarAI* driver : drivers) delete driver;
  state.counters["driven"] =
      std::chrono::duration<double>(drivenTime).count() / std::chrono::duration<double>(fixedTime).count();
}
BENCHMARK(BM_CarAIDrivenAgainstFixedThrottle);

}  // namespace
