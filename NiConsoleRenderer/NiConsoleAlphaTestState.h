// The alpha-test unit: the alpha property's test switch, function and
// reference become the graphics alpha compare, and the place of the depth
// compare follows (before texturing only for opaque, untested geometry).
// Unlike the other units it keeps no cache: it calls the library on every
// application. The texture pipeline owns it.
#pragma once

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

class NiPropertyState;

class NiConsoleAlphaTestState {
 public:
  MAVO_ALLOC_OPERATORS

  NiConsoleAlphaTestState() = default;

  // Also records the texturing property's apply mode.
  void Apply(const NiPropertyState* pkState);

  u32 GetApplyMode() const { return m_uiApplyMode; }

 private:
  u32 m_uiApplyMode = 0;
};
