// One 5 ms audio frame on the host's DSP mixer: a studio of 1 or 64 looping
// ADPCM voices, cubic resampling at ratio 1.37, every one of the nine gains
// ramping. "share_of_5ms" is the frame's time over the 5 ms it plays for (one core).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio/AudioHost.h"
#include "platform/audio/DSPAdpcm.h"
#include "platform/audio/DSPMixer.h"
#include "platform/audio/ar.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"

namespace {

// Lays out in memory a DSP command list, the chain of voice blocks it starts from and the buffers
// it names, then times running that list. The blocks are cut one after another from a stretch
// below the top of the arena and refer to each other by 32-bit addresses; the encoded tone goes
// into audio memory. Block and list words are written high byte first, whatever the host's own
// byte order. All of this is built before the timed loop, so only the mixer's run is measured.
void Put16(u8* p, u32 v) {
  p[0] = static_cast<u8>(v >> 8);
  p[1] = static_cast<u8>(v);
}
void Put32(u8* p, u32 v) {
  Put16(p, v >> 16);
  Put16(p + 2, v & 0xFFFF);
}

// Hands out zeroed blocks by moving next forward, each size rounded up to 32 so that every block
// keeps the alignment of the first: 33 bytes move it by 64. next must be set before the first
// Alloc.
struct Frame {
  u8* next = nullptr;
  u8* Alloc(u32 bytes) {
    u8* p = next;
    next += (bytes + 31) & ~31u;
    std::memset(p, 0, bytes);
    return p;
  }
  u32 list = 0;
  u32 listBytes = 0;
};

Frame BuildFrame(int voices) {
  OSInit();
  ARInit(nullptr, 0);
  Frame frame;
  frame.next = static_cast<u8*>(OSGetArenaHi()) - (8u << 20);

  std::vector<s16> tone(28000);
  // 0.0471 radians a sample is about 240 Hz at 32000 samples a second.
  for (std::size_t n = 0; n < tone.size(); ++n) tone[n] = static_cast<s16>(12000 * std::sin(n * 0.0471));
  const AdpcmSound sound = AdpcmEncode(tone, 32000);
  const u32 at = ARGetBaseAddress() + 0x1000;
  HostARWrite(at, sound.frames.data(), static_cast<u32>(sound.frames.size()));

  u32 first = 0;
  u8* previous = nullptr;
  for (int v = 0; v < voices; ++v) {
    u8* block = frame.Alloc(kMixerVoiceBlockBytes);
    const u32 address = HostMemAddress(block);
    auto set = [&](int word, u32 value) { Put16(block + 2 * word, value); };
    auto set32 = [&](int word, u32 value) { Put32(block + 2 * word, value); };
    set32(2, address);
    set(4, 0);              // cubic
    set(6, 1 | 2 | 4 | 8);  // both aux buses, surround, ramping
    set(7, 1);
    // Nine pairs of gain and step in words 9 to 26; the steps alternate between 3 and -3, the
    // latter stored as 0xFFFD.
    for (int g = 0; g < 9; ++g) {
      set(9 + 2 * g, 16000 + 100 * g);
      set(10 + 2 * g, static_cast<u16>(g % 2 == 0 ? 3 : -3));
    }
    set32(28, HostMemAddress(frame.Alloc(kMixerWorkAreaBytes)));
    set32(39, HostMemAddress(frame.Alloc(kMixerUpdateListBytes)));
    set(50, 30000);
    set(51, static_cast<u16>(-1));
    set(55, 1);
    set(56, 0);
    // Positions count nibbles, two to a byte. An ADPCM frame is 16 nibbles for 14 samples, its
    // first two a header, hence the 2; 28000 samples make 2000 frames, so the last nibble is
    // 31999.
    const u32 nibbles = at * 2;
    set32(57, nibbles + 2);
    set32(59, nibbles + (28000 / 14 - 1) * 16 + 15);
    // Staggers the voices by whole frames: voice 1 starts 7 frames in, at nibble 114.
    set32(61, nibbles + 2 + 16 * (v * 7 % 100));
    for (int i = 0; i < 16; ++i) set(63 + i, static_cast<u16>(sound.coefficients[i]));
    set(80, sound.frames[0]);
    // The ratio in 16.16 fixed point: 89784, or 0x15EB8.
    set32(83, static_cast<u32>(1.37 * 65536));
    set(90, sound.frames[0]);
    // A block's first two words hold the next voice's address; the last block keeps the zero from
    // Alloc.
    if (previous != nullptr) Put32(previous, address);
    if (first == 0) first = address;
    previous = block;
  }

  const u32 studio = HostMemAddress(frame.Alloc(kMixerStudioBlockBytes));
  const u32 main = HostMemAddress(frame.Alloc(kMixerStudioBufferBytes));
  const u32 auxA[2] = {HostMemAddress(frame.Alloc(kMixerStudioBufferBytes)),
                       HostMemAddress(frame.Alloc(kMixerStudioBufferBytes))};
  const u32 auxB[2] = {HostMemAddress(frame.Alloc(kMixerStudioBufferBytes)),
                       HostMemAddress(frame.Alloc(kMixerStudioBufferBytes))};
  const u32 work = HostMemAddress(frame.Alloc(kMixerOutputBlockBytes));
  const u32 out = HostMemAddress(frame.Alloc(kMixerOutputBlockBytes));
  // Entries are 16 bits wide, so each address takes two, high half first.
  const std::vector<u32> words = {0,
                                  studio >> 16,
                                  studio & 0xFFFF,
                                  2,
                                  first >> 16,
                                  first & 0xFFFF,
                                  3,
                                  4,
                                  auxA[0] >> 16,
                                  auxA[0] & 0xFFFF,
                                  auxA[1] >> 16,
                                  auxA[1] & 0xFFFF,
                                  5,
                                  auxB[0] >> 16,
                                  auxB[0] & 0xFFFF,
                                  auxB[1] >> 16,
                                  auxB[1] & 0xFFFF,
                                  6,
                                  main >> 16,
                                  main & 0xFFFF,
                                  17,
                                  work >> 16,
                                  work & 0xFFFF,
                                  9,
                                  main >> 16,
                                  main & 0xFFFF,
                                  14,
                                  work >> 16,
                                  work & 0xFFFF,
                                  out >> 16,
                                  out & 0xFFFF,
                                  15};
  u8* list = frame.Alloc(static_cast<u32>(words.size() * 2));
  for (std::size_t i = 0; i < words.size(); ++i) Put16(list + 2 * i, words[i]);
  frame.list = HostMemAddress(list);
  frame.listBytes = static_cast<u32>(words.size() * 2);
  return frame;
}

void BM_MixerFrame(benchmark::State& state) {
  const Frame frame = BuildFrame(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(HostDSPRunList(frame.list, frame.listBytes));
  // The rate is seconds of audio per second of running, and inverting it gives the share: 1000
  // frames in 0.1 s are 5 / 0.1 = 50, shown as 0.02.
  state.counters["share_of_5ms"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.005,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixerFrame)->Arg(1)->Arg(64)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
