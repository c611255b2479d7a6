/*
 * Turns the switched-on lights of an effect state, the material and the vertex-colour property
 * into one lit or unlit GX colour channel per draw. Apply clears the shared bump-light values,
 * walks the light list and passes the lights that need hardware to AddLight, which finds or claims
 * a slot, refreshes its light object and loads it. Slots hold camera-space positions, so
 * SetViewMatrix has to run before Apply when the camera moves. The static bump values describe the
 * latest Apply and are overwritten by the next one.
 */
#include "NiConsoleRenderer/NiConsoleLightState.h"

#include <cmath>

#include "NiConsoleRenderer/NiConsoleConversions.h"
#include "NiMain/NiDirectionalLight.h"
#include "NiMain/NiDynamicEffectState.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiPointLight.h"
#include "NiMain/NiPropertyState.h"
#include "NiMain/NiSpotLight.h"
#include "NiMain/NiTextureEffect.h"
#include "NiMain/NiTexturingProperty.h"
#include "NiMain/NiVertexColorProperty.h"
#include "engine/Mem/MAVONew.h"
#include "platform/mtx/mtx.h"

u32 NiConsoleLightState::ms_uiBumpLight = 0;
f32 NiConsoleLightState::ms_fBumpBrightness = 0.0f;
f32 NiConsoleLightState::ms_afBumpLightPosition[3] = {0.0f, 0.0f, 0.0f};

namespace {
// Directional lights are placed this far away against their direction.
constexpr f32 kDirectionalDistance = 1048576.0f;

GXColor ToColor(const NiColor& kColor, f32 fAlpha) {
  return GXColor{NiConsoleSaturateByte(kColor.r), NiConsoleSaturateByte(kColor.g), NiConsoleSaturateByte(kColor.b),
                 NiConsoleSaturateByte(fAlpha)};
}

// A material's colours, or the default material's when there is none.
struct Material {
  // Without a material property a surface is mid grey, opaque and does not glow.
  NiColor kAmbient{0.5f, 0.5f, 0.5f};
  NiColor kDiffuse{0.5f, 0.5f, 0.5f};
  NiColor kEmissive{0.0f, 0.0f, 0.0f};
  f32 fAlpha = 1.0f;
};

// The defaults stay in place when the property state or its material is missing, so Apply needs no
// null checks of its own.
Material MaterialOf(const NiPropertyState* pkProperties) {
  Material kMaterial;
  const auto* pkProperty = pkProperties != nullptr
                               ? static_cast<const NiMaterialProperty*>(pkProperties->GetProperty(NiProperty::MATERIAL))
                               : nullptr;
  if (pkProperty != nullptr) {
    kMaterial.kAmbient = pkProperty->GetAmbient();
    kMaterial.kDiffuse = pkProperty->GetDiffuse();
    kMaterial.kEmissive = pkProperty->GetEmissive();
    kMaterial.fAlpha = pkProperty->GetAlpha();
  }
  return kMaterial;
}

NiColor operator*(const NiColor& kA, const NiColor& kB) { return NiColor(kA.r * kB.r, kA.g * kB.g, kA.b * kB.b); }

Vec ToVec(const NiPoint3& kPoint) { return Vec{kPoint.x, kPoint.y, kPoint.z}; }
}  // namespace

// A failed allocation is only recorded as a null pointer. IsValid reports it and
// NiConsoleRenderer::Initialise gives up on it, so the other methods use both arrays unchecked.
NiConsoleLightState::NiConsoleLightState() {
  m_pkSlots = MAVO_NEW_ARRAY(LightSlot, kMaxLights);
  m_puiLightMasks = MAVO_NEW_ARRAY(u32, kMaxLights);
  if (m_puiLightMasks != nullptr) {
    // Slot i owns bit i: slot 0 gives 0x01 and slot 7 gives 0x80. GXLightID uses the same one-bit
    // values, so an entry serves both as the id to load under and as the bit in the channel's
    // light mask.
    for (s32 i = 0; i < kMaxLights; ++i) m_puiLightMasks[i] = 1u << i;
  }
}

NiConsoleLightState::~NiConsoleLightState() {
  MAVODeleteArray(m_pkSlots);
  MAVODeleteArray(m_puiLightMasks);
}

