#include "NiMain/NiMovingTrianglePair.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr f32 kParallelTolerance = 1e-5f;
constexpr f32 kNormalTolerance = 1e-6f;
constexpr f32 kThird = 0.33333334f;

constexpr u32 k012[3] = {0, 1, 2};
constexpr u32 k102[3] = {1, 0, 2};
constexpr u32 k120[3] = {1, 2, 0};

NiPoint3 Unitized(const NiPoint3& kVector) {
  const f32 fLength = kVector.Length();
  if (fLength <= kNormalTolerance) return NiPoint3(0.0f, 0.0f, 0.0f);
  return NiPoint3(kVector.x / fLength, kVector.y / fLength, kVector.z / fLength);
}

f32 Min3(const f32 af[3]) { return std::min(std::min(af[0], af[1]), af[2]); }
f32 Max3(const f32 af[3]) { return std::max(std::max(af[0], af[1]), af[2]); }

// Whether a point with scaled in-plane coordinates (u, w) lies inside the
// triangle u >= 0, w >= 0, u + w <= fLimit.
bool Inside(f32 fU, f32 fW, f32 fLimit) { return fU >= 0.0f && fW >= 0.0f && fU + fW <= fLimit; }

// Where an edge with the given length along an axis meets the plane: the
// share num / den of the edge when it lies within it.
bool CrossesWithin(f32 fNum, f32 fDen) {
  return (fDen > kParallelTolerance && fNum >= 0.0f && fNum <= fDen) ||
         (fDen < -kParallelTolerance && fNum >= fDen && fNum <= 0.0f);
}
}  // namespace

NiMovingTrianglePair::NiMovingTrianglePair(const NiPoint3* pkA0, const NiPoint3* pkA1, const NiPoint3* pkA2,
                                           const NiPoint3* pkV1, const NiPoint3* pkB0, const NiPoint3* pkB1,
                                           const NiPoint3* pkB2, const NiPoint3* pkV2)
    : m_apkA{pkA0, pkA1, pkA2}, m_pkV1(pkV1), m_apkB{pkB0, pkB1, pkB2}, m_pkV2(pkV2) {
  m_kD = *pkB0 - *pkA0;
  m_kW = *pkV2 - *pkV1;
  m_kE1 = *pkA1 - *pkA0;
  m_kE2 = *pkA2 - *pkA0;
  m_kF1 = *pkB1 - *pkB0;
  m_kF2 = *pkB2 - *pkB0;
}

void NiMovingTrianglePair::SortCorners(f32 f0, f32 f1, f32 f2, f32 afSorted[3], u32 auiCorners[3]) {
  // A stable three-element sort: a later corner passes an earlier one only
  // when strictly smaller.
  afSorted[0] = f0, afSorted[1] = f1, afSorted[2] = f2;
  auiCorners[0] = 0, auiCorners[1] = 1, auiCorners[2] = 2;
  auto order = [&](u32 i, u32 j) {
    if (afSorted[j] < afSorted[i]) {
      std::swap(afSorted[i], afSorted[j]);
      std::swap(auiCorners[i], auiCorners[j]);
    }
  };
  order(0, 1);
  order(1, 2);
  order(0, 1);
}

bool NiMovingTrianglePair::IntervalsSeparate(f32 fMin1, f32 fMax1, f32 fMin2, f32 fMax2, f32 fRate) const {
  if (fMin2 > fMax1) return fMin2 + m_fSpan * fRate > fMax1;
  if (fMax2 < fMin1) return fMax2 + m_fSpan * fRate < fMin1;
  return false;
}

bool NiMovingTrianglePair::UpdateEntryTime(u32 uiAxis, const f32 afA[3], const u32 auiA[3], const f32 afB[3],
                                           const u32 auiB[3], f32 fRate) {
  f32 fEntry = 0.0f;
  if (afB[0] > afA[2]) {
    // A separated interval that does not move apart nor closer stays apart.
    if (fRate == 0.0f || afB[0] + m_fSpan * fRate > afA[2]) return false;
    fEntry = (afA[2] - afB[0]) / fRate;
  } else if (afB[2] < afA[0]) {
    if (fRate == 0.0f || afB[2] + m_fSpan * fRate < afA[0]) return false;
    fEntry = (afA[0] - afB[2]) / fRate;
  } else {
    return true;
  }
  if (fEntry > m_fContactTime) {
    m_fContactTime = fEntry;
    m_uiContactAxis = uiAxis;
    for (u32 i = 0; i < 3; ++i) {
      m_afContactA[i] = afA[i];
      m_auiContactA[i] = auiA[i];
      m_afContactB[i] = afB[i];
      m_auiContactB[i] = auiB[i];
    }
  }
  return true;
}

