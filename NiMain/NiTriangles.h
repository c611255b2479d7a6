// A triangle list without indices, drawn through the renderer's triangles
// operation; its data is NiTrianglesData.
#pragma once

#include "NiMain/NiTriBasedGeom.h"
#include "NiMain/NiTrianglesData.h"

class NiTriangles : public NiTriBasedGeom {
  NiDeclareRTTI

      public : explicit NiTriangles(NiTrianglesData* pkModelData);
  NiTriangles();

  static NiObject* Create();
  NiObject* NewClone() override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  void CreateCollisionData(u32 uiSplitThreshold) override;
  void Display(NiCamera* pkCamera) override;
  // Positions 3i, 3i + 1 and 3i + 2, in the model positions or the world
  // vertex cache; nulls without triangle-list data or a cache.
  void GetModelTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) override;
  void GetWorldTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) override;

  NiTrianglesData* GetTrianglesData() const { return NiKindCast<NiTrianglesData>(GetModelData()); }
};
