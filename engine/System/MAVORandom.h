// The game's one process-wide random source, standing for the C library's
// rand: values 0 to 2^31 - 1 from one shared stream. It starts from a fixed
// seed, so headless runs draw the same values every time; tests may seed it
// or replace it with a source of their own.
#pragma once

#include "platform/os/types.h"

// The next value of the stream (or of the replacement source), 0 to 2^31 - 1.
s32 MAVORand();
// Restarts the stream from the seed.
void MAVOSRand(u32 seed);
// A source that MAVORand answers from instead of the stream; null restores
// the stream. Answers the source that was set before.
using MAVORandomSource = s32 (*)();
MAVORandomSource MAVOSetRandomSource(MAVORandomSource source);
