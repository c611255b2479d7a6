// The nine channel gains of a voice (left, right and surround of the main
// bus, aux bus A and aux bus B) from its volume, sends, pan and span.
#pragma once

#include "platform/os/types.h"

constexpr u32 kSynthGainCount = 9;
constexpr u32 kSynthLevelCurveEntries = 129;
constexpr u32 kSynthPanBehind = 0x800000;

// Curve L (pan law 0) and curve Q (any other pan law), indexed by 127 × level.
extern const f32 SynthLevelCurveL[kSynthLevelCurveEntries];
const f32* SynthLevelCurveQ();

// volume, sendA and sendB at most 1.0; pan and span 16.16, 0..127.0 (pan
// 128.0 = behind the listener).
void SynthComputeGains(u8 panLaw, f32 gains[kSynthGainCount], u32 pan, u32 span, u32 delayMode, u32 surroundInput,
                       f32 volume, f32 sendA, f32 sendB);
