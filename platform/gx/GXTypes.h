// Types and enumeration values shared by the graphics-processor interface
// and the video interface: colours, render-mode descriptions, frame-buffer
// and copy formats, and the raster-state enumerations.
#pragma once

#include "platform/os/types.h"

// The graphics processor's pixel, vertex and copy paths use the x86 vector
// units (SSE2 always, AVX2 and AVX-512 where the processor has them) when
// built for x86-64. Elsewhere, or when the build asks for it with
// ZM_GX_SCALAR (to test the portable path on x86), they run one value at a
// time: the same operations in the same order, so the same pixels.
#if defined(__x86_64__) && defined(__SSE2__) && !defined(ZM_GX_SCALAR)
#define GX_X86_VECTORS 1
#endif

// g++ 12's 512-bit intrinsics start many results from a register that is
// initialised from itself ("undefined" contents, then overwritten whole),
// which the uninitialised-value warnings report once they are inlined: the
// code that uses them lies between these two.
#if defined(__clang__)
#define GX_AVX512_WARNINGS_OFF _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wuninitialized\"")
#else
#define GX_AVX512_WARNINGS_OFF                                                         \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wuninitialized\"") \
      _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#endif
#define GX_AVX512_WARNINGS_ON _Pragma("GCC diagnostic pop")

#define GX_FALSE 0
#define GX_TRUE 1
#define GX_DISABLE 0
#define GX_ENABLE 1

struct GXColor {
  u8 r, g, b, a;
};

// A video and frame-buffer set-up: what the video interface shows and how the
// embedded frame buffer is copied out to the external frame buffers.
struct GXRenderModeObj {
  u32 viTvFormat;  // VI_NTSC, VI_PAL or VI_MPAL
  u16 fbWidth;     // embedded and external frame buffer width in pixels
  u16 efbHeight;   // embedded frame buffer lines
  u16 xfbHeight;   // external frame buffer lines
  u16 viXOrigin;
  u16 viYOrigin;
  u16 viWidth;
  u16 viHeight;
  u32 xfbMode;        // VI_XFBMODE_SF or VI_XFBMODE_DF
  u8 fieldRendering;  // GX_TRUE: each frame renders one field
  u8 antiAliasing;    // GX_TRUE: multisampled 16-bit colour and depth
  u8 samplePattern[12][2];
  u8 verticalFilter[7];  // display copy filter taps, in 64ths
};

// The standard interlaced, double-field modes (640 pixels wide).
extern GXRenderModeObj GXNtsc480IntDf;
extern GXRenderModeObj GXPal528IntDf;
extern GXRenderModeObj GXMpal480IntDf;

// Opaque handle on a command FIFO.
struct GXFifoObj;

// Embedded frame buffer pixel formats.
enum GXPixelFmt : u32 {
  GX_PF_RGB8_Z24 = 0,
  GX_PF_RGB565_Z16 = 1,
};

// Depth compression of the embedded frame buffer.
enum GXZFmt16 : u32 {
  GX_ZC_LINEAR = 0,
};

// Compare functions (depth and alpha).
enum GXCompare : u32 {
  GX_NEVER = 0,
  GX_LESS = 1,
  GX_EQUAL = 2,
  GX_LEQUAL = 3,
  GX_GREATER = 4,
  GX_NEQUAL = 5,
  GX_GEQUAL = 6,
  GX_ALWAYS = 7,
};

enum GXBlendMode : u32 {
  GX_BM_NONE = 0,
  GX_BM_BLEND = 1,
};

// Blend factors. 2 and 3 name the other side's colour: destination colour
// as a source factor, source colour as a destination factor.
enum GXBlendFactor : u32 {
  GX_BL_ZERO = 0,
  GX_BL_ONE = 1,
  GX_BL_DSTCLR = 2,
  GX_BL_SRCCLR = 2,
  GX_BL_INVDSTCLR = 3,
  GX_BL_INVSRCCLR = 3,
  GX_BL_SRCALPHA = 4,
  GX_BL_INVSRCALPHA = 5,
  GX_BL_DSTALPHA = 6,
  GX_BL_INVDSTALPHA = 7,
};

enum GXLogicOp : u32 {
  GX_LO_NOOP = 5,
};

enum GXAlphaOp : u32 {
  GX_AOP_AND = 0,
};

enum GXCullMode : u32 {
  GX_CULL_NONE = 0,
  GX_CULL_FRONT = 1,
  GX_CULL_BACK = 2,
  GX_CULL_ALL = 3,
};

enum GXFogType : u32 {
  GX_FOG_NONE = 0,
  GX_FOG_LIN = 2,
};

enum GXTexOffset : u32 {
  GX_TO_ZERO = 0,
};

// Texture formats (the tiled layouts the renderer writes and copies into).
enum GXTexFmt : u32 {
  GX_TF_RGB565 = 4,
  GX_TF_RGB5A3 = 5,
  GX_TF_RGBA8 = 6,
  GX_TF_C8 = 9,
  GX_TF_CMPR = 14,
};

enum GXMiscToken : u32 {
  GX_MT_XF_FLUSH = 1,
};

// Performance-counter selections (host: accepted and ignored).
using GXPerf0 = u32;
using GXPerf1 = u32;
using GXVCachePerf = u32;

// Video formats and frame-buffer modes.
#define VI_NTSC 0u
#define VI_PAL 1u
#define VI_MPAL 2u
#define VI_XFBMODE_SF 0u
#define VI_XFBMODE_DF 1u
