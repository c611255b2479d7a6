// A collider bounded to a rectangle of a plane: particles that cross the
// plane inside the bounds bounce off it (or slide along it).
#pragma once

#include "NiAnimation/NiParticleCollider.h"
#include "NiMain/NiPlane.h"

class NiPlanarCollider : public NiParticleCollider {
  NiDeclareRTTI

      public :
      // The most nudges that put a crossing point back on the particle's side.
      static constexpr u32 kMaxNudges = 16;

  NiPlanarCollider();
  static NiObject* Create();

  NiObject* NewClone() override;
  // Record: the collider part, the y and x extents, the position, the x and
  // y vectors, then the plane (normal, constant).
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;

  void SetExtents(f32 fX, f32 fY) {
    m_fXExtent = fX;
    m_fYExtent = fY;
  }
  void SetPlane(const NiPlane& kPlane) { m_kPlane = kPlane; }
  void SetPosition(const NiPoint3& kPosition) { m_kPosition = kPosition; }
  void SetVectors(const NiPoint3& kX, const NiPoint3& kY) {
    m_kXVector = kX;
    m_kYVector = kY;
  }

 protected:
  // A particle within 0.001 of the plane collides at once, anywhere; a
  // crossing counts inside the bounds only.
  Collision FindOwnCollision(f32 fStart, f32& fEnd, NiParticleRecord& kRecord) override;
  // Reflects the velocity scaled by the bounce, or removes its normal part
  // when the collision is at the step's time and the particle barely moves
  // against the plane.
  void Deflect(NiParticleRecord& kRecord, f32 fTime) override;

 private:
  f32 m_fYExtent = 1.0f;
  f32 m_fXExtent = 1.0f;
  NiPlane m_kPlane;
  NiPoint3 m_kPosition;
  NiPoint3 m_kXVector;
  NiPoint3 m_kYVector;
};
