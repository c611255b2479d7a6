// Placed pieces: the lane frame asked again for the same position (its
// cache) against a new position each time, timed side by side in one run
// (counter "ratio": cached time / new time, at most 1/20 wanted), and
// movement along a ring of pieces (counter "crossings": piece boundaries
// crossed per second).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "engine/Game/MAVOGameRegistration.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/ZMRacingRegistration.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace {

constexpr s32 kRing = 10;  // pieces in the ring, each lane 10 long

// A ring of straight two-lane pieces 1 .. kRing under a container; answers
// piece 1.
CZMTrackPieceInstance* MakeRing() {
  static CZMTrackPieceInstance* first = nullptr;
  if (first != nullptr) return first;
  zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Game, ZMSubsystem::Racing>();
  CMAVOKel* top = CMAVOKelScript::Create(CMAVOKelSystem::Get()->root);
  std::string text =
      "class CZMTrackPiece{ id 100 numberoflanes 2 numberofslices 10 trackangle 0.0, 0.0, 0.0 "
      "tracklength 0.0, 10.0, 0.0 trackradius 0.0, 0.0, 0.0 trackstartangle 0.0, 0.0, 0.0 construct }\n";
  for (s32 id = 1; id <= kRing; ++id) {
    const s32 next = id % kRing + 1;
    text += "class CZMTrackPieceInstance{ id " + std::to_string(id) + " trackpieceid 100 tracklaneto 0, " +
            std::to_string(next) + ", 0 }\n";
  }
  CMAVOCacheKelScriptCreator reader(text.c_str(), top, CMAVOTokenCache::kSourceText, 1000, 1);
  for (CMAVOKel* child = top->First(); child != nullptr; child = top->Next(child)) {
    if (child->id == 1 && child->IsA(CZMTrackPieceInstance::ms_classId)) {
      first = static_cast<CZMTrackPieceInstance*>(child);
    }
  }
  return first;
}

constexpr int kCalls = 1000;

__attribute__((noinline)) f32 SameKey(CZMTrackPieceInstance* piece) {
  const f32 fraction = 0.5f;
  const f32 lane = 0.0f;
  f32 sum = 0.0f;
  for (int i = 0; i < kCalls; ++i) {
    piece->GetLaneFrame(&fraction, &lane);
    sum += piece->laneForward.y;
  }
  return sum;
}

__attribute__((noinline)) f32 NewKeys(CZMTrackPieceInstance* piece) {
  const f32 lane = 0.0f;
  f32 sum = 0.0f;
  for (int i = 0; i < kCalls; ++i) {
    const f32 fraction = 0.1f + 0.0008f * f32(i);
    piece->GetLaneFrame(&fraction, &lane);
    sum += piece->laneForward.y;
  }
  return sum;
}

void BM_LaneFrameCachedAgainstNew(benchmark::State& state) {
  CZMTrackPieceInstance* piece = MakeRing();
  using Clock = std::chrono::steady_clock;
  Clock::duration cached{}, fresh{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(NewKeys(piece));
    const Clock::time_point middle = Clock::now();
    benchmark::DoNotOptimize(SameKey(piece));
    const Clock::time_point end = Clock::now();
    fresh += middle - start;
    cached += end - middle;
  }
  state.counters["ratio"] =
      std::chrono::duration<double>(cached).count() / std::chrono::duration<double>(fresh).count();
}
BENCHMARK(BM_LaneFrameCachedAgainstNew);

void BM_MoveAlongLaneCrossings(benchmark::State& state) {
  CZMTrackPieceInstance* first = MakeRing();
  CZMTrackPieceInstance* piece = first;
  f32 fraction = 0.0f;
  f32 lane = 0.0f;
  s64 crossings = 0;
  for (auto _ : state) {
    // 15 units on lanes 10 long: a crossing every call, two every other.
    CZMTrackPieceInstance* before = piece;
    piece->MoveAlongLane(&piece, &fraction, &lane, 15.0f);
    crossings += (piece->id - before->id + kRing) % kRing;
    benchmark::DoNotOptimize(fraction);
  }
  state.counters["crossings"] = benchmark::Counter(double(crossings), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MoveAlongLaneCrossings);

}  // namespace

BENCHMARK_MAIN();
