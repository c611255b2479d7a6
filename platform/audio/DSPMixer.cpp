// The mixer the host runs for the DSP's command lists.
//
// Choices of this mixer (the library fixes only what it writes and reads):
// - Samples: DSP-ADPCM (format 0) in 8-byte frames addressed by nibble;
//   PCM16 (10) big-endian signed, addressed by 16-bit word; PCM8 (25) signed,
//   times 256, addressed by byte. The sample-gain word is not applied.
// - Resampler (mode word A): 0 four-point cubic, 1 linear, 2 none (one input
//   sample per output sample). Words 85-89 hold the 16-bit position fraction
//   and the four last decoded samples; the output point lies between the
//   second and third of them, so every type delays by two input samples.
// - Per sample: v = (s * envelope >> 15) * gain >> 15 into the studio's
//   32-bit channel; the envelope moves by its step and, with mix bit 3, each
//   gain by its step, all clamped to 0..32767.
// - Delay mode: the left and right channels read the enveloped signal
//   delayed by the current pair (0-31 samples) from a 32-sample history kept
//   in the voice's work area; the pair moves one sample per sub-frame
//   towards its target.
// - Loop on: after the sample at the end address the voice goes on at the
//   loop start and sets the loop-reached word; ADPCM takes the loop
//   predictor/scale and, unless the stream flag is set, the loop histories.
//   Loop off: reaching the end address (the first past the data) goes on at
//   the loop start (the zero block) with histories cleared.
// - Update entries apply at the start of their sub-frame (every 32 samples);
//   an index above 93 is ignored. After the list every word of the block from
//   4 on that the mixer owns or an update changed is written back.
// - Studio output = voices + inputs (the source's previous-frame buffer x
//   gain / 32768) + the residue (value + step x n) + the aux returns. The
//   final mix adds each studio's S to both L and R.
// - Output limiter: the library lets voices add up without headroom (a race
//   sums four engines, their rumbles, one-shots and the music), so the final
//   mix passes a limiter before it becomes 16-bit samples. Below the ceiling
//   (29000, about -1 dBFS) it changes nothing. Above it one gain, shared by
//   both sides, brings every sample down to the ceiling: within the block
//   the gain falls at most 1/64 a sample ahead of a peak, so it is down by
//   the time the peak comes, unless the peak sits at the block's start; it
//   then rises back at 1/8000 a sample (a quarter of a second from silence
//   to 1), and carries over to the next block.
#include "platform/audio/DSPMixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/DSPAdpcm.h"
#include "platform/os/OSHost.h"

