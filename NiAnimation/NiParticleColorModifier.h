// A particle modifier that colours each particle from colour keys laid out
// over its normalised age (0 at birth, 1 at the end of its lifespan).
#pragma once

#include "NiAnimation/NiColorData.h"
#include "NiAnimation/NiParticleModifier.h"

class NiParticleColorModifier : public NiParticleModifier {
  NiDeclareRTTI

      public : NiParticleColorModifier();
  static NiObject* Create();

  // The clone shares the colour data.
  NiObject* NewClone() override;
  // Record: the modifier part, then the colour data's link id.
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  // Colour data on both sides (equal) or on neither.
  bool Equals(const NiObject* pkObject) const override;

  NiColorData* GetColorData() const { return m_spColorData; }
  void SetColorData(NiColorData* pkData) {
    m_spColorData = pkData;
    UpdateKeyRange();
  }
  // Caches the times of the first and last keys (0 without keys).
  void UpdateKeyRange();
  f32 GetFirstKeyTime() const { return m_fFirstKeyTime; }
  f32 GetLastKeyTime() const { return m_fLastKeyTime; }

 protected:
  // Without keys the colour stays; a lifespan of 0 or less counts as the
  // end of life.
  bool ApplyOwn(NiParticleRecord& kRecord, f32 fTime) override;

 private:
  NiRefPtr<NiColorData> m_spColorData;
  f32 m_fFirstKeyTime = 0.0f;
  f32 m_fLastKeyTime = 0.0f;
};