template <bool bFind>
bool NiMovingTrianglePair::Separates(u32 uiAxis, const f32 afA[3], const u32* puiA, const f32 afB[3], const u32* puiB,
                                     f32 fRate) {
  if constexpr (!bFind) {
    (void)uiAxis, (void)puiA, (void)puiB;
    return IntervalsSeparate(Min3(afA), Max3(afA), Min3(afB), Max3(afB), fRate);
  } else {
    f32 afSortedA[3], afSortedB[3];
    u32 auiA[3], auiB[3];
    if (puiA != nullptr) {
      std::copy(afA, afA + 3, afSortedA);
      std::copy(puiA, puiA + 3, auiA);
    } else {
      SortCorners(afA[0], afA[1], afA[2], afSortedA, auiA);
    }
    if (puiB != nullptr) {
      std::copy(afB, afB + 3, afSortedB);
      std::copy(puiB, puiB + 3, auiB);
    } else {
      SortCorners(afB[0], afB[1], afB[2], afSortedB, auiB);
    }
    return !UpdateEntryTime(uiAxis, afSortedA, auiA, afSortedB, auiB, fRate);
  }
}

void NiMovingTrianglePair::ComputeInPlaneAxes() {
  if (m_bInPlaneReady) return;
  m_bInPlaneReady = true;
  m_kK1 = m_kN1.Cross(m_kE1);
  m_kK2 = m_kN1.Cross(m_kE2);
  auto onK = [&](const NiPoint3& kV, f32 af[3]) {
    af[0] = m_kK1.Dot(kV);
    af[1] = m_kK2.Dot(kV);
    af[2] = af[1] - af[0];
  };
  onK(m_kD, m_afKD);
  onK(m_kW, m_afKW);
  onK(m_kF1, m_afKF1);
  onK(m_kF2, m_afKF2);
  m_kM1 = m_kN2.Cross(m_kF1);
  m_kM2 = m_kN2.Cross(m_kF2);
  auto onM = [&](const NiPoint3& kV, f32 af[3]) {
    af[0] = m_kM1.Dot(kV);
    af[1] = m_kM2.Dot(kV);
    af[2] = af[1] - af[0];
  };
  onM(m_kD, m_afMD);
  onM(m_kW, m_afMW);
  onM(m_kE1, m_afME1);
  onM(m_kE2, m_afME2);
}