namespace {

constexpr int kFrame = static_cast<int>(kMixerFrameSamples);
constexpr int kSub = static_cast<int>(kMixerSubFrameSamples);
constexpr int kDelayHistory = 32;

u16 Rd16(const u8* p) { return static_cast<u16>(p[0] << 8 | p[1]); }
u32 Rd32(const u8* p) { return u32{Rd16(p)} << 16 | Rd16(p + 2); }
void Wr16(u8* p, u16 v) {
  p[0] = static_cast<u8>(v >> 8);
  p[1] = static_cast<u8>(v);
}
void Wr32(u8* p, u32 v) {
  Wr16(p, static_cast<u16>(v >> 16));
  Wr16(p + 2, static_cast<u16>(v));
}

s32 Sat32(s64 v) { return static_cast<s32>(std::clamp<s64>(v, INT32_MIN, INT32_MAX)); }

// Residues, inputs and returns keep a studio channel within +-2^30, so the
// voices of a studio (at most 64, each within 16 bits) never overflow it.
constexpr s64 kChannelLimit = s64{1} << 30;
s32 SatChannel(s64 v) { return static_cast<s32>(std::clamp<s64>(v, -kChannelLimit, kChannelLimit)); }

// Studio channels in the order of the studio block and the click residue.
enum Channel { kMainL, kMainR, kMainS, kAuxAL, kAuxAR, kAuxAS, kAuxBL, kAuxBR, kAuxBS, kChannels };
// Each channel's gain word (its step follows) and last-output word.
constexpr int kGainWord[kChannels] = {9, 11, 23, 13, 15, 25, 17, 19, 21};
constexpr int kLastWord[kChannels] = {41, 44, 47, 42, 45, 48, 43, 46, 49};
// 0 left, 1 right, 2 surround (not delayed).
constexpr int kSide[kChannels] = {0, 1, 2, 0, 1, 2, 0, 1, 2};

struct StudioMix {
  s32 ch[kChannels][kFrame];
};

// Voice block words the mixer reads.
enum Word {
  kModeA = 4,
  kMixFlags = 6,
  kVoiceOn = 7,
  kStreamFlag = 8,
  kDelayMode = 27,
  kWorkArea = 28,
  kDelayCurrent = 30,
  kDelayTarget = 32,
  kUpdateCounts = 34,
  kUpdateList = 39,
  kEnvLevel = 50,
  kEnvStep = 51,
  kLoopOn = 55,
  kFormat = 56,
  kLoopStart = 57,
  kEndAddress = 59,
  kCurrent = 61,
  kCoefficients = 63,
  kPredScale = 80,
  kHist1 = 81,
  kHist2 = 82,
  kPitch = 83,
  kFraction = 85,
  kResampleHist = 86,
  kLoopPredScale = 90,
  kLoopHist1 = 91,
  kLoopHist2 = 92,
  kLoopReached = 93,
  kWords = 94,
};

constexpr u16 kFormatAdpcm = 0;
constexpr u16 kFormatPcm16 = 10;
constexpr u16 kFormatPcm8 = 25;

u32 Word32(const u16* w, int i) { return u32{w[i]} << 16 | w[i + 1]; }
void SetWord32(u16* w, int i, u32 v) {
  w[i] = static_cast<u16>(v >> 16);
  w[i + 1] = static_cast<u16>(v);
}

// Audio RAM as the decoders read it: past the end every byte is zero.
struct AudioRam {
  const u8* bytes;
  u64 size;
  u8 operator[](u64 address) const { return address < size ? bytes[address] : 0; }
};

// The sample decoder of one voice, loaded from and stored to its words.
struct Decoder {
  AudioRam aram;
  u16 format;
  bool loopOn, stream;
  u32 current, end, loopStart;
  s16 coefficients[16];
  u8 predScale, loopPredScale;
  s16 hist1, hist2, loopHist1, loopHist2;
  bool loopReached;

  void Load(const u16* w, AudioRam ram) {
    aram = ram;
    format = w[kFormat];
    loopOn = w[kLoopOn] != 0;
    stream = w[kStreamFlag] != 0;
    current = Word32(w, kCurrent);
    end = Word32(w, kEndAddress);
    loopStart = Word32(w, kLoopStart);
    for (int i = 0; i < 16; ++i) coefficients[i] = static_cast<s16>(w[kCoefficients + i]);
    predScale = static_cast<u8>(w[kPredScale]);
    loopPredScale = static_cast<u8>(w[kLoopPredScale]);
    hist1 = static_cast<s16>(w[kHist1]);
    hist2 = static_cast<s16>(w[kHist2]);
    loopHist1 = static_cast<s16>(w[kLoopHist1]);
    loopHist2 = static_cast<s16>(w[kLoopHist2]);
    loopReached = w[kLoopReached] != 0;
  }

  void Store(u16* w) const {
    SetWord32(w, kCurrent, current);
    w[kPredScale] = predScale;
    w[kHist1] = static_cast<u16>(hist1);
    w[kHist2] = static_cast<u16>(hist2);
    w[kLoopReached] = loopReached ? 1 : 0;
  }

