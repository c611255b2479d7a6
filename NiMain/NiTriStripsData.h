// The data of any number of indexed triangle strips over one vertex array.
// Each strip is a run of vertex indices; all runs lie one after another in
// one list, and a strip of L indices makes L - 2 triangles with the same
// alternating winding as a single strip (restarting with every strip).
//
// Triangles are addressed by one number counted over all strips. A single
// program-wide cursor remembers where the last answered triangle lies, so
// that asking for the triangles in rising order (as collision loops, box-tree
// builds and picks do) costs constant time per triangle; any other order
// walks the strip lengths from the first strip. The cursor is keyed on the
// data object itself and is forgotten whenever that object's strips change
// or the object dies.
#pragma once

#include "NiMain/NiTriBasedGeomData.h"

class NiTriStripsData : public NiTriBasedGeomData {
  NiDeclareRTTI

      public :
      // Takes ownership of the arrays; pusStripLengths holds usStrips lengths
      // and pusStripLists their indices one strip after another
      // (usTriangles + 2 x usStrips entries in all).
      NiTriStripsData(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor, NiPoint2* pkTexture,
                      u16 usTriangles, u16 usStrips, u16* pusStripLengths, u16* pusStripLists);
  NiTriStripsData();
  ~NiTriStripsData() override;

  static NiObject* Create();
  NiObject* NewClone() override { return this; }

  // A record whose strip lengths do not add up to its index count, or whose
  // indices name vertices the data does not have, loads without strips or
  // triangles.
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  // Smooth normals: every triangle's unit face normal added to its three
  // vertices, then every vertex's sum made unit.
  void CalculateNormals() override;
  void GetTriangleIndices(u16 usTriangle, u16& usI0, u16& usI1, u16& usI2) const override;
  // (strips, lengths, index list, triangles + 2 x strips as 16 bits).
  void GetIndexData(u16& usPrimitives, u16*& pusLengths, u16*& pusList, u32& uiIndices) const override;

  // Frees the current arrays unless they are the new ones and stores the
  // new ones (nulls allowed); the triangle count is the caller's to keep.
  void SetStrips(u16 usStrips, u16* pusStripLengths, u16* pusStripLists);
  u16 GetStripCount() const { return m_usStrips; }
  u16* GetStripLengths() const { return m_pusStripLengths; }
  u16* GetStripLists() const { return m_pusStripLists; }
  // The number of entries of the index list.
  u16 GetIndexCount() const { return u16(m_usTriangles + 2 * m_usStrips); }

 private:
  void FreeStrips();
  // Drops the cursor when it points into this object's strips.
  void ForgetCursor() const;

  u16 m_usStrips = 0;
  u16* m_pusStripLengths = nullptr;
  u16* m_pusStripLists = nullptr;
};
