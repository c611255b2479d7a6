// Reading what a test heard: the samples of a captured WAV file and the
// power of one frequency in a stretch of a channel (Goertzel).
#pragma once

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

// The power per sample of `frequency` in channel `channel` of `channels`
// interleaved ones, over frames [from, to) (to clipped to the samples).
inline double TonePower(const std::vector<s16>& samples, int channels, int channel, std::size_t from, std::size_t to,
                        double frequency, double rate = 32000.0) {
  const double k = 2.0 * std::cos(2.0 * 3.14159265358979323846 * frequency / rate);
  double s1 = 0, s2 = 0;
  std::size_t n = 0;
  for (std::size_t i = from * channels + channel; i < samples.size() && i < to * channels; i += channels, ++n) {
    const double s0 = samples[i] + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  if (n == 0) return 0;
  return (s1 * s1 + s2 * s2 - k * s1 * s2) / (double(n) * double(n));
}

}  // namespace zmtest
