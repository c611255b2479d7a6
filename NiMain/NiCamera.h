// A scene object that looks along its own first axis and renders a scene.
// It keeps a perspective frustum and a viewport rectangle, derives from its
// world placement six frustum planes and a projection, and renders: it hands
// its frame to the renderer, lets the renderer's accumulator collect what
// culling its scene leaves, and draws its screen polygons and screen
// textures on top. It also answers projection questions (a world point's
// viewport position, a bounding sphere's screen box).
//
// Culling reads and narrows the camera's culling planes by index, their
// number, the 128-bit set of planes the current culling descent lies wholly
// inside, and the count of planes still active. By default the six frustum
// planes (near, far, left, right, top, bottom) are the culling planes; all
// six normals point into the frustum.
#pragma once

#include "NiMain/NiAVObject.h"
#include "NiMain/NiAVObjectWatcher.h"
#include "NiMain/NiCameraFrustum.h"
#include "NiMain/NiPlane.h"
#include "NiMain/NiRect.h"

class NiRenderer;

// How a camera draws the screen overlays it holds. Screen polygons and
// screen textures are geometry classes built on this library; the library
// that defines them installs these operations at its registration. A linked
// overlay must be a kind of the installed type; before installation none is
// accepted from a file and none is drawn.
struct NiScreenOverlayOps {
  const NiTypeRecord* m_pkPolygonType = nullptr;
  // Hands the polygon's property state to the renderer and draws it.
  void (*m_pfnDrawPolygon)(NiObject* pkPolygon, NiRenderer* pkRenderer) = nullptr;
  // Sets the polygon's changed bit.
  void (*m_pfnFlagPolygonChanged)(NiObject* pkPolygon) = nullptr;
  const NiTypeRecord* m_pkTextureType = nullptr;
  void (*m_pfnDrawTexture)(NiObject* pkTexture, NiRenderer* pkRenderer) = nullptr;
};

class NiCamera : public NiAVObject {
  NiDeclareRTTI

      public : static constexpr u32 kFrustumPlaneCount = 6;
  // Plane indices the passed-plane set can hold.
  static constexpr u32 kMaxPlanes = 128;
  enum FrustumPlane : u32 { NEAR_PLANE = 0, FAR_PLANE, LEFT_PLANE, RIGHT_PLANE, TOP_PLANE, BOTTOM_PLANE };

  // The default frustum and viewport, then the frame, planes and projection
  // of the identity placement.
  NiCamera();
  ~NiCamera() override;

  static NiObject* Create();
  static void RegisterLoader();
  NiObject* NewClone() override;

  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  // Takes the count off a scene read from the file that contains the camera
  // (parent links are known only once every link is resolved).
  void FinishLoading() override;

  // A camera never widens its parent's world bound.
  bool HasValidWorldBound() const override { return false; }
  // The bound's centre follows the world translation; the radius stays.
  void RecomputeWorldBound() override;
  // The world placement, then the frame, planes and projection.
  void UpdateWorldTransform() override;

  // Frustum and viewport; changes take effect at the next world update.
  const NiCameraFrustum& GetViewFrustum() const { return m_kFrustum; }
  void SetViewFrustum(const NiCameraFrustum& kFrustum) { m_kFrustum = kFrustum; }
  const NiRect& GetViewPort() const { return m_kPort; }
  void SetViewPort(const NiRect& kPort) { m_kPort = kPort; }
  f32 GetLODAdjust() const { return m_fLODAdjust; }
  void SetLODAdjust(f32 fAdjust) { m_fLODAdjust = fAdjust; }

  // The frame of the last world update: viewing direction, up and right
  // (columns 0, 1 and 2 of the world rotation), and the projection rows.
  const NiPoint3& GetWorldDirection() const { return m_kWorldDir; }
  const NiPoint3& GetWorldUpVector() const { return m_kWorldUp; }
  const NiPoint3& GetWorldRightVector() const { return m_kWorldRight; }
  const float (*GetWorldToCameraMatrix() const)[4] { return m_aafWorldToCamera; }

  // What the camera renders. Counted, except for a scene that contains the
  // camera (a root with a camera child viewing that root), which would keep
  // itself alive through the camera: that link holds no count, and is
  // cleared if the scene is destroyed while the camera lives on.
  NiAVObject* GetScene() const { return m_spScene ? m_spScene.Get() : m_pkContainingScene; }
  void SetScene(NiAVObject* pkScene);
  NiRenderer* GetRenderer() const { return m_spRenderer; }
  void SetRenderer(NiRenderer* pkRenderer);

