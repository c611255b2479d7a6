/*
 * Spins particles by rewriting the quaternion of each one's slot in rotating particle data.
 * InitParticle chooses the axis, stores it in the particle record and sets a zero turn. ApplyOwn
 * later reads the angle back from the quaternion, advances it and rebuilds the quaternion about
 * the stored axis. Particle data of another kind, or without rotations, leaves both without
 * effect.
 */
#include "NiAnimation/NiParticleRotation.h"

#include <cmath>

#include "NiMain/NiRotatingParticlesData.h"
#include "NiMain/NiStream.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"
#include "platform/os/OSRandom.h"

NiImplementRTTI(NiParticleRotation, NiParticleModifier);

namespace {
constexpr f32 kTwoPi = 2.0f * kNiParticlePi;
constexpr f32 kTenPi = 10.0f * kNiParticlePi;  // 31.415928

// The rotation of the particle's slot, or null.
NiQuaternion* RotationOf(NiParticlesData* pkData, const NiParticleRecord& kRecord) {
  // A null pointer here stands for both missing data and data of another class, and the callers
  // then skip the particle.
  auto* pkRotating = NiKindCast<NiRotatingParticlesData>(pkData);
  if (pkRotating == nullptr || pkRotating->GetRotations() == nullptr ||
      kRecord.m_usVertexID >= pkRotating->GetVertexCount()) {
    return nullptr;
  }
  return &pkRotating->GetRotations()[kRecord.m_usVertexID];
}
}  // namespace

NiParticleRotation::NiParticleRotation() = default;

NiObject* NiParticleRotation::Create() { return MAVO_NEW NiParticleRotation; }

NiObject* NiParticleRotation::NewClone() {
  NiParticleRotation* pkClone = MAVO_NEW NiParticleRotation;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  pkClone->m_bRandomAxis = m_bRandomAxis;
  pkClone->m_kAxis = m_kAxis;
  pkClone->m_fRotationSpeed = m_fRotationSpeed;
  return pkClone;
}

void NiParticleRotation::InitParticle(NiParticleRecord& kRecord) {
  NiQuaternion* pkRotation = RotationOf(TargetData(), kRecord);
  if (pkRotation == nullptr) return;
  if (m_bRandomAxis) {
    const f32 u1 = OSRandomUnit();
    const f32 u2 = OSRandomUnit();
    // The polar angle is u1 times pi and the angle around z is u2 times two pi. Since s and c are
    // sine and cosine of one angle, the axis has length 1: u1 = 0.5 and u2 = 0 give (1, 0, 0), up
    // to rounding.
    const f32 c = std::cos(u1 * kNiParticlePi);
    const f32 s = std::sqrt(1.0f - c * c);
    const f32 fPhi = u2 * kTwoPi;
    kRecord.m_kRotationAxis = NiPoint3(s * std::cos(fPhi), s * std::sin(fPhi), c);
  } else {
    kRecord.m_kRotationAxis = m_kAxis;
  }
  pkRotation->SetFromAngleAxis(0.0f, kRecord.m_kRotationAxis);
}

bool NiParticleRotation::ApplyOwn(NiParticleRecord& kRecord, f32 fTime) {
  NiQuaternion* pkRotation = RotationOf(TargetData(), kRecord);
  if (pkRotation == nullptr) return true;
  f32 fAngle = 0.0f;
  NiPoint3 kAxis;
  pkRotation->ToAngleAxis(fAngle, kAxis);
  // m_fLastUpdate must still hold the time of the previous update here. If it were already set to
  // fTime, the step would be 0 and the particle would not turn.
  fAngle += (fTime - kRecord.m_fLastUpdate) * m_fRotationSpeed;
  // An angle of 7 wraps to about 0.717. Larger ones than ten pi go straight to 0, which keeps the
  // loop below to a few rounds after a long time step.
  if (fAngle > kTenPi) {
    fAngle = 0.0f;
  } else {
    while (fAngle > kTwoPi) fAngle -= kTwoPi;
  }
  // The axis comes from the record and not from kAxis, because a quaternion with no turn carries
  // no axis.
  pkRotation->SetFromAngleAxis(fAngle, kRecord.m_kRotationAxis);
  return true;
}

void NiParticleRotation::ReadFromStream(NiStream& kStream) {
  NiParticleModifier::ReadFromStream(kStream);
  u8 ucRandom = 0;
  NiBinaryLoad(kStream, ucRandom);
  // Any byte other than 0 counts as true, while writing gives only 0 or 1.
  m_bRandomAxis = ucRandom != 0;
  m_kAxis.ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_fRotationSpeed);
}

void NiParticleRotation::WriteToStream(NiStream& kStream) {
  NiParticleModifier::WriteToStream(kStream);
  NiBinarySave(kStream, u8(m_bRandomAxis ? 1 : 0));
  m_kAxis.WriteToStream(kStream);
  NiBinarySave(kStream, m_fRotationSpeed);
}

bool NiParticleRotation::Equals(const NiObject* pkObject) const {
  if (!NiParticleModifier::Equals(pkObject)) return false;
  const NiParticleRotation* pkOther = static_cast<const NiParticleRotation*>(pkObject);
  return m_bRandomAxis == pkOther->m_bRandomAxis && m_kAxis == pkOther->m_kAxis &&
         m_fRotationSpeed == pkOther->m_fRotationSpeed;
}
