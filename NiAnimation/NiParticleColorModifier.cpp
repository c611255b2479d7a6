/*
 * Colours a particle by the share of its life that has passed. ApplyOwn turns age over lifespan
 * into a key time, holds it within the first and last key times and writes the interpolated colour
 * into the target's colour array. Those two times are a cache filled by UpdateKeyRange, so they
 * must be refreshed when the colour data or its keys change. Loading takes two passes: the link is
 * read first and turned into colour data in ResolveLinks.
 */
#include "NiAnimation/NiParticleColorModifier.h"

#include "NiMain/NiParticlesData.h"
#include "NiMain/NiStream.h"

NiImplementRTTI(NiParticleColorModifier, NiParticleModifier);

namespace {
// NaN fails both comparisons and comes out unchanged.
f32 Clamped(f32 f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }
}  // namespace

NiParticleColorModifier::NiParticleColorModifier() = default;

NiObject* NiParticleColorModifier::Create() { return MAVO_NEW NiParticleColorModifier; }

NiObject* NiParticleColorModifier::NewClone() {
  NiParticleColorModifier* pkClone = MAVO_NEW NiParticleColorModifier;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  // The clone is handed the same colour data object, not a clone of it.
  pkClone->SetColorData(m_spColorData);
  return pkClone;
}

void NiParticleColorModifier::UpdateKeyRange() {
  // Clearing first means that missing data or an empty key list leaves the range 0 to 0 and not
  // the old one.
  m_fFirstKeyTime = 0.0f;
  m_fLastKeyTime = 0.0f;
  if (!m_spColorData) return;
  u32 uiCount = 0;
  NiAnimationKey::KeyType eType;
  NiAnimationKey* pkKeys = m_spColorData->GetAnim(uiCount, eType);
  if (pkKeys == nullptr || uiCount == 0) return;
  m_fFirstKeyTime = pkKeys->m_fTime;
  // The range relies on the keys being in rising time order. Plain indexing would step by the size
  // of the base key type, hence GetKeyAt.
  m_fLastKeyTime = NiAnimationKey::GetKeyAt(pkKeys, uiCount - 1)->m_fTime;
}

bool NiParticleColorModifier::ApplyOwn(NiParticleRecord& kRecord, f32) {
  NiParticlesData* pkData = TargetData();
  if (pkData == nullptr || pkData->GetColors() == nullptr || !m_spColorData ||
      kRecord.m_usVertexID >= pkData->GetVertexCount()) {
    return true;
  }
  u32 uiCount = 0;
  NiAnimationKey::KeyType eType;
  NiAnimationKey* pkKeys = m_spColorData->GetAnim(uiCount, eType);
  if (pkKeys == nullptr || uiCount == 0) return true;
  // A lifespan of 0 or less counts as the end of life, which also avoids the division. Age 1.5 of
  // lifespan 2 gives 0.75; with keys from 0.1 to 0.6 that is then held at 0.6.
  f32 a = kRecord.m_fLifeSpan > 0.0f ? kRecord.m_fAge / kRecord.m_fLifeSpan : 1.0f;
  if (a < m_fFirstKeyTime) a = m_fFirstKeyTime;
  if (a > m_fLastKeyTime) a = m_fLastKeyTime;
  u32 uiIndex = 0;
  NiColorRGBA kColor;
  NiColorContentKey::InterpolateAtTime(kColor, pkKeys, eType, uiCount, uiIndex, a);
  // Interpolation along a curve can overshoot its keys, so a channel that comes out at 1.1 is
  // stored as 1.
  pkData->GetColors()[kRecord.m_usVertexID] =
      NiColorRGBA(Clamped(kColor.r), Clamped(kColor.g), Clamped(kColor.b), Clamped(kColor.a));
  return true;
}

void NiParticleColorModifier::ReadFromStream(NiStream& kStream) {
  NiParticleModifier::ReadFromStream(kStream);
  kStream.ReadLinkID();
}

void NiParticleColorModifier::ResolveLinks(NiStream& kStream) {
  NiParticleModifier::ResolveLinks(kStream);
  // Links come back in the order they were read, so the base takes its own before this one.
  SetColorData(NiKindCast<NiColorData>(kStream.GetNextLinkedObject()));
}

bool NiParticleColorModifier::RegisterForSave(NiStream& kStream) {
  if (!NiParticleModifier::RegisterForSave(kStream)) return false;
  if (m_spColorData) m_spColorData->RegisterForSave(kStream);
  return true;
}

void NiParticleColorModifier::WriteToStream(NiStream& kStream) {
  NiParticleModifier::WriteToStream(kStream);
  kStream.WriteLinkID(m_spColorData);
}

bool NiParticleColorModifier::Equals(const NiObject* pkObject) const {
  if (!NiParticleModifier::Equals(pkObject)) return false;
  const NiColorData* pkOther = static_cast<const NiParticleColorModifier*>(pkObject)->m_spColorData;
  // Two modifiers without colour data match, and one with and one without do not; past this line
  // both pointers can be followed.
  if (!m_spColorData || pkOther == nullptr) return !m_spColorData && pkOther == nullptr;
  return m_spColorData->Equals(pkOther);
}