  [[gnu::always_inline]] s16 Next() {
    if (format == kFormatAdpcm && (current & 14) == 0) {
      // A frame header: the next frame's coefficient pair and scale.
      predScale = aram[current >> 1];
      current = (current & ~15u) + 2;
    }
    if (!loopOn && current == end) {
      current = loopStart;
      hist1 = hist2 = 0;
      predScale = 0;
      if (format == kFormatAdpcm && (current & 14) == 0) {
        predScale = aram[current >> 1];
        current = (current & ~15u) + 2;
      }
    }
    const u32 at = current++;
    s16 sample = 0;
    if (format == kFormatAdpcm) {
      const u8 byte = aram[at >> 1];
      const int nibble = ((at & 1) != 0 ? byte & 15 : byte >> 4) ^ 8;
      const int pair = predScale >> 4 & 7;
      sample = AdpcmDecodeSample(nibble - 8, predScale & 15, coefficients[2 * pair], coefficients[2 * pair + 1], hist1,
                                 hist2);
      hist2 = hist1;
      hist1 = sample;
    } else if (format == kFormatPcm16) {
      const u64 byteAddress = u64{at} * 2;
      sample = static_cast<s16>(aram[byteAddress] << 8 | aram[byteAddress + 1]);
    } else if (format == kFormatPcm8) {
      sample = static_cast<s16>(static_cast<s8>(aram[at]) * 256);
    }
    if (loopOn && at == end) {
      current = loopStart;
      loopReached = true;
      if (format == kFormatAdpcm) {
        predScale = loopPredScale;
        if (!stream) {
          hist1 = loopHist1;
          hist2 = loopHist2;
        }
      }
    }
    return sample;
  }
};

// Four-point cubic through h0..h3, between h1 and h2 at fraction f / 65536.
s32 Cubic(const s32* h, u32 f) {
  const s64 t = f >> 1;  // 15-bit fraction
  const s64 a = 3 * (s64{h[1]} - h[2]) + h[3] - h[0];
  const s64 b = 2 * s64{h[0]} - 5 * s64{h[1]} + 4 * s64{h[2]} - h[3];
  const s64 c = s64{h[2]} - h[0];
  s64 x = (a * t + (1 << 14)) >> 15;
  x = ((b + x) * t + (1 << 14)) >> 15;
  x = ((c + x) * t + (1 << 14)) >> 15;
  return std::clamp<s32>(static_cast<s32>(h[1] + ((x + 1) >> 1)), -32768, 32767);
}

// The output limiter (see the choices above).
constexpr s64 kLimitCeiling = 29000;
constexpr f32 kLimitAttack = 1.0f / 64.0f;
constexpr f32 kLimitRelease = 1.0f / 8000.0f;

struct ListRun {
  AudioRam aram;
  f32 limiterGain;  // the output limiter's gain as the last list left it
  StudioMix studio{};
  u32 studioVoices = 0;  // voices rendered since the studio began
  s32 final[2][kFrame] = {};
  const char* failure = nullptr;

  bool Fail(const char* why) {
    failure = why;
    return false;
  }

