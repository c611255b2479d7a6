// The split-screen race frame with the car effects: the race fixture with
// four human cars in four views (camsplit4, 640 x 480) through the real
// renderer, built three times in one run: with car scripts without effect
// plug-ins ("off"), with every car effect plug-in ("on": shields down,
// barge lights idle; the signs over the players' cars, each culled in the
// right views, the cars close enough for their alarms) and with every shield up and every barge light
// continuous ("worst": each view then blends its own car's cage close up).
// Each is put in Racing with its cars held at speed 0.5 on their grid
// lanes, so that the effects show. A timed frame is one program frame: both
// stage walks (the race context waits for the renderer and presents), then
// the wait for the graphics processor. Counters: off_ms, on_ms and
// worst_ms (per frame), ratio (on / off, at most 1.20 wanted), worst_ratio
// (worst / off, at most 2.0 wanted) and the effect nodes shown in the last
// "on" frame beside the number the plug-ins present should show.
//
// The race frame, BM_RaceFrame/players:N/threads:T, runs on the same
// fixture: N human drivers in N views and computer drivers for the rest of
// the four cars, every car effect on, after the start lights (in Racing),
// with the default drawing threads (0) or one. Each frame is timed in its
// parts: the update walk (stage 1), the drawing walk (stage 2, which hands
// the views to the renderer) and the wait for the graphics processor to
// finish the frame. Counters: ms (per frame), walk_share, submit_share and
// gpu_share (of the frame), and on the four-player rows x_one_player, the
// four-player frame over the median one-player frame of the same threads
// (at most 2.0 wanted).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiMain/NiDevImageConverter.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/CarEffects/CZMPluginCarShadowPoly.h"
#include "game/CarEffects/CZMPluginCarSpark.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/cars/zmcar.h"
#include "game/core/ZMGameStatus.h"
#include "platform/dvd/DVDHost.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/GXRaster.h"
#include "platform/os/os.h"
#include "platform/vi/VIHost.h"
#include "platform/vi/vi.h"
#include "tests/game/Race/race_fixture_data.h"
#include "tests/support/RaceRoot.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace {

constexpr int kFxBenchWarmUp = 20;

void FxBenchWrite(const std::string& dir, const std::string& relative, const std::string& text) {
  const std::filesystem::path path = std::filesystem::path(dir) / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A 16 x 16 opaque picture of one colour.
std::string FxBenchTga(char r, char g, char b) {
  std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 0, 24, 0};
  for (int i = 0; i < 16 * 16; ++i) tga += std::string{b, g, r};
  return tga;
}

