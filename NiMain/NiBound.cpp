#include "NiMain/NiBound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/Mem/MAVONew.h"

namespace {

// The relative motion of two moving spheres, shared by the moving tests.
struct MovingPair {
  NiPoint3 kRelVelocity;  // dv = velocity 1 - velocity 0
  NiPoint3 kRelCenter;    // dc = centre 1 - centre 0
  float fA;               // |dv|^2
  float fB;               // dc . dv
  float fC;               // |dc|^2
  float fRadiusSum;       // R = radius 0 + radius 1
  float fRR;              // R^2

  MovingPair(const NiBound& kBound0, const NiPoint3& kVelocity0, const NiBound& kBound1, const NiPoint3& kVelocity1)
      : kRelVelocity(kVelocity1 - kVelocity0),
        kRelCenter(kBound1.m_kCenter - kBound0.m_kCenter),
        fA(kRelVelocity.SqrLength()),
        fB(kRelCenter.Dot(kRelVelocity)),
        fC(kRelCenter.SqrLength()),
        fRadiusSum(kBound0.m_fRadius + kBound1.m_fRadius),
        fRR(fRadiusSum * fRadiusSum) {}

  // The spheres close in on each other.
  bool Approaching() const { return fA > 0.0f && fB <= 0.0f; }
  // Closest approach lies after the span.
  bool ClosestAfter(float fSpan) const { return fB < -fSpan * fA; }
  // Squared distance of the centres at the end of the span.
  float EndDistance2(float fSpan) const { return fC + fSpan * (2.0f * fB + fSpan * fA); }
};

// Unit vector along kDelta, or zero when it is shorter than 1e-6.
void ContactNormals(const NiPoint3& kDelta, NiPoint3& kNormal0, NiPoint3& kNormal1) {
  const float fLength = kDelta.Length();
  kNormal0 = fLength > 1e-6f ? kDelta * (1.0f / fLength) : NiPoint3::kZero;
  kNormal1 = -kNormal0;
}

}  // namespace

void NiBound::ComputeFromPoints(int iCount, const NiPoint3* pkPoints) {
  if (iCount <= 0) {
    m_kCenter = NiPoint3::kZero;
    m_fRadius = 0.0f;
    return;
  }

  NiPoint3 kMin = pkPoints[0];
  NiPoint3 kMax = pkPoints[0];
  for (int i = 1; i < iCount; ++i) {
    kMin = NiPoint3(std::min(kMin.x, pkPoints[i].x), std::min(kMin.y, pkPoints[i].y), std::min(kMin.z, pkPoints[i].z));
    kMax = NiPoint3(std::max(kMax.x, pkPoints[i].x), std::max(kMax.y, pkPoints[i].y), std::max(kMax.z, pkPoints[i].z));
  }
  m_kCenter = (kMin + kMax) * 0.5f;

  float fMaxDist2 = 0.0f;
  for (int i = 0; i < iCount; ++i) fMaxDist2 = std::max(fMaxDist2, (pkPoints[i] - m_kCenter).SqrLength());
  m_fRadius = std::sqrt(fMaxDist2);
}

void NiBound::Merge(const NiBound& kOther) {
  const NiPoint3 kDelta = m_kCenter - kOther.m_kCenter;
  const float fDist2 = kDelta.SqrLength();
  const float fRadiusDiff = kOther.m_fRadius - m_fRadius;

  // One sphere inside the other: keep the larger.
  if (fRadiusDiff * fRadiusDiff >= fDist2) {
    if (fRadiusDiff >= 0.0f) *this = kOther;
    return;
  }

  // The new diameter runs from the far side of kOther to the far side of
  // this sphere along the line of centres.
  const float fLength = fDist2 * (1.0f / std::sqrt(fDist2));
  if (fLength > 1e-6f) m_kCenter = kOther.m_kCenter + ((fLength - fRadiusDiff) / (2.0f * fLength)) * kDelta;
  m_fRadius = (kOther.m_fRadius + fLength + m_fRadius) * 0.5f;
}

