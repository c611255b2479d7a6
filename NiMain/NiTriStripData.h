// The data of a single triangle strip whose vertices are stored in strip
// order (no index list): n vertices make n - 2 triangles, triangle k using
// vertices (k, k + 1, k + 2) when k is even and (k, k + 2, k + 1) when it is
// odd, so that every triangle of the strip faces the same side. Only the
// first triangles, up to the active count, are drawn and take part in
// normals.
#pragma once

#include "NiMain/NiTriBasedGeomData.h"

class NiTriStripData : public NiTriBasedGeomData {
  NiDeclareRTTI

      public :
      // Takes ownership of the arrays; usVertices - 2 triangles (none below
      // three vertices), all active.
      NiTriStripData(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor, NiPoint2* pkTexture);
  NiTriStripData();

  static NiObject* Create();
  // Geometry data is shared by clones: cloning answers the same object.
  NiObject* NewClone() override { return this; }

  // A file whose triangle count needs more vertices than it stores loads
  // without triangles; an active count above the triangles is clamped.
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  // 0 triangles for two vertices or fewer, n - 2 below the vertex count,
  // else all of them.
  void SetActiveVertexCount(u16 usVertices) override;
  // 0 without active triangles, else the active triangles + 2.
  u16 GetActiveVertexCount() const override;
  // Smooth normals: each active triangle's unit face normal added to its
  // three vertices, then every active vertex's sum made unit.
  void CalculateNormals() override;
  // Clamped to the triangle count.
  void SetActiveTriangleCount(u16 usTriangles) override;
  u16 GetActiveTriangleCount() const override { return m_usActiveTriangles; }
  void GetTriangleIndices(u16 usTriangle, u16& usI0, u16& usI1, u16& usI2) const override;

 private:
  u16 m_usActiveTriangles = 0;
};