  // Screen overlays, drawn after the scene in array order; filled with the
  // array operations (removal leaves an empty slot, which every loop skips).
  NiTArray<NiRefPtr<NiObject>>& GetScreenPolygons() { return m_kScreenPolygons; }
  NiTArray<NiRefPtr<NiObject>>& GetScreenTextures() { return m_kScreenTextures; }
  // Empties the first slot holding the texture; the array keeps its size.
  void RemoveScreenTexture(NiObject* pkTexture);
  void FlagScreenPolygonsChanged();
  void DrawScreenTextures();
  static void SetScreenOverlayOps(const NiScreenOverlayOps& kOps) { ms_kOverlayOps = kOps; }
  static const NiScreenOverlayOps& GetScreenOverlayOps() { return ms_kOverlayOps; }

  // Rendering. A frame is ClearViewport (optional), RenderFrame and, for a
  // render target, PresentRendererFrame.
  void RenderFrame();
  // Clears the viewport's buffers unless the viewport is 0.001 or less wide
  // or tall, or there is no renderer.
  void ClearViewport(u32 uiFlags);
  void PresentRendererFrame();
  // Tells the renderer which frustum planes the next geometry still
  // crosses; only called while the renderer draws for this camera.
  void SendCullPlanesToRenderer();

  // The viewport position of a world point: false at or behind the camera
  // (outputs untouched) and outside the frustum's sides (outputs then hold
  // the normalised -1..1 position).
  bool WorldPointToViewport(const NiPoint3& kPoint, float& fX, float& fY) const;
  // The screen box of a sphere: x and y from -1 to 1, depth from 0 at the
  // near plane to 1 at the far plane, each clamped to its range.
  void GetScreenExtents(const NiBound& kBound, NiPoint3& kMin, NiPoint3& kMax) const;

  // Culling planes by index.
  NiTArray<NiPlane*>& GetCullingPlanes() { return m_kPlanes; }
  NiPlane* GetCullingPlane(u32 uiIndex) const { return m_kPlanes.GetAt(uiIndex); }
  u32 GetPlaneCount() const { return m_uiPlaneCount; }
  void SetPlaneCount(u32 uiCount) { m_uiPlaneCount = uiCount; }
  NiPlane& GetFrustumPlane(u32 uiIndex) { return m_akFrustumPlanes[uiIndex]; }

  // Culling bookkeeping; outside a culling descent these hold 0 and the
  // plane count.
  u32* GetPassedPlanes() { return m_auiPassedPlanes; }
  bool IsPlanePassed(u32 uiIndex) const { return (m_auiPassedPlanes[uiIndex >> 5] >> (uiIndex & 31)) & 1u; }
  void SetPlanePassed(u32 uiIndex) { m_auiPassedPlanes[uiIndex >> 5] |= 1u << (uiIndex & 31); }
  u32 GetActivePlaneCount() const { return m_uiActivePlaneCount; }
  void SetActivePlaneCount(u32 uiCount) { m_uiActivePlaneCount = uiCount; }

 protected:
  void CopyMembersTo(NiCamera* pkClone);

 private:
  void ComputeFrustumPlanes();
  void ComputeWorldToCamera();
  // Row r of the projection applied to (point, 1).
  float ProjectRow(int iRow, const NiPoint3& kPoint) const;

  float m_aafWorldToCamera[4][4] = {};
  NiPoint3 m_kWorldDir;
  NiPoint3 m_kWorldUp;
  NiPoint3 m_kWorldRight;
  NiCameraFrustum m_kFrustum{-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 2.0f};
  NiRect m_kPort{0.0f, 1.0f, 1.0f, 0.0f};
  NiRefPtr<NiAVObject> m_spScene;
  NiTArray<NiRefPtr<NiObject>> m_kScreenPolygons{5, 5};
  NiTArray<NiRefPtr<NiObject>> m_kScreenTextures{5, 5};
  NiRefPtr<NiRenderer> m_spRenderer;
  NiTArray<NiPlane*> m_kPlanes{kFrustumPlaneCount, 3};
  u32 m_uiPlaneCount = kFrustumPlaneCount;
  NiPlane m_akFrustumPlanes[kFrustumPlaneCount];
  u32 m_auiPassedPlanes[4] = {0, 0, 0, 0};
  u32 m_uiActivePlaneCount = kFrustumPlaneCount;
  f32 m_fLODAdjust = 1.0f;

  static NiScreenOverlayOps ms_kOverlayOps;
  friend class NiAVObjectWatch<NiCamera>;
  void ForgetObject(const NiAVObject* pkObject) {
    if (m_pkContainingScene == pkObject) m_pkContainingScene = nullptr;
  }
  NiAVObject* m_pkContainingScene = nullptr;  // the scene when it contains the camera (not counted)
  NiAVObjectWatch<NiCamera> m_kSceneWatch{this};
};
