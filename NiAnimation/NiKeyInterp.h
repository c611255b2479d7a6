// The interpolation helpers that float, colour and position keys share:
// linear blend, the cubic Hermite segment, and the split of a Hermite
// segment that keeps its shape when a key is inserted inside it.
#pragma once

#include "NiMain/NiAnimationKey.h"
#include "platform/os/types.h"

namespace NiKeyInterp {

// a (1 - t) + b t.
inline float Lerp(float fT, float fA, float fB) { return fA * (1.0f - fT) + fB * fT; }

// The cubic from p0 (slope d0) to p1 (slope d1) over t in [0, 1]; the
// slopes are in value units per segment.
inline float Hermite(float fT, float fP0, float fD0, float fP1, float fD1) {
  const float fD = fP1 - fP0;
  return fP0 + fT * (fD0 + fT * ((3.0f * fD - 2.0f * fD0 - fD1) + fT * (fD0 + fD1 - 2.0f * fD)));
}

// Splits the segment from (t0, p0, out-slope d0) to (t1, p1, in-slope d1) at
// time t: d0 and d1 become the slopes of the two shorter segments at their
// outer ends, fDIn and fDOut the new key's in- and out-slopes.
void SplitHermiteSegment(float& fD0, float& fD1, float& fDIn, float& fDOut, float fP0, float fT0, float fP1, float fT1,
                         float fT);

// The in- and out-tangents of a TCB key with value p, tension, continuity
// and bias, from its previous and next values and the spans to them. The out-
// tangent is weighted by the next span, the in-tangent by the previous one;
// spans that add up to 0 (neighbours sharing the key's time) weigh as equal
// spans.
template <class V>
void TCBTangents(const V& kP, const V& kPrev, const V& kNext, float fTension, float fContinuity, float fBias,
                 float fPrevSpan, float fNextSpan, V& kIn, V& kOut) {
  const float fA = (1.0f - fTension) * 0.5f;
  const V kDP = kP - kPrev;
  const V kDN = kNext - kP;
  const float fSum = fPrevSpan + fNextSpan;
  const float fInScale = fSum != 0.0f ? 2.0f * fPrevSpan / fSum : 1.0f;
  const float fOutScale = fSum != 0.0f ? 2.0f * fNextSpan / fSum : 1.0f;
  kIn = (kDP * (fA * (1.0f - fContinuity) * (1.0f + fBias)) + kDN * (fA * (1.0f + fContinuity) * (1.0f - fBias))) *
        fInScale;
  kOut = (kDP * (fA * (1.0f + fContinuity) * (1.0f + fBias)) + kDN * (fA * (1.0f - fContinuity) * (1.0f - fBias))) *
         fOutScale;
}

// The tangents of every key of a TCB array (nothing for fewer than two
// keys). The end keys see a neighbour reflected through themselves and spans
// of 1.
template <class K, class V>
void PrepareTCBTangents(K* pkKeys, u32 uiCount, V K::*pmValue, V K::*pmIn, V K::*pmOut) {
  if (uiCount < 2) return;
  for (u32 i = 0; i < uiCount; ++i) {
    K& kKey = pkKeys[i];
    const V& kP = kKey.*pmValue;
    V kPrev, kNext;
    float fPrevSpan = 1.0f, fNextSpan = 1.0f;
    if (i == 0) {
      kNext = pkKeys[1].*pmValue;
      kPrev = kP * 2.0f - kNext;
    } else if (i == uiCount - 1) {
      kPrev = pkKeys[i - 1].*pmValue;
      kNext = kP * 2.0f - kPrev;
    } else {
      kPrev = pkKeys[i - 1].*pmValue;
      kNext = pkKeys[i + 1].*pmValue;
      fPrevSpan = kKey.m_fTime - pkKeys[i - 1].m_fTime;
      fNextSpan = pkKeys[i + 1].m_fTime - kKey.m_fTime;
    }
    TCBTangents(kP, kPrev, kNext, kKey.m_fTension, kKey.m_fContinuity, kKey.m_fBias, fPrevSpan, fNextSpan, kKey.*pmIn,
                kKey.*pmOut);
  }
}

// Cubic position segments (Bezier and TCB position keys, whose records
// name their point, tangents and coefficients alike). The segment from key i
// is P + t (out + t (A + t B)), with A = 3D - 2 out - in(i + 1) and
// B = out + in(i + 1) - 2D for D = P(i + 1) - P; only key i is read.
template <class K>
void PrepareCubics(K* pkKeys, u32 uiCount) {
  for (u32 i = 0; i + 1 < uiCount; ++i) {
    K& kKey = pkKeys[i];
    const K& kNext = pkKeys[i + 1];
    const NiPoint3 kD = kNext.m_kPos - kKey.m_kPos;
    kKey.m_kA = kD * 3.0f - kKey.m_kOutTan * 2.0f - kNext.m_kInTan;
    kKey.m_kB = kKey.m_kOutTan + kNext.m_kInTan - kD * 2.0f;
  }
}
template <class K>
NiPoint3 CubicValue(const K& kKey, float fT) {
  return kKey.m_kPos + (kKey.m_kOutTan + (kKey.m_kA + kKey.m_kB * fT) * fT) * fT;
}
template <class K>
NiPoint3 CubicFirstDerivative(const K& kKey, float fT) {
  return kKey.m_kOutTan + (kKey.m_kA * 2.0f + kKey.m_kB * (3.0f * fT)) * fT;
}
template <class K>
NiPoint3 CubicSecondDerivative(const K& kKey, float fT) {
  return kKey.m_kA * 2.0f + kKey.m_kB * (6.0f * fT);
}

// The largest |D1 x D2| / |D1|^2 over 21 evenly spaced samples of every
// segment (t = 0, 0.05, ... 1), never below 0; 0 for fewer than two keys.
// Samples where the curve stands still are skipped.
float SampleMaxCurvature(NiAnimationKey* pkKeys, u32 uiCount, NiAnimationKey::InterpFunction pfnFirstDerivative,
                         NiAnimationKey::InterpFunction pfnSecondDerivative);

}  // namespace NiKeyInterp
