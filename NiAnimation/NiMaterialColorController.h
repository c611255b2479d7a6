// Animates one colour of a material from position keys read as colours:
// flag bits 4 to 6 choose ambient (0), diffuse (1), specular (2) or
// emissive (3); the values 4 to 7 write nothing.
#pragma once

#include "NiAnimation/NiColorKeyController.h"

class NiMaterialColorController : public NiColorKeyController {
  NiDeclareRTTI

      public : static constexpr u16 kFieldMask = 0x0070;
  enum Field : u16 { AMBIENT = 0, DIFFUSE = 1, SPECULAR = 2, EMISSIVE = 3 };

  explicit NiMaterialColorController(NiPosData* pkData = nullptr) : NiColorKeyController(pkData, kFieldMask) {}

  static NiObject* Create();

  u16 GetField() const { return GetSelector(); }

  NiObject* NewClone() override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  // One colour set and one material revision per new key time.
  void Update(f32 fTime) override;
  // The target is a material property.
  bool TargetIsValid() const override;
};
