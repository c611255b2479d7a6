// The track editor's held track move on a closed track of 100 pieces with
// 150 objects standing on it: one editing frame of the edit plugin (the
// pads sampled, the named actions read and filtered, the track moved, a
// rebuild without full and every object placed again) against the
// rebuild alone on the same track, timed side by side in one run.
// Counters: "ratio" (editing frame / rebuild, at most 1.5 wanted),
// "frame_ms" and "rebuild_ms". The registry must hold the editor's classes:
// run it alone (--benchmark_filter=TrackEdit); after another benchmark
// started the registry it reports an error instead of figures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "engine/Controller/AMAVOPadManager.h"
#include "engine/Controller/MAVOPadManagerConsole.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/TrackEdit/BodgeTrackEditPlugin.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/TrackObject/CZMPickUp.h"
#include "platform/pad/PADHost.h"
#include "platform/pad/pad.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace {

// Pad 0 holds L ("Mode 1") and up ("Move track forward"): the track moves
// up in every frame once the hold repeats.
class HeldMovePads : public HostPadSource {
 public:
  void Read(u64, PADStatus status[PAD_MAX_CONTROLLERS]) override {
    HostPadDefaultStates(status);
    status[0].button = PAD_TRIGGER_L | PAD_BUTTON_UP;
  }
};

constexpr s32 kEditBenchPieces = 100;
constexpr s32 kEditBenchObjects = 150;

// A closed rectangle of two-lane straights with a left curve at each
// corner, both lanes linked.
std::string EditBenchTrack() {
  const s32 straights = kEditBenchPieces - 4;
  const s32 a = (straights / 2 + 1) / 2;
  const s32 b = straights / 2 - a;
  std::string text =
      "class CZMTrackPiece{ id 100 numberoflanes 2 numberofslices 10 trackangle 0.0, 0.0, 0.0 "
      "tracklength 0.0, 10.0, 0.0 trackradius 0.0, 0.0, 0.0 trackstartangle 0.0, 0.0, 0.0 construct }\n"
      "class CZMTrackPiece{ id 101 numberoflanes 2 numberofslices 10 trackangle 0.0, 0.0, 1.5707963 "
      "tracklength 0.0, 0.0, 0.0 trackradius 0.0, 0.0, 10.0 trackstartangle 0.0, 0.0, 0.0 construct }\n";
  s32 id = 1;
  for (s32 side = 0; side < 4; ++side) {
    const s32 count = side % 2 == 0 ? a : b;
    for (s32 k = 0; k <= count; ++k, ++id) {
      const std::string next = std::to_string(id == kEditBenchPieces ? 1 : id + 1);
      text += "class CZMTrackPieceInstance{ id " + std::to_string(id) + " trackpieceid " +
              std::to_string(k == count ? 101 : 100) + " tracklaneto 0, " + next + ", 0 tracklaneto 1, " + next +
              ", 1 }\n";
    }
  }
  for (s32 i = 0; i < kEditBenchObjects; ++i) {
    text += "class CZMPickUp{ id " + std::to_string(i + 1) + " initialtrackpiece " +
            std::to_string(1 + i % kEditBenchPieces) + " initiallane " + std::to_string(i % 2) +
            " initialtrackfraction 0.5 node }\n";
  }
  return text;
}

void BM_TrackEditHeldMoveAgainstRebuild(benchmark::State& state) {
  CMAVOKel* root = zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Pads, ZMSubsystem::Resources, ZMSubsystem::Game,
                                   ZMSubsystem::Racing, ZMSubsystem::Sound, ZMSubsystem::PluginActions,
                                   ZMSubsystem::PickUps, ZMSubsystem::Editor>();
  if (BodgeTrackEditPlugin::ms_classId == 0 || CZMPickUp::ms_classId == 0) {
    state.SkipWithError("another benchmark started the registry: run this benchmark alone");
    return;
  }
  HeldMovePads pads;
  HostPadSetSource(&pads);
  while (CAMAVOPadManager* old = CAMAVOPadManager::Find()) delete old;
  CMAVOKel* padManager = CMAVOPadManagerConsole::Create(root);
  CMAVOKel* top = CMAVOKelScript::Create(root);
  zmtest::ReadScript(
      "class CMAVOVirtualControllerMappingGroup{ id 1\n"
      "  class CMAVOPadMapper{ name \"Mode 1\" device pad padnumber 1 digital pad_button_lshoulder }\n"
      "  class CMAVOPadMapper{ name \"Move track forward\" device pad padnumber 1 digital pad_button_lup }\n"
      "}\n"
      // The editor's pages by name, as the editor's scripts make them.
      "class CMAVOKelScript{ name \"Track Piece Editor\" }\n"
      "class CMAVOKelScript{ name \"Track Event Editor\" }\n"
      "class CMAVOKelScript{ name \"Track Lane Attribute Editor\" }\n"
      "class CMAVOKelScript{ name \"Track Paddle Editor\" }\n",
      top);
  auto* manager = static_cast<CZMTrackManager*>(CZMTrackManager::Create(top));
  manager->id = 1;
  zmtest::ReadScript(EditBenchTrack(), manager);
  manager->Rebuild(0);
  auto* plugin = static_cast<BodgeTrackEditPlugin*>(BodgeTrackEditPlugin::Create(top));
  CMAVONDLInterface* display = CMAVONDLInterface::Get();
  f32 clock = 0.0f;
  // One frame: the pads sampled, the mappers, then the editing step; the
  // clock moves on by a second so that the held move repeats.
  auto frame = [&] {
    display->frameStartTime = clock;
    clock += 1.0f;
    padManager->RunStage1(MAVO_ALLSTAGES, 0);
    top->RunStage1(MAVO_PRESTAGE1, 0);
    plugin->PreStage1(0);
    ++display->frameCounter;
  };
  frame();
  frame();
  std::chrono::steady_clock::duration frameTime{}, rebuildTime{};
  s64 rounds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    frame();
    frameTime += std::chrono::steady_clock::now() - start;
    start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(manager->Rebuild(0));
    rebuildTime += std::chrono::steady_clock::now() - start;
    ++rounds;
  }
  CZMTrackPieceInstance* first = static_cast<CZMTrackPieceInstance*>(
      CMAVOKelRegistrationManager::Get()->FindById(1, CZMTrackPieceInstance::ms_classId, 0));
  if (first == nullptr || first->GetNode() == nullptr || !(first->GetNode()->GetTranslate().z > 0.0f)) {
    state.SkipWithError("the held move did not move the track");
  }
  const double f = std::chrono::duration<double>(frameTime).count();
  const double r = std::chrono::duration<double>(rebuildTime).count();
  state.counters["ratio"] = f / r;
  state.counters["frame_ms"] = 1000.0 * f / double(rounds);
  state.counters["rebuild_ms"] = 1000.0 * r / double(rounds);
  delete plugin;
  delete top;
  delete padManager;
  HostPadSetSource(nullptr);
  display->frameStartTime = 0.0f;
}
BENCHMARK(BM_TrackEditHeldMoveAgainstRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
