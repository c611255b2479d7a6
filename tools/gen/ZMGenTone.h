// Tone specs of `zmtool gen dsp`: a sine, square, saw or noise wave, held
// for a length or played as a tune of notes and rests. One "key value" pair
// a line, '#' starting a comment:
//   wave sine|square|saw|noise   (required)
//   amplitude 0..32767           (required)
//   rate HZ                      (required, 1..65535)
//   frequency HZ                 (a held tone; required but for noise)
//   length SAMPLES               (1..16777216; with notes their sum, which
//                                 it may be left out for)
//   note FREQUENCY SAMPLES       (a note of the wave at that frequency)
//   rest SAMPLES                 (silence)
//   seed N                       (noise only; default 1)
// Notes and rests play in their order; each note fades in and out over 64
// samples, so notes join without clicks. The same spec always gives the
// same samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZMGenToneStep {
  double frequency = 0;  // 0: a rest
  long samples = 0;
};

struct ZMGenToneSpec {
  std::string wave;
  double frequency = -1;
  long amplitude = -1;
  long rate = -1;
  long length = -1;
  unsigned long seed = 1;
  std::vector<ZMGenToneStep> steps;  // the notes and rests, in order
};

// Samples over which a note fades in and out.
constexpr long kZMGenToneFade = 64;

// Reads a tone file; false with "FILE:LINE: reason" in *error.
bool ZMGenToneParse(const std::string& file, const std::string& text, ZMGenToneSpec* spec, std::string* error);

// The tone's 16-bit samples.
std::vector<int16_t> ZMGenToneSamples(const ZMGenToneSpec& spec);
