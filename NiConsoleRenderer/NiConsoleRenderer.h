// The console renderer: the 3-D engine's renderer over the graphics
// processor (GX), the video interface (VI) and the OS interrupts.
//
// Set-up: Create makes the renderer and runs Initialise, which makes the
// render-state units, starts the graphics processor on its own FIFO,
// configures video for the TV format, allocates two external frame buffers
// and shows black until three warm-up frames have gone through.
//
// The frame queue: the CPU may prepare up to four frames ahead of the
// graphics processor. PresentFrame puts the frame's position in the FIFO on
// a five-entry ring queue and copies the frame out after that position. A
// breakpoint stands at the oldest queued frame's position, where the
// processor stops until three interrupt-level callbacks let it go on:
// OnBreakpoint (the processor reached the frame: it may copy at once when
// its target buffer is hidden), OnPreRetrace (a new frame was copied: show
// it) and OnPostRetrace (the buffer a waiting frame copies into has just
// left the screen). So the processor never copies into the buffer on
// screen. The queue is class-wide state shared with the callbacks; the main
// thread touches it only with interrupts disabled.
//
// Renderer records on geometry data are freed only once the processor can
// no longer read them (two frames after their last draw).
//
// Drawing: every draw finds or makes its record on the geometry data, loads
// the model-view matrix, applies the render state (wireframe, the state
// units, lighting, texture stages), binds the vertex arrays (copies only of
// data that changed, written back from the cache) and sends the primitives:
// tri shapes and strips through display lists of 16-bit indices, triangle
// lists, single strips and lines straight into the FIFO. Baking turns
// static shapes into display lists with their vertices inline.
//
// Particles go the same way, one camera-facing quad each; screen polygons
// and screen textures draw in screen space with their own projection.
#pragma once

#include "NiMain/NiPoint2.h"
#include "NiMain/NiRenderer.h"
#include "NiMain/NiTArray.h"
#include "NiMain/NiTexture.h"
#include "platform/gx/GXTypes.h"
#include "platform/os/os.h"

class NiConsoleBlendState;
class NiGeometry;
class NiConsoleDitherState;
class NiConsoleFogState;
class NiConsoleLightState;
class NiConsoleCullState;
class NiConsoleTexturePipeline;
class NiConsoleZBufferState;
class NiConsoleGeometryRendererData;
class NiConsoleRenderedTextureData;
class NiConsoleSourceTextureData;
class NiConsoleTextureData;

class NiConsoleRenderer : public NiRenderer {
  NiDeclareRTTI

      public : static constexpr u32 kQueueSize = 5;
  static constexpr u16 kQueueEmpty = 5;
  static constexpr u32 kMaxQueuedFrames = 4;
  static constexpr u32 kFifoSize = 0x40000;
  static constexpr u32 kRendererFlags = 105;
  static constexpr u32 kDriverDescriptionSize = 32;
  static constexpr u32 kClearingCopyAreaSize = 1280;
  static constexpr u32 kErrorTextSize = 64;
  // The file named by the queue panics, and their lines.
  static constexpr const char* kQueueSourceFile = "NiConsoleRenderer.inl";
  static constexpr int kOverflowLine = 80;
  static constexpr int kUnderflowLine = 94;
  static constexpr int kEmptyLine = 114;

  // One queued frame: where its commands end in the FIFO and the external
  // frame buffer it is copied into.
  struct QueueEntry {
    void* m_pvFifoWritePtr;
    void* m_pvFrameBuffer;
  };

  // A new renderer of the given size (taken from the render mode when one
  // is given; null chooses the mode by the TV format), or null with the
  // reason in the error text.
  static NiConsoleRenderer* Create(u32 uiWidth, u32 uiHeight, GXRenderModeObj* pkRenderMode);
  // Waits until no frame is queued, blanks the video, removes the callbacks
  // and frees everything it made.
  ~NiConsoleRenderer() override;

