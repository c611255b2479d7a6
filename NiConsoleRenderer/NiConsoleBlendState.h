// The blending unit: turns an alpha property's blend switch and functions
// into the graphics processor's blend mode, and calls the graphics library
// only when the mode changes.
#pragma once

#include "engine/Mem/MAVONew.h"
#include "platform/os/types.h"

class NiAlphaProperty;

class NiConsoleBlendState {
 public:
  MAVO_ALLOC_OPERATORS

  NiConsoleBlendState() = default;

  // Blending on with the property's source and destination functions, or
  // off. A function value without a table entry acts as the default of its
  // field (source alpha, inverse source alpha).
  void Apply(const NiAlphaProperty* pkAlpha);
  // Source alpha over inverse source alpha, for screen textures: also opens
  // the alpha compare and compares depth after texturing.
  void ApplyStandardAlphaBlend();

  // The graphics blend factor of an alpha property's blend function.
  static u32 GetBlendFactor(u32 uiFunction, bool bSource);

  u32 GetSourceFactor() const { return m_uiSource; }
  u32 GetDestinationFactor() const { return m_uiDestination; }
  bool IsEnabled() const { return m_uiEnabled != 0; }

 private:
  u32 m_uiSource = 1;       // one
  u32 m_uiDestination = 0;  // zero
  u32 m_uiEnabled = 0;
};
