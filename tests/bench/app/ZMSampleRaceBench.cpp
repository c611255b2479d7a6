// The race frame the player sees: the sample disc's own race, started as
// the program starts it (every subsystem registered in the program's order,
// the start-up on the built disc, headless on the deterministic clock), in
// room 1 on its first track with its effects, the HUD of every view and four
// cars: N of them driven by the pads (one view each, the screen split as the
// game splits it), the rest by the computer drivers. Only racing frames are
// timed: the race runs through its preview and countdown first, and the
// human cars' pads hold A from then on. Laps are 99, so no car finishes.
//
// BM_SampleRaceFrame/players:N: N of 1, 2 and 4, the default drawing
// threads. Counters per frame (from frames counted apart from the timed
// ones, so that the counts cost the timed frames nothing): ms, triangles
// (sent to the graphics processor), rasterised and written (pixels),
// rasterised_per_written, screens_rasterised (in 640 x 480 screens),
// threads; on the four-player row x_one_player, its frame over the median
// one-player frame.
//
// BM_SampleRaceThreads/threads:T: the four-player frame with 1, 2 and 4
// drawing threads; the rows of more than one report x_one_thread (the
// median one-thread frame over theirs: above 1 is faster).
//
// BM_SampleRaceLoaded/threads:T: the same frame while as many busy
// processes as the process has cores spin beside it (started and stopped by
// the row itself), with one thread and with the default (0); the default's
// row reports x_one_thread likewise.
//
// The context names the host's vector width (gx_lanes: 16 with AVX-512, 8
// with AVX2, 4 without). ZM_SAMPLE_DISC names the disc (the build's own by
// default).
#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "app/ZarmindaleSubsystems.h"
#include "engine/Mem/MAVOSystemAllocator.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelsystem.h"
#include "game/FrontEnd/ZMGUIRoot.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/core/ZMContextStartUp.h"
#include "game/core/ZMGameStatus.h"
#include "platform/card/CARDHost.h"
#include "platform/dvd/DVDHost.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/GXHost.h"
#include "platform/gx/GXRaster.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "platform/pad/PADHost.h"
#include "tests/support/ScriptText.h"

namespace {

constexpr int kSampleRaceWarmUp = 30;        // racing frames before any is timed
constexpr int kSampleRaceCounted = 30;       // racing frames counted, untimed
constexpr int kSampleRaceFrames = 240;       // racing frames timed per row
constexpr int kSampleRaceWaitFrames = 6000;  // the most frames a race may take to be racing

// Every port a connected controller; the human cars' pads hold A (the
// accelerator) while `accelerate` is set.
class SampleRacePads : public HostPadSource {
 public:
  bool accelerate = false;
  void Read(u64, PADStatus status[PAD_MAX_CONTROLLERS]) override {
    for (int i = 0; i < PAD_MAX_CONTROLLERS; ++i) {
      status[i] = PADStatus{};
      status[i].err = PAD_ERR_NONE;
      if (accelerate) status[i].button = PAD_BUTTON_A;
    }
  }
};

// The start-up ends here in place of the front end: the races are started
// by the rows.
bool gSampleStartUpDone = false;
void SampleStartUpDone() { gSampleStartUpDone = true; }

void SampleFrame() {
  CMAVOKelSystem::Get()->RunFrame();
  HostNoteFrame();
}

// Until every frame handed to the renderer is drawn and shown.
void SampleDrain() {
  while (NiConsoleRenderer::GetQueuedFrameCount() != 0) NiConsoleRenderer::WaitForQueuedFrames();
  HostGXWaitIdle();
}

// The program, started once per process; the race of the players asked for,
// kept while the next row asks for the same.
class SampleRaceSession {
 public:
  static SampleRaceSession& Get() {
    static SampleRaceSession session;
    return session;
  }

  bool ok() const { return m_ok; }
  const std::string& error() const { return m_error; }

