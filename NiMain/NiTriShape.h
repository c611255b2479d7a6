// The indexed triangle list, drawn through the renderer's tri-shape
// operation; its data is NiTriShapeData (or its dynamic form). Besides the
// shapes read from scene files, the game builds such shapes at run time from
// arrays.
#pragma once

#include "NiMain/NiTriBasedGeom.h"
#include "NiMain/NiTriShapeData.h"

class NiTriShape : public NiTriBasedGeom {
  NiDeclareRTTI

      public :
      // Makes a NiTriShapeData of the arrays (it owns them all; pusTriList holds
      // 3 x usTriangles indices).
      NiTriShape(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor, NiPoint2* pkTexture,
                 u16 usTriangles, u16* pusTriList);
  explicit NiTriShape(NiTriShapeData* pkModelData);
  NiTriShape();

  static NiObject* Create();
  NiObject* NewClone() override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  void CreateCollisionData(u32 uiSplitThreshold) override;
  void Display(NiCamera* pkCamera) override;
  // The positions the index list names for the triangle, in the model data
  // or the world vertex cache; nulls without shape data or a cache.
  void GetModelTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) override;
  void GetWorldTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) override;

  // Rebuilds the vertex arrays for usVertices vertices: old vertex i moves
  // to puiMap[i]; entries of 0xFFFFFFFF (or past the new count) drop the
  // vertex. New colours start at zero, other new entries that no old vertex
  // fills carry no meaning. The index list is left for the caller to
  // rewrite (SetTriangles); the box tree goes and the world caches are
  // made again for the new vertices.
  virtual void RemapVertices(u16 usVertices, const u32* puiMap);

  NiTriShapeData* GetShapeData() const { return NiKindCast<NiTriShapeData>(GetModelData()); }
};

// Registers the loaders of the triangle strips, triangle lists, lines and
// triangle shapes with their data classes. Idempotent; the program calls it
// at start-up with the other libraries' registrations.
void NiRegisterTriangleClasses();
