// A light from infinitely far away along its model x axis; the world
// direction follows each world-transform update (and counts as a change for
// renderers). The direction is not stored in files.
#pragma once

#include "NiMain/NiLight.h"

class NiDirectionalLight : public NiLightClass<NiDirectionalLight, NiLight, NiDynamicEffect::DIR_LIGHT> {
  NiDeclareRTTI

      public : void
               AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  void UpdateWorldTransform() override;
  void CopyMembersTo(NiDirectionalLight* pkClone);

  const NiPoint3& GetWorldDirection() const { return m_kWorldDir; }

 private:
  NiPoint3 m_kWorldDir = NiPoint3::kUnitX;
};
