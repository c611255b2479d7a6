// The ADPCM codec: the decoder the mixer and tools share, and an encoder
// that picks each frame's coefficient pair and scale by trying, for every
// pair, the smallest scales whose steps hold the frame's largest residual.
#include "platform/audio/DSPAdpcm.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Fixed coefficient pairs for the first seven slots (11-bit fractions):
// silence, first-order and second-order predictors of several strengths.
constexpr s16 kFixedPairs[7][2] = {
    {0, 0}, {2048, 0}, {4096, -2048}, {3584, -1536}, {3072, -1024}, {1536, 0}, {3968, -1984},
};

// The second-order predictor that fits the whole signal best (least
// squares), used for the eighth pair.
void FitPair(const std::vector<s16>& x, s16* c1, s16* c2) {
  double r11 = 0, r12 = 0, r22 = 0, p1 = 0, p2 = 0;
  for (std::size_t n = 2; n < x.size(); ++n) {
    const double a = x[n - 1], b = x[n - 2], y = x[n];
    r11 += a * a;
    r12 += a * b;
    r22 += b * b;
    p1 += y * a;
    p2 += y * b;
  }
  const double det = r11 * r22 - r12 * r12;
  double a1 = 2048.0 / 2048, a2 = 0;
  if (det > 1e-9 * (r11 * r22 + 1)) {
    a1 = (p1 * r22 - p2 * r12) / det;
    a2 = (p2 * r11 - p1 * r12) / det;
  }
  auto toFixed = [](double v) {
    const double f = std::nearbyint(v * 2048.0);
    return static_cast<s16>(f < -32768 ? -32768 : f > 32767 ? 32767 : f);
  };
  *c1 = toFixed(a1);
  *c2 = toFixed(a2);
}

// Codes one frame with a given pair and scale; returns the squared error
// and fills the frame's nibbles and the histories it ends with.
s64 TryFrame(const s16* x, u32 count, int c1, int c2, int scale, s16 h1, s16 h2, int nibbles[14], s16* endH1,
             s16* endH2) {
  s64 error = 0;
  for (u32 i = 0; i < kAdpcmFrameSamples; ++i) {
    const int target = i < count ? x[i] : 0;
    const s64 predicted = s64{c1} * h1 + s64{c2} * h2 + 1024;
    const double step = std::ldexp(2048.0, scale);
    long n = std::lround((s64{target} * 2048 - predicted) / step);
    n = n < -8 ? -8 : n > 7 ? 7 : n;
    int best = static_cast<int>(n);
    s16 bestValue = AdpcmDecodeSample(best, scale, c1, c2, h1, h2);
    for (int d : {-1, 1}) {
      const int m = best + d;
      if (m < -8 || m > 7) continue;
      const s16 v = AdpcmDecodeSample(m, scale, c1, c2, h1, h2);
      if (std::abs(v - target) < std::abs(bestValue - target)) {
        best = m;
        bestValue = v;
      }
    }
    nibbles[i] = best;
    error += s64{bestValue - target} * (bestValue - target);
    h2 = h1;
    h1 = bestValue;
  }
  *endH1 = h1;
  *endH2 = h2;
  return error;
}

// The smallest scale whose nibbles (-8..7 steps of 2^scale) reach the
// largest residual of the frame under a pair, predicting from the input's
// own previous samples (the coded history starts from h1, h2).
int SmallestScale(const s16* x, u32 count, int c1, int c2, s16 h1, s16 h2) {
  s64 largest = 0;
  s64 p1 = h1, p2 = h2;
  for (u32 i = 0; i < kAdpcmFrameSamples; ++i) {
    const s64 target = i < count ? x[i] : 0;
    const s64 residual = target * 2048 - (s64{c1} * p1 + s64{c2} * p2 + 1024);
    largest = std::max(largest, residual < 0 ? -residual : residual);
    p2 = p1;
    p1 = target;
  }
  int scale = 0;
  while (scale < 12 && largest > (s64{7} << scale) * 2048) ++scale;
  return scale;
}

u32 DSPAdpcmGet32(const u8* p) { return u32{p[0]} << 24 | u32{p[1]} << 16 | u32{p[2]} << 8 | p[3]; }
void DSPAdpcmPut32(u8* p, u32 v) {
  p[0] = static_cast<u8>(v >> 24);
  p[1] = static_cast<u8>(v >> 16);
  p[2] = static_cast<u8>(v >> 8);
  p[3] = static_cast<u8>(v);
}

}  // namespace

void AdpcmDecodeFrame(const u8* frame, const s16 coefficients[16], s16* hist1, s16* hist2, s16 out[14]) {
  const int pair = frame[0] >> 4 & 7;
  const int scale = frame[0] & 15;
  const int c1 = coefficients[2 * pair];
  const int c2 = coefficients[2 * pair + 1];
  s16 h1 = *hist1, h2 = *hist2;
  for (u32 i = 0; i < kAdpcmFrameSamples; ++i) {
    const u8 byte = frame[1 + i / 2];
    const int nibble = (i % 2 == 0 ? byte >> 4 : byte & 15) ^ 8;
    const s16 s = AdpcmDecodeSample(nibble - 8, scale, c1, c2, h1, h2);
    out[i] = s;
    h2 = h1;
    h1 = s;
  }
  *hist1 = h1;
  *hist2 = h2;
}

