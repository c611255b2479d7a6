/*
 * Writes the colour found for the update time into a light, either as its ambient colour or as its
 * diffuse and specular colours. The key lookup and the copying of shared members come from the
 * base classes.
 */
#include "NiAnimation/NiLightColorController.h"

#include "NiMain/NiLight.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiLightColorController, NiTimeController);

NiObject* NiLightColorController::Create() { return MAVO_NEW NiLightColorController; }

NiObject* NiLightColorController::NewClone() {
  NiLightColorController* pkClone = MAVO_NEW NiLightColorController;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

void NiLightColorController::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiTimeController::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiLightColorController"));
}

bool NiLightColorController::TargetIsValid() const { return IsKindOf(GetTarget(), NiLight::ms_kRTTI); }

void NiLightColorController::Update(f32 fTime) {
  NiColor kColor;
  // On false the light keeps the colours it has, and kColor is not read.
  if (!ColorAtNewTime(fTime, kColor)) return;
  NiLight* pkLight = static_cast<NiLight*>(GetTarget());
  const NiColor kBlack(0.0f, 0.0f, 0.0f);
  const bool bAmbient = GetAmbientMode();
  // All three colours are written each time, so a change of mode leaves no old colour behind in
  // the slots the other mode used.
  pkLight->SetAmbientColor(bAmbient ? kColor : kBlack);
  pkLight->SetDiffuseColor(bAmbient ? kBlack : kColor);
  pkLight->SetSpecularColor(bAmbient ? kBlack : kColor);
}
