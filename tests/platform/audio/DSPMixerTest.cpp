// The mixer on hand-built command lists: resampling, the sample formats,
// loops, envelopes and gain ramps with their updates, studios, inputs,
// residues, the final mix, and lists that break the rules.
#include <cmath>
#include <vector>

#include "platform/audio/DSPAdpcm.h"
#include "tests/platform/audio/AudioTestSupport.h"

namespace {

using namespace audiotest;

constexpr u32 kSampleAt = 0x10000;  // audio-RAM byte address of test samples
constexpr u32 kZeros = 0x8000;      // a stretch of audio RAM left at zero
constexpr double kPi = 3.14159265358979323846;

// The output limiter's ceiling.
constexpr s16 kDSPMixerCeiling = 29000;

// What a full envelope and a gain of 32767 make of a sample.
int FullScale(int s) { return ((s * 32767) >> 15) * 32767 >> 15; }

class DSPMixerTest : public AudioFixture {
 protected:
  void SetUp() override {
    AudioFixture::SetUp();
    studioBlock = memory.AllocAddress(kMixerStudioBlockBytes);
    mainBuffer = memory.AllocAddress(kMixerStudioBufferBytes);
    work = memory.AllocAddress(kMixerOutputBlockBytes);
    out = memory.Alloc(kMixerOutputBlockBytes);
    std::memset(out, 0x55, kMixerOutputBlockBytes);
  }

  void WritePcm16(u32 at, const std::vector<s16>& samples) {
    std::vector<u8> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) Put16(&bytes[2 * i], static_cast<u16>(samples[i]));
    HostARWrite(at, bytes.data(), static_cast<u32>(bytes.size()));
  }

  // One studio holding the voice chain from `first`, mixed into the output.
  CommandList OneStudioList(const Voice* first) {
    CommandList list;
    list.Studio(studioBlock);
    if (first != nullptr) list.Voices(first->address);
    list.StudioEnd(mainBuffer);
    list.Final(work, {mainBuffer}, HostMemAddress(out));
    return list;
  }

  bool Run(const CommandList& list) { return HostDSPRunList(list.Place(memory), list.Bytes()); }

  // A full-gain main left voice playing PCM16 samples from kSampleAt.
  Voice PcmVoice(const std::vector<s16>& samples, u32 loopStart = 0, u32 loopLength = 0) {
    WritePcm16(kSampleAt, samples);
    Voice v;
    v.Create(memory);
    v.Pcm16(kSampleAt, static_cast<u32>(samples.size()), loopStart, loopLength, kZeros);
    v.Set(9, 32767);
    return v;
  }

  u32 studioBlock = 0, mainBuffer = 0, work = 0;
  u8* out = nullptr;
};

std::vector<s16> Sine(u32 count, double period, double amplitude) {
  std::vector<s16> s(count);
  for (u32 n = 0; n < count; ++n) s[n] = static_cast<s16>(std::lround(amplitude * std::sin(2 * kPi * n / period)));
  return s;
}

// The resampled input at output sample n: input position (n + 1) x ratio - 3
// (every type delays by two input samples), linear or Catmull-Rom.
double Reference(const std::vector<s16>& x, int n, double ratio, int type) {
  auto at = [&](long i) { return i >= 0 && i < static_cast<long>(x.size()) ? double(x[i]) : 0.0; };
  if (type == 2) return at(n - 2);
  const double p = (n + 1) * ratio - 3;
  const long i = static_cast<long>(std::floor(p));
  const double t = p - i;
  if (type == 1) return at(i) + (at(i + 1) - at(i)) * t;
  const double h0 = at(i - 1), h1 = at(i), h2 = at(i + 1), h3 = at(i + 2);
  return h1 + 0.5 * t * (h2 - h0 + t * (2 * h0 - 5 * h1 + 4 * h2 - h3 + t * (3 * (h1 - h2) + h3 - h0)));
}

