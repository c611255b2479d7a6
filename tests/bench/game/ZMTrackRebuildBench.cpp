// The track manager: a rebuild without full (what the editor runs after
// every edit) of generated closed tracks of 30 and of 300 pieces, timed side
// by side in one run. Counters: "ratio" (300-piece time / 30-piece time, at
// most 15 wanted: no walk worse than linear), "ms30" and "ms300" (one
// rebuild in milliseconds). A rebuild walks every placed piece of the
// program, so the figures need a process without another track: run it
// alone (--benchmark_filter=Rebuild); after another benchmark's track it
// reports an error instead of figures. The fan rows time a piece whose lanes
// lead into many pieces, 32 against 256 lanes; the shifted rows a full
// rebuild whose lane ends are nearly all open, 4 against 20 pieces; the
// offset rows dangling ends that meet a piece they do not lead into.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <tuple>
#include <utility>

#include "engine/Game/MAVOGameRegistration.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/TrackManager/ZMRacingRegistration.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace {

CZMTrackManager* Manager() {
  static CZMTrackManager* manager = nullptr;
  if (manager != nullptr) return manager;
  zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Game, ZMSubsystem::Racing>();
  manager = static_cast<CZMTrackManager*>(CZMTrackManager::Create(CMAVOKelSystem::Get()->root));
  const std::string types =
      "class CZMTrackPiece{ id 100 numberoflanes 2 numberofslices 10 trackangle 0.0, 0.0, 0.0 "
      "tracklength 0.0, 10.0, 0.0 trackradius 0.0, 0.0, 0.0 trackstartangle 0.0, 0.0, 0.0 construct }\n"
      "class CZMTrackPiece{ id 101 numberoflanes 2 numberofslices 10 trackangle 0.0, 0.0, 1.5707963 "
      "tracklength 0.0, 0.0, 0.0 trackradius 0.0, 0.0, 10.0 trackstartangle 0.0, 0.0, 0.0 construct }\n";
  zmtest::ReadScript(types, manager);
  // The fans' pieces: straights of 32, 256 and 1 lanes; a one-lane straight
  // 0.01 long.
  for (const auto& [id, lanes, length] : {std::tuple{102, 32, "10.0"}, std::tuple{103, 256, "10.0"},
                                          std::tuple{104, 1, "10.0"}, std::tuple{105, 1, "0.01"}}) {
    zmtest::ReadScript("class CZMTrackPiece{ id " + std::to_string(id) + " numberoflanes " + std::to_string(lanes) +
                           " numberofslices 2 trackangle 0.0, 0.0, 0.0 tracklength 0.0, " + length +
                           ", 0.0 trackradius 0.0, 0.0, 0.0 trackstartangle 0.0, 0.0, 0.0 construct }\n",
                       manager);
  }
  return manager;
}

// A rectangle of straights with a left curve at each corner, only lane 0
// linked in the script.
std::string Track(s32 pieces) {
  const s32 straights = pieces - 4;
  const s32 a = (straights / 2 + 1) / 2;
  const s32 b = straights / 2 - a;
  std::string text;
  s32 id = 1;
  for (s32 side = 0; side < 4; ++side) {
    const s32 count = side % 2 == 0 ? a : b;
    for (s32 k = 0; k <= count; ++k, ++id) {
      const s32 type = k == count ? 101 : 100;
      const s32 next = id == pieces ? 1 : id + 1;
      text += "class CZMTrackPieceInstance{ id " + std::to_string(id) + " trackpieceid " + std::to_string(type) +
              " tracklaneto 0, " + std::to_string(next) + ", 0 }\n";
    }
  }
  return text;
}

// A start piece of 32 (type 102) or 256 (type 103) lanes, every lane
// leading into a one-lane piece of its own.
std::string Fan(s32 lanes) {
  std::string text = "class CZMTrackPieceInstance{ id 1 trackpieceid " + std::string(lanes > 32 ? "103" : "102");
  for (s32 lane = 0; lane < lanes; ++lane) {
    text += " tracklaneto " + std::to_string(lane) + ", " + std::to_string(lane + 2) + ", 0";
  }
  text += " }\n";
  for (s32 lane = 0; lane < lanes; ++lane) {
    text += "class CZMTrackPieceInstance{ id " + std::to_string(lane + 2) + " trackpieceid 104 }\n";
  }
  return text;
}

// Pieces of 256 lanes (type 103), each shifted 255 lanes from the one
// before (its last lane leads into the next one's first), in a loop: a full
// rebuild finds nearly every lane end open and searches for a start to
// close the gap to.
std::string Shifted(s32 pieces) {
  std::string text;
  for (s32 id = 1; id <= pieces; ++id) {
    text += "class CZMTrackPieceInstance{ id " + std::to_string(id) + " trackpieceid 103 tracklaneto 255, " +
            std::to_string(id == pieces ? 1 : id + 1) + ", 0 }\n";
  }
  return text;
}

// Four groups of three: a piece of 32 (type 102) or 256 (type 103) lanes
// whose lane 0 leads into a short one-lane piece, which leads 25 or 200
// lanes into another piece of as many lanes: that piece's starts meet the
// first's last lane ends, though the first does not lead into it, so each
// of those dangling ends finds it and weighs every lane of the first
// against every lane of it, and links none (the other ends are far from
// its starts). The last piece leads into the next group.
std::string Offset(s32 lanes) {
  const std::string type = lanes > 32 ? "103" : "102";
  std::string text;
  for (s32 g = 0; g < 4; ++g) {
    const s32 a = 3 * g + 1;
    const s32 next = g + 1 < 4 ? a + 3 : 1;
    auto piece = [&](s32 id, const std::string& pieceType, const std::string& link) {
      text += "class CZMTrackPieceInstance{ id " + std::to_string(id) + " trackpieceid " + pieceType + " tracklaneto " +
              link + " }\n";
    };
    piece(a, type, "0, " + std::to_string(a + 1) + ", 0");
    piece(a + 1, "105", "0, " + std::to_string(a + 2) + ", " + std::to_string(lanes * 25 / 32));
    piece(a + 2, type, std::to_string(lanes - 1) + ", " + std::to_string(next) + ", 0");
  }
  return text;
}

