// The drawing benchmark: the game-like frame and the split-screen frame of
// GXBenchScene.h on the graphics processor and, beside the split-screen
// rows, the same frame through Mesa's off-screen renderer (llvmpipe) where
// the build found it (GXBenchSceneGL.h).
//
// Mesa's renderer takes its thread count (LP_NUM_THREADS) once per
// process, so each of its thread counts draws in a child process of its
// own, forked at start-up before any thread exists; the child times its
// frames and the row takes those times. Without Mesa its rows report that
// they are skipped.
//
// The split-screen rows (by drawing threads and by widest lanes: sixteen,
// or eight as a host without AVX-512 draws) of one and four threads report
// `x_mesa`, how many times faster than the median of Mesa's row of the same
// thread count they are (and `x_mesa_cpu`, the same by process CPU time: on
// a busy machine the steadier figure for one thread), and the sixteen-lane
// rows of more than one thread `x_one_thread`, how many times faster than
// the median of one thread: with --benchmark_repetitions the ratios' own
// medians are then ratios of medians. Mesa's rows run first; they report their CPU time per
// frame as `cpu_ms`.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "tests/bench/platform/GXBenchScene.h"
#ifdef ZM_HAVE_OSMESA
#include "tests/bench/platform/GXBenchSceneGL.h"
#endif

namespace {

using namespace gxbench;

// The game-like frame: four cameras around a 20 x 20 grid, looking at its
// middle.
Scene& Build() {
  static Scene* scene = [] {
    Scene* s = BuildGrid(20.0f, 4.0f).release();
    const Vec eyes[4] = {{0, 9, 14}, {14, 7, 0}, {-12, 11, -8}, {5, 4, 12}};
    for (int i = 0; i < 4; ++i) LookAt(s->view[i], eyes[i], {0, 0, 0});
    PlaceQuads(s, 16.0f, 2.0f);
    return s;
  }();
  return *scene;
}

Scene& BuildSplitScreen() {
  static Scene* scene = BuildSplitScreenScene().release();
  return *scene;
}

void DrawView(Scene& s, int view, bool textured) {
  DrawGrid(s, view, textured, kGameLook);
  // Camera-facing quads in camera space, not fogged.
  Mtx identity;
  PSMTXIdentity(identity);
  GXLoadPosMtxImm(identity, GX_PNMTX0);
  GXSetFog(GX_FOG_NONE, 0, 0, 0, 0, {0, 0, 0, 0});
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_FALSE);
  BeginQuads(textured);
  for (int i = 0; i < kQuads; ++i) {
    Vec c;
    const Vec w = {s.quads[i][0], s.quads[i][1], s.quads[i][2]};
    PSMTXMultVec(s.view[view], &w, &c);
    const f32 r = 0.5f;
    const f32 corners[4][2] = {{-r, -r}, {r, -r}, {r, r}, {-r, r}};
    for (const auto& k : corners) {
      GXWriteF32x3(c.x + k[0], c.y + k[1], c.z);
      GXWriteRGBA8(s.quadColors[i]);
      if (textured) GXWriteF32x2(k[0] + r, k[1] + r);
    }
  }
  GXEnd();
}

// Arguments: drawing threads (0: one per core) and the widest lane count
// the pixels may be shaded with (4, 8 or 16, as far as the processor has
// them).
void RunFrames(benchmark::State& state, bool textured) {
  Scene& s = Build();
  InitGraphics(s);
  HostGXSetRasterThreads(static_cast<u32>(state.range(0)));
  HostGXSetRasterAvx2(state.range(1) >= 8);
  HostGXSetRasterAvx512(state.range(1) >= 16);
  for (auto _ : state) DrawFrame(s, textured, DrawView);
  state.counters["threads"] = HostGXRasterThreads();
  state.counters["lanes"] = HostGXRasterAvx512() ? 16 : HostGXRasterAvx2() ? 8 : 4;
  HostGXSetRasterAvx2(true);
  HostGXSetRasterAvx512(true);
  HostGXShutdown();
}