template <bool bFind>
int NiMovingTrianglePair::Run(f32 fSpan) {
  m_fSpan = fSpan;
  m_fContactTime = 0.0f;
  m_uiContactAxis = AXIS_NONE;

  // Triangle 1's face normal: triangle 1 is flat on it.
  m_kN1 = m_kE1.Cross(m_kE2);
  m_fN1Sqr = m_kN1.SqrLength();
  m_fN1F1 = m_kN1.Dot(m_kF1);
  m_fN1F2 = m_kN1.Dot(m_kF2);
  m_fN1F3 = m_fN1F2 - m_fN1F1;
  m_fN1D = m_kN1.Dot(m_kD);
  m_fN1W = m_kN1.Dot(m_kW);
  {
    const f32 afA[3] = {0.0f, 0.0f, 0.0f};
    const f32 afB[3] = {m_fN1D, m_fN1D + m_fN1F1, m_fN1D + m_fN1F2};
    if (Separates<bFind>(AXIS_N1, afA, k012, afB, nullptr, m_fN1W)) return 0;
  }
  // Triangle 2's face normal: triangle 2 is flat on it.
  m_kN2 = m_kF1.Cross(m_kF2);
  m_fN2Sqr = m_kN2.SqrLength();
  m_fN2E1 = m_kN2.Dot(m_kE1);
  m_fN2E2 = m_kN2.Dot(m_kE2);
  m_fN2E3 = m_fN2E2 - m_fN2E1;
  m_fN2D = m_kN2.Dot(m_kD);
  m_fN2W = m_kN2.Dot(m_kW);
  {
    const f32 afA[3] = {0.0f, m_fN2E1, m_fN2E2};
    const f32 afB[3] = {m_fN2D, m_fN2D, m_fN2D};
    if (Separates<bFind>(AXIS_N2, afA, nullptr, afB, k012, m_fN2W)) return 0;
  }

  m_kN1xN2 = m_kN1.Cross(m_kN2);
  m_fN1xN2Sqr = m_kN1xN2.SqrLength();
  if (m_fN1xN2Sqr > kParallelTolerance) {
    // The nine edge-cross axes; those with a third edge use differences of
    // the four crossed pairs' projections.
    m_akEdgeCross[0] = m_kE1.Cross(m_kF1);
    m_akEdgeCross[1] = m_kE1.Cross(m_kF2);
    m_akEdgeCross[2] = m_kE2.Cross(m_kF1);
    m_akEdgeCross[3] = m_kE2.Cross(m_kF2);
    auto project = [&](const NiPoint3& kV, f32 af[9]) {
      af[0] = m_akEdgeCross[0].Dot(kV);  // E1 x F1
      af[1] = m_akEdgeCross[1].Dot(kV);  // E1 x F2
      af[2] = af[1] - af[0];             // E1 x F3
      af[3] = m_akEdgeCross[2].Dot(kV);  // E2 x F1
      af[4] = m_akEdgeCross[3].Dot(kV);  // E2 x F2
      af[5] = af[4] - af[3];             // E2 x F3
      af[6] = af[3] - af[0];             // E3 x F1
      af[7] = af[4] - af[1];             // E3 x F2
      af[8] = af[5] - af[2];             // E3 x F3
    };
    project(m_kD, m_afEdgeD);
    project(m_kW, m_afEdgeW);
    // Per row: triangle 1's corners 1 and 2 and triangle 2's corner
    // offsets, as the edge pair's triple products give them.
    struct Row {
      u32 m_uiAxis;
      f32 m_fA1, m_fA2;
      f32 m_fB1, m_fB2;
    };
    const Row akRows[9] = {
        {AXIS_E1F1, 0.0f, -m_fN1F1, 0.0f, m_fN2E1},        {AXIS_E1F2, 0.0f, -m_fN1F2, -m_fN2E1, 0.0f},
        {AXIS_E1F3, 0.0f, -m_fN1F3, -m_fN2E1, -m_fN2E1},   {AXIS_E2F1, m_fN1F1, 0.0f, 0.0f, m_fN2E2},
        {AXIS_E2F2, m_fN1F2, 0.0f, -m_fN2E2, 0.0f},        {AXIS_E2F3, m_fN1F3, 0.0f, -m_fN2E2, -m_fN2E2},
        {AXIS_E3F1, m_fN1F1, m_fN1F1, 0.0f, m_fN2E3},      {AXIS_E3F2, m_fN1F2, m_fN1F2, -m_fN2E3, 0.0f},
        {AXIS_E3F3, m_fN1F3, m_fN1F3, -m_fN2E3, -m_fN2E3},
    };
    for (u32 r = 0; r < 9; ++r) {
      const Row& kRow = akRows[r];
      const f32 fLD = m_afEdgeD[r];
      const f32 afA[3] = {0.0f, kRow.m_fA1, kRow.m_fA2};
      const f32 afB[3] = {fLD, fLD + kRow.m_fB1, fLD + kRow.m_fB2};
      if (Separates<bFind>(kRow.m_uiAxis, afA, nullptr, afB, nullptr, m_afEdgeW[r])) return 0;
    }
  } else {
    // Parallel faces: when triangle 2 approaches triangle 1's plane, move
    // it to the moment its plane is reached and let it rest there, so the
    // in-plane axes judge the triangles where they meet.
    if (std::fabs(m_fN1W) > kParallelTolerance) {
      const f32 fS = -m_fN1D / m_fN1W;
      m_kD = m_kD + m_kW * fS;
      m_kW = NiPoint3(0.0f, 0.0f, 0.0f);
    }
    ComputeInPlaneAxes();
    for (u32 m = 0; m < 3; ++m) {
      static constexpr u32 kAxes[3] = {AXIS_M1, AXIS_M2, AXIS_M3};
      static constexpr const u32* kOrders[3] = {k012, k102, k120};
      const f32 fLD = m_afMD[m];
      const f32 afA[3] = {0.0f, m_afME1[m], m_afME2[m]};
      const f32 afB[3][3] = {
          {fLD, fLD, fLD + m_fN2Sqr}, {fLD - m_fN2Sqr, fLD, fLD}, {fLD - m_fN2Sqr, fLD - m_fN2Sqr, fLD}};
      if (Separates<bFind>(kAxes[m], afA, nullptr, afB[m], kOrders[m], m_afMW[m])) return 0;
    }
    for (u32 k = 0; k < 3; ++k) {
      static constexpr u32 kAxes[3] = {AXIS_K1, AXIS_K2, AXIS_K3};
      static constexpr const u32* kOrders[3] = {k012, k102, k120};
      const f32 fLD = m_afKD[k];
      const f32 afA[3][3] = {{0.0f, 0.0f, m_fN1Sqr}, {-m_fN1Sqr, 0.0f, 0.0f}, {-m_fN1Sqr, -m_fN1Sqr, 0.0f}};
      const f32 afB[3] = {fLD, fLD + m_afKF1[k], fLD + m_afKF2[k]};
      if (Separates<bFind>(kAxes[k], afA[k], kOrders[k], afB, nullptr, m_afKW[k])) return 0;
    }
  }
  return 1;
}

