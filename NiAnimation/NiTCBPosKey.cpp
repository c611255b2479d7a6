/*
 * Streams, inserts, compares and evaluates position keys on cubic segments shaped by tension,
 * continuity and bias. PrepareDerived turns the streamed fields into tangents and then into cubic
 * coefficients held by the key that starts each segment. Interpolate and both derivatives work
 * from that one key, so they depend on the preparation having run after the last change to the
 * keys.
 */
#include "NiAnimation/NiTCBPosKey.h"

#include "NiAnimation/NiKeyArray.h"
#include "NiAnimation/NiKeyInterp.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

namespace {
constexpr u32 kTCBPosKeyRow = NiAnimationKey::TableRow(NiAnimationKey::CONTENT_POSITION, NiAnimationKey::KEY_TCB);
}

// Reads 4 bytes of time, 12 of position and 12 for the three parameters, the 28 of kStreamSize.
// SaveKey has to keep the same order.
void NiTCBPosKey::LoadKey(NiStream& kStream, NiTCBPosKey& kKey) {
  LoadTime(kStream, &kKey);
  kKey.m_kPos.ReadFromStream(kStream);
  NiBinaryLoad(kStream, kKey.m_fTension);
  NiBinaryLoad(kStream, kKey.m_fContinuity);
  NiBinaryLoad(kStream, kKey.m_fBias);
}

void NiTCBPosKey::SaveKey(NiStream& kStream, const NiTCBPosKey& kKey) {
  SaveTime(kStream, &kKey);
  kKey.m_kPos.WriteToStream(kStream);
  NiBinarySave(kStream, kKey.m_fTension);
  NiBinarySave(kStream, kKey.m_fContinuity);
  NiBinarySave(kStream, kKey.m_fBias);
}

NiImplementKeyArrayFunctions(NiTCBPosKey)

    bool NiTCBPosKey::InsertKeyAtTime(NiAnimationKey*& pkKeys, u32& uiCount, float fTime) {
  u32 uiPosition = 0;
  NiAnimationKey* pkNewKeys = BeginInsert(pkKeys, uiCount, fTime, kTCBPosKeyRow, uiPosition);
  if (pkNewKeys == nullptr) return false;
  // Samples the curve through the old keys, with the old count, straight into the new key's
  // position. This has to come before EndInsert, which is handed pkKeys and uiCount to finish the
  // insertion.
  NiPosContentKey::ValueAtTime(static_cast<NiTCBPosKey*>(GetKeyAt(pkNewKeys, uiPosition))->m_kPos, pkKeys, KEY_TCB,
                               uiCount, fTime);
  EndInsert(pkKeys, uiCount, pkNewKeys, kTCBPosKeyRow);
  return true;
}

// The second key is ignored: the coefficients stored in the first one already describe the whole
// segment up to the next key. Moving a key's point without preparing again therefore leaves the
// old curve in place.
void NiTCBPosKey::Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey*, void* pvResult, float fTime) {
  *static_cast<NiPoint3*>(pvResult) = NiKeyInterp::CubicValue(*static_cast<const NiTCBPosKey*>(pkKey0), fTime);
}

void NiTCBPosKey::FirstDerivative(const NiAnimationKey* pkKey0, const NiAnimationKey*, void* pvResult, float fTime) {
  *static_cast<NiPoint3*>(pvResult) =
      NiKeyInterp::CubicFirstDerivative(*static_cast<const NiTCBPosKey*>(pkKey0), fTime);
}

void NiTCBPosKey::SecondDerivative(const NiAnimationKey* pkKey0, const NiAnimationKey*, void* pvResult, float fTime) {
  *static_cast<NiPoint3*>(pvResult) =
      NiKeyInterp::CubicSecondDerivative(*static_cast<const NiTCBPosKey*>(pkKey0), fTime);
}

bool NiTCBPosKey::Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB) {
  const auto* pkA = static_cast<const NiTCBPosKey*>(pkKeyA);
  const auto* pkB = static_cast<const NiTCBPosKey*>(pkKeyB);
  // Derived fields count too, so two arrays with equal streamed values compare equal only if both
  // are in the same state of preparation. The comparisons are exact, without a tolerance.
  return NiPosContentKey::Equals(pkA, pkB) && pkA->m_fTension == pkB->m_fTension &&
         pkA->m_fContinuity == pkB->m_fContinuity && pkA->m_fBias == pkB->m_fBias && pkA->m_kInTan == pkB->m_kInTan &&
         pkA->m_kOutTan == pkB->m_kOutTan && pkA->m_kA == pkB->m_kA && pkA->m_kB == pkB->m_kB;
}

void NiTCBPosKey::PrepareDerived(NiAnimationKey* pkKeys, u32 uiCount) {
  auto* pkTyped = static_cast<NiTCBPosKey*>(pkKeys);
  // The tangents come first because the cubic coefficients are built on them.
  NiKeyInterp::PrepareTCBTangents<NiTCBPosKey, NiPoint3>(pkTyped, uiCount, &NiTCBPosKey::m_kPos, &NiTCBPosKey::m_kInTan,
                                                         &NiTCBPosKey::m_kOutTan);
  NiKeyInterp::PrepareCubics(pkTyped, uiCount);
}

float NiTCBPosKey::MaxCurvature(NiAnimationKey* pkKeys, u32 uiCount) {
  // Curvature needs both derivatives, so they are passed in as functions. Both read the prepared
  // coefficients, which must be up to date here as well.
  return NiKeyInterp::SampleMaxCurvature(pkKeys, uiCount, FirstDerivative, SecondDerivative);
}

bool NiTCBPosKey::RegisterFunctions() {
  static bool s_bRegistered = false;
  return NiKeyArray::RegisterRow(s_bRegistered, CONTENT_POSITION, KEY_TCB,
                                 {DeleteArray, LoadArray, SaveArray, CopyKey, CreateArray, InsertKeyAtTime, Interpolate,
                                  SecondDerivative, Equals, PrepareDerived, MaxCurvature, FirstDerivative});
}