  // The race of `players` human cars, racing; false if it could not be had.
  bool Race(int players) {
    if (!m_ok) return false;
    CZMContextGame* race = CZMContextGame::Get();
    if (race != nullptr && m_players == players) return true;
    if (race != nullptr) {
      m_pads.accelerate = false;
      race->DeleteAllChildren();
      race->raceDefinition = nullptr;
      delete race;
      CZMContextGame::FreeRaceResources();
      SampleFrame();
    }
    m_players = players;
    CMAVOKel* holder = CMAVOKelSystem::Get()->CreateObject(CMAVOKel::ms_classId, CMAVOKelSystem::Get()->root);
    zmtest::ReadScript(Definition(players), holder);
    auto* definition = static_cast<CZMGameDef*>(holder->Last());
    CZMContextGame::StartRace(definition, 0);
    delete holder;
    race = CZMContextGame::Get();
    if (race == nullptr) return Fail("the race was not built");
    ZMStatusSetup::SetPlayers(CZMGameStatus::Get(), static_cast<u32>(players));
    for (int i = 0; i < kSampleRaceWaitFrames && race->phase != CZMContextGame::StateRacing(); ++i) SampleFrame();
    if (race->phase != CZMContextGame::StateRacing()) return Fail("the race never reached its racing phase");
    m_pads.accelerate = true;
    return true;
  }

 private:
  SampleRaceSession() {
    const char* disc = std::getenv("ZM_SAMPLE_DISC");
    HostSetClockMode(HostClockMode::Deterministic);
    HostDvdSetRoot(disc != nullptr && *disc != 0 ? disc : ZM_SAMPLE_DISC);
    HostCardSetFolder("");
    HostPadSetSource(&m_pads);
    ZMGetStartUpHooks().inPlaceOfFrontEnd = SampleStartUpDone;
    OSInit();
    DVDInit();
#define ZM_SAMPLE_REGISTER(name, function) function();
    MAVORegisterKelClasses();
    ZM_SUBSYSTEMS(ZM_SAMPLE_REGISTER)
#undef ZM_SAMPLE_REGISTER
    MAVOMemoryInit();
    CMAVOKelSystem::Get()->Startup();
    for (int i = 0; i < kSampleRaceWaitFrames && !gSampleStartUpDone; ++i) SampleFrame();
    if (!gSampleStartUpDone) {
      Fail("the start-up never finished (is the sample disc built?)");
      return;
    }
    m_ok = true;
  }

  bool Fail(const char* why) {
    m_ok = false;
    m_error = why;
    return false;
  }

  // Room 1, track 1, 99 laps; cars 1 to 4 of box set 1, the first `players`
  // on pads 1 to `players`, the rest with the easy computer drivers.
  static std::string Definition(int players) {
    std::string cars;
    for (int n = 1; n <= 4; ++n) {
      cars +=
          " 1" + std::to_string(n) + ", " + (n <= players ? std::to_string(100 + n) : std::to_string(6 + n - players));
    }
    return "class CZMGameDef { room 1 track 1, 101 cars {" + cars + " } laps 99 racetype racetype_arcade }";
  }

