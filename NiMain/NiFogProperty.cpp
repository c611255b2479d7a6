/*
 * Adds a depth and a colour to the base property and keeps the fog switch and function in the flag
 * word. Only depth and colour are streamed here, after the base record and in that order on both
 * sides.
 */
#include "NiMain/NiFogProperty.h"

#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiFogProperty, NiProperty);

namespace {
// Indexed by the function value. The two-bit field can also hold 3, which has no name, so FOG_MAX
// goes along with the table as its length.
const char* const kFunctionNames[NiFogProperty::FOG_MAX] = {"FOG_Z_LINEAR", "FOG_RANGE_SQ", "FOG_VERTEX_ALPHA"};
}  // namespace

void NiFogProperty::CopyMembersTo(NiFogProperty* pkClone) {
  NiProperty::CopyMembersTo(pkClone);
  pkClone->m_fDepth = m_fDepth;
  pkClone->m_color = m_color;
}

void NiFogProperty::ReadFromStream(NiStream& kStream) {
  NiProperty::ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_fDepth);
  m_color.ReadFromStream(kStream);
}

void NiFogProperty::WriteToStream(NiStream& kStream) {
  NiProperty::WriteToStream(kStream);
  NiBinarySave(kStream, m_fDepth);
  m_color.WriteToStream(kStream);
}

bool NiFogProperty::Equals(const NiObject* pkObject) const {
  if (!NiProperty::Equals(pkObject)) return false;
  const NiFogProperty* pkOther = static_cast<const NiFogProperty*>(pkObject);
  // Compares the two flag fields by value and the depth exactly, without a tolerance.
  return GetFog() == pkOther->GetFog() && m_fDepth == pkOther->m_fDepth &&
         GetFogFunction() == pkOther->GetFogFunction() && m_color == pkOther->m_color;
}

void NiFogProperty::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiProperty::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiFogProperty::ms_kRTTI.GetName()));
  pkStrings->Add(NiGetViewerString("m_bFog", GetFog()));
  pkStrings->Add(NiGetViewerString("m_fDepth", m_fDepth));
  pkStrings->Add(GetEnumViewerString("m_uiFunc", GetFogFunction(), kFunctionNames, FOG_MAX));
  pkStrings->Add(m_color.GetViewerString("m_color"));
}
