// Any number of indexed triangle strips over one vertex array, drawn through
// the renderer's strips operation; its data is NiTriStripsData.
#pragma once

#include "NiMain/NiTriBasedGeom.h"
#include "NiMain/NiTriStripsData.h"

class NiTriStrips : public NiTriBasedGeom {
  NiDeclareRTTI

      public : explicit NiTriStrips(NiTriStripsData* pkModelData);
  NiTriStrips();

  static NiObject* Create();
  NiObject* NewClone() override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  void CreateCollisionData(u32 uiSplitThreshold) override;
  void Display(NiCamera* pkCamera) override;
  // The corners the data's GetTriangleIndices gives, in the model positions
  // or the world vertex cache; nulls without strips data or a cache.
  void GetModelTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) override;
  void GetWorldTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) override;

  NiTriStripsData* GetStripsData() const { return NiKindCast<NiTriStripsData>(GetModelData()); }
};
