// A light at its world position whose strength falls off with distance by
// its constant, linear and quadratic attenuations (0, 1, 0 by default).
// Every world-transform update counts as a change for renderers.
#pragma once

#include "NiMain/NiLight.h"

class NiPointLight : public NiLightClass<NiPointLight, NiLight, NiDynamicEffect::POINT_LIGHT> {
  NiDeclareRTTI

      public : void
               ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  void UpdateWorldTransform() override;
  void CopyMembersTo(NiPointLight* pkClone);

  f32 GetConstantAttenuation() const { return m_fAtten0; }
  void SetConstantAttenuation(f32 fValue) { SetValue(m_fAtten0, fValue); }
  f32 GetLinearAttenuation() const { return m_fAtten1; }
  void SetLinearAttenuation(f32 fValue) { SetValue(m_fAtten1, fValue); }
  f32 GetQuadraticAttenuation() const { return m_fAtten2; }
  void SetQuadraticAttenuation(f32 fValue) { SetValue(m_fAtten2, fValue); }

 private:
  f32 m_fAtten0 = 0.0f;
  f32 m_fAtten1 = 1.0f;
  f32 m_fAtten2 = 0.0f;
};
