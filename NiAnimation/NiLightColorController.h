// Animates a light's colours from position keys read as colours: in
// ambient mode (flag bit 4) the ambient colour takes the key colour and
// diffuse and specular turn black; otherwise the ambient colour turns black
// and diffuse and specular take the key colour.
#pragma once

#include "NiAnimation/NiColorKeyController.h"

class NiLightColorController : public NiColorKeyController {
  NiDeclareRTTI

      public : static constexpr u16 kAmbientMask = 0x0010;

  explicit NiLightColorController(NiPosData* pkData = nullptr) : NiColorKeyController(pkData, kAmbientMask) {}

  static NiObject* Create();

  bool GetAmbientMode() const { return GetSelector() != 0; }

  NiObject* NewClone() override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  // Three colour sets (three light revisions) per new key time.
  void Update(f32 fTime) override;
  // The target is a light.
  bool TargetIsValid() const override;
};
