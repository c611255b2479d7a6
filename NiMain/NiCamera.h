// A scene object that looks along its own first axis and renders a scene.
// This unit holds what the scene graph's culling reads and narrows of a
// camera: its culling planes by index, their number, the 128-bit set of
// planes the current culling descent lies wholly inside, and the count of
// planes still active. By default the six frustum planes (near, far, left,
// right, top, bottom) are the culling planes.
#pragma once

#include "NiMain/NiAVObject.h"
#include "NiMain/NiPlane.h"

class NiCamera : public NiAVObject {
  NiDeclareRTTI

 public:
  static constexpr u32 kFrustumPlaneCount = 6;
  // Plane indices the passed-plane set can hold.
  static constexpr u32 kMaxPlanes = 128;

  NiCamera();
  ~NiCamera() override = default;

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

 private:
  NiTArray<NiPlane*> m_kPlanes{kFrustumPlaneCount, 3};
  u32 m_uiPlaneCount = kFrustumPlaneCount;
  NiPlane m_akFrustumPlanes[kFrustumPlaneCount];
  u32 m_auiPassedPlanes[4] = {0, 0, 0, 0};
  u32 m_uiActivePlaneCount = kFrustumPlaneCount;
};