  SampleRacePads m_pads;
  bool m_ok = false;
  std::string m_error;
  int m_players = 0;
};

double SampleMedian(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Milliseconds per frame of each row's runs, by what the ratios divide by.
std::vector<double> gOnePlayerMs, gOneThreadMs, gLoadedOneThreadMs;

// What the processor drew in kSampleRaceCounted racing frames, per frame.
void SampleCounters(benchmark::State& state) {
  SampleDrain();
  HostGXResetDrawCounts();
  HostGXSetDrawCounting(true);
  for (int i = 0; i < kSampleRaceCounted; ++i) SampleFrame();
  SampleDrain();
  HostGXSetDrawCounting(false);
  const HostGXDrawCounts counts = HostGXGetDrawCounts();
  const double frames = kSampleRaceCounted;
  state.counters["triangles"] = static_cast<double>(counts.triangles) / frames;
  state.counters["rasterised"] = static_cast<double>(counts.pixelsRasterised) / frames;
  state.counters["written"] = static_cast<double>(counts.pixelsWritten) / frames;
  state.counters["screens_rasterised"] = static_cast<double>(counts.pixelsRasterised) / frames / (640.0 * 480.0);
  if (counts.pixelsWritten != 0) {
    state.counters["rasterised_per_written"] =
        static_cast<double>(counts.pixelsRasterised) / static_cast<double>(counts.pixelsWritten);
  }
}

// The race of `players`, racing; false, with the row skipped and why,
// when it could not be had.
bool SampleRaceOrSkip(benchmark::State& state, int players) {
  SampleRaceSession& session = SampleRaceSession::Get();
  if (session.Race(players)) return true;
  state.SkipWithError(session.error().c_str());
  for (auto _ : state) {
  }
  return false;
}

// Notes a row's milliseconds per frame by its threads: one thread's in
// `oneThread`; a row of more than one reports x_one_thread, the median of
// those over its own (above 1: faster).
void SampleThreadRatio(benchmark::State& state, u32 threads, double ms, std::vector<double>* oneThread) {
  if (threads == 1) oneThread->push_back(ms);
  const double one = SampleMedian(*oneThread);
  if (threads != 1 && one > 0) state.counters["x_one_thread"] = one / ms;
}

// Times kSampleRaceFrames racing frames of the race of `players` with
// `threads` drawing threads (0: the default); answers the milliseconds per
// frame, 0 when the race could not be had (the row then says why).
double SampleTimedFrames(benchmark::State& state, int players, u32 threads) {
  HostGXSetRasterThreads(threads);
  if (!SampleRaceOrSkip(state, players)) return 0;
  SampleFrame();  // the drawing threads as asked, before any frame is timed
  SampleDrain();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) SampleFrame();
  SampleDrain();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                    static_cast<double>(state.iterations());
  state.counters["ms"] = ms;
  state.counters["threads"] = HostGXRasterThreads();
  return ms;
}

// Each row times kSampleRaceFrames frames, in real time (the drawing
// threads' work included).
void SampleRows(benchmark::internal::Benchmark* b) {
  b->Iterations(kSampleRaceFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_SampleRaceFrame(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  const double ms = SampleTimedFrames(state, players, 0);
  if (ms <= 0) return;
  SampleCounters(state);
  if (players == 1) gOnePlayerMs.push_back(ms);
  const double onePlayer = SampleMedian(gOnePlayerMs);
  if (players == 4 && onePlayer > 0) state.counters["x_one_player"] = ms / onePlayer;
}
BENCHMARK(BM_SampleRaceFrame)->ArgName("players")->Arg(1)->Arg(2)->Arg(4)->Apply(SampleRows);

void BM_SampleRaceThreads(benchmark::State& state) {
  const u32 threads = static_cast<u32>(state.range(0));
  const double ms = SampleTimedFrames(state, 4, threads);
  if (ms > 0) SampleThreadRatio(state, threads, ms, &gOneThreadMs);
}
BENCHMARK(BM_SampleRaceThreads)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Apply(SampleRows);

// As many processes as the cores this process may run on, each spinning
// until stopped: a host whose every core is busy.
class SampleBusyProcesses {
 public:
  SampleBusyProcesses() {
    const u32 cores = HostGXAffinityCores();
    for (u32 i = 0; i < cores; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        volatile u64 spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) m_pids.push_back(pid);
    }
  }
  ~SampleBusyProcesses() {
    for (const pid_t pid : m_pids) kill(pid, SIGKILL);
    for (const pid_t pid : m_pids) waitpid(pid, nullptr, 0);
  }
  SampleBusyProcesses(const SampleBusyProcesses&) = delete;
  SampleBusyProcesses& operator=(const SampleBusyProcesses&) = delete;

 private:
  std::vector<pid_t> m_pids;
};

void BM_SampleRaceLoaded(benchmark::State& state) {
  const u32 threads = static_cast<u32>(state.range(0));
  // The race is had before the load starts: only its frames run loaded.
  if (!SampleRaceOrSkip(state, 4)) return;
  const SampleBusyProcesses busy;
  const double ms = SampleTimedFrames(state, 4, threads);
  if (ms <= 0) return;
  state.counters["busy_processes"] = HostGXAffinityCores();
  SampleThreadRatio(state, threads, ms, &gLoadedOneThreadMs);
}
BENCHMARK(BM_SampleRaceLoaded)->ArgName("threads")->Arg(1)->Arg(0)->Apply(SampleRows);

}  // namespace

int main(int argc, char** argv) {
  HostGXSetRasterAvx512(true);
  benchmark::AddCustomContext("gx_lanes", HostGXRasterAvx512() ? "16" : HostGXRasterAvx2() ? "8" : "4");
  benchmark::AddCustomContext("gx_default_threads", std::to_string(HostGXDefaultRasterThreads()));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
