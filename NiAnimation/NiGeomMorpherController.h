// Morphs the vertices of a geometry: the blend of its morph data runs when
// the geometry is about to be drawn, then the positions are marked changed
// and, with flag bit 4 and normals present, the normals recomputed. The
// model bound is the merge of every target's bound with the origin.
//
// Geometry that gave up its vertex array for the renderer, or whose vertex
// count exceeds the targets', keeps its shape.
#pragma once

#include "NiAnimation/NiMorpherController.h"

class NiGeomMorpherController : public NiMorpherController {
  NiDeclareRTTI

      public : static constexpr u16 kRecomputeNormalsMask = 0x0010;

  explicit NiGeomMorpherController(NiMorphData* pkData = nullptr);
  ~NiGeomMorpherController() override;

  static NiObject* Create();

  // A new controller sharing the data.
  NiObject* NewClone() override;
  // Attaches to a geometry (then updates its model bound); any other object
  // detaches the controller.
  void SetTarget(NiObjectNET* pkTarget) override;
  // The due morph.
  void ApplyDeferred() override;
  // The target is a geometry.
  bool TargetIsValid() const override;
  NiPoint3* GetTargetVertices() const override;
  void UpdateModelBound() override;
};
