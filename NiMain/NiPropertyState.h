// The properties in force at one point of the scene graph: one counted
// entry per property type id, each starting as its class's default instance
// and replaced by the properties met on the way down from the root. Geometry
// keeps the state it is handed and gives it to the renderer with every draw.
#pragma once

#include "NiMain/NiProperty.h"
#include "NiMain/NiRefPtr.h"

class NiPropertyState : public NiRefCountedObject {
 public:
  // Every entry the default instance of its class.
  NiPropertyState();
  // CopyConstruct: every entry the same property as the other state's.
  NiPropertyState(const NiPropertyState& kOther);
  NiPropertyState& operator=(const NiPropertyState&) = delete;
  // Releases the entries from the last type id down to the first.
  ~NiPropertyState() override;

  // Every entry back to its class's default instance, which also lets go of
  // the properties stored before.
  void SetDefaults();

  // The entry of a type id (no reference taken); null beyond the last id.
  NiProperty* GetProperty(u32 uiType) const {
    return uiType < NiProperty::MAX_TYPES ? m_aspProperties[uiType].Get() : nullptr;
  }
  // Counted store into the entry of the property's own type id.
  void SetProperty(NiProperty* pkProperty) {
    if (pkProperty == nullptr) return;
    const u32 uiType = pkProperty->GetType();
    if (uiType < NiProperty::MAX_TYPES) m_aspProperties[uiType] = pkProperty;
  }

 private:
  NiRefPtr<NiProperty> m_aspProperties[NiProperty::MAX_TYPES];
};
