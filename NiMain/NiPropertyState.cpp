/*
 * Fills, copies and empties the per-type entries by counted assignment, so a copied state shares
 * its source's property objects, and defaults installed later do not reach existing states.
 */
#include "NiMain/NiPropertyState.h"

NiPropertyState::NiPropertyState() { SetDefaults(); }

NiPropertyState::NiPropertyState(const NiPropertyState& kOther) : NiRefCountedObject() {
  for (u32 i = 0; i < NiProperty::MAX_TYPES; ++i) m_aspProperties[i] = kOther.m_aspProperties[i];
}

NiPropertyState::~NiPropertyState() {
  for (u32 i = NiProperty::MAX_TYPES; i-- > 0;) m_aspProperties[i] = nullptr;
}

void NiPropertyState::SetDefaults() {
  for (u32 i = 0; i < NiProperty::MAX_TYPES; ++i) m_aspProperties[i] = NiProperty::GetDefaultProperty(i);
}
