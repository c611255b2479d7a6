// Reading what a test heard: the samples and cue points of a captured WAV
// file and the power of one frequency in a stretch of a channel (Goertzel).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/types.h"

namespace zmtest {

// The 16-bit samples of a WAV file's data chunk, interleaved as stored
// (little-endian, as the capture writes them).
inline std::vector<s16> WavSamples(const std::string& wav) {
  std::vector<s16> out;
  for (std::size_t at = 12; at + 8 <= wav.size();) {
    const auto byte = [&wav](std::size_t i) { return static_cast<u32>(static_cast<u8>(wav[i])); };
    const u32 size = byte(at + 4) | byte(at + 5) << 8 | byte(at + 6) << 16 | byte(at + 7) << 24;
    if (wav.compare(at, 4, "data") == 0) {
      for (std::size_t i = at + 8; i + 1 < at + 8 + size && i + 1 < wav.size(); i += 2) {
        out.push_back(static_cast<s16>(byte(i) | byte(i + 1) << 8));
      }
      break;
    }
    at += 8 + std::size_t{size} + (size & 1);
  }
  return out;
}

// The sample frames of a WAV file's cue points, in their order (the
// program's capture marks the end of every frame with one).
inline std::vector<u32> WavCues(const std::string& wav) {
  std::vector<u32> out;
  const auto word = [&wav](std::size_t i) {
    return static_cast<u32>(static_cast<u8>(wav[i])) | static_cast<u32>(static_cast<u8>(wav[i + 1])) << 8 |
           static_cast<u32>(static_cast<u8>(wav[i + 2])) << 16 | static_cast<u32>(static_cast<u8>(wav[i + 3])) << 24;
  };
  for (std::size_t at = 12; at + 8 <= wav.size();) {
    const u32 size = word(at + 4);
    if (wav.compare(at, 4, "cue ") == 0 && at + 12 <= wav.size()) {
      const u32 count = word(at + 8);
      for (std::size_t i = 0; i < count && at + 12 + 24 * (i + 1) <= wav.size(); ++i) {
        out.push_back(word(at + 12 + 24 * i + 4));
      }
      break;
    }
    at += 8 + std::size_t{size} + (size & 1);
  }
  return out;
}

// The power per sample of `frequency` in channel `channel` of `channels`
// interleaved ones, over frames [from, to) (to clipped to the samples).
// `hann` weighs the stretch with a Hann window, so that a strong tone a few
// hertz away leaks little into the answer.
inline double TonePower(const std::vector<s16>& samples, int channels, int channel, std::size_t from, std::size_t to,
                        double frequency, double rate = 32000.0, bool hann = false) {
  constexpr double kPi = 3.14159265358979323846;
  const double k = 2.0 * std::cos(2.0 * kPi * frequency / rate);
  const std::size_t stride = static_cast<std::size_t>(channels);
  const std::size_t end = std::min(to, samples.size() / stride);
  const double length = end > from ? static_cast<double>(end - from) : 1.0;
  double s1 = 0, s2 = 0;
  std::size_t n = 0;
  for (std::size_t i = from * stride + static_cast<std::size_t>(channel); i < end * stride; i += stride, ++n) {
    const double weight = hann ? 1.0 - std::cos(2.0 * kPi * (static_cast<double>(n) + 0.5) / length) : 1.0;
    const double s0 = samples[i] * weight + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  if (n == 0) return 0;
  return (s1 * s1 + s2 * s2 - k * s1 * s2) / (double(n) * double(n));
}

}  // namespace zmtest
