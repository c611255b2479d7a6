/*
 * Tests a particle's straight path over a time step against a bounded rectangle of a plane and
 * changes the particle's velocity on a hit. FindOwnCollision takes the position from the target's
 * vertex array, pulls the caller's end time back to the hit and stores the hit time and point in
 * the collider. Deflect then compares that stored time with the time it is given, so it has to
 * follow the FindOwnCollision call for the same particle.
 */
#include "NiAnimation/NiPlanarCollider.h"

#include <cmath>

#include "NiMain/NiParticlesData.h"
#include "NiMain/NiStream.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiPlanarCollider, NiParticleCollider);

NiPlanarCollider::NiPlanarCollider() = default;

NiObject* NiPlanarCollider::Create() { return MAVO_NEW NiPlanarCollider; }

NiObject* NiPlanarCollider::NewClone() {
  NiPlanarCollider* pkClone = MAVO_NEW NiPlanarCollider;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  pkClone->m_fYExtent = m_fYExtent;
  pkClone->m_fXExtent = m_fXExtent;
  pkClone->m_kPosition = m_kPosition;
  pkClone->m_kXVector = m_kXVector;
  pkClone->m_kYVector = m_kYVector;
  pkClone->m_kPlane = m_kPlane;
  return pkClone;
}

NiParticleCollider::Collision NiPlanarCollider::FindOwnCollision(f32 fStart, f32& fEnd, NiParticleRecord& kRecord) {
  NiParticlesData* pkData = TargetData();
  if (pkData == nullptr || kRecord.m_usVertexID >= pkData->GetVertexCount()) return kNone;
  const NiPoint3 P = pkData->GetVertices()[kRecord.m_usVertexID];
  const NiPoint3& v = kRecord.m_kVelocity;
  const NiPoint3& n = m_kPlane.m_kNormal;
  const f32 c = m_kPlane.m_fConstant;

  const f32 d0 = n.Dot(P) - c;
  // This test has to precede the crossing test: for a particle exactly on the plane the product
  // below is zero, which would count as no collision.
  if (std::fabs(d0) < 0.001f) {
    fEnd = fStart;
    m_fCollisionTime = fStart;
    m_kCollisionPoint = P;
    return kHitAtOnce;
  }
  const f32 dt = fEnd - fStart;
  const f32 dn = n.Dot(dt * v);
  // The product is negative when start and end lie on opposite sides. An end exactly on the plane
  // gives zero and is left to the next step. A path parallel to the plane also leaves here, which
  // keeps dn from being zero in the division.
  if (d0 * (d0 + dn) >= 0.0f) return kNone;
  // With d0 = 2, dt = 1 and a normal speed of -4, dn is -4 and s = -2 * 1 / -4 = 0.5, half way
  // through the step.
  const f32 s = -d0 * dt / dn;
  NiPoint3 Q = P + s * v;
  // Rounding may leave the crossing point on the far side: nudge it back.
  // Where 0.001 is lost to rounding (a tiny normal, far coordinates) the
  // nudges change nothing, and the crossing is not taken.
  const NiPoint3 kNudge = d0 >= 0.0f ? 0.001f * n : -0.001f * n;
  u32 uiNudges = 0;
  while ((n.Dot(Q) - c) * d0 < 0.0f) {
    if (uiNudges++ == kMaxNudges) return kNone;
    Q += kNudge;
  }
  const NiPoint3 r = Q - m_kPosition;
  const f32 a = r.Dot(m_kXVector);
  const f32 b = r.Dot(m_kYVector);
  // Both comparisons are strict, so a zero extent accepts no crossing.
  if ((a * m_kXVector).SqrLength() < 0.5f * m_fXExtent * m_fXExtent &&
      (b * m_kYVector).SqrLength() < 0.5f * m_fYExtent * m_fYExtent) {
    fEnd = fStart + s;
    m_fCollisionTime = fStart + s;
    m_kCollisionPoint = Q;
    return kHit;
  }
  return kNone;
}

void NiPlanarCollider::Deflect(NiParticleRecord& kRecord, f32 fTime) {
  const NiPoint3& n = m_kPlane.m_kNormal;
  NiPoint3& v = kRecord.m_kVelocity;
  const f32 d = v.Dot(n);
  // The times can be compared exactly because an immediate hit stores the start time unchanged.
  if (m_fCollisionTime == fTime && d < 0.001f) {
    v = v - d * n;
  } else {
    // The bounce scales the whole velocity, not just its normal part: (3, 0, -4) against normal
    // (0, 0, 1) with bounce 0.5 becomes (1.5, 0, 2).
    v = (v - 2.0f * d * n) * m_fBounce;
  }
}

void NiPlanarCollider::ReadFromStream(NiStream& kStream) {
  NiParticleCollider::ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_fYExtent);
  NiBinaryLoad(kStream, m_fXExtent);
  m_kPosition.ReadFromStream(kStream);
  m_kXVector.ReadFromStream(kStream);
  m_kYVector.ReadFromStream(kStream);
  m_kPlane.m_kNormal.ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_kPlane.m_fConstant);
}

// The order must stay the same as in ReadFromStream, y extent before x extent.
void NiPlanarCollider::WriteToStream(NiStream& kStream) {
  NiParticleCollider::WriteToStream(kStream);
  NiBinarySave(kStream, m_fYExtent);
  NiBinarySave(kStream, m_fXExtent);
  m_kPosition.WriteToStream(kStream);
  m_kXVector.WriteToStream(kStream);
  m_kYVector.WriteToStream(kStream);
  m_kPlane.m_kNormal.WriteToStream(kStream);
  NiBinarySave(kStream, m_kPlane.m_fConstant);
}

// The cast relies on the base comparison having refused other classes. The last hit is not
// compared here.
bool NiPlanarCollider::Equals(const NiObject* pkObject) const {
  if (!NiParticleCollider::Equals(pkObject)) return false;
  const NiPlanarCollider* pkOther = static_cast<const NiPlanarCollider*>(pkObject);
  return m_kPlane.m_kNormal == pkOther->m_kPlane.m_kNormal && m_kPlane.m_fConstant == pkOther->m_kPlane.m_fConstant &&
         m_fXExtent == pkOther->m_fXExtent && m_fYExtent == pkOther->m_fYExtent &&
         m_kPosition == pkOther->m_kPosition && m_kXVector == pkOther->m_kXVector && m_kYVector == pkOther->m_kYVector;
}
