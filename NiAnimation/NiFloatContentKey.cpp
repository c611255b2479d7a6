// The float content's base row beyond the fixed entries, its register
// function and the float lookups.
#include "NiAnimation/NiKeyArray.h"

// The base row loads nothing: the stream and the count are ignored and the answer is always null.
NiAnimationKey* NiFloatContentKey::LoadArray(NiStream&, u32) { return nullptr; }
void NiFloatContentKey::SaveArray(NiStream&, NiAnimationKey*, u32) {}
// Writes no result, so a lookup through this row keeps the value its caller initialised.
void NiFloatContentKey::Interpolate(const NiAnimationKey*, const NiAnimationKey*, void*, float) {}

// The comparison is exact, without tolerance, and both casts are unchecked: the two keys must be
// float keys.
bool NiFloatContentKey::Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB) {
  return pkKeyA->m_fTime == pkKeyB->m_fTime && static_cast<const NiFloatContentKey*>(pkKeyA)->m_fValue ==
                                                   static_cast<const NiFloatContentKey*>(pkKeyB)->m_fValue;
}

// The function-local guard lets RegisterRow fill the row only once. The null entries are key
// insertion, both derivatives and the maximum curvature.
bool NiFloatContentKey::RegisterFunctions() {
  static bool s_bRegistered = false;
  return NiKeyArray::RegisterRow(s_bRegistered, CONTENT_FLOAT, KEY_BASE,
                                 {DeleteArray, LoadArray, SaveArray, CopyKey, CreateArray, nullptr, Interpolate,
                                  nullptr, Equals, PrepareDerived, nullptr, nullptr});
}

float NiFloatContentKey::InterpolateAtTime(NiAnimationKey* pkKeys, KeyType eType, u32 uiCount, u32& uiLastIdx,
                                           float fTime) {
  // The type is checked before it serves as a table index; the unsigned cast also turns away
  // negative values.
  if (uiCount == 0 || u32(eType) > KEY_EULER) return 0.0f;
  const InterpFunction pfnInterpolate = FunctionTables.Interpolate[TableRow(CONTENT_FLOAT, eType)];
  if (pfnInterpolate == nullptr) return 0.0f;
  float fT = 0.0f;
  // With keys at times 0, 1 and 3, time 2 gives the key at 1 and fT = (2 - 1) / (3 - 1) = 0.5. The
  // index found goes back into uiLastIdx for the next lookup.
  const NiAnimationKey* pkKey0 = NiKeyArray::FindSegment(pkKeys, uiCount, uiLastIdx, fTime, fT);
  // On null, FindSegment has already moved uiLastIdx to the last key, so the value holds there
  // instead of running on.
  if (pkKey0 == nullptr) return static_cast<const NiFloatContentKey*>(GetKeyAt(pkKeys, uiLastIdx))->m_fValue;
  float fResult = 0.0f;
  pfnInterpolate(pkKey0, NiKeyArray::NextKey(pkKey0), &fResult, fT);
  return fResult;
}

float NiFloatContentKey::ValueAtTime(NiAnimationKey* pkKeys, KeyType eType, u32 uiCount, float fTime) {
  if (uiCount == 0) return 0.0f;
  const NiAnimationKey* pkFirst = pkKeys;
  const NiAnimationKey* pkLast = GetKeyAt(pkKeys, uiCount - 1);
  // Without this clamp FindSegment would extrapolate: keys at 1 and 2 with time 0 give fT = -1.
  if (fTime < pkFirst->m_fTime) return static_cast<const NiFloatContentKey*>(pkFirst)->m_fValue;
  if (fTime > pkLast->m_fTime) return static_cast<const NiFloatContentKey*>(pkLast)->m_fValue;
  // A fresh index makes each call walk from the first key, but leaves no state between calls.
  u32 uiLastIdx = 0;
  return InterpolateAtTime(pkKeys, eType, uiCount, uiLastIdx, fTime);
}