int NiMovingTrianglePair::Test(f32 fSpan) { return Run<false>(fSpan); }

int NiMovingTrianglePair::Find(f32 fSpan, f32& fTime, NiPoint3& kPoint, bool bComputeNormals, NiPoint3& kNormal1,
                               NiPoint3& kNormal2) {
  if (Run<true>(fSpan) == 0) return 0;
  ComputeContactPoint();
  fTime = m_fContactTime;
  kPoint = m_kContact;
  if (bComputeNormals) {
    kNormal1 = Unitized(m_kN1);
    kNormal2 = Unitized(m_kN2);
  }
  return 1;
}

// Contact point.

void NiMovingTrianglePair::ComputeContactPoint() {
  if (m_uiContactAxis == AXIS_NONE) {
    // Already overlapping: the centroid of the smaller triangle.
    const NiPoint3* const* apk = m_fN1Sqr <= m_fN2Sqr ? m_apkA : m_apkB;
    m_kContact = (*apk[0] + *apk[1] + *apk[2]) * kThird;
    return;
  }
  const f32* a = m_afContactA;
  const f32* b = m_afContactB;
  const u32* i = m_auiContactA;
  const u32* j = m_auiContactB;
  if (b[0] > a[2]) {
    // Triangle 1's high end met triangle 2's low end.
    if (a[1] < a[2]) {
      m_kContact = CornerA(i[2]);
    } else if (a[0] < a[1]) {
      if (b[0] < b[1]) {
        m_kContact = CornerB(j[0]);
      } else if (b[1] < b[2]) {
        EdgeEdgeContact(i[1], i[2], j[0], j[1]);
      } else {
        EdgeFaceContact(i[1], i[2]);
      }
    } else if (b[0] < b[1]) {
      m_kContact = CornerB(j[0]);
    } else if (b[1] < b[2]) {
      FaceEdgeContact(j[0], j[1]);
    } else {
      FaceFaceContact();
    }
  } else {
    // Triangle 1's low end met triangle 2's high end.
    if (a[0] < a[1]) {
      m_kContact = CornerA(i[0]);
    } else if (a[1] < a[2]) {
      if (b[1] < b[2]) {
        m_kContact = CornerB(j[2]);
      } else if (b[0] < b[1]) {
        EdgeEdgeContact(i[0], i[1], j[1], j[2]);
      } else {
        EdgeFaceContact(i[0], i[1]);
      }
    } else if (b[1] < b[2]) {
      m_kContact = CornerB(j[2]);
    } else if (b[0] < b[1]) {
      FaceEdgeContact(j[1], j[2]);
    } else {
      FaceFaceContact();
    }
  }
}

