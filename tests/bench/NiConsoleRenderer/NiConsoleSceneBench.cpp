// The renderer's acceptance scene in real time: the real clock and 60 Hz
// retraces, each frame drawn as the game draws it (the 3-D engine
// interface, the camera's frame with sorted alpha and a screen polygon).
//
// Counters: "fps" is frames a second over the run, "long_share" the share
// of frames whose step (the frame time in 1/60 s) is above 1.5. A process of
// its own: the clock's mode is fixed when the clock first starts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "NiMain/NiDevImageConverter.h"
#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiSceneRegistration.h"
#include "platform/dvd/DVDHost.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/GXHost.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "tests/NiConsoleRenderer/NiConsoleSceneSupport.h"

namespace {

void BM_RealTimeScene(benchmark::State& state) {
  HostSetClockMode(HostClockMode::Real);
  OSInit();
  if (HostGetClockMode() != HostClockMode::Real) {
    state.SkipWithError("the clock already runs in deterministic mode");
    return;
  }
  NiStream::RegisterObjectLoaders();
  NiRegisterSceneClasses();
  NiRegisterGeometryClasses();
  const std::string kDir = (std::filesystem::temp_directory_path() / "zm-scene-bench").string();
  std::filesystem::create_directories(kDir);
  if (!scenetest::WriteScene(kDir + "/scene.nif")) {
    state.SkipWithError("cannot write the scene");
    return;
  }
  HostDvdSetRoot(kDir);
  DVDInit();
  NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
  u64 uiFrames = 0, uiLong = 0;
  f64 fSeconds = 0.0;
  {
    scenetest::FileRender kRender("scene.nif");
    if (!kRender.IsOpen()) {
      state.SkipWithError("the scene did not load");
      return;
    }
    // Warm-up: the first frames wait for the screen.
    for (u32 i = 0; i < 10; ++i) kRender.Frame(scenetest::kBackground);
    const auto kStart = std::chrono::steady_clock::now();
    for (auto _ : state) {
      kRender.Frame(scenetest::kBackground);
      ++uiFrames;
      if (kRender.GetNDL()->frameSteps > 1.5f) ++uiLong;
    }
    fSeconds = std::chrono::duration<f64>(std::chrono::steady_clock::now() - kStart).count();
  }
  NiImageConverter::SetDefault(nullptr);
  HostGXShutdown();
  std::filesystem::remove_all(kDir);
  state.counters["fps"] = fSeconds > 0 ? f64(uiFrames) / fSeconds : 0;
  state.counters["long_share"] = uiFrames != 0 ? f64(uiLong) / f64(uiFrames) : 0;
}
BENCHMARK(BM_RealTimeScene)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
