/*
 * Carries a material's colours, shine and alpha through cloning, streaming, comparison and the
 * viewer listing, after the NiProperty part of each. None of these steps raises the revision, so
 * code that loads into a material a renderer already uses has to call IncrementRevision itself.
 */
#include "NiMain/NiMaterialProperty.h"

#include "NiMain/NiRenderer.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiMaterialProperty, NiProperty);

// Called from the destructor body, while the members still exist and the address still identifies
// this material.
NiMaterialProperty::~NiMaterialProperty() { NiRenderer::PurgeMaterialDataAll(this); }

void NiMaterialProperty::CopyMembersTo(NiMaterialProperty* pkClone) {
  NiProperty::CopyMembersTo(pkClone);
  pkClone->m_amb = m_amb;
  pkClone->m_diff = m_diff;
  pkClone->m_spec = m_spec;
  pkClone->m_emit = m_emit;
  pkClone->m_fShine = m_fShine;
  pkClone->m_fAlpha = m_fAlpha;
}

void NiMaterialProperty::ReadFromStream(NiStream& kStream) {
  NiProperty::ReadFromStream(kStream);
  m_amb.ReadFromStream(kStream);
  m_diff.ReadFromStream(kStream);
  m_spec.ReadFromStream(kStream);
  m_emit.ReadFromStream(kStream);
  // The two floats follow the colours, as in WriteToStream; both methods must keep one order,
  // since values are matched by position.
  NiBinaryLoad(kStream, m_fShine);
  NiBinaryLoad(kStream, m_fAlpha);
}

void NiMaterialProperty::WriteToStream(NiStream& kStream) {
  NiProperty::WriteToStream(kStream);
  m_amb.WriteToStream(kStream);
  m_diff.WriteToStream(kStream);
  m_spec.WriteToStream(kStream);
  m_emit.WriteToStream(kStream);
  NiBinarySave(kStream, m_fShine);
  NiBinarySave(kStream, m_fAlpha);
}

bool NiMaterialProperty::Equals(const NiObject* pkObject) const {
  if (!NiProperty::Equals(pkObject)) return false;
  const NiMaterialProperty* pkOther = static_cast<const NiMaterialProperty*>(pkObject);
  // Exact float comparison: a NaN in shine or alpha makes a material unequal even to itself.
  return m_amb == pkOther->m_amb && m_diff == pkOther->m_diff && m_spec == pkOther->m_spec &&
         m_emit == pkOther->m_emit && m_fShine == pkOther->m_fShine && m_fAlpha == pkOther->m_fAlpha;
}

void NiMaterialProperty::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiProperty::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiMaterialProperty::ms_kRTTI.GetName()));
  pkStrings->Add(m_amb.GetViewerString("m_amb"));
  pkStrings->Add(m_diff.GetViewerString("m_diff"));
  pkStrings->Add(m_spec.GetViewerString("m_spec"));
  pkStrings->Add(m_emit.GetViewerString("m_emit"));
  pkStrings->Add(NiGetViewerString("m_fShine", m_fShine));
  pkStrings->Add(NiGetViewerString("m_fAlpha", m_fAlpha));
}
