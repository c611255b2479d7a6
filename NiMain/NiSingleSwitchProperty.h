// What the four single-switch properties (dither, shade, specular,
// wireframe) share: bit 0 of the flag word is their one switch, the other
// bits carry nothing, they have no fields of their own, compare only the
// switch and show it as one bool line under their class header.
#pragma once

#include "NiMain/NiPropertyClass.h"
#include "NiMain/NiViewerStrings.h"

template <class Derived, u32 TYPE>
class NiSingleSwitchProperty : public NiPropertyClass<Derived, TYPE> {
 public:
  static constexpr u16 SWITCH_MASK = 0x0001;

  // The switch is the whole state: the base member copy is the class's.
  void CopyMembersTo(Derived* pkClone) { NiProperty::CopyMembersTo(pkClone); }

  bool Equals(const NiObject* pkObject) const override {
    if (!NiProperty::Equals(pkObject)) return false;
    return GetSwitch() == static_cast<const Derived*>(pkObject)->GetSwitch();
  }

  void AppendViewerStrings(NiTArray<char*>* pkStrings) override {
    NiProperty::AppendViewerStrings(pkStrings);
    pkStrings->Add(NiGetViewerHeaderString(Derived::ms_kRTTI.GetName()));
    pkStrings->Add(NiGetViewerString(Derived::kSwitchLabel, GetSwitch() != 0));
  }

 protected:
  u32 GetSwitch() const { return this->GetFlagField(SWITCH_MASK, 0); }
  void SetSwitch(bool bOn) { this->SetFlagField(SWITCH_MASK, 0, bOn ? 1 : 0); }
};
