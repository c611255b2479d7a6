// The abstract drawing interface of the 3-D engine. Scene objects never talk
// to the graphics hardware: a camera hands the renderer its frame, culls its
// scene, and every geometry that survives either gives itself to the
// renderer's accumulator (which draws it later, sorted) or asks the renderer
// to draw it at once through the draw operation of its kind. The console back
// end is the only implementation.
//
// The base keeps three things of its own: the list of every live renderer,
// the broadcasts that tell every renderer to drop what it keeps for an object
// that is being destroyed, and the mechanics of deferring a geometry to the
// accumulator and drawing it back. Geometry is passed as a scene object: the
// base only calls its scene-object operations.
#pragma once

#include "NiMain/NiBound.h"
#include "NiMain/NiCameraFrustum.h"
#include "NiMain/NiColor.h"
#include "NiMain/NiObject.h"
#include "NiMain/NiPoint3.h"
#include "NiMain/NiRect.h"
#include "NiMain/NiRefPtr.h"
#include "NiMain/NiTList.h"
#include "NiMain/NiTexture.h"
#include "NiMain/NiTransformRecord.h"

class NiAccumulator;
class NiAVObject;
class NiBltSource;
class NiCamera;
class NiDynamicEffect;
class NiDynamicEffectState;
class NiGeometryData;
class NiLinesData;
class NiMaterialProperty;
class NiPalette;
class NiParticlesData;
class NiPixelData;
class NiPropertyState;
class NiRenderedTexture;
class NiScreenPolygon;
class NiScreenTexture;
class NiSkinInstance;
class NiSkinPartition;
class NiSourceTexture;
class NiTriShapeData;
class NiTrianglesData;
class NiTriStripData;
class NiTriStripsData;

class NiRenderer : public NiObject {
  NiDeclareRTTI

      public :
      // Appends the renderer to the renderer list.
      NiRenderer();
  // Leaves the renderer list, then lets go of the accumulator.
  ~NiRenderer() override;

  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  // Back-end description and capabilities.
  virtual const char* GetDriverDescription() const = 0;
  virtual u32 GetFlags() const = 0;
  // The pixel format that best suits the texture preferences, or null.
  virtual const NiPixelFormatDesc* FindPixelFormat(const NiTexture::FormatPrefs& kPrefs) = 0;
  virtual u32 GetMemoryLimit() const { return 0x800000; }

  // Frame targets and buffers. A null target draws to the screen again; a
  // texture without back-end data answers false.
  virtual bool SetRenderTarget(NiRenderedTexture* pkTarget) = 0;
  // Finishes the frame and shows it, or copies it into the render target.
  virtual void PresentFrame() = 0;
  // Clears the rectangle (normalised screen units; null is the whole screen)
  // of the buffers named by the flags.
  virtual void ClearBuffers(const NiRect* pkViewport, u32 uiFlags) = 0;
  virtual u32 GetScreenWidth() const = 0;
  virtual u32 GetScreenHeight() const = 0;
  virtual u32 GetBitDepth() const = 0;
  // A new image of the picture on screen, or null.
  virtual NiPixelData* TakeScreenshot() = 0;
  // Writes the source's pixels into the frame being drawn at (x, y): the
  // rectangle of the source (left, right, top, bottom in pixels; null for
  // the whole source).
  virtual void BlitPixelData(NiBltSource* pkSource, const NiRect* pkRect, u32 uiX, u32 uiY) = 0;
  virtual void SetDepthClear(float) {}
  // The colour of later clears.
  virtual void SetBackgroundColor(const NiColor& kColor) = 0;
  virtual float GetScaleSetting() const { return 1.0f; }
  virtual void SetScaleSetting(float) {}
  // Texture memory counters; the base knows none, writes nothing and
  // answers 0.
  virtual u32 GetTextureStatistics(u32& uiTextures, u32& uiTextureBytes, u32& uiPalettes, u32& uiPaletteBytes,
                                   u32& uiTargets, u32& uiTargetBytes);
  // Lets the back end prepare its own copy of geometry data; answers 0 in
  // the base.
  virtual u32 PrecacheGeometry(NiGeometryData*) { return 0; }

  // Drawing states: the property and effect states of the geometry being
  // drawn. Neither is owned.
  virtual void SetStates(NiPropertyState* pkPropertyState, NiDynamicEffectState* pkEffectState);
  virtual void ClearStatesFlag() {}
  // Second entries for tri shapes and tri strips; the base passes them to
  // the plain draw operations.
  virtual void DrawTriShapeVariant(NiTriShapeData* pkData, NiSkinInstance* pkSkin, const NiTransformRecord& kWorld,
                                   const NiBound& kWorldBound);
  virtual void DrawTriStripsVariant(NiTriStripsData* pkData, NiSkinInstance* pkSkin, const NiTransformRecord& kWorld,
                                    const NiBound& kWorldBound);

  // Frame protocol: returns when the back end can take drawing for a new
  // frame; the end of one camera's drawing.
  virtual void WaitUntilReady() {}
  virtual void EndRender() {}
  // The camera frame for the following draws.
  virtual void SetCameraData(const NiPoint3& kWorldLoc, const NiPoint3& kWorldDir, const NiPoint3& kWorldUp,
                             const NiPoint3& kWorldRight, const NiCameraFrustum& kFrustum, const NiRect& kPort) = 0;