// One thread with the widest lanes and with eight, then every thread.
void FrameArgs(benchmark::internal::Benchmark* b) {
  b->Args({1, 16})->Args({1, 8})->Args({0, 16})->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_GameFrame(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_GameFrame)->Apply(FrameArgs);

void BM_TexturedGameFrame(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_TexturedGameFrame)->Apply(FrameArgs);

// ---- Mesa's renderer, one child process per thread count ------------------

constexpr int kMesaThreadCounts[2] = {1, 4};

struct MesaRequest {
  u32 textured;
  u32 frames;
};
struct MesaReply {
  u32 ok;  // 0: no context
  f64 seconds;
  f64 cpuSeconds;  // the child's CPU time, every thread of it
};

struct MesaChild {
  pid_t pid = -1;
  int toChild = -1, fromChild = -1;
};
MesaChild gMesaChildren[2];

f64 ProcessCpuSeconds() {
  timespec t = {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<f64>(t.tv_sec) + 1e-9 * static_cast<f64>(t.tv_nsec);
}

bool ReadAll(int fd, void* data, size_t size) {
  auto* p = static_cast<u8*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const u8*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

#ifdef ZM_HAVE_OSMESA
// The child: sets the thread count, then draws the frames asked for (the
// context made at the first request) until the parent closes the pipe.
[[noreturn]] void MesaChildMain(int threads, int in, int out) {
  setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
  // The renderer takes and frees large blocks every frame; the C library
  // would hand them back to the system each time and fault fresh pages in
  // for the next frame, which costs it several times its drawing here. The
  // blocks are kept instead, as a long-running program's allocator would.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  std::unique_ptr<Scene> scene;
  GLSplitScreen gl;
  bool made = false, ok = false;
  MesaRequest request;
  while (ReadAll(in, &request, sizeof(request))) {
    if (!made) {
      made = true;
      scene = BuildSplitScreenScene();
      ok = GLSplitScreenInit(gl, *scene);
    }
    MesaReply reply = {ok ? 1u : 0u, 0.0, 0.0};
    if (ok) {
      const f64 cpuStart = ProcessCpuSeconds();
      const auto start = std::chrono::steady_clock::now();
      for (u32 i = 0; i < request.frames; ++i) GLSplitScreenFrame(gl, *scene, request.textured != 0);
      reply.seconds = std::chrono::duration<f64>(std::chrono::steady_clock::now() - start).count();
      reply.cpuSeconds = ProcessCpuSeconds() - cpuStart;
    }
    if (!WriteAll(out, &reply, sizeof(reply))) break;
  }
  GLSplitScreenShutdown(gl);
  _exit(0);
}
#endif

void StartMesaChildren() {
#ifdef ZM_HAVE_OSMESA
  for (int i = 0; i < 2; ++i) {
    int down[2], up[2];
    if (pipe(down) != 0) return;
    if (pipe(up) != 0) {
      close(down[0]);
      close(down[1]);
      return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(down[1]);
      close(up[0]);
      for (int j = 0; j < i; ++j) {
        close(gMesaChildren[j].toChild);
        close(gMesaChildren[j].fromChild);
      }
      MesaChildMain(kMesaThreadCounts[i], down[0], up[1]);
    }
    close(down[0]);
    close(up[1]);
    if (pid < 0) {
      close(down[1]);
      close(up[0]);
      return;
    }
    gMesaChildren[i] = {pid, down[1], up[0]};
  }
#endif
}

void StopMesaChildren() {
  for (MesaChild& child : gMesaChildren) {
    if (child.pid <= 0) continue;
    close(child.toChild);
    close(child.fromChild);
    waitpid(child.pid, nullptr, 0);
    child = {};
  }
}

// Seconds Mesa's child `index` took for `frames` frames, or a negative
// number when it has no renderer; its CPU seconds in `cpuSeconds`.
f64 MesaFrames(int index, bool textured, u32 frames, f64* cpuSeconds) {
  const MesaChild& child = gMesaChildren[index];
  if (child.pid <= 0) return -1;
  const MesaRequest request = {textured ? 1u : 0u, frames};
  MesaReply reply = {};
  if (!WriteAll(child.toChild, &request, sizeof(request)) || !ReadAll(child.fromChild, &reply, sizeof(reply)) ||
      reply.ok == 0)
    return -1;
  *cpuSeconds = reply.cpuSeconds;
  return reply.seconds;
}

// Milliseconds per frame of every run of a row, real and process CPU
// time. The library calls a row once per repetition, after shorter trial
// runs that settle its iteration count; the ratios divide by the median of
// the runs of the most iterations (the repetitions), so that one slow
// repetition of the row divided by does not move every ratio taken from it.
struct RowRuns {
  struct Run {
    f64 frames, ms, cpuMs;
  };
  std::vector<Run> runs;

  void Add(f64 frames, f64 ms, f64 cpuMs) {
    if (frames > 0) runs.push_back({frames, ms, cpuMs});
  }
  // The median of the repetitions' real (or CPU) milliseconds; 0 if none.
  f64 Median(bool cpu) const {
    f64 most = 0;
    for (const Run& r : runs) most = std::max(most, r.frames);
    std::vector<f64> v;
    for (const Run& r : runs)
      if (r.frames == most) v.push_back(cpu ? r.cpuMs : r.ms);
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
  }
};

// Mesa's rows by textured and thread count (the index in
// kMesaThreadCounts); ours at one thread by textured.
RowRuns gMesa[2][2];
RowRuns gOneThread[2];

// Argument: Mesa's thread count, one of kMesaThreadCounts.
void RunMesaSplitScreen(benchmark::State& state, bool textured) {
  const int index = state.range(0) == kMesaThreadCounts[0] ? 0 : 1;
  // Two frames first: the renderer compiles its code for the state it meets.
  f64 cpu = 0;
  if (MesaFrames(index, textured, 2, &cpu) < 0) {
    state.SkipWithError("skipped: Mesa's off-screen renderer (libosmesa6-dev) is not there");
    for (auto _ : state) {
    }
    return;
  }
  f64 total = 0, totalCpu = 0;
  for (auto _ : state) {
    const f64 seconds = MesaFrames(index, textured, 1, &cpu);
    total += seconds;
    totalCpu += cpu;
    state.SetIterationTime(seconds);
  }
  const f64 frames = static_cast<f64>(state.iterations());
  const f64 cpuMs = frames > 0 ? 1000.0 * totalCpu / frames : 0;
  gMesa[textured][index].Add(frames, frames > 0 ? 1000.0 * total / frames : 0, cpuMs);
  state.counters["cpu_ms"] = cpuMs;
}

void MesaArgs(benchmark::internal::Benchmark* b) {
  b->ArgName("threads")
      ->Arg(kMesaThreadCounts[0])
      ->Arg(kMesaThreadCounts[1])
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
}

void BM_MesaSplitScreen(benchmark::State& state) { RunMesaSplitScreen(state, false); }
BENCHMARK(BM_MesaSplitScreen)->Apply(MesaArgs);

void BM_MesaTexturedSplitScreen(benchmark::State& state) { RunMesaSplitScreen(state, true); }
BENCHMARK(BM_MesaTexturedSplitScreen)->Apply(MesaArgs);

// The split-screen frame; arguments: drawing threads (0: all) and the
// widest lanes the pixels may be shaded with (8: the AVX2 path, as a host
// without AVX-512 runs it, the display copy included; 16: the widest the
// processor has).
void RunSplitScreen(benchmark::State& state, bool textured) {
  Scene& s = BuildSplitScreen();
  InitGraphics(s);
  HostGXSetRasterThreads(static_cast<u32>(state.range(0)));
  HostGXSetRasterAvx2(state.range(1) >= 8);
  HostGXSetRasterAvx512(state.range(1) >= 16);
  const bool widest = state.range(1) >= 16;
  const f64 cpuStart = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) DrawFrame(s, textured, DrawSplitScreenView);
  const f64 frames = static_cast<f64>(state.iterations());
  const f64 ms = frames > 0
                     ? std::chrono::duration<f64, std::milli>(std::chrono::steady_clock::now() - start).count() / frames
                     : 0;
  const f64 cpuMs = frames > 0 ? 1000.0 * (ProcessCpuSeconds() - cpuStart) / frames : 0;
  const u32 threads = HostGXRasterThreads();
  state.counters["threads"] = threads;
  state.counters["lanes"] = HostGXRasterAvx512() ? 16 : HostGXRasterAvx2() ? 8 : 4;
  if (threads == 1 && widest) gOneThread[textured].Add(frames, ms, cpuMs);
  const f64 oneThreadMs = gOneThread[textured].Median(false);
  if (threads > 1 && widest && oneThreadMs > 0 && ms > 0) state.counters["x_one_thread"] = oneThreadMs / ms;
  for (int i = 0; i < 2; ++i) {
    const f64 mesaMs = gMesa[textured][i].Median(false), mesaCpuMs = gMesa[textured][i].Median(true);
    if (state.range(0) != kMesaThreadCounts[i] || mesaMs <= 0 || ms <= 0) continue;
    state.counters["x_mesa"] = mesaMs / ms;
    if (cpuMs > 0) state.counters["x_mesa_cpu"] = mesaCpuMs / cpuMs;
  }
  HostGXSetRasterAvx2(true);
  HostGXSetRasterAvx512(true);
  HostGXShutdown();
}

// Real time, and the CPU time of the whole process (every drawing thread):
// on a busy machine the one-thread rows' CPU time is the steadier figure.
// The rows of one and four threads also run on the eight-lane path.
void SplitScreenArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"threads", "lanes"})
      ->Args({1, 16})
      ->Args({1, 8})
      ->Args({2, 16})
      ->Args({4, 16})
      ->Args({4, 8})
      ->Args({0, 16})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MeasureProcessCPUTime();
}

void BM_SplitScreen(benchmark::State& state) { RunSplitScreen(state, false); }
BENCHMARK(BM_SplitScreen)->Apply(SplitScreenArgs);

void BM_TexturedSplitScreen(benchmark::State& state) { RunSplitScreen(state, true); }
BENCHMARK(BM_TexturedSplitScreen)->Apply(SplitScreenArgs);

}  // namespace

int main(int argc, char** argv) {
  // Before anything starts a thread: the children are copies of this one.
  StartMesaChildren();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  StopMesaChildren();
  return 0;
}
