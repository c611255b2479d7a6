/*
 * Implements the Bezier row of the position key tables. Loading and insertion deal with points and
 * tangents, while evaluation works from cubic coefficients that PrepareDerived stores in the keys.
 * PrepareDerived therefore has to run after each change of a point, tangent or time and before the
 * curve or its derivatives are read.
 */
#include "NiAnimation/NiBezPosKey.h"

#include "NiAnimation/NiKeyArray.h"
#include "NiAnimation/NiKeyInterp.h"

namespace {
constexpr u32 kBezPosKeyRow = NiAnimationKey::TableRow(NiAnimationKey::CONTENT_POSITION, NiAnimationKey::KEY_BEZIER);
}

void NiBezPosKey::LoadKey(NiStream& kStream, NiBezPosKey& kKey) {
  LoadTime(kStream, &kKey);
  kKey.m_kPos.ReadFromStream(kStream);
  kKey.m_kInTan.ReadFromStream(kStream);
  kKey.m_kOutTan.ReadFromStream(kStream);
}

// The coefficients are not written, since they can be worked out again from the points and
// tangents.
void NiBezPosKey::SaveKey(NiStream& kStream, const NiBezPosKey& kKey) {
  SaveTime(kStream, &kKey);
  kKey.m_kPos.WriteToStream(kStream);
  kKey.m_kInTan.WriteToStream(kStream);
  kKey.m_kOutTan.WriteToStream(kStream);
}

NiImplementKeyArrayFunctions(NiBezPosKey)

    bool NiBezPosKey::InsertKeyAtTime(NiAnimationKey*& pkKeys, u32& uiCount, float fTime) {
  u32 uiPosition = 0;
  NiAnimationKey* pkNewKeys = BeginInsert(pkKeys, uiCount, fTime, kBezPosKeyRow, uiPosition);
  if (pkNewKeys == nullptr) return false;
  auto* pkNew = static_cast<NiBezPosKey*>(pkNewKeys);
  NiBezPosKey& kKey = pkNew[uiPosition];
  // The old array still holds its own points and coefficients here, so it gives the value of the
  // curve as it was before the insertion.
  NiPosContentKey::ValueAtTime(kKey.m_kPos, pkKeys, KEY_BEZIER, uiCount, fTime);
  if (uiPosition != 0 && uiPosition != uiCount) {
    NiBezPosKey& kPrev = pkNew[uiPosition - 1];
    NiBezPosKey& kNext = pkNew[uiPosition + 1];
    // Pointers to members let the scalar split routine run once per axis on the same pair of
    // neighbours.
    float NiPoint3::*const apmAxes[] = {&NiPoint3::x, &NiPoint3::y, &NiPoint3::z};
    for (float NiPoint3::*pmAxis : apmAxes) {
      NiKeyInterp::SplitHermiteSegment(kPrev.m_kOutTan.*pmAxis, kNext.m_kInTan.*pmAxis, kKey.m_kInTan.*pmAxis,
                                       kKey.m_kOutTan.*pmAxis, kPrev.m_kPos.*pmAxis, kPrev.m_fTime,
                                       kNext.m_kPos.*pmAxis, kNext.m_fTime, fTime);
    }
  }
  // The split changed the tangents around the new key, and the old coefficients were copied along
  // with their keys; EndInsert has them worked out anew through PrepareDerived.
  EndInsert(pkKeys, uiCount, pkNewKeys, kBezPosKeyRow);
  return true;
}

// The second key goes unused because the key that starts a segment holds all the coefficients of
// that segment. The two derivative functions follow the same rule.
void NiBezPosKey::Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey*, void* pvResult, float fTime) {
  *static_cast<NiPoint3*>(pvResult) = NiKeyInterp::CubicValue(*static_cast<const NiBezPosKey*>(pkKey0), fTime);
}

void NiBezPosKey::FirstDerivative(const NiAnimationKey* pkKey0, const NiAnimationKey*, void* pvResult, float fTime) {
  *static_cast<NiPoint3*>(pvResult) =
      NiKeyInterp::CubicFirstDerivative(*static_cast<const NiBezPosKey*>(pkKey0), fTime);
}

void NiBezPosKey::SecondDerivative(const NiAnimationKey* pkKey0, const NiAnimationKey*, void* pvResult, float fTime) {
  *static_cast<NiPoint3*>(pvResult) =
      NiKeyInterp::CubicSecondDerivative(*static_cast<const NiBezPosKey*>(pkKey0), fTime);
}

bool NiBezPosKey::Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB) {
  const auto* pkA = static_cast<const NiBezPosKey*>(pkKeyA);
  const auto* pkB = static_cast<const NiBezPosKey*>(pkKeyB);
  // The coefficients are left out of the comparison, as they follow from the keys rather than
  // being data of their own.
  return NiPosContentKey::Equals(pkA, pkB) && pkA->m_kInTan == pkB->m_kInTan && pkA->m_kOutTan == pkB->m_kOutTan;
}

void NiBezPosKey::PrepareDerived(NiAnimationKey* pkKeys, u32 uiCount) {
  NiKeyInterp::PrepareCubics(static_cast<NiBezPosKey*>(pkKeys), uiCount);
}

// The derivatives passed here read the stored coefficients, so PrepareDerived must have run on
// these keys.
float NiBezPosKey::MaxCurvature(NiAnimationKey* pkKeys, u32 uiCount) {
  return NiKeyInterp::SampleMaxCurvature(pkKeys, uiCount, FirstDerivative, SecondDerivative);
}

bool NiBezPosKey::RegisterFunctions() {
  static bool s_bRegistered = false;
  return NiKeyArray::RegisterRow(s_bRegistered, CONTENT_POSITION, KEY_BEZIER,
                                 {DeleteArray, LoadArray, SaveArray, CopyKey, CreateArray, InsertKeyAtTime, Interpolate,
                                  SecondDerivative, Equals, PrepareDerived, MaxCurvature, FirstDerivative});
}
