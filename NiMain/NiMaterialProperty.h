// The surface colours, shine and opacity that lighting uses. The flag word
// carries nothing. Code that changes a material calls IncrementRevision
// after its setters, so that a renderer can tell that what it derived from
// the material is out of date; storing a field does not count by itself.
// Destroying a material tells every renderer to drop what it keeps for it.
#pragma once

#include "NiMain/NiColor.h"
#include "NiMain/NiPropertyClass.h"

class NiMaterialProperty : public NiPropertyClass<NiMaterialProperty, NiProperty::MATERIAL> {
  NiDeclareRTTI

      public :

      // Grey (ambient and diffuse 0.5), no specular or emissive colour, shine
      // 4, opaque, revision 1.
      NiMaterialProperty() = default;
  ~NiMaterialProperty() override;

  // A loaded material keeps revision 1.
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  // Colours, shine and alpha; the revision is not compared.
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  const NiColor& GetAmbient() const { return m_amb; }
  void SetAmbient(const NiColor& kColor) { m_amb = kColor; }
  const NiColor& GetDiffuse() const { return m_diff; }
  void SetDiffuse(const NiColor& kColor) { m_diff = kColor; }
  const NiColor& GetSpecular() const { return m_spec; }
  void SetSpecular(const NiColor& kColor) { m_spec = kColor; }
  const NiColor& GetEmissive() const { return m_emit; }
  void SetEmissive(const NiColor& kColor) { m_emit = kColor; }
  f32 GetShine() const { return m_fShine; }
  void SetShine(f32 fShine) { m_fShine = fShine; }
  f32 GetAlpha() const { return m_fAlpha; }
  void SetAlpha(f32 fAlpha) { m_fAlpha = fAlpha; }
  u32 GetRevisionID() const { return m_uiRevision; }
  void IncrementRevision() { ++m_uiRevision; }

  // The member copy of NewClone: the base members, the colours, shine and
  // alpha; the clone keeps the revision 1 of a new material.
  void CopyMembersTo(NiMaterialProperty* pkClone);

 private:
  NiColor m_amb{0.5f, 0.5f, 0.5f};
  NiColor m_diff{0.5f, 0.5f, 0.5f};
  NiColor m_spec{0.0f, 0.0f, 0.0f};
  NiColor m_emit{0.0f, 0.0f, 0.0f};
  f32 m_fShine = 4.0f;
  f32 m_fAlpha = 1.0f;
  u32 m_uiRevision = 1;
};
