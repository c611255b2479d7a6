// The ADPCM decoder against hand-computed samples, and the encoder's quality
// and repeatability.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/DSPAdpcm.h"

namespace {

// Each expected value is the nibble shifted left by the scale, held with 11 fraction bits, plus c1
// x h1 and c2 x h2, plus 1024 to round, then shifted right by 11 and clamped to 16 bits.
TEST(DSPAdpcmTest, DecoderMatchesHandComputedSamples) {
  struct Case {
    int nibble, scale, c1, c2, h1, h2, expected;
  } cases[] = {
      {0, 0, 2048, -1024, 1000, 500, 750},  // (2048000 - 512000 + 1024) >> 11
      {1, 0, 0, 0, 0, 0, 1},
      {-1, 0, 0, 0, 0, 0, -1},
      {7, 0, 0, 0, 0, 0, 7},
      {-8, 0, 0, 0, 0, 0, -8},
      {3, 2, 2048, 0, 100, 0, 112},          // (24576 + 204800 + 1024) >> 11
      {0, 0, 4096, 0, 30000, 0, 32767},      // clamped
      {-8, 12, 4096, 0, -30000, 0, -32768},  // clamped below
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AdpcmDecodeSample(c.nibble, c.scale, c.c1, c.c2, c.h1, c.h2), c.expected)
        << "nibble " << c.nibble << " scale " << c.scale;
  }
}

TEST(DSPAdpcmTest, FramesReadNibblesHighFirstAndCarryHistories) {
  s16 coefficients[16] = {};
  // Each pair takes two entries, so index 2 is pair 1's weight on the last sample, and 2048 is
  // 1.0. Pair 0 stays zero, which makes frame 0's samples the bare nibbles.
  coefficients[2] = 2048;  // pair 1: repeat the last sample
  // Frame 0, pair 0: nibbles 1, -1, 7, -8, then zeros.
  const u8 first[8] = {0x00, 0x1F, 0x78, 0, 0, 0, 0, 0};
  // Frame 1, pair 1, scale 1: each nibble of 1 adds 2 to the last sample.
  const u8 second[8] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
  // A frame is one header byte and seven bytes of two nibbles, hence 14 samples.
  s16 h1 = 0, h2 = 0, out[14];
  AdpcmDecodeFrame(first, coefficients, &h1, &h2, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], -1);
  EXPECT_EQ(out[2], 7);
  EXPECT_EQ(out[3], -8);
  EXPECT_EQ(out[13], 0);
  h1 = 100;  // the next frame starts from these histories
  AdpcmDecodeFrame(second, coefficients, &h1, &h2, out);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(out[i], 100 + 2 * (i + 1)) << i;
  // The histories come back newest first: sample 13 is 100 + 2 x 14, sample 12 is two less.
  EXPECT_EQ(h1, 128);
  EXPECT_EQ(h2, 126);
}

TEST(DSPAdpcmTest, EncoderCodesASineCloselyAndRepeatably) {
  std::vector<s16> sine(32000);
  for (std::size_t n = 0; n < sine.size(); ++n) {
    sine[n] = static_cast<s16>(std::lround(20000 * std::sin(2 * 3.14159265358979323846 * 1000 * n / 32000)));
  }
  const AdpcmSound sound = AdpcmEncode(sine, 32000);
  EXPECT_EQ(sound.frames.size() % 32, 0u);
  const std::vector<s16> decoded = AdpcmDecode(sound);
  // Fatal, because the loop below indexes decoded by the sine's length; extra samples from whole,
  // padded frames are ignored.
  ASSERT_GE(decoded.size(), sine.size());
  double signal = 0, noise = 0;
  for (std::size_t n = 0; n < sine.size(); ++n) {
    signal += double(sine[n]) * sine[n];
    noise += double(decoded[n] - sine[n]) * (decoded[n] - sine[n]);
  }
  // 30 dB allows noise one thousandth of the signal's energy; the floor of 1 avoids dividing by
  // zero on an exact decode.
  EXPECT_GE(10 * std::log10(signal / std::max(noise, 1.0)), 30.0);
  EXPECT_EQ(AdpcmEncode(sine, 32000).frames, sound.frames);

  // The music file: header fields big-endian, and read back whole.
  const std::vector<u8> file = AdpcmWriteFile(sound);
  ASSERT_EQ(file.size(), kAdpcmFileHeaderBytes + sound.frames.size());
  // Counts every nibble of the data, frame headers and padding included.
  const u32 nibbles = static_cast<u32>(sound.frames.size() * 2);
  EXPECT_EQ(file[4] << 24 | file[5] << 16 | file[6] << 8 | file[7], static_cast<int>(nibbles));
  EXPECT_EQ(file[10] << 8 | file[11], 32000);
  EXPECT_EQ(static_cast<s16>(file[28] << 8 | file[29]), sound.coefficients[0]);
  AdpcmSound back;
  std::string error;
  ASSERT_TRUE(AdpcmReadFile(file, &back, &error)) << error;
  EXPECT_EQ(back.frames, sound.frames);
  EXPECT_EQ(back.rate, 32000u);
  // With 32 bytes cut off, the header announces 64 nibbles more than remain, and the read must
  // fail.
  EXPECT_FALSE(AdpcmReadFile(std::vector<u8>(file.begin(), file.end() - 32), &back, &error));
}

}  // namespace
