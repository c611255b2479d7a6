// A point light that shines in a cone along its model x axis: the spot
// angle and exponent shape the cone; the world direction follows each
// world-transform update and is not stored in files.
#pragma once

#include "NiMain/NiPointLight.h"

class NiSpotLight : public NiLightClass<NiSpotLight, NiPointLight, NiDynamicEffect::SPOT_LIGHT> {
  NiDeclareRTTI

      public : void
               ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  // The point light's update, then the direction (one more revision).
  void UpdateWorldTransform() override;
  void CopyMembersTo(NiSpotLight* pkClone);

  const NiPoint3& GetWorldDirection() const { return m_kWorldDir; }
  f32 GetSpotAngle() const { return m_fSpotAngle; }
  void SetSpotAngle(f32 fAngle) { SetValue(m_fSpotAngle, fAngle); }
  f32 GetSpotExponent() const { return m_fSpotExponent; }
  void SetSpotExponent(f32 fExponent) { SetValue(m_fSpotExponent, fExponent); }

 private:
  NiPoint3 m_kWorldDir = NiPoint3::kUnitX;
  f32 m_fSpotAngle = 0.0f;
  f32 m_fSpotExponent = 0.0f;
};
