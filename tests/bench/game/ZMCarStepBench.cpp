// The car's frame step: four cars racing (lane changes, no crashes) on a
// ring of 40 pieces beside the same on a ring of 400, timed side by side
// in one run (counter "ratio": long-ring time / short-ring time, at most
// 1.5 wanted: the step must not grow with the track).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "engine/Game/MAVOGameRegistration.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/ZMRacingRegistration.h"
#include "game/cars/zmcar.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace {

constexpr u32 kCarStepRacing = 0x7A000002u;
u32 CarStepRacingPhase() { return kCarStepRacing; }

CMAVOKel* CarStepTop() {
  static CMAVOKel* top = nullptr;
  if (top != nullptr) return top;
  zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Game, ZMSubsystem::Racing>();
  top = CMAVOKelScript::Create(CMAVOKelSystem::Get()->root);
  const std::string types =
      "class CZMTrackPiece{ id 300 numberoflanes 4 numberofslices 10 trackangle 0.0, 0.0, 0.0 "
      "tracklength 0.0, 10.0, 0.0 trackradius 0.0, 0.0, 0.0 trackstartangle 0.0, 0.0, 0.0 construct }\n"
      "class CZMTrackPiece{ id 301 numberoflanes 4 numberofslices 10 trackangle 0.0, 0.0, 0.3 "
      "tracklength 0.0, 0.0, 0.0 trackradius 0.0, 0.0, 30.0 trackstartangle 0.0, 0.0, 0.0 construct }\n";
  zmtest::ReadScript(types, top);
  ZMGetCarHooks().race.racingPhase = CarStepRacingPhase;
  CMAVONDLInterface::Get()->scaledFrameSteps = 1.0f;
  CMAVONDLInterface::Get()->frameTime = 1.0f / 60.0f;
  return top;
}

struct CarStepRace {
  CZMCar* cars[4] = {};
  s32 frame = 0;
};

// A ring of count pieces with ids first .. first + count - 1 (straights and
// gentle bends), every lane linked both ways into the same lane of the
// next, and four cars on its first piece.
CarStepRace MakeCarStepRace(s32 first, s32 count) {
  CMAVOKel* top = CarStepTop();
  std::string text;
  for (s32 i = 0; i < count; ++i) {
    text += "class CZMTrackPieceInstance{ id " + std::to_string(first + i) + " trackpieceid " +
            (i % 4 == 3 ? "301" : "300") + " }\n";
  }
  CMAVOCacheKelScriptCreator reader(text.c_str(), top, CMAVOTokenCache::kSourceText, 1000, 1);
  CZMTrackPieceInstance* start = nullptr;
  for (CMAVOKel* child = top->First(); child != nullptr; child = top->Next(child)) {
    if (!child->IsA(CZMTrackPieceInstance::ms_classId) || child->id < first || child->id >= first + count) continue;
    auto* piece = static_cast<CZMTrackPieceInstance*>(child);
    const s32 index = piece->id - first;
    for (s32 lane = 0; lane < 4; ++lane) {
      CZMTrackLaneLink* link = piece->GetLink(lane);
      link->toInstanceId = first + (index + 1) % count;
      link->toLane = lane;
      link->fromInstanceId = first + (index + count - 1) % count;
      link->fromLane = lane;
    }
    if (index == 0) start = piece;
  }
  CarStepRace race;
  for (s32 i = 0; i < 4; ++i) {
    const std::string script = "class CZMCar{ node carhandlingparam carh_jumpthreshhold, 1.0 }";
    CMAVOCacheKelScriptCreator car(script.c_str(), top, CMAVOTokenCache::kSourceText, 1000, 1);
    race.cars[i] = static_cast<CZMCar*>(top->Last());
    race.cars[i]->id = i + 1;
    race.cars[i]->PlaceOnTrack(start, static_cast<f32>(i), 0.1f + 0.2f * static_cast<f32>(i));
  }
  return race;
}

// One frame of the four cars: fixed throttles, a lane change now and then.
__attribute__((noinline)) void CarStepFrame(CarStepRace& race) {
  static const f32 kThrottles[4] = {1.0f, 0.9f, 0.8f, 0.95f};
  for (s32 i = 0; i < 4; ++i) {
    CZMCar* car = race.cars[i];
    car->throttle = kThrottles[i];
    if (race.frame % 90 == i * 20) car->wantedLane = (car->wantedLane + 1) % 4;
    car->Update(kCarStepRacing);
  }
  ++race.frame;
}

void BM_CarStepShortAgainstLongTrack(benchmark::State& state) {
  static CarStepRace shortRace = MakeCarStepRace(1, 40);
  static CarStepRace longRace = MakeCarStepRace(1001, 400);
  using Clock = std::chrono::steady_clock;
  Clock::duration shortTime{}, longTime{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (s32 i = 0; i < 10; ++i) CarStepFrame(shortRace);
    const Clock::time_point middle = Clock::now();
    for (s32 i = 0; i < 10; ++i) CarStepFrame(longRace);
    const Clock::time_point end = Clock::now();
    shortTime += middle - start;
    longTime += end - middle;
  }
  s32 offSlot = 0;
  for (CZMCar* car : shortRace.cars) offSlot += car->carState == CZMCar::kStateCrashed ? 1 : 0;
  for (CZMCar* car : longRace.cars) offSlot += car->carState == CZMCar::kStateCrashed ? 1 : 0;
  state.counters["ratio"] =
      std::chrono::duration<double>(longTime).count() / std::chrono::duration<double>(shortTime).count();
  state.counters["crashed"] = offSlot;
}
BENCHMARK(BM_CarStepShortAgainstLongTrack);

}  // namespace
