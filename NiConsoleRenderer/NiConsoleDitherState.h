// The dithering unit: follows the dither property's switch, calling the
// graphics library only on a change.
#pragma once

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

class NiDitherProperty;

class NiConsoleDitherState {
 public:
  MAVO_ALLOC_OPERATORS

  NiConsoleDitherState() = default;

  void Apply(const NiDitherProperty* pkDither);
  // Dithering off (screen-space drawing).
  void Disable();

  bool IsOn() const { return m_uiOn != 0; }

 private:
  u32 m_uiOn = 0;
};
