// The base of the four lights: a dimmer and ambient, diffuse and specular
// colours (full white at full strength by default). Setting any of them
// counts as a change for renderers (the revision goes up); switching the
// light on or off does not. A light being destroyed first has every
// renderer drop what it keeps for it.
#pragma once

#include "NiMain/NiColor.h"
#include "NiMain/NiDynamicEffect.h"

class NiLight : public NiDynamicEffect {
  NiDeclareRTTI

      public : NiLight() = default;
  ~NiLight() override;

  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  f32 GetDimmer() const { return m_fDimmer; }
  void SetDimmer(f32 fDimmer) { SetValue(m_fDimmer, fDimmer); }
  const NiColor& GetAmbientColor() const { return m_kAmb; }
  void SetAmbientColor(const NiColor& kColor) { SetValue(m_kAmb, kColor); }
  const NiColor& GetDiffuseColor() const { return m_kDiff; }
  void SetDiffuseColor(const NiColor& kColor) { SetValue(m_kDiff, kColor); }
  const NiColor& GetSpecularColor() const { return m_kSpec; }
  void SetSpecularColor(const NiColor& kColor) { SetValue(m_kSpec, kColor); }

 protected:
  void CopyMembersTo(NiLight* pkClone);
  // Stores a value a renderer draws with and counts the change.
  template <class T>
  void SetValue(T& kField, const T& kValue) {
    kField = kValue;
    IncRevisionID();
  }

 private:
  f32 m_fDimmer = 1.0f;
  NiColor m_kAmb = NiColor::kWhite;
  NiColor m_kDiff = NiColor::kWhite;
  NiColor m_kSpec = NiColor::kWhite;
};

// The class-level pattern of a concrete light: its effect type id, its
// create function and a clone made as a new default light with the class's
// member copy (Derived::CopyMembersTo) applied.
template <class Derived, class Base, u32 TYPE>
class NiLightClass : public Base {
 public:
  static NiObject* Create() { return MAVO_NEW Derived; }
  NiObject* NewClone() override {
    Derived* pkClone = MAVO_NEW Derived;
    if (pkClone != nullptr) static_cast<Derived*>(this)->CopyMembersTo(pkClone);
    return pkClone;
  }
  u32 GetEffectType() const override { return TYPE; }
};