  bool RenderVoice(u8* block);
  bool BeginStudio(u32 address);
  bool AddInput(u32 address, const u16* gains);
  bool WriteChannels(u32 address, int first);
  bool AddReturn(u32 address);
  bool AddToFinal(u32 address);
  bool WriteOutput(u32 address);
};

bool ListRun::RenderVoice(u8* block) {
  u16 w[kWords];
  for (int i = 0; i < kWords; ++i) w[i] = Rd16(block + 2 * i);

  // The update list: entries by sub-frame, at most 32 in all.
  u32 counts[5];
  u32 total = 0;
  for (int k = 0; k < 5; ++k) {
    counts[k] = std::min<u32>(w[kUpdateCounts + k], kMixerUpdateListBytes / 4 - total);
    total += counts[k];
  }
  const u8* updates = nullptr;
  if (total > 0) {
    updates = static_cast<const u8*>(HostMemPointer(Word32(w, kUpdateList), total * 4));
    if (updates == nullptr) return Fail("an update list lies outside main memory");
  }
  u8* workArea = nullptr;
  if (w[kDelayMode] != 0) {
    workArea = static_cast<u8*>(HostMemPointer(Word32(w, kWorkArea), kMixerWorkAreaBytes));
    if (workArea == nullptr) return Fail("a voice work area lies outside main memory");
  }

  // The enveloped signal, after 32 samples of delay history.
  s32 x[kDelayHistory + kFrame] = {};
  if (workArea != nullptr) {
    for (int i = 0; i < kDelayHistory; ++i) x[i] = static_cast<s16>(Rd16(workArea + 2 * i));
  }
  s32 last[kChannels] = {};
  Decoder decoder;
  u32 entry = 0;
  for (int sub = 0; sub < 5; ++sub) {
    for (u32 e = 0; e < counts[sub]; ++e, ++entry) {
      const u16 index = Rd16(updates + 4 * entry);
      if (index < kWords) w[index] = Rd16(updates + 4 * entry + 2);
    }
    const int first = kDelayHistory + sub * kSub;
    if (w[kVoiceOn] == 0) {
      std::fill(last, last + kChannels, 0);
    } else {
      decoder.Load(w, aram);
      const u16 mode = w[kModeA];
      const u32 pitch = std::min(Word32(w, kPitch), kMixerMaxPitch);
      u32 fraction = w[kFraction];
      s32 hist[4];
      for (int i = 0; i < 4; ++i) hist[i] = static_cast<s16>(w[kResampleHist + i]);
      s32 envelope = std::clamp<s32>(static_cast<s16>(w[kEnvLevel]), 0, 32767);
      const s32 envelopeStep = static_cast<s16>(w[kEnvStep]);
      const u16 mix = w[kMixFlags];
      const bool ramps = (mix & 8) != 0;
      const bool useS = (mix & 4) != 0;
      const bool auxA = (mix & 1) != 0;
      const bool auxB = (mix & 2) != 0 || (mix & 16) != 0;
      const bool on[kChannels] = {true, true, useS,        auxA, auxA, auxA && (useS || (mix & 16) != 0),
                                  auxB, auxB, auxB && useS};
      s32 gain[kChannels], step[kChannels];
      for (int c = 0; c < kChannels; ++c) {
        gain[c] = std::min<s32>(w[kGainWord[c]], 32767);
        step[c] = static_cast<s16>(w[kGainWord[c] + 1]);
      }
      const int delay[3] = {workArea != nullptr ? std::clamp<int>(static_cast<s16>(w[kDelayCurrent]), 0, 31) : 0,
                            workArea != nullptr ? std::clamp<int>(static_cast<s16>(w[kDelayCurrent + 1]), 0, 31) : 0,
                            0};
      for (int i = 0; i < kSub; ++i) {
        s32 s;
        if (mode == 2) {
          hist[0] = hist[1], hist[1] = hist[2], hist[2] = hist[3], hist[3] = decoder.Next();
          s = hist[1];
        } else {
          const u32 position = fraction + pitch;
          for (u32 n = position >> 16; n > 0; --n) {
            hist[0] = hist[1], hist[1] = hist[2], hist[2] = hist[3], hist[3] = decoder.Next();
          }
          fraction = position & 0xFFFF;
          s = mode == 1 ? hist[1] + static_cast<s32>((s64{hist[2] - hist[1]} * fraction) >> 16) : Cubic(hist, fraction);
        }
        x[first + i] = (s * envelope) >> 15;
        envelope = std::clamp(envelope + envelopeStep, 0, 32767);
      }
      // Each channel takes the sub-frame's enveloped samples at its gain.
      for (int c = 0; c < kChannels; ++c) {
        if (!on[c]) continue;
        const s32* source = x + first - delay[kSide[c]];
        s32* target = studio.ch[c] + (first - kDelayHistory);
        const s32 g = gain[c];
        if (ramps && step[c] != 0) {
          // A ramp that reaches a bound stays there, so each sample's gain
          // is the clamped straight line.
          const s32 d = step[c];
          for (int i = 0; i < kSub; ++i) target[i] += (source[i] * std::clamp(g + d * i, 0, 32767)) >> 15;
          last[c] = (source[kSub - 1] * std::clamp(g + d * (kSub - 1), 0, 32767)) >> 15;
          gain[c] = std::clamp(g + d * kSub, 0, 32767);
        } else {
          for (int i = 0; i < kSub; ++i) target[i] += (source[i] * g) >> 15;
          last[c] = (source[kSub - 1] * g) >> 15;
        }
      }
      decoder.Store(w);
      w[kFraction] = static_cast<u16>(fraction);
      for (int i = 0; i < 4; ++i) w[kResampleHist + i] = static_cast<u16>(hist[i]);
      w[kEnvLevel] = static_cast<u16>(envelope);
      for (int c = 0; c < kChannels; ++c) w[kGainWord[c]] = static_cast<u16>(gain[c]);
      // The delay pair moves one sample towards its target each sub-frame.
      for (int side = 0; side < 2; ++side) {
        const s16 current = static_cast<s16>(w[kDelayCurrent + side]);
        const s16 target = static_cast<s16>(w[kDelayTarget + side]);
        w[kDelayCurrent + side] = static_cast<u16>(current + (target > current) - (target < current));
      }
    }
  }
  for (int c = 0; c < kChannels; ++c) w[kLastWord[c]] = static_cast<u16>(std::clamp(last[c], -32768, 32767));
  if (workArea != nullptr) {
    for (int i = 0; i < kDelayHistory; ++i) Wr16(workArea + 2 * i, static_cast<u16>(x[kFrame + i]));
  }
  // Write back what the mixer owns or an update may have changed; the links,
  // the shared addresses and the update counts stay the library's.
  for (int i = kModeA; i < kWords; ++i) {
    if (i == kWorkArea || i == kWorkArea + 1 || (i >= kUpdateCounts && i <= kUpdateList + 1)) continue;
    Wr16(block + 2 * i, w[i]);
  }
  return true;
}

bool ListRun::BeginStudio(u32 address) {
  const u8* block = static_cast<const u8*>(HostMemPointer(address, kMixerStudioBlockBytes));
  if (block == nullptr) return Fail("a studio block lies outside main memory");
  studioVoices = 0;
  for (int c = 0; c < kChannels; ++c) {
    const s64 value = static_cast<s32>(Rd32(block + 6 * c));
    const s64 step = static_cast<s16>(Rd16(block + 6 * c + 4));
    for (int n = 0; n < kFrame; ++n) studio.ch[c][n] = SatChannel(value + step * n);
  }
  return true;
}

bool ListRun::AddInput(u32 address, const u16* gains) {
  const u8* buffer = static_cast<const u8*>(HostMemPointer(address, kMixerStudioBufferBytes));
  if (buffer == nullptr) return Fail("a studio input lies outside main memory");
  for (int c = 0; c < 3; ++c) {
    const s64 gain = gains[c];
    for (int n = 0; n < kFrame; ++n) {
      const s64 v = static_cast<s32>(Rd32(buffer + 4 * (kFrame * c + n)));
      studio.ch[kMainL + c][n] = SatChannel(studio.ch[kMainL + c][n] + ((v * gain) >> 15));
    }
  }
  return true;
}

// Writes channels first..first+2 (L, R, S) as one studio buffer.
bool ListRun::WriteChannels(u32 address, int first) {
  u8* buffer = static_cast<u8*>(HostMemPointer(address, kMixerStudioBufferBytes));
  if (buffer == nullptr) return Fail("a studio buffer lies outside main memory");
  for (int c = 0; c < 3; ++c) {
    for (int n = 0; n < kFrame; ++n) Wr32(buffer + 4 * (kFrame * c + n), static_cast<u32>(studio.ch[first + c][n]));
  }
  return true;
}

// Adds an aux bus's processed return into the studio's main channels.
bool ListRun::AddReturn(u32 address) { return AddInput(address, std::array<u16, 3>{32768, 32768, 32768}.data()); }

bool ListRun::AddToFinal(u32 address) {
  const u8* buffer = static_cast<const u8*>(HostMemPointer(address, kMixerStudioBufferBytes));
  if (buffer == nullptr) return Fail("a studio buffer lies outside main memory");
  for (int n = 0; n < kFrame; ++n) {
    const s64 l = static_cast<s32>(Rd32(buffer + 4 * n));
    const s64 r = static_cast<s32>(Rd32(buffer + 4 * (kFrame + n)));
    const s64 s = static_cast<s32>(Rd32(buffer + 4 * (2 * kFrame + n)));
    final[0][n] = Sat32(final[0][n] + l + s);
    final[1][n] = Sat32(final[1][n] + r + s);
  }
  return true;
}

bool ListRun::WriteOutput(u32 address) {
  u8* out = static_cast<u8*>(HostMemPointer(address, kMixerOutputBlockBytes));
  if (out == nullptr) return Fail("the output block lies outside main memory");
  // The gain each sample may have: what keeps it at the ceiling, and ahead
  // of a lower one no more than the attack above it.
  f32 allowed[kFrame];
  f32 next = 1.0f;
  for (int n = kFrame - 1; n >= 0; --n) {
    const s64 peak = std::max(std::abs(s64{final[0][n]}), std::abs(s64{final[1][n]}));
    const f32 ceiling = peak > kLimitCeiling ? static_cast<f32>(kLimitCeiling) / static_cast<f32>(peak) : 1.0f;
    next = std::min(ceiling, next + kLimitAttack);
    allowed[n] = next;
  }
  f32 gain = limiterGain;
  for (int n = 0; n < kFrame; ++n) {
    gain = std::min({allowed[n], gain + kLimitRelease, 1.0f});
    for (int side = 0; side < 2; ++side) {
      s64 v = final[side][n];
      if (gain < 1.0f) {
        v = std::clamp<s64>(std::llround(static_cast<f64>(v) * gain), -kLimitCeiling, kLimitCeiling);
      }
      Wr16(out + 4 * n + 2 * side, static_cast<u16>(std::clamp<s64>(v, -32768, 32767)));
    }
  }
  Audio().limiterGain = gain;
  return true;
}

// Bytes of each command, its code included; 0 for codes that do not exist.
u32 CommandBytes(u16 code) {
  switch (code) {
    case 0:
    case 2:
    case 6:
    case 9:
    case 17:
      return 6;
    case 1:
      return 12;
    case 3:
    case 15:
      return 2;
    case 4:
    case 5:
    case 16:
    case 14:
      return 10;
    case 13:
      return 8;
    default:
      return 0;
  }
}

struct Command {
  u16 code;
  u16 args[5];
  u32 Address(int i) const { return u32{args[i]} << 16 | args[i + 1]; }
};

// Reads the list's commands, chunk by chunk, up to its end command or the
// first fault (named in *failure).
std::vector<Command> ParseList(u32 address, u32 length, const char** failure) {
  std::vector<Command> commands;
  for (u32 chunks = 1;; ++chunks) {
    if (chunks > kMixerMaxChunks) {
      *failure = "the list runs through more than 16 chunks";
      return commands;
    }
    const u8* chunk = static_cast<const u8*>(HostMemPointer(address, length));
    if (chunk == nullptr) {
      *failure = "a list chunk lies outside main memory";
      return commands;
    }
    u32 at = 0;
    for (;;) {
      if (at + 2 > length) {
        *failure = "a chunk ends before its list does";
        return commands;
      }
      Command command{Rd16(chunk + at), {}};
      const u32 bytes = CommandBytes(command.code);
      if (bytes == 0) {
        *failure = "unknown command";
        return commands;
      }
      if (at + bytes > length) {
        *failure = "a command is cut by its chunk's end";
        return commands;
      }
      for (u32 i = 0; i + 1 < bytes / 2; ++i) command.args[i] = Rd16(chunk + at + 2 + 2 * i);
      at += bytes;
      if (command.code == 13) {
        address = command.Address(0);
        length = command.args[2];
        break;
      }
      commands.push_back(command);
      if (command.code == 15) return commands;
    }
  }
}

}  // namespace

