// The DSP voice records: per-sub-frame change flags, skipped writes that
// change nothing, envelope forms, the delay pair and the playback position.
#include <gtest/gtest.h>

#include <cstring>

#include "soundlib/SynthDSPVoice.h"
#include "soundlib/SynthHooks.h"

namespace {

// Drives the voice records directly, without a mixer or a command list. SynthSetSubFrame chooses
// which entry of changes the next calls flag, so the tests set it before each call that matters
// and clear an entry by hand to see whether a later call flags it again. Start fills a record with
// a fixed sample, owner and priority; passing 0 for delayOff turns on the delay pair. The
// sub-frame is global, so it is put back to 0 around each test.
class SynthDSPVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (SynthDSPVoice& v : gSynthDSPVoices) v = SynthDSPVoice{};
    gSynthHooks = SynthLibraryHooks{};
    SynthSetSubFrame(0);
  }
  void TearDown() override { SynthSetSubFrame(0); }
  static SynthDSPVoice& V(u8 i) { return gSynthDSPVoices[i]; }
  static void Start(u8 voice, u32 delayOff = 1) {
    const SynthSampleDescription sample{0x3C007D00, 0x1000, nullptr, 0, 500, 0, 0, 3};
    SynthStartDSPVoice(voice, 7, &sample, 1, 0x0A000001, 0x00073C05, 1, delayOff);
  }
};

TEST_F(SynthDSPVoiceTest, PitchIsFlaggedOncePerSubFrameAndSaturates) {
  Start(5);
  SynthSetSubFrame(1);
  SynthSetDSPVoicePitch(5, 4096);
  // The flag is removed by hand; if the next call set it again, the repeated value would not have
  // been skipped.
  V(5).changes[1] = 0;
  SynthSetDSPVoicePitch(5, 4096);
  EXPECT_EQ(V(5).changes[1], 0u);  // the same value in the same sub-frame
  SynthSetSubFrame(3);
  SynthSetDSPVoicePitch(5, 4096);
  SynthSetDSPVoicePitch(5, 4096);
  EXPECT_EQ(V(5).changes[3], 0u);  // equal to what was last sent: skipped too
  SynthSetDSPVoicePitch(5, 20000);
  EXPECT_EQ(V(5).changes[3], kSynthDSPPitch);
  // 20000 is capped at 16383 before it is scaled by 16.
  EXPECT_EQ(V(5).pitch[3], 16383u * 16);
  // Remembers the sub-frame of the last pitch sent, the value the next write is compared with.
  EXPECT_EQ(V(5).pitchSent, 3);
  // A start forgets what was sent.
  SynthSetSubFrame(0);
  Start(5);
  // 16383 is what was sent before the restart. Without forgetting it, the new voice would get no
  // pitch flag.
  SynthSetDSPVoicePitch(5, 16383);
  EXPECT_EQ(V(5).changes[0] & kSynthDSPPitch, kSynthDSPPitch);
}

TEST_F(SynthDSPVoiceTest, StartKeepsEarlierStopsAndResets) {
  V(2).state = kSynthDSPStarted;
  SynthSetSubFrame(2);
  SynthStopDSPVoice(2);
  EXPECT_EQ(V(2).stopAtStart, 0);  // only a stop in sub-frame 0 marks it
  SynthSetSubFrame(3);
  SynthReleaseDSPVoice(2);
  Start(2, 0);
  // The stop flagged in sub-frame 2 is moved to entry 0, so the old sound is still ended before
  // the new one begins. The later entries are emptied, or old changes would act on the new voice.
  EXPECT_EQ(V(2).changes[0], kSynthDSPStop | kSynthDSPModeA | kSynthDSPModeB);
  for (u32 i = 1; i < kSynthSubFrames; ++i) EXPECT_EQ(V(2).changes[i], 0u) << i;
  EXPECT_EQ(V(2).owner, 0x00073C05u);
  EXPECT_EQ(V(2).priority, 0x0A000001u);
  EXPECT_EQ(V(2).envelope.sustain, 32767);
  EXPECT_EQ(V(2).modeA, 0);
  EXPECT_EQ(V(2).modeB, 1);
  EXPECT_EQ(V(2).flags, kSynthDSPDelayMode);
  EXPECT_EQ(V(2).delay[0], 16);

  SynthSetSubFrame(0);
  SynthStopDSPVoice(2);
  // The stop now comes after the start within sub-frame 0, and the mark tells this order apart
  // from a stop that came before it.
  EXPECT_EQ(V(2).stopAtStart, 1);
}

