/*
 * Builds the flat box for one triangle and answers tree queries in which this leaf is one side:
 * yes/no overlap, contact search and ray picks. The pair queries keep this leaf fixed and walk
 * down the other tree, refreshing both boxes before each overlap test. A contact search that
 * reaches two leaves with unlimited depth goes on to the swept triangle test, which takes
 * velocities and the time span from the roots. Triangle and ray tests read the corners through
 * pointers into the geometry's world vertices, so that array must stay in place and be current
 * before a query.
 */
#include "NiMain/NiOBBLeaf.h"

#include <cmath>

#include "NiMain/NiAVObject.h"
#include "NiMain/NiOBBRoot.h"
#include "NiMain/NiRayPick.h"
#include "NiMain/NiTriBasedGeom.h"

namespace {
// Starting value for a best time, so that the first contact found within a normal span replaces
// it.
constexpr f32 kMaxFloat = 3.4028235e38f;

// Vectors of length 1e-6 or less become zero instead of being divided by a tiny length, so
// collapsed edges yield a zero axis or normal and callers must accept a result that isn't of unit
// length.
NiPoint3 OBBLeafUnitOrZero(const NiPoint3& kVector) {
  const f32 fLength = kVector.Length();
  if (fLength <= 1e-6f) return NiPoint3(0.0f, 0.0f, 0.0f);
  return NiPoint3(kVector.x / fLength, kVector.y / fLength, kVector.z / fLength);
}
}  // namespace

NiOBBLeaf::NiOBBLeaf(NiOBBRoot* pkRoot, const BuildData& kData, u16 usTriangle) : NiOBBNode(pkRoot) {
  // Each triangle owns three consecutive indices: triangle 2 starts at index 6. The unsigned
  // factor keeps the product from wrapping at 16 bits.
  const u16* pusCorners = kData.m_pusIndices + 3u * usTriangle;
  const NiPoint3& p0 = kData.m_pkModel[pusCorners[0]];
  const NiPoint3& p1 = kData.m_pkModel[pusCorners[1]];
  const NiPoint3& p2 = kData.m_pkModel[pusCorners[2]];
  // The leaf keeps addresses, not copies, so later changes to the world vertices are seen without
  // touching the leaf.
  for (u32 c = 0; c < 3; ++c) m_apkCorner[c] = &kData.m_pkWorld[pusCorners[c]];

  // The flat box in the triangle's own frame: along its first edge, across
  // it in its plane, and along its normal.
  const NiPoint3 kCentre = (p0 + p1 + p2) * (1.0f / 3.0f);
  NiOBBox& kBox = m_kModelBox;
  kBox.m_akAxis[0] = OBBLeafUnitOrZero(p1 - p0);
  const NiPoint3 kSecond = p2 - p0;
  // Removing the part of the second edge that runs along the first leaves the in-plane
  // perpendicular. Edges (2,0,0) and (1,3,0) give axes (1,0,0) and (0,1,0), and the cross product
  // then gives (0,0,1).
  kBox.m_akAxis[1] = OBBLeafUnitOrZero(kSecond - kBox.m_akAxis[0] * kBox.m_akAxis[0].Dot(kSecond));
  kBox.m_akAxis[2] = kBox.m_akAxis[0].Cross(kBox.m_akAxis[1]);
  // Offsets are measured from the centroid, which lies inside the triangle, so starting each range
  // at zero cannot widen the box.
  f32 afMin[3] = {0.0f, 0.0f, 0.0f}, afMax[3] = {0.0f, 0.0f, 0.0f};
  for (const NiPoint3* pkCorner : {&p0, &p1, &p2}) GrowRanges(kBox, *pkCorner - kCentre, afMin, afMax);
  SetFromProjections(kBox, kCentre, afMin, afMax);
  m_kWorldBox = m_kModelBox;
}

// Only boxes are compared here, so 1 means the boxes overlap, not that the triangles touch. A
// depth of 2 for the other tree opens two levels below pkB and answers from the boxes there; a
// negative depth doesn't hit the zero stop and runs to the leaves.
int NiOBBLeaf::TestTree(NiOBBNode* pkB, s32 iDepthA, s32 iDepthB) {
  if (pkB == nullptr) return 0;
  Refresh(m_pkRoot->GetTransform(), m_pkRoot->GetChangeCount());
  pkB->Refresh(pkB->GetRoot()->GetTransform(), pkB->GetRoot()->GetChangeCount());
  if (!BoxesOverlap(*pkB)) return 0;
  if (pkB->IsLeaf() || iDepthB == 0 || !pkB->HasChildren()) return 1;
  for (u32 i = 0; i < 2; ++i) {
    if (TestTree(pkB->GetChild(i), iDepthA, iDepthB - 1) != 0) return 1;
  }
  return 0;
}