TEST_F(DSPMixerTest, PcmSineFollowsEachResamplerAtWholeAndHalfRate) {
  const std::vector<s16> sine = Sine(400, 37.0, 20000);
  struct Case {
    u32 pitch;
    u16 type;
  } cases[] = {{0x10000, 0}, {0x10000, 1}, {0x10000, 2}, {0x8000, 0}, {0x8000, 1}, {0x8000, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pitch 0x" << std::hex << c.pitch << " type " << c.type);
    memory.Reset();
    SetUp();
    Voice v = PcmVoice(sine);
    v.Set32(83, c.pitch);
    v.Set(4, c.type);
    // Two frames: the resampler's state carries across lists.
    std::vector<s16> got;
    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_TRUE(Run(OneStudioList(&v)));
      const std::vector<s16> left = Left(out);
      got.insert(got.end(), left.begin(), left.end());
    }
    for (int n = 0; n < static_cast<int>(got.size()); ++n) {
      const double ratio = c.pitch / 65536.0;
      const int expected = FullScale(static_cast<int>(std::lround(Reference(sine, n, ratio, c.type))));
      if (c.pitch == 0x10000 || c.type == 2) {
        ASSERT_EQ(got[n], expected) << "sample " << n;
      } else {
        ASSERT_NEAR(got[n], expected, 1) << "sample " << n;
      }
    }
  }
}

TEST_F(DSPMixerTest, AdpcmSampleDecodesAsTheCodecAndReloadsItsLoop) {
  // Three frames; the loop runs from sample 14 (frame 1) to the last, 41.
  const std::vector<s16> source = Sine(42, 23.0, 12000);
  const AdpcmSound sound = AdpcmEncode(source, 32000);
  const std::vector<s16> decoded = AdpcmDecode(sound);
  HostARWrite(kSampleAt, sound.frames.data(), static_cast<u32>(sound.frames.size()));

  Voice v;
  v.Create(memory);
  v.Set(9, 32767);
  v.Set(56, 0);
  for (int i = 0; i < 16; ++i) v.Set(63 + i, static_cast<u16>(sound.coefficients[i]));
  v.Set(80, sound.frames[0]);
  const u32 a = kSampleAt * 2;
  auto nibble = [&](u32 n) { return a + n / 14 * 16 + 2 + n % 14; };
  v.Set32(61, a + 2);
  v.Set(55, 1);
  v.Set32(57, nibble(14));
  v.Set32(59, nibble(41));
  v.Set(90, sound.frames[8]);                // frame 1's header
  v.Set(91, static_cast<u16>(decoded[13]));  // its histories
  v.Set(92, static_cast<u16>(decoded[12]));
  ASSERT_TRUE(Run(OneStudioList(&v)));
  const std::vector<s16> left = Left(out);
  for (int n = 2; n < 160; ++n) {
    const int k = n - 2;
    const int sample = k < 42 ? decoded[k] : decoded[14 + (k - 42) % 28];
    ASSERT_EQ(left[n], FullScale(sample)) << "sample " << n;
  }
  EXPECT_EQ(v.Get(93), 1);  // loop reached
}

TEST_F(DSPMixerTest, PcmLoopSeamAndOneShotThenSilence) {
  std::vector<s16> ramp(20);
  for (int i = 0; i < 20; ++i) ramp[i] = static_cast<s16>(1000 * (i + 1));
  {
    Voice v = PcmVoice(ramp, 5, 15);
    ASSERT_TRUE(Run(OneStudioList(&v)));
    const std::vector<s16> left = Left(out);
    for (int n = 2; n < 160; ++n) {
      const int k = n - 2;
      ASSERT_EQ(left[n], FullScale(ramp[k < 20 ? k : 5 + (k - 20) % 15])) << "looping, sample " << n;
    }
    EXPECT_EQ(v.Get(93), 1);
  }
  memory.Reset();
  SetUp();
  Voice v = PcmVoice(std::vector<s16>(ramp.begin(), ramp.begin() + 10));
  ASSERT_TRUE(Run(OneStudioList(&v)));
  const std::vector<s16> left = Left(out);
  for (int n = 0; n < 160; ++n) {
    const int k = n - 2;
    ASSERT_EQ(left[n], k >= 0 && k < 10 ? FullScale(ramp[k]) : 0) << "one-shot, sample " << n;
  }
  EXPECT_EQ(v.Get(93), 0);
  EXPECT_EQ(v.Get(41), 0);  // its last output: silence
}

