// Two triangles, each moving with a constant velocity over a time span:
// whether they touch, and in the finding form when they first touch, where,
// and with which face normals. The separating-axis test extended to motion:
// every candidate axis projects both triangles onto a line (relative to
// corner A0, in the frame of triangle 1, in which triangle 2 moves with
// W = V2 - V1), and the pair is apart when on some axis triangle 2's
// projection lies strictly on one side of triangle 1's both at the start
// and at the end of the span.
//
// The record lives on the caller's stack for one pair; the corners point
// into the objects' world vertex caches. Every product is computed once and
// kept, and the third edge of each triangle uses differences of kept
// projections instead of new cross products.
#pragma once

#include "NiMain/NiPoint3.h"

class NiMovingTrianglePair {
 public:
  // The axis ids, one bit each, as the finding form records them.
  enum Axis : u32 {
    AXIS_NONE = 0,
    AXIS_N1 = 1,
    AXIS_N2 = 2,
    AXIS_E1F1 = 4,
    AXIS_E1F2 = 8,
    AXIS_E1F3 = 16,
    AXIS_E2F1 = 32,
    AXIS_E2F2 = 64,
    AXIS_E2F3 = 128,
    AXIS_E3F1 = 256,
    AXIS_E3F2 = 512,
    AXIS_E3F3 = 1024,
    AXIS_K1 = 2048,
    AXIS_K2 = 4096,
    AXIS_K3 = 8192,
    AXIS_M1 = 16384,
    AXIS_M2 = 32768,
    AXIS_M3 = 65536,
  };

  NiMovingTrianglePair(const NiPoint3* pkA0, const NiPoint3* pkA1, const NiPoint3* pkA2, const NiPoint3* pkV1,
                       const NiPoint3* pkB0, const NiPoint3* pkB1, const NiPoint3* pkB2, const NiPoint3* pkV2);

  // 1 when no axis separates the triangles over [0, fSpan], else 0.
  int Test(f32 fSpan);
  // 0 when an axis separates them; else 1 with the first-contact time (0
  // to fSpan), the contact point (world space at that time) and, when
  // bComputeNormals, the unit face normals (zero for a degenerate face;
  // left untouched otherwise).
  int Find(f32 fSpan, f32& fTime, NiPoint3& kPoint, bool bComputeNormals, NiPoint3& kNormal1, NiPoint3& kNormal2);

  // The axis whose entry time the finding form recorded (AXIS_NONE when
  // the triangles already overlapped).
  u32 GetContactAxis() const { return m_uiContactAxis; }

  // Three projections in ascending order with the corner each came from;
  // equal values keep the lower corner first.
  static void SortCorners(f32 f0, f32 f1, f32 f2, f32 afSorted[3], u32 auiCorners[3]);

 private:
  // The yes/no judgement of one axis from the two intervals at time 0.
  bool IntervalsSeparate(f32 fMin1, f32 fMax1, f32 fMin2, f32 fMax2, f32 fRate) const;
  // The finding judgement of one axis from the sorted projections: false
  // when it separates; else the later entry time is recorded.
  bool UpdateEntryTime(u32 uiAxis, const f32 afA[3], const u32 auiA[3], const f32 afB[3], const u32 auiB[3], f32 fRate);
  // One axis in either form. A triple with a corner order is given sorted
  // (a triangle flat on the axis); without one it is sorted here.
  template <bool bFind>
  bool Separates(u32 uiAxis, const f32 afA[3], const u32* puiA, const f32 afB[3], const u32* puiB, f32 fRate);
  template <bool bFind>
  int Run(f32 fSpan);

  void ComputeInPlaneAxes();
  void ComputeContactPoint();
  NiPoint3 CornerA(u32 i) const { return *m_apkA[i] + *m_pkV1 * m_fContactTime; }
  NiPoint3 CornerB(u32 i) const { return *m_apkB[i] + *m_pkV2 * m_fContactTime; }
  void EdgeEdgeContact(u32 uiP, u32 uiQ, u32 uiR, u32 uiS);
  void EdgeFaceContact(u32 uiP, u32 uiQ);
  void FaceEdgeContact(u32 uiR, u32 uiS);
  // An edge (ends at time 0 in triangle 1's frame, and in the world at the
  // contact time) against the other triangle's face (origin, edges and
  // normal likewise); the edge's own triangle's normal and its products
  // with the face's two edges.
  void EdgeAgainstFace(const NiPoint3& kP, const NiPoint3& kQ, const NiPoint3& kPAtTime, const NiPoint3& kQAtTime,
                       const NiPoint3& kOrigin, const NiPoint3& kOriginAtTime, const NiPoint3& kEdge1,
                       const NiPoint3& kEdge2, const NiPoint3& kFaceNormal, f32 fFaceNormalSqr,
                       const NiPoint3& kEdgeNormal, f32 fDen1, f32 fDen2);
  void FaceFaceContact();

  // Corners and velocities (not copied).
  const NiPoint3* m_apkA[3];
  const NiPoint3* m_pkV1;
  const NiPoint3* m_apkB[3];
  const NiPoint3* m_pkV2;
  // Offset B0 - A0 and relative velocity V2 - V1 (both moved on by the
  // parallel case).
  NiPoint3 m_kD;
  NiPoint3 m_kW;
  NiPoint3 m_kN1xN2;
  f32 m_fN1xN2Sqr = 0.0f;
  // The edge-cross axes E1 x F1, E1 x F2, E2 x F1, E2 x F2, and D and W on
  // all nine in the test order.
  NiPoint3 m_akEdgeCross[4];
  f32 m_afEdgeD[9] = {};
  f32 m_afEdgeW[9] = {};

  // Triangle 1: edges, normal, in-plane axes K1 = N1 x E1, K2 = N1 x E2.
  NiPoint3 m_kE1, m_kE2, m_kN1, m_kK1, m_kK2;
  f32 m_fN1Sqr = 0.0f;
  f32 m_fN1F1 = 0.0f, m_fN1F2 = 0.0f, m_fN1F3 = 0.0f, m_fN1D = 0.0f, m_fN1W = 0.0f;
  // D, W, F1 and F2 on K1, K2 and K3 = K2 - K1.
  f32 m_afKD[3] = {}, m_afKW[3] = {}, m_afKF1[3] = {}, m_afKF2[3] = {};

  // Triangle 2, mirrored: M1 = N2 x F1, M2 = N2 x F2.
  NiPoint3 m_kF1, m_kF2, m_kN2, m_kM1, m_kM2;
  f32 m_fN2Sqr = 0.0f;
  f32 m_fN2E1 = 0.0f, m_fN2E2 = 0.0f, m_fN2E3 = 0.0f, m_fN2D = 0.0f, m_fN2W = 0.0f;
  // D, W, E1 and E2 on M1, M2 and M3 = M2 - M1.
  f32 m_afMD[3] = {}, m_afMW[3] = {}, m_afME1[3] = {}, m_afME2[3] = {};
  bool m_bInPlaneReady = false;

  // The axis of the latest entry and the sorted projections there.
  u32 m_uiContactAxis = AXIS_NONE;
  f32 m_afContactA[3] = {};
  f32 m_afContactB[3] = {};
  u32 m_auiContactA[3] = {};
  u32 m_auiContactB[3] = {};

  f32 m_fSpan = 0.0f;
  f32 m_fContactTime = 0.0f;
  NiPoint3 m_kContact;
};
