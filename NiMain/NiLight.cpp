/*
 * Takes a light's dimmer and three colours through cloning, streaming, comparison and the viewer
 * listing. Each of these runs the NiDynamicEffect part first and then adds the light's own four
 * values.
 */
#include "NiMain/NiLight.h"

#include "NiMain/NiRenderer.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiLight, NiDynamicEffect);

NiLight::~NiLight() { NiRenderer::PurgeEffectDataAll(this); }

void NiLight::CopyMembersTo(NiLight* pkClone) {
  NiDynamicEffect::CopyMembersTo(pkClone);
  // Plain assignments, not SetValue, so storing these four values does not raise the clone's
  // revision.
  pkClone->m_fDimmer = m_fDimmer;
  pkClone->m_kAmb = m_kAmb;
  pkClone->m_kDiff = m_kDiff;
  pkClone->m_kSpec = m_kSpec;
}

void NiLight::ReadFromStream(NiStream& kStream) {
  NiDynamicEffect::ReadFromStream(kStream);
  // The dimmer comes before the colours here and in WriteToStream; the two orders must change
  // together, or saved lights load with shifted values.
  NiBinaryLoad(kStream, m_fDimmer);
  m_kAmb.ReadFromStream(kStream);
  m_kDiff.ReadFromStream(kStream);
  m_kSpec.ReadFromStream(kStream);
}

void NiLight::WriteToStream(NiStream& kStream) {
  NiDynamicEffect::WriteToStream(kStream);
  NiBinarySave(kStream, m_fDimmer);
  m_kAmb.WriteToStream(kStream);
  m_kDiff.WriteToStream(kStream);
  m_kSpec.WriteToStream(kStream);
}

bool NiLight::Equals(const NiObject* pkObject) const {
  if (!NiDynamicEffect::Equals(pkObject)) return false;
  // The cast relies on the base comparison having refused objects of another class.
  const NiLight* pkOther = static_cast<const NiLight*>(pkObject);
  return m_fDimmer == pkOther->m_fDimmer && m_kAmb == pkOther->m_kAmb && m_kDiff == pkOther->m_kDiff &&
         m_kSpec == pkOther->m_kSpec;
}

void NiLight::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiDynamicEffect::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiLight::ms_kRTTI.GetName()));
  pkStrings->Add(NiGetViewerString("m_fDimmer", m_fDimmer));
  pkStrings->Add(m_kAmb.GetViewerString("m_kAmb"));
  pkStrings->Add(m_kDiff.GetViewerString("m_kDiff"));
  pkStrings->Add(m_kSpec.GetViewerString("m_kSpec"));
}
