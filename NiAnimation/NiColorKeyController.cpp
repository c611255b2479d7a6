/*
 * Samples a position key track and hands the value to derived controllers as a colour.
 * ColorAtNewTime does the gating, lookup and clamping, and leaves writing the colour to its
 * caller. Loading takes two passes: ReadFromStream notes the link id and ResolveLinks later
 * fetches the object, each after the base class has taken its own links.
 */
#include "NiAnimation/NiColorKeyController.h"

#include "NiMain/NiStream.h"

namespace {
float Clamp01(float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }
}  // namespace

NiColorKeyController::~NiColorKeyController() = default;

void NiColorKeyController::CopyMembersTo(NiColorKeyController* pkClone) {
  NiTimeController::CopyMembersTo(pkClone);
  // The data's own NewClone decides which object the clone ends up holding.
  pkClone->m_spPosData = m_spPosData ? NiKindCast<NiPosData>(m_spPosData->NewClone()) : nullptr;
}

bool NiColorKeyController::ColorAtNewTime(f32 fTime, NiColor& kColor) {
  if (!PassesUpdateGate(fTime) || !TargetIsValid() || m_spPosData == nullptr) return false;
  u32 uiNumKeys = 0;
  NiAnimationKey::KeyType eType = NiAnimationKey::KEY_BASE;
  NiAnimationKey* pkKeys = m_spPosData->GetAnim(uiNumKeys, eType);
  if (uiNumKeys == 0) return false;
  NiPoint3 kValue;
  // GetScaledTime is read only once the gate has let the time through; m_uiLastIdx carries the
  // segment found into the next lookup.
  NiPosContentKey::InterpolateAtTime(kValue, pkKeys, eType, uiNumKeys, m_uiLastIdx, GetScaledTime());
  // For example, (1.3, 0.5, -0.2) becomes (1, 0.5, 0).
  kColor = NiColor(Clamp01(kValue.x), Clamp01(kValue.y), Clamp01(kValue.z));
  return true;
}

void NiColorKeyController::ReadFromStream(NiStream& kStream) {
  NiTimeController::ReadFromStream(kStream);
  kStream.ReadLinkID();
}

void NiColorKeyController::ResolveLinks(NiStream& kStream) {
  NiTimeController::ResolveLinks(kStream);
  m_spPosData = NiKindCast<NiPosData>(kStream.GetNextLinkedObject());
}

bool NiColorKeyController::RegisterForSave(NiStream& kStream) {
  if (!NiTimeController::RegisterForSave(kStream)) return false;
  if (m_spPosData) m_spPosData->RegisterForSave(kStream);
  return true;
}

void NiColorKeyController::WriteToStream(NiStream& kStream) {
  NiTimeController::WriteToStream(kStream);
  kStream.WriteLinkID(m_spPosData);
}

bool NiColorKeyController::Equals(const NiObject* pkObject) const {
  if (!NiTimeController::Equals(pkObject)) return false;
  const auto* pkOther = static_cast<const NiColorKeyController*>(pkObject);
  if (GetSelector() != pkOther->GetSelector()) return false;
  if (m_spPosData == nullptr || pkOther->m_spPosData == nullptr) {
    return m_spPosData == nullptr && pkOther->m_spPosData == nullptr;
  }
  return m_spPosData->Equals(pkOther->m_spPosData);
}
