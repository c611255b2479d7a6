// Particles whose live normals are turned towards the camera at every draw,
// so that lit particles face the viewer.
#pragma once

#include "NiMain/NiAutoNormalParticlesData.h"
#include "NiMain/NiParticles.h"

class NiAutoNormalParticles : public NiParticles {
  NiDeclareRTTI

      public : NiAutoNormalParticles(u16 usVertices, NiPoint3* pkVertex, NiColorRGBA* pkColor);
  explicit NiAutoNormalParticles(NiAutoNormalParticlesData* pkData);
  NiAutoNormalParticles() = default;

  static NiObject* Create();
  NiObject* NewClone() override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  void Display(NiCamera* pkCamera) override;
};
