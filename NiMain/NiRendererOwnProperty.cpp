/*
 * Manages the single data object a renderer may attach to the property: replacing it or destroying
 * the property deletes it, and cloning asks it for a separate copy.
 */
#include "NiMain/NiRendererOwnProperty.h"

#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiRendererSpecificProperty, NiProperty);

NiRendererSpecificProperty::~NiRendererSpecificProperty() {
  delete m_pRendererData;
  m_pRendererData = nullptr;
}

void NiRendererSpecificProperty::SetRendererData(NiRendererSpecificData* pkData) {
  // Storing the pointer already held must stop here, or the delete below would free the object
  // being kept.
  if (pkData == m_pRendererData) return;
  delete m_pRendererData;
  m_pRendererData = pkData;
}

void NiRendererSpecificProperty::CopyMembersTo(NiRendererSpecificProperty* pkClone) {
  pkClone->SetRendererData(m_pRendererData != nullptr ? m_pRendererData->CloneFor(pkClone) : nullptr);
  NiProperty::CopyMembersTo(pkClone);
}

void NiRendererSpecificProperty::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiProperty::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiRendererSpecificProperty::ms_kRTTI.GetName()));
}
