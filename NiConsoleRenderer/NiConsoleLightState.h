// The lighting unit: the lights that affect a drawn object, its material and
// its vertex-colour property become the graphics processor's colour channel 0
// and up to eight hardware light objects, kept across draws in slots keyed
// by light. A slot's light object is rebuilt only when its light changed
// (revision) and re-placed only when the camera moved (view revision).
//
// For bump-mapped objects without an active environment map the unit also
// picks the light the texture stages emboss with: the brightest directional
// light, or a light made from the point and spot lights (mask 0x80, which
// hardware light 7 is kept free for while such an object is lit).
#pragma once

#include "engine/Mem/MAVONew.h"
#include "platform/gx/GXLighting.h"
#include "platform/os/types.h"

class NiDynamicEffect;
class NiDynamicEffectState;
class NiLight;
class NiObject;
class NiPoint3;
class NiPropertyState;

class NiConsoleLightState {
 public:
  MAVO_ALLOC_OPERATORS

  static constexpr s32 kMaxLights = 8;
  // The choice of the light made from point and spot lights.
  static constexpr u32 kSyntheticBumpLight = 0x80;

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

  // Sets up colour channel 0 for one draw. bVertexColors comes in as
  // whether the geometry has colours and goes out as whether the draw must
  // send them. kWorldTranslate is the drawn object's, for the distances of
  // the bump-light choice.
  void Apply(const NiDynamicEffectState* pkEffects, const NiPropertyState* pkProperties, bool& bVertexColors,
             bool bHasNormals, const NiPoint3& kWorldTranslate);
  // Unlit, white, material from the vertex colours or white.
  void ApplyUnlit(bool bMaterialFromVertex);

  // The camera moved: lights are re-placed at their next use.
  void SetViewMatrix(const f32 (*pafView)[4]);

  // The slot in use that holds the light, or the slots-in-use count when
  // none does.
  s32 FindSlot(const NiDynamicEffect* pkLight) const;
  // Frees the light's slot; answers FindSlot's result.
  s32 RemoveLight(const NiDynamicEffect* pkLight);

  s32 GetCapacity() const { return m_iCapacity; }
  s32 GetSlotsInUse() const { return m_iSlotsInUse; }
  const LightSlot* GetSlots() const { return m_pkSlots; }
  const u32* GetLightMasks() const { return m_puiLightMasks; }
  u32 GetViewRevision() const { return m_uiViewRevision; }
  const f32 (*GetViewMatrix() const)[4] { return m_aafView; }
  u8 GetLightMask() const { return m_ucLightMask; }

  // Values shared with the texture stages for embossing: the light chosen
  // (0 none, 0x80 the light made from point and spot lights, otherwise the
  // mask of the brightest directional light), the total brightness and the
  // light's position (camera space after Apply).
  static u32 GetBumpLightMask() { return ms_uiBumpLight; }
  static f32 GetBumpLightBrightness() { return ms_fBumpBrightness; }
  static const f32* GetBumpLightPosition() { return ms_afBumpLightPosition; }

  static u32 ms_uiBumpLight;
  static f32 ms_fBumpBrightness;
  static f32 ms_afBumpLightPosition[3];

 private:
  void AddLight(const NiLight* pkLight, bool bBumpWanted);
  void SetUpLight(const NiLight* pkLight, LightSlot& kSlot);
  void UpdateLightPlacement(const NiLight* pkLight, LightSlot& kSlot);
  void AccumulateBumpLight(const NiLight* pkLight, u32 uiMask);
  void PlaceLight(const NiLight* pkLight, GXLightObj& kObject, bool bDirection) const;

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
