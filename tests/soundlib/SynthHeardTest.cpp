// A macro started on a voice, heard through the host mixer: the whole path
// from the macro to the output blocks.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/audio/DSPAdpcm.h"
#include "soundlib/Synth.h"
#include "soundlib/SynthGains.h"
#include "tests/soundlib/SynthMixerSupport.h"

namespace {

using namespace synthtest;

// Macro 1 releases at key-off, macro 2 stops the sample; macro 3 plays the
// ADPCM sample with a 10 ms attack and a 20 ms release.
const char* const kHeardProject = R"(
group 1 effect
  macros 1-3
  samples 10-11
  tables 5
  effect 0 Sine 1
macro 1
  cmd 0x10 b1b2=10
  cmd 0x04 b2=1 b4b5=0xFFFF
  cmd 0x12
  cmd 0x04 b0=1 b4b5=0xFFFF
  cmd 0x00
macro 2
  cmd 0x10 b1b2=10
  cmd 0x04 b2=1 b4b5=0xFFFF
  cmd 0x11
  cmd 0x00
macro 3
  cmd 0x0C b1b2=5
  cmd 0x10 b1b2=11
  cmd 0x04 b2=1 b4b5=0xFFFF
  cmd 0x12
  cmd 0x04 b0=1 b4b5=0xFFFF
  cmd 0x00
table 5 adsr 10 0 4095 20
sample 10 format=2 rate=32000 key=60 wave=sine frequency=1000 amplitude=16000 length=3200 loop=0:3200
sample 11 format=0 rate=32000 key=60 wave=sine frequency=500 amplitude=12000 length=9800
)";

constexpr u32 kFramesPerMs = 32;

// The main-left gain of an effect voice at volume 127 and pan 64 with its
// channel's volume and expression at 127: curve L at the routed volume,
// times the 0.7079 of the centre.
s32 CentreGain() {
  const f32 routed = static_cast<f32>((16256 * 16256) >> 14) / 16383.0f;
  const f32 x = 127.0f * routed;
  const u32 i = static_cast<u32>(x);
  const f32 f = x - static_cast<f32>(i);
  const f32 level = SynthLevelCurveL[i] * (1.0f - f) + SynthLevelCurveL[i + 1] * f;
  return static_cast<s32>(level * 0.7079f * 32767.0f);
}

s32 Expected(s32 sample, s32 envelope, s32 gain) { return ((sample * envelope) >> 15) * gain >> 15; }

u32 Onset(const std::vector<s16>& left) {
  u32 i = 0;
  while (i < left.size() && left[i] == 0) ++i;
  return i;
}

class SynthHeardTest : public SynthMixerFixture {
 protected:
  // Macro 0xFFFF: effect 0 through the library's entry point.
  u32 Play(const Project& p, u16 macro, u32 blocksBeforeKeyOff, u32 blocksAfter) {
    StartMixer();
    EXPECT_EQ(p.Push(1), 1u);
    SynthFadeGroups(127, 0, 255, 0, kSynthNoOwner);  // the master volume
    const u32 handle = macro == 0xFFFF
                           ? SynthStartEffect(0, 127, 64, 0)
                           : SynthStartMacro(macro, 64, 255, 1, 60 | 0x80, 127, 64, 0, 0, 0, 0, 255, 1, 31, 0, 0);
    EXPECT_NE(handle, kSynthNoHandle);
    HostAudioStepBlocks(static_cast<int>(blocksBeforeKeyOff));
    EXPECT_EQ(SynthCountActiveVoices(), 1u);
    const u32 keyOff = static_cast<u32>(g_heard.size() / 2);
    {
      OSInterruptGuard masked;
      SynthMacroKeyOff(&gSynthVoices[SynthLookupHandle(handle) & 0x3F]);
    }
    HostAudioStepBlocks(static_cast<int>(blocksAfter));
    return keyOff;
  }
  // The samples of a directory entry as 16-bit values.
  static std::vector<s32> Pcm16(const Project& p, u32 entry, u32 count) {
    const u8* data = p.samples.data + SynthRead32(p.Entry(entry) + kSynthSampleOffset);
    std::vector<s32> out;
    for (u32 i = 0; i < count; ++i) out.push_back(static_cast<s16>(SynthRead16(data + 2 * i)));
    return out;
  }
  static std::vector<s32> Adpcm(const Project& p, u32 entry, u32 count) {
    const u8* e = p.Entry(entry);
    const u8* data = p.samples.data + SynthRead32(e + kSynthSampleOffset);
    const u8* info = p.directory.data + SynthRead32(e + kSynthSampleAdpcmInfo);
    s16 coefficients[16];
    for (u32 i = 0; i < 16; ++i) coefficients[i] = static_cast<s16>(SynthRead16(info + 8 + 2 * i));
    s16 h1 = 0, h2 = 0, frame[14];
    std::vector<s32> out;
    for (u32 f = 0; out.size() < count; ++f) {
      AdpcmDecodeFrame(data + 8 * f, coefficients, &h1, &h2, frame);
      out.insert(out.end(), frame, frame + 14);
    }
    out.resize(count);
    return out;
  }
};

