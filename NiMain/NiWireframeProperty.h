// A single-switch property: bit 0 of the flag word is wireframe drawing on; by
// default it is off.
#pragma once

#include "NiMain/NiSingleSwitchProperty.h"

class NiWireframeProperty : public NiSingleSwitchProperty<NiWireframeProperty, NiProperty::WIREFRAME> {
  NiDeclareRTTI

      public : static constexpr const char* kSwitchLabel = "m_bWireframe";

  NiWireframeProperty() = default;
  ~NiWireframeProperty() override = default;

  bool GetWireframe() const { return GetSwitch() != 0; }
  void SetWireframe(bool bOn) { SetSwitch(bOn); }
};