bool HostDSPRunList(u32 address, u32 firstLength) {
  const char* failure = nullptr;
  const std::vector<Command> commands = ParseList(address, firstLength, &failure);
  ListRun run{AudioRam{Audio().aram.data(), Audio().aram.size()}, Audio().limiterGain};
  bool ended = false;
  for (const Command& command : commands) {
    bool ok = true;
    switch (command.code) {
      case 0:
        ok = run.BeginStudio(command.Address(0));
        break;
      case 1:
        ok = run.AddInput(command.Address(0), command.args + 2);
        break;
      case 2: {
        u32 voice = command.Address(0);
        for (; ok && voice != 0 && run.studioVoices < kMixerMaxStudioVoices; ++run.studioVoices) {
          u8* block = static_cast<u8*>(HostMemPointer(voice, kMixerVoiceBlockBytes));
          if (block == nullptr) {
            ok = run.Fail("a voice block lies outside main memory");
            break;
          }
          ok = run.RenderVoice(block);
          voice = Rd32(block);
        }
        break;
      }
      case 4:
      case 5:
        ok = run.WriteChannels(command.Address(0), command.code == 4 ? kAuxAL : kAuxBL) &&
             run.AddReturn(command.Address(2));
        break;
      case 16:
        ok = run.WriteChannels(command.Address(0), kAuxBL);
        break;
      case 6:
        ok = run.WriteChannels(command.Address(0), kMainL);
        break;
      case 17:
        if (HostMemPointer(command.Address(0), kMixerOutputBlockBytes) == nullptr) {
          ok = run.Fail("the final-mix buffer lies outside main memory");
        }
        std::memset(run.final, 0, sizeof run.final);
        break;
      case 9:
        ok = run.AddToFinal(command.Address(0));
        break;
      case 14:
        ok = run.WriteOutput(command.Address(2));
        break;
      case 15:
        ended = true;
        break;
      default:
        break;  // 3: the end of a voice chain
    }
    if (!ok) break;
  }
  if (run.failure != nullptr) failure = run.failure;
  if (failure == nullptr && ended) return true;
  if (failure == nullptr) failure = "the list has no end command";
  OSReport("DSP: command list at 0x%08x ended early: %s\n", address, failure);
  // The block the list names is written all the same, with what was mixed.
  for (const Command& command : commands) {
    if (command.code == 14) {
      run.WriteOutput(command.Address(2));
      break;
    }
  }
  return false;
}
