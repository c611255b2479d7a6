/*
 * Connects the morph blend to a geometry's vertices and bound. The base class holds the morph data
 * and the pending flag; ApplyDeferred consumes that flag, blends into the target's vertex array
 * and reports the change. The bound comes from the morph targets, not from the blended vertices,
 * and is pushed to the geometry when the controller is built, cloned or attached.
 */
#include "NiAnimation/NiGeomMorpherController.h"

#include "NiMain/NiBound.h"
#include "NiMain/NiGeometry.h"

NiImplementRTTI(NiGeomMorpherController, NiMorpherController);

namespace {
// The change bit that tells the renderer the positions moved.
constexpr u16 kPositionsChanged = 0x0001;

// Null when the target is not a geometry or when the geometry has no model data, so callers test
// only the result.
NiGeometryData* TargetData(const NiObjectNET* pkTarget) {
  const NiGeometry* pkGeometry = NiKindCast<NiGeometry>(const_cast<NiObjectNET*>(pkTarget));
  return pkGeometry != nullptr ? pkGeometry->GetModelData() : nullptr;
}
}  // namespace

// A virtual call in a constructor runs this class's version, not an override further down.
NiGeomMorpherController::NiGeomMorpherController(NiMorphData* pkData) : NiMorpherController(pkData) {
  UpdateModelBound();
}

NiGeomMorpherController::~NiGeomMorpherController() = default;

NiObject* NiGeomMorpherController::Create() { return MAVO_NEW NiGeomMorpherController; }

NiObject* NiGeomMorpherController::NewClone() {
  NiGeomMorpherController* pkClone = MAVO_NEW NiGeomMorpherController;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  pkClone->UpdateModelBound();
  return pkClone;
}

void NiGeomMorpherController::SetTarget(NiObjectNET* pkTarget) {
  if (!IsKindOf(pkTarget, NiGeometry::ms_kRTTI)) {
    NiTimeController::SetTarget(nullptr);
    return;
  }
  // The target must be set first, since UpdateModelBound reaches the geometry through GetTarget.
  NiTimeController::SetTarget(pkTarget);
  UpdateModelBound();
}

bool NiGeomMorpherController::TargetIsValid() const { return IsKindOf(GetTarget(), NiGeometry::ms_kRTTI); }

NiPoint3* NiGeomMorpherController::GetTargetVertices() const {
  const NiGeometryData* pkData = TargetData(GetTarget());
  return pkData != nullptr ? pkData->GetVertices() : nullptr;
}

// With an invalid target the morph stays pending. With a valid one the flag is cleared even if
// nothing was blended, so a failed morph is not retried on the next call.
void NiGeomMorpherController::ApplyDeferred() {
  if (!GetMorphPending() || !TargetIsValid()) return;
  NiGeometryData* pkData = TargetData(GetTarget());
  if (pkData != nullptr && MorphVertices(GetTargetVertices(), pkData->GetVertexCount())) {
    pkData->MarkAsChanged(kPositionsChanged);
    // Normals are recomputed after the blend because they depend on the new positions.
    if ((GetFlags() & kRecomputeNormalsMask) != 0 && pkData->GetNormals() != nullptr) pkData->CalculateNormals();
  }
  ClearMorphPending();
}

void NiGeomMorpherController::UpdateModelBound() {
  const NiMorphData* pkMorph = GetMorphData();
  if (pkMorph == nullptr) return;
  // The start sphere is merged, not replaced: the bound holds the origin.
  NiBound kBound(NiPoint3(0.0f, 0.0f, 0.0f), 0.0f);
  for (u32 i = 0; i < pkMorph->GetNumTargets(); ++i) {
    NiBound kTargetBound;
    const u32 uiVerts = pkMorph->GetNumVertsPerTarget();
    // The count is unsigned but the bound takes an int: 0x80000000 would turn negative, so it is
    // capped at 0x7FFFFFFF.
    kTargetBound.ComputeFromPoints(uiVerts > 0x7FFFFFFFu ? 0x7FFFFFFF : int(uiVerts),
                                   pkMorph->GetTarget(i)->GetVertices());
    kBound.Merge(kTargetBound);
  }
  // Without an attached geometry the merged bound is simply dropped.
  if (NiGeometryData* pkData = TargetData(GetTarget())) pkData->SetBound(kBound);
}