TEST_F(DSPMixerTest, EnvelopeAndGainRampsFollowTheirUpdates) {
  Voice v = PcmVoice(std::vector<s16>(400, 16384));
  v.Set(6, 8);  // gains ramping
  v.Set(9, 0);  // main left from 0, +100 a sample
  v.Set(10, 100);
  v.Set(11, 32000);  // main right rises into its bound and stays there
  v.Set(12, 50);
  v.Update(1, 51, static_cast<u16>(-100));  // envelope falls from sub-frame 1
  v.Update(2, 50, 20000);                   // set afresh at sub-frame 2, steady
  v.Update(2, 51, 0);
  v.Update(3, 10, 0);  // left ramp ends at sub-frame 3
  v.Update(4, 7, 0);   // voice off for the last sub-frame
  v.CommitUpdates();
  ASSERT_TRUE(Run(OneStudioList(&v)));
  const std::vector<s16> left = Left(out), right = Right(out);

  int envelope = 32767, envelopeStep = 0, gain = 0, gainStep = 100, rightGain = 32000;
  for (int n = 0; n < 160; ++n) {
    const int sub = n / 32;
    if (n == 32) envelopeStep = -100;
    if (n == 64) envelope = 20000, envelopeStep = 0;
    if (n == 96) gainStep = 0;
    const int s = n < 2 ? 0 : 16384;
    const int x = (s * envelope) >> 15;
    if (sub == 4) {
      ASSERT_EQ(left[n], 0) << n;
      ASSERT_EQ(right[n], 0) << n;
      continue;
    }
    ASSERT_EQ(left[n], (x * gain) >> 15) << "left " << n;
    ASSERT_EQ(right[n], (x * rightGain) >> 15) << "right " << n;
    envelope = std::clamp(envelope + envelopeStep, 0, 32767);
    gain = std::clamp(gain + gainStep, 0, 32767);
    rightGain = std::min(rightGain + 50, 32767);
  }
  // Written back: the ramped gain, its cleared step, the envelope, voice off.
  EXPECT_EQ(v.Get(9), 96 * 100);
  EXPECT_EQ(v.Get(10), 0);
  EXPECT_EQ(v.Get(11), 32767);
  EXPECT_EQ(v.Get(50), 20000);
  EXPECT_EQ(v.Get(7), 0);
}

TEST_F(DSPMixerTest, VoiceSwitchedOnAtSubFrameThreeStartsThere) {
  std::vector<s16> ramp(200);
  for (int i = 0; i < 200; ++i) ramp[i] = static_cast<s16>(100 * i + 50);
  Voice v = PcmVoice(ramp);
  v.Set(7, 0);
  v.Update(3, 7, 1);
  v.CommitUpdates();
  const u32 start = v.Get32Word(61);
  ASSERT_TRUE(Run(OneStudioList(&v)));
  const std::vector<s16> left = Left(out);
  for (int n = 0; n < 160; ++n) {
    const int k = n - 96 - 2;
    ASSERT_EQ(left[n], k >= 0 ? FullScale(ramp[k]) : 0) << n;
  }
  EXPECT_EQ(v.Get32Word(61), start + 64);  // only the last two sub-frames advanced
  EXPECT_EQ(v.Get(7), 1);
}

