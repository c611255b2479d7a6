/*
 * Steps envelopes through attack, decay, sustain and release, and converts between linear and
 * decibel levels with tables computed on first use. SynthEnvelopeStart enters the first phase that
 * has a duration; SynthEnvelopeStep then adds the step to the level, counts stepsLeft down and at
 * zero calls SynthEnvelopeAdvance, which sets up the next phase. Sustain has no count, so stepping
 * stays there until a release is started. Progress is kept in the caller's SynthEnvelope, and a
 * result of 1 reports the end.
 */
#include "soundlib/SynthEnvelope.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "soundlib/SynthUtil.h"

namespace {

constexpr s32 kFullLevel = 0x7FFF0000;
constexpr s32 kFullDecibelLevel = kSynthFullDecibels << 16;

struct LevelTables {
  u16 decibel[kSynthDecibelEntries];
  u8 attenuation[kSynthAttenuationEntries];
  f32 square[kSynthSquareEntries];
  LevelTables() {
    for (u32 i = 0; i < kSynthDecibelEntries; ++i) {
      // Every 40 entries divide the gain by ten: entry 0 is 32767 and entry 40 is 3276. From entry
      // 181 on the result floors to 0, so entry 193 is true silence.
      decibel[i] = static_cast<u16>(std::floor(32767.0 * std::pow(10.0, -static_cast<double>(i) / 40.0) + 0.001));
    }
    // Level 0 would divide by zero in the formula below, so it gets the full attenuation.
    attenuation[0] = kSynthFullDecibels;
    for (u32 i = 1; i < kSynthAttenuationEntries; ++i) {
      attenuation[i] = static_cast<u8>(std::floor(40.0 * std::log10(1023.0 / i) + 0.505));
    }
    for (u32 i = 0; i < 128; ++i) {
      const double x = static_cast<double>(i) / 127.0;
      char text[32];
      std::snprintf(text, sizeof text, "%.5e", x * x);
      square[i] = std::strtof(text, nullptr);
    }
    square[128] = 1.0f;
  }
};

const LevelTables& Tables() {
  static const LevelTables tables;
  return tables;
}

s32 Nearest(s32 value) { return (value + 0x8000) >> 16; }

// Full scale, 0xC10000, gives index 0 and so 0x7FFF0000; level 0 gives index 193 and so 0.
s32 LevelOfDecibels(s32 decibelLevel) {
  return s32{SynthDecibelGain(kSynthFullDecibels - Nearest(decibelLevel))} << 16;
}

// Shifts right by 21 keeping the sign (negative values round toward 0).
s32 Slope(s32 change) { return change < 0 ? -((-change) >> 21) : change >> 21; }

u32 End(SynthEnvelope* e) {
  e->level = 0;
  return 1;
}

// The attack from phase 0; false when it has no duration. The linear level
// ramps, except in a decibel attack on the decibel level.
bool EnterAttack(SynthEnvelope* e) {
  e->stepsLeft = e->attack;
  if (e->attack == 0) return false;
  e->phase = kSynthEnvelopeAttack;
  e->level = 0;
  if (e->mode == kSynthEnvelopeLinear || e->linearAttack == 0) {
    // The division truncates, so the ramp can stop just short of full scale: an attack of 10 ends
    // at 2147418110 of 2147418112. The set-up of the decay or sustain then writes its exact level.
    e->step = static_cast<s32>(kFullLevel / e->attack);
  } else {
    e->decibelLevel = 0;
    e->step = static_cast<s32>(kFullDecibelLevel / e->attack);
  }
  return true;
}

// The phase read here is the one being left. A next phase without duration falls through to the
// one after it, and a sustain of 0 ends the envelope. Leaving sustain or release reaches the
// default, which ends it too.
u32 AdvanceLinear(SynthEnvelope* e) {
  switch (e->phase) {
    case kSynthEnvelopeIdle:
      if (EnterAttack(e)) return 0;
      [[fallthrough]];
    case kSynthEnvelopeAttack:
      e->stepsLeft = e->decay;
      if (e->decay > 0) {
        e->phase = kSynthEnvelopeDecay;
        e->level = kFullLevel;
        e->step = -static_cast<s32>((kFullLevel - (s32{e->sustain} << 16)) / static_cast<s64>(e->decay));
        return 0;
      }
      [[fallthrough]];
    case kSynthEnvelopeDecay:
      if (e->sustain > 0) {
        e->phase = kSynthEnvelopeSustain;
        e->level = s32{e->sustain} << 16;
        e->step = 0;
        return 0;
      }
      return End(e);
    default:
      return End(e);
  }
}

u32 AdvanceDecibel(SynthEnvelope* e) {
  switch (e->phase) {
    case kSynthEnvelopeIdle:
      if (EnterAttack(e)) return 0;
      [[fallthrough]];
    case kSynthEnvelopeAttack: {
      // The decay time is that of the whole fall from 193 to 0, so only the share down to sustain
      // is used. With sustain 97 and decay 1000, fraction is 32598, stepsLeft 497 and step -12658.
      const s64 fraction = (s64{kSynthFullDecibels - e->sustain} << 16) / kSynthFullDecibels;
      e->stepsLeft = static_cast<u32>((fraction * e->decay) >> 16);
      if (e->stepsLeft > 0) {
        e->phase = kSynthEnvelopeDecay;
        e->level = kFullLevel;
        e->decibelLevel = kFullDecibelLevel;
        e->step = -static_cast<s32>((s64{kSynthFullDecibels - e->sustain} << 16) / e->stepsLeft);
        return 0;
      }
      [[fallthrough]];
    }
    case kSynthEnvelopeDecay:
      if (e->sustain > 0) {
        e->phase = kSynthEnvelopeSustain;
        e->decibelLevel = s32{e->sustain} << 16;
        e->level = LevelOfDecibels(e->decibelLevel);
        e->step = 0;
        return 0;
      }
      return End(e);
    default:
      return End(e);
  }
}

bool Valid(const SynthEnvelope* e) { return e->mode == kSynthEnvelopeLinear || e->mode == kSynthEnvelopeDecibel; }

}  // namespace

