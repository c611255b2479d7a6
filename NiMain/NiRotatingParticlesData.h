// Particle data with a rotation quaternion per particle.
#pragma once

#include "NiMain/NiParticlesData.h"
#include "NiMain/NiQuaternion.h"

class NiRotatingParticlesData : public NiParticlesData {
  NiDeclareRTTI

      public :
      // As particle data, plus a rotation array whose contents the creator
      // fills (or replaces).
      NiRotatingParticlesData(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor);
  // No rotations.
  NiRotatingParticlesData() = default;
  ~NiRotatingParticlesData() override;

  static NiObject* Create();
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  // The last live rotation moves along with the rest of the particle.
  void RemoveParticle(u16 usIndex) override;

  NiQuaternion* GetRotations() const { return m_pkRotations; }
  // Frees the current rotations and takes ownership of the array.
  void SetRotations(NiQuaternion* pkRotations);

 protected:
  NiQuaternion* m_pkRotations = nullptr;
};
