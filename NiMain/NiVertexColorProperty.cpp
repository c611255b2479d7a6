/*
 * Extends the base property with two 32-bit mode words that are copied, loaded, saved, compared
 * and described here. Each step calls the NiProperty version first and then handles the source
 * word before the lighting word.
 */
#include "NiMain/NiVertexColorProperty.h"

#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiVertexColorProperty, NiProperty);

namespace {
// Indexed by the value of SourceVertexMode, so the order must follow that enumeration. A mode
// added there without a name here would leave a null entry.
const char* const kSourceNames[NiVertexColorProperty::SOURCE_MAX] = {"SOURCE_IGNORE", "SOURCE_EMISSIVE",
                                                                     "SOURCE_AMB_DIFF"};
const char* const kLightingNames[NiVertexColorProperty::LIGHTING_MAX] = {"LIGHTING_E", "LIGHTING_E_A_D"};
}  // namespace

void NiVertexColorProperty::CopyMembersTo(NiVertexColorProperty* pkClone) {
  NiProperty::CopyMembersTo(pkClone);
  pkClone->m_eSource = m_eSource;
  pkClone->m_eLighting = m_eLighting;
}

void NiVertexColorProperty::ReadFromStream(NiStream& kStream) {
  NiProperty::ReadFromStream(kStream);
  // Both words have the same size, so an order different from WriteToStream would swap the modes
  // without any read error.
  NiBinaryLoad(kStream, m_eSource);
  NiBinaryLoad(kStream, m_eLighting);
}

void NiVertexColorProperty::WriteToStream(NiStream& kStream) {
  NiProperty::WriteToStream(kStream);
  NiBinarySave(kStream, m_eSource);
  NiBinarySave(kStream, m_eLighting);
}

bool NiVertexColorProperty::Equals(const NiObject* pkObject) const {
  if (!NiProperty::Equals(pkObject)) return false;
  // The cast is unchecked and relies on the base comparison to have turned away objects of another
  // class.
  const NiVertexColorProperty* pkOther = static_cast<const NiVertexColorProperty*>(pkObject);
  return m_eSource == pkOther->m_eSource && m_eLighting == pkOther->m_eLighting;
}

void NiVertexColorProperty::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiProperty::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiVertexColorProperty::ms_kRTTI.GetName()));
  pkStrings->Add(GetEnumViewerString("m_eSource", m_eSource, kSourceNames, SOURCE_MAX));
  pkStrings->Add(GetEnumViewerString("m_eLighting", m_eLighting, kLightingNames, LIGHTING_MAX));
}