AdpcmSound AdpcmEncode(const std::vector<s16>& samples, u32 rate) {
  AdpcmSound sound;
  sound.rate = rate;
  sound.sampleCount = static_cast<u32>(samples.size());
  for (int p = 0; p < 7; ++p) {
    sound.coefficients[2 * p] = kFixedPairs[p][0];
    sound.coefficients[2 * p + 1] = kFixedPairs[p][1];
  }
  FitPair(samples, &sound.coefficients[14], &sound.coefficients[15]);

  const u32 frameCount = (sound.sampleCount + kAdpcmFrameSamples - 1) / kAdpcmFrameSamples;
  const u32 paddedFrames = (frameCount + 3) / 4 * 4;
  sound.frames.assign(std::size_t{paddedFrames} * kAdpcmFrameBytes, 0);
  s16 h1 = 0, h2 = 0;
  for (u32 f = 0; f < frameCount; ++f) {
    const u32 first = f * kAdpcmFrameSamples;
    const u32 count = std::min(kAdpcmFrameSamples, sound.sampleCount - first);
    s64 bestError = std::numeric_limits<s64>::max();
    int bestNibbles[14] = {}, bestPair = 0, bestScale = 0;
    s16 bestH1 = 0, bestH2 = 0;
    for (int pair = 0; pair < 8; ++pair) {
      // A smaller scale clips the largest residual; a larger one than the
      // next only coarsens the steps. The next one leaves room for the
      // coded history's drift from the input.
      const int smallest = SmallestScale(samples.data() + first, count, sound.coefficients[2 * pair],
                                         sound.coefficients[2 * pair + 1], h1, h2);
      for (int scale = smallest; scale <= std::min(smallest + 1, 12); ++scale) {
        int nibbles[14];
        s16 e1, e2;
        const s64 error = TryFrame(samples.data() + first, count, sound.coefficients[2 * pair],
                                   sound.coefficients[2 * pair + 1], scale, h1, h2, nibbles, &e1, &e2);
        if (error < bestError) {
          bestError = error;
          bestPair = pair;
          bestScale = scale;
          bestH1 = e1;
          bestH2 = e2;
          std::copy(nibbles, nibbles + 14, bestNibbles);
        }
      }
    }
    u8* frame = sound.frames.data() + std::size_t{f} * kAdpcmFrameBytes;
    frame[0] = static_cast<u8>(bestPair << 4 | bestScale);
    for (int i = 0; i < 14; i += 2) {
      frame[1 + i / 2] = static_cast<u8>((bestNibbles[i] & 15) << 4 | (bestNibbles[i + 1] & 15));
    }
    h1 = bestH1;
    h2 = bestH2;
  }
  return sound;
}

std::vector<s16> AdpcmDecode(const AdpcmSound& sound) {
  std::vector<s16> out;
  s16 h1 = 0, h2 = 0;
  for (std::size_t at = 0; at + kAdpcmFrameBytes <= sound.frames.size(); at += kAdpcmFrameBytes) {
    s16 samples[14];
    AdpcmDecodeFrame(sound.frames.data() + at, sound.coefficients, &h1, &h2, samples);
    out.insert(out.end(), samples, samples + 14);
  }
  return out;
}

std::vector<u8> AdpcmWriteFile(const AdpcmSound& sound) {
  std::vector<u8> file(kAdpcmFileHeaderBytes, 0);
  DSPAdpcmPut32(&file[4], static_cast<u32>(sound.frames.size() * 2));
  DSPAdpcmPut32(&file[8], sound.rate);
  for (int i = 0; i < 16; ++i) {
    file[28 + 2 * i] = static_cast<u8>(static_cast<u16>(sound.coefficients[i]) >> 8);
    file[29 + 2 * i] = static_cast<u8>(sound.coefficients[i]);
  }
  file.insert(file.end(), sound.frames.begin(), sound.frames.end());
  return file;
}

bool AdpcmReadFile(const std::vector<u8>& file, AdpcmSound* sound, std::string* error) {
  if (file.size() < kAdpcmFileHeaderBytes) {
    *error = "shorter than the 96-byte header";
    return false;
  }
  const u32 bytes = DSPAdpcmGet32(&file[4]) / 2 / 32 * 32;
  if (bytes > file.size() - kAdpcmFileHeaderBytes) {
    *error = "the header's nibble count runs past the end of the file";
    return false;
  }
  *sound = AdpcmSound{};
  sound->rate = DSPAdpcmGet32(&file[8]) & 0xFFFF;
  for (int i = 0; i < 16; ++i) {
    sound->coefficients[i] = static_cast<s16>(file[28 + 2 * i] << 8 | file[29 + 2 * i]);
  }
  sound->frames.assign(file.begin() + kAdpcmFileHeaderBytes, file.begin() + kAdpcmFileHeaderBytes + bytes);
  sound->sampleCount = bytes / kAdpcmFrameBytes * kAdpcmFrameSamples;
  return true;
}