// The fixture's disc in a fresh folder, with four human drivers and the
// cars' scripts with and without the effects.
std::string FxBenchDisc() {
  char pattern[] = "/tmp/zm-fxbench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  racefixture::WriteRaceFixtureData(dir);
  // Named as the players, so that each car's signs are culled in the
  // right views.
  for (int n = 1; n <= 4; ++n) {
    FxBenchWrite(dir, "data/drivers/human" + std::to_string(n) + ".kec",
                 "class CZMPluginCarPCont{ name \"Player " + std::to_string(n) + "\" controllerid " +
                     std::to_string(n) + " }\n");
  }
  const std::string effects =
      "class CZMPluginCarShadowPoly { tif \"data\\careffects\\benchshadow\" shrink 16 class CMAVOKelGame { } }\n"
      "class CZMPluginCarSpark { nif \"data\\careffects\\benchspark\" class CMAVOKelGame { } }\n"
      "class CMAVOKelGame { name \"shell\" node class CMAVOKelGame { name \"lodshell02\" nif "
      "\"data\\cars\\benchshell.nif\" } }\n"
      "class CZMPluginCarBrakeLights { }\n"
      "class ZMPluginCarShield { tga \"data\\careffects\\benchshield\" }\n"
      "class CZMPluginProximityAlarm { tif \"data\\careffects\\benchsign\", \"data\\careffects\\benchsign\", "
      "\"data\\careffects\\benchsign\" }\n"
      "class CZMPluginCarWarning { tif \"data\\careffects\\benchsign\" }\n"
      "class CZMPluginPlayerID { tga \"data\\careffects\\benchsign\" }\n";
  const std::string light = "point 0,0,0, 1,0.8,0.5, 0,0,0, 1, 0.02 position 0, 0, 3";
  const std::pair<const char*, std::string> scripts[] = {
      {"fxoff.kec", ""},
      {"fxon.kec", effects + "class CZMCarPluginLightEffect { " + light + " }\n"},
      {"fxworst.kec", effects + "class CZMCarPluginLightEffect { continuous " + light + " }\n"},
  };
  for (const auto& [name, lines] : scripts) {
    FxBenchWrite(dir, std::string("data/cars/scripts/") + name,
                 "ifndef initkec\nnif \"data\\cars\\car1.nif\"\n"
                 "carhandlingparam carh_drag, 0 carhandlingparam carh_dragc, 0\n" +
                     lines + "endif\n");
  }
  // The shell's model with the lamps the brake lights switch.
  NiNode* shell = racefixture::FixtureNode("benchshell", nullptr);
  NiNode* matt = racefixture::FixtureNode("matt", shell);
  for (const char* part : {"brakelighton", "brakelightoff", "headlights"}) {
    matt->AddChild(racefixture::FixtureTriangle(part));
  }
  const std::vector<u8> shellBytes = racefixture::SceneFileBytes(shell);
  FxBenchWrite(dir, "data/cars/benchshell.nif", std::string(shellBytes.begin(), shellBytes.end()));
  FxBenchWrite(dir, "data/careffects/benchshield.tga", FxBenchTga(60, char(150), char(255)));
  FxBenchWrite(dir, "data/careffects/benchshadow.tga", FxBenchTga(char(255), char(255), char(255)));
  FxBenchWrite(dir, "data/careffects/benchspark.tga", FxBenchTga(char(200), char(120), 0));
  FxBenchWrite(dir, "data/careffects/benchsign.tga", FxBenchTga(char(255), char(140), 0));
  for (int n = 1; n <= 4; ++n) {
    FxBenchWrite(dir, "data/careffects/player" + std::to_string(n) + ".tga",
                 FxBenchTga(char(255), char(255), char(255)));
  }
  return dir;
}

// At speed; with shields, every shield up.
void FxBenchHoldCars(bool shields) {
  CMAVOKelInstanceIterator cars(CZMCar::ms_classId, 1);
  while (CMAVOKel* object = cars.Next()) {
    static_cast<CZMCar*>(object)->speed = 0.5f;
    if (shields) static_cast<CZMCar*>(object)->shieldShown = 1;
  }
}

void FxBenchFrame(bool shields) {
  FxBenchHoldCars(shields);
  CMAVOKelSystem::Get()->RunFrame();
  while (NiConsoleRenderer::GetQueuedFrameCount() != 0) NiConsoleRenderer::WaitForQueuedFrames();
}

// The shown effect nodes: every shadow's and spark's node without its
// app-culled flag.
u32 FxBenchShownEffects() {
  u32 shown = 0;
  for (u32 classId : {CZMPluginCarShadowPoly::ms_classId, CZMPluginCarSpark::ms_classId}) {
    CMAVOKelInstanceIterator plugins(classId, 1);
    while (CMAVOKel* plugin = plugins.Next()) {
      CMAVOKel* holder = plugin->First();
      if (holder == nullptr || !holder->IsA(CMAVOKelGame::ms_classId)) continue;
      NiAVObject* node = static_cast<CMAVOKelGame*>(holder)->GetNode();
      if (node != nullptr && !node->GetAppCulled()) ++shown;
    }
  }
  return shown;
}

// Where a race frame's time goes.
struct FxBenchTimes {
  double walk = 0, submit = 0, gpu = 0;
  double Total() const { return walk + submit + gpu; }
};

