// The core GX calls: each notes itself with the call recorder and writes a
// command that the processor thread runs in FIFO order.
#include "platform/gx/gx.h"

#include <cstring>

#include "platform/gx/GXCopy.h"
#include "platform/gx/GXGpu.h"
#include "platform/gx/GXRaster.h"
#include "platform/gx/GXRecorder.h"

namespace {

// Builds a render mode at compile time from the two values that differ between the modes below.
// The one height fills efbHeight, xfbHeight and viHeight, so the three agree; fields not assigned
// here stay zero from the empty initialiser.
constexpr GXRenderModeObj MakeMode(u32 tvFormat, u16 height) {
  GXRenderModeObj mode{};
  mode.viTvFormat = tvFormat;
  mode.fbWidth = 640;
  mode.efbHeight = height;
  mode.xfbHeight = height;
  mode.viXOrigin = 40;
  mode.viYOrigin = 0;
  mode.viWidth = 640;
  mode.viHeight = height;
  mode.xfbMode = VI_XFBMODE_DF;
  mode.fieldRendering = GX_FALSE;
  mode.antiAliasing = GX_FALSE;
  for (auto& sample : mode.samplePattern) sample[0] = sample[1] = 6;
  const u8 filter[7] = {8, 8, 10, 12, 10, 8, 8};
  // The seven entries mirror around the middle 12 and add up to 64 (8+8+10+12+10+8+8), so changing
  // one alone alters both the symmetry and the total.
  for (int i = 0; i < 7; ++i) mode.verticalFilter[i] = filter[i];
  return mode;
}

// What the CPU side remembers of the copy set-up: the line count of
// GXSetDispCopyYScale depends on the source height set before it.
u32 gDispSrcHeight = 480;

// The FIFO handle: the object is the FIFO memory's first byte.
GXFifoObj* gFifo = nullptr;

// Shared by the scissor and both copy-source commands. The copy calls take u16 arguments, which
// widen to u32 here without loss.
struct RectPayload {
  u32 left, top, width, height;
};

// Within this file only the Exec handlers go through this. The public calls run on the caller's
// side and keep their own gDispSrcHeight and gFifo, so they need not read state that the processor
// thread is changing.
GXGpuState& S() { return GXHostGpuState(); }

// ---- Processor-side handlers ---------------------------------------------

struct FlagPayload {
  // Holds an on/off flag, a cull mode or a draw sync token, depending on the handler the command
  // names; that handler converts it back. For the on/off handlers any non-zero value means on.
  u32 value;
};

void ExecColorUpdate(const FlagPayload& p) { S().raster.colorUpdate = p.value != 0; }
void ExecAlphaUpdate(const FlagPayload& p) { S().raster.alphaUpdate = p.value != 0; }
void ExecDither(const FlagPayload& p) { S().raster.dither = p.value != 0; }
void ExecZCompLoc(const FlagPayload& p) { S().raster.zCompareBeforeTex = p.value != 0; }
void ExecCullMode(const FlagPayload& p) { S().raster.cullMode = static_cast<GXCullMode>(p.value); }
void ExecDrawSync(const FlagPayload& p) { GXGpuNoteDrawSync(static_cast<u16>(p.value)); }
void ExecInvalidateTex(const FlagPayload&) { GXGpuInvalidateTextures(); }

void ExecScissor(const RectPayload& p) { S().raster.scissor = {p.left, p.top, p.width, p.height}; }
void ExecDispCopySrc(const RectPayload& p) { S().copy.dispSrc = {p.left, p.top, p.width, p.height}; }
void ExecTexCopySrc(const RectPayload& p) { S().copy.texSrc = {p.left, p.top, p.width, p.height}; }

struct PixelFmtPayload {
  GXPixelFmt pixel;
  GXZFmt16 depth;
};
// Drawing still pending belongs to the old pixel format, so it is finished before the frame buffer
// switches.
void ExecPixelFmt(const PixelFmtPayload& p) {
  GXHostFlushDrawing();
  S().efb.SetFormat(p.pixel);
}

// Serves two commands, each of which reads only its own fields: ExecDispCopyDst takes the size and
// ExecDispYScale the scale. Setting one therefore leaves the other as it was.
struct DispDstPayload {
  u32 width, height;
  f32 yScale;
};
void ExecDispCopyDst(const DispDstPayload& p) {
  S().copy.dispDstWidth = p.width;
  S().copy.dispDstHeight = p.height;
}
void ExecDispYScale(const DispDstPayload& p) { S().copy.dispYScale = p.yScale; }

struct CopyFilterPayload {
  u8 verticalFilterOn;
  u8 verticalFilter[7];
};
void ExecCopyFilter(const CopyFilterPayload& p) {
  S().copy.verticalFilterOn = p.verticalFilterOn != 0;
  std::memcpy(S().copy.verticalFilter, p.verticalFilter, 7);
}

struct FieldModePayload {
  u8 fieldMode, halfAspect;
};
void ExecFieldMode(const FieldModePayload& p) {
  S().copy.fieldMode = p.fieldMode != 0;
  S().copy.halfAspect = p.halfAspect != 0;
}

struct CopyClearPayload {
  GXColor color;
  u32 depth;
};
void ExecCopyClear(const CopyClearPayload& p) {
  S().copy.clearColor = p.color;
  // Keeps only the depth bits within GX_MAX_DEPTH, while the recorder has already noted the value
  // as the caller passed it.
  S().copy.clearDepth = p.depth & GX_MAX_DEPTH;
}

struct CopyPayload {
  u8* dest;
  u8 clear;
};
void ExecCopyDisp(const CopyPayload& p) {
  // A clearing copy into no destination only clears: the rasteriser clears
  // in order with what it draws, so nothing drawn is finished first.
  const GXCopyState& c = S().copy;
  // A zero width or height counts as no destination, just like a null pointer. Without the clear
  // flag this branch is not taken, whatever the destination.
  if (p.clear != 0 && (p.dest == nullptr || c.dispDstWidth == 0 || c.dispDstHeight == 0)) {
    GXRasterClear(c.dispSrc);
    // This path returns before GXExecCopyDisp, so the display copy has to be reported as done
    // here.
    GXGpuDisplayCopyDone();
    return;
  }
  GXHostFlushDrawing();
  GXExecCopyDisp(p.dest, p.clear != 0);
}
// Unlike the display copy, this has no clear-only shortcut: pending drawing is finished first in
// each case, so the copy sees the pixels of the commands before it.
void ExecCopyTex(const CopyPayload& p) {
  GXHostFlushDrawing();
  GXExecCopyTex(p.dest, p.clear != 0);
}

struct TexCopyDstPayload {
  u32 width, height;
  GXTexFmt format;
  u8 mipmap;
};
void ExecTexCopyDst(const TexCopyDstPayload& p) {
  S().copy.texDstWidth = p.width;
  S().copy.texDstHeight = p.height;
  S().copy.texFormat = p.format;
  S().copy.texMipmap = p.mipmap != 0;
}

struct PokePayload {
  u16 x, y;
  u32 argb;
};
// Flushes first so that drawing queued earlier cannot land on top of the poked pixel. The
// coordinates come straight from the caller, so a position outside the frame buffer is dropped
// before the write.
void ExecPoke(const PokePayload& p) {
  GXHostFlushDrawing();
  if (!GXEfb::Contains(p.x, p.y)) return;
  const u32 c = p.argb;
  // Reorders ARGB into RGBA: 0x80FF4020 gives red 0xFF, green 0x40, blue 0x20 and alpha 0x80. The
  // alpha needs no mask because the unsigned shift leaves only eight bits.
  S().efb.WriteColor(p.x, p.y, GXPackRGBA((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, c >> 24), true, true);
}

struct BlendPayload {
  GXBlendMode type;
  GXBlendFactor src, dst;
  GXLogicOp op;
};
void ExecBlend(const BlendPayload& p) {
  GXRasterState& r = S().raster;
  r.blendMode = p.type;
  r.blendSrc = p.src;
  r.blendDst = p.dst;
  r.logicOp = p.op;
}

struct AlphaComparePayload {
  GXCompare comp0;
  u8 ref0;
  GXAlphaOp op;
  GXCompare comp1;
  u8 ref1;
};
void ExecAlphaCompare(const AlphaComparePayload& p) {
  GXRasterState& r = S().raster;
  r.alphaComp0 = p.comp0;
  r.alphaRef0 = p.ref0;
  r.alphaOp = p.op;
  r.alphaComp1 = p.comp1;
  r.alphaRef1 = p.ref1;
}

struct ZModePayload {
  u8 compare;
  GXCompare func;
  u8 update;
};
void ExecZMode(const ZModePayload& p) {
  GXRasterState& r = S().raster;
  r.zCompare = p.compare != 0;
  r.zFunc = p.func;
  r.zUpdate = p.update != 0;
}

struct FogPayload {
  GXFogType type;
  f32 startZ, endZ, nearZ, farZ;
  GXColor color;
};
void ExecFog(const FogPayload& p) {
  GXRasterState& r = S().raster;
  r.fogType = p.type;
  r.fogStartZ = p.startZ;
  r.fogEndZ = p.endZ;
  r.fogNearZ = p.nearZ;
  r.fogFarZ = p.farZ;
  r.fogColor = p.color;
}

struct LineWidthPayload {
  u8 width;
  GXTexOffset offsets;
};
void ExecLineWidth(const LineWidthPayload& p) {
  S().raster.lineWidth = p.width;
  S().raster.lineTexOffsets = p.offsets;
}

}  // namespace

// The three modes differ only in TV format and height. They are ordinary writable globals, so a
// change made to one at run time is seen by everything that uses it afterwards.
GXRenderModeObj GXNtsc480IntDf = MakeMode(VI_NTSC, 480);
GXRenderModeObj GXPal528IntDf = MakeMode(VI_PAL, 528);
GXRenderModeObj GXMpal480IntDf = MakeMode(VI_MPAL, 480);

// ---- FIFO and start-up ----------------------------------------------------

GXFifoObj* GXInit(void* base, u32 size) {
  GXRecord("GXInit", base, size);
  // Back to the starting value, even when the call then fails, so a restart does not inherit the
  // source height of the previous run.
  gDispSrcHeight = 480;
  // A null or too small buffer shuts the processor down and clears the handle, so after a failed
  // call GXGetCPUFifo returns null and GXGetFifoPtrs matches no FIFO.
  if (base == nullptr || size < GX_FIFO_MINSIZE) {
    HostGXShutdown();
    gFifo = nullptr;
    return nullptr;
  }
  GXGpuStart(base, size);
  gFifo = static_cast<GXFifoObj*>(base);
  return gFifo;
}

// Only recorded: no command is queued and no state here changes. The performance counter calls
// below work the same way.
void GXSetMisc(u32 token, u32 value) { GXRecord("GXSetMisc", token, value); }

void GXFlush() {
  GXRecord("GXFlush");
  GXGpuCommit();
}

GXFifoObj* GXGetCPUFifo() { return gFifo; }

void GXGetFifoPtrs(GXFifoObj* fifo, void** readPtr, void** writePtr) {
  // The null test matters before GXInit or after a failed one, when gFifo is null too and a null
  // argument would otherwise match it. For a FIFO that is not current both results are null, and
  // either output pointer may be omitted.
  const bool current = fifo != nullptr && fifo == gFifo;
  if (readPtr != nullptr) *readPtr = current ? GXGpuReadPtr() : nullptr;
  if (writePtr != nullptr) *writePtr = current ? GXGpuWritePtr() : nullptr;
}

void GXWriteFifoU8(u8 value) { GXHostWriteSmall(&value, 1); }

// Splits the value by shifts so the high byte comes first whatever the host's byte order: 0x1234
// is written as 0x12, 0x34. These raw writes do not go through GXRecord.
void GXWriteFifoU16(u16 value) {
  const u8 b[2] = {static_cast<u8>(value >> 8), static_cast<u8>(value)};
  GXHostWriteSmall(b, 2);
}

void GXWriteFifoU32(u32 value) {
  const u8 b[4] = {static_cast<u8>(value >> 24), static_cast<u8>(value >> 16), static_cast<u8>(value >> 8),
                   static_cast<u8>(value)};
  GXHostWriteSmall(b, 4);
}

void GXWriteFifoF32(f32 value) {
  u32 bits;
  // Copies the bit pattern rather than converting the number, so 1.0f becomes 0x3F800000 and is
  // written as 3F 80 00 00.
  std::memcpy(&bits, &value, 4);
  GXWriteFifoU32(bits);
}

// ---- Performance counters -------------------------------------------------

void GXSetGPMetric(GXPerf0 perf0, GXPerf1 perf1) { GXRecord("GXSetGPMetric", perf0, perf1); }
void GXSetVCacheMetric(GXVCachePerf perf) { GXRecord("GXSetVCacheMetric", perf); }
void GXClearGPMetric() { GXRecord("GXClearGPMetric"); }

// ---- Synchronisation ------------------------------------------------------

GXBreakPtCallback GXSetBreakPtCallback(GXBreakPtCallback callback) {
  GXRecord("GXSetBreakPtCallback", reinterpret_cast<const void*>(callback));
  GXBreakPtCallback previous = nullptr;
  // Goes straight to the processor side instead of through a FIFO command, since the caller needs
  // the previous callback as the return value.
  GXGpuSetBreakPtCallback(callback, &previous);
  return previous;
}

void GXEnableBreakPt(void* breakPt) {
  GXRecord("GXEnableBreakPt", breakPt);
  GXGpuEnableBreakPt(breakPt);
}

void GXDisableBreakPt() {
  GXRecord("GXDisableBreakPt");
  GXGpuDisableBreakPt();
}

// The token travels as a command, so it is noted only when the processor thread reaches it.
// GXReadDrawSync asks directly and may still return an earlier token until then.
void GXSetDrawSync(u16 token) {
  GXRecord("GXSetDrawSync", token);
  GXHostPut<FlagPayload, ExecDrawSync>({token});
}

u16 GXReadDrawSync() { return GXGpuReadDrawSync(); }

// ---- Embedded frame buffer ------------------------------------------------

void GXSetPixelFmt(GXPixelFmt pixelFormat, GXZFmt16 depthFormat) {
  GXRecord("GXSetPixelFmt", pixelFormat, depthFormat);
  GXHostPut<PixelFmtPayload, ExecPixelFmt>({pixelFormat, depthFormat});
}

void GXSetColorUpdate(u8 enable) {
  GXRecord("GXSetColorUpdate", enable);
  GXHostPut<FlagPayload, ExecColorUpdate>({enable});
}

void GXSetAlphaUpdate(u8 enable) {
  GXRecord("GXSetAlphaUpdate", enable);
  GXHostPut<FlagPayload, ExecAlphaUpdate>({enable});
}

void GXSetScissor(u32 left, u32 top, u32 width, u32 height) {
  GXRecord("GXSetScissor", left, top, width, height);
  GXHostPut<RectPayload, ExecScissor>({left, top, width, height});
}

void GXPokeARGB(u16 x, u16 y, u32 color) {
  GXRecord("GXPokeARGB", x, y, color);
  GXHostPut<PokePayload, ExecPoke>({x, y, color});
}

// ---- Display copy ---------------------------------------------------------

void GXSetDispCopySrc(u16 left, u16 top, u16 width, u16 height) {
  GXRecord("GXSetDispCopySrc", left, top, width, height);
  // Remembered on the calling side as well, because GXSetDispCopyYScale must answer before the
  // queued command may have run.
  gDispSrcHeight = height;
  GXHostPut<RectPayload, ExecDispCopySrc>({left, top, width, height});
}

// Set the source with GXSetDispCopySrc first: the returned line count uses the last height given
// there, or 480 if none was set since GXInit. The zero sizes in the payload are not read by
// ExecDispYScale.
u32 GXSetDispCopyYScale(f32 scale) {
  GXRecord("GXSetDispCopyYScale", scale);
  GXHostPut<DispDstPayload, ExecDispYScale>({0, 0, scale});
  return GXDispCopyLines(gDispSrcHeight, scale);
}

void GXSetDispCopyDst(u16 width, u16 height) {
  GXRecord("GXSetDispCopyDst", width, height);
  GXHostPut<DispDstPayload, ExecDispCopyDst>({width, height, 0.0f});
}

void GXSetCopyFilter(u8 antiAliasing, const u8 samplePattern[12][2], u8 verticalFilterOn, const u8 verticalFilter[7]) {
  (void)samplePattern;  // multisampling is not emulated
  // Starts zeroed so that the recorder below can read all seven entries even when verticalFilter
  // is null; in that case the filter is also forced off. The entries are copied into the payload,
  // so the caller's array need not outlive the call.
  CopyFilterPayload p{};
  p.verticalFilterOn = verticalFilterOn && verticalFilter != nullptr;
  if (verticalFilter != nullptr) std::memcpy(p.verticalFilter, verticalFilter, 7);
  GXRecord("GXSetCopyFilter", antiAliasing, verticalFilterOn, p.verticalFilter[0], p.verticalFilter[1],
           p.verticalFilter[2], p.verticalFilter[3], p.verticalFilter[4], p.verticalFilter[5], p.verticalFilter[6]);
  GXHostPut<CopyFilterPayload, ExecCopyFilter>(p);
}

void GXSetFieldMode(u8 fieldMode, u8 halfAspectRatio) {
  GXRecord("GXSetFieldMode", fieldMode, halfAspectRatio);
  GXHostPut<FieldModePayload, ExecFieldMode>({fieldMode, halfAspectRatio});
}

void GXSetCopyClear(GXColor clearColor, u32 clearDepth) {
  GXRecord("GXSetCopyClear", clearColor, clearDepth);
  GXHostPut<CopyClearPayload, ExecCopyClear>({clearColor, clearDepth});
}

// The command carries the pointer, not the pixels. The copy happens when the processor thread gets
// there, so the destination must stay valid until then.
void GXCopyDisp(void* dest, u8 clear) {
  GXRecord("GXCopyDisp", dest, clear);
  GXHostPut<CopyPayload, ExecCopyDisp>({static_cast<u8*>(dest), clear});
}

// ---- Texture copy ---------------------------------------------------------

void GXSetTexCopySrc(u16 left, u16 top, u16 width, u16 height) {
  GXRecord("GXSetTexCopySrc", left, top, width, height);
  GXHostPut<RectPayload, ExecTexCopySrc>({left, top, width, height});
}

void GXSetTexCopyDst(u16 width, u16 height, GXTexFmt format, u8 mipmap) {
  GXRecord("GXSetTexCopyDst", width, height, format, mipmap);
  GXHostPut<TexCopyDstPayload, ExecTexCopyDst>({width, height, format, mipmap});
}

void GXCopyTex(void* dest, u8 clear) {
  GXRecord("GXCopyTex", dest, clear);
  GXHostPut<CopyPayload, ExecCopyTex>({static_cast<u8*>(dest), clear});
}

void GXInvalidateTexAll() {
  GXRecord("GXInvalidateTexAll");
  // The handler ignores its payload; the zero only fills the shared type.
  GXHostPut<FlagPayload, ExecInvalidateTex>({0});
}

// Adds up the tiles of each mipmap level. With 4x4 tiles of 32 bytes, a 16x16 texture with mipmap
// set and maxLod 3 takes 512 + 128 + 32 = 672 bytes. An unknown format gives 0.
u32 GXGetTexBufferSize(u16 width, u16 height, u32 format, u8 mipmap, u8 maxLod) {
  u32 tileW, tileH, tileBytes;
  if (!GXTexTileInfo(format, &tileW, &tileH, &tileBytes)) return 0;
  // Without mipmaps maxLod is ignored, and a maxLod of 0 still counts the base level.
  u32 levels = mipmap ? maxLod : 1;
  if (levels == 0) levels = 1;
  u32 w = width, h = height, total = 0;
  for (u32 level = 0; level < levels; ++level) {
    // Rounds up to whole tiles, so a width of 5 with 4-wide tiles takes 2 tiles across.
    total += ((w + tileW - 1) / tileW) * ((h + tileH - 1) / tileH) * tileBytes;
    // The chain ends at 1x1, so a maxLod larger than the texture can halve adds nothing more.
    if (w == 1 && h == 1) break;
    // Each side halves on its own and stops at 1, so an 8x2 texture goes on to 4x1, 2x1 and 1x1.
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  return total;
}

// ---- Raster state ---------------------------------------------------------

void GXSetCullMode(GXCullMode mode) {
  GXRecord("GXSetCullMode", mode);
  // The mode passes through the flag payload as a number, and ExecCullMode casts it back without
  // testing it against zero as the on/off handlers do.
  GXHostPut<FlagPayload, ExecCullMode>({mode});
}

void GXSetBlendMode(GXBlendMode type, GXBlendFactor srcFactor, GXBlendFactor dstFactor, GXLogicOp op) {
  GXRecord("GXSetBlendMode", type, srcFactor, dstFactor, op);
  GXHostPut<BlendPayload, ExecBlend>({type, srcFactor, dstFactor, op});
}

void GXSetAlphaCompare(GXCompare comp0, u8 ref0, GXAlphaOp op, GXCompare comp1, u8 ref1) {
  GXRecord("GXSetAlphaCompare", comp0, ref0, op, comp1, ref1);
  GXHostPut<AlphaComparePayload, ExecAlphaCompare>({comp0, ref0, op, comp1, ref1});
}

void GXSetZMode(u8 compareEnable, GXCompare func, u8 updateEnable) {
  GXRecord("GXSetZMode", compareEnable, func, updateEnable);
  GXHostPut<ZModePayload, ExecZMode>({compareEnable, func, updateEnable});
}

void GXSetZCompLoc(u8 beforeTexturing) {
  GXRecord("GXSetZCompLoc", beforeTexturing);
  GXHostPut<FlagPayload, ExecZCompLoc>({beforeTexturing});
}

void GXSetDither(u8 enable) {
  GXRecord("GXSetDither", enable);
  GXHostPut<FlagPayload, ExecDither>({enable});
}

void GXSetFog(GXFogType type, f32 startZ, f32 endZ, f32 nearZ, f32 farZ, GXColor color) {
  GXRecord("GXSetFog", type, startZ, endZ, nearZ, farZ, color);
  GXHostPut<FogPayload, ExecFog>({type, startZ, endZ, nearZ, farZ, color});
}

void GXSetLineWidth(u8 width, GXTexOffset texOffsets) {
  GXRecord("GXSetLineWidth", width, texOffsets);
  GXHostPut<LineWidthPayload, ExecLineWidth>({width, texOffsets});
}
