// Particle data that always has a normal per particle; the auto-normal
// particles turn the live normals towards the camera at every draw.
#pragma once

#include "NiMain/NiParticlesData.h"

class NiAutoNormalParticlesData : public NiParticlesData {
  NiDeclareRTTI

      public :
      // As particle data without given normals; a normal array is made (its
      // contents are set by the next draw).
      NiAutoNormalParticlesData(u16 usVertices, NiPoint3* pkVertex, NiColorRGBA* pkColor);
  NiAutoNormalParticlesData() = default;

  static NiObject* Create();
  // A record without normals still gets its normal array: the draw
  // writes it.
  void ReadFromStream(NiStream& kStream) override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
};
