/*
 * Streams, inserts, compares and interpolates float keys whose tangents come from tension,
 * continuity and bias. RegisterFunctions puts the functions into the key table under the float and
 * TCB pair, the same row that insertion names. PrepareDerived has to run before Interpolate or
 * Equals give meaningful results, because both read the tangents and the stream does not hold
 * them.
 */
#include "NiAnimation/NiTCBFloatKey.h"

#include "NiAnimation/NiKeyArray.h"
#include "NiAnimation/NiKeyInterp.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

namespace {
constexpr u32 kTCBFloatKeyRow = NiAnimationKey::TableRow(NiAnimationKey::CONTENT_FLOAT, NiAnimationKey::KEY_TCB);
}

// Reads five floats, the 20 bytes of kStreamSize. SaveKey writes them in the same order, so a
// change to one has to be made in the other and in the size.
void NiTCBFloatKey::LoadKey(NiStream& kStream, NiTCBFloatKey& kKey) {
  LoadTime(kStream, &kKey);
  NiBinaryLoad(kStream, kKey.m_fValue);
  NiBinaryLoad(kStream, kKey.m_fTension);
  NiBinaryLoad(kStream, kKey.m_fContinuity);
  NiBinaryLoad(kStream, kKey.m_fBias);
}

void NiTCBFloatKey::SaveKey(NiStream& kStream, const NiTCBFloatKey& kKey) {
  SaveTime(kStream, &kKey);
  NiBinarySave(kStream, kKey.m_fValue);
  NiBinarySave(kStream, kKey.m_fTension);
  NiBinarySave(kStream, kKey.m_fContinuity);
  NiBinarySave(kStream, kKey.m_fBias);
}

NiImplementKeyArrayFunctions(NiTCBFloatKey)

    bool NiTCBFloatKey::InsertKeyAtTime(NiAnimationKey*& pkKeys, u32& uiCount, float fTime) {
  u32 uiPosition = 0;
  // The new array is separate from pkKeys until EndInsert, so the value below can still be sampled
  // from the old keys with the old count. On failure the method returns before it has written a
  // key.
  NiAnimationKey* pkNewKeys = BeginInsert(pkKeys, uiCount, fTime, kTCBFloatKeyRow, uiPosition);
  if (pkNewKeys == nullptr) return false;
  // Tension, continuity and bias stay 0; the preparation that ends the
  // insertion recomputes every tangent.
  static_cast<NiTCBFloatKey*>(GetKeyAt(pkNewKeys, uiPosition))->m_fValue =
      NiFloatContentKey::ValueAtTime(pkKeys, KEY_TCB, uiCount, fTime);
  EndInsert(pkKeys, uiCount, pkNewKeys, kTCBFloatKeyRow);
  return true;
}

void NiTCBFloatKey::Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult,
                                float fTime) {
  // A segment leaves key 0 along its outgoing tangent and reaches key 1 along its incoming one.
  // Hermite is given no key times, so fTime has to be relative to the segment already.
  const auto* pkA = static_cast<const NiTCBFloatKey*>(pkKey0);
  const auto* pkB = static_cast<const NiTCBFloatKey*>(pkKey1);
  *static_cast<float*>(pvResult) =
      NiKeyInterp::Hermite(fTime, pkA->m_fValue, pkA->m_fOutTan, pkB->m_fValue, pkB->m_fInTan);
}

bool NiTCBFloatKey::Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB) {
  const auto* pkA = static_cast<const NiTCBFloatKey*>(pkKeyA);
  const auto* pkB = static_cast<const NiTCBFloatKey*>(pkKeyB);
  return NiFloatContentKey::Equals(pkA, pkB) && pkA->m_fTension == pkB->m_fTension &&
         pkA->m_fContinuity == pkB->m_fContinuity && pkA->m_fBias == pkB->m_fBias && pkA->m_fInTan == pkB->m_fInTan &&
         pkA->m_fOutTan == pkB->m_fOutTan;
}

void NiTCBFloatKey::PrepareDerived(NiAnimationKey* pkKeys, u32 uiCount) {
  NiKeyInterp::PrepareTCBTangents<NiTCBFloatKey, float>(static_cast<NiTCBFloatKey*>(pkKeys), uiCount,
                                                        &NiTCBFloatKey::m_fValue, &NiTCBFloatKey::m_fInTan,
                                                        &NiTCBFloatKey::m_fOutTan);
}

bool NiTCBFloatKey::RegisterFunctions() {
  static bool s_bRegistered = false;
  // The functions are matched to their slots by position. The three nulls stand where NiTCBPosKey
  // puts its second derivative, its maximum curvature and its first derivative.
  return NiKeyArray::RegisterRow(s_bRegistered, CONTENT_FLOAT, KEY_TCB,
                                 {DeleteArray, LoadArray, SaveArray, CopyKey, CreateArray, InsertKeyAtTime, Interpolate,
                                  nullptr, Equals, PrepareDerived, nullptr, nullptr});
}
