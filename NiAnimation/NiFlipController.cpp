/*
 * Flips through a list of textures over time by swapping the texture in one map slot of a
 * texturing property. The time per texture and the list size determine the duration, so changes to
 * either go through UpdateDuration, which also moves the end of the key range. Update turns the
 * scaled time into a list index and writes that texture to the target. The duration is not
 * streamed; ResolveLinks derives it again once the list is filled.
 */
#include "NiAnimation/NiFlipController.h"

#include <cmath>

#include "NiMain/NiStream.h"
#include "NiMain/NiTexturingProperty.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiFlipController, NiTimeController);

namespace {
// The map slots a texturing property has.
constexpr u32 kMapSlots = 7;
}  // namespace

NiFlipController::~NiFlipController() = default;

NiObject* NiFlipController::Create() { return MAVO_NEW NiFlipController; }

void NiFlipController::SetTexture(NiSourceTexture* pkTexture, u32 uiIndex) {
  // The list is sized first because UpdateDuration counts its slots, empty ones included.
  if (uiIndex >= m_kTextures.GetSize()) m_kTextures.Resize(uiIndex + 1);
  m_kTextures.SetAtAndGrow(uiIndex, pkTexture);
  UpdateDuration();
}

void NiFlipController::UpdateDuration() {
  // With 4 textures, a delta of 0.25 and a start time of 2, the duration is 1 and the key range
  // ends at 3.
  m_fDuration = m_fDelta * f32(m_kTextures.GetSize());
  SetKeyRange(GetBeginKeyTime(), m_fFlipStartTime + m_fDuration);
  // Keeps the current index inside a list that has become shorter.
  if (m_uiIndex >= m_kTextures.GetSize()) m_uiIndex = 0;
}

void NiFlipController::SetStartTime(f32 fTime) {
  m_fFlipStartTime = fTime;
  SetKeyRange(fTime, fTime + m_fDuration);
}

void NiFlipController::SetDelta(f32 fDelta) {
  m_fDelta = fDelta;
  UpdateDuration();
}

// Limits the quotient before the cast, since converting NaN or an out-of-range float to an integer
// is undefined in C++. Negative results become large unsigned values: -1.5 gives -1, then
// 4294967295, which Update limits to the last texture.
u32 NiFlipController::IndexFromQuotient(f32 fQuotient) {
  s32 iIndex;
  if (std::isnan(fQuotient) || fQuotient <= -2147483648.0f) {
    iIndex = INT32_MIN;
  } else if (fQuotient >= 2147483648.0f) {
    iIndex = INT32_MAX;
  } else {
    iIndex = s32(fQuotient);
  }
  return u32(iIndex);
}

NiObject* NiFlipController::NewClone() {
  NiFlipController* pkClone = MAVO_NEW NiFlipController;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  // Sets the begin key time too; the later calls only move the end of the range as the duration
  // grows.
  pkClone->SetStartTime(m_fFlipStartTime);
  pkClone->SetDelta(m_fDelta);
  for (u32 i = 0; i < m_kTextures.GetSize(); ++i) pkClone->SetTexture(m_kTextures.GetAt(i), i);
  pkClone->UpdateDuration();
  pkClone->m_uiAffectedMap = m_uiAffectedMap;
  return pkClone;
}

void NiFlipController::ReadFromStream(NiStream& kStream) {
  NiTimeController::ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_uiAffectedMap);
  NiBinaryLoad(kStream, m_fFlipStartTime);
  NiBinaryLoad(kStream, m_fDelta);
  kStream.ReadLinkIDList();
}

void NiFlipController::ResolveLinks(NiStream& kStream) {
  NiTimeController::ResolveLinks(kStream);
  const u32 uiCount = kStream.GetNextLinkCount();
  m_kTextures.Resize(uiCount);
  for (u32 i = 0; i < uiCount; ++i) {
    // Each link keeps its position in the list, since the position decides when a texture is
    // shown.
    m_kTextures.SetAtAndGrow(i, NiKindCast<NiSourceTexture>(kStream.GetNextLinkedObject()));
  }
  UpdateDuration();
}