  // A renderer is never cloned.
  NiObject* NewClone() override { return nullptr; }

  // The reason of the last failed Create (empty after a successful one).
  static const char* GetErrorText() { return ms_acErrorText; }

  // Description and capabilities.
  const char* GetDriverDescription() const override { return m_pcDriverDescription; }
  u32 GetFlags() const override { return m_uiRendererFlags; }
  u32 GetMemoryLimit() const override;
  u32 GetScreenWidth() const override { return m_uiWidth; }
  u32 GetScreenHeight() const override { return m_uiHeight; }
  u32 GetBitDepth() const override;

  // Frames.
  bool SetRenderTarget(NiRenderedTexture* pkTarget) override;
  void PresentFrame() override;
  void ClearBuffers(const NiRect* pkViewport, u32 uiFlags) override;
  void SetDepthClear(float fDepth) override;
  void SetBackgroundColor(const NiColor& kColor) override;
  // The fog far scale; a value of 0 or below becomes 0.00001.
  float GetScaleSetting() const override;
  void SetScaleSetting(float fScale) override;
  // Sleeps until the processor retired one more frame, if any is queued.
  void WaitUntilReady() override { WaitForQueuedFrames(); }
  static void WaitForQueuedFrames();

  // Batches: the states stay for every draw of the batch and are applied
  // once.
  void SetStates(NiPropertyState* pkPropertyState, NiDynamicEffectState* pkEffectState) override;
  void ClearStatesFlag() override { m_uiBatchPending = 0; }
  void DrawTriShapeVariant(NiTriShapeData* pkData, NiSkinInstance* pkSkin, const NiTransformRecord& kWorld,
                           const NiBound& kWorldBound) override;
  void DrawTriStripsVariant(NiTriStripsData* pkData, NiSkinInstance* pkSkin, const NiTransformRecord& kWorld,
                            const NiBound& kWorldBound) override;

  // The camera frame; the camera unit fills it.
  void SetCameraData(const NiPoint3& kWorldLoc, const NiPoint3& kWorldDir, const NiPoint3& kWorldUp,
                     const NiPoint3& kWorldRight, const NiCameraFrustum& kFrustum, const NiRect& kPort) override;

  // Drawing; filled by the drawing units.
  void DrawTriShape(NiTriShapeData* pkData, NiSkinInstance* pkSkin, const NiTransformRecord& kWorld,
                    const NiBound& kWorldBound) override;
  void DrawTriangles(NiTrianglesData* pkData, const NiTransformRecord& kWorld, const NiBound& kWorldBound) override;
  void DrawTriStrip(NiTriStripData* pkData, const NiTransformRecord& kWorld, const NiBound& kWorldBound) override;
  void DrawTriStrips(NiTriStripsData* pkData, NiSkinInstance* pkSkin, const NiTransformRecord& kWorld,
                     const NiBound& kWorldBound) override;
  void DrawParticles(NiParticlesData* pkData, const NiTransformRecord& kWorld, const NiBound& kWorldBound) override;
  void DrawLines(NiLinesData* pkData, const NiTransformRecord& kWorld, const NiBound& kWorldBound) override;
  void DrawScreenPolygon(NiScreenPolygon* pkPolygon) override;
  void DrawScreenTexture(NiScreenTexture* pkTexture) override;
  // Frees the polygon's packed colours, made on its first draw with colours.
  void PurgeScreenPolygonData(NiScreenPolygon* pkPolygon) override;
  void SetActivePlanes(u32 uiWord0, u32 uiWord1, u32 uiWord2, u32 uiPlaneMask) override;
  // The picture of the second external frame buffer as a new 640 x 480
  // RGBA image (alpha 255), whatever the render mode; null without memory.
  NiPixelData* TakeScreenshot() override;
  // Expands Y'CbCr 4:2:2 pairs (Y0, Cb, Y1, Cr) into three bytes per pixel:
  // the second pixel of a pair takes the chroma halfway to the next pair's,
  // the last pair of a row its own.
  static void YCbCr422To444(const u8* pucSource, u8* pucDest, u32 uiWidth, u32 uiHeight);
  // Three bytes Y, Cb, Cr to three bytes R, G, B per pixel, in integers.
  static void YCbCrToRGB(const u8* pucSource, u8* pucDest, u32 uiPixels);
  // Pokes the source's 32-bit pixels into the embedded frame buffer at
  // (x, y); only what lies inside the image's level 0 is read.
  void BlitPixels(NiBltSource* pkSource, const NiRect* pkRect, u32 uiX, u32 uiY);
  void BlitPixelData(NiBltSource* pkSource, const NiRect* pkRect, u32 uiX, u32 uiY) override {
    BlitPixels(pkSource, pkRect, uiX, uiY);
  }
  static const NiPixelFormatDesc* FindClosestPixelFormat(const NiTexture::FormatPrefs& kPrefs);
  const NiPixelFormatDesc* FindPixelFormat(const NiTexture::FormatPrefs& kPrefs) override {
    return FindClosestPixelFormat(kPrefs);
  }

