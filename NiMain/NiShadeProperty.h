// A single-switch property: bit 0 of the flag word is smooth shading (off is flat); by
// default it is on.
#pragma once

#include "NiMain/NiSingleSwitchProperty.h"

class NiShadeProperty : public NiSingleSwitchProperty<NiShadeProperty, NiProperty::SHADE> {
  NiDeclareRTTI

      public : static constexpr const char* kSwitchLabel = "m_bSmooth";

  NiShadeProperty() { SetSwitch(true); }
  ~NiShadeProperty() override = default;

  bool GetSmooth() const { return GetSwitch() != 0; }
  void SetSmooth(bool bOn) { SetSwitch(bOn); }
};
