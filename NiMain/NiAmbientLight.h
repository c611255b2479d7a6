// A light that lights every surface alike, wherever it is placed.
#pragma once

#include "NiMain/NiLight.h"

class NiAmbientLight : public NiLightClass<NiAmbientLight, NiLight, NiDynamicEffect::AMBIENT_LIGHT> {
  NiDeclareRTTI

      public : void
               AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  void CopyMembersTo(NiAmbientLight* pkClone) { NiLight::CopyMembersTo(pkClone); }
};