  // Baking: an unskinned tri shape or tri strips geometry becomes a display
  // list with its vertex data inline, and the data lets go of its vertex
  // arrays and indices. 1 when baked; nothing happens without the flag.
  using NiRenderer::PrecacheGeometry;
  u32 PrecacheGeometry(NiGeometry* pkGeometry, u32 uiFlag);
  void BakeTriShape(NiTriShapeData* pkData);
  void BakeTriStrips(NiTriStripsData* pkData);

  // Display-list bytes for a vertex count: per vertex 12 (direct) or 2
  // (indexed) for the position and the normal, 4 or 2 for the colour, 8 or
  // 2 per texture set; plus 35, plus 3 for every further primitive header
  // past 65,535 vertices; rounded up to 32.
  static u32 GetDisplayListSize(bool bDirect, u32 uiVertices, u32 uiTextureSets, bool bNormals, bool bColors,
                                bool bTextures);
  // Per-vertex frames (normal, binormal, tangent; 36 bytes a vertex) of a
  // tri shape or tri strips data from its positions, normals and first
  // texture set; other data leaves the array cleared.
  static void ComputeTangentFrames(NiPoint3* pkFrames, const NiGeometryData* pkData);
  // Adds one triangle corner's contribution (corner a, then b and c) to
  // a's frame.
  static void AccumulateTangentFrame(NiPoint3* pkFrame, const NiPoint3& kPa, const NiPoint3& kPb, const NiPoint3& kPc,
                                     const NiPoint3& kNa, const NiPoint2& kTa, const NiPoint2& kTb,
                                     const NiPoint2& kTc);
  static void ScaleVectors(NiPoint3* pkVectors, u32 uiCount, f32 fFactor);

  // Renderer data.
  void PurgeGeometryData(NiGeometryData* pkData) override;
  bool PrecacheTexture(NiSourceTexture* pkTexture) override;
  bool CreateRenderTarget(NiRenderedTexture* pkTexture) override;
  void PreparePalette(NiPalette* pkPalette) override;
  bool PrecacheBltSource(NiBltSource* pkSource) override;

  // Texture images and rebuilds. Frames are counted as they are submitted
  // (every PresentFrame, to the screen or a render target) and as they
  // retire; an image is freed or rebuilt only once every frame that could
  // read it has retired.
  static u32 GetFramesSubmitted() { return ms_uiFramesSubmitted; }
  static u32 GetFramesRetired();
  // Parks a source texture's data for a rebuild (once) and records the
  // frame being built as its latest use of the old image.
  static void ParkTextureData(NiConsoleSourceTextureData* pkData);
  // Data going away leaves the rebuild list.
  static void UnparkTextureData(NiConsoleSourceTextureData* pkData);
  // Frees a texture image once no queued frame can read it (at once when
  // no renderer exists).
  static void RetireTextureImage(void* pvImage);
  // Render-target data going away stops being the render target.
  static void ForgetRenderTarget(const NiConsoleTextureData* pkData);
  // On the main thread: rebuilds the parked data whose last use has
  // retired and frees the retired images; one texture-cache invalidation
  // when anything was rebuilt.
  static void FlushDeferredRebuilds();
  static u32 GetParkedTextureCount();
  static u32 GetRetiringImageCount();
  NiConsoleRenderedTextureData* GetRenderTarget() const { return m_pkRenderTarget; }
  // Frees the light's slot in the light state when the object is a light.
  virtual void PurgeLightData(NiObject* pkObject);

