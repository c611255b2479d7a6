// Small system helpers of the 3-D engine: the seconds clock, the
// case-insensitive comparison and path standardising.
#pragma once

#include "platform/os/types.h"

// Single-precision seconds since the first call.
f32 NiGetCurrentTimeInSec();

// -1, 0 or 1: compares with lower-case letters turned upper case; the first
// differing character decides.
int NiStricmp(const char* a, const char* b);

// Rewrites path in place: every separator ('/' or '\') becomes '/', and in a
// run of separators every second one is dropped (two become one, three
// become two).
void NiStandardizePath(char*& path);
