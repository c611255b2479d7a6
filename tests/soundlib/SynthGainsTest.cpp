// The nine channel gains from volume, sends, pan and span, in both level
// curves, with and without delay mode and a surround-input studio.
#include <gtest/gtest.h>

#include "soundlib/SynthGains.h"

namespace {

constexpr u32 P(u32 value) { return value << 16; }

enum { ML, MR, MS, AL, AR, AS, BL, BR, BS };

TEST(SynthGainsTest, GainsByPanSpanAndCurve) {
  const struct {
    const char* what;
    u8 panLaw;
    u32 pan, span, delay, surround;
    f32 volume;
    f32 left, right, back;  // main bus
  } cases[] = {
      {"centre, curve L", 0, P(64), 0, 0, 0, 1.0f, 0.7079f, 0.7079f, 0.0f},
      {"centre, curve Q", 1, P(64), 0, 0, 0, 1.0f, 0.7079f, 0.7079f, 0.0f},
      {"pan 0", 0, 0, 0, 0, 0, 1.0f, 1.0f, 0.0f, 0.0f},
      {"pan 1", 1, P(1), 0, 0, 0, 1.0f, 1.0f, 0.0f, 0.0f},
      {"pan 127", 0, P(127), 0, 0, 0, 1.0f, 0.0f, 1.0f, 0.0f},
      {"behind", 0, kSynthPanBehind, 0, 0, 0, 1.0f, 0.0f, 0.0f, 0.7079f},
      {"span 127", 0, P(64), P(127), 0, 0, 1.0f, 0.0f, 0.0f, 0.7079f},
      // x = 1 + 0.76604 × (2 − 1): right = F(1.76604), left = F(0.23396).
      {"delay mode", 0, P(127), 0, 1, 0, 1.0f, 0.23396f * 0.7079f, 0.7079f + 0.76604f * (1.0f - 0.7079f), 0.0f},
      {"silent, curve L", 0, P(30), P(20), 0, 0, 0.0f, 0.0f, 0.0f, 0.0f},
      {"silent, curve Q", 1, P(30), P(20), 0, 0, 0.0f, 0.0f, 0.0f, 0.0f},
      {"half volume, curve Q", 1, 0, 0, 0, 0, 0.5f, 0.250016f, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    f32 g[kSynthGainCount];
    SynthComputeGains(c.panLaw, g, c.pan, c.span, c.delay, c.surround, c.volume, 0.0f, 0.0f);
    EXPECT_NEAR(g[ML], c.left, 1e-4f) << c.what;
    EXPECT_NEAR(g[MR], c.right, 1e-4f) << c.what;
    EXPECT_NEAR(g[MS], c.back, 1e-4f) << c.what;
  }
}

TEST(SynthGainsTest, SendsFollowTheirOwnLevelsAndSurroundInputUsesTheRearPair) {
  f32 g[kSynthGainCount];
  SynthComputeGains(1, g, P(64), 0, 0, 0, 1.0f, 0.5f, 0.0f);
  // Send A 0.5 reads the curve between entries 63 and 64.
  EXPECT_NEAR(g[AL], 0.7079f * 0.250016f, 1e-5f);
  EXPECT_NEAR(g[AR], g[AL], 1e-7f);
  EXPECT_EQ(g[BL], 0.0f);

  // Behind the listener in a surround-input studio: the main pair silent,
  // aux B carries the volume as the rear pair from the unnarrowed position 0.
  SynthComputeGains(0, g, kSynthPanBehind, 0, 1, 1, 1.0f, 0.0f, 1.0f);
  EXPECT_EQ(g[ML], 0.0f);
  EXPECT_EQ(g[MR], 0.0f);
  EXPECT_EQ(g[MS], 0.0f);
  EXPECT_NEAR(g[BL], 1.0f, 1e-6f);
  EXPECT_NEAR(g[BR], 0.575f, 1e-6f);
  EXPECT_EQ(g[BS], 0.0f);
}

TEST(SynthGainsTest, CurvesEndAtFullLevel) {
  EXPECT_EQ(SynthLevelCurveL[127], 1.0f);
  EXPECT_EQ(SynthLevelCurveL[128], 1.0f);
  EXPECT_FLOAT_EQ(SynthLevelCurveL[64], 0.21418f);
  EXPECT_EQ(SynthLevelCurveQ()[128], 1.0f);
  for (u32 i = 1; i < kSynthLevelCurveEntries; ++i) ASSERT_LE(SynthLevelCurveL[i - 1], SynthLevelCurveL[i]) << i;
}

}  // namespace
