// The linear rotation key's row beyond its equality.
#include "NiAnimation/NiKeyArray.h"

namespace {
constexpr u32 kLinRotKeyRow = NiAnimationKey::TableRow(NiAnimationKey::CONTENT_ROTATION, NiAnimationKey::KEY_LINEAR);
}

// Time and then quaternion, the order SaveKey writes.
void NiLinRotKey::LoadKey(NiStream& kStream, NiLinRotKey& kKey) {
  LoadTime(kStream, &kKey);
  kKey.m_kQuat.ReadFromStream(kStream);
}

void NiLinRotKey::SaveKey(NiStream& kStream, const NiLinRotKey& kKey) {
  SaveTime(kStream, &kKey);
  kKey.m_kQuat.WriteToStream(kStream);
}

NiImplementKeyArrayFunctions(NiLinRotKey)

    bool NiLinRotKey::InsertKeyAtTime(NiAnimationKey*& pkKeys, u32& uiCount, float fTime) {
  u32 uiPosition = 0;
  NiAnimationKey* pkNewKeys = BeginInsert(pkKeys, uiCount, fTime, kLinRotKeyRow, uiPosition);
  if (pkNewKeys == nullptr) return false;
  // The new rotation is read off the old keys before EndInsert, so the motion still passes through
  // the same orientation at fTime.
  NiRotContentKey::ValueAtTime(static_cast<NiLinRotKey*>(GetKeyAt(pkNewKeys, uiPosition))->m_kQuat, pkKeys, KEY_LINEAR,
                               uiCount, fTime);
  EndInsert(pkKeys, uiCount, pkNewKeys, kLinRotKeyRow);
  return true;
}

// Slerp follows the arc between the two rotations, so the turn runs at an even rate and unit
// quaternions stay unit length, which a plain blend of the components would not ensure. Halfway
// through a 90 degree turn it gives 45 degrees.
void NiLinRotKey::Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime) {
  *static_cast<NiQuaternion*>(pvResult) = NiQuaternion::Slerp(fTime, static_cast<const NiLinRotKey*>(pkKey0)->m_kQuat,
                                                              static_cast<const NiLinRotKey*>(pkKey1)->m_kQuat);
}

bool NiLinRotKey::RegisterFunctions() {
  static bool s_bRegistered = false;
  // The null entries are the slots where the linear position row puts its two derivatives and its
  // curvature; this row supplies none of them.
  return NiKeyArray::RegisterRow(s_bRegistered, CONTENT_ROTATION, KEY_LINEAR,
                                 {DeleteArray, LoadArray, SaveArray, CopyKey, CreateArray, InsertKeyAtTime, Interpolate,
                                  nullptr, Equals, NiRotContentKey::PrepareDerived, nullptr, nullptr});
}
