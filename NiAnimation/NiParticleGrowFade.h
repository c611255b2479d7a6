// A particle modifier that grows emitted particles from nothing after their
// birth and shrinks particles of the last generation before their death,
// through the particle data's size factors.
#pragma once

#include "NiAnimation/NiParticleModifier.h"

class NiParticleGrowFade : public NiParticleModifier {
  NiDeclareRTTI

      public :
      // The smallest size factor written.
      static constexpr f32 kMinimumSize = 0.0001f;

  NiParticleGrowFade();
  static NiObject* Create();

  NiObject* NewClone() override;
  // Record: the modifier part, the grow time, the fade time.
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;

  void SetGrowTime(f32 f) { m_fGrow = f; }
  void SetFadeTime(f32 f) { m_fFade = f; }

 protected:
  bool ApplyOwn(NiParticleRecord& kRecord, f32 fTime) override;

 private:
  f32 m_fGrow = 0.0f;
  f32 m_fFade = 0.0f;
};