void NiBound::MergeArray(const NiTArray<NiBound*>& kBounds) {
  bool bFirst = true;
  for (u32 i = 0; i < kBounds.GetSize(); ++i) {
    const NiBound* pkBound = kBounds.GetAt(i);
    if (pkBound == nullptr) continue;
    if (bFirst) {
      *this = *pkBound;
      bFirst = false;
    } else {
      Merge(*pkBound);
    }
  }
  if (bFirst) *this = NiBound();
}

void NiBound::Transformed(const NiBound& kBound, const NiTransformRecord& kTransform) {
  m_kCenter = kTransform.m_fScale * kTransform.m_kRotate.TimesVector(kBound.m_kCenter) + kTransform.m_kTranslate;
  m_fRadius = kTransform.m_fScale * kBound.m_fRadius;
}

int NiBound::WhichSide(const NiPlane& kPlane) const {
  const float fDistance = kPlane.Distance(m_kCenter);
  if (fDistance <= -m_fRadius) return NEGATIVE_SIDE;
  if (fDistance >= m_fRadius) return POSITIVE_SIDE;
  return NO_SIDE;
}

bool NiBound::TestMovingIntersect(const NiBound& kBound0, const NiPoint3& kVelocity0, const NiBound& kBound1,
                                  const NiPoint3& kVelocity1, float fSpan) {
  const MovingPair k(kBound0, kVelocity0, kBound1, kVelocity1);
  if (!k.Approaching()) return k.fC <= k.fRR;
  if (k.ClosestAfter(fSpan)) return k.EndDistance2(fSpan) <= k.fRR;
  return k.fA * k.fC - k.fB * k.fB <= k.fA * k.fRR;
}

bool NiBound::FindMovingIntersect(const NiBound& kBound0, const NiPoint3& kVelocity0, const NiBound& kBound1,
                                  const NiPoint3& kVelocity1, float fSpan, float& fTime, NiPoint3& kContact,
                                  bool bComputeNormals, NiPoint3& kNormal0, NiPoint3& kNormal1) {
  const MovingPair k(kBound0, kVelocity0, kBound1, kVelocity1);
  const float fApart = k.fC - k.fRR;
  if (k.Approaching()) {
    if (k.ClosestAfter(fSpan) && k.EndDistance2(fSpan) > k.fRR) return false;
    const float fDisc = k.fB * k.fB - k.fA * fApart;
    if (fDisc < 0.0f) return false;
    if (fApart > 0.0f) {
      fTime = -(k.fB + std::sqrt(fDisc)) / k.fA;
      if (fTime < 0.0f) {
        fTime = 0.0f;
      } else if (fTime > fSpan) {
        fTime = fSpan;
      }
      const NiPoint3 kDelta = k.kRelCenter + fTime * k.kRelVelocity;
      // Two point spheres (radius sum 0) touch where their centres meet.
      const float fShare = k.fRadiusSum > 0.0f ? kBound0.m_fRadius / k.fRadiusSum : 0.0f;
      kContact = kBound0.m_kCenter + fTime * kVelocity0 + fShare * kDelta;
      if (bComputeNormals) ContactNormals(kDelta, kNormal0, kNormal1);
      return true;
    }
  } else if (k.fC > k.fRR) {
    return false;
  }

  // Touching or overlapping already at time 0.
  fTime = 0.0f;
  kContact = (kBound0.m_kCenter + kBound1.m_kCenter) * 0.5f;
  if (bComputeNormals) ContactNormals(k.kRelCenter, kNormal0, kNormal1);
  return true;
}

char* NiBound::GetViewerString(const char* pcName) const {
  const size_t uiLen = std::strlen(pcName) + 64;
  char* pcString = MAVO_NEW char[uiLen];
  if (pcString != nullptr) {
    std::snprintf(pcString, uiLen, "%s = (%g, %g, %g) , %g", pcName, m_kCenter.x, m_kCenter.y, m_kCenter.z, m_fRadius);
  }
  return pcString;
}
