// Test tones of the data generators: a sine, square, saw or noise wave of
// 16-bit samples. The same arguments always give the same samples.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "platform/os/types.h"

// `frequency` is not used for noise; `seed` only for noise (0 counts as 1).
inline std::vector<s16> ZmToolTone(const std::string& wave, double frequency, double amplitude, double rate,
                                   std::size_t length, u32 seed) {
  constexpr double kPi = 3.14159265358979323846;
  std::vector<s16> out(length);
  u32 noise = seed != 0 ? seed : 1u;
  for (std::size_t n = 0; n < out.size(); ++n) {
    const double cycles = frequency * static_cast<double>(n) / rate;
    const double phase = cycles - std::floor(cycles);
    double v = 0;
    if (wave == "sine") {
      v = amplitude * std::sin(2 * kPi * phase);
    } else if (wave == "square") {
      v = phase < 0.5 ? amplitude : -amplitude;
    } else if (wave == "saw") {
      v = amplitude * (2 * phase - 1);
    } else {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      v = amplitude * (static_cast<double>(static_cast<s32>(noise)) / 2147483648.0);
    }
    out[n] = static_cast<s16>(std::lround(v));
  }
  return out;
}
