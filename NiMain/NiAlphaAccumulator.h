// A cluster accumulator that keeps only alpha-blended geometry: opaque
// geometry is drawn at once during culling and the blended geometry follows,
// sorted back to front. Blended geometry whose alpha property asks not to be
// sorted is drawn at once as well. The renderer's current property state
// tells which alpha property the geometry is drawn with.
#pragma once

#include "NiMain/NiClusterAccumulator.h"

class NiAlphaAccumulator : public NiClusterAccumulator {
  NiDeclareRTTI

      public : NiAlphaAccumulator() = default;
  ~NiAlphaAccumulator() override = default;

  static NiObject* Create();
  static void RegisterLoader();
  NiObject* NewClone() override;

  bool TakeObject(NiAVObject* pkGeometry) override;
};
