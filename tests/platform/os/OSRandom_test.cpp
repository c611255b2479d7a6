// The program's random source: its range, seeding and a test's sequence.
#include <gtest/gtest.h>

#include <vector>

#include "platform/os/OSRandom.h"

namespace {

s32 s_aiSequence[] = {5, -1, 0x7FFFFFFF};
u32 s_uiNext = 0;
s32 FromSequence() { return s_aiSequence[s_uiNext++ % 3]; }

std::vector<s32> Draw(u32 uiCount) {
  std::vector<s32> kValues;
  for (u32 i = 0; i < uiCount; ++i) kValues.push_back(OSRandom());
  return kValues;
}

TEST(OSRandomTest, SeededStreamRepeatsStaysInRangeAndCanBeReplaced) {
  OSSeedRandom(7);
  const std::vector<s32> kFirst = Draw(1000);
  bool bHighBitSeen = false;
  for (s32 v : kFirst) {
    ASSERT_GE(v, 0);
    bHighBitSeen = bHighBitSeen || v >= 0x40000000;
  }
  EXPECT_TRUE(bHighBitSeen);
  OSSeedRandom(7);
  EXPECT_EQ(Draw(1000), kFirst);
  OSSeedRandom(8);
  EXPECT_NE(Draw(1000), kFirst);

  // A test's sequence takes the stream's place (masked to the range) and
  // leaves the stream where it was.
  OSSeedRandom(7);
  const std::vector<s32> kHead = Draw(2);
  OSSetRandomSource(FromSequence);
  EXPECT_EQ(Draw(3), (std::vector<s32>{5, 0x7FFFFFFF, 0x7FFFFFFF}));
  EXPECT_EQ(OSRandomUnit(), 5.0f / 2147483648.0f);
  OSSetRandomSource(nullptr);
  EXPECT_EQ(kHead[0], kFirst[0]);
  EXPECT_EQ(OSRandom(), kFirst[2]);
  // The top value rounds to 1.0 in single precision.
  EXPECT_EQ(f32(kOSRandomMax) * (1.0f / 2147483648.0f), 1.0f);
}

}  // namespace