const u16* SynthDecibelTable() { return Tables().decibel; }
const u8* SynthAttenuationTable() { return Tables().attenuation; }
const f32* SynthSquareTable() { return Tables().square; }

u16 SynthDecibelGain(s32 index) {
  if (index < 0) index = 0;
  if (index >= static_cast<s32>(kSynthDecibelEntries)) index = kSynthDecibelEntries - 1;
  return Tables().decibel[index];
}

u8 SynthAttenuation(s32 index) {
  if (index < 0) index = 0;
  if (index >= static_cast<s32>(kSynthAttenuationEntries)) index = kSynthAttenuationEntries - 1;
  return Tables().attenuation[index];
}

// Gives 1 at once when attack, decay and sustain are all zero.
u32 SynthEnvelopeStart(SynthEnvelope* e) {
  if (!Valid(e)) return 0;
  e->phase = kSynthEnvelopeIdle;
  return SynthEnvelopeAdvance(e);
}

u32 SynthEnvelopeAdvance(SynthEnvelope* e) {
  if (e->mode == kSynthEnvelopeLinear) return AdvanceLinear(e);
  if (e->mode == kSynthEnvelopeDecibel) return AdvanceDecibel(e);
  return 0;
}

u32 SynthEnvelopeStep(SynthEnvelope* e, s32* levelOut, s32* slopeOut) {
  if (!Valid(e)) return 0;
  if (e->phase == kSynthEnvelopeSustain) {
    *levelOut = e->level >> 16;
    *slopeOut = 0;
    return 0;
  }
  const s32 old = e->level;
  // A decibel envelope with linearAttack 0 ramps the level itself during its attack and leaves
  // decibelLevel untouched.
  const bool linear = e->mode == kSynthEnvelopeLinear || (e->phase == kSynthEnvelopeAttack && e->linearAttack == 0);
  if (linear) {
    e->level += e->step;
  } else {
    e->decibelLevel += e->step;
    e->level = LevelOfDecibels(e->decibelLevel);
  }
  *levelOut = old >> 16;
  *slopeOut = Slope(e->mode == kSynthEnvelopeLinear ? e->step : e->level - old);
  // The outputs are already set, so a level jump made by SynthEnvelopeAdvance does not enter this
  // step's slope. The test keeps a zero count from wrapping.
  if (e->stepsLeft > 0) --e->stepsLeft;
  return e->stepsLeft == 0 ? SynthEnvelopeAdvance(e) : 0;
}

// Each step overwrites the outputs, so the caller sees those of the last step run.
u32 SynthEnvelopeStep15(SynthEnvelope* e, s32* levelOut, s32* slopeOut) {
  for (u32 i = 0; i < 15; ++i) {
    if (SynthEnvelopeStep(e, levelOut, slopeOut) != 0) return 1;
  }
  return 0;
}

u32 SynthEnvelopeRelease(SynthEnvelope* e) { return SynthEnvelopeReleaseTime(e, e->release); }

u32 SynthEnvelopeReleaseTime(SynthEnvelope* e, u32 time) {
  if (e->mode == kSynthEnvelopeLinear) {
    e->phase = kSynthEnvelopeRelease;
    // With no time the level is left as it is, and one step without change is set up; running that
    // step clears the level.
    if (time == 0) {
      e->stepsLeft = 1;
      e->step = 0;
      return 1;
    }
    e->stepsLeft = time;
    e->step = -static_cast<s32>(e->level / static_cast<s64>(time));
    return 0;
  }
  if (e->mode != kSynthEnvelopeDecibel) return 0;
  // decibelLevel is not kept up during this kind of attack, so it is derived from the level:
  // 0x40000000 >> 21 is 512, its attenuation is 12, and the decibel level becomes 181.
  if (e->phase == kSynthEnvelopeAttack && e->linearAttack == 0) {
    e->decibelLevel = (kSynthFullDecibels - SynthAttenuation(e->level >> 21)) << 16;
  }
  // The factor is about 4096 / 0xC10000 and the shift by 12 takes the 4096 out again, so the time
  // is that of a fall from full scale. From half the decibel range, a time of 1000 takes about 500
  // steps.
  const f32 scaled = static_cast<f32>(e->decibelLevel) * static_cast<f32>(time) * 0.000323834f;
  e->stepsLeft = SynthFloatToU32(scaled) >> 12;
  e->phase = kSynthEnvelopeRelease;
  if (e->stepsLeft == 0) {
    e->stepsLeft = 1;
    e->level = e->decibelLevel = 0;
    e->step = 0;
    return 1;
  }
  e->step = -static_cast<s32>(e->decibelLevel / static_cast<s64>(e->stepsLeft));
  return 0;
}

u32 SynthTimecentsToMs(s32 time) {
  // 1200 time-cents double the result: time 0 gives 1000 ms and 78643200 about 2000.
  const f32 exponent = static_cast<f32>(time) * 1.2715658e-8f;
  return SynthFloatToU32(1000.0f * std::exp2(exponent));
}
