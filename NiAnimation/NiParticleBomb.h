// A particle modifier that pushes particles away from a point, a line or a
// plane while its time window is open, weakening with distance as its decay
// type says.
#pragma once

#include "NiAnimation/NiParticleModifier.h"

class NiParticleBomb : public NiParticleModifier {
  NiDeclareRTTI

      public : enum DecayType : u32 {
        DECAY_NONE = 0,
        DECAY_LINEAR = 1,
        DECAY_EXPONENTIAL = 2
      };
  enum SymmetryType : u32 { SPHERICAL = 0, CYLINDRICAL = 1, PLANAR = 2 };

  NiParticleBomb();
  static NiObject* Create();

  NiObject* NewClone() override;
  // Record: the modifier part, decay, duration, strength, start time, decay
  // type, symmetry type, position, direction.
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;

  void SetDecay(f32 f) { m_fDecay = f; }
  void SetDuration(f32 f) { m_fDuration = f; }
  void SetStrength(f32 f) { m_fStrength = f; }
  void SetStartTime(f32 f) { m_fStart = f; }
  void SetDecayType(u32 u) { m_uiDecayType = u; }
  void SetSymmetryType(u32 u) { m_uiSymmetryType = u; }
  void SetPosition(const NiPoint3& k) { m_kPosition = k; }
  void SetDirection(const NiPoint3& k) { m_kDirection = k; }

 protected:
  // A particle at a spherical bomb's centre, and every particle of a bomb
  // whose decay type divides by a decay of 0, is left alone.
  bool ApplyOwn(NiParticleRecord& kRecord, f32 fTime) override;

 private:
  f32 m_fDecay = 0.0f;
  f32 m_fDuration = 0.0f;
  f32 m_fStrength = 0.0f;
  f32 m_fStart = 0.0f;
  u32 m_uiDecayType = DECAY_NONE;
  u32 m_uiSymmetryType = SPHERICAL;
  NiPoint3 m_kPosition;
  NiPoint3 m_kDirection;
};
