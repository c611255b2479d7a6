// Animates a material's alpha from float keys; values are written as they
// are, unclamped.
#pragma once

#include "NiAnimation/NiFloatController.h"

class NiAlphaController : public NiFloatController {
  NiDeclareRTTI

      public : static NiObject*
               Create();

  NiObject* NewClone() override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  void Update(f32 fTime) override;
  // The target is a material property.
  bool TargetIsValid() const override;
};
