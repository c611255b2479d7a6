// Small functions the whole library shares: the macros' random numbers, the
// sine of the low-frequency oscillators, the bisection search of the object
// directories, and conversions between the library's time and rate units.
//
// Time units: the core's clock counts 1/256 ms; song times count ticks whose
// length follows the tempo of the voice's song slot and section.
#pragma once

#include "platform/os/types.h"

// state := state * 0xA8351D63 (mod 2^32); returns (state >> 6) & 0xFFFF.
// The state is 1 at program start and never reseeded.
u32 SynthRandom();
extern u32 gSynthRandomState;

// 1024 entries: floor(4096 * sin(pi * i / 2048)), the first quarter period.
const s16* SynthSineTable();
// Sine of a 12-bit phase (4096 steps a period): -4095..4095.
s32 SynthSine(u32 phase);

// Bisection over `count` entries of `size` bytes sorted ascending by the
// compared field: the entry comparing equal to the key, or null. An empty
// table never calls compare.
using SynthCompareFn = int (*)(const void* key, const void* entry);
const void* SynthBisect(const void* key, const void* base, u32 count, u32 size, SynthCompareFn compare);

// Milliseconds to clock units and back.
void SynthMsToClock(u32* time);
u32 SynthClockToMs(u32 time);

// Tempo values by song slot (rows 0-7; row 8: voices outside songs) and
// section (0-15), written by the song layer; row 8 entry 0 is 6144.
constexpr u32 kSynthTempoRows = 9;
constexpr u32 kSynthTempoSections = 16;
extern u32 gSynthTrackTempo[kSynthTempoRows][kSynthTempoSections];
// The tempo value of a controller set (255: row 8) and song section.
u32 SynthTrackTempo(u8 controllerSet, u8 section);
// Ticks to clock units at the tempo of a voice's controller set (255: row 8)
// and song section: time := ((time << 16) / t) * 1000 >> 5 in u32
// arithmetic; returns t. A row value of 0 divides as 1.
u32 SynthTicksToClock(u32* time, u8 controllerSet, u8 section);

// Pitch (4.12) of a sample of `rate` Hz at the output rate, in single
// precision: 32000 -> 4096.
u32 SynthRateToPitch(u32 rate);

// Does nothing; the voice update scheduling calls it at a fixed point.
void SynthNoHook();

// Float to unsigned integer, truncated toward zero and saturating at 0 and
// the type's maximum; NaN gives 0.
u32 SynthFloatToU32(f32 value);
