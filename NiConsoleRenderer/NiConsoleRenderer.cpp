/*
 * Runs the graphics processor on its FIFO, two external frame buffers and the render-state units,
 * and passes finished frames through a small queue to the screen. PresentFrame queues a FIFO
 * position with a buffer and then writes the copy command behind that position; a breakpoint stops
 * the processor there until the breakpoint and retrace callbacks find that the copy will not hit
 * the picture on display. Queue and deferral state is static, as the callbacks get no renderer
 * object. Memory the processor may still read is parked and released by frame counts. Create has
 * to succeed first, because many calls use the state units unchecked.
 */
#include "NiConsoleRenderer/NiConsoleRenderer.h"

#include <cstring>

#include "NiConsoleRenderer/NiConsoleBlendState.h"
#include "NiConsoleRenderer/NiConsoleConversions.h"
#include "NiConsoleRenderer/NiConsoleCullState.h"
#include "NiConsoleRenderer/NiConsoleDitherState.h"
#include "NiConsoleRenderer/NiConsoleFogState.h"
#include "NiConsoleRenderer/NiConsoleGeometryRendererData.h"
#include "NiConsoleRenderer/NiConsoleLightState.h"
#include "NiConsoleRenderer/NiConsoleTextureData.h"
#include "NiConsoleRenderer/NiConsoleTexturePipeline.h"
#include "NiConsoleRenderer/NiConsoleZBufferState.h"
#include "NiMain/NiGeometryData.h"
#include "NiMain/NiLight.h"
#include "NiMain/NiRenderedTexture.h"
#include "NiMain/NiSourceTexture.h"
#include "platform/gx/GXGeometry.h"
#include "platform/gx/GXHost.h"
#include "platform/gx/GXTransform.h"
#include "platform/gx/gx.h"
#include "platform/mtx/mtx.h"
#include "platform/vi/vi.h"

NiImplementRTTI(NiConsoleRenderer, NiRenderer);

NiConsoleRenderer::QueueEntry NiConsoleRenderer::ms_akRenderQueue[kQueueSize] = {};
// The head is the newest entry and the tail the oldest. Equal indices mean one queued frame, so an
// empty queue needs the separate mark kQueueEmpty in the head.
u16 NiConsoleRenderer::ms_usQueueHead = kQueueEmpty;
u16 NiConsoleRenderer::ms_usQueueTail = 0;
u32 NiConsoleRenderer::ms_uiBreakpointArmed = 0;
// Handshake between the callbacks: OnBreakpoint sets the first flag when it holds a frame,
// OnPreRetrace sets the second when it changes buffers, and OnPostRetrace acts when both are set.
u32 NiConsoleRenderer::ms_uiFrameWaiting = 0;
u32 NiConsoleRenderer::ms_uiBufferSwitched = 0;
// The token starts at 1 and the last one seen at 0, so the first frame presented already counts as
// new at the retrace.
u16 NiConsoleRenderer::ms_usDrawSyncToken = 1;
u16 NiConsoleRenderer::ms_usLastTokenSeen = 0;
u32 NiConsoleRenderer::ms_uiFrameCounter = 0;
void* NiConsoleRenderer::ms_pvFifo = nullptr;
void* NiConsoleRenderer::ms_apvFrameBuffers[2] = {nullptr, nullptr};
u32 NiConsoleRenderer::ms_uiFrameBufferSize = 0;
void* NiConsoleRenderer::ms_pvBackBuffer = nullptr;
void* NiConsoleRenderer::ms_pvDisplayedBuffer = nullptr;
OSThreadQueue NiConsoleRenderer::ms_kThreadQueue;
NiTArray<NiConsoleGeometryRendererData*>* NiConsoleRenderer::ms_pkDeferredGeometry = nullptr;
char NiConsoleRenderer::ms_acErrorText[kErrorTextSize] = "";
NiConsoleRenderer* NiConsoleRenderer::ms_pkLive = nullptr;
// Submitted minus retired equals the number of queued frames. The submitted count also serves as
// the stamp for parked textures and images: it is the zero-based number of the frame being built.
u32 NiConsoleRenderer::ms_uiFramesSubmitted = 0;
u32 NiConsoleRenderer::ms_uiFramesRetired = 0;
// Both lists may hold null entries, which later additions fill first, so code that walks them has
// to skip nulls.
NiTArray<NiConsoleSourceTextureData*>* NiConsoleRenderer::ms_pkDeferredTextures = nullptr;
NiTArray<NiConsoleRenderer::RetiringImage*>* NiConsoleRenderer::ms_pkRetiringImages = nullptr;
u32 NiConsoleRenderer::ms_auiPerfCounters[2] = {0, 0};

namespace {
constexpr const char* kDriverDescription = "GX API on the console";
constexpr u32 kPerfCounter0 = 11;
constexpr u32 kPerfCounter1 = 21;
constexpr u32 kClearColorFlag = 1;
constexpr u32 kClearDepthFlag = 4;
constexpr u32 kWarmUpFrames = 3;
}  // namespace

// ---- Creation and set-up ----------------------------------------------------

NiConsoleRenderer::NiConsoleRenderer() {
  // A failed allocation leaves a null pointer here, which Create treats as failure of the whole
  // renderer.
  m_pcDriverDescription = static_cast<char*>(MAVOAlloc(kDriverDescriptionSize, __LINE__, __FILE__));
  if (m_pcDriverDescription != nullptr) std::strcpy(m_pcDriverDescription, kDriverDescription);
  ms_usDrawSyncToken = 1;
  ms_uiFrameCounter = 0;
  ms_uiBreakpointArmed = 0;
  ms_uiFrameWaiting = 0;
  ms_uiBufferSwitched = 0;
  ms_usLastTokenSeen = 0;
  ms_auiPerfCounters[0] = kPerfCounter0;
  ms_auiPerfCounters[1] = kPerfCounter1;
}

// Returns a fully initialised renderer, or null with the reason in the error text.
NiConsoleRenderer* NiConsoleRenderer::Create(u32 uiWidth, u32 uiHeight, GXRenderModeObj* pkRenderMode) {
  NiConsoleRenderer* pkRenderer = MAVO_NEW NiConsoleRenderer;
  if (pkRenderer == nullptr || pkRenderer->m_pcDriverDescription == nullptr) {
    delete pkRenderer;
    SetErrorText("Renderer allocation failed.");
    return nullptr;
  }
  pkRenderer->m_pkRenderMode = pkRenderMode;
  // A render mode from the caller overrides the requested size.
  pkRenderer->m_uiWidth = pkRenderMode != nullptr ? pkRenderMode->fbWidth : uiWidth;
  pkRenderer->m_uiHeight = pkRenderMode != nullptr ? pkRenderMode->efbHeight : uiHeight;
  if (!pkRenderer->Initialise()) {
    // A half-made renderer must not stay in the renderer list, where
    // texture precaches would reach it.
    delete pkRenderer;
    return nullptr;
  }
  SetErrorText("");
  // Set only after success, so the destructor of a half-made renderer leaves the shared texture
  // lists alone.
  ms_pkLive = pkRenderer;
  return pkRenderer;
}