int NiOBBLeaf::FindTree(NiOBBNode* pkB, NiAVObject* pkSelfMember, NiAVObject* pkOtherMember, NiAVObject* pkFirst,
                        NiAVObject* pkSecond, s32 iDepthA, s32 iDepthB, u32 uiChangeA, u32 uiChangeB) {
  if (pkB == nullptr) return 0;
  // Both boxes must be brought to their objects' current transforms before the overlap test
  // compares them.
  Refresh(pkFirst->GetWorldTransform(), uiChangeA);
  pkB->Refresh(pkSecond->GetWorldTransform(), uiChangeB);
  if (!BoxesOverlap(*pkB)) return 0;
  if (pkB->IsLeaf()) {
    // Unlimited on both sides: the triangles decide.
    if (iDepthA < 0 && iDepthB < 0) {
      return FindTrianglePair(static_cast<NiOBBLeaf*>(pkB), pkSelfMember, pkOtherMember, pkFirst, pkSecond);
    }
    return FindBoxPair(pkB, pkSelfMember, pkOtherMember, pkFirst, pkSecond);
  }
  // This leaf has nothing to open, so only the other side's depth is spent. A limited depth stops
  // at 0 and doesn't turn negative, which keeps negative free to mean unlimited.
  if (iDepthB != 0 && pkB->HasChildren()) {
    for (u32 i = 0; i < 2; ++i) {
      // A result of 1 ends the walk at once; after any other result the second child is still
      // tried.
      if (FindTree(pkB->GetChild(i), pkSelfMember, pkOtherMember, pkFirst, pkSecond, iDepthA, iDepthB - 1, uiChangeA,
                   uiChangeB) == 1) {
        return 1;
      }
    }
    return 0;
  }
  return FindBoxPair(pkB, pkSelfMember, pkOtherMember, pkFirst, pkSecond);
}

int NiOBBLeaf::PickRay(const NiPoint3& kOrigin, const NiPoint3& kDirection, NiRayPick& kPick, int& iHit,
                       NiAVObject* pkObject, u32 uiChangeCount) {
  Refresh(pkObject->GetWorldTransform(), uiChangeCount);
  // The ray is tested against the world corners directly, without consulting this leaf's box.
  const NiPoint3& c0 = *m_apkCorner[0];
  const NiPoint3& c1 = *m_apkCorner[1];
  const NiPoint3& c2 = *m_apkCorner[2];
  NiPoint3 kPoint;
  f32 fT = 0.0f, fU = 0.0f, fV = 0.0f;
  if (!NiTriBasedGeom::IntersectRayTriangle(kOrigin, kDirection, c0, c1, c2, kPick.m_bFrontFacesOnly != 0, kPoint, fT,
                                            fU, fV)) {
    return 0;
  }
  NiRayPickRecord* pkRecord = MAVO_NEW NiRayPickRecord;
  if (pkRecord == nullptr) return 0;
  pkRecord->m_spObject = pkObject;
  pkRecord->m_kIntersect = kPoint;
  pkRecord->m_fDistance = fT;
  // The normal follows the corner order by the right-hand rule and is zero for a collapsed
  // triangle.
  if (kPick.m_bWantNormal != 0) pkRecord->m_kNormal = OBBLeafUnitOrZero((c1 - c0).Cross(c2 - c0));
  kPick.AddRecord(pkRecord);
  iHit = 1;
  return 0;
}

// Triangle contacts.

int NiOBBLeaf::FindTrianglePair(NiOBBLeaf* pkB, NiAVObject* pkSelfMember, NiAVObject* pkOtherMember,
                                NiAVObject* pkFirst, NiAVObject* pkSecond) {
  NiCollisionRecord kRecord;
  kRecord.m_pkObject0 = pkSelfMember;
  kRecord.m_pkObject1 = pkOtherMember;
  kRecord.m_pkPart0 = pkFirst;
  kRecord.m_pkPart1 = pkSecond;
  // This must come first: it fills in the time and point from which both normals are derived.
  if (!FindTriangleContact(pkB, kRecord.m_fTime, kRecord.m_kPoint)) return 0;
  ContactNormal(kRecord.m_kPoint, kRecord.m_kNormal0);
  pkB->ContactNormal(kRecord.m_kPoint, kRecord.m_kNormal1);
  return ReportContact(kRecord);
}

