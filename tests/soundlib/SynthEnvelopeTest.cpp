// Envelopes stepped a millisecond at a time in both modes, and the level
// tables they and the macro commands read.
#include <gtest/gtest.h>

#include "soundlib/SynthEnvelope.h"

namespace {

SynthEnvelope Envelope(u8 mode, u32 attack, u32 decay, u16 sustain, u32 release, u8 linearAttack = 0) {
  SynthEnvelope e{};
  e.mode = mode;
  e.attack = attack;
  e.decay = decay;
  e.sustain = sustain;
  e.release = release;
  e.linearAttack = linearAttack;
  return e;
}

// Steps n times; the step number (1-based) that reported the end, or 0.
u32 StepsUntilEnd(SynthEnvelope* e, u32 n, s32* level = nullptr) {
  s32 out = 0;
  s32 slope = 0;
  for (u32 i = 1; i <= n; ++i) {
    if (SynthEnvelopeStep(e, &out, &slope) != 0) {
      if (level != nullptr) *level = out;
      return i;
    }
  }
  if (level != nullptr) *level = out;
  return 0;
}

TEST(SynthEnvelopeTest, LinearEnvelopeRisesFallsHoldsAndReleases) {
  SynthEnvelope e = Envelope(kSynthEnvelopeLinear, 10, 10, 0x4000, 20);
  ASSERT_EQ(SynthEnvelopeStart(&e), 0u);
  EXPECT_EQ(e.phase, kSynthEnvelopeAttack);
  EXPECT_EQ(StepsUntilEnd(&e, 10), 0u);
  EXPECT_EQ(e.phase, kSynthEnvelopeDecay);
  EXPECT_EQ(e.level, 0x7FFF0000);  // full scale after 10 ms
  EXPECT_EQ(StepsUntilEnd(&e, 10), 0u);
  EXPECT_EQ(e.phase, kSynthEnvelopeSustain);
  EXPECT_EQ(e.level, 0x4000 << 16);
  s32 level = 0;
  s32 slope = 7;
  for (int i = 0; i < 50; ++i) ASSERT_EQ(SynthEnvelopeStep(&e, &level, &slope), 0u);
  EXPECT_EQ(level, 0x4000);
  EXPECT_EQ(slope, 0);
  ASSERT_EQ(SynthEnvelopeRelease(&e), 0u);
  EXPECT_EQ(StepsUntilEnd(&e, 25), 20u);  // the 20th step reports the end
  EXPECT_EQ(e.level, 0);
}

TEST(SynthEnvelopeTest, PhasesWithoutDurationAreSkipped) {
  SynthEnvelope noAttack = Envelope(kSynthEnvelopeLinear, 0, 10, 0x4000, 0);
  EXPECT_EQ(SynthEnvelopeStart(&noAttack), 0u);
  EXPECT_EQ(noAttack.phase, kSynthEnvelopeDecay);
  EXPECT_EQ(noAttack.level, 0x7FFF0000);

  for (u8 mode : {kSynthEnvelopeLinear, kSynthEnvelopeDecibel}) {
    SynthEnvelope empty = Envelope(mode, 0, 0, 0, 0);
    EXPECT_EQ(SynthEnvelopeStart(&empty), 1u) << int{mode};
    EXPECT_EQ(empty.level, 0);
  }
  // A linear release of 0 ends at once and keeps the level.
  SynthEnvelope held = Envelope(kSynthEnvelopeLinear, 0, 0, 0x2000, 0);
  ASSERT_EQ(SynthEnvelopeStart(&held), 0u);
  EXPECT_EQ(SynthEnvelopeRelease(&held), 1u);
  EXPECT_EQ(held.level, 0x2000 << 16);
  // Another mode makes every operation a no-op.
  SynthEnvelope other = Envelope(2, 10, 10, 10, 10);
  EXPECT_EQ(SynthEnvelopeStart(&other), 0u);
  EXPECT_EQ(other.phase, kSynthEnvelopeIdle);
}

TEST(SynthEnvelopeTest, DecibelSustainAndReleaseFromBelowFullScale) {
  SynthEnvelope full = Envelope(kSynthEnvelopeDecibel, 0, 100, kSynthFullDecibels, 50);
  ASSERT_EQ(SynthEnvelopeStart(&full), 0u);
  EXPECT_EQ(full.phase, kSynthEnvelopeSustain);  // the decay lasts 0 ms
  s32 level = 0;
  s32 slope = 0;
  EXPECT_EQ(SynthEnvelopeStep(&full, &level, &slope), 0u);
  EXPECT_EQ(level, 32767);

  // Sustain 100 half-decibels, release 1000: 1000 × 100 / 193 = 518.1 steps.
  SynthEnvelope lower = Envelope(kSynthEnvelopeDecibel, 0, 0, 100, 1000);
  ASSERT_EQ(SynthEnvelopeStart(&lower), 0u);
  EXPECT_EQ(lower.level, s32{SynthDecibelTable()[93]} << 16);
  ASSERT_EQ(SynthEnvelopeRelease(&lower), 0u);
  EXPECT_EQ(StepsUntilEnd(&lower, 600), 518u);
  EXPECT_EQ(lower.level, 0);

  // The decay falls in decibels; a release in a linear attack starts from
  // the attenuation of the linear level.
  SynthEnvelope ramp = Envelope(kSynthEnvelopeDecibel, 10, 0, 193, 100);
  ASSERT_EQ(SynthEnvelopeStart(&ramp), 0u);
  StepsUntilEnd(&ramp, 5);
  EXPECT_EQ(ramp.level >> 16, 0x7FFF * 5 / 10);
  ASSERT_EQ(SynthEnvelopeRelease(&ramp), 0u);
  EXPECT_EQ(ramp.decibelLevel, (193 - SynthAttenuationTable()[ramp.level >> 21]) << 16);
  EXPECT_LT(ramp.stepsLeft, 100u);
}

TEST(SynthEnvelopeTest, FifteenStepsStopAtTheEnd) {
  SynthEnvelope e = Envelope(kSynthEnvelopeLinear, 0, 0, 0x4000, 4);
  ASSERT_EQ(SynthEnvelopeStart(&e), 0u);
  ASSERT_EQ(SynthEnvelopeRelease(&e), 0u);
  s32 level = -1;
  s32 slope = 0;
  EXPECT_EQ(SynthEnvelopeStep15(&e, &level, &slope), 1u);
  EXPECT_EQ(level, (0x40000000 - 3 * (0x40000000 / 4)) >> 16);  // the outputs of the 4th step
  EXPECT_LT(slope, 0);

  SynthEnvelope slow = Envelope(kSynthEnvelopeLinear, 100, 0, 0x4000, 0);
  ASSERT_EQ(SynthEnvelopeStart(&slow), 0u);
  EXPECT_EQ(SynthEnvelopeStep15(&slow, &level, &slope), 0u);
  EXPECT_EQ(slow.stepsLeft, 85u);
}

TEST(SynthEnvelopeTest, TimecentsToMilliseconds) {
  const struct {
    s32 time;
    u32 ms;
  } cases[] = {{0, 1000}, {78643200, 2000}, {-78643200, 500}, {-1200 * 65536 * 10, 0}};
  for (const auto& c : cases) EXPECT_EQ(SynthTimecentsToMs(c.time), c.ms) << c.time;
}

TEST(SynthEnvelopeTest, LevelTablesMatchTheirListedEntries) {
  const u16* decibel = SynthDecibelTable();
  EXPECT_EQ(decibel[0], 32767);
  EXPECT_EQ(decibel[1], 30934);
  EXPECT_EQ(decibel[2], 29203);
  EXPECT_EQ(decibel[3], 27569);
  for (u32 i = 185; i < kSynthDecibelEntries; ++i) EXPECT_EQ(decibel[i], 0) << i;
  for (u32 i = 1; i < kSynthDecibelEntries; ++i) ASSERT_LE(decibel[i], decibel[i - 1]) << i;

  const u8* attenuation = SynthAttenuationTable();
  const std::pair<u32, u8> listed[] = {{0, 193}, {1, 120}, {2, 108}, {4, 96}, {8, 84}, {16, 72}, {512, 12}, {1023, 0}};
  for (const auto& [i, value] : listed) EXPECT_EQ(attenuation[i], value) << i;

  const f32* square = SynthSquareTable();
  EXPECT_EQ(square[0], 0.0f);
  EXPECT_EQ(square[64], 0.253953f);  // 4096 / 16129 to six digits
  EXPECT_EQ(square[127], 1.0f);
  EXPECT_EQ(square[128], 1.0f);

  // Indexes outside the tables read their ends.
  EXPECT_EQ(SynthDecibelGain(-4), 32767);
  EXPECT_EQ(SynthDecibelGain(400), 0);
  EXPECT_EQ(SynthAttenuation(5000), 0);
}

}  // namespace
