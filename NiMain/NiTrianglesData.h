// The data of a triangle list without indices: vertices 3t, 3t + 1 and
// 3t + 2 form triangle t. Only the first triangles, up to the active count,
// are in use.
#pragma once

#include "NiMain/NiTriBasedGeomData.h"

class NiTrianglesData : public NiTriBasedGeomData {
  NiDeclareRTTI

      public :
      // Takes ownership of the arrays; usTriangles triangles, all active.
      NiTrianglesData(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor, NiPoint2* pkTexture,
                      u16 usTriangles);
  NiTrianglesData();

  static NiObject* Create();
  NiObject* NewClone() override { return this; }

  // A record whose triangles need more vertices than it stores loads
  // without triangles; an active count above the triangles is clamped.
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  // SetActiveTriangleCount (n / 3).
  void SetActiveVertexCount(u16 usVertices) override;
  // 3 x the active triangles.
  u16 GetActiveVertexCount() const override { return u16(3 * m_usActiveTriangles); }
  // Flat normals: the three vertices of each triangle (all of them, not only
  // the active ones) get the triangle's unit face normal.
  void CalculateNormals() override;
  // Clamped to the triangle count.
  void SetActiveTriangleCount(u16 usTriangles) override;
  u16 GetActiveTriangleCount() const override { return m_usActiveTriangles; }
  // (3i, 3i + 1, 3i + 2).
  void GetTriangleIndices(u16 usTriangle, u16& usI0, u16& usI1, u16& usI2) const override;

 private:
  u16 m_usActiveTriangles = 0;
};