// Raising the revision puts the stamps in the slots out of date without touching the slots.
// AddLight compares the two and re-places a light when a draw next uses it.
void NiConsoleLightState::SetViewMatrix(const f32 (*pafView)[4]) {
  ++m_uiViewRevision;
  PSMTXCopy(pafView, m_aafView);
}

// Compares effect indices rather than pointers. Freed slots stay inside the searched range with
// the id -1, so a light's index must not be -1.
s32 NiConsoleLightState::FindSlot(const NiDynamicEffect* pkLight) const {
  for (s32 i = 0; i < m_iSlotsInUse; ++i) {
    if (m_pkSlots[i].m_iLightId == pkLight->GetIndex()) return i;
  }
  return m_iSlotsInUse;
}

s32 NiConsoleLightState::RemoveLight(const NiDynamicEffect* pkLight) {
  const s32 iSlot = FindSlot(pkLight);
  if (iSlot < m_iSlotsInUse) {
    LightSlot& kSlot = m_pkSlots[iSlot];
    // m_iSlotsInUse does not shrink: the hole stays in the range FindSlot searches, and AddLight
    // fills it before it takes a slot at the end.
    kSlot.m_iLightId = -1;
    kSlot.m_uiRevision = 0;
    kSlot.m_uiUsedThisDraw = 0;
  }
  return iSlot;
}