TEST_F(DSPMixerTest, StudioResidueInputsSurroundAndTheCeiling) {
  u8* block = static_cast<u8*>(HostMemPointer(studioBlock, kMixerStudioBlockBytes));
  // A residue of 5000 falling 20 a sample on main left.
  Put32(block, 5000);
  Put16(block + 4, static_cast<u16>(-20));
  ASSERT_TRUE(Run(OneStudioList(nullptr)));
  std::vector<s16> left = Left(out), right = Right(out);
  for (int n = 0; n < 160; ++n) {
    ASSERT_EQ(left[n], 5000 - 20 * n);
    ASSERT_EQ(right[n], 0);
  }

  // A voice heard only behind (main surround) is heard centred.
  std::memset(block, 0, kMixerStudioBlockBytes);
  Voice behind = PcmVoice(std::vector<s16>(200, 8000));
  behind.Set(9, 0);
  behind.Set(23, 32767);
  behind.Set(6, 4);
  ASSERT_TRUE(Run(OneStudioList(&behind)));
  left = Left(out), right = Right(out);
  for (int n = 2; n < 160; ++n) {
    ASSERT_EQ(left[n], FullScale(8000));
    ASSERT_EQ(right[n], FullScale(8000));
  }
  EXPECT_EQ(static_cast<s16>(behind.Get(47)), FullScale(8000));  // last main S output
  EXPECT_EQ(behind.Get(41), 0);

  // Two voices near full scale meet the output limiter's ceiling.
  memory.Reset();
  SetUp();
  Voice a = PcmVoice(std::vector<s16>(200, 30000));
  Voice b;
  b.Create(memory);
  b.Pcm16(kSampleAt, 200, 0, 0, kZeros);
  b.Set(9, 32767);
  a.Link(b);
  ASSERT_TRUE(Run(OneStudioList(&a)));
  left = Left(out);
  for (int n = 2; n < 160; ++n) ASSERT_EQ(left[n], kDSPMixerCeiling);
}

// The output limiter over consecutive lists (its gain carries over): quiet
// mixes pass unchanged; a loud one is brought down to the ceiling with one
// gain for both sides, falling ahead of a peak inside the block at most
// 1/64 a sample; afterwards the gain rises back at 1/8000 a sample until the
// mix passes unchanged again.
TEST_F(DSPMixerTest, FinalMixOverTheCeilingIsLimitedAndRecovers) {
  u8* block = static_cast<u8*>(HostMemPointer(studioBlock, kMixerStudioBlockBytes));
  // Main left and right residues: value + step x n.
  const auto residue = [block](s32 left, s16 leftStep, s32 right) {
    std::memset(block, 0, kMixerStudioBlockBytes);
    Put32(block, static_cast<u32>(left));
    Put16(block + 4, static_cast<u16>(leftStep));
    Put32(block + 6, static_cast<u32>(right));
  };
  // Quiet: unchanged.
  residue(20000, 0, -20000);
  ASSERT_TRUE(Run(OneStudioList(nullptr)));
  EXPECT_EQ(Left(out), std::vector<s16>(160, 20000));
  EXPECT_EQ(Right(out), std::vector<s16>(160, -20000));

  // A rise to 63,600 on the left: at the ceiling at its top, never above
  // it, and the right side (10,000) takes the same gain.
  residue(0, 400, 10000);
  ASSERT_TRUE(Run(OneStudioList(nullptr)));
  std::vector<s16> left = Left(out), right = Right(out);
  EXPECT_EQ(left[159], kDSPMixerCeiling);
  double lastGain = 1.0;
  for (int n = 1; n < 160; ++n) {
    ASSERT_LE(left[n], kDSPMixerCeiling) << n;
    const double gain = left[n] / (400.0 * n);
    ASSERT_NEAR(right[n], 10000 * gain, 1.0) << n;
    ASSERT_LE(lastGain - gain, 1.0 / 64 + 1e-4) << n;
    lastGain = gain;
  }
  const double loudGain = lastGain;

  // Quiet again: the gain rises back, 10,000 x 1/8000 a sample at most,
  // and after (1 - gain) x 8000 samples the mix passes unchanged.
  residue(10000, 0, 0);
  s16 previous = left[159];
  const int blocks = static_cast<int>((1.0 - loudGain) * 8000 / 160) + 2;
  for (int b = 0; b < blocks; ++b) {
    ASSERT_TRUE(Run(OneStudioList(nullptr)));
    left = Left(out);
    for (int n = 0; n < 160; ++n) {
      ASSERT_LE(left[n], 10000) << "block " << b << " sample " << n;
      if (b > 0 || n > 0) {
        ASSERT_LE(left[n] - previous, 2) << "block " << b << " sample " << n;
      }
      previous = left[n];
    }
    if (b == 0) {
      EXPECT_LT(left[159], 10000);
    }
  }
  EXPECT_EQ(left, std::vector<s16>(160, 10000));

  // A step inside the block (20,000, then 50,000 from sample 102, a voice
  // of 30,000 starting there): the gain is down by the step, having fallen
  // over the samples before it, and the samples before that are unchanged.
  std::vector<s16> step(200, 0);
  std::fill(step.begin() + 100, step.end(), 30000);
  Voice v = PcmVoice(step);
  residue(20000, 0, 0);
  ASSERT_TRUE(Run(OneStudioList(&v)));
  left = Left(out);
  const int fallFrom = 102 - static_cast<int>((1.0 - double(kDSPMixerCeiling) / 50000) * 64);
  for (int n = 0; n < fallFrom; ++n) ASSERT_EQ(left[n], 20000) << n;
  for (int n = fallFrom; n < 102; ++n) ASSERT_LT(left[n], 20000) << n;
  for (int n = 102; n < 160; ++n) ASSERT_EQ(left[n], kDSPMixerCeiling) << n;
}