// One program frame, both stage walks as the object system runs them, then
// the wait for the graphics processor; each part timed.
void FxBenchTimedFrame(bool shields, FxBenchTimes* times) {
  using Clock = std::chrono::steady_clock;
  FxBenchHoldCars(shields);
  CMAVOKelSystem* system = CMAVOKelSystem::Get();
  const Clock::time_point start = Clock::now();
  for (CMAVOKel* child = system->First(); child != nullptr; child = child->GetNextSibling())
    child->RunStage1(MAVO_ALLSTAGES, 0);
  const Clock::time_point walked = Clock::now();
  for (CMAVOKel* child = system->First(); child != nullptr; child = child->GetNextSibling())
    child->RunStage2(MAVO_ALLSTAGES, 0);
  const Clock::time_point submitted = Clock::now();
  while (NiConsoleRenderer::GetQueuedFrameCount() != 0) NiConsoleRenderer::WaitForQueuedFrames();
  const Clock::time_point drawn = Clock::now();
  times->walk += std::chrono::duration<double>(walked - start).count();
  times->submit += std::chrono::duration<double>(submitted - walked).count();
  times->gpu += std::chrono::duration<double>(drawn - submitted).count();
}

// The race of the four cars of the script: `humans` of them driven by the
// pads (one view each), the rest by the computer.
std::vector<racefixture::FixtureEntry> FxBenchEntries(const char* carScript, int humans) {
  std::vector<racefixture::FixtureEntry> entries;
  for (int n = 1; n <= 4; ++n) {
    entries.push_back({carScript, n <= humans ? "data\\drivers\\human" + std::to_string(n) + ".kec"
                                              : std::string(racefixture::kComputerDriver)});
  }
  return entries;
}

// Builds the race, puts it in Racing and times frames program frames
// (after a warm-up) into `times`; false when the race was not built.
bool FxBenchRace(CMAVOKel* container, const std::vector<racefixture::FixtureEntry>& entries, int frames, u32* shown,
                 FxBenchTimes* times, bool shields = false) {
  zmtest::ReadScript(racefixture::RaceDefinitionText(entries, 0, 3), container);
  auto* definition = static_cast<CZMGameDef*>(container->Last());
  CZMContextGame::StartRace(definition, 0);
  delete definition;
  CZMContextGame* race = CZMContextGame::Get();
  if (race == nullptr) return false;
  race->phase = CZMContextGame::StateRacing();
  for (int i = 0; i < kFxBenchWarmUp; ++i) {
    race->phase = CZMContextGame::StateRacing();
    FxBenchFrame(shields);
  }
  for (int i = 0; i < frames; ++i) {
    race->phase = CZMContextGame::StateRacing();
    FxBenchTimedFrame(shields, times);
  }
  *shown = FxBenchShownEffects();
  delete race;
  return true;
}

// Builds the race of four human cars of the script, puts it in Racing and
// times frames program frames (after a warm-up); answers the seconds.
double FxBenchRun(CMAVOKel* container, const char* carScript, int frames, u32* shown, bool shields = false) {
  FxBenchTimes times;
  if (!FxBenchRace(container, FxBenchEntries(carScript, 4), frames, shown, &times, shields)) return 0.0;
  return times.Total();
}

// The fixture's disc, the registered classes, a 640 x 480 renderer on the
// display and the start-up script run: what every race of this file needs.
struct FxBenchSession {
  std::string disc;
  NiRefPtr<NiConsoleRenderer> renderer;
  CMAVOKel* container = nullptr;

  FxBenchSession() {
    OSInit();
    DVDInit();
    HostVISetTvFormat(VI_NTSC);
    disc = FxBenchDisc();
    HostDvdSetRoot(disc);
    CMAVOKel* root = zmtest::RaceRoot();
    NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
    renderer = NiConsoleRenderer::Create(640, 480, nullptr);
    while (NiConsoleRenderer::GetQueuedFrameCount() != 0) NiConsoleRenderer::WaitForQueuedFrames();
    VIWaitForRetrace();
    VIWaitForRetrace();
    CMAVONDLInterface* display = CMAVONDLInterface::Get();
    display->renderer = renderer.Get();
    display->width = 640;
    display->height = 480;
    display->frameTime = 1.0f / 60.0f;
    display->scaledFrameSteps = 1.0f;
    container = CMAVOKelScript::Create(root);
    zmtest::ReadScript("class CMAVOResourceManager{ }", root);
    {
      CMAVOCacheKelScriptCreator startUp(racefixture::kStartUpScript, container, CMAVOTokenCache::kSourceFile, 1000, 1);
    }
    CZMGameStatus::SetCheat(2, 0);
  }