void NiMovingTrianglePair::EdgeEdgeContact(u32 uiP, u32 uiQ, u32 uiR, u32 uiS) {
  const f32 t = m_fContactTime;
  const NiPoint3& kP = *m_apkA[uiP];
  const NiPoint3& kQ = *m_apkA[uiQ];
  const NiPoint3 kE = kQ - kP;
  const NiPoint3 kR = *m_apkB[uiR] + m_kW * t;
  const f32 fDen = m_kN2.Dot(kE);
  if (std::fabs(fDen) > kParallelTolerance) {
    m_kContact = CornerA(uiP) + kE * (m_kN2.Dot(kR - kP) / fDen);
    return;
  }
  // The edge runs parallel to triangle 2's plane: an end of one edge.
  const f32 fA = kE.Dot(kR - kP);
  const f32 fB = kE.Dot(*m_apkB[uiS] + m_kW * t - kQ);
  if (fA <= fB) {
    m_kContact = fA >= 0.0f ? CornerB(uiR) : CornerA(uiP);
  } else {
    m_kContact = fB >= 0.0f ? CornerB(uiS) : CornerA(uiP);
  }
}

void NiMovingTrianglePair::EdgeFaceContact(u32 uiP, u32 uiQ) {
  // Triangle 1's edge against triangle 2's face, both in triangle 1's frame
  // at the contact time.
  const f32 t = m_fContactTime;
  EdgeAgainstFace(*m_apkA[uiP], *m_apkA[uiQ], CornerA(uiP), CornerA(uiQ), *m_apkB[0] + m_kW * t, CornerB(0), m_kF1,
                  m_kF2, m_kN2, m_fN2Sqr, m_kN1, m_fN1F1, m_fN1F2);
}

void NiMovingTrianglePair::FaceEdgeContact(u32 uiR, u32 uiS) {
  // The mirror image: triangle 2's edge against triangle 1's face.
  const f32 t = m_fContactTime;
  EdgeAgainstFace(*m_apkB[uiR] + m_kW * t, *m_apkB[uiS] + m_kW * t, CornerB(uiR), CornerB(uiS), *m_apkA[0], CornerA(0),
                  m_kE1, m_kE2, m_kN1, m_fN1Sqr, m_kN2, m_fN2E1, m_fN2E2);
}

void NiMovingTrianglePair::EdgeAgainstFace(const NiPoint3& kP, const NiPoint3& kQ, const NiPoint3& kPAtTime,
                                           const NiPoint3& kQAtTime, const NiPoint3& kOrigin,
                                           const NiPoint3& kOriginAtTime, const NiPoint3& kEdge1,
                                           const NiPoint3& kEdge2, const NiPoint3& kFaceNormal, f32 fFaceNormalSqr,
                                           const NiPoint3& kEdgeNormal, f32 fDen1, f32 fDen2) {
  // An end of the edge inside the face.
  const NiPoint3* apkEnds[2] = {&kP, &kQ};
  const NiPoint3* apkEndsAtTime[2] = {&kPAtTime, &kQAtTime};
  for (u32 i = 0; i < 2; ++i) {
    const NiPoint3 kDelta = *apkEnds[i] - kOrigin;
    const f32 fU = kFaceNormal.Dot(kDelta.Cross(kEdge2));
    const f32 fW = kFaceNormal.Dot(kEdge1.Cross(kDelta));
    if (Inside(fU, fW, fFaceNormalSqr)) {
      m_kContact = *apkEndsAtTime[i];
      return;
    }
  }
  // The face's edges from its origin through the plane of the edge's
  // triangle.
  const NiPoint3 kDelta = kP - kOrigin;
  const f32 fNum = kEdgeNormal.Dot(kDelta);
  bool bFound = false;
  const struct {
    const NiPoint3& m_kEdge;
    f32 m_fDen;
  } akEdges[2] = {{kEdge1, fDen1}, {kEdge2, fDen2}};
  for (const auto& kEdge : akEdges) {
    if (CrossesWithin(fNum, kEdge.m_fDen)) {
      m_kContact = kOriginAtTime + kEdge.m_kEdge * (fNum / kEdge.m_fDen);
      return;
    }
    if (std::fabs(kEdge.m_fDen) <= kParallelTolerance && std::fabs(kFaceNormal.Dot(kDelta)) <= kParallelTolerance) {
      m_kContact = kOriginAtTime;
      bFound = true;
    }
  }
  // No case applies: the middle of the touching edge.
  if (!bFound) m_kContact = (kPAtTime + kQAtTime) * 0.5f;
}

