// The DSP's 4-bit ADPCM: 8-byte frames of 14 samples. A frame's first byte
// holds the coefficient pair (high nibble, 0-7, into the 16 coefficients) and
// the scale (low nibble); 14 signed nibbles follow, high nibble first. Each
// sample is clamp16((((n << scale) << 11) + c1 * h1 + c2 * h2 + 1024) >> 11)
// with the two previous samples h1 and h2.
//
// The encoder is the project's own (for tools and tests), and so is the
// music file it writes: a 96-byte big-endian header (nibble count at 4,
// sample rate at 8, the 16 coefficients at 28, everything else 0) and the
// frames after it.
#pragma once

#include <string>
#include <vector>

#include "platform/os/types.h"

constexpr u32 kAdpcmFrameBytes = 8;
constexpr u32 kAdpcmFrameSamples = 14;
constexpr u32 kAdpcmFileHeaderBytes = 96;

inline s16 AdpcmClamp16(s64 v) { return static_cast<s16>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// One sample from a signed nibble (-8..7).
inline s16 AdpcmDecodeSample(int nibble, int scale, int c1, int c2, int h1, int h2) {
  const s64 v = ((s64{nibble} << scale) << 11) + s64{c1} * h1 + s64{c2} * h2 + 1024;
  return AdpcmClamp16(v >> 11);
}

// Decodes one frame; the histories carry over to the next.
void AdpcmDecodeFrame(const u8* frame, const s16 coefficients[16], s16* hist1, s16* hist2, s16 out[14]);

struct AdpcmSound {
  s16 coefficients[16] = {};
  std::vector<u8> frames;  // whole frames, padded with silent ones to a multiple of 32 bytes
  u32 sampleCount = 0;
  u32 rate = 0;
};

// Encodes samples; the same input always gives the same bytes.
AdpcmSound AdpcmEncode(const std::vector<s16>& samples, u32 rate);
// Decodes every frame of a sound from silence (the padding included).
std::vector<s16> AdpcmDecode(const AdpcmSound& sound);

// The music file of a sound, and back. Reading fails, with the reason, on a
// file shorter than its header states.
std::vector<u8> AdpcmWriteFile(const AdpcmSound& sound);
bool AdpcmReadFile(const std::vector<u8>& file, AdpcmSound* sound, std::string* error);
