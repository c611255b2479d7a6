/*
 * Implements the Bezier row of the rotation key tables, with squad interpolation between
 * quaternions. A key streams only its time and rotation; its control quaternion comes from
 * PrepareDerived, which needs the neighbouring keys and so works on the whole array. Interpolation
 * reads these control quaternions, so preparation has to come first.
 */
#include "NiAnimation/NiBezRotKey.h"

#include "NiAnimation/NiKeyArray.h"

namespace {
constexpr u32 kBezRotKeyRow = NiAnimationKey::TableRow(NiAnimationKey::CONTENT_ROTATION, NiAnimationKey::KEY_BEZIER);
}

void NiBezRotKey::LoadKey(NiStream& kStream, NiBezRotKey& kKey) {
  LoadTime(kStream, &kKey);
  kKey.m_kQuat.ReadFromStream(kStream);
}

void NiBezRotKey::SaveKey(NiStream& kStream, const NiBezRotKey& kKey) {
  SaveTime(kStream, &kKey);
  kKey.m_kQuat.WriteToStream(kStream);
}

NiImplementKeyArrayFunctions(NiBezRotKey)

    bool NiBezRotKey::InsertKeyAtTime(NiAnimationKey*& pkKeys, u32& uiCount, float fTime) {
  u32 uiPosition = 0;
  NiAnimationKey* pkNewKeys = BeginInsert(pkKeys, uiCount, fTime, kBezRotKeyRow, uiPosition);
  if (pkNewKeys == nullptr) return false;
  // Only the rotation is set here. The control quaternions of the new key and its neighbours are
  // filled in when EndInsert calls PrepareDerived.
  NiRotContentKey::ValueAtTime(static_cast<NiBezRotKey*>(GetKeyAt(pkNewKeys, uiPosition))->m_kQuat, pkKeys, KEY_BEZIER,
                               uiCount, fTime);
  EndInsert(pkKeys, uiCount, pkNewKeys, kBezRotKeyRow);
  return true;
}

void NiBezRotKey::Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime) {
  const auto* pkA = static_cast<const NiBezRotKey*>(pkKey0);
  const auto* pkB = static_cast<const NiBezRotKey*>(pkKey1);
  *static_cast<NiQuaternion*>(pvResult) =
      NiQuaternion::Squad(fTime, pkA->m_kQuat, pkA->m_kIntQuat, pkB->m_kIntQuat, pkB->m_kQuat);
}

// The control quaternion counts too, and it depends on the neighbours. Two keys with the same time
// and rotation can therefore differ when they come from different tracks.
bool NiBezRotKey::Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB) {
  const auto* pkA = static_cast<const NiBezRotKey*>(pkKeyA);
  const auto* pkB = static_cast<const NiBezRotKey*>(pkKeyB);
  const NiQuaternion& kA = pkA->m_kIntQuat;
  const NiQuaternion& kB = pkB->m_kIntQuat;
  return NiRotContentKey::Equals(pkA, pkB) && kA.w == kB.w && kA.x == kB.x && kA.y == kB.y && kA.z == kB.z;
}

void NiBezRotKey::PrepareDerived(NiAnimationKey* pkKeys, u32 uiCount) {
  if (uiCount < 2) return;
  // Signs are aligned before any control point is computed, because each computation reads the
  // neighbours' quaternions and would otherwise mix the two signs that stand for the same
  // rotation.
  NiRotContentKey::PrepareDerived(pkKeys, uiCount);
  auto* pkTyped = static_cast<NiBezRotKey*>(pkKeys);
  for (u32 i = 0; i < uiCount; ++i) {
    // For three keys, the previous, own and next indices are 0, 0, 1 for the first key, 0, 1, 2
    // for the second and 1, 2, 2 for the last.
    const NiQuaternion& kPrev = pkTyped[i == 0 ? 0 : i - 1].m_kQuat;
    const NiQuaternion& kNext = pkTyped[i + 1 == uiCount ? i : i + 1].m_kQuat;
    pkTyped[i].m_kIntQuat = NiQuaternion::ComputeIntermediate(kPrev, pkTyped[i].m_kQuat, kNext);
  }
}

bool NiBezRotKey::RegisterFunctions() {
  static bool s_bRegistered = false;
  return NiKeyArray::RegisterRow(s_bRegistered, CONTENT_ROTATION, KEY_BEZIER,
                                 {DeleteArray, LoadArray, SaveArray, CopyKey, CreateArray, InsertKeyAtTime, Interpolate,
                                  nullptr, Equals, PrepareDerived, nullptr, nullptr});
}
