// A single-switch property: bit 0 of the flag word is specular highlights on; by
// default it is off.
#pragma once

#include "NiMain/NiSingleSwitchProperty.h"

class NiSpecularProperty : public NiSingleSwitchProperty<NiSpecularProperty, NiProperty::SPECULAR> {
  NiDeclareRTTI

      public : static constexpr const char* kSwitchLabel = "m_bSpec";

  NiSpecularProperty() = default;
  ~NiSpecularProperty() override = default;

  bool GetSpecular() const { return GetSwitch() != 0; }
  void SetSpecular(bool bOn) { SetSwitch(bOn); }
};
