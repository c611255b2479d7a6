/*
 * Plays a float key track into the alpha of the material property that the controller is attached
 * to.
 */
#include "NiAnimation/NiAlphaController.h"

#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiAlphaController, NiFloatController);

NiObject* NiAlphaController::Create() { return MAVO_NEW NiAlphaController; }

NiObject* NiAlphaController::NewClone() {
  NiAlphaController* pkClone = MAVO_NEW NiAlphaController;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

void NiAlphaController::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  AppendControllerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiAlphaController"));
}

bool NiAlphaController::TargetIsValid() const { return IsKindOf(GetTarget(), NiMaterialProperty::ms_kRTTI); }

void NiAlphaController::Update(f32 fTime) {
  float fAlpha = 0.0f;
  // A false return means there is nothing to write, so the alpha and the revision both stay as
  // they were.
  if (!ValueAtNewTime(fTime, fAlpha)) return;
  // The cast is unchecked and depends on TargetIsValid, which accepts material properties only.
  NiMaterialProperty* pkMaterial = static_cast<NiMaterialProperty*>(GetTarget());
  pkMaterial->SetAlpha(fAlpha);
  pkMaterial->IncrementRevision();
}
