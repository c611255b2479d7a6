// The data of an indexed triangle list: three vertex indices per triangle.
// Data read from a file may also carry shared-normal groups: for each vertex
// the other vertices (copies at the same position) whose normals receive the
// same triangle contributions, so that smooth normals agree across them. The
// groups' index lists live in a chain of pool blocks, a few large arrays
// instead of one per vertex.
#pragma once

#include "NiMain/NiTriBasedGeomData.h"

class NiTriShapeData : public NiTriBasedGeomData {
  NiDeclareRTTI

      public :
      // The vertices that share one vertex's normal contributions.
      struct SharedNormalGroup {
    MAVO_ALLOC_OPERATORS
    u16 m_usCount = 0;
    u16* m_pusIndices = nullptr;
  };

  // A block of the index pool.
  struct PoolBlock {
    MAVO_ALLOC_OPERATORS
    u16* m_pusArray = nullptr;
    u16* m_pusCursor = nullptr;
    u16 m_usCapacity = 0;
    u16 m_usLeft = 0;
    PoolBlock* m_pkNext = nullptr;
  };

  // Takes ownership of the arrays; pusTriList holds 3 x usTriangles
  // indices. No shared-normal groups.
  NiTriShapeData(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor, NiPoint2* pkTexture,
                 u16 usTriangles, u16* pusTriList);
  NiTriShapeData();
  ~NiTriShapeData() override;

  static NiObject* Create();
  NiObject* NewClone() override { return this; }

  // A record whose index list is shorter than its triangles need, or whose
  // list or groups name vertices the data does not have, loads without
  // triangles, index list or groups.
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  // The index lists are compared; the groups are not.
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  // Smooth normals: each active triangle's unit face normal added to its
  // corners and to every vertex of the corners' groups (when there is one
  // group per vertex), then every active vertex's sum made unit.
  void CalculateNormals() override;
  // List entries 3i, 3i + 1 and 3i + 2.
  void GetTriangleIndices(u16 usTriangle, u16& usI0, u16& usI1, u16& usI2) const override;
  // (triangles, no lengths, the list, 3 x triangles).
  void GetIndexData(u16& usPrimitives, u16*& pusLengths, u16*& pusList, u32& uiIndices) const override;

  // Frees the current list unless it is the new one, stores the new one
  // (null allowed) and the triangle count; the groups stay.
  void SetTriangles(u16 usTriangles, u16* pusTriList);
  u32 GetTriListLength() const { return m_uiTriListLength; }
  u16* GetTriList() const { return m_pusTriList; }
  u16 GetSharedNormalGroupCount() const { return m_usSharedNormalGroups; }
  const SharedNormalGroup* GetSharedNormalGroups() const { return m_pkSharedNormalGroups; }
  const PoolBlock* GetIndexPool() const { return m_pkIndexPool; }

 protected:
  // The triangles and vertices CalculateNormals and GetIndexData may walk:
  // the active counts, never more than the list and the arrays hold.
  u16 WalkableTriangles(u16 usActive) const;

 private:
  void FreeGroups();
  void ReadSharedNormalGroups(NiStream& kStream);
  // A new block of uiCapacity (1 to 65,535) indices at the head of the
  // pool; null when no memory can be had.
  PoolBlock* AddPoolBlock(u32 uiCapacity);
  // Room for usCount indices from the pool (a new head block when no block
  // has enough left); null when no memory can be had.
  u16* TakeFromPool(u16 usCount);

  u32 m_uiTriListLength = 0;
  u16* m_pusTriList = nullptr;
  SharedNormalGroup* m_pkSharedNormalGroups = nullptr;
  u16 m_usSharedNormalGroups = 0;
  PoolBlock* m_pkIndexPool = nullptr;
};
