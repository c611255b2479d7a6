// A particle modifier that spins each particle about its own axis (the
// fixed axis, or a random one drawn at its birth), writing the rotations of
// rotating particle data.
#pragma once

#include "NiAnimation/NiParticleModifier.h"

class NiParticleRotation : public NiParticleModifier {
  NiDeclareRTTI

      public : NiParticleRotation();
  static NiObject* Create();

  NiObject* NewClone() override;
  // Record: the modifier part, the random-axis byte, the axis, the speed.
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;

  void SetRandomAxis(bool b) { m_bRandomAxis = b; }
  void SetAxis(const NiPoint3& k) { m_kAxis = k; }
  void SetRotationSpeed(f32 f) { m_fRotationSpeed = f; }

 protected:
  // Gives the particle its axis and no turn yet.
  void InitParticle(NiParticleRecord& kRecord) override;
  // Turns the particle on by speed x its time step, wrapping at a full
  // turn and starting over past five.
  bool ApplyOwn(NiParticleRecord& kRecord, f32 fTime) override;

 private:
  bool m_bRandomAxis = false;
  NiPoint3 m_kAxis{1.0f, 0.0f, 0.0f};
  f32 m_fRotationSpeed = 0.0f;
};
