// The data of particle geometry: the vertices are particle positions, and
// only the first active-count of them are live particles. Each particle's
// drawn size is the radius times its own size factor.
#pragma once

#include "NiMain/NiGeometryData.h"

class NiParticlesData : public NiGeometryData {
  NiDeclareRTTI

      public :
      // Takes the arrays as geometry data does; every particle live, radius
      // 1.0 and a size factor of 1.0 for each.
      NiParticlesData(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor);
  // Radius 1.0, no live particles, no sizes.
  NiParticlesData();
  ~NiParticlesData() override;

  static NiObject* Create();
  NiObject* NewClone() override { return this; }

  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  void CalculateNormals() override {}
  // The collision caches carry only the live particles.
  u16 GetActiveVertexCount() const override { return m_usActive; }

  // At most the vertex count.
  virtual void SetActiveCount(u16 usActive);
  // Moves the last live particle into the slot and shortens the live set
  // by one. The index must be below the active count.
  virtual void RemoveParticle(u16 usIndex);

  f32 GetRadius() const { return m_fRadius; }
  void SetRadius(f32 fRadius) { m_fRadius = fRadius; }
  u16 GetActiveCount() const { return m_usActive; }
  // One size factor per vertex, or null.
  f32* GetSizes() const { return m_pfSizes; }
  // Frees the current sizes and takes ownership of the array.
  void SetSizes(f32* pfSizes);
  // The size factor of a particle; a missing size array counts as 1.0.
  f32 GetSize(u16 usIndex) const { return m_pfSizes != nullptr ? m_pfSizes[usIndex] : 1.0f; }

 protected:
  f32 m_fRadius = 1.0f;
  u16 m_usActive = 0;
  f32* m_pfSizes = nullptr;
};