  // One draw operation per geometry kind.
  virtual void DrawTriShape(NiTriShapeData* pkData, NiSkinInstance* pkSkin, const NiTransformRecord& kWorld,
                            const NiBound& kWorldBound) = 0;
  virtual void DrawTriangles(NiTrianglesData* pkData, const NiTransformRecord& kWorld, const NiBound& kWorldBound) = 0;
  virtual void DrawTriStrip(NiTriStripData* pkData, const NiTransformRecord& kWorld, const NiBound& kWorldBound) = 0;
  virtual void DrawTriStrips(NiTriStripsData* pkData, NiSkinInstance* pkSkin, const NiTransformRecord& kWorld,
                             const NiBound& kWorldBound) = 0;
  virtual void DrawParticles(NiParticlesData* pkData, const NiTransformRecord& kWorld, const NiBound& kWorldBound) = 0;
  virtual void DrawLines(NiLinesData* pkData, const NiTransformRecord& kWorld, const NiBound& kWorldBound) = 0;
  virtual void DrawScreenPolygon(NiScreenPolygon* pkPolygon) = 0;
  virtual void DrawScreenTexture(NiScreenTexture* pkTexture) = 0;
  // The frustum planes the next geometry still crosses, as a 6-bit mask in
  // the last word (the first three are passed as 0).
  virtual void SetActivePlanes(u32 uiWord0, u32 uiWord1, u32 uiWord2, u32 uiPlaneMask) = 0;

  // What the back end keeps for an object that is being destroyed; the base
  // keeps nothing.
  virtual void PurgeGeometryData(NiGeometryData*) {}
  virtual void PurgeMaterialData(NiMaterialProperty*) {}
  virtual void PurgeEffectData(NiDynamicEffect*) {}
  virtual void PurgeScreenTextureData(NiScreenTexture*) {}
  virtual void PurgeSkinPartitionData(NiSkinPartition*) {}
  virtual void PurgeScreenPolygonData(NiScreenPolygon*) {}

  // Texture preparation.
  virtual bool PrecacheTexture(NiSourceTexture* pkTexture) = 0;
  virtual bool CreateRenderTarget(NiRenderedTexture* pkTexture) = 0;
  // Lets the back end prepare its copy of a blit source; the base needs
  // none and agrees.
  virtual bool PrecacheBltSource(NiBltSource*) { return true; }
  virtual u32 PrepareObjectData(NiObject*) { return 1; }
  // Told after a palette was copied or loaded.
  virtual void PreparePalette(NiPalette* pkPalette) = 0;

  // The accumulator that takes deferred geometry (counted), or null.
  NiAccumulator* GetAccumulator() const { return m_spAccumulator; }
  void SetAccumulator(NiAccumulator* pkAccumulator);
  NiPropertyState* GetPropertyState() const { return m_pkCurrentPropertyState; }
  NiDynamicEffectState* GetEffectState() const { return m_pkCurrentEffectState; }

  // Whether the accumulator keeps the geometry to draw later: false when
  // there is no accumulator or it refuses the geometry (draw it now).
  bool DeferToAccumulator(NiAVObject* pkGeometry);
  // Draws one geometry that the accumulator kept, with the geometry's own
  // property and effect states and no accumulator; the accumulator and both
  // states are as before afterwards.
  void RenderAccumulated(NiCamera* pkCamera, NiAVObject* pkGeometry);

  // Broadcasts to every renderer of the list, head first.
  static void PurgeGeometryDataAll(NiGeometryData* pkData);
  static void PurgeMaterialDataAll(NiMaterialProperty* pkMaterial);
  static void PurgeEffectDataAll(NiDynamicEffect* pkEffect);
  static void PurgeScreenTextureDataAll(NiScreenTexture* pkTexture);
  static void PurgeSkinPartitionDataAll(NiSkinPartition* pkPartition);
  static void PurgeScreenPolygonDataAll(NiScreenPolygon* pkPolygon);
  static void PreparePaletteAll(NiPalette* pkPalette);
  // Precaches the texture on every renderer; stops at the first that fails
  // and answers false then.
  static bool PrecacheTextureAll(NiSourceTexture* pkTexture);

  // The list of live renderers in construction order (no references held);
  // null until the first renderer is made.
  static NiTList<NiRenderer*>* GetRendererList() { return ms_pkRendererList; }
  // Program end: frees the list and its node blocks once no renderer is
  // left in it.
  static void ShutdownRendererList();

 private:
  NiRefPtr<NiAccumulator> m_spAccumulator;
  NiPropertyState* m_pkCurrentPropertyState = nullptr;
  NiDynamicEffectState* m_pkCurrentEffectState = nullptr;

  // Made on the first construction rather than held by a static object, so
  // that no destructor runs after the allocators are gone at program exit.
  static NiTList<NiRenderer*>* ms_pkRendererList;
};

// Registers the loaders and default instances of the drawing path: the
// camera, the cluster and alpha accumulators and the eleven render-state,
// material, fog, vertex-colour and renderer-specific property classes.
// Idempotent; the program calls it at start-up before any property state is
// made.
void NiRegisterDrawingClasses();
