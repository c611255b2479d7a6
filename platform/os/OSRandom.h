// The program's one random source, standing in for the C runtime's rand():
// values 0 to 2^31 - 1 from a single stream that game logic, the GUI and
// the 3-D engine's particles all draw from. A fresh program starts from a
// fixed seed, so headless runs repeat exactly; a test can seed it or put a
// sequence of its own in its place.
#pragma once

#include "platform/os/types.h"

constexpr s32 kOSRandomMax = 0x7FFFFFFF;

// The next value, 0 to kOSRandomMax.
s32 OSRandom();
// Restarts the stream from a seed (the start-up seed is 1).
void OSSeedRandom(u32 uiSeed);

// A test's sequence: while set, OSRandom answers the function's values
// (masked to 0 .. kOSRandomMax) instead of the stream's; null restores the
// stream where it was.
using OSRandomSource = s32 (*)();
void OSSetRandomSource(OSRandomSource pfnSource);

// A draw scaled to 0 .. 1 as the particle and sound code take it: the value
// converted to single precision, times 2^-31 (a value near the top rounds
// to 1.0).
inline f32 OSRandomUnit() { return f32(OSRandom()) * (1.0f / 2147483648.0f); }
