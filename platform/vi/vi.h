// Host stand-in for the console's video interface: the video mode, the
// external frame buffer on screen, black-out, and the retrace callbacks.
//
// Retraces come from the OS layer's retrace source (a 60 Hz timer, 50 Hz in
// PAL, in real time; every wait of the main thread in deterministic time).
// At each retrace, at interrupt level (holding the interrupt lock): the
// pre-retrace callback, then the frame buffer set by VISetNextFrameBuffer
// and flushed by VIFlush goes on screen, then the post-retrace callback.
#pragma once

#include "platform/gx/GXTypes.h"

using VIRetraceCallback = void (*)(u32 retraceCount);

void VIInit();
void VIConfigure(const GXRenderModeObj* mode);
// Latches the frame buffer set since the last flush for the next retrace.
void VIFlush();
// Returns after the next retrace has run.
void VIWaitForRetrace();
// Video is black until VISetBlack(FALSE); takes effect at the next retrace.
void VISetBlack(BOOL black);
void VISetNextFrameBuffer(void* frameBuffer);
// VI_NTSC, VI_PAL or VI_MPAL: a host setting (VIHost.h), NTSC by default.
u32 VIGetTvFormat();
// The field (0 or 1) the next retrace shows.
u32 VIGetNextField();
u32 VIGetRetraceCount();
VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback callback);
VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback callback);
