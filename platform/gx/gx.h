// Host stand-in for the console's graphics-processor library: the core.
//
// GX calls write commands into the command FIFO; a graphics-processor thread
// executes them asynchronously, as on the console. This header holds the
// FIFO and synchronisation calls, the embedded frame buffer set-up, the copies
// out of it and the raster-state calls. The vertex pipeline and texturing add
// their calls in headers of their own beside this one (see GXHost.h for the
// hooks they build on).
#pragma once

#include "platform/gx/GXTypes.h"

// ---- FIFO and start-up ----------------------------------------------------
constexpr u32 GX_FIFO_MINSIZE = 0x10000;

// Starts the graphics processor on the FIFO [base, base + size) and resets
// every piece of its state; returns the FIFO. Calling it again (a new
// renderer) stops the processor, drops the old FIFO and its breakpoint and
// callbacks, and starts afresh.
GXFifoObj* GXInit(void* base, u32 size);
void GXSetMisc(u32 token, u32 value);
// Hands everything written so far to the graphics processor.
void GXFlush();
GXFifoObj* GXGetCPUFifo();
// The processor's read position and the CPU's write position.
void GXGetFifoPtrs(GXFifoObj* fifo, void** readPtr, void** writePtr);

// Raw writes into the FIFO in the console's byte order (most significant
// byte first), for commands built by hand.
void GXWriteFifoU8(u8 value);
void GXWriteFifoU16(u16 value);
void GXWriteFifoU32(u32 value);
void GXWriteFifoF32(f32 value);

// ---- Performance counters (accepted, no effect) --------------------------
void GXSetGPMetric(GXPerf0 perf0, GXPerf1 perf1);
void GXSetVCacheMetric(GXVCachePerf perf);
void GXClearGPMetric();

// ---- Synchronisation -----------------------------------------------------
// The processor stops before the command at the breakpoint and stays there
// until the breakpoint is moved or disabled. Reaching it calls the callback
// once per arming, at interrupt level (holding the interrupt lock) and never
// inside the call that armed it, also when the processor already stood idle
// at that position.
using GXBreakPtCallback = void (*)();
GXBreakPtCallback GXSetBreakPtCallback(GXBreakPtCallback callback);
void GXEnableBreakPt(void* breakPt);
void GXDisableBreakPt();

// A draw-sync token becomes readable once the display copy that follows it
// in the FIFO has finished. GXReadDrawSync answers 0 before any token.
void GXSetDrawSync(u16 token);
u16 GXReadDrawSync();

// ---- Embedded frame buffer -----------------------------------------------
void GXSetPixelFmt(GXPixelFmt pixelFormat, GXZFmt16 depthFormat);
void GXSetColorUpdate(u8 enable);
void GXSetAlphaUpdate(u8 enable);
void GXSetScissor(u32 left, u32 top, u32 width, u32 height);
// Writes one pixel (0xAARRGGBB) of the embedded frame buffer, in FIFO order.
void GXPokeARGB(u16 x, u16 y, u32 color);

// ---- Display copy --------------------------------------------------------
void GXSetDispCopySrc(u16 left, u16 top, u16 width, u16 height);
// Vertical scale of the display copy; returns the number of external frame
// buffer lines a copy of the current source height fills.
u32 GXSetDispCopyYScale(f32 scale);
// Destination stride in pixels and line count; (0, 0) makes the copy write
// nothing (a clearing copy).
void GXSetDispCopyDst(u16 width, u16 height);
void GXSetCopyFilter(u8 antiAliasing, const u8 samplePattern[12][2], u8 verticalFilterOn, const u8 verticalFilter[7]);
void GXSetFieldMode(u8 fieldMode, u8 halfAspectRatio);
void GXSetCopyClear(GXColor clearColor, u32 clearDepth);
// Copies the source rectangle into a Y'CbCr 4:2:2 external frame buffer and,
// with clear, clears the rectangle: colour while colour update is on, alpha
// while alpha update is on, depth while depth writing is on.
void GXCopyDisp(void* dest, u8 clear);

// ---- Texture copy --------------------------------------------------------
void GXSetTexCopySrc(u16 left, u16 top, u16 width, u16 height);
void GXSetTexCopyDst(u16 width, u16 height, GXTexFmt format, u8 mipmap);
// Copies into a tiled texture (RGBA8: 4 x 4 tiles of 16 alpha-red pairs then
// 16 green-blue pairs); with mipmap each 2 x 2 block is averaged.
void GXCopyTex(void* dest, u8 clear);
void GXInvalidateTexAll();
// Bytes of a texture of the format with its mip levels (maxLod levels in
// all, down to 1 x 1 at most), each level padded to whole tiles.
u32 GXGetTexBufferSize(u16 width, u16 height, u32 format, u8 mipmap, u8 maxLod);

// ---- Raster state --------------------------------------------------------
void GXSetCullMode(GXCullMode mode);
void GXSetBlendMode(GXBlendMode type, GXBlendFactor srcFactor, GXBlendFactor dstFactor, GXLogicOp op);
void GXSetAlphaCompare(GXCompare comp0, u8 ref0, GXAlphaOp op, GXCompare comp1, u8 ref1);
void GXSetZMode(u8 compareEnable, GXCompare func, u8 updateEnable);
void GXSetZCompLoc(u8 beforeTexturing);
void GXSetDither(u8 enable);
void GXSetFog(GXFogType type, f32 startZ, f32 endZ, f32 nearZ, f32 farZ, GXColor color);
void GXSetLineWidth(u8 width, GXTexOffset texOffsets);