  ~FxBenchSession() {
    delete container;
    delete CMAVOResourceManager::Get();
    CMAVONDLInterface::Get()->renderer = nullptr;
    renderer = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(disc, ec);
  }
};

void BM_RaceFrameCarEffects(benchmark::State& state) {
  FxBenchSession session;
  CMAVOKel* container = session.container;

  double off = 0.0, on = 0.0, worst = 0.0;
  u32 offShown = 0, onShown = 0, worstShown = 0;
  int frames = 0;
  for (auto _ : state) {
    off += FxBenchRun(container, "data\\cars\\scripts\\fxoff.kec", 60, &offShown);
    on += FxBenchRun(container, "data\\cars\\scripts\\fxon.kec", 60, &onShown);
    worst += FxBenchRun(container, "data\\cars\\scripts\\fxworst.kec", 60, &worstShown, true);
    frames += 60;
  }
  state.counters["off_ms"] = 1000.0 * off / frames;
  state.counters["on_ms"] = 1000.0 * on / frames;
  state.counters["worst_ms"] = 1000.0 * worst / frames;
  state.counters["ratio"] = off > 0.0 ? on / off : 0.0;
  state.counters["worst_ratio"] = off > 0.0 ? worst / off : 0.0;
  // Four cars at speed on the slot: each shows its shadow and its sparks.
  state.counters["effects_shown"] = onShown;
  state.counters["effects_expected"] = 8;
  state.counters["effects_shown_off"] = offShown;
}
BENCHMARK(BM_RaceFrameCarEffects)->Iterations(2)->Unit(benchmark::kMillisecond);

constexpr int kRaceFrameFrames = 60;
// Milliseconds per one-player frame of every repetition, by drawing threads
// (0: default, 1): the four-player rows divide by their median, so that one
// slow repetition does not move the ratio.
std::vector<double> gRaceFrameOnePlayerMs[2];

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void BM_RaceFrame(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  const u32 threads = static_cast<u32>(state.range(1));
  FxBenchSession session;
  HostGXSetRasterThreads(threads);
  const std::vector<racefixture::FixtureEntry> entries = FxBenchEntries("data\\cars\\scripts\\fxon.kec", players);
  FxBenchTimes times;
  u32 shown = 0;
  int frames = 0;
  for (auto _ : state) {
    if (!FxBenchRace(session.container, entries, kRaceFrameFrames, &shown, &times)) {
      state.SkipWithError("the race was not built");
      break;
    }
    frames += kRaceFrameFrames;
  }
  const double total = times.Total();
  if (frames > 0 && total > 0) {
    const double ms = 1000.0 * total / frames;
    state.counters["ms"] = ms;
    state.counters["walk_share"] = times.walk / total;
    state.counters["submit_share"] = times.submit / total;
    state.counters["gpu_share"] = times.gpu / total;
    state.counters["drawing_threads"] = HostGXRasterThreads();
    const int slot = threads == 1 ? 1 : 0;
    if (players == 1) gRaceFrameOnePlayerMs[slot].push_back(ms);
    const double onePlayerMs = Median(gRaceFrameOnePlayerMs[slot]);
    if (players == 4 && onePlayerMs > 0) state.counters["x_one_player"] = ms / onePlayerMs;
  }
  HostGXSetRasterThreads(0);
}
BENCHMARK(BM_RaceFrame)
    ->ArgNames({"players", "threads"})
    ->ArgsProduct({{1, 2, 4}, {0, 1}})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
