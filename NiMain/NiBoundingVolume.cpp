/*
 * Sends each operation on a collision volume to a function found in one program-wide set of
 * tables, indexed by the volume's kind. The tables are filled through NiGetBoundingVolumeHooks;
 * the static methods check their input, look up the entry and call it. A missing entry gives null
 * from the makers and false from the tests, so the tables must be filled before volumes are loaded
 * or tested.
 */
#include "NiMain/NiBoundingVolume.h"

#include "NiSystem/Console/NiBinaryLoadSave.h"

namespace {
// The member initialisers leave each entry null, so a lookup made before anything is installed
// finds no function.
NiBoundingVolumeHooks s_kHooks;

// Guards the table index: kinds 0 to 5 pass, 6 and above are refused. The kind may come straight
// from a file.
bool ValidType(u32 uiType) { return uiType < NiBoundingVolume::kTypeCount; }
}  // namespace

NiBoundingVolumeHooks& NiGetBoundingVolumeHooks() { return s_kHooks; }

NiBoundingVolume* NiBoundingVolume::CreateFromStream(NiStream& kStream) {
  u32 uiType = 0;
  NiBinaryLoad(kStream, uiType);
  // The kind has been read by now, so a null return leaves the stream just after it, with the
  // volume's own data unread.
  if (!ValidType(uiType) || s_kHooks.streamLoaders[uiType] == nullptr) return nullptr;
  return s_kHooks.streamLoaders[uiType](kStream);
}

NiBoundingVolume* NiBoundingVolume::MakeSphere(const NiBound& kBound) {
  return s_kHooks.sphereMaker != nullptr ? s_kHooks.sphereMaker(kBound) : nullptr;
}

bool NiBoundingVolume::TestPair(const NiBoundingVolume* pkVolume0, const NiPoint3& kVelocity0,
                                const NiBoundingVolume* pkVolume1, const NiPoint3& kVelocity1, f32 fSpan) {
  if (pkVolume0 == nullptr || pkVolume1 == nullptr) return false;
  const u32 uiType0 = pkVolume0->GetType();
  const u32 uiType1 = pkVolume1->GetType();
  if (!ValidType(uiType0) || !ValidType(uiType1)) return false;
  if (PairTest pfnTest = s_kHooks.pairTests[uiType0][uiType1])
    return pfnTest(*pkVolume0, kVelocity0, *pkVolume1, kVelocity1, fSpan);
  // One entry is enough for a pair. For kinds 1 and 3 with only [3][1] filled, the lookup at
  // [1][3] finds nothing and this one calls the function with volume 1 and its velocity first.
  if (PairTest pfnTest = s_kHooks.pairTests[uiType1][uiType0])
    return pfnTest(*pkVolume1, kVelocity1, *pkVolume0, kVelocity0, fSpan);
  return false;
}

bool NiBoundingVolume::FindPair(const NiBoundingVolume* pkVolume0, const NiPoint3& kVelocity0,
                                const NiBoundingVolume* pkVolume1, const NiPoint3& kVelocity1, f32 fSpan, f32& fTime,
                                NiPoint3& kContact, bool bComputeNormals, NiPoint3& kNormal0, NiPoint3& kNormal1) {
  if (pkVolume0 == nullptr || pkVolume1 == nullptr) return false;
  const u32 uiType0 = pkVolume0->GetType();
  const u32 uiType1 = pkVolume1->GetType();
  if (!ValidType(uiType0) || !ValidType(uiType1)) return false;
  if (PairFind pfnFind = s_kHooks.pairFinds[uiType0][uiType1]) {
    return pfnFind(*pkVolume0, kVelocity0, *pkVolume1, kVelocity1, fSpan, fTime, kContact, bComputeNormals, kNormal0,
                   kNormal1);
  }
  if (PairFind pfnFind = s_kHooks.pairFinds[uiType1][uiType0]) {
    return pfnFind(*pkVolume1, kVelocity1, *pkVolume0, kVelocity0, fSpan, fTime, kContact, bComputeNormals, kNormal0,
                   kNormal1);
  }
  return false;
}

bool NiBoundingVolume::TestByType(const NiBoundingVolume* pkVolume, const NiPoint3& kVelocity, const NiPoint3& kP0,
                                  const NiPoint3& kP1, const NiPoint3& kP2, const NiPoint3& kTriangleVelocity,
                                  f32 fSpan) {
  // The null test must come first, as GetType is a virtual call on the volume.
  if (pkVolume == nullptr || !ValidType(pkVolume->GetType())) return false;
  const TriangleTest pfnTest = s_kHooks.triangleTests[pkVolume->GetType()];
  return pfnTest != nullptr && pfnTest(*pkVolume, kVelocity, kP0, kP1, kP2, kTriangleVelocity, fSpan);
}

bool NiBoundingVolume::FindByType(const NiBoundingVolume* pkVolume, const NiPoint3& kVelocity, const NiPoint3& kP0,
                                  const NiPoint3& kP1, const NiPoint3& kP2, const NiPoint3& kTriangleVelocity,
                                  f32 fSpan, f32& fTime, NiPoint3& kContact, bool bComputeNormals,
                                  NiPoint3& kVolumeNormal, NiPoint3& kTriangleNormal) {
  if (pkVolume == nullptr || !ValidType(pkVolume->GetType())) return false;
  const TriangleFind pfnFind = s_kHooks.triangleFinds[pkVolume->GetType()];
  return pfnFind != nullptr && pfnFind(*pkVolume, kVelocity, kP0, kP1, kP2, kTriangleVelocity, fSpan, fTime, kContact,
                                       bComputeNormals, kVolumeNormal, kTriangleNormal);
}

NiBoundingVolume* NiBoundingVolume::CallCreateHook(u32 uiVertices, const NiPoint3* pkVertices) {
  return s_kHooks.create != nullptr ? s_kHooks.create(uiVertices, pkVertices) : nullptr;
}
