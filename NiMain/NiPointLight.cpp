/*
 * Extends the base light with three attenuation values and carries them through cloning,
 * streaming, comparison and viewer text. Each override runs its NiLight counterpart first, so in a
 * stream the base fields precede the three values, and reading must keep the order of writing.
 */
#include "NiMain/NiPointLight.h"

#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiPointLight, NiLight);

// Assigns the fields directly, so the setters' SetValue does not run on the clone.
void NiPointLight::CopyMembersTo(NiPointLight* pkClone) {
  NiLight::CopyMembersTo(pkClone);
  pkClone->m_fAtten0 = m_fAtten0;
  pkClone->m_fAtten1 = m_fAtten1;
  pkClone->m_fAtten2 = m_fAtten2;
}

void NiPointLight::UpdateWorldTransform() {
  NiLight::UpdateWorldTransform();
  IncRevisionID();
}

void NiPointLight::ReadFromStream(NiStream& kStream) {
  NiLight::ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_fAtten0);
  NiBinaryLoad(kStream, m_fAtten1);
  NiBinaryLoad(kStream, m_fAtten2);
}

void NiPointLight::WriteToStream(NiStream& kStream) {
  NiLight::WriteToStream(kStream);
  NiBinarySave(kStream, m_fAtten0);
  NiBinarySave(kStream, m_fAtten1);
  NiBinarySave(kStream, m_fAtten2);
}

bool NiPointLight::Equals(const NiObject* pkObject) const {
  if (!NiLight::Equals(pkObject)) return false;
  // The cast relies on the base comparison having already turned down objects of another type.
  const NiPointLight* pkOther = static_cast<const NiPointLight*>(pkObject);
  // Exact comparison: a NaN attenuation makes a light unequal even to itself.
  return m_fAtten0 == pkOther->m_fAtten0 && m_fAtten1 == pkOther->m_fAtten1 && m_fAtten2 == pkOther->m_fAtten2;
}

void NiPointLight::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiLight::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiPointLight::ms_kRTTI.GetName()));
  pkStrings->Add(NiGetViewerString("m_fAtten0", m_fAtten0));
  pkStrings->Add(NiGetViewerString("m_fAtten1", m_fAtten1));
  pkStrings->Add(NiGetViewerString("m_fAtten2", m_fAtten2));
}
