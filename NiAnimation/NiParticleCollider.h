// The base of the particle colliders: a modifier that lives in its
// controller's collider chain, carries the bounce factor and the two
// collision options, and holds the point and time of the last collision it
// found. Each step the controller asks the head of the chain for the
// earliest collision of a particle; the collider found answers it.
#pragma once

#include "NiAnimation/NiParticleModifier.h"

class NiParticleCollider : public NiParticleModifier {
  NiDeclareRTTI

      public : NiParticleCollider();

  // Record: the modifier part, the bounce factor, then (from 4.2.0.2) the
  // spawn and die options as bytes; both options are always written.
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  // The modifier part and an equal bounce factor.
  bool Equals(const NiObject* pkObject) const override;

  // The collider of the chain, from this one on, whose collision with the
  // particle comes first in the step from fStart to fEnd, or null. On a hit
  // fEnd is lowered to the collision time and the collider answered holds
  // the collision point and time. The walk goes on only through members
  // that are colliders.
  NiParticleCollider* FindCollision(f32 fStart, f32& fEnd, NiParticleRecord& kRecord);

  f32 GetBounce() const { return m_fBounce; }
  void SetBounce(f32 fBounce) { m_fBounce = fBounce; }
  bool GetSpawnOnCollide() const { return m_bSpawnOnCollide; }
  void SetSpawnOnCollide(bool b) { m_bSpawnOnCollide = b; }
  bool GetDieOnCollide() const { return m_bDieOnCollide; }
  void SetDieOnCollide(bool b) { m_bDieOnCollide = b; }
  const NiPoint3& GetCollisionPoint() const { return m_kCollisionPoint; }
  f32 GetCollisionTime() const { return m_fCollisionTime; }

 protected:
  // What this collider's own test found.
  enum Collision { kNone, kHit, kHitAtOnce };
  // This collider's own test; on a hit it lowers fEnd and stores the
  // collision point and time. kHitAtOnce answers without asking the rest of
  // the chain.
  virtual Collision FindOwnCollision(f32 fStart, f32& fEnd, NiParticleRecord& kRecord) = 0;
  // The kind's change of velocity at the collision.
  virtual void Deflect(NiParticleRecord& kRecord, f32 fTime) = 0;

  // Deflects the particle, puts it at the collision point, then spawns or
  // kills it as the options say; false when it was killed.
  bool ApplyOwn(NiParticleRecord& kRecord, f32 fTime) override;
  // A collider sets nothing up and does not pass a call on.
  bool PassesOn() const override { return false; }
  NiRefPtr<NiParticleModifier>& ChainOf(NiParticleSystemController& kController) const override;

  // The base part of every collider's NewClone (the collision point and
  // time are not copied).
  void CopyMembersTo(NiParticleCollider* pkClone);

  f32 m_fBounce = 1.0f;
  bool m_bSpawnOnCollide = false;
  bool m_bDieOnCollide = false;
  NiPoint3 m_kCollisionPoint;
  f32 m_fCollisionTime = 0.0f;
};
