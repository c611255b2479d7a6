// The position content's base row beyond the fixed entries, its register
// function, the position lookups and the moving frame of a curve.
#include <cmath>

#include "NiAnimation/NiKeyArray.h"

namespace {
// Does not test the divisor: both callers check that the length is above zero first.
NiPoint3 Divided(const NiPoint3& kPoint, float fDivisor) {
  return NiPoint3(kPoint.x / fDivisor, kPoint.y / fDivisor, kPoint.z / fDivisor);
}
}  // namespace

// The base row has no stored form, so loading gives no array and saving writes nothing.
NiAnimationKey* NiPosContentKey::LoadArray(NiStream&, u32) { return nullptr; }
void NiPosContentKey::SaveArray(NiStream&, NiAnimationKey*, u32) {}

bool NiPosContentKey::RegisterFunctions() {
  static bool s_bRegistered = false;
  return NiKeyArray::RegisterRow(s_bRegistered, CONTENT_POSITION, KEY_BASE,
                                 {DeleteArray, LoadArray, SaveArray, CopyKey, CreateArray, nullptr, Interpolate,
                                  SecondDerivative, Equals, PrepareDerived, MaxCurvature, FirstDerivative});
}

// Zero is set first, so each early return leaves a defined result. The key type is checked as
// unsigned before it helps to index the function table.
void NiPosContentKey::InterpolateAtTime(NiPoint3& kResult, NiAnimationKey* pkKeys, KeyType eType, u32 uiCount,
                                        u32& uiLastIdx, float fTime) {
  kResult = NiPoint3::kZero;
  if (uiCount == 0 || u32(eType) > KEY_EULER) return;
  const InterpFunction pfnInterpolate = FunctionTables.Interpolate[TableRow(CONTENT_POSITION, eType)];
  if (pfnInterpolate == nullptr) return;
  float fT = 0.0f;
  const NiAnimationKey* pkKey0 = NiKeyArray::FindSegment(pkKeys, uiCount, uiLastIdx, fTime, fT);
  // Without a segment to interpolate, uiLastIdx names the key whose position is the answer.
  if (pkKey0 == nullptr) {
    kResult = static_cast<const NiPosContentKey*>(GetKeyAt(pkKeys, uiLastIdx))->m_kPos;
    return;
  }
  pfnInterpolate(pkKey0, NiKeyArray::NextKey(pkKey0), &kResult, fT);
}

// Holds the end positions outside the key range: with keys at times 1 and 3, time 0.5 gives the
// first position and time 4 the last. It keeps no index between calls, so each search starts from
// index 0.
void NiPosContentKey::ValueAtTime(NiPoint3& kResult, NiAnimationKey* pkKeys, KeyType eType, u32 uiCount, float fTime) {
  if (uiCount == 0) {
    kResult = NiPoint3::kZero;
    return;
  }
  const NiAnimationKey* pkFirst = pkKeys;
  const NiAnimationKey* pkLast = GetKeyAt(pkKeys, uiCount - 1);
  if (fTime < pkFirst->m_fTime) {
    kResult = static_cast<const NiPosContentKey*>(pkFirst)->m_kPos;
  } else if (fTime > pkLast->m_fTime) {
    kResult = static_cast<const NiPosContentKey*>(pkLast)->m_kPos;
  } else {
    u32 uiLastIdx = 0;
    InterpolateAtTime(kResult, pkKeys, eType, uiCount, uiLastIdx, fTime);
  }
}

// Gives the unit tangent, normal and binormal at fTime, which goes to the derivative functions as
// it is; the position itself is not returned.
void NiPosContentKey::ValueAndDerivatives(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, KeyType eType,
                                          NiPoint3& kTangent, NiPoint3& kNormal, NiPoint3& kBinormal, float& fCurvature,
                                          float fTime) {
  constexpr float kEpsilon = 1e-6f;
  NiPoint3 kD1 = NiPoint3::kZero;
  NiPoint3 kD2 = NiPoint3::kZero;
  const u32 uiRow = TableRow(CONTENT_POSITION, eType);
  if (u32(eType) <= KEY_EULER) {
    if (FunctionTables.FirstDerivative[uiRow] != nullptr)
      FunctionTables.FirstDerivative[uiRow](pkKey0, pkKey1, &kD1, fTime);
    if (FunctionTables.SecondDerivative[uiRow] != nullptr) {
      FunctionTables.SecondDerivative[uiRow](pkKey0, pkKey1, &kD2, fTime);
    }
  }

  // A curve standing still at t has no direction: zero tangent, no
  // curvature, and the normal rule below then gives zero vectors.
  const float fSqrLength = kD1.SqrLength();
  const float fLength = std::sqrt(fSqrLength);
  kTangent = fLength > 0.0f ? Divided(kD1, fLength) : NiPoint3::kZero;
  fCurvature = fSqrLength > 0.0f ? kD1.Cross(kD2).Length() / fSqrLength : 0.0f;

  if (std::fabs(fCurvature) > kEpsilon) {
    // Removes from the second derivative its part along the first. The common factor fSqrLength
    // avoids a division and drops out when the normal is scaled to unit length: (2, 0, 0) and (2,
    // 4, 0) give (0, 16, 0), then (0, 1, 0).
    kNormal = kD2 * fSqrLength - kD1 * kD1.Dot(kD2);
  } else {
    fCurvature = 0.0f;
    // A straight stretch has no normal of its own, so a perpendicular is chosen. The xy choice
    // would vanish for a tangent along z, which is why that case uses y and z: (0, 0, 1) gives (0,
    // -1, 0).
    if (std::fabs(kTangent.x) > kEpsilon || std::fabs(kTangent.y) > kEpsilon) {
      kNormal = NiPoint3(kTangent.y, -kTangent.x, 0.0f);
    } else {
      kNormal = NiPoint3(0.0f, -kTangent.z, kTangent.y);
    }
  }
  const float fNormalLength = kNormal.Length();
  kNormal = fNormalLength > kEpsilon ? Divided(kNormal, fNormalLength) : NiPoint3::kZero;
  kBinormal = kTangent.Cross(kNormal);
}
