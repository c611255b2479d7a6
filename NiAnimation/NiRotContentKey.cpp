// The rotation content's base row beyond the fixed entries (identity
// interpolation and the sign alignment every quaternion key type runs
// first), its register function and the rotation lookups.
#include "NiAnimation/NiKeyArray.h"

void NiRotContentKey::Interpolate(const NiAnimationKey*, const NiAnimationKey*, void* pvResult, float) {
  *static_cast<NiQuaternion*>(pvResult) = NiQuaternion::kIdentity;
}

NiAnimationKey* NiRotContentKey::LoadArray(NiStream&, u32) { return nullptr; }
void NiRotContentKey::SaveArray(NiStream&, NiAnimationKey*, u32) {}

void NiRotContentKey::PrepareDerived(NiAnimationKey* pkKeys, u32 uiCount) {
  // Forwards, so that each key is compared with its already aligned
  // predecessor and the whole chain takes the short arcs.
  for (u32 i = 0; i + 1 < uiCount; ++i) {
    const NiQuaternion& kQ = static_cast<NiRotContentKey*>(GetKeyAt(pkKeys, i))->m_kQuat;
    NiQuaternion& kNext = static_cast<NiRotContentKey*>(GetKeyAt(pkKeys, i + 1))->m_kQuat;
    const float fDot = kQ.w * kNext.w + kQ.x * kNext.x + kQ.y * kNext.y + kQ.z * kNext.z;
    if (fDot < 0.0f) kNext = kNext.Negated();
  }
  for (u32 i = 0; i < uiCount; ++i) {
    float& fW = static_cast<NiRotContentKey*>(GetKeyAt(pkKeys, i))->m_kQuat.w;
    if (fW > 1.0f) fW = 1.0f;
    if (fW < -1.0f) fW = -1.0f;
  }
}

bool NiRotContentKey::RegisterFunctions() {
  static bool s_bRegistered = false;
  return NiKeyArray::RegisterRow(s_bRegistered, CONTENT_ROTATION, KEY_BASE,
                                 {DeleteArray, LoadArray, SaveArray, CopyKey, CreateArray, nullptr, Interpolate,
                                  nullptr, Equals, PrepareDerived, nullptr, nullptr});
}

void NiRotContentKey::InterpolateAtTime(NiQuaternion& kResult, NiAnimationKey* pkKeys, KeyType eType, u32 uiCount,
                                        u32& uiLastIdx, float fTime) {
  kResult = NiQuaternion::kIdentity;
  if (uiCount == 0 || u32(eType) > KEY_EULER) return;
  const InterpFunction pfnInterpolate = FunctionTables.Interpolate[TableRow(CONTENT_ROTATION, eType)];
  if (pfnInterpolate == nullptr) return;
  if (eType == KEY_EULER) {
    // Euler keys evaluate their angle tracks from the first key at the time
    // itself.
    pfnInterpolate(pkKeys, nullptr, &kResult, fTime);
    return;
  }
  float fT = 0.0f;
  const NiAnimationKey* pkKey0 = NiKeyArray::FindSegment(pkKeys, uiCount, uiLastIdx, fTime, fT);
  if (pkKey0 == nullptr) {
    kResult = static_cast<const NiRotContentKey*>(GetKeyAt(pkKeys, uiLastIdx))->m_kQuat;
    return;
  }
  pfnInterpolate(pkKey0, NiKeyArray::NextKey(pkKey0), &kResult, fT);
}

void NiRotContentKey::ValueAtTime(NiQuaternion& kResult, NiAnimationKey* pkKeys, KeyType eType, u32 uiCount,
                                  float fTime) {
  u32 uiLastIdx = 0;
  if (uiCount == 0) {
    kResult = NiQuaternion::kIdentity;
  } else if (eType == KEY_EULER) {
    InterpolateAtTime(kResult, pkKeys, eType, uiCount, uiLastIdx, fTime);
  } else if (fTime < pkKeys->m_fTime) {
    kResult = static_cast<const NiRotContentKey*>(pkKeys)->m_kQuat;
  } else if (const NiAnimationKey* pkLast = GetKeyAt(pkKeys, uiCount - 1); fTime > pkLast->m_fTime) {
    kResult = static_cast<const NiRotContentKey*>(pkLast)->m_kQuat;
  } else {
    InterpolateAtTime(kResult, pkKeys, eType, uiCount, uiLastIdx, fTime);
  }
}
