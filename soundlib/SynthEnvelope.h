// Attack-decay-sustain-release envelopes, stepped once a millisecond, in a
// linear-amplitude mode and a decibel mode, and the level tables that move
// between linear levels and half-decibel attenuations.
//
// Levels are 16.16 with 0x7FFF0000 as full scale; decibel levels count
// half-decibels above silence, 16.16, with 193 (0xC10000) at full scale.
#pragma once

#include "platform/os/types.h"

enum SynthEnvelopeMode : u8 { kSynthEnvelopeLinear = 0, kSynthEnvelopeDecibel = 1 };
enum SynthEnvelopePhase : u8 {
  kSynthEnvelopeIdle = 0,
  kSynthEnvelopeAttack = 1,
  kSynthEnvelopeDecay = 2,
  kSynthEnvelopeSustain = 3,
  kSynthEnvelopeRelease = 4,
};

struct SynthEnvelope {
  u8 mode;  // other than linear or decibel: every operation does nothing
  u8 phase;
  u32 stepsLeft;
  s32 level;
  s32 decibelLevel;
  s32 step;
  u32 attack;
  u32 decay;
  u16 sustain;  // linear: top 16 bits of the level; decibel: 0..193
  u32 release;
  u8 linearAttack;  // decibel mode: 0 the attack ramps the level, 1 the decibel level
};

constexpr u32 kSynthDecibelEntries = 194;
constexpr u32 kSynthAttenuationEntries = 1024;
constexpr u32 kSynthSquareEntries = 129;
constexpr s32 kSynthFullDecibels = 193;

// Linear gain (0..32767) of i half-decibels of attenuation.
const u16* SynthDecibelTable();
// Attenuation in half-decibels of the linear level i out of 1023.
const u8* SynthAttenuationTable();
// (i / 127)^2 to six significant digits; entry 128 = 1.0.
const f32* SynthSquareTable();
// Look-ups with the index clamped to the table.
u16 SynthDecibelGain(s32 index);
u8 SynthAttenuation(s32 index);

u32 SynthEnvelopeStart(SynthEnvelope* envelope);
// Enters the next phase that has a duration; 1 when the envelope ended.
u32 SynthEnvelopeAdvance(SynthEnvelope* envelope);
// One millisecond; level out gets the level's top 16 bits before the step,
// slope out the change >> 21. 1 when the envelope ended in this step.
u32 SynthEnvelopeStep(SynthEnvelope* envelope, s32* levelOut, s32* slopeOut);
// Up to 15 steps, stopping at the step that ends the envelope.
u32 SynthEnvelopeStep15(SynthEnvelope* envelope, s32* levelOut, s32* slopeOut);
// Starts the release; 1 when it ended at once.
u32 SynthEnvelopeRelease(SynthEnvelope* envelope);
u32 SynthEnvelopeReleaseTime(SynthEnvelope* envelope, u32 time);
// Time-cents × 65536 to milliseconds: 1000 × 2^(time / 78643200).
u32 SynthTimecentsToMs(s32 time);
