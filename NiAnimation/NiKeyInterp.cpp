/*
 * Computes the slopes for splitting a Hermite segment and finds the sharpest bend along a key
 * array by sampling. Both work on plain values or on functions passed in, and keep no state.
 */
#include "NiAnimation/NiKeyInterp.h"

// The two key times must differ, as the span divides. On a straight line from 0 to 10 over 2
// seconds with both slopes 10, a split at 0.5 gives fD0 = fDIn = 2.5 and fDOut = fD1 = 7.5.
void NiKeyInterp::SplitHermiteSegment(float& fD0, float& fD1, float& fDIn, float& fDOut, float fP0, float fT0,
                                      float fP1, float fT1, float fT) {
  const float fSpan = fT1 - fT0;
  const float fU = (fT - fT0) / fSpan;
  const float fD = fP1 - fP0;
  // The curve's slope per second at t.
  const float fSlope =
      (fD0 + fU * (2.0f * (3.0f * fD - 2.0f * fD0 - fD1) + fU * 3.0f * (fD0 + fD1 - 2.0f * fD))) / fSpan;
  fDIn = fSlope * (fT - fT0);
  fDOut = fSlope * (fT1 - fT);
  // The outer slopes are rescaled last because the slope above needs their old values.
  fD0 = fD0 * fU;
  fD1 = fD1 * (fT1 - fT) / fSpan;
}

namespace {
// Curvature samples per segment and their spacing.
constexpr u32 kCurvatureSamples = 20;
constexpr float kCurvatureStep = 1.0f / float(kCurvatureSamples);
}  // namespace

float NiKeyInterp::SampleMaxCurvature(NiAnimationKey* pkKeys, u32 uiCount,
                                      NiAnimationKey::InterpFunction pfnFirstDerivative,
                                      NiAnimationKey::InterpFunction pfnSecondDerivative) {
  float fMax = 0.0f;
  // Comparing i + 1 keeps a count of 0 from wrapping round.
  for (u32 i = 0; i + 1 < uiCount; ++i) {
    const NiAnimationKey* pkKey0 = NiAnimationKey::GetKeyAt(pkKeys, i);
    const NiAnimationKey* pkKey1 = NiAnimationKey::GetKeyAt(pkKeys, i + 1);
    for (u32 j = 0; j <= kCurvatureSamples; ++j) {
      const float fT = float(j) * kCurvatureStep;
      // Both functions must be non-null and write an NiPoint3.
      NiPoint3 kD1, kD2;
      pfnFirstDerivative(pkKey0, pkKey1, &kD1, fT);
      pfnSecondDerivative(pkKey0, pkKey1, &kD2, fT);
      const float fSqrLength = kD1.SqrLength();
      if (fSqrLength == 0.0f) continue;
      const float fCurvature = kD1.Cross(kD2).Length() / fSqrLength;
      if (fCurvature > fMax) fMax = fCurvature;
    }
  }
  return fMax;
}