void NiConsoleLightState::Apply(const NiDynamicEffectState* pkEffects, const NiPropertyState* pkProperties,
                                bool& bVertexColors, bool bHasNormals, const NiPoint3& kWorldTranslate) {
  // Cleared before the early return below, so an object that turns out unlit or without a bump map
  // leaves no choice from the previous draw for the texture stages to read.
  m_ucLightMask = 0;
  ms_uiBumpLight = 0;
  m_fBrightest = 0.0f;
  ms_fBumpBrightness = 0.0f;
  m_uiPositionalCount = 0;
  ms_afBumpLightPosition[0] = ms_afBumpLightPosition[1] = ms_afBumpLightPosition[2] = 0.0f;
  // AccumulateBumpLight measures the distance of point and spot lights from this world-space
  // point.
  m_afReferencePoint[0] = kWorldTranslate.x;
  m_afReferencePoint[1] = kWorldTranslate.y;
  m_afReferencePoint[2] = kWorldTranslate.z;

  const auto* pkTexturing =
      pkProperties != nullptr
          ? static_cast<const NiTexturingProperty*>(pkProperties->GetProperty(NiProperty::TEXTURING))
          : nullptr;

  // The bump light is wanted for a bump map that no environment map uses.
  bool bBumpWanted = false;
  // The count is tested first so that a property with too few maps is not indexed past its end.
  if (pkTexturing != nullptr && pkTexturing->GetMapCount() > NiTexturingProperty::BUMP_INDEX &&
      pkTexturing->GetMap(NiTexturingProperty::BUMP_INDEX) != nullptr) {
    const NiTextureEffect* pkEnvironment = pkEffects != nullptr ? pkEffects->GetEnvironmentMap() : nullptr;
    // An environment map that is switched off counts as none, so the bump light is still wanted.
    bBumpWanted = pkEnvironment == nullptr || !pkEnvironment->GetSwitch();
  }
  // Hardware light 7 stays free for the light made from point and spot
  // lights; the capacity is back to eight when this returns.
  m_iCapacity = bBumpWanted ? kMaxLights - 1 : kMaxLights;

  // A replace-mode base texture bypasses lighting and vertex colours.
  const NiTexturingPropertyMap* pkBase = pkTexturing != nullptr && pkTexturing->GetMapCount() > 0
                                             ? pkTexturing->GetMap(NiTexturingProperty::BASE_INDEX)
                                             : nullptr;
  if (pkBase != nullptr && pkBase->m_spTexture && pkTexturing->GetApplyMode() == NiTexturingProperty::APPLY_REPLACE) {
    const GXColor kWhite = {255, 255, 255, 255};
    GXSetChanAmbColor(GX_COLOR0A0, kWhite);
    GXSetChanMatColor(GX_COLOR0A0, kWhite);
    // A disabled channel outputs its material source directly, here the white register, and a
    // texture multiplied by white keeps its colour.
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetNumChans(1);
    bVertexColors = false;
    m_iCapacity = kMaxLights;
    return;
  }

  // The vertex-colour property decides whether vertex colours are the
  // material colour (bMaterialFromVertex) and whether the material register
  // holds the emissive colour (bEmissiveMaterial).
  const auto* pkVertexColor =
      pkProperties != nullptr
          ? static_cast<const NiVertexColorProperty*>(pkProperties->GetProperty(NiProperty::VERTEX_COLOR))
          : nullptr;
  // No property means ignored vertex colours and full lighting: the object then takes its colour
  // from the material's diffuse colour and the lights.
  const u32 uiSource = pkVertexColor != nullptr ? pkVertexColor->m_eSource : NiVertexColorProperty::SOURCE_IGNORE;
  const u32 uiLighting = pkVertexColor != nullptr ? pkVertexColor->m_eLighting : NiVertexColorProperty::LIGHTING_E_A_D;
  bool bMaterialFromVertex = false;
  bool bEmissiveMaterial = false;
  bool bLighting = false;
  // Emissive-only objects leave the channel unlit. Vertex colours marked as emissive become the
  // output if the geometry has them; otherwise the material's emissive colour goes into the
  // register.
  if (uiLighting == NiVertexColorProperty::LIGHTING_E) {
    if (uiSource == NiVertexColorProperty::SOURCE_EMISSIVE && bVertexColors) {
      bMaterialFromVertex = true;
    } else {
      bVertexColors = false;
      bEmissiveMaterial = true;
    }
  } else {
    bLighting = true;
    if (uiSource == NiVertexColorProperty::SOURCE_IGNORE) {
      bVertexColors = false;
    } else {
      // Geometry without colours still falls back to the material register here.
      bMaterialFromVertex = bVertexColors;
    }
  }
  // The diffuse term needs a normal. Without one the object shows its material or vertex colour as
  // it is, and the light list is not walked.
  if (!bHasNormals) bLighting = false;

  const Material kMaterial = MaterialOf(pkProperties);
  // The channel has no emissive input, so the emissive colour is carried in the ambient register
  // together with the lights' ambient part.
  NiColor kSum = kMaterial.kEmissive;
  if (bLighting) {
    // AddLight may take over a slot whose mark is 0. Marks left from the previous draw would make
    // idle slots look busy and lights would be dropped.
    for (s32 i = 0; i < m_iSlotsInUse; ++i) m_pkSlots[i].m_uiUsedThisDraw = 0;
    NiColor kAmbient(0.0f, 0.0f, 0.0f);
    for (const NiDynamicEffectState::ListItem* pkItem = pkEffects != nullptr ? pkEffects->GetLightList() : nullptr;
         pkItem != nullptr; pkItem = pkItem->m_pkNext) {
      const NiLight* pkLight = NiKindCast<NiLight>(pkItem->m_pkItem);
      // A zero dimmer scales both ambient and diffuse to nothing, so such a light would only waste
      // a slot.
      if (pkLight == nullptr || !pkLight->GetSwitch() || pkLight->GetDimmer() == 0.0f) continue;
      const f32 fDimmer = pkLight->GetDimmer();
      const NiColor& kLightAmbient = pkLight->GetAmbientColor();
      kAmbient.r += kLightAmbient.r * fDimmer;
      kAmbient.g += kLightAmbient.g * fDimmer;
      kAmbient.b += kLightAmbient.b * fDimmer;
      // The ambient part is already summed above, and a purely ambient light has nothing else to
      // give, so it takes no hardware light.
      if (pkLight->GetEffectType() != NiDynamicEffect::AMBIENT_LIGHT) AddLight(pkLight, bBumpWanted);
    }
    // The hardware multiplies ambient and lights by one material colour, so a separate material
    // ambient has to be applied here. A light ambient of 0.5 at dimmer 0.5 gives 0.25; with
    // SOURCE_AMB_DIFF and a material ambient of 0.5, 0.125 is added to the emissive colour,
    // otherwise the full 0.25.
    const NiColor kAdded =
        uiSource == NiVertexColorProperty::SOURCE_AMB_DIFF ? kAmbient * kMaterial.kAmbient : kAmbient;
    kSum.r += kAdded.r;
    kSum.g += kAdded.g;
    kSum.b += kAdded.b;
  }

  if (!bMaterialFromVertex) {
    GXSetChanMatColor(GX_COLOR0A0,
                      ToColor(bEmissiveMaterial ? kMaterial.kEmissive : kMaterial.kDiffuse, kMaterial.fAlpha));
  }

  // Brightness 0 means no light contributed, and the test also guards the division. Point lights
  // of brightness 0.5 at x = 0 and 0.25 at x = 3 sum to 0.75, and 0.75 / 0.75 puts the light at x
  // = 1 before the move to camera space.
  if (bBumpWanted && ms_fBumpBrightness != 0.0f) {
    const Vec kSumPosition = {ms_afBumpLightPosition[0] / ms_fBumpBrightness,
                              ms_afBumpLightPosition[1] / ms_fBumpBrightness,
                              ms_afBumpLightPosition[2] / ms_fBumpBrightness};
    Vec kCamera;
    PSMTXMultVec(m_aafView, &kSumPosition, &kCamera);
    ms_afBumpLightPosition[0] = kCamera.x;
    ms_afBumpLightPosition[1] = kCamera.y;
    ms_afBumpLightPosition[2] = kCamera.z;
    // Capped only after the division, which needs the uncapped total.
    if (ms_fBumpBrightness > 1.0f) ms_fBumpBrightness = 1.0f;
  }

  // Alpha goes through the same lit channel. Full ambient alpha makes the clamped light sum 1, so
  // the material's alpha comes out unchanged.
  GXSetChanAmbColor(GX_COLOR0A0, ToColor(kSum, 1.0f));
  // GX_AF_SPOT switches on distance attenuation as well as cones, so point lights need it too.
  GXSetChanCtrl(GX_COLOR0A0, bLighting ? GX_TRUE : GX_FALSE, GX_SRC_REG, bMaterialFromVertex ? GX_SRC_VTX : GX_SRC_REG,
                m_ucLightMask, GX_DF_CLAMP, GX_AF_SPOT);
  GXSetNumChans(1);
  m_iCapacity = kMaxLights;
}