TEST_F(SynthHeardTest, LoopingPcm16SineMatchesItsReferenceThenEndsAtKeyOff) {
  const Project p(Generate(kHeardProject));
  const u32 keyOff = Play(p, 1, 40, 10);
  const std::vector<s16> left = Left();
  const std::vector<s32> sine = Pcm16(p, 0, 3200);
  const u32 onset = Onset(left);
  ASSERT_LT(onset, keyOff);
  EXPECT_LT(onset, 6 * 160u);  // within the blocks the start takes to reach the output
  const s32 gain = CentreGain();
  // The first captured sample is the sine's sample 1 (sample 0 is 0).
  for (u32 i = onset; i < keyOff; ++i) {
    const s32 expected = Expected(sine[(i - onset + 1) % 3200], 32767, gain);
    ASSERT_NEAR(left[i], expected, 2) << "frame " << i - onset;
    ASSERT_NEAR(g_heard[2 * i + 1], expected, 2) << "right, frame " << i - onset;
  }
  // The release ends it within 40 ms; silence follows.
  u32 last = keyOff;
  for (u32 i = keyOff; i < left.size(); ++i) {
    if (left[i] != 0) last = i;
  }
  EXPECT_LT(last, keyOff + 40 * kFramesPerMs);
  for (u32 i = last + 1; i < left.size(); ++i) ASSERT_EQ(left[i], 0) << i;
}

TEST_F(SynthHeardTest, AnEffectStartedByNumber) {
  const Project p(Generate(kHeardProject));
  const u32 keyOff = Play(p, 0xFFFF, 20, 10);
  EXPECT_EQ(SynthCountActiveVoices(), 0u);  // released and ended
  const std::vector<s16> left = Left();
  const std::vector<s32> sine = Pcm16(p, 0, 3200);
  const u32 onset = Onset(left);
  ASSERT_LT(onset, keyOff);
  const s32 gain = CentreGain();
  for (u32 i = onset; i < keyOff; ++i) {
    ASSERT_NEAR(left[i], Expected(sine[(i - onset + 1) % 3200], 32767, gain), 2) << "frame " << i - onset;
  }
}

TEST_F(SynthHeardTest, StoppedSampleLeavesAClickResidueThatFadesTwentyPerSample) {
  const Project p(Generate(kHeardProject));
  const u32 keyOff = Play(p, 2, 40, 12);
  const std::vector<s16> left = Left();
  // The macro stops the sample in the next step (sub-frame 0): the voice is
  // cut and its last output fades from the studio, by 20 a sample, until
  // less than 160 is left, which stays.
  u32 cut = keyOff;
  while (cut < left.size() && std::abs(left[cut + 1] - left[cut]) > 20) ++cut;
  ASSERT_LT(cut, keyOff + 6 * 160u);
  EXPECT_GT(std::abs(left[cut]), 1000);
  const u32 settled = keyOff + 40 * kFramesPerMs;
  for (u32 i = cut; i + 1 < left.size(); ++i) {
    ASSERT_LE(std::abs(left[i + 1]), std::abs(left[i])) << i - keyOff;
    ASSERT_LE(std::abs(left[i]) - std::abs(left[i + 1]), 20) << i - keyOff;
  }
  EXPECT_LT(std::abs(left[settled]), 160);
  EXPECT_EQ(left[settled], left.back());
}

TEST_F(SynthHeardTest, AdpcmSampleWithAnEnvelopeTable) {
  const Project p(Generate(kHeardProject));
  const u32 keyOff = Play(p, 3, 50, 12);
  const std::vector<s16> left = Left();
  const std::vector<s32> wave = Adpcm(p, 1, 9800);
  const u32 onset = Onset(left);
  ASSERT_LT(onset, keyOff);
  const s32 gain = CentreGain();
  // During the 10-ms attack the envelope only scales the wave down.
  for (u32 i = onset; i < onset + 10 * kFramesPerMs; ++i) {
    ASSERT_LE(std::abs(left[i]), std::abs(Expected(wave[i - onset + 1], 32767, gain)) + 2) << i - onset;
  }
  // Then it holds at the sustain level (4095 x 8).
  for (u32 i = onset + 11 * kFramesPerMs; i < keyOff; ++i) {
    ASSERT_NEAR(left[i], Expected(wave[i - onset + 1], 32760, gain), 2) << i - onset;
  }
  // The 20-ms release fades it out without a jump.
  u32 last = keyOff;
  for (u32 i = keyOff; i < left.size(); ++i) {
    if (left[i] != 0) last = i;
  }
  EXPECT_GT(last, keyOff + 15 * kFramesPerMs);
  EXPECT_LT(last, keyOff + 40 * kFramesPerMs);
  for (u32 i = keyOff; i < last; ++i) ASSERT_LE(std::abs(left[i + 1] - left[i]), 2000) << i;
}

TEST_F(SynthHeardTest, TwoRunsWriteIdenticalWavFiles) {
  const Project p(Generate(kHeardProject));
  std::string files[2];
  for (int run = 0; run < 2; ++run) {
    SetUp();
    files[run] = ::testing::TempDir() + "synth_heard_" + std::to_string(run) + ".wav";
    ASSERT_TRUE(HostAudioOpenWav(files[run]));
    Play(p, 3, 30, 12);
    HostAudioCloseWav();
  }
  std::ifstream a(files[0], std::ios::binary), b(files[1], std::ios::binary);
  const std::vector<char> first{std::istreambuf_iterator<char>(a), {}};
  const std::vector<char> second{std::istreambuf_iterator<char>(b), {}};
  EXPECT_GT(first.size(), 44u + 4 * 160 * 40);
  EXPECT_EQ(first, second);
  std::remove(files[0].c_str());
  std::remove(files[1].c_str());
}

}  // namespace