// Reads the track, rebuilds it (without full), times `timed` on it and
// clears the track.
template <class Timed>
std::chrono::steady_clock::duration TimeOnTrack(const std::string& track, bool rebuildFirst, Timed timed) {
  CZMTrackManager* manager = Manager();
  { CMAVOCacheKelScriptCreator reader(track.c_str(), manager, CMAVOTokenCache::kSourceText, 1000, 1); }
  if (rebuildFirst) manager->Rebuild(0);
  const auto start = std::chrono::steady_clock::now();
  timed(manager);
  const auto time = std::chrono::steady_clock::now() - start;
  manager->ClearTrack();
  return time;
}

// Times `timed` on a small and a large track, side by side, into the
// counters "ratio" (large time / small time), `smallName` and `largeName`
// (one run in milliseconds). The benchmark leaves no placed piece behind:
// any live one is another's, and the run reports an error.
template <class Timed>
void SmallAgainstLarge(benchmark::State& state, const std::string& small, const std::string& large,
                       const char* smallName, const char* largeName, bool rebuildFirst, Timed timed) {
  if (CZMTrackPieceInstance::ms_classId != 0) {
    CMAVOKelInstanceIterator pieces(CZMTrackPieceInstance::ms_classId, 0);
    if (pieces.Next() != nullptr) {
      state.SkipWithError("another track is loaded: run this benchmark alone");
      return;
    }
  }
  std::chrono::steady_clock::duration smallTime{}, largeTime{};
  s64 rounds = 0;
  for (auto _ : state) {
    smallTime += TimeOnTrack(small, rebuildFirst, timed);
    largeTime += TimeOnTrack(large, rebuildFirst, timed);
    ++rounds;
  }
  const double s = std::chrono::duration<double>(smallTime).count();
  const double l = std::chrono::duration<double>(largeTime).count();
  state.counters["ratio"] = l / s;
  state.counters[smallName] = 1000.0 * s / double(rounds);
  state.counters[largeName] = 1000.0 * l / double(rounds);
}

void BM_RebuildSmallAgainstLarge(benchmark::State& state) {
  SmallAgainstLarge(state, Track(30), Track(300), "ms30", "ms300", false,
                    [](CZMTrackManager* manager) { benchmark::DoNotOptimize(manager->Rebuild(0)); });
}
BENCHMARK(BM_RebuildSmallAgainstLarge)->Unit(benchmark::kMillisecond);

// A rebuild without full of a fan of 32 lanes against one of 256: "ratio"
// near 8 (at most 12 wanted) when a piece costs its lanes and its targets'
// lanes; each target once weighed every lane of the piece (near 64).
void BM_RebuildFanSmallAgainstLarge(benchmark::State& state) {
  SmallAgainstLarge(state, Fan(32), Fan(256), "ms32", "ms256", false,
                    [](CZMTrackManager* manager) { benchmark::DoNotOptimize(manager->Rebuild(0)); });
}
BENCHMARK(BM_RebuildFanSmallAgainstLarge)->Unit(benchmark::kMillisecond);

// The numbering and the linking of dangling lane ends (parts of a full
// rebuild) on the rebuilt tracks: "ratio" at most 15 wanted, as above
// (each piece's number once asked whether a piece lay on its path by
// walking back to the start, and each dangling end searched every lane of
// every piece).
void BM_NumberAndDanglingSmallAgainstLarge(benchmark::State& state) {
  SmallAgainstLarge(state, Track(30), Track(300), "ms30", "ms300", true, [](CZMTrackManager* manager) {
    manager->Number();
    benchmark::DoNotOptimize(manager->AutoLinkDanglingLanes());
  });
}
BENCHMARK(BM_NumberAndDanglingSmallAgainstLarge)->Unit(benchmark::kMillisecond);

// A full rebuild of 4 against 20 shifted pieces of 256 lanes: "ratio" near
// 5 (at most 8 wanted) when each open lane end searches the starts near it;
// each once weighed every lane of every piece (near 25).
void BM_FullRebuildShiftedSmallAgainstLarge(benchmark::State& state) {
  SmallAgainstLarge(state, Shifted(4), Shifted(20), "ms4", "ms20", false,
                    [](CZMTrackManager* manager) { benchmark::DoNotOptimize(manager->Rebuild(1)); });
}
BENCHMARK(BM_FullRebuildShiftedSmallAgainstLarge)->Unit(benchmark::kMillisecond);

// A rebuild without full of offset groups of 32 against 256 lanes:
// "ratio" near 30 (at most 64 wanted: one weighing of every lane pair of
// the two pieces) when a piece that linked nothing is not weighed again
// until a link changes; each dangling end once weighed every pair again
// (lanes cubed, near 400 in one run).
void BM_RebuildOffsetSmallAgainstLarge(benchmark::State& state) {
  SmallAgainstLarge(state, Offset(32), Offset(256), "ms32", "ms256", false,
                    [](CZMTrackManager* manager) { benchmark::DoNotOptimize(manager->Rebuild(0)); });
}
BENCHMARK(BM_RebuildOffsetSmallAgainstLarge)->Unit(benchmark::kMillisecond);

}  // namespace
