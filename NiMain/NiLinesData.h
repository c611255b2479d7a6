// The data of line segments between consecutive vertices: each vertex
// carries a connect flag, and a non-zero flag joins vertex i to vertex
// i + 1 (the last vertex to vertex 0). Lines have no normals to compute.
#pragma once

#include "NiMain/NiGeometryData.h"

class NiLinesData : public NiGeometryData {
  NiDeclareRTTI

      public :
      // Takes ownership of the arrays; pucFlags holds one flag per vertex (or
      // is null).
      NiLinesData(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor, NiPoint2* pkTexture,
                  u8* pucFlags);
  NiLinesData();
  ~NiLinesData() override;

  static NiObject* Create();
  NiObject* NewClone() override { return this; }

  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  void CalculateNormals() override {}

  u8* GetFlags() const { return m_pkFlags; }

 private:
  u8* m_pkFlags = nullptr;
};
