/*
 * Multiplies a z rotation made from the current key value into the target's existing rotation, so
 * the result depends on which updates came before.
 */
#include "NiAnimation/NiRollController.h"

#include "NiMain/NiAVObject.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiRollController, NiFloatController);

NiObject* NiRollController::Create() { return MAVO_NEW NiRollController; }

NiObject* NiRollController::NewClone() {
  NiRollController* pkClone = MAVO_NEW NiRollController;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

void NiRollController::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  AppendControllerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiRollController"));
}

bool NiRollController::TargetIsValid() const { return IsKindOf(GetTarget(), NiAVObject::ms_kRTTI); }

void NiRollController::Update(f32 fTime) {
  float fAngle = 0.0f;
  // Without a new value the rotation must stay as it is, since multiplying again would add the
  // same turn twice.
  if (!ValueAtNewTime(fTime, fAngle)) return;
  // Rows (cos a, -sin a, 0), (sin a, cos a, 0), (0, 0, 1).
  NiMatrix3 kTurn;
  kTurn.MakeZRotation(-fAngle);
  NiAVObject* pkObject = static_cast<NiAVObject*>(GetTarget());
  // The turn stands on the right, so it applies in the object's own axes.
  pkObject->SetRotate(pkObject->GetRotate() * kTurn);
}