  // Frees a buffer the processor may still read for a queued frame once it
  // no longer can.
  static void RetireBuffer(void* pvBuffer, NiPoint3* pkPoints = nullptr);
  // Makes sure the buffer holds at least uiNeeded bytes: a smaller one is
  // retired and a new, cleared one made. False when none could be had.
  static bool EnsureBuffer(void*& pvBuffer, u32& uiBytes, u32 uiNeeded);

  // Frees every parked geometry record at least two frames old (every one
  // when forced).
  static void SweepDeferredGeometryData(bool bForce);

  // The callbacks of the frame queue (interrupt level) and the retire step.
  static void OnBreakpoint();
  static void OnPreRetrace(u32 uiRetraceCount);
  static void OnPostRetrace(u32 uiRetraceCount);
  static void PopRenderQueue();

  // Fills a Y'CbCr 4:2:2 external frame buffer with one colour.
  static void ClearFrameBuffer(u8 ucRed, u8 ucGreen, u8 ucBlue, u32 uiBytes, void* pvBuffer);

  // Class-wide state for the draw path and for inspection.
  static u32 GetFrameCounter() { return ms_uiFrameCounter; }
  // Frames on the queue (interrupts are disabled while counting).
  static u32 GetQueuedFrameCount();
  static void* GetFrameBuffer(u32 uiIndex) { return uiIndex < 2 ? ms_apvFrameBuffers[uiIndex] : nullptr; }
  static u32 GetFrameBufferSize() { return ms_uiFrameBufferSize; }
  static void* GetBackBuffer() { return ms_pvBackBuffer; }
  static void* GetDisplayedBuffer() { return ms_pvDisplayedBuffer; }
  static const NiTArray<NiConsoleGeometryRendererData*>* GetDeferredGeometryData() { return ms_pkDeferredGeometry; }

  // The units and the render mode.
  NiConsoleBlendState* GetBlendState() const { return m_pkBlendState; }
  NiConsoleDitherState* GetDitherState() const { return m_pkDitherState; }
  NiConsoleFogState* GetFogState() const { return m_pkFogState; }
  NiConsoleLightState* GetLightState() const { return m_pkLightState; }
  NiConsoleCullState* GetCullState() const { return m_pkCullState; }
  NiConsoleTexturePipeline* GetTexturePipeline() const { return m_pkTexturePipeline; }
  NiConsoleZBufferState* GetZBufferState() const { return m_pkZBufferState; }
  const GXRenderModeObj* GetRenderMode() const { return m_pkRenderMode; }
  u32 GetExternalFrameBufferLines() const { return m_uiXfbLines; }
  const u8* GetClearColor() const { return m_aucClearColor; }
  u32 GetDepthClear() const { return m_uiDepthClear; }
  bool IsBackgroundSet() const { return m_uiBackgroundSet != 0; }
  // The camera frame and the drawn object's.
  const f32 (*GetViewMatrix() const)[4] { return m_aafView; }
  const f32 (*GetModelView() const)[4] { return m_aafModelView; }
  const f32* GetViewport() const { return m_afViewport; }
  const NiPoint3& GetCameraPosition() const { return m_kCameraPosition; }
  const NiPoint3& GetModelCameraPosition() const { return m_kModelCameraPosition; }
  const NiPoint3& GetModelCameraUp() const { return m_kModelCameraUp; }
  const NiPoint3& GetModelCameraRight() const { return m_kModelCameraRight; }
  bool IsWireframe() const { return m_uiWireframe != 0; }
  bool IsBatchPending() const { return m_uiBatchPending != 0; }

