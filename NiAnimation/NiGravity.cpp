/*
 * Adds a pull or push to a particle's velocity, scaled by the time since that particle was last
 * updated. ApplyOwn reads the position from the target's vertex array and changes only the
 * velocity in the record. The five settings travel together through cloning, streaming and
 * comparison, so a new one must be added to each.
 */
#include "NiAnimation/NiGravity.h"

#include <cmath>

#include "NiMain/NiParticlesData.h"
#include "NiMain/NiStream.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiGravity, NiParticleModifier);

NiGravity::NiGravity() = default;

NiObject* NiGravity::Create() { return MAVO_NEW NiGravity; }

NiObject* NiGravity::NewClone() {
  NiGravity* pkClone = MAVO_NEW NiGravity;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  pkClone->m_fDecay = m_fDecay;
  pkClone->m_fStrength = m_fStrength;
  pkClone->m_uiForceType = m_uiForceType;
  pkClone->m_kPosition = m_kPosition;
  pkClone->m_kDirection = m_kDirection;
  return pkClone;
}

bool NiGravity::ApplyOwn(NiParticleRecord& kRecord, f32 fTime) {
  NiParticlesData* pkData = TargetData();
  // A missing target or a vertex index past the array leaves the velocity alone but still answers
  // true.
  if (pkData == nullptr || kRecord.m_usVertexID >= pkData->GetVertexCount()) return true;
  const NiPoint3& X = pkData->GetVertices()[kRecord.m_usVertexID];
  const f32 dt = fTime - kRecord.m_fLastUpdate;
  NiPoint3 kForce;
  // Every value other than FORCE_SPHERICAL takes the planar branch, including unknown ones read
  // from a stream.
  if (m_uiForceType == FORCE_SPHERICAL) {
    NiPoint3 D = m_kPosition - X;
    const f32 L = D.Length();
    // A particle exactly at the centre keeps D at zero, which avoids a division by zero and gives
    // no force.
    if (L != 0.0f) D = D * (1.0f / L);
    // Decay 0.5 at distance 2 gives exp(-1), about 0.37 of the full force.
    const f32 f = m_fDecay != 0.0f ? std::exp(-m_fDecay * L) : 1.0f;
    kForce = (m_fStrength * (f * D)) * 1.6f;
  } else {
    f32 f = 1.0f;
    // The dot product measures distance from the plane through the position across the direction,
    // on either side; it is in world units only if the direction has length 1.
    if (m_fDecay != 0.0f) f = std::exp(-m_fDecay * std::fabs(m_kDirection.Dot(m_kPosition - X)));
    kForce = (m_fStrength * (f * m_kDirection)) * 1.6f;
  }
  // With strength 1, no decay and a unit direction, the force is 1.6, so 0.5 seconds add 0.8 to
  // the speed along it.
  kRecord.m_kVelocity += dt * kForce;
  return true;
}

void NiGravity::ReadFromStream(NiStream& kStream) {
  NiParticleModifier::ReadFromStream(kStream);
  // The read order must match WriteToStream field by field, as the values carry no labels.
  NiBinaryLoad(kStream, m_fDecay);
  NiBinaryLoad(kStream, m_fStrength);
  NiBinaryLoad(kStream, m_uiForceType);
  m_kPosition.ReadFromStream(kStream);
  m_kDirection.ReadFromStream(kStream);
}

void NiGravity::WriteToStream(NiStream& kStream) {
  NiParticleModifier::WriteToStream(kStream);
  NiBinarySave(kStream, m_fDecay);
  NiBinarySave(kStream, m_fStrength);
  NiBinarySave(kStream, m_uiForceType);
  m_kPosition.WriteToStream(kStream);
  m_kDirection.WriteToStream(kStream);
}

bool NiGravity::Equals(const NiObject* pkObject) const {
  if (!NiParticleModifier::Equals(pkObject)) return false;
  const NiGravity* pkOther = static_cast<const NiGravity*>(pkObject);
  return m_fDecay == pkOther->m_fDecay && m_fStrength == pkOther->m_fStrength &&
         m_uiForceType == pkOther->m_uiForceType && m_kPosition == pkOther->m_kPosition &&
         m_kDirection == pkOther->m_kDirection;
}