// Leaves the slots and the bump values alone, so cached lights survive an unlit draw.
void NiConsoleLightState::ApplyUnlit(bool bMaterialFromVertex) {
  const GXColor kWhite = {255, 255, 255, 255};
  GXSetChanAmbColor(GX_COLOR0A0, kWhite);
  if (!bMaterialFromVertex) GXSetChanMatColor(GX_COLOR0A0, kWhite);
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, bMaterialFromVertex ? GX_SRC_VTX : GX_SRC_REG, GX_LIGHT_NULL,
                GX_DF_NONE, GX_AF_NONE);
  GXSetNumChans(1);
}

// Makes sure the light has an up-to-date slot, loads it and adds its bit to the channel mask. A
// light that finds no slot returns early and so adds neither a bit nor bump brightness.
void NiConsoleLightState::AddLight(const NiLight* pkLight, bool bBumpWanted) {
  s32 iSlot = FindSlot(pkLight);
  if (iSlot == m_iSlotsInUse) {
    // A free slot, else the last taken one whose light is not used in this
    // draw; with neither the light is left out of this draw.
    s32 iReusable = -1;
    s32 i = 0;
    // With capacity 7 and slots 0 to 6 taken, of which 2 and 5 are unused in this draw, the loop
    // ends at 7 with iReusable 5. A hole met on the way ends it sooner and is preferred, which
    // keeps cached lights alive longer.
    for (; i < m_iCapacity && m_pkSlots[i].m_iLightId != -1; ++i) {
      if (m_pkSlots[i].m_uiUsedThisDraw == 0) iReusable = i;
    }
    if (i < m_iCapacity) {
      iSlot = i;
    } else if (iReusable >= 0) {
      iSlot = iReusable;
    } else {
      return;
    }
    m_pkSlots[iSlot].m_iLightId = pkLight->GetIndex();
    SetUpLight(pkLight, m_pkSlots[iSlot]);
    // Only a slot taken at the end extends the range; holes and reused slots already lie inside
    // it.
    if (iSlot == m_iSlotsInUse) ++m_iSlotsInUse;
  } else {
    LightSlot& kSlot = m_pkSlots[iSlot];
    // A changed light is rebuilt in full, which places it with the current view as well. The
    // cheaper re-placement is enough when just the camera has moved.
    if (kSlot.m_uiRevision != pkLight->GetRevisionID()) {
      SetUpLight(pkLight, kSlot);
    } else if (kSlot.m_uiViewRevision != m_uiViewRevision) {
      kSlot.m_uiViewRevision = m_uiViewRevision;
      UpdateLightPlacement(pkLight, kSlot);
    }
  }

  LightSlot& kSlot = m_pkSlots[iSlot];
  const u32 uiMask = m_puiLightMasks[iSlot];
  kSlot.m_uiUsedThisDraw = 1;
  GXLoadLightObjImm(&kSlot.m_kLight, GXLightID(uiMask));
  if (bBumpWanted) AccumulateBumpLight(pkLight, uiMask);
  m_ucLightMask = u8(m_ucLightMask | uiMask);
}

