// A single triangle strip drawn through the renderer's strip operation; its
// data (NiTriStripData) stores the vertices in strip order.
#pragma once

#include "NiMain/NiTriBasedGeom.h"
#include "NiMain/NiTriStripData.h"

class NiTriStrip : public NiTriBasedGeom {
  NiDeclareRTTI

      public : explicit NiTriStrip(NiTriStripData* pkModelData);
  NiTriStrip();

  static NiObject* Create();
  NiObject* NewClone() override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  void CreateCollisionData(u32 uiSplitThreshold) override;
  void Display(NiCamera* pkCamera) override;
  // Positions i, i + 1 and i + 2 in strip order (odd triangles are not
  // turned round here); nulls without strip data or a world cache.
  void GetModelTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) override;
  void GetWorldTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) override;

  // The model data when it is strip data, else null.
  NiTriStripData* GetStripData() const { return NiKindCast<NiTriStripData>(GetModelData()); }
};
