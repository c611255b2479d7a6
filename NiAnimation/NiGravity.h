// A particle modifier that pulls particles towards a point or pushes them
// along a direction, optionally weakening with distance.
#pragma once

#include "NiAnimation/NiParticleModifier.h"

class NiGravity : public NiParticleModifier {
  NiDeclareRTTI

      public : enum ForceType : u32 {
        FORCE_PLANAR = 0,
        FORCE_SPHERICAL = 1
      };

  NiGravity();
  static NiObject* Create();

  NiObject* NewClone() override;
  // Record: the modifier part, decay, strength, force type, position,
  // direction.
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;

  void SetDecay(f32 f) { m_fDecay = f; }
  void SetStrength(f32 f) { m_fStrength = f; }
  void SetForceType(u32 u) { m_uiForceType = u; }
  void SetPosition(const NiPoint3& k) { m_kPosition = k; }
  void SetDirection(const NiPoint3& k) { m_kDirection = k; }

 protected:
  bool ApplyOwn(NiParticleRecord& kRecord, f32 fTime) override;

 private:
  f32 m_fDecay = 0.0f;
  f32 m_fStrength = 1.0f;
  u32 m_uiForceType = FORCE_PLANAR;
  NiPoint3 m_kPosition;
  NiPoint3 m_kDirection;
};