// Writes the light in camera space, where GX lights vertices. bDirection is false when a
// re-placement can leave the stored direction alone.
void NiConsoleLightState::PlaceLight(const NiLight* pkLight, GXLightObj& kObject, bool bDirection) const {
  switch (pkLight->GetEffectType()) {
    case NiDynamicEffect::DIR_LIGHT: {
      const Vec kWorld = ToVec(static_cast<const NiDirectionalLight*>(pkLight)->GetWorldDirection());
      Vec kDir;
      // The SR form applies rotation without translation, as a direction must not shift with the
      // camera's position.
      PSMTXMultVecSR(m_aafView, &kWorld, &kDir);
      // GX lights have positions only, so a direction becomes a far point: camera-space direction
      // (0, 0, -1) gives position (0, 0, 1048576).
      GXInitLightPos(&kObject, kDir.x * -kDirectionalDistance, kDir.y * -kDirectionalDistance,
                     kDir.z * -kDirectionalDistance);
      if (bDirection) GXInitLightDir(&kObject, kDir.x, kDir.y, kDir.z);
      break;
    }
    case NiDynamicEffect::POINT_LIGHT:
    case NiDynamicEffect::SPOT_LIGHT: {
      const Vec kWorld = ToVec(pkLight->GetWorldTranslate());
      Vec kPos;
      PSMTXMultVec(m_aafView, &kWorld, &kPos);
      GXInitLightPos(&kObject, kPos.x, kPos.y, kPos.z);
      if (!bDirection) break;
      if (pkLight->GetEffectType() == NiDynamicEffect::POINT_LIGHT) {
        GXInitLightDir(&kObject, -kPos.x, -kPos.y, -kPos.z);
      } else {
        const Vec kWorldDir = ToVec(static_cast<const NiSpotLight*>(pkLight)->GetWorldDirection());
        Vec kDir;
        PSMTXMultVecSR(m_aafView, &kWorldDir, &kDir);
        GXInitLightDir(&kObject, kDir.x, kDir.y, kDir.z);
      }
      break;
    }
    default:
      break;
  }
}

void NiConsoleLightState::SetUpLight(const NiLight* pkLight, LightSlot& kSlot) {
  const f32 fDimmer = pkLight->GetDimmer();
  const NiColor& kDiffuse = pkLight->GetDiffuseColor();
  GXInitLightColor(&kSlot.m_kLight,
                   GXColor{NiConsoleSaturateByte(fDimmer * kDiffuse.r), NiConsoleSaturateByte(fDimmer * kDiffuse.g),
                           NiConsoleSaturateByte(fDimmer * kDiffuse.b), 255});
  PlaceLight(pkLight, kSlot.m_kLight, true);
  switch (pkLight->GetEffectType()) {
    case NiDynamicEffect::DIR_LIGHT:
      GXInitLightAttn(&kSlot.m_kLight, 1, 0, 0, 1, 0, 0);
      // GXInitLightSpot rewrites the angle coefficients that GXInitLightAttn sets, so it has to
      // come second. In the other order a spot light would be left with three zero coefficients
      // and give no light.
      GXInitLightSpot(&kSlot.m_kLight, 0, GX_SP_OFF);
      break;
    case NiDynamicEffect::POINT_LIGHT:
    case NiDynamicEffect::SPOT_LIGHT: {
      // A spot light is a point light with a cone.
      const auto* pkPoint = static_cast<const NiPointLight*>(pkLight);
      const bool bSpot = pkLight->GetEffectType() == NiDynamicEffect::SPOT_LIGHT;
      GXInitLightAttn(&kSlot.m_kLight, 0, 0, bSpot ? 0.0f : 1.0f, pkPoint->GetConstantAttenuation(),
                      pkPoint->GetLinearAttenuation(), pkPoint->GetQuadraticAttenuation());
      GXInitLightSpot(&kSlot.m_kLight, bSpot ? static_cast<const NiSpotLight*>(pkLight)->GetSpotAngle() : 0.0f,
                      bSpot ? GX_SP_COS2 : GX_SP_OFF);
      break;
    }
    default:
      break;
  }
  // The view revision is not stamped here, so the next use may place the light once more.
  kSlot.m_uiRevision = pkLight->GetRevisionID();
}

