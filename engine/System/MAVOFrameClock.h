// The frame clock: when the current frame started, in seconds and in ticks
// (the 3-D engine interface's clock as EndFrame read it at the end of the
// previous frame; 0 before the first frame). The interface moves it on and shows it
// as its frameStartTime; the input classes stamp their pad samples with it.
// It sits here, below both, so that input reads it without the renderer.
// Main thread only.
#pragma once

#include "platform/os/types.h"

inline f32 gMAVOFrameStartTime = 0.0f;
// The same frame start in whole ticks of the OS clock (OS_TIMER_CLOCK a
// second; NiGetCurrentTicks). A timer that keeps a frame start in ticks and
// compares the ticks since then ends on the same frame wherever it started;
// the seconds above, read at different times, round differently.
inline s64 gMAVOFrameStartTicks = 0;
