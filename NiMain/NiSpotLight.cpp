/*
 * Adds a direction, an angle and an exponent to the point light. The direction is taken from the
 * world rotation at each transform update, so it is neither saved nor compared, while the angle
 * and exponent are both.
 */
#include "NiMain/NiSpotLight.h"

#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiSpotLight, NiPointLight);

void NiSpotLight::CopyMembersTo(NiSpotLight* pkClone) {
  NiPointLight::CopyMembersTo(pkClone);
  // Copied although it is derived, so that the clone points the same way before its first update.
  pkClone->m_kWorldDir = m_kWorldDir;
  pkClone->m_fSpotAngle = m_fSpotAngle;
  pkClone->m_fSpotExponent = m_fSpotExponent;
}

void NiSpotLight::UpdateWorldTransform() {
  NiPointLight::UpdateWorldTransform();
  // The light points along its local x axis: with an identity rotation, column 0 is (1, 0, 0). The
  // base update must come first, since it brings the world rotation read here up to date.
  m_kWorldDir = GetWorldRotate().GetColumn(0);
  IncRevisionID();
}

void NiSpotLight::ReadFromStream(NiStream& kStream) {
  NiPointLight::ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_fSpotAngle);
  NiBinaryLoad(kStream, m_fSpotExponent);
}

void NiSpotLight::WriteToStream(NiStream& kStream) {
  NiPointLight::WriteToStream(kStream);
  NiBinarySave(kStream, m_fSpotAngle);
  NiBinarySave(kStream, m_fSpotExponent);
}

bool NiSpotLight::Equals(const NiObject* pkObject) const {
  if (!NiPointLight::Equals(pkObject)) return false;
  const NiSpotLight* pkOther = static_cast<const NiSpotLight*>(pkObject);
  return m_fSpotAngle == pkOther->m_fSpotAngle && m_fSpotExponent == pkOther->m_fSpotExponent;
}

void NiSpotLight::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiPointLight::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiSpotLight::ms_kRTTI.GetName()));
  pkStrings->Add(m_kWorldDir.GetViewerString("m_kWorldDir"));
  pkStrings->Add(NiGetViewerString("m_fSpotAngle", m_fSpotAngle));
  pkStrings->Add(NiGetViewerString("m_fSpotExponent", m_fSpotExponent));
}
