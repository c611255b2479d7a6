// Stand-ins for the drawing-path tests: a renderer that records every call
// it receives into a shared trace, a geometry leaf that displays itself the
// way geometry does (states into the renderer, defer to the accumulator,
// else cull planes and a draw), an accumulator that logs and can refuse to
// start, and screen polygons and screen textures drawn through the camera's
// overlay operations.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NiMain/NiAccumulator.h"
#include "NiMain/NiCamera.h"
#include "NiMain/NiRenderer.h"
#include "tests/NiMain/NiSceneTestObjects.h"
#include "tests/support/NullRenderer.h"

// The trace every stand-in writes to (null: nothing is recorded).
extern std::vector<std::string>* g_pkDrawTrace;
void DrawTrace(const std::string& kLine);

class NiRecordingRenderer : public zmtest::NullRenderer {
  NiDeclareRTTI

      public : explicit NiRecordingRenderer(std::string kTag = "r")
      : m_kTag(std::move(kTag)) {}
  void PresentFrame() override { DrawTrace("PresentFrame"); }
  void ClearBuffers(const NiRect* pkViewport, u32 uiFlags) override;
  void WaitUntilReady() override { DrawTrace("WaitUntilReady"); }
  void EndRender() override { DrawTrace("EndRender"); }
  void SetCameraData(const NiPoint3& kWorldLoc, const NiPoint3& kWorldDir, const NiPoint3& kWorldUp,
                     const NiPoint3& kWorldRight, const NiCameraFrustum& kFrustum, const NiRect& kPort) override;
  // The tri-shape data handed over is the displaying scene object.
  void DrawTriShape(NiTriShapeData* pkData, NiSkinInstance*, const NiTransformRecord&, const NiBound&) override;
  void DrawTriStrips(NiTriStripsData*, NiSkinInstance*, const NiTransformRecord&, const NiBound&) override {
    DrawTrace("DrawTriStrips");
  }
  void DrawScreenPolygon(NiScreenPolygon* pkPolygon) override;
  void DrawScreenTexture(NiScreenTexture* pkTexture) override;
  void SetActivePlanes(u32, u32, u32, u32 uiPlaneMask) override { m_uiLastPlaneMask = uiPlaneMask; }
  void PurgeGeometryData(NiGeometryData*) override { DrawTrace(m_kTag + " purge geometry"); }
  void PurgeMaterialData(NiMaterialProperty* pkMaterial) override;
  void PurgeEffectData(NiDynamicEffect*) override { DrawTrace(m_kTag + " purge effect"); }
  void PurgeScreenTextureData(NiScreenTexture*) override { DrawTrace(m_kTag + " purge screen texture"); }
  void PurgeSkinPartitionData(NiSkinPartition*) override { DrawTrace(m_kTag + " purge skin partition"); }
  void PurgeScreenPolygonData(NiScreenPolygon*) override { DrawTrace(m_kTag + " purge screen polygon"); }
  bool PrecacheTexture(NiSourceTexture*) override {
    DrawTrace(m_kTag + " precache");
    return m_bPrecacheSucceeds;
  }
  void PreparePalette(NiPalette*) override { DrawTrace(m_kTag + " palette"); }

  std::string m_kTag;
  bool m_bPrecacheSucceeds = true;
  u32 m_uiLastPlaneMask = 0xFFFFFFFFu;
  // What SetCameraData was given last.
  NiPoint3 m_kCameraLoc;
  NiCameraFrustum m_kCameraFrustum;
  // The alpha entry of the property state in force at each draw.
  std::vector<NiProperty*> m_kDrawnAlpha;
  // The material whose purge arrived, and whether it was still a material.
  NiMaterialProperty* m_pkPurgedMaterial = nullptr;
  bool m_bPurgedWhileAlive = false;
};

// A geometry leaf with a model bound that displays itself as geometry does;
// its draw is traced as "draw <name>" with the plane mask it was drawn with.
class NiTestDrawGeometry : public NiTestGeometry {
  NiDeclareRTTI

      public
      : explicit NiTestDrawGeometry(const char* pcName = "", const NiBound& kModel = NiBound(NiPoint3(0, 0, 0), 1.0f));
  void Display(NiCamera* pkCamera) override;
  // While set, Display also changes the renderer's states and accumulator
  // before drawing (to show that the accumulated draw restores them).
  bool m_bMeddle = false;
};

// An accumulator that traces its start, finish and takes, refuses to start
// when asked, and keeps nothing.
class NiTracingAccumulator : public NiAccumulator {
  NiDeclareRTTI

      public : NiObject*
               NewClone() override {
    return MAVO_NEW NiTracingAccumulator;
  }
  bool StartAccumulating(NiCamera* pkCamera) override;
  void FinishAccumulating() override;
  bool TakeObject(NiAVObject* pkGeometry) override;
  bool m_bRefuse = false;
};

// Screen overlays that trace their draws as "polygon <tag>" and
// "texture <tag>".
class NiTestScreenPolygon : public NiObject {
  NiDeclareRTTI

      public : explicit NiTestScreenPolygon(std::string kTag = "")
      : m_kTag(std::move(kTag)) {}
  static NiObject* Create() { return MAVO_NEW NiTestScreenPolygon; }
  NiObject* NewClone() override { return MAVO_NEW NiTestScreenPolygon(m_kTag); }
  std::string m_kTag;
  u16 m_usRevisionFlags = 0;
};

class NiTestScreenTexture : public NiObject {
  NiDeclareRTTI

      public : explicit NiTestScreenTexture(std::string kTag = "")
      : m_kTag(std::move(kTag)) {}
  static NiObject* Create() { return MAVO_NEW NiTestScreenTexture; }
  NiObject* NewClone() override { return MAVO_NEW NiTestScreenTexture(m_kTag); }
  std::string m_kTag;
};

// The scene test classes, the drawing classes, the overlay operations of
// the two stand-ins and their loaders; idempotent.
void NiRegisterDrawTestClasses();

// The viewer lines after the object's own class header.
std::vector<std::string> NiOwnViewerLines(NiObject* pkObject);

// Saves the object alone at the newest version; answers the bytes of its
// record that follow the flag word of a property record (everything after
// the named part's 2-byte flags up to the top-object list).
std::vector<u8> NiPropertyFieldBytes(NiObject* pkProperty);
// Saves the object and loads it back; the loaded top object (held by the
// caller's reference), or null.
NiRefPtr<NiObject> NiSaveAndLoad(NiObject* pkObject);

// A camera at the origin with the identity rotation (looking along +x, up
// +y, right +z) and the default frustum and viewport, updated.
NiCamera* NiMakeDefaultCamera();

// A recording renderer and a default camera drawing through it, with the
// trace switched on for the test.
class NiDrawTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override { g_pkDrawTrace = nullptr; }

  // Makes a root holding the objects, updates it, hands the property
  // states down and makes it the camera's scene.
  NiNode* SetScene(const std::vector<NiAVObject*>& kObjects);
  // Renders the objects as the camera's scene; answers the trace without
  // the frame calls around the drawing.
  std::vector<std::string> RenderDraws(const std::vector<NiAVObject*>& kObjects);

  std::vector<std::string> m_kTrace;
  NiRefPtr<NiRecordingRenderer> m_spRenderer;
  NiRefPtr<NiCamera> m_spCamera;
};
