// Turns a scene object about its local z axis by the float key value (in
// radians) at every update with a new key time: the turns add up.
#pragma once

#include "NiAnimation/NiFloatController.h"

class NiRollController : public NiFloatController {
  NiDeclareRTTI

      public : static NiObject*
               Create();

  NiObject* NewClone() override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  void Update(f32 fTime) override;
  bool AnimatesTransform() const override { return true; }
  // The target is a scene object.
  bool TargetIsValid() const override;
};
