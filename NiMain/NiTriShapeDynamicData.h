// Triangle-list data of which only the first vertices and triangles are in
// use: the active counts decide what takes part in normals, picking and
// drawing. The game sets them as it fills the arrays; they are stored as
// given.
#pragma once

#include "NiMain/NiTriShapeData.h"

class NiTriShapeDynamicData : public NiTriShapeData {
  NiDeclareRTTI

      public : NiTriShapeDynamicData() = default;

  static NiObject* Create();

  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  void SetActiveVertexCount(u16 usVertices) override { m_usActiveVertices = usVertices; }
  u16 GetActiveVertexCount() const override { return m_usActiveVertices; }
  void SetActiveTriangleCount(u16 usTriangles) override { m_usActiveTriangles = usTriangles; }
  u16 GetActiveTriangleCount() const override { return m_usActiveTriangles; }
  // (active triangles, no lengths, the list, 3 x active triangles); never
  // more triangles than the list holds.
  void GetIndexData(u16& usPrimitives, u16*& pusLengths, u16*& pusList, u32& uiIndices) const override;

 private:
  u16 m_usActiveVertices = 0;
  u16 m_usActiveTriangles = 0;
};
