/*
 * Adds velocity to a particle for the part of a step that falls inside the bomb's time window.
 * ApplyOwn takes the particle's offset from the bomb's position, picks a push direction and a
 * distance by symmetry type, scales the push by decay type and adds it to the record's velocity;
 * the vertex itself is only read. Loading and saving go through the fields in one fixed order
 * after the base part, so a change to one needs the same change in the other.
 */
#include "NiAnimation/NiParticleBomb.h"

#include <cmath>

#include "NiMain/NiParticlesData.h"
#include "NiMain/NiStream.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiParticleBomb, NiParticleModifier);

NiParticleBomb::NiParticleBomb() = default;

NiObject* NiParticleBomb::Create() { return MAVO_NEW NiParticleBomb; }

NiObject* NiParticleBomb::NewClone() {
  NiParticleBomb* pkClone = MAVO_NEW NiParticleBomb;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  pkClone->m_fDecay = m_fDecay;
  pkClone->m_fDuration = m_fDuration;
  pkClone->m_fStrength = m_fStrength;
  pkClone->m_fStart = m_fStart;
  pkClone->m_uiDecayType = m_uiDecayType;
  pkClone->m_uiSymmetryType = m_uiSymmetryType;
  pkClone->m_kPosition = m_kPosition;
  pkClone->m_kDirection = m_kDirection;
  return pkClone;
}

bool NiParticleBomb::ApplyOwn(NiParticleRecord& kRecord, f32 fTime) {
  NiParticlesData* pkData = TargetData();
  if (pkData == nullptr || kRecord.m_usVertexID >= pkData->GetVertexCount()) return true;
  // Only the overlap of the step with the window counts. With start 1 and duration 2, a step from
  // 0.9 to 1.1 gives a width of 0.1, and a step that begins at 3 or later gives none.
  const f32 fFrom = m_fStart > kRecord.m_fLastUpdate ? m_fStart : kRecord.m_fLastUpdate;
  const f32 fEnd = m_fStart + m_fDuration;
  const f32 fTo = fEnd < fTime ? fEnd : fTime;
  if (fTo <= fFrom) return true;
  const f32 w = fTo - fFrom;

  const NiPoint3 D = pkData->GetVertices()[kRecord.m_usVertexID] - m_kPosition;
  const f32 L = D.Length();
  // The cut-off uses the full distance L even for a line or a plane, while the falloff below uses
  // R. With a direction of unit length R is at most L, so the linear factor stays between 0 and 1.
  if (m_uiDecayType != DECAY_NONE && L > m_fDecay) return true;
  // With a decay of 0 only a particle exactly at the position gets this far, and 0 / 0 would put
  // NaN into its velocity.
  if ((m_uiDecayType == DECAY_LINEAR || m_uiDecayType == DECAY_EXPONENTIAL) && m_fDecay == 0.0f) return true;

  NiPoint3 U;
  f32 R;
  if (m_uiSymmetryType == SPHERICAL) {
    if (L == 0.0f) return true;
    U = D * (1.0f / L);
    R = L;
  } else if (m_uiSymmetryType == PLANAR) {
    const f32 p = m_kDirection.Dot(D);
    // The push leads away from the plane on either side; a particle lying on the plane goes along
    // the direction.
    U = p >= 0.0f ? m_kDirection : -m_kDirection;
    R = p >= 0.0f ? p : -p;
  } else {
    // Any other type value is handled as a line too. Taking away the part of D along a unit
    // direction leaves the offset from the axis: D (3, 4, 0) with direction (0, 1, 0) gives p 4, E
    // (3, 0, 0) and R 3.
    const f32 p = m_kDirection.Dot(D);
    const NiPoint3 E = D - p * m_kDirection;
    R = E.Length();
    // On the axis E is zero and stays the direction, so the particle gets no push and nothing is
    // divided by 0.
    U = R != 0.0f ? E * (1.0f / R) : E;
  }
  f32 f = 1.0f;
  if (m_uiDecayType == DECAY_LINEAR) {
    f = (m_fDecay - R) / m_fDecay;
  } else if (m_uiDecayType == DECAY_EXPONENTIAL) {
    f = std::exp(-R / m_fDecay);
  }
  // For example, linear decay 10, R 4, strength 5 and an overlap of 0.1 give 0.6 * 5 * 0.1 = 0.3
  // along U.
  kRecord.m_kVelocity += ((f * m_fStrength) * w) * U;
  return true;
}

void NiParticleBomb::ReadFromStream(NiStream& kStream) {
  NiParticleModifier::ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_fDecay);
  NiBinaryLoad(kStream, m_fDuration);
  NiBinaryLoad(kStream, m_fStrength);
  NiBinaryLoad(kStream, m_fStart);
  NiBinaryLoad(kStream, m_uiDecayType);
  NiBinaryLoad(kStream, m_uiSymmetryType);
  m_kPosition.ReadFromStream(kStream);
  m_kDirection.ReadFromStream(kStream);
}

void NiParticleBomb::WriteToStream(NiStream& kStream) {
  NiParticleModifier::WriteToStream(kStream);
  NiBinarySave(kStream, m_fDecay);
  NiBinarySave(kStream, m_fDuration);
  NiBinarySave(kStream, m_fStrength);
  NiBinarySave(kStream, m_fStart);
  NiBinarySave(kStream, m_uiDecayType);
  NiBinarySave(kStream, m_uiSymmetryType);
  m_kPosition.WriteToStream(kStream);
  m_kDirection.WriteToStream(kStream);
}

bool NiParticleBomb::Equals(const NiObject* pkObject) const {
  if (!NiParticleModifier::Equals(pkObject)) return false;
  const NiParticleBomb* pkOther = static_cast<const NiParticleBomb*>(pkObject);
  return m_fDecay == pkOther->m_fDecay && m_fDuration == pkOther->m_fDuration && m_fStrength == pkOther->m_fStrength &&
         m_fStart == pkOther->m_fStart && m_uiDecayType == pkOther->m_uiDecayType &&
         m_uiSymmetryType == pkOther->m_uiSymmetryType && m_kPosition == pkOther->m_kPosition &&
         m_kDirection == pkOther->m_kDirection;
}
