// The common base of the triangle geometries' data: the triangle count and
// the per-class access to each triangle's corners and to the index list.
#pragma once

#include "NiMain/NiGeometryData.h"

class NiTriBasedGeomData : public NiGeometryData {
  NiDeclareRTTI

      public : NiTriBasedGeomData(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor,
                                  NiPoint2* pkTexture, u16 usTriangles);
  NiTriBasedGeomData();

  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  virtual void SetActiveTriangleCount(u16) {}
  virtual u16 GetActiveTriangleCount() const { return m_usTriangles; }
  // The three corner indices of a triangle (nothing in the base).
  virtual void GetTriangleIndices(u16, u16&, u16&, u16&) const {}
  // Primitive count, strip lengths, index list and index count as the
  // renderer submits them (nothing in the base).
  virtual void GetIndexData(u16&, u16*&, u16*&, u32&) const {}

  u16 GetTriangleCount() const { return m_usTriangles; }
  void SetTriangleCount(u16 usTriangles) { m_usTriangles = usTriangles; }

  // The triangles that picks and collisions may read: none when the data
  // has no positions or announces indices without an index list (geometry
  // the renderer has baked keeps its counts but drops both); else all of
  // them, or the active ones.
  u16 GetQueryTriangleCount(bool bActive) const;

  // A face normal (the cross product of two edges) made unit through the
  // table square root, as every triangle data's normals use it; the zero
  // vector when its squared length is 0.
  static NiPoint3 UnitizeFaceNormal(const NiPoint3& kNormal);
  // True when each of the uiCount indices names one of usVertices vertices.
  // Index lists read from files are checked with it before anything reads
  // or writes through them.
  static bool IndicesInRange(const u16* pusIndices, u32 uiCount, u16 usVertices);
  // A new array of uiCount indices read from the stream; null for none, and
  // null with the stream marked when the file cannot hold them or no memory
  // can be had.
  static u16* ReadIndices(NiStream& kStream, u32 uiCount);

 protected:
  u16 m_usTriangles = 0;
};
