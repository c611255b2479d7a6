// Particles with a rotation per particle (used by the mesh particles).
#pragma once

#include "NiMain/NiParticles.h"
#include "NiMain/NiRotatingParticlesData.h"

class NiRotatingParticles : public NiParticles {
  NiDeclareRTTI

      public : NiRotatingParticles(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor);
  explicit NiRotatingParticles(NiRotatingParticlesData* pkData);
  NiRotatingParticles() = default;

  static NiObject* Create();
  NiObject* NewClone() override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
};
