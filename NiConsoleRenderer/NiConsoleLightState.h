// The lighting unit: the lights that affect a drawn object, its material and
// its vertex-colour property become the graphics processor's colour channel
// and up to eight hardware light objects, kept across draws in slots keyed
// by light. This holds the unit's state; the draw path's operations on it
// (applying, camera updates, removing a light) come with the drawing code.
#pragma once

#include "platform/gx/GXLighting.h"
#include "platform/os/types.h"

class NiConsoleLightState {
 public:
  static constexpr s32 kMaxLights = 8;

  // One hardware light object and the scene light it stands for.
  struct LightSlot {
    s32 m_iLightId = -1;  // the light's effect index; -1: free
    u32 m_uiRevision = 0;
    u32 m_uiUsedThisDraw = 0;
    u32 m_uiViewRevision = 0;
    GXLightObj m_kLight = {};
  };

  NiConsoleLightState();
  ~NiConsoleLightState();

  NiConsoleLightState(const NiConsoleLightState&) = delete;
  NiConsoleLightState& operator=(const NiConsoleLightState&) = delete;

  // False when the slot or mask arrays could not be allocated.
  bool IsValid() const { return m_pkSlots != nullptr && m_puiLightMasks != nullptr; }

  s32 GetCapacity() const { return m_iCapacity; }
  s32 GetSlotsInUse() const { return m_iSlotsInUse; }
  const LightSlot* GetSlots() const { return m_pkSlots; }
  const u32* GetLightMasks() const { return m_puiLightMasks; }
  u32 GetViewRevision() const { return m_uiViewRevision; }

  // Frees the slot of the light with that effect index; answers the slot,
  // or -1 when no slot holds the light.
  s32 RemoveLight(s32 iLightId);

  // Values shared with the texture stages for embossing: the light chosen
  // (0 none, 0x80 the light made from point and spot lights, otherwise the
  // mask of the brightest directional light), the total brightness and the
  // light's position.
  static u32 ms_uiBumpLight;
  static f32 ms_fBumpBrightness;
  static f32 ms_afBumpLightPosition[3];

 private:
  s32 m_iCapacity = kMaxLights;
  s32 m_iSlotsInUse = 0;
  LightSlot* m_pkSlots = nullptr;
  f32 m_aafView[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  u32* m_puiLightMasks = nullptr;
  u8 m_ucLightMask = 0;
  u32 m_uiViewRevision = 0;
  f32 m_afReferencePoint[3] = {0, 0, 0};
  f32 m_fBrightest = 0.0f;
  u32 m_uiPositionalCount = 0;
};
