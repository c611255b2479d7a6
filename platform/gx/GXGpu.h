// The graphics processor: the command FIFO ring, the thread that executes
// it, the breakpoint and the draw-sync token. Used by the GX calls; the rest
// of the program reaches it through gx.h and GXHost.h.
#pragma once

#include "platform/gx/GXHost.h"
#include "platform/gx/gx.h"

// Stops a running processor, then starts a new one on the FIFO memory.
void GXGpuStart(void* base, u32 size);
bool GXGpuRunning();

// CPU side of the FIFO.
void GXGpuCommit();  // hand everything written to the processor
void* GXGpuReadPtr();
void* GXGpuWritePtr();

// Breakpoint.
void GXGpuSetBreakPtCallback(GXBreakPtCallback callback, GXBreakPtCallback* previous);
void GXGpuEnableBreakPt(void* position);
void GXGpuDisableBreakPt();

// Draw sync: the processor notes a token; the next finished display copy
// makes it readable.
void GXGpuNoteDrawSync(u16 token);
void GXGpuDisplayCopyDone();
u16 GXGpuReadDrawSync();

// Texture invalidation reached in the stream.
void GXGpuInvalidateTextures();
