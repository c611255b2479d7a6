/*
 * Steps an oscillator's phase and shapes it into a value, and reads the oscillator's settings from
 * a script line.
 */
#include "engine/Gui/MAVOWaveform.h"

#include <cmath>

#include "engine/System/MAVOScriptArgs.h"
#include "platform/os/OSRandom.h"

void CMAVOWaveform::Update(f32 dt) {
  phase = phase + frequency * dt;
  if (phase > 1.0f) phase = phase - std::floor(phase);
  const f32 p = phase;
  const f32 A = amplitude;
  // With A = 2 and p = 0.25 the cases give, in order, 1, 0.5, 1 and -2, and the random one
  // something from 0 to 2. An unknown type keeps the last value.
  switch (type) {
    case MAVO_SINE_WAVE:
      value = std::sin(p * 6.2831926f) * A * 0.5f;
      break;
    case MAVO_TRIANGLE_WAVE:
      value = p * A;
      break;
    case MAVO_SAWTOOTH_WAVE:
      value = p <= 0.5f ? 2.0f * A * p : 2.0f * A * (1.0f - p);
      break;
    case MAVO_SQUARE_WAVE:
      value = p > 0.5f ? A : -A;
      break;
    case MAVO_RANDOM_WAVE:
      value = static_cast<f32>(OSRandom() & 0xFFFF) / 65535.0f * A;
      break;
    default:
      break;
  }
}

// Parsing into locals first keeps a half-read line from changing the waveform.
bool CMAVOWaveform::Read(CMAVOCacheKelScriptCreator* reader) {
  s32 readType = 0;
  f32 numbers[3];
  if (!MAVOReadArgInt(reader, readType) || !MAVOReadArgComma(reader) || !MAVOReadArgFloats(reader, numbers, 3)) {
    return false;
  }
  type = static_cast<u32>(readType);
  startPhase = numbers[0];
  frequency = numbers[1];
  amplitude = numbers[2];
  return true;
}