TEST_F(SynthDSPVoiceTest, MixFlagsOnlyChangedGainTriplesAndSetsTheDelayPair) {
  Start(1);
  SynthSetDSPVoiceMix(1, 0, 64 << 16, 0, 1.0f, 0.0f, 0.0f);
  EXPECT_EQ(V(1).changes[0] & 7u, 7u);  // the first mix after a start: all three
  // Pan is held in the upper 16 bits, and 64 is the centre. 0.7079 is about 3 dB below full
  // volume.
  EXPECT_EQ(V(1).gains[0][0], static_cast<u16>(0.7079f * 32767.0f));
  EXPECT_EQ(V(1).gains[0][2], 0);
  V(1).changes[0] = 0;
  SynthSetDSPVoiceMix(1, 0, 64 << 16, 0, 2.0f, -0.0f, 0.0f);  // volume clamped to 1.0: same gains
  EXPECT_EQ(V(1).changes[0], 0u);
  SynthSetDSPVoiceMix(1, 0, 64 << 16, 0, 1.0f, 1.0f, 0.0f);
  EXPECT_EQ(V(1).changes[0], kSynthDSPAuxAGains);

  // The two delays share 32 steps: pan 0 gives 0 and 32, the centre 16 and 16, and from 117 on 32
  // and 0. Each row differs from the one before, so each call has a change to flag.
  const struct {
    u32 pan;
    u16 first;
  } delays[] = {{0, 0}, {64 << 16, 16}, {117 << 16, 32}, {116 << 16, 31}, {127 << 16, 32}};
  Start(1, 0);
  for (const auto& d : delays) {
    V(1).changes[0] = 0;
    SynthSetDSPVoiceMix(1, 1, d.pan, 0, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(V(1).delay[0], d.first) << (d.pan >> 16);
    EXPECT_EQ(V(1).delay[0] + V(1).delay[1], 32) << (d.pan >> 16);
    EXPECT_NE(V(1).changes[0] & kSynthDSPDelay, 0u);
  }
}

TEST_F(SynthDSPVoiceTest, EnvelopeForms) {
  const SynthEnvelopeValues linear{10, 20, 5000, 30};
  SynthSetDSPVoiceEnvelope(0, &linear, 0);
  EXPECT_EQ(V(0).envelope.mode, 0);
  // 5000 x 8 = 40000, above the 16-bit signed limit.
  EXPECT_EQ(V(0).envelope.sustain, 32767);  // 5000 × 8 capped
  EXPECT_EQ(V(0).envelope.attack, 10u);
  EXPECT_EQ(V(0).envelope.release, 30u);
  EXPECT_EQ(V(0).changes[0], kSynthDSPEnvelope);

  V(0).envelope.fresh = 1;
  // Times are 16.16 fixed-point timecents: 78643200 / 65536 = 1200, one octave above a second, so
  // 2000 ms. 0 is one second, or 1000 ms.
  const SynthEnvelopeRecord converted{78643200, 0, 4096, 40, 0, 0};
  SynthSetDSPVoiceEnvelope(0, &converted, 1);
  EXPECT_EQ(V(0).envelope.mode, 1);
  EXPECT_EQ(V(0).envelope.fresh, 0);
  EXPECT_EQ(V(0).envelope.attack, 2000u);
  EXPECT_EQ(V(0).envelope.decay, 1000u);
  // The table's last index is 1023, so the largest sustain has to be cut by one.
  EXPECT_EQ(V(0).envelope.sustain, 193);  // 4096 >> 2 = 1024, read at 1023
  EXPECT_EQ(V(0).envelope.release, 40u);

  const SynthEnvelopeRecord direct{0x12345, 0x10007, 150, 60, 0, 0};
  SynthSetDSPVoiceEnvelope(0, &direct, 2);
  EXPECT_EQ(V(0).envelope.mode, 1);
  // Form 2 takes the times as they are but keeps just the low 16 bits: 0x12345 becomes 0x2345 and
  // 0x10007 becomes 7.
  EXPECT_EQ(V(0).envelope.attack, 0x2345u);
  EXPECT_EQ(V(0).envelope.decay, 7u);
  EXPECT_EQ(V(0).envelope.sustain, 150);

  V(0).changes[0] = 0;
  // An unknown form leaves both the flags and the earlier envelope alone.
  SynthSetDSPVoiceEnvelope(0, &direct, 3);
  EXPECT_EQ(V(0).changes[0], 0u);
  EXPECT_EQ(V(0).envelope.attack, 0x2345u);
}

TEST_F(SynthDSPVoiceTest, PositionByFormatAndState) {
  const u32 a = 0x1000;
  const struct {
    u8 format;
    u32 position;
    u32 samples;
  } cases[] = {
      {0, 2 * a + 0x23, 29}, {4, 2 * a + 0x20, 28}, {1, 2 * a + 0x21, 28}, {3, a + 77, 77}, {2, a / 2 + 9, 9},
  };
  for (const auto& c : cases) {
    V(9) = SynthDSPVoice{};
    V(9).sample.address = a;
    V(9).sample.format = c.format;
    V(9).position = c.position;
    EXPECT_EQ(SynthGetDSPVoicePosition(9), 0u);  // not playing
    V(9).state = kSynthDSPPlaying;
    EXPECT_EQ(SynthGetDSPVoicePosition(9), c.samples) << int{c.format};
  }
  V(9).state = kSynthDSPFree;
  V(9).result = 5;
  // A free record hides its stored result; the same 5 is returned once the record is started.
  EXPECT_EQ(SynthGetDSPVoiceResult(9), 0xFFFFFFFFu);
  EXPECT_EQ(SynthIsDSPVoiceBusy(9), 0u);
  V(9).state = kSynthDSPStarted;
  EXPECT_EQ(SynthGetDSPVoiceResult(9), 5u);
  EXPECT_EQ(SynthIsDSPVoiceStarted(9), 1u);
  EXPECT_EQ(SynthIsDSPVoiceBusy(9), 1u);
}

}  // namespace