 private:
  NiConsoleRenderer();
  // The set-up steps; false with the reason in the error text.
  bool Initialise();
  static void SetErrorText(const char* pcText);
  // Depth writing on (and noted in the depth unit) for a clearing copy.
  void ApplyDepthWriteGuard();
  void SetVertexFormats();
  static void FreeRecord(NiConsoleGeometryRendererData* pkRecord);
  // Frees the record once the processor can no longer read it.
  static void ParkRecord(NiConsoleGeometryRendererData* pkRecord);
  static u32 CountQueuedLocked();

  // The draw path.
  struct VertexBinding;
  NiConsoleGeometryRendererData* BeginDraw(NiGeometryData* pkData, const NiTransformRecord& kWorld, bool& bNew);
  void SetModelTransform(const NiTransformRecord& kWorld);
  // The model transform and its matrix loads.
  void LoadModelTransform(const NiTransformRecord& kWorld);
  // Record, model transform, render state and vertex arrays of one draw;
  // false when nothing is to be sent.
  bool PrepareDraw(NiGeometryData* pkData, NiSkinInstance* pkSkin, const NiTransformRecord& kWorld, bool bBatch,
                   NiConsoleGeometryRendererData*& pkRecord, VertexBinding& kBinding);
  // Draws the data's baked list; false when it is not baked.
  bool DrawIfBaked(NiGeometryData* pkData, const NiTransformRecord& kWorld, bool bBatch);
  void ApplyRenderState(bool& bVertexColors, bool bHasNormals, u32 uiTextureSets, const NiPoint3& kWorldTranslate);
  // The batch draws apply the state only while a batch's state is pending.
  void ApplyDrawState(bool bBatch, bool& bVertexColors, bool bHasNormals, u32 uiTextureSets,
                      const NiPoint3& kWorldTranslate);
  bool BindVertexArrays(NiGeometryData* pkData, NiSkinInstance* pkSkin, NiConsoleGeometryRendererData* pkRecord,
                        bool bNew, VertexBinding& kBinding);
  void BuildTriShapeDisplayList(NiTriShapeData* pkData, NiConsoleGeometryRendererData* pkRecord,
                                const VertexBinding& kBinding);
  void BuildTriStripsDisplayList(NiTriStripsData* pkData, NiConsoleGeometryRendererData* pkRecord,
                                 const VertexBinding& kBinding);
  void DrawShape(NiTriShapeData* pkData, NiSkinInstance* pkSkin, const NiTransformRecord& kWorld, bool bBatch);
  void DrawStrips(NiTriStripsData* pkData, NiSkinInstance* pkSkin, const NiTransformRecord& kWorld, bool bBatch);
  void DrawBaked(NiConsoleGeometryRendererData* pkRecord, const NiTransformRecord& kWorld, bool bBatch);
  void DrawImmediate(NiGeometryData* pkData, const NiTransformRecord& kWorld, u32 uiOpcode, u32 uiVertices);
  static void CallDisplayLists(const NiConsoleGeometryRendererData* pkRecord);
  // Screen space: identity matrices and an orthographic projection of
  // (0, right) x (0, top); afterwards the camera's perspective again.
  void LoadScreenMatrices(f32 fTop, f32 fRight, f32 fNear, f32 fFar);
  void RestoreCameraProjection();

