// Line segments drawn through the renderer's lines operation; its data is
// NiLinesData. Lines take part in no triangle collision and no ray pick, and
// are lit by the lights in force but never by texture effects.
#pragma once

#include "NiMain/NiGeometry.h"
#include "NiMain/NiLinesData.h"

class NiLines : public NiGeometry {
  NiDeclareRTTI

      public : explicit NiLines(NiLinesData* pkModelData);
  NiLines();

  static NiObject* Create();
  NiObject* NewClone() override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  // As the geometry's, except that the state kept holds only lights: a
  // state with texture effects is replaced by a new one holding its lights.
  void ApplyEffectStateDownward(NiDynamicEffectState* pkState) override;
  void Display(NiCamera* pkCamera) override;

  NiLinesData* GetLinesData() const { return NiKindCast<NiLinesData>(GetModelData()); }
};
