// Whether the colours stored in the vertices stand for material colours and
// which lighting terms apply. The flag word carries nothing; both fields are
// set directly. By default vertex colours are ignored and emissive, ambient
// and diffuse lighting apply.
#pragma once

#include "NiMain/NiPropertyClass.h"

class NiVertexColorProperty : public NiPropertyClass<NiVertexColorProperty, NiProperty::VERTEX_COLOR> {
  NiDeclareRTTI

      public :

      enum SourceVertexMode : u32 {
        SOURCE_IGNORE,
        SOURCE_EMISSIVE,
        SOURCE_AMB_DIFF,
        SOURCE_MAX
      };
  enum LightingMode : u32 { LIGHTING_E, LIGHTING_E_A_D, LIGHTING_MAX };

  NiVertexColorProperty() = default;
  ~NiVertexColorProperty() override = default;

  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  u32 m_eSource = SOURCE_IGNORE;
  u32 m_eLighting = LIGHTING_E_A_D;

  // The member copy of NewClone: the base members, then this class's.
  void CopyMembersTo(NiVertexColorProperty* pkClone);
};