  NiConsoleBlendState* m_pkBlendState = nullptr;
  NiConsoleDitherState* m_pkDitherState = nullptr;
  NiConsoleFogState* m_pkFogState = nullptr;
  NiConsoleLightState* m_pkLightState = nullptr;
  NiConsoleCullState* m_pkCullState = nullptr;
  NiConsoleTexturePipeline* m_pkTexturePipeline = nullptr;
  NiConsoleZBufferState* m_pkZBufferState = nullptr;
  u32 m_uiWireframe = 0;
  u32 m_uiBatchPending = 0;
  // Whether the pending batch's lighting kept vertex colours.
  u32 m_uiBatchColors = 1;
  f32 m_aafModelView[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  u8 m_aucClearColor[4] = {0, 0, 0, 0};
  u32 m_uiDepthClear = 0xFFFFFF;
  NiPoint3 m_kCameraUp;
  NiPoint3 m_kCameraRight;
  NiPoint3 m_kModelCameraUp;
  NiPoint3 m_kModelCameraRight;
  f32 m_aafView[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  f32 m_fFar = 1.0f;
  f32 m_fNear = 0.0f;
  f32 m_afFrustum[4] = {0, 0, 0, 0};
  u32 m_uiWidth = 0;
  u32 m_uiHeight = 0;
  f32 m_afViewport[4] = {0, 0, 0, 0};
  NiConsoleRenderedTextureData* m_pkRenderTarget = nullptr;
  NiPoint3 m_kModelCameraPosition;
  NiPoint3 m_kCameraPosition;
  GXRenderModeObj* m_pkRenderMode = nullptr;
  u32 m_uiXfbLines = 0;
  alignas(32) u8 m_aucClearingCopyArea[kClearingCopyAreaSize] = {};
  u32 m_uiBackgroundSet = 0;
  u32 m_uiRendererFlags = kRendererFlags;
  char* m_pcDriverDescription = nullptr;
  // Whether this renderer started the processor, owns the buffers and
  // registered the callbacks (a failed set-up stops part way).
  bool m_bOwnsBuffers = false;
  // The FIFO and frame buffers this renderer allocated: a renderer made
  // while this one still lives (a display-mode change while a camera holds
  // this one) replaces the shared pointers below with its own.
  void* m_pvOwnFifo = nullptr;
  void* m_apvOwnFrameBuffers[2] = {nullptr, nullptr};
  bool m_bStartedGraphics = false;
  bool m_bRegisteredCallbacks = false;

  // The render queue: head is the newest entry, tail the oldest; head 5 is
  // empty.
  static QueueEntry ms_akRenderQueue[kQueueSize];
  static u16 ms_usQueueHead;
  static u16 ms_usQueueTail;
  static u32 ms_uiBreakpointArmed;
  static u32 ms_uiFrameWaiting;
  static u32 ms_uiBufferSwitched;
  static u16 ms_usDrawSyncToken;
  static u16 ms_usLastTokenSeen;
  static u32 ms_uiFrameCounter;
  static void* ms_pvFifo;
  static void* ms_apvFrameBuffers[2];
  static u32 ms_uiFrameBufferSize;
  static void* ms_pvBackBuffer;
  static void* ms_pvDisplayedBuffer;
  static OSThreadQueue ms_kThreadQueue;
  // Parked records, made on the first park and freed when the renderer goes.
  static NiTArray<NiConsoleGeometryRendererData*>* ms_pkDeferredGeometry;
  static char ms_acErrorText[kErrorTextSize];
  // The live renderer (one at a time), the frame counts, the parked
  // texture data and the images waiting to be freed.
  static NiConsoleRenderer* ms_pkLive;
  static u32 ms_uiFramesSubmitted;
  static u32 ms_uiFramesRetired;
  struct RetiringImage {
    MAVO_ALLOC_OPERATORS
    void* m_pvImage;
    u32 m_uiFrame;
  };
  static NiTArray<NiConsoleSourceTextureData*>* ms_pkDeferredTextures;
  static NiTArray<RetiringImage*>* ms_pkRetiringImages;
  static void FreeRetiredImages(bool bForce);
  static u32 ms_auiPerfCounters[2];
};
