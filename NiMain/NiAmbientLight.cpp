/*
 * Adds only its own class header to the viewer strings, after the base light's.
 */
#include "NiMain/NiAmbientLight.h"

#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiAmbientLight, NiLight);

void NiAmbientLight::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiLight::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiAmbientLight::ms_kRTTI.GetName()));
}
