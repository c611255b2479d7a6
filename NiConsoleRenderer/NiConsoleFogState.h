// The fog unit: linear fog between a start and an end distance computed from
// the fog property's depth and the camera's near and far distances, in the
// property's colour. The far scale (the renderer's scale setting) stretches
// the end beyond the far distance once fog is on.
#pragma once

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

class NiFogProperty;

class NiConsoleFogState {
 public:
  MAVO_ALLOC_OPERATORS

  NiConsoleFogState() = default;

  // fNear and fFar: the camera's frustum distances.
  void Apply(const NiFogProperty* pkFog, f32 fNear, f32 fFar);
  // Fog off (screen-space drawing).
  void Disable();

  f32 GetFarScale() const { return m_fFarScale; }
  // A value of 0 or below becomes 0.00001; the extension follows as 1/v - 1.
  void SetFarScale(f32 fScale);

  f32 GetNear() const { return m_fNear; }
  f32 GetEnd() const { return m_fEnd; }
  f32 GetDepth() const { return m_fDepth; }
  f32 GetStart() const { return m_fStart; }
  f32 GetExtension() const { return m_fExtension; }
  bool IsOn() const { return m_uiOn != 0; }

 private:
  // The property's colour as saturated bytes; true when they changed.
  bool UpdateColor(const NiFogProperty* pkFog);

  f32 m_fNear = 0.0f;
  f32 m_fEnd = 0.0f;
  f32 m_fDepth = 0.0f;
  f32 m_fStart = 0.0f;
  f32 m_fFarScale = 1.0f;
  f32 m_fExtension = 0.0f;
  u8 m_aucColor[4] = {0, 0, 0, 0};  // r, g, b; the fourth byte stays 0
  u32 m_uiOn = 0;
};