int NiOBBLeaf::FindTriangleContact(NiOBBLeaf* pkB, f32& fTime, NiPoint3& kPoint) {
  const NiPoint3& kVelocityA = m_pkRoot->GetVelocity();
  const NiPoint3& kVelocityB = pkB->m_pkRoot->GetVelocity();
  const f32 fSpan = m_pkRoot->GetTime();
  // Each triangle moves against the other held still; the points found lie
  // on the still triangle where it was at the start.
  f32 fBest1 = kMaxFloat, fBest2 = kMaxFloat;
  NiPoint3 kPoint1, kPoint2;
  // Both roles are needed: one pass finds edges of this triangle crossing the other's face, the
  // second finds the reverse, such as a corner of the other striking this face.
  const int iFound1 =
      SweptTriangleMeetsTriangle(m_apkCorner, pkB->m_apkCorner, kVelocityA - kVelocityB, fBest1, kPoint1, fSpan);
  const int iFound2 =
      SweptTriangleMeetsTriangle(pkB->m_apkCorner, m_apkCorner, kVelocityB - kVelocityA, fBest2, kPoint2, fSpan);
  if (iFound1 != 0 && (iFound2 == 0 || fBest1 <= fBest2)) {
    fTime = fBest1;
    // The point was found with the other triangle held at its start, so its own travel is added
    // back: velocity (0,0,2) and time 0.5 move the point by (0,0,1).
    kPoint = kPoint1 + kVelocityB * fBest1;
    return 1;
  }
  if (iFound2 != 0) {
    fTime = fBest2;
    kPoint = kPoint2 + kVelocityA * fBest2;
    return 1;
  }
  return 0;
}

int NiOBBLeaf::SweptTriangleMeetsTriangle(const NiPoint3* const apkMoving[3], const NiPoint3* const apkStill[3],
                                          const NiPoint3& kVelocity, f32& fBest, NiPoint3& kPoint, f32 fSpan) {
  // The normal is left unscaled because only signs and ratios of the plane distances are used
  // later.
  const NiPoint3 kNormal = (*apkStill[1] - *apkStill[0]).Cross(*apkStill[2] - *apkStill[0]);
  // A degenerate still triangle has no plane to cross.
  if (kNormal.SqrLength() == 0.0f) return 0;
  const f32 fConstant = kNormal.Dot(*apkStill[0]);
  static constexpr u32 kEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  int iFound = 0;
  for (const auto& kEdge : kEdges) {
    // fBest carries over from edge to edge, so a later edge replaces the contact only when it is
    // strictly earlier.
    if (SweptEdgeMeetsTriangle(*apkMoving[kEdge[0]], *apkMoving[kEdge[1]], apkStill, kNormal, kVelocity, fBest, kPoint,
                               fConstant, fSpan) != 0) {
      iFound = 1;
    }
  }
  return iFound;
}

int NiOBBLeaf::SweptEdgeMeetsTriangle(const NiPoint3& kP, const NiPoint3& kQ, const NiPoint3* const apkStill[3],
                                      const NiPoint3& kNormal, const NiPoint3& kVelocity, f32& fBest, NiPoint3& kPoint,
                                      f32 fConstant, f32 fSpan) {
  f32 fTime0 = 0.0f, fTime1 = 0.0f;
  NiPoint3 kPoint0, kPoint1;
  if (!SweptEdgeMeetsPlane(kNormal, kVelocity, kP, kQ, fTime0, kPoint0, fTime1, kPoint1, fSpan, fConstant)) return 0;
  f32 afB0[3], afB1[3];
  if (!Barycentric(*apkStill[0], *apkStill[1], *apkStill[2], kPoint0, afB0) ||
      !Barycentric(*apkStill[0], *apkStill[1], *apkStill[2], kPoint1, afB1)) {
    return 0;
  }
  for (u32 k = 0; k < 3; ++k) {
    if (!(afB0[k] < 0.0f)) continue;
    // The crossing starts outside across the edge of weight k: where it
    // comes in, if the other two weights hold there.
    if (afB1[k] < 0.0f) return 0;
    // The start weight is negative and the end weight is not, so the divisor cannot be zero.
    // Weights going from -0.25 to 0.75 give s = 0.25.
    const f32 s = afB0[k] / (afB0[k] - afB1[k]);
    for (u32 m = 0; m < 3; ++m) {
      if (m != k && (1.0f - s) * afB0[m] + s * afB1[m] < 0.0f) return 0;
    }
    const f32 fTime = fTime0 * (1.0f - s) + fTime1 * s;
    if (fTime < fBest) {
      fBest = fTime;
      kPoint = kPoint0 * (1.0f - s) + kPoint1 * s;
    }
    return 1;
  }
  // No start weight is negative, so the crossing begins inside the triangle and its earlier end is
  // the contact. The answer is 1 even when an earlier edge keeps its place in fBest.
  if (fTime0 < fBest) {
    fBest = fTime0;
    kPoint = kPoint0;
  }
  return 1;
}