// With the cone off the angle term is constant, so a stale direction in a directional or point
// light has no effect.
void NiConsoleLightState::UpdateLightPlacement(const NiLight* pkLight, LightSlot& kSlot) {
  // Directional and point lights move only their position; spot lights
  // turn too.
  PlaceLight(pkLight, kSlot.m_kLight, pkLight->GetEffectType() == NiDynamicEffect::SPOT_LIGHT);
}

// Adds one light to the bump-light totals and updates the choice of light. Apply has to have reset
// the totals and set the reference point first.
void NiConsoleLightState::AccumulateBumpLight(const NiLight* pkLight, u32 uiMask) {
  const NiColor& kDiffuse = pkLight->GetDiffuseColor();
  // Luminance weights that add up to 1: a white light at dimmer 0.5 has brightness 0.5.
  f32 fBrightness = (0.299f * kDiffuse.r + 0.587f * kDiffuse.g + 0.114f * kDiffuse.b) * pkLight->GetDimmer();
  if (pkLight->GetEffectType() == NiDynamicEffect::DIR_LIGHT) {
    ms_fBumpBrightness += fBrightness;
    if (fBrightness > m_fBrightest) {
      m_fBrightest = fBrightness;
      // Once a point or spot light has made the choice synthetic, a brighter directional light
      // raises m_fBrightest but does not take the choice back.
      if (ms_uiBumpLight != kSyntheticBumpLight) ms_uiBumpLight = uiMask;
    }
    return;
  }
  if (!IsKindOf(pkLight, NiPointLight::ms_kRTTI)) return;
  const auto* pkPoint = static_cast<const NiPointLight*>(pkLight);
  const NiPoint3& kPosition = pkLight->GetWorldTranslate();
  const NiPoint3 kOffset(kPosition.x - m_afReferencePoint[0], kPosition.y - m_afReferencePoint[1],
                         kPosition.z - m_afReferencePoint[2]);
  const f32 fDistance = kOffset.Length();
  const f32 fAttenuation = pkPoint->GetConstantAttenuation() + pkPoint->GetLinearAttenuation() * fDistance +
                           pkPoint->GetQuadraticAttenuation() * fDistance * fDistance;
  // Attenuation may dim a light but not brighten it. Constant 1 and linear 0.5 at distance 2 give
  // 2, so the factor is 0.5; a sum of 0 would divide by zero and counts as no attenuation.
  const f32 fFactor = fAttenuation == 0.0f ? 1.0f : std::fmin(1.0f, 1.0f / fAttenuation);
  fBrightness *= fFactor;
  ms_fBumpBrightness += fBrightness;
  if (fBrightness > m_fBrightest) {
    m_fBrightest = fBrightness;
    ms_uiBumpLight = kSyntheticBumpLight;
  }
  // The cap limits the light's weight in the position sum; the total above has already received
  // the full value.
  if (fBrightness > 1.0f) fBrightness = 1.0f;
  ms_afBumpLightPosition[0] += fBrightness * kPosition.x;
  ms_afBumpLightPosition[1] += fBrightness * kPosition.y;
  ms_afBumpLightPosition[2] += fBrightness * kPosition.z;
  ++m_uiPositionalCount;
}
