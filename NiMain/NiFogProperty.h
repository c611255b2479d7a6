// Fog: bit 1 of the flag word turns it on (bit 0 means nothing here), bits
// 3-4 give the fog function; depth and colour are set directly. By default
// fog is off, Z_LINEAR, depth 1 and black.
#pragma once

#include "NiMain/NiColor.h"
#include "NiMain/NiPropertyClass.h"

class NiFogProperty : public NiPropertyClass<NiFogProperty, NiProperty::FOG> {
  NiDeclareRTTI

      public : static constexpr u16 FOG_MASK = 0x0002;
  static constexpr u32 FOG_POS = 1;
  static constexpr u16 FOG_FUNC_MASK = 0x0018;
  static constexpr u32 FOG_FUNC_POS = 3;

  enum FogFunction : u32 { FOG_Z_LINEAR, FOG_RANGE_SQ, FOG_VERTEX_ALPHA, FOG_MAX };

  NiFogProperty() = default;
  ~NiFogProperty() override = default;

  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  bool GetFog() const { return GetFlagField(FOG_MASK, FOG_POS) != 0; }
  void SetFog(bool bFog) { SetFlagField(FOG_MASK, FOG_POS, bFog ? 1 : 0); }
  // A value too wide for the two bits is cut to them.
  u32 GetFogFunction() const { return GetFlagField(FOG_FUNC_MASK, FOG_FUNC_POS); }
  void SetFogFunction(u32 uiFunction) { SetFlagField(FOG_FUNC_MASK, FOG_FUNC_POS, uiFunction); }

  f32 m_fDepth = 1.0f;
  NiColor m_color{0.0f, 0.0f, 0.0f};

  // The member copy of NewClone: the base members, then this class's.
  void CopyMembersTo(NiFogProperty* pkClone);
};
