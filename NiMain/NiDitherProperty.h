// A single-switch property: bit 0 of the flag word is dithering on; by
// default it is off.
#pragma once

#include "NiMain/NiSingleSwitchProperty.h"

class NiDitherProperty : public NiSingleSwitchProperty<NiDitherProperty, NiProperty::DITHER> {
  NiDeclareRTTI

      public : static constexpr const char* kSwitchLabel = "m_bDither";

  NiDitherProperty() = default;
  ~NiDitherProperty() override = default;

  bool GetDithering() const { return GetSwitch() != 0; }
  void SetDithering(bool bOn) { SetSwitch(bOn); }
};
