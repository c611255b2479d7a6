/*
 * Derives the light's direction from its world rotation on each transform update and carries it
 * over to clones.
 */
#include "NiMain/NiDirectionalLight.h"

#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiDirectionalLight, NiLight);

void NiDirectionalLight::CopyMembersTo(NiDirectionalLight* pkClone) {
  NiLight::CopyMembersTo(pkClone);
  pkClone->m_kWorldDir = m_kWorldDir;
}

void NiDirectionalLight::UpdateWorldTransform() {
  NiLight::UpdateWorldTransform();
  // Column 0 is where the rotation takes the model x axis; the base update must come first to
  // refresh that rotation.
  m_kWorldDir = GetWorldRotate().GetColumn(0);
  IncRevisionID();
}

void NiDirectionalLight::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiLight::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiDirectionalLight::ms_kRTTI.GetName()));
}