int NiOBBLeaf::SweptEdgeMeetsPlane(const NiPoint3& kNormal, const NiPoint3& kVelocity, const NiPoint3& kP,
                                   const NiPoint3& kQ, f32& fTime0, NiPoint3& kPoint0, f32& fTime1, NiPoint3& kPoint1,
                                   f32 fSpan, f32 fConstant) {
  const NiPoint3 kMove = kVelocity * fSpan;
  const NiPoint3 kPEnd = kP + kMove;
  const NiPoint3 kQEnd = kQ + kMove;
  // Signed distances from the plane, scaled by the normal's length; opposite signs at the two ends
  // of a side mean that it crosses.
  const f32 dP = kNormal.Dot(kP) - fConstant;
  const f32 dQ = kNormal.Dot(kQ) - fConstant;
  const f32 dPEnd = kNormal.Dot(kPEnd) - fConstant;
  const f32 dQEnd = kNormal.Dot(kQEnd) - fConstant;

  // The four sides of the swept parallelogram: the edge at the start, the
  // paths of its two ends, the edge at the end of the span.
  struct Side {
    f32 m_fDa, m_fDb;
    const NiPoint3& m_kA;
    const NiPoint3& m_kB;
    f32 m_fTimeA, m_fTimeB;
  };
  const Side akSides[4] = {{dP, dQ, kP, kQ, 0.0f, 0.0f},
                           {dP, dPEnd, kP, kPEnd, 0.0f, fSpan},
                           {dQ, dQEnd, kQ, kQEnd, 0.0f, fSpan},
                           {dPEnd, dQEnd, kPEnd, kQEnd, fSpan, fSpan}};
  u32 uiFound = 0;
  for (u32 n = 0; n < 4; ++n) {
    const Side& kSide = akSides[n];
    if (kSide.m_fDa * kSide.m_fDb > 0.0f) continue;
    if (kSide.m_fDa == 0.0f && kSide.m_fDb == 0.0f) {
      // The side lies in the plane: it is the crossing.
      fTime0 = kSide.m_fTimeA;
      kPoint0 = kSide.m_kA;
      fTime1 = kSide.m_fTimeB;
      kPoint1 = kSide.m_kB;
      return 1;
    }
    f32 fTime = 0.0f;
    NiPoint3 kCrossing;
    if (n == 0 || n == 3) {
      // On these two sides time is constant and only the position varies: distances 1 and -3 put
      // the crossing a quarter of the way along.
      const f32 s = kSide.m_fDa / (kSide.m_fDa - kSide.m_fDb);
      kCrossing = kSide.m_kA * (1.0f - s) + kSide.m_kB * s;
      fTime = kSide.m_fTimeA;
    } else {
      // On the path of an end point the crossing fraction is also the fraction of the span:
      // distances 3 and -1 over a span of 2 give time 1.5.
      fTime = fSpan * kSide.m_fDa / (kSide.m_fDa - kSide.m_fDb);
      kCrossing = kSide.m_kA + kVelocity * fTime;
    }
    if (uiFound++ == 0) {
      fTime0 = fTime;
      kPoint0 = kCrossing;
    } else {
      fTime1 = fTime;
      kPoint1 = kCrossing;
      break;
    }
  }
  if (uiFound == 0) return 0;
  // A lone crossing fills both ends, so the caller can clip it like any other.
  if (uiFound == 1) {
    fTime1 = fTime0;
    kPoint1 = kPoint0;
  } else if (fTime0 > fTime1) {
    std::swap(fTime0, fTime1);
    std::swap(kPoint0, kPoint1);
  }
  return 1;
}

// Solves for the weights with kC as origin, using dot products only. For A (1,0,0), B (0,1,0) and
// C at zero, the point (0.25,0.5,0) gives 0.25, 0.5 and 0.25. A negative weight puts the point
// outside, beyond the edge opposite that corner.
bool NiOBBLeaf::Barycentric(const NiPoint3& kA, const NiPoint3& kB, const NiPoint3& kC, const NiPoint3& kPoint,
                            f32 afWeights[3]) {
  const NiPoint3 kE0 = kA - kC;
  const NiPoint3 kE1 = kB - kC;
  const NiPoint3 kD = kPoint - kC;
  const f32 f00 = kE0.Dot(kE0), f11 = kE1.Dot(kE1), f01 = kE0.Dot(kE1);
  const f32 fD0 = kD.Dot(kE0), fD1 = kD.Dot(kE1);
  // This equals the squared length of the cross product of the two edges, so it vanishes when the
  // corners lie on one line.
  const f32 fDet = f00 * f11 - f01 * f01;
  if (fDet == 0.0f) return false;
  afWeights[0] = (f11 * fD0 - f01 * fD1) / fDet;
  afWeights[1] = (f00 * fD1 - f01 * fD0) / fDet;
  afWeights[2] = 1.0f - afWeights[0] - afWeights[1];
  return true;
}