bool NiFlipController::RegisterForSave(NiStream& kStream) {
  if (!NiTimeController::RegisterForSave(kStream)) return false;
  for (u32 i = 0; i < m_kTextures.GetSize(); ++i) {
    if (NiSourceTexture* pkTexture = m_kTextures.GetAt(i)) pkTexture->RegisterForSave(kStream);
  }
  return true;
}

void NiFlipController::WriteToStream(NiStream& kStream) {
  NiTimeController::WriteToStream(kStream);
  NiBinarySave(kStream, m_uiAffectedMap);
  NiBinarySave(kStream, m_fFlipStartTime);
  NiBinarySave(kStream, m_fDelta);
  NiBinarySave(kStream, m_kTextures.GetSize());
  // Empty slots write a link as well, so the ids match the count and the positions survive a
  // reload.
  for (u32 i = 0; i < m_kTextures.GetSize(); ++i) kStream.WriteLinkID(m_kTextures.GetAt(i));
}

bool NiFlipController::Equals(const NiObject* pkObject) const {
  if (!NiTimeController::Equals(pkObject)) return false;
  const auto* pkOther = static_cast<const NiFlipController*>(pkObject);
  return m_uiAffectedMap == pkOther->m_uiAffectedMap && m_fFlipStartTime == pkOther->m_fFlipStartTime &&
         m_fDuration == pkOther->m_fDuration && m_fDelta == pkOther->m_fDelta;
}

bool NiFlipController::TargetIsValid() const { return IsKindOf(GetTarget(), NiTexturingProperty::ms_kRTTI); }

void NiFlipController::Update(f32 fTime) {
  if (!PassesUpdateGate(fTime)) return;
  const u32 n = m_kTextures.GetSize();
  if (n == 0) return;
  // With 4 textures over a duration of 1, an elapsed 0.6 gives 2.4 and so index 2. At exactly 1
  // the quotient is 4, which the next line limits to 3. A zero duration yields infinity or NaN,
  // which IndexFromQuotient handles.
  const u32 uiIndex = IndexFromQuotient(((GetScaledTime() - GetBeginKeyTime()) * f32(n)) / m_fDuration);
  m_uiIndex = uiIndex < n ? uiIndex : n - 1;
  // The index has already advanced by now, even when there is no suitable target to write to.
  if (!TargetIsValid() || m_uiAffectedMap >= kMapSlots) return;

  // An empty slot of the list leaves the map's texture as it is.
  NiSourceTexture* pkTexture = m_kTextures.GetAt(m_uiIndex);
  if (pkTexture == nullptr) return;
  NiTexturingProperty* pkProperty = static_cast<NiTexturingProperty*>(GetTarget());
  if (NiTexturingPropertyMap* pkMap = pkProperty->GetMap(m_uiAffectedMap)) {
    // Only the texture is replaced, so an existing map keeps its other settings.
    pkMap->m_spTexture = pkTexture;
    return;
  }
  // The slot has no map yet, so one is created; the bump slot takes the bump map class instead of
  // the plain one.
  NiTexturingPropertyMap* pkMap =
      m_uiAffectedMap == NiTexturingProperty::BUMP_INDEX
          ? MAVO_NEW NiTexturingPropertyBumpMap(pkTexture, NiTexturingPropertyMap::WRAP_S_WRAP_T,
                                                NiTexturingPropertyMap::FILTER_BILERP, 0)
          : MAVO_NEW NiTexturingPropertyMap(pkTexture, NiTexturingPropertyMap::WRAP_S_WRAP_T,
                                            NiTexturingPropertyMap::FILTER_BILERP, 0);
  if (pkMap == nullptr) return;
  pkProperty->SetMap(m_uiAffectedMap, pkMap);
  // A table loaded with fewer slots does not take the map.
  if (pkProperty->GetMap(m_uiAffectedMap) != pkMap) delete pkMap;
}
