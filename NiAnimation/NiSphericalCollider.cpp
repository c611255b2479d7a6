/*
 * Bounces particles off a sphere from either side. FindOwnCollision works out when a particle's
 * straight path meets the surface and stores the hit's time and point; Deflect reads that stored
 * point, so it needs a hit to have been found first. The squared radius is kept beside the radius
 * and must change with it.
 */
#include "NiAnimation/NiSphericalCollider.h"

#include <cmath>

#include "NiMain/NiParticlesData.h"
#include "NiMain/NiStream.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiSphericalCollider, NiParticleCollider);

NiSphericalCollider::NiSphericalCollider() = default;

NiObject* NiSphericalCollider::Create() { return MAVO_NEW NiSphericalCollider; }

NiObject* NiSphericalCollider::NewClone() {
  NiSphericalCollider* pkClone = MAVO_NEW NiSphericalCollider;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  pkClone->m_fRadius = m_fRadius;
  pkClone->m_fRadiusSquared = m_fRadiusSquared;
  pkClone->m_kCenter = m_kCenter;
  return pkClone;
}

NiParticleCollider::Collision NiSphericalCollider::FindOwnCollision(f32 fStart, f32& fEnd, NiParticleRecord& kRecord) {
  NiParticlesData* pkData = TargetData();
  if (pkData == nullptr || kRecord.m_usVertexID >= pkData->GetVertexCount()) return kNone;
  const NiPoint3 P = pkData->GetVertices()[kRecord.m_usVertexID];
  const NiPoint3& v = kRecord.m_kVelocity;
  const NiPoint3 w = P - m_kCenter;
  const f32 k = w.SqrLength() - m_fRadiusSquared;
  const bool bInside = k < -0.001f;
  // Within 0.001 of the squared radius the particle counts as lying on the surface, so one that
  // has just bounced there is not caught again at once.
  if (!bInside && k <= 0.001f) return kNone;
  const f32 e = -v.Dot(w);
  if (!bInside && e <= 0.0f) return kNone;
  const f32 fSpeedSquared = v.SqrLength();
  if (fSpeedSquared == 0.0f) return kNone;
  const f32 tm = e / fSpeedSquared;
  const f32 m2 = (P + tm * v - m_kCenter).SqrLength();
  if (!bInside && m2 >= m_fRadiusSquared) return kNone;
  const f32 h = (m_fRadiusSquared - m2) / fSpeedSquared;
  // tm is the time of closest approach to the centre and sqrt(h) the time between there and the
  // surface: entry comes before tm, exit after it. With radius 1 about the origin, P (-3, 0, 0)
  // and v (2, 0, 0), tm is 1.5 and h 0.25, so s is 1 and the hit lies at (-1, 0, 0).
  const f32 s = bInside ? tm + std::sqrt(h) : tm - std::sqrt(h);
  if (!(s < fEnd - fStart)) return kNone;
  fEnd = fStart + s;
  m_fCollisionTime = fStart + s;
  m_kCollisionPoint = P + s * v;
  return kHit;
}

void NiSphericalCollider::Deflect(NiParticleRecord& kRecord, f32) {
  const NiPoint3 n = (m_kCollisionPoint - m_kCenter) * (1.0f / m_fRadius);
  NiPoint3& v = kRecord.m_kVelocity;
  // Mirrors v in the plane across n, then scales it: (2, 0, 0) against n (-1, 0, 0) gives (-2, 0,
  // 0) times m_fBounce.
  v = (v - 2.0f * v.Dot(n) * n) * m_fBounce;
}

void NiSphericalCollider::ReadFromStream(NiStream& kStream) {
  NiParticleCollider::ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_fRadius);
  m_fRadiusSquared = m_fRadius * m_fRadius;
  m_kCenter.ReadFromStream(kStream);
}

void NiSphericalCollider::WriteToStream(NiStream& kStream) {
  NiParticleCollider::WriteToStream(kStream);
  NiBinarySave(kStream, m_fRadius);
  m_kCenter.WriteToStream(kStream);
}

bool NiSphericalCollider::Equals(const NiObject* pkObject) const {
  if (!NiParticleCollider::Equals(pkObject)) return false;
  const NiSphericalCollider* pkOther = static_cast<const NiSphericalCollider*>(pkObject);
  return m_fRadius == pkOther->m_fRadius && m_fRadiusSquared == pkOther->m_fRadiusSquared;
}