TEST_F(DSPMixerTest, StudioInputHearsItsSourceOneFrameLate) {
  // Studio 1 (not mixed) is a residue; studio 0 takes it in at half gain
  // from the buffer of the other parity.
  const u32 sourceBlock = memory.AllocAddress(kMixerStudioBlockBytes);
  const u32 sourceMain[2] = {memory.AllocAddress(kMixerStudioBufferBytes),
                             memory.AllocAddress(kMixerStudioBufferBytes)};
  u8* source = static_cast<u8*>(HostMemPointer(sourceBlock, kMixerStudioBlockBytes));
  const u32 levels[2] = {1000, 3000};
  for (int frame = 0; frame < 2; ++frame) {
    Put32(source, levels[frame]);
    CommandList list;
    list.Studio(sourceBlock);
    list.StudioEnd(sourceMain[frame]);
    list.Studio(studioBlock);
    list.Input(sourceMain[frame ^ 1], 16384, 16384, 0);
    list.StudioEnd(mainBuffer);
    list.Final(work, {mainBuffer}, HostMemAddress(out));
    ASSERT_TRUE(Run(list));
    const std::vector<s16> left = Left(out);
    for (int n = 0; n < 160; ++n) ASSERT_EQ(left[n], frame == 0 ? 0 : 500) << "frame " << frame;
  }
}

TEST_F(DSPMixerTest, DelayPairDelaysTheSidesAndMovesOneSampleASubFrame) {
  std::vector<s16> ramp(400);
  for (int i = 0; i < 400; ++i) ramp[i] = static_cast<s16>(50 * i + 10);
  Voice v = PcmVoice(ramp);
  v.Set(11, 32767);  // main right too
  v.Set(27, 1);      // delay mode
  v.Set(30, 2);      // left starts 2 behind and stays
  v.Set(31, 0);      // right moves from 0 to 3
  v.Set(32, 2);
  v.Set(33, 3);
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(Run(OneStudioList(&v)));
    const std::vector<s16> left = Left(out), right = Right(out);
    for (int n = 0; n < 160; ++n) {
      const int t = 160 * frame + n - 2;  // the input sample the voice is at
      const int rightDelay = frame == 1 ? 3 : std::min(n / 32, 3);
      auto heard = [&](int k) { return k >= 0 ? FullScale(ramp[k]) : 0; };
      ASSERT_EQ(left[n], heard(t - 2)) << "frame " << frame << " sample " << n;
      ASSERT_EQ(right[n], heard(t - rightDelay)) << "frame " << frame << " sample " << n;
    }
  }
  EXPECT_EQ(v.Get(31), 3);
}

