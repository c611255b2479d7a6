// A small oscillator: a phase that runs through 0 to 1 at a frequency in
// cycles per second, and a value shaped by one of five wave forms. The
// effect polygon adds the values of its waveforms to its texture transform.
#pragma once

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

class CMAVOCacheKelScriptCreator;

// Wave forms. The names of 1 and 2 are the ones scripts use: 1 selects the
// ramp, 2 the triangle.
enum : u32 {
  MAVO_SINE_WAVE = 0,
  MAVO_TRIANGLE_WAVE = 1,
  MAVO_SAWTOOTH_WAVE = 2,
  MAVO_SQUARE_WAVE = 3,
  MAVO_RANDOM_WAVE = 4,
};

class CMAVOWaveform {
 public:
  CMAVOWaveform() = default;
  virtual ~CMAVOWaveform() = default;

  // Advances the phase by frequency x dt (wrapping only above 1.0) and
  // computes the value of the wave form.
  void Update(f32 dt);
  // Reads "type, phase, frequency, amplitude"; false (after a script
  // error) when malformed, with nothing changed.
  bool Read(CMAVOCacheKelScriptCreator* reader);

  u32 type = MAVO_SINE_WAVE;
  f32 value = 0.0f;
  f32 phase = 0.0f;
  f32 startPhase = 0.0f;
  f32 frequency = 0.0f;
  f32 amplitude = 0.0f;
};
