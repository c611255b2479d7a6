// The face-culling unit: the stencil property's draw mode chooses which
// faces the graphics processor drops; the library is called only on a
// change.
#pragma once

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

class NiStencilProperty;

class NiConsoleCullState {
 public:
  MAVO_ALLOC_OPERATORS

  NiConsoleCullState() = default;

  // Draw modes 4 and above (no table entry) act as 0.
  void Apply(const NiStencilProperty* pkStencil);

  // The graphics cull mode of a draw mode.
  static u32 GetCullMode(u32 uiDrawMode);

  u32 GetDrawMode() const { return m_uiDrawMode; }

 private:
  u32 m_uiDrawMode = 0;
};
