// Small system helpers of the 3-D engine: the seconds clock, the
// case-insensitive comparison and path standardising.
#pragma once

#include "platform/os/types.h"

// Single-precision seconds since the first call (of it or of
// NiGetCurrentTicks).
f32 NiGetCurrentTimeInSec();
// The same clock in whole ticks (OS_TIMER_CLOCK a second), counted from the
// same first call.
s64 NiGetCurrentTicks();
// A count of ticks in single-precision seconds, as NiGetCurrentTimeInSec
// turns its count. A timer that keeps its start in ticks and turns only the
// ticks elapsed into seconds measures the same span wherever it starts; the
// difference of two clock readings in seconds rounds differently at
// different times, so a shifted start could end its span a frame earlier
// or later.
f32 NiTicksToSeconds(s64 ticks);

// -1, 0 or 1: compares with lower-case letters turned upper case; the first
// differing character decides.
int NiStricmp(const char* a, const char* b);

// Rewrites path in place: every separator ('/' or '\') becomes '/', and in a
// run of separators every second one is dropped (two become one, three
// become two).
void NiStandardizePath(char*& path);
