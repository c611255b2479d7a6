// One whole audio frame with 64 playing voices: the library's frame (the
// command list, five 1-ms steps of macros and voice updates) and the host
// DSP mixing the list into the output block. Each voice plays a looping
// ADPCM tone five semitones down (cubic resampling) at its own pan, on
// the main bus only: what the DSP cycle budget lets 64 voices play.
// "share_of_5ms" is the frame's time over the 5 ms it plays for (one core).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/audio/AudioHost.h"
#include "platform/audio/ai.h"
#include "platform/audio/ar.h"
#include "platform/audio/arq.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"
#include "soundlib/SynthGroup.h"
#include "soundlib/SynthInit.h"
#include "soundlib/SynthMixer.h"
#include "soundlib/SynthVoice.h"
#include "soundlib/SynthVolume.h"
#include "tools/zmtool_snd.h"

namespace {

const char* const kSpec = R"(
group 1 effect
  macros 1
  samples 10
macro 1
  cmd 0x10 b1b2=10
  cmd 0x04 b2=1 b4b5=0xFFFF
  cmd 0x00
sample 10 format=0 rate=32000 key=60 wave=saw frequency=440 amplitude=12000 length=28000 loop=0:28000
)";

OSHeapHandle g_heap;
void* Alloc(u32 size) { return OSAllocFromHeap(g_heap, size); }
void Free(void* block) { OSFreeToHeap(g_heap, block); }

u8* Place(const std::vector<u8>& bytes) {
  u8* data = static_cast<u8*>(Alloc(static_cast<u32>(bytes.size()) + 32));
  std::memcpy(data, bytes.data(), bytes.size());
  return data;
}

void StartLibrary() {
  OSInit();
  u8* lo = static_cast<u8*>(OSGetArenaLo());
  u8* hi = lo + (32u << 20);
  g_heap = OSCreateHeap(OSInitAlloc(lo, hi, 1), hi);
  OSSetArenaLo(hi);
  HostAudioReset();
  HostAudioSetManualBlocks(true);
  ARInit(nullptr, 0);
  ARQInit();
  AIInit(nullptr);
  const SynthAllocHooks hooks{Alloc, Free};
  SynthSetAllocHooks(&hooks);
  SynthInstallMixerHooks();
  if (SynthInit(64, 0, 64, 1, 0, 0x800000) != 0) std::fprintf(stderr, "init failed\n");
  HostAudioRunPending();
  SndProjectFiles files;
  std::string error;
  if (!SndBuildProject("bench.snd", kSpec, &files, &error)) std::fprintf(stderr, "%s\n", error.c_str());
  if (SynthPushGroup(Place(files.project), static_cast<u32>(files.project.size()), 1, Place(files.sampleData),
                     static_cast<u32>(files.sampleData.size()), Place(files.sampleDirectory),
                     static_cast<u32>(files.sampleDirectory.size()), Place(files.pool),
                     static_cast<u32>(files.pool.size())) == 0) {
    std::fprintf(stderr, "push failed\n");
  }
  SynthFadeGroups(127, 0, 255, 0, kSynthNoOwner);
  for (u32 v = 0; v < 64; ++v) {
    SynthStartMacro(1, 64, 255, 1, 55 | 0x80, 100, static_cast<u8>(v * 2), 0, 0, 0, 0, 255, 1, 31, 0, 0);
  }
  HostAudioStepBlocks(4);
}

void BM_AudioFrame(benchmark::State& state) {
  static const bool started = (StartLibrary(), true);
  (void)started;
  for (auto _ : state) HostAudioStepBlocks(1);
  u32 playing = 0;
  for (const SynthVoice& v : gSynthVoices) playing += v.id != kSynthNoVoice ? 1 : 0;
  state.counters["voices"] = playing;
  state.counters["share_of_5ms"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.005,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AudioFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