void NiMovingTrianglePair::FaceFaceContact() {
  const f32 t = m_fContactTime;
  m_kContact = CornerA(0);
  // A degenerate triangle 1 has no in-plane coordinates to divide by.
  if (!(m_fN1Sqr > 0.0f)) return;
  ComputeInPlaneAxes();
  // Coordinates in triangle 1's plane scaled by |N1|^2: u along E1, w
  // along E2.
  const f32 fLimit = m_fN1Sqr;
  const f32 fU0 = -(m_afKD[1] + t * m_afKW[1]);
  const f32 fW0 = m_afKD[0] + t * m_afKW[0];
  const f32 fDU1 = -m_afKF1[1], fDW1 = m_afKF1[0];
  const f32 fDU2 = -m_afKF2[1], fDW2 = m_afKF2[0];
  const f32 u[3] = {fU0, fU0 + fDU1, fU0 + fDU2};
  const f32 w[3] = {fW0, fW0 + fDW1, fW0 + fDW2};
  for (u32 c = 0; c < 3; ++c) {
    if (Inside(u[c], w[c], fLimit)) {
      m_kContact = CornerB(c);
      return;
    }
  }
  // An edge of triangle 2 crossing triangle 1's E1 edge (w = 0): the u
  // where it crosses; along the edge itself, its end nearer the range.
  auto crossE1 = [&](f32 fUs, f32 fWs, f32 fDU, f32 fDW) {
    f32 fC = 0.0f;
    if (fDW != 0.0f) {
      fC = (fDW * fUs - fDU * fWs) / fDW;
      if (fC < 0.0f || fC > fLimit) return false;
    } else if (std::fabs(fWs) <= kParallelTolerance) {
      fC = fUs;
      if ((fDU > 0.0f && fUs < 0.0f) || (fDU < 0.0f && fUs > fLimit)) fC = fUs + fDU;
    } else {
      return false;
    }
    m_kContact = CornerA(0) + m_kE1 * (fC / fLimit);
    return true;
  };
  // The same against the E2 edge (u = 0).
  auto crossE2 = [&](f32 fUs, f32 fWs, f32 fDU, f32 fDW) {
    f32 fC = 0.0f;
    if (fDU != 0.0f) {
      fC = (fDU * fWs - fDW * fUs) / fDU;
      if (fC < 0.0f || fC > fLimit) return false;
    } else if (std::fabs(fUs) <= kParallelTolerance) {
      fC = fWs;
      if ((fDW > 0.0f && fWs < 0.0f) || (fDW < 0.0f && fWs > fLimit)) fC = fWs + fDW;
    } else {
      return false;
    }
    m_kContact = CornerA(0) + m_kE2 * (fC / fLimit);
    return true;
  };
  // Edges B0-B1, B0-B2, B2-B1.
  const struct {
    u32 m_uiStart;
    f32 m_fDU, m_fDW;
  } akEdges[3] = {{0, fDU1, fDW1}, {0, fDU2, fDW2}, {2, fDU1 - fDU2, fDW1 - fDW2}};
  for (const auto& kEdge : akEdges) {
    const f32 fUs = u[kEdge.m_uiStart];
    const f32 fWs = w[kEdge.m_uiStart];
    if (crossE1(fUs, fWs, kEdge.m_fDU, kEdge.m_fDW)) return;
    if (crossE2(fUs, fWs, kEdge.m_fDU, kEdge.m_fDW)) return;
  }
  // No candidate: A0 at the contact time (set above).
}
