/*
 * Writes the colour found for the update time into one of a material's four colours, chosen by the
 * selector bits in the controller's flags, and then raises the material's revision.
 */
#include "NiAnimation/NiMaterialColorController.h"

#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiMaterialColorController, NiTimeController);

NiObject* NiMaterialColorController::Create() { return MAVO_NEW NiMaterialColorController; }

NiObject* NiMaterialColorController::NewClone() {
  NiMaterialColorController* pkClone = MAVO_NEW NiMaterialColorController;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

void NiMaterialColorController::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiTimeController::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiMaterialColorController"));
}

bool NiMaterialColorController::TargetIsValid() const { return IsKindOf(GetTarget(), NiMaterialProperty::ms_kRTTI); }

void NiMaterialColorController::Update(f32 fTime) {
  NiColor kColor;
  // On false neither the colour nor the revision changes.
  if (!ColorAtNewTime(fTime, kColor)) return;
  NiMaterialProperty* pkMaterial = static_cast<NiMaterialProperty*>(GetTarget());
  switch (GetField()) {
    case AMBIENT:
      pkMaterial->SetAmbient(kColor);
      break;
    case DIFFUSE:
      pkMaterial->SetDiffuse(kColor);
      break;
    case SPECULAR:
      pkMaterial->SetSpecular(kColor);
      break;
    case EMISSIVE:
      pkMaterial->SetEmissive(kColor);
      break;
    default:
      // Returns instead of breaking, so a selector without a colour does not raise the revision
      // for a material that was not changed.
      return;
  }
  // Follows the colour write, so the new revision number already stands for the new colour.
  pkMaterial->IncrementRevision();
}
