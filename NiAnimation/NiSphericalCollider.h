// A collider shaped as a sphere: particles outside bounce off where they
// enter it, particles inside where they leave it.
#pragma once

#include "NiAnimation/NiParticleCollider.h"

class NiSphericalCollider : public NiParticleCollider {
  NiDeclareRTTI

      public : NiSphericalCollider();
  static NiObject* Create();

  NiObject* NewClone() override;
  // Record: the collider part, the radius (its square is worked out), then
  // the centre.
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  // The collider part, the radius and its square (not the centre).
  bool Equals(const NiObject* pkObject) const override;

  void SetRadius(f32 fRadius) {
    m_fRadius = fRadius;
    m_fRadiusSquared = fRadius * fRadius;
  }
  void SetCenter(const NiPoint3& kCenter) { m_kCenter = kCenter; }

 protected:
  // A particle without velocity never collides.
  Collision FindOwnCollision(f32 fStart, f32& fEnd, NiParticleRecord& kRecord) override;
  void Deflect(NiParticleRecord& kRecord, f32 fTime) override;

 private:
  f32 m_fRadius = 1.0f;
  f32 m_fRadiusSquared = 1.0f;
  NiPoint3 m_kCenter;
};