// strncpy writes no terminator when the text fills the limit, so the last byte is set by hand and
// longer text is cut.
void NiConsoleRenderer::SetErrorText(const char* pcText) {
  std::strncpy(ms_acErrorText, pcText, kErrorTextSize - 1);
  ms_acErrorText[kErrorTextSize - 1] = '\0';
}

// Brings up the units, GX, video and the frame queue in that order. On failure it returns false
// with the error text set and frees nothing itself: the destructor reads m_bOwnsBuffers,
// m_bStartedGraphics and m_bRegisteredCallbacks to see how far this got.
bool NiConsoleRenderer::Initialise() {
  // 1. The render-state units.
  m_pkBlendState = MAVO_NEW NiConsoleBlendState;
  m_pkDitherState = MAVO_NEW NiConsoleDitherState;
  m_pkFogState = MAVO_NEW NiConsoleFogState;
  m_pkLightState = MAVO_NEW NiConsoleLightState;
  m_pkCullState = MAVO_NEW NiConsoleCullState;
  // The pipeline is given the blend unit, so that one has to be created first.
  m_pkTexturePipeline = MAVO_NEW NiConsoleTexturePipeline(m_pkBlendState);
  m_pkZBufferState = MAVO_NEW NiConsoleZBufferState(1);
  if (m_pkBlendState == nullptr || m_pkDitherState == nullptr || m_pkFogState == nullptr || m_pkLightState == nullptr ||
      !m_pkLightState->IsValid() || m_pkCullState == nullptr || m_pkTexturePipeline == nullptr ||
      !m_pkTexturePipeline->IsValid() || m_pkZBufferState == nullptr) {
    SetErrorText("State manager allocation failed.");
    return false;
  }

  // 2. The render mode of the TV format.
  if (m_pkRenderMode == nullptr) {
    switch (VIGetTvFormat()) {
      case VI_NTSC:
        m_pkRenderMode = &GXNtsc480IntDf;
        break;
      case VI_PAL:
        m_pkRenderMode = &GXPal528IntDf;
        break;
      case VI_MPAL:
        m_pkRenderMode = &GXMpal480IntDf;
        break;
      default:
        SetErrorText("Invalid VI mode detected.");
        return false;
    }
  }
  GXRenderModeObj* pkMode = m_pkRenderMode;

  // 3. The graphics processor on its FIFO.
  ms_pvFifo = MAVOAlloc(kFifoSize, __LINE__, __FILE__);
  if (ms_pvFifo == nullptr) {
    SetErrorText("FIFO allocation failed.");
    return false;
  }
  // Set as soon as the FIFO exists, so a failure in a later step still frees it. The private copy
  // of the pointer is needed because another renderer may replace the shared one.
  m_bOwnsBuffers = true;
  m_pvOwnFifo = ms_pvFifo;
  // Drops cached lines of this memory, which could otherwise be written back over commands in the
  // FIFO.
  DCInvalidateRange(ms_pvFifo, kFifoSize);
  GXInit(ms_pvFifo, kFifoSize);
  m_bStartedGraphics = true;
  GXSetMisc(GX_MT_XF_FLUSH, 0);

  // 4. Video.
  VIInit();
  VIConfigure(pkMode);
  VIFlush();

  // 5. Copies out of the embedded frame buffer.
  GXSetColorUpdate(GX_ENABLE);
  GXSetAlphaUpdate(GX_DISABLE);
  GXSetScissor(0, 0, pkMode->fbWidth, pkMode->efbHeight);
  GXSetDispCopySrc(0, 0, pkMode->fbWidth, pkMode->efbHeight);
  // The copy stretches the picture vertically and GX answers with the resulting line count: 528
  // lines from 264 means a factor of 2. The copy destination and the buffer size below both have
  // to use this count.
  m_uiXfbLines = GXSetDispCopyYScale(f32(pkMode->xfbHeight) / f32(pkMode->efbHeight));
  GXSetDispCopyDst(pkMode->fbWidth, u16(m_uiXfbLines));
  GXSetCopyFilter(pkMode->antiAliasing, pkMode->samplePattern, GX_TRUE, pkMode->verticalFilter);

  // 6. Pixel format, fields, culling, lines.
  GXSetPixelFmt(pkMode->antiAliasing ? GX_PF_RGB565_Z16 : GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  GXSetFieldMode(pkMode->fieldRendering, pkMode->xfbHeight < pkMode->viHeight ? GX_TRUE : GX_FALSE);
  GXSetCullMode(GX_CULL_FRONT);
  GXSetLineWidth(6, GX_TO_ZERO);

  // 7. The two vertex formats the draw path relies on.
  SetVertexFormats();

  // 8. The external frame buffers (Y'CbCr 4:2:2, two bytes a pixel).
  ms_uiFrameBufferSize = ((u32(pkMode->fbWidth) + 15) & ~15u) * m_uiXfbLines * 2;
  ms_apvFrameBuffers[0] = MAVOAlloc(ms_uiFrameBufferSize, __LINE__, __FILE__);
  ms_apvFrameBuffers[1] = MAVOAlloc(ms_uiFrameBufferSize, __LINE__, __FILE__);
  // Stored before the null check, so that the destructor frees one buffer when the other could not
  // be allocated.
  m_apvOwnFrameBuffers[0] = ms_apvFrameBuffers[0];
  m_apvOwnFrameBuffers[1] = ms_apvFrameBuffers[1];
  if (ms_apvFrameBuffers[0] == nullptr || ms_apvFrameBuffers[1] == nullptr) {
    SetErrorText("FB allocation failed.");
    return false;
  }
  DCFlushRange(ms_apvFrameBuffers[0], ms_uiFrameBufferSize);
  DCFlushRange(ms_apvFrameBuffers[1], ms_uiFrameBufferSize);
  // The first frame goes to buffer 1 while buffer 0 is on display. PresentFrame and OnPreRetrace
  // each flip their own pointer, so the two have to start out different.
  ms_pvBackBuffer = ms_apvFrameBuffers[1];
  ms_pvDisplayedBuffer = ms_apvFrameBuffers[0];
  GXFlush();

  // 9. Both buffers black.
  ClearFrameBuffer(0, 0, 0, ms_uiFrameBufferSize, ms_apvFrameBuffers[0]);
  ClearFrameBuffer(0, 0, 0, ms_uiFrameBufferSize, ms_apvFrameBuffers[1]);
  GXFlush();
  VIFlush();
  VIWaitForRetrace();

  // 10. The frame queue's callbacks.
  OSInitThreadQueue(&ms_kThreadQueue);
  VISetPreRetraceCallback(&OnPreRetrace);
  VISetPostRetraceCallback(&OnPostRetrace);
  GXSetBreakPtCallback(&OnBreakpoint);
  m_bRegisteredCallbacks = true;

  // 11. Warm-up frames while video is still black; then video starts.
  const NiColor kBlack;
  SetBackgroundColor(kBlack);
  for (u32 i = 0; i < kWarmUpFrames; ++i) {
    GXSetCopyClear(GXColor{0, 0, 0, 0}, 0xFFFFFF);
    VIFlush();
    GXFlush();
    VIWaitForRetrace();
    // The first pass only waits for a retrace. The other two each present a black frame, one into
    // each buffer, and run the queue and callbacks once before the picture is switched on.
    if (i == 0) continue;
    SetBackgroundColor(kBlack);
    PresentFrame();
  }
  VISetBlack(GX_FALSE);

  // 12. Performance counters (nothing reads them).
  GXSetGPMetric(ms_auiPerfCounters[0], ms_auiPerfCounters[1]);
  GXSetVCacheMetric(15);
  GXClearGPMetric();
  GXSetGPMetric(35, 22);
  GXWriteFifoU8(GX_CMD_LOAD_BP);
  GXWriteFifoU32(0x2402C004);
  GXWriteFifoU8(GX_CMD_LOAD_BP);
  GXWriteFifoU32(0x23000020);
  GXWriteFifoU8(GX_CMD_LOAD_XF);
  GXWriteFifoU16(0);
  GXWriteFifoU16(0x1006);
  GXWriteFifoU32(0x00084400);
  return true;
}

// The formats differ only in normals: format 0 has a plain normal, format 1 a normal, binormal and
// tangent for bump mapping. The zero fraction bits have no meaning for float components.
void NiConsoleRenderer::SetVertexFormats() {
  for (u32 uiFormat = GX_VTXFMT0; uiFormat <= GX_VTXFMT1; ++uiFormat) {
    const GXVtxFmt eFormat = GXVtxFmt(uiFormat);
    GXSetVtxAttrFmt(eFormat, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    if (eFormat == GX_VTXFMT0) {
      GXSetVtxAttrFmt(eFormat, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
    } else {
      GXSetVtxAttrFmt(eFormat, GX_VA_NBT, GX_NRM_NBT, GX_F32, 0);
    }
    GXSetVtxAttrFmt(eFormat, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    for (u32 uiSet = 0; uiSet < 8; ++uiSet) {
      GXSetVtxAttrFmt(eFormat, GXAttr(GX_VA_TEX0 + uiSet), GX_TEX_ST, GX_F32, 0);
    }
  }
}

// Takes things down in the reverse of their dependence: drain the queue, remove the callbacks,
// wait for the processor, and only then free what it or video could have been reading.
NiConsoleRenderer::~NiConsoleRenderer() {
  if (m_bRegisteredCallbacks) {
    // Queued frames still copy into the frame buffers and read the FIFO:
    // let them all retire first. A processor already stopped (at exit, the
    // renderer may outlive it) reads nothing more and retires nothing.
    const BOOL bLevel = OSDisableInterrupts();
    while (CountQueuedLocked() != 0 && HostGXRunning()) OSSleepThread(&ms_kThreadQueue);
    // Done with interrupts still off, so no breakpoint can fire between the last retire and the
    // disarming.
    GXDisableBreakPt();
    ms_uiBreakpointArmed = 0;
    OSRestoreInterrupts(bLevel);
    // Video must not show a buffer that is about to be freed.
    VISetBlack(GX_TRUE);
    VIFlush();
    VIWaitForRetrace();
    VISetPreRetraceCallback(nullptr);
    VISetPostRetraceCallback(nullptr);
    GXSetBreakPtCallback(nullptr);
  }
  if (m_bStartedGraphics) {
    // The processor may still be running the last frame's copy and any
    // commands written after it; the FIFO and buffers go only once it has
    // finished them.
    HostGXWaitIdle();
  }

  // The processor is idle by now, so the age of the records no longer matters and they are freed
  // at once.
  SweepDeferredGeometryData(true);
  MAVODelete(ms_pkDeferredGeometry);
  ms_pkDeferredGeometry = nullptr;
  // The texture lists belong to the live renderer. One that failed in Initialise, or was replaced
  // by a newer one, must not empty them.
  if (ms_pkLive == this) {
    // The queue has drained: every waiting image can go, and parked data
    // keeps its old image (it is no longer this renderer's to rebuild).
    FreeRetiredImages(true);
    MAVODelete(ms_pkRetiringImages);
    ms_pkRetiringImages = nullptr;
    if (ms_pkDeferredTextures != nullptr) {
      for (u32 i = 0; i < ms_pkDeferredTextures->GetSize(); ++i) {
        NiConsoleSourceTextureData* pkData = ms_pkDeferredTextures->GetAt(i);
        // Clears the flag as well as the list; data still marked as parked would later only renew
        // its stamp in ParkTextureData and would not be listed again.
        if (pkData != nullptr) pkData->SetParked(false, 0);
      }
    }
    MAVODelete(ms_pkDeferredTextures);
    ms_pkDeferredTextures = nullptr;
    ms_pkLive = nullptr;
  }

  MAVODelete(m_pkBlendState);
  MAVODelete(m_pkDitherState);
  MAVODelete(m_pkFogState);
  MAVODelete(m_pkLightState);
  MAVODelete(m_pkCullState);
  MAVODelete(m_pkTexturePipeline);
  MAVODelete(m_pkZBufferState);
  MAVOFree(m_pcDriverDescription);

  // The FIFO and frame buffers are this renderer's once it got as far as
  // allocating the FIFO. A renderer made while this one still lived (a
  // camera kept this one past a display-mode change) has put its own in the
  // shared pointers: those stay, with the processor on the new FIFO.
  if (m_bOwnsBuffers) {
    // Compared before the memory is freed. The shared pointers are cleared below only if they
    // still refer to this renderer's buffers.
    const bool bStillShared = ms_pvFifo == m_pvOwnFifo;
    MAVOFree(m_pvOwnFifo);
    MAVOFree(m_apvOwnFrameBuffers[0]);
    MAVOFree(m_apvOwnFrameBuffers[1]);
    m_pvOwnFifo = m_apvOwnFrameBuffers[0] = m_apvOwnFrameBuffers[1] = nullptr;
    if (bStillShared) {
      ms_pvFifo = nullptr;
      ms_apvFrameBuffers[0] = ms_apvFrameBuffers[1] = nullptr;
      ms_pvBackBuffer = ms_pvDisplayedBuffer = nullptr;
    }
  }
}

// ---- Constant answers -------------------------------------------------------

u32 NiConsoleRenderer::GetMemoryLimit() const {
  // The class constant answers while the pipeline does not exist yet.
  return m_pkTexturePipeline != nullptr ? m_pkTexturePipeline->GetCapabilities()
                                        : NiConsoleTexturePipeline::kCapabilities;
}

u32 NiConsoleRenderer::GetBitDepth() const {
  return m_pkRenderMode != nullptr && m_pkRenderMode->antiAliasing ? 16 : 24;
}

// The scale setting is the fog unit's far scale, so both accessors need a renderer whose
// Initialise succeeded.
float NiConsoleRenderer::GetScaleSetting() const { return m_pkFogState->GetFarScale(); }

void NiConsoleRenderer::SetScaleSetting(float fScale) { m_pkFogState->SetFarScale(fScale); }

// ---- The frame queue --------------------------------------------------------

u32 NiConsoleRenderer::CountQueuedLocked() {
  // Callers hold interrupts off, since the callbacks move the indices. In a ring of five, tail 3
  // and head 1 mean entries 3, 4, 0 and 1: 1 + 5 + 1 - 3 = 4.
  if (ms_usQueueHead == kQueueEmpty) return 0;
  if (ms_usQueueHead >= ms_usQueueTail) return u32(ms_usQueueHead - ms_usQueueTail) + 1;
  return u32(ms_usQueueHead) + kQueueSize + 1 - ms_usQueueTail;
}

u32 NiConsoleRenderer::GetQueuedFrameCount() {
  const BOOL bLevel = OSDisableInterrupts();
  const u32 uiCount = CountQueuedLocked();
  OSRestoreInterrupts(bLevel);
  return uiCount;
}

// The clear that goes with a copy resets depth only while depth writes are enabled, so they are
// switched on if the last draw left them off. The unit's cache is updated too; otherwise it would
// go on believing that writes are disabled.
void NiConsoleRenderer::ApplyDepthWriteGuard() {
  if (m_pkZBufferState->GetWrite() != 0) return;
  GXSetZMode(u8(m_pkZBufferState->GetTest()), GXCompare(m_pkZBufferState->GetFunction()), GX_ENABLE);
  m_pkZBufferState->SetWriteCache(1);
}

// Ends the frame: queues it, then writes the copy to the render target or to the back buffer. The
// entry is taken before the copy commands are written, so the breakpoint lies between the frame's
// drawing and its copy.
void NiConsoleRenderer::PresentFrame() {
  // Pushes buffered commands into the FIFO, so that the write pointer read next lies behind the
  // whole frame.
  GXFlush();
  void* pvRead = nullptr;
  void* pvWrite = nullptr;
  GXGetFifoPtrs(GXGetCPUFifo(), &pvRead, &pvWrite);
  const QueueEntry kEntry = {pvWrite, ms_pvBackBuffer};

  // The push and the arming of the breakpoint in one section: the
  // callbacks see both or neither.
  const BOOL bLevel = OSDisableInterrupts();
  if (ms_usQueueHead == kQueueEmpty) {
    ms_usQueueHead = 0;
    ms_usQueueTail = 0;
  } else {
    // At most four frames are queued (the ring's fifth entry stays free).
    // Checked before the head moves, so the queued frames stay intact.
    if (CountQueuedLocked() >= kMaxQueuedFrames) {
      OSPanic(kQueueSourceFile, kOverflowLine, "NiConsoleRenderer RenderQueue Overflow");
    }
    ms_usQueueHead = u16((ms_usQueueHead + 1) % kQueueSize);
  }
  ms_akRenderQueue[ms_usQueueHead] = kEntry;
  ++ms_uiFramesSubmitted;
  // One breakpoint exists, and it belongs to the oldest queued frame. If it is already armed,
  // PopRenderQueue moves it on to this entry when its turn comes.
  if (ms_uiBreakpointArmed == 0) {
    ms_uiBreakpointArmed = 1;
    GXEnableBreakPt(pvWrite);
  }
  OSRestoreInterrupts(bLevel);

  if (m_pkRenderTarget != nullptr) {
    // Into the target texture's RGBA8 tiles; the frame counter and buffers
    // stay.
    GXInvalidateTexAll();
    // A target frame passes through the queue like a display frame, but is copied at the texture's
    // own size.
    const u16 usWidth = u16(m_pkRenderTarget->GetWidth());
    const u16 usHeight = u16(m_pkRenderTarget->GetHeight());
    GXSetTexCopySrc(0, 0, usWidth, usHeight);
    GXSetTexCopyDst(usWidth, usHeight, GX_TF_RGBA8, GX_FALSE);
    ApplyDepthWriteGuard();
    GXCopyTex(m_pkRenderTarget->GetTexels(), GX_TRUE);
    GXFlush();
    return;
  }

  // The token alternates between 1 and 0, so OnPreRetrace can tell a new frame from its low bit.
  // Two new frames between retraces would look like none, but the second would target the buffer
  // on display and is held at the breakpoint.
  GXSetDrawSync(ms_usDrawSyncToken);
  ApplyDepthWriteGuard();
  GXCopyDisp(ms_pvBackBuffer, GX_TRUE);
  GXFlush();
  // Runs before the counter moves. A record last drawn in frame 5 survives the calls at 5 and 6
  // and is freed while frame 7 is presented, when 7 - 5 reaches 2.
  SweepDeferredGeometryData(false);
  ms_usDrawSyncToken ^= 1;
  ms_pvBackBuffer = ms_pvBackBuffer == ms_apvFrameBuffers[0] ? ms_apvFrameBuffers[1] : ms_apvFrameBuffers[0];
  ++ms_uiFrameCounter;
}

// Called when the processor reaches the tail entry's FIFO position, with the frame drawn but not
// yet copied. It either lets the copy go ahead by popping the entry or leaves the processor
// stopped for OnPostRetrace to release.
void NiConsoleRenderer::OnBreakpoint() {
  // Texture images waiting to be rebuilt are rebuilt on the main thread.
  if (ms_usQueueHead == kQueueEmpty) OSPanic(kQueueSourceFile, kEmptyLine, "NiConsoleRenderer RenderQueue Empty");
  if (ms_akRenderQueue[ms_usQueueTail].m_pvFrameBuffer == ms_pvDisplayedBuffer) {
    // Its copy would land on screen: hold the processor until the display
    // has switched away from that buffer.
    ms_uiFrameWaiting = 1;
    return;
  }
  PopRenderQueue();
}

// Retires the oldest frame and lets the processor run on, either to the next queued position or
// freely. Both callers are callbacks, so it does no interrupt locking itself.
void NiConsoleRenderer::PopRenderQueue() {
  if (ms_usQueueHead == kQueueEmpty) {
    OSPanic(kQueueSourceFile, kUnderflowLine, "NiConsoleRenderer RenderQueue Underflow");
  }
  // Equal indices mean this was the last entry. Advancing the tail instead would pass the head and
  // make the ring look full.
  if (ms_usQueueTail == ms_usQueueHead) {
    ms_usQueueHead = kQueueEmpty;
  } else {
    ms_usQueueTail = u16((ms_usQueueTail + 1) % kQueueSize);
  }
  ++ms_uiFramesRetired;
  // Wakes WaitForQueuedFrames or the destructor, which sleep until a frame retires.
  OSWakeupThread(&ms_kThreadQueue);
  if (ms_usQueueHead == kQueueEmpty) {
    GXDisableBreakPt();
    ms_uiBreakpointArmed = 0;
  } else {
    // Moving the breakpoint to the next entry is also what releases the processor from the current
    // one.
    GXEnableBreakPt(ms_akRenderQueue[ms_usQueueTail].m_pvFifoWritePtr);
  }
}

// Changes the displayed buffer at most once per retrace, and only if the low bit of the draw-sync
// token has changed since the last change.
void NiConsoleRenderer::OnPreRetrace(u32) {
  const u16 usToken = GXReadDrawSync();
  if ((usToken & 1) == (ms_usLastTokenSeen & 1)) return;
  // A new frame has been copied: show it.
  ms_usLastTokenSeen = usToken;
  ms_pvDisplayedBuffer = ms_pvDisplayedBuffer == ms_apvFrameBuffers[0] ? ms_apvFrameBuffers[1] : ms_apvFrameBuffers[0];
  VISetNextFrameBuffer(ms_pvDisplayedBuffer);
  VIFlush();
  ms_uiBufferSwitched = 1;
}

// Releases the frame that OnBreakpoint held. This waits for the post-retrace callback because the
// buffer set before the retrace takes effect with it, and the held copy writes to the buffer just
// left.
void NiConsoleRenderer::OnPostRetrace(u32) {
  if (ms_uiFrameWaiting == 0 || ms_uiBufferSwitched == 0) return;
  PopRenderQueue();
  ms_uiFrameWaiting = 0;
  ms_uiBufferSwitched = 0;
}

// Sleeps at most once, until one frame retires, so other frames may still be queued on return.
// This paces the main thread against the display without draining the queue, unlike the loop in
// the destructor.
void NiConsoleRenderer::WaitForQueuedFrames() {
  // The count and the sleep in one section: the retire that wakes us cannot
  // slip in between.
  const BOOL bLevel = OSDisableInterrupts();
  if (CountQueuedLocked() != 0) OSSleepThread(&ms_kThreadQueue);
  OSRestoreInterrupts(bLevel);
  // Before the next frame draws: images no queued frame reads any more are
  // rebuilt or freed here, on the main thread.
  FlushDeferredRebuilds();
}

// Fills the buffer with one colour, converted to video-range Y'CbCr. Four bytes hold two pixels
// that share Cb and Cr: black becomes 16, 128, 16, 128. Bytes beyond the last multiple of four
// stay untouched.
void NiConsoleRenderer::ClearFrameBuffer(u8 ucRed, u8 ucGreen, u8 ucBlue, u32 uiBytes, void* pvBuffer) {
  const double dR = ucRed, dG = ucGreen, dB = ucBlue;
  const u32 uiY = u32(16.0 + 0.257 * dR + 0.504 * dG + 0.098 * dB);
  const u32 uiCb = u32(128.0 - 0.148 * dR - 0.291 * dG + 0.439 * dB);
  const u32 uiCr = u32(128.0 + 0.439 * dR - 0.368 * dG - 0.071 * dB);
  const u8 aucPair[4] = {u8(uiY), u8(uiCb), u8(uiY), u8(uiCr)};
  u8* pucBytes = static_cast<u8*>(pvBuffer);
  for (u32 i = 0; i + 4 <= uiBytes; i += 4) std::memcpy(pucBytes + i, aucPair, 4);
  // Video reads main memory, not the processor cache, so the colour has to be written out.
  DCFlushRange(pvBuffer, uiBytes);
}

// ---- Clears -----------------------------------------------------------------

void NiConsoleRenderer::ClearBuffers(const NiRect* pkViewport, u32 uiFlags) {
  // Does nothing until a background colour has been set.
  if (m_uiBackgroundSet == 0) return;
  const u16 usFbWidth = m_pkRenderMode->fbWidth;
  const u16 usEfbHeight = m_pkRenderMode->efbHeight;

  const bool bColorOff = (uiFlags & kClearColorFlag) == 0;
  if (bColorOff) GXSetColorUpdate(GX_DISABLE);
  if ((uiFlags & kClearDepthFlag) == 0) {
    // Depth writes go off so that the clear spares the depth buffer. The cache records this, and
    // ApplyDepthWriteGuard uses it to switch writes on again before the frame's copy.
    GXSetZMode(u8(m_pkZBufferState->GetTest()), GXCompare(m_pkZBufferState->GetFunction()), GX_DISABLE);
    m_pkZBufferState->SetWriteCache(0);
  } else {
    ApplyDepthWriteGuard();
  }

  // The clearing copies go to a destination of zero size.
  if (m_pkRenderTarget != nullptr) {
    GXSetDispCopySrc(0, 0, u16(m_pkRenderTarget->GetWidth()), u16(m_pkRenderTarget->GetHeight()));
    GXSetDispCopyDst(0, 0);
    GXCopyDisp(m_aucClearingCopyArea, GX_TRUE);
    // PresentFrame relies on the display copy settings and does not set them itself, so both have
    // to be put back after the clear.
    GXSetDispCopyDst(usFbWidth, u16(m_uiXfbLines));
    GXSetDispCopySrc(0, 0, usFbWidth, usEfbHeight);
  } else {
    if (pkViewport != nullptr) {
      const f32 fWidth = f32(GetScreenWidth());
      const f32 fHeight = f32(GetScreenHeight());
      u16 usX = NiConsoleTruncate<u16>(pkViewport->m_left * fWidth);
      // Viewports measure upwards from the bottom while the frame buffer counts lines from the
      // top. On a 640 by 480 screen, left 0.5, right 1, top 1 and bottom 0.5 give x 320, y 0,
      // width 320 and height 240.
      u16 usY = NiConsoleTruncate<u16>((1.0f - pkViewport->m_top) * fHeight);
      u16 usW = NiConsoleTruncate<u16>((pkViewport->m_right - pkViewport->m_left) * fWidth);
      u16 usH = NiConsoleTruncate<u16>((pkViewport->m_top - pkViewport->m_bottom) * fHeight);
      // Copy rectangles are aligned to two pixels.
      usX &= ~1u;
      usY &= ~1u;
      // Positions round down and sizes round up: x 321 becomes 320 and width 319 becomes 320.
      if ((usW & 1) != 0) ++usW;
      if ((usH & 1) != 0) ++usH;
      GXSetDispCopySrc(usX, usY, usW, usH);
    }
    GXSetDispCopyDst(0, 0);
    GXCopyDisp(m_aucClearingCopyArea, GX_TRUE);
    GXSetDispCopyDst(usFbWidth, u16(m_uiXfbLines));
    // The source was narrowed only for a viewport; without one it still covers the whole frame.
    if (pkViewport != nullptr) GXSetDispCopySrc(0, 0, usFbWidth, usEfbHeight);
  }

  if (bColorOff) GXSetColorUpdate(GX_ENABLE);
  m_uiBackgroundSet = 1;
}

void NiConsoleRenderer::SetBackgroundColor(const NiColor& kColor) {
  // Truncated to an integer whose low byte is kept: values outside 0..1
  // wrap rather than saturate.
  m_aucClearColor[0] = u8(NiConsoleTruncate<s32>(kColor.r * 255.0f));
  m_aucClearColor[1] = u8(NiConsoleTruncate<s32>(kColor.g * 255.0f));
  m_aucClearColor[2] = u8(NiConsoleTruncate<s32>(kColor.b * 255.0f));
  m_aucClearColor[3] = 0;
  // GX takes the clear colour and depth in one call, so each setter passes on the other's stored
  // value.
  GXSetCopyClear(GXColor{m_aucClearColor[0], m_aucClearColor[1], m_aucClearColor[2], 0}, m_uiDepthClear);
  m_uiBackgroundSet = 1;
}

void NiConsoleRenderer::SetDepthClear(float fDepth) {
  m_uiDepthClear = NiConsoleTruncate<u32>(fDepth);
  // The depth buffer's clear value has 24 bits, so larger depths are held at the maximum.
  if (m_uiDepthClear > 0xFFFFFF) m_uiDepthClear = 0xFFFFFF;
  GXSetCopyClear(GXColor{m_aucClearColor[0], m_aucClearColor[1], m_aucClearColor[2], 0}, m_uiDepthClear);
}

// Null returns drawing to the screen. A texture without matching data for this renderer gives
// false and also leaves no target set, so CreateRenderTarget has to come first.
bool NiConsoleRenderer::SetRenderTarget(NiRenderedTexture* pkTarget) {
  if (pkTarget == nullptr) {
    m_pkRenderTarget = nullptr;
    return true;
  }
  m_pkRenderTarget = dynamic_cast<NiConsoleRenderedTextureData*>(NiConsoleTextureData::Find(pkTarget, this));
  return m_pkRenderTarget != nullptr;
}

// ---- Renderer data ----------------------------------------------------------

void NiConsoleRenderer::FreeRecord(NiConsoleGeometryRendererData* pkRecord) { MAVODelete(pkRecord); }

// Detaches the renderer data from a geometry that is going away. Without a record there is nothing
// to hand over and the arrays stay with the geometry.
void NiConsoleRenderer::PurgeGeometryData(NiGeometryData* pkData) {
  auto* pkRecord = static_cast<NiConsoleGeometryRendererData*>(pkData->GetRendererData());
  if (pkRecord == nullptr) return;
  // The processor may still read the data's own arrays: they go with the
  // record.
  pkRecord->m_pkAdoptedVertices = pkData->GetVertices();
  pkRecord->m_pkAdoptedNormals = pkData->GetNormals();
  pkRecord->m_pkAdoptedColors = pkData->GetColors();
  pkRecord->m_pkAdoptedTextures = pkData->GetTextures();
  pkData->SetRendererData(nullptr);

  // The unsigned difference holds across a wrap of the counter. At frame 10 a record last drawn in
  // frame 8 is freed now, while one from frame 9 is parked for the sweep.
  if (ms_uiFrameCounter - pkRecord->m_uiLastDrawFrame > 1) {
    FreeRecord(pkRecord);
    return;
  }
  ParkRecord(pkRecord);
}

void NiConsoleRenderer::ParkRecord(NiConsoleGeometryRendererData* pkRecord) {
  if (ms_pkDeferredGeometry == nullptr) ms_pkDeferredGeometry = MAVO_NEW NiTArray<NiConsoleGeometryRendererData*>(1, 1);
  if (ms_pkDeferredGeometry == nullptr) {
    // Nowhere to park it: the processor cannot be waited for here, so the
    // record is kept rather than freed under it.
    return;
  }
  const u32 uiSize = ms_pkDeferredGeometry->GetSize();
  for (u32 i = 0; i < uiSize; ++i) {
    // Emptied entries are reused, so the array grows only when it has none.
    if (ms_pkDeferredGeometry->GetAt(i) == nullptr) {
      ms_pkDeferredGeometry->SetAt(i, pkRecord);
      return;
    }
  }
  ms_pkDeferredGeometry->Add(pkRecord);
}

// Takes ownership of both blocks and delays their freeing, for buffers replaced while their
// geometry lives on.
void NiConsoleRenderer::RetireBuffer(void* pvBuffer, NiPoint3* pkPoints) {
  if (pvBuffer == nullptr && pkPoints == nullptr) return;
  // A record holding only the buffer goes the way of purged records.
  auto* pkHolder = MAVO_NEW NiConsoleGeometryRendererData;
  if (pkHolder == nullptr) return;  // kept rather than freed under the processor
  pkHolder->m_apvPositions[0] = pvBuffer;
  pkHolder->m_pkAdoptedVertices = pkPoints;
  // Stamped with the current frame, as the buffer may have been drawn from in it.
  pkHolder->m_uiLastDrawFrame = ms_uiFrameCounter;
  ParkRecord(pkHolder);
}

void NiConsoleRenderer::SweepDeferredGeometryData(bool bForce) {
  if (ms_pkDeferredGeometry == nullptr) return;
  for (u32 i = 0; i < ms_pkDeferredGeometry->GetSize(); ++i) {
    NiConsoleGeometryRendererData* pkRecord = ms_pkDeferredGeometry->GetAt(i);
    if (pkRecord == nullptr) continue;
    // Frees at the same age as PurgeGeometryData: two or more frames since the last draw. bForce
    // skips the test and is only right once the processor has stopped reading.
    if (!bForce && ms_uiFrameCounter - pkRecord->m_uiLastDrawFrame < 2) continue;
    FreeRecord(pkRecord);
    ms_pkDeferredGeometry->RemoveAt(i);
  }
}

// Objects that are no lights are ignored. For a light, the slot becomes free for another one and
// its index no longer matches there.
void NiConsoleRenderer::PurgeLightData(NiObject* pkObject) {
  NiLight* pkLight = NiKindCast<NiLight>(pkObject);
  if (pkLight == nullptr || m_pkLightState == nullptr) return;
  m_pkLightState->RemoveLight(pkLight);
}

// ---- The camera frame -------------------------------------------------------

void NiConsoleRenderer::SetCameraData(const NiPoint3& kWorldLoc, const NiPoint3& kWorldDir, const NiPoint3& kWorldUp,
                                      const NiPoint3& kWorldRight, const NiCameraFrustum& kFrustum,
                                      const NiRect& kPort) {
  const f32 fNear = kFrustum.m_fNear;
  const f32 fFar = kFrustum.m_fFar;
  m_fNear = fNear;
  m_fFar = fFar;
  m_afFrustum[0] = kFrustum.m_fLeft;
  m_afFrustum[1] = kFrustum.m_fRight;
  m_afFrustum[2] = kFrustum.m_fTop;
  m_afFrustum[3] = kFrustum.m_fBottom;

  // The target's size: the render target's image while one is set.
  const f32 fWidth = f32(m_pkRenderTarget != nullptr ? m_pkRenderTarget->GetWidth() : GetScreenWidth());
  const f32 fHeight = f32(m_pkRenderTarget != nullptr ? m_pkRenderTarget->GetHeight() : GetScreenHeight());
  const f32 fX = kPort.m_left * fWidth;
  const f32 fY = (1.0f - kPort.m_top) * fHeight;
  const f32 fW = (kPort.m_right - kPort.m_left) * fWidth;
  const f32 fH = (kPort.m_top - kPort.m_bottom) * fHeight;
  // The order is x, width, y, height, not the usual x, y, width, height.
  m_afViewport[0] = fX;
  m_afViewport[1] = fW;
  m_afViewport[2] = fY;
  m_afViewport[3] = fH;

  Mtx44 afProjection;
  // The frustum's edges are given at distance 1, while C_MTXFrustum wants them on the near plane.
  // A right edge of 0.5 with near distance 2 becomes 1.
  C_MTXFrustum(afProjection, kFrustum.m_fTop * fNear, kFrustum.m_fBottom * fNear, kFrustum.m_fLeft * fNear,
               kFrustum.m_fRight * fNear, fNear, fFar);
  GXSetProjection(afProjection, GX_PERSPECTIVE);
  GXSetScissor(NiConsoleTruncate<u32>(fX), NiConsoleTruncate<u32>(fY), NiConsoleTruncate<u32>(fW),
               NiConsoleTruncate<u32>(fH));
  if (m_pkRenderMode != nullptr && m_pkRenderMode->fieldRendering) {
    // Field rendering draws half the lines at a time, so the viewport is shifted by half a line
    // depending on which field comes next.
    GXSetViewportJitter(fX, fY, fW, fH, 0.0f, 1.0f, VIGetNextField());
  } else {
    GXSetViewport(fX, fY, fW, fH, 0.0f, 1.0f);
  }

  m_kCameraUp = m_kModelCameraUp = kWorldUp;
  m_kCameraRight = m_kModelCameraRight = kWorldRight;
  // World to camera; the camera looks down its negative z axis.
  const NiPoint3 akRows[3] = {kWorldRight, kWorldUp, -kWorldDir};
  for (u32 i = 0; i < 3; ++i) {
    m_aafView[i][0] = akRows[i].x;
    m_aafView[i][1] = akRows[i].y;
    m_aafView[i][2] = akRows[i].z;
    // A camera at (0, 0, 5) looking along (0, 0, -1) has the third row (0, 0, 1) with offset -5,
    // so the world origin lands at z = -5, in front of it.
    m_aafView[i][3] = -akRows[i].Dot(kWorldLoc);
  }
  m_kCameraPosition = kWorldLoc;
  // Raises the light unit's view revision on each call, even for an unchanged camera, so cached
  // lights are placed again at their next use.
  m_pkLightState->SetViewMatrix(m_aafView);
}

// ---- Batches and renderer data ----------------------------------------------

void NiConsoleRenderer::SetStates(NiPropertyState* pkPropertyState, NiDynamicEffectState* pkEffectState) {
  NiRenderer::SetStates(pkPropertyState, pkEffectState);
  m_uiBatchPending = 1;
}

void NiConsoleRenderer::SetActivePlanes(u32, u32, u32, u32) {}
// Precaching takes no counted reference: the texture may be one nobody
// holds yet.
bool NiConsoleRenderer::PrecacheTexture(NiSourceTexture* pkTexture) {
  if (pkTexture == nullptr) return false;
  // Existing data counts as success, so repeated calls do not build the texture twice.
  if (NiConsoleTextureData::Find(pkTexture, this) != nullptr) return true;
  return NiConsoleSourceTextureData::Create(pkTexture, this) != nullptr;
}

// Creates the data that SetRenderTarget looks up later; it does not make the texture the current
// target.
bool NiConsoleRenderer::CreateRenderTarget(NiRenderedTexture* pkTexture) {
  if (pkTexture == nullptr) return false;
  if (NiConsoleTextureData::Find(pkTexture, this) != nullptr) return true;
  return NiConsoleRenderedTextureData::Create(pkTexture, this) != nullptr;
}

bool NiConsoleRenderer::PrecacheBltSource(NiBltSource* pkSource) {
  if (pkSource == nullptr) return false;
  if (NiConsoleBltSourceData::Find(pkSource, this) != nullptr) return true;
  return NiConsoleBltSourceData::Create(pkSource, this) != nullptr;
}

void NiConsoleRenderer::PreparePalette(NiPalette*) {}

// ---- Texture rebuilds and retired images ------------------------------------

u32 NiConsoleRenderer::GetFramesRetired() {
  const BOOL bLevel = OSDisableInterrupts();
  const u32 uiRetired = ms_uiFramesRetired;
  OSRestoreInterrupts(bLevel);
  return uiRetired;
}

// Puts off a texture's rebuild until the frames that may read its present image have retired.
// Without a live renderer, or when the list cannot be allocated, the data stays unparked, which
// the caller can see from IsParked.
void NiConsoleRenderer::ParkTextureData(NiConsoleSourceTextureData* pkData) {
  if (pkData->IsParked()) {
    // Parked again: the entry stays where it is and only the stamp moves on, so the rebuild also
    // waits for the frame being built now.
    pkData->SetParked(true, ms_uiFramesSubmitted);
    return;
  }
  if (ms_pkLive == nullptr) return;
  if (ms_pkDeferredTextures == nullptr) {
    ms_pkDeferredTextures = MAVO_NEW NiTArray<NiConsoleSourceTextureData*>(1, 1);
    if (ms_pkDeferredTextures == nullptr) return;
  }
  const u32 uiSize = ms_pkDeferredTextures->GetSize();
  u32 uiSlot = 0;
  while (uiSlot < uiSize && ms_pkDeferredTextures->GetAt(uiSlot) != nullptr) ++uiSlot;
  ms_pkDeferredTextures->SetAtAndGrow(uiSlot, pkData);
  pkData->SetParked(true, ms_uiFramesSubmitted);
}

// Removes the data from the list, so FlushDeferredRebuilds cannot reach it afterwards. This has to
// happen before parked data is destroyed.
void NiConsoleRenderer::UnparkTextureData(NiConsoleSourceTextureData* pkData) {
  pkData->SetParked(false, 0);
  if (ms_pkDeferredTextures == nullptr) return;
  for (u32 i = 0; i < ms_pkDeferredTextures->GetSize(); ++i) {
    if (ms_pkDeferredTextures->GetAt(i) == pkData) ms_pkDeferredTextures->SetAt(i, nullptr);
  }
}

// Takes ownership of an image that queued frames may still read. With no live renderer it is freed
// at once.
void NiConsoleRenderer::RetireTextureImage(void* pvImage) {
  if (pvImage == nullptr) return;
  if (ms_pkLive == nullptr) {
    MAVOFree(pvImage);
    return;
  }
  if (ms_pkRetiringImages == nullptr) ms_pkRetiringImages = MAVO_NEW NiTArray<RetiringImage*>(1, 1);
  auto* pkEntry = MAVO_NEW RetiringImage{pvImage, ms_uiFramesSubmitted};
  if (ms_pkRetiringImages == nullptr || pkEntry == nullptr) {
    // Nowhere to wait: kept rather than freed under the processor.
    MAVODelete(pkEntry);
    return;
  }
  const u32 uiSize = ms_pkRetiringImages->GetSize();
  u32 uiSlot = 0;
  while (uiSlot < uiSize && ms_pkRetiringImages->GetAt(uiSlot) != nullptr) ++uiSlot;
  ms_pkRetiringImages->SetAtAndGrow(uiSlot, pkEntry);
}

// Called for data that is going away, so the live renderer does not keep drawing into a target
// that no longer exists.
void NiConsoleRenderer::ForgetRenderTarget(const NiConsoleTextureData* pkData) {
  if (ms_pkLive != nullptr && ms_pkLive->m_pkRenderTarget == pkData) ms_pkLive->m_pkRenderTarget = nullptr;
}

// An image let go with 7 frames submitted belongs to frame number 7, the eighth. It is kept while
// the retired count is 7 or less and freed from 8 on.
void NiConsoleRenderer::FreeRetiredImages(bool bForce) {
  if (ms_pkRetiringImages == nullptr) return;
  const u32 uiRetired = GetFramesRetired();
  for (u32 i = 0; i < ms_pkRetiringImages->GetSize(); ++i) {
    RetiringImage* pkEntry = ms_pkRetiringImages->GetAt(i);
    // The frame being built when the image was let go, and every frame
    // before it, must have retired.
    if (pkEntry == nullptr || (!bForce && uiRetired <= pkEntry->m_uiFrame)) continue;
    MAVOFree(pkEntry->m_pvImage);
    MAVODelete(pkEntry);
    ms_pkRetiringImages->SetAt(i, nullptr);
  }
}

// Must run on the main thread between frames, since it frees and rewrites memory that the
// processor reads from.
void NiConsoleRenderer::FlushDeferredRebuilds() {
  FreeRetiredImages(false);
  if (ms_pkDeferredTextures == nullptr) return;
  const u32 uiRetired = GetFramesRetired();
  bool bRebuilt = false;
  for (u32 i = 0; i < ms_pkDeferredTextures->GetSize(); ++i) {
    NiConsoleSourceTextureData* pkData = ms_pkDeferredTextures->GetAt(i);
    if (pkData == nullptr || uiRetired <= pkData->GetParkedFrame()) continue;
    // The entry and the flag are cleared before the rebuild, so data parked again from within it
    // would get a fresh entry and stamp.
    ms_pkDeferredTextures->SetAt(i, nullptr);
    pkData->SetParked(false, 0);
    pkData->Rebuild();
    bRebuilt = true;
  }
  // Rebuilt images may lie at addresses whose old texels are still in the texture cache. One
  // invalidation after the loop covers them together.
  if (bRebuilt) GXInvalidateTexAll();
}

// Counts entries rather than the array's size, which includes emptied slots.
u32 NiConsoleRenderer::GetParkedTextureCount() {
  u32 uiCount = 0;
  for (u32 i = 0; ms_pkDeferredTextures != nullptr && i < ms_pkDeferredTextures->GetSize(); ++i) {
    if (ms_pkDeferredTextures->GetAt(i) != nullptr) ++uiCount;
  }
  return uiCount;
}

u32 NiConsoleRenderer::GetRetiringImageCount() {
  u32 uiCount = 0;
  for (u32 i = 0; ms_pkRetiringImages != nullptr && i < ms_pkRetiringImages->GetSize(); ++i) {
    if (ms_pkRetiringImages->GetAt(i) != nullptr) ++uiCount;
  }
  return uiCount;
}