TEST_F(DSPMixerTest, AuxSendGoesToThisFramesBufferAndTheReturnIsHeard) {
  const u32 auxThis = memory.AllocAddress(kMixerStudioBufferBytes);
  u8* auxNext = memory.Alloc(kMixerStudioBufferBytes);
  for (int n = 0; n < 160; ++n) {
    Put32(auxNext + 4 * n, 300);          // processed left
    Put32(auxNext + 4 * (320 + n), 100);  // processed surround
  }
  Voice v = PcmVoice(std::vector<s16>(200, 8000));
  v.Set(9, 0);
  v.Set(13, 16384);  // aux A left only
  v.Set(6, 1);
  CommandList list;
  list.Studio(studioBlock);
  list.Voices(v.address);
  list.Cmd(4), list.Addr(auxThis), list.Addr(HostMemAddress(auxNext));
  list.StudioEnd(mainBuffer);
  list.Final(work, {mainBuffer}, HostMemAddress(out));
  ASSERT_TRUE(Run(list));
  const u8* sent = static_cast<const u8*>(HostMemPointer(auxThis, kMixerStudioBufferBytes));
  const std::vector<s16> left = Left(out), right = Right(out);
  for (int n = 2; n < 160; ++n) {
    ASSERT_EQ(static_cast<s32>(Get32(sent + 4 * n)), (((8000 * 32767) >> 15) * 16384) >> 15) << n;
    ASSERT_EQ(Get32(sent + 4 * (160 + n)), 0u) << n;
    ASSERT_EQ(left[n], 400) << n;  // the return's left and surround
    ASSERT_EQ(right[n], 100) << n;
  }
}

TEST_F(DSPMixerTest, EmptyListWritesSilence) {
  ASSERT_TRUE(Run(OneStudioList(nullptr)));
  for (u32 i = 0; i < kMixerOutputBlockBytes; ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST_F(DSPMixerTest, HostileListsEndSafelyAndStillWriteTheOutput) {
  enum Fault { kCutChunk, kChunkLoop, kOutsideArena, kPastAudioRam, kUnknownCommand, kEntryIndex, kPitch };
  struct Case {
    const char* name;
    Fault fault;
    bool completes;
  } cases[] = {
      {"cut chunk", kCutChunk, false},
      {"chunk loop", kChunkLoop, false},
      {"outside the arena", kOutsideArena, false},
      {"audio RAM past its end", kPastAudioRam, true},
      {"command 200", kUnknownCommand, false},
      {"entry index 200", kEntryIndex, true},
      {"pitch all ones", kPitch, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memory.Reset();
    SetUp();
    Voice v = PcmVoice(std::vector<s16>(2000, 1000), 0, 2000);
    CommandList list = OneStudioList(&v);
    switch (c.fault) {
      case kCutChunk:
        break;  // announced two bytes short: the end command is cut off
      case kChunkLoop: {
        // The chunk jumps back to itself instead of ending.
        list.words.pop_back();
        u8* p = memory.Alloc(list.Bytes() + 8);
        const u32 at = HostMemAddress(p);
        list.Cmd(13), list.Addr(at), list.words.push_back(static_cast<u16>(list.Bytes() + 2));
        for (std::size_t i = 0; i < list.words.size(); ++i) Put16(p + 2 * i, list.words[i]);
        EXPECT_FALSE(HostDSPRunList(at, list.Bytes()));
        break;
      }
      case kOutsideArena:
        Put32(v.block, 0x3FFFFFE0);
        break;  // the next voice block
      case kPastAudioRam:
        v.Set32(61, 0xFFFFFFF0), v.Set32(57, 0xFFFFFFF0), v.Set32(59, 0xFFFFFFFF);
        break;
      case kUnknownCommand:
        list.words.back() = 200;
        break;
      case kEntryIndex:
        v.Update(0, 200, 0xFFFF), v.Update(2, 0xFFFF, 1), v.CommitUpdates();
        break;
      case kPitch:
        v.Set32(83, 0xFFFFFFFF), v.Set(4, 0);
        break;
    }
    if (c.fault == kCutChunk) {
      EXPECT_FALSE(HostDSPRunList(list.Place(memory), list.Bytes() - 2));
    } else if (c.fault != kChunkLoop) {
      EXPECT_EQ(Run(list), c.completes);
    }
    // The output was written, and holds nothing louder than the voice.
    const std::vector<s16> left = Left(out), right = Right(out);
    for (int n = 0; n < 160; ++n) {
      ASSERT_LE(std::abs(left[n]), 1000) << n;
      ASSERT_EQ(right[n], 0) << n;
    }
  }
}

}  // namespace
