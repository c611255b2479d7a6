/*
 * Builds a binary tree of fitted boxes over a triangle list and answers overlap, contact and ray
 * questions by descending it. Build fits a box with FitBox, divides the range with SplitTriangles
 * and recurses through MakeChild; the model box made there is the source of each later world box.
 * A query first calls Refresh, so a world box is recomputed only when its node is reached with a
 * new change count, and then drops the subtree if the box test fails. The span and velocities come
 * from the roots and must be set before an overlap or contact query.
 */
#include "NiMain/NiOBBNode.h"

#include <cmath>

#include "NiMain/NiAVObject.h"
#include "NiMain/NiMatrix3.h"
#include "NiMain/NiOBBLeaf.h"
#include "NiMain/NiOBBRoot.h"

namespace {
constexpr f32 kOBBNodeMaxFloat = 3.4028235e38f;

// Zero maps to 0 rather than to a side: in FindBoxContact a box axis perpendicular to the contact
// axis then contributes nothing, which picks the middle of an edge or face instead of an arbitrary
// corner.
f32 Sign(f32 f) { return f > 0.0f ? 1.0f : f < 0.0f ? -1.0f : 0.0f; }

NiPoint3 OBBNodeUnitOrZero(const NiPoint3& kVector, f32 fTolerance) {
  const f32 fLength = kVector.Length();
  if (fLength <= fTolerance) return NiPoint3(0.0f, 0.0f, 0.0f);
  return NiPoint3(kVector.x / fLength, kVector.y / fLength, kVector.z / fLength);
}

// The two boxes' relation for the swept tests: R_ij = A_i . B_j, the
// offset T = cB - cA and relative velocity V = vB - vA on both boxes'
// axes, and the span of A's root.
struct BoxPair {
  const NiOBBox& m_kA;
  const NiOBBox& m_kB;
  f32 m_fSpan;
  f32 m_afR[3][3];
  f32 m_afPA[3], m_afPA1[3];  // A_k . T at time 0 and at the span's end
  f32 m_afPB[3], m_afPB1[3];  // B_k . T likewise

  BoxPair(const NiOBBNode& kNodeA, const NiOBBNode& kNodeB, const NiPoint3& kVelocityA, const NiPoint3& kVelocityB,
          f32 fSpan)
      : m_kA(kNodeA.GetWorldBox()), m_kB(kNodeB.GetWorldBox()), m_fSpan(fSpan) {
    // Only relative motion matters for separation, so A is treated as standing still and B moves
    // by V. Each projection is then linear in time, and its values at both ends describe the whole
    // span.
    const NiPoint3 kT = m_kB.m_kCenter - m_kA.m_kCenter;
    const NiPoint3 kV = kVelocityB - kVelocityA;
    for (u32 i = 0; i < 3; ++i) {
      for (u32 j = 0; j < 3; ++j) m_afR[i][j] = m_kA.m_akAxis[i].Dot(m_kB.m_akAxis[j]);
      m_afPA[i] = m_kA.m_akAxis[i].Dot(kT);
      m_afPA1[i] = m_afPA[i] + fSpan * m_kA.m_akAxis[i].Dot(kV);
      m_afPB[i] = m_kB.m_akAxis[i].Dot(kT);
      m_afPB1[i] = m_afPB[i] + fSpan * m_kB.m_akAxis[i].Dot(kV);
    }
  }

  // Axis n (0-14 in the test order): the projected centre distance at
  // time 0 and at the span's end, and the sum of the projected radii.
  void Axis(u32 n, f32& fP0, f32& fP1, f32& fR) const {
    const auto& R = m_afR;
    if (n < 3) {
      const u32 k = n;
      fP0 = m_afPA[k];
      fP1 = m_afPA1[k];
      fR = std::fabs(m_kA.Extent(k)) + std::fabs(m_kB.Extent(0) * R[k][0]) + std::fabs(m_kB.Extent(1) * R[k][1]) +
           std::fabs(m_kB.Extent(2) * R[k][2]);
    } else if (n < 6) {
      const u32 k = n - 3;
      fP0 = m_afPB[k];
      fP1 = m_afPB1[k];
      fR = std::fabs(m_kB.Extent(k)) + std::fabs(m_kA.Extent(0) * R[0][k]) + std::fabs(m_kA.Extent(1) * R[1][k]) +
           std::fabs(m_kA.Extent(2) * R[2][k]);
    } else {
      // The nine edge axes are numbered 6 + 3i + j, so n = 10 gives i = 1 and j = 1.
      const u32 i = (n - 6) / 3, j = (n - 6) % 3;
      const u32 i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      // A_i x B_j equals R[i1][j] A_i2 - R[i2][j] A_i1, so the distance along it follows from the
      // stored face projections. The axis is not normalised; distance and radii carry the same
      // length factor, which leaves comparisons and entry times unaffected.
      fP0 = m_afPA[i2] * R[i1][j] - m_afPA[i1] * R[i2][j];
      fP1 = m_afPA1[i2] * R[i1][j] - m_afPA1[i1] * R[i2][j];
      fR = std::fabs(m_kA.Extent(i1) * R[i2][j]) + std::fabs(m_kA.Extent(i2) * R[i1][j]) +
           std::fabs(m_kB.Extent(j1) * R[i][j2]) + std::fabs(m_kB.Extent(j2) * R[i][j1]);
    }
  }
};

NiPoint3 BoxPoint(const NiOBBox& kBox, const NiPoint3& kOffset, const f32 afX[3]) {
  return kBox.m_kCenter + kOffset + kBox.m_akAxis[0] * afX[0] + kBox.m_akAxis[1] * afX[1] + kBox.m_akAxis[2] * afX[2];
}
}  // namespace

NiOBBNode::~NiOBBNode() {
  // A node owns its children, so deleting the top node frees the whole tree. Null children are
  // fine for delete.
  delete m_apkChild[0];
  delete m_apkChild[1];
}

// Box operations.

void NiOBBNode::TransformBox(const NiTransformRecord& kTransform) {
  const NiMatrix3& kQ = kTransform.m_kRotate;
  const f32 fScale = kTransform.m_fScale;
  // The centre is rotated, scaled and then translated, while the axes below are only rotated. The
  // scale goes into the extents instead, which keeps the axes at unit length as the projection
  // formulas require.
  m_kWorldBox.m_kCenter = fScale * kQ.TimesVector(m_kModelBox.m_kCenter) + kTransform.m_kTranslate;
  for (u32 k = 0; k < 3; ++k) m_kWorldBox.m_akAxis[k] = kQ.TimesVector(m_kModelBox.m_akAxis[k]);
  m_kWorldBox.m_kExtent = m_kModelBox.m_kExtent * fScale;
}

void NiOBBNode::Refresh(const NiTransformRecord& kTransform, u32 uiChangeCount) {
  // Only the count is compared, not the placement, so a changed placement passed with an old count
  // is ignored. Nodes start at count 0 with the world box FitBox copied from the model box.
  if (m_uiSeenChange == uiChangeCount) return;
  TransformBox(kTransform);
  m_uiSeenChange = uiChangeCount;
}

int NiOBBNode::BoxesOverlap(const NiOBBNode& kOther) const {
  // The same fifteen axes as BoxPair, with each product computed when its
  // axis is reached, so that the usual early separation on a face axis of
  // this box costs only that axis' products.
  const NiOBBox& kA = m_kWorldBox;
  const NiOBBox& kB = kOther.m_kWorldBox;
  const f32 fSpan = m_pkRoot->GetTime();
  const NiPoint3 kT = kB.m_kCenter - kA.m_kCenter;
  const NiPoint3 kV = kOther.m_pkRoot->GetVelocity() - m_pkRoot->GetVelocity();
  // Extents are never negative, so |a_k R_kj| = a_k |R_kj|.
  const f32 afA[3] = {std::fabs(kA.m_kExtent.x), std::fabs(kA.m_kExtent.y), std::fabs(kA.m_kExtent.z)};
  const f32 afB[3] = {std::fabs(kB.m_kExtent.x), std::fabs(kB.m_kExtent.y), std::fabs(kB.m_kExtent.z)};
  // The distance is linear in time, so being beyond the radii on the same side at both ends means
  // being apart throughout. With fR = 3, distances 5 and 4 separate, but 5 and -5 do not, because
  // the boxes pass each other in between.
  auto separated = [](f32 fP0, f32 fP1, f32 fR) { return (fP0 > fR && fP1 > fR) || (fP0 < -fR && fP1 < -fR); };
  f32 R[3][3], afAbsR[3][3], afP[3], afP1[3];
  for (u32 k = 0; k < 3; ++k) {
    const NiPoint3& kAxis = kA.m_akAxis[k];
    for (u32 j = 0; j < 3; ++j) {
      R[k][j] = kAxis.Dot(kB.m_akAxis[j]);
      afAbsR[k][j] = std::fabs(R[k][j]);
    }
    // The projections are kept because the edge axes below are computed from them without further
    // dot products.
    afP[k] = kAxis.Dot(kT);
    afP1[k] = afP[k] + fSpan * kAxis.Dot(kV);
    const f32 fR = afA[k] + afB[0] * afAbsR[k][0] + afB[1] * afAbsR[k][1] + afB[2] * afAbsR[k][2];
    if (separated(afP[k], afP1[k], fR)) return 0;
  }
  for (u32 k = 0; k < 3; ++k) {
    const NiPoint3& kAxis = kB.m_akAxis[k];
    const f32 fP0 = kAxis.Dot(kT);
    const f32 fP1 = fP0 + fSpan * kAxis.Dot(kV);
    const f32 fR = afB[k] + afA[0] * afAbsR[0][k] + afA[1] * afAbsR[1][k] + afA[2] * afAbsR[2][k];
    if (separated(fP0, fP1, fR)) return 0;
  }
  // Lookup tables for (i + 1) % 3 and (i + 2) % 3.
  static constexpr u32 kNext[3] = {1, 2, 0};
  static constexpr u32 kLast[3] = {2, 0, 1};
  for (u32 i = 0; i < 3; ++i) {
    const u32 i1 = kNext[i], i2 = kLast[i];
    for (u32 j = 0; j < 3; ++j) {
      const u32 j1 = kNext[j], j2 = kLast[j];
      const f32 fP0 = afP[i2] * R[i1][j] - afP[i1] * R[i2][j];
      const f32 fP1 = afP1[i2] * R[i1][j] - afP1[i1] * R[i2][j];
      const f32 fR =
          afA[i1] * afAbsR[i2][j] + afA[i2] * afAbsR[i1][j] + afB[j1] * afAbsR[i][j2] + afB[j2] * afAbsR[i][j1];
      if (separated(fP0, fP1, fR)) return 0;
    }
  }
  // No single axis separates the boxes for the whole span. This is a pruning answer: different
  // axes may still separate them at different moments.
  return 1;
}

int NiOBBNode::FindBoxContact(const NiOBBNode& kOther, f32& fTime, NiPoint3& kPoint) const {
  const NiPoint3& kVelocityA = m_pkRoot->GetVelocity();
  const NiPoint3& kVelocityB = kOther.m_pkRoot->GetVelocity();
  const f32 fSpan = m_pkRoot->GetTime();
  const BoxPair kPair(*this, kOther, kVelocityA, kVelocityB, fSpan);
  // The boxes can touch only once they overlap on all axes, so the contact time is the latest
  // entry time, and the axis that gives it decides which features meet.
  f32 fFirst = 0.0f;
  s32 iAxis = -1;
  f32 fSide = 0.0f;
  for (u32 n = 0; n < 15; ++n) {
    f32 fP0, fP1, fR;
    kPair.Axis(n, fP0, fP1, fR);
    f32 fEntry = 0.0f, fEntrySide = 0.0f;
    if (fP0 > fR) {
      if (fP1 > fR) return 0;
      // Solves for the time at which the distance shrinks to fR. With a span of 2, fP0 = 5, fP1 =
      // 1 and fR = 3 this gives 2 * (3 - 5) / (1 - 5) = 1. The divisor cannot be zero, since fP1
      // has come down to fR or below while fP0 is above it.
      fEntry = fSpan * (fR - fP0) / (fP1 - fP0);
      // +1 means B lies on the positive side of the axis as seen from A, -1 on the negative side.
      fEntrySide = 1.0f;
    } else if (fP0 < -fR) {
      if (fP1 < -fR) return 0;
      fEntry = fSpan * (-fR - fP0) / (fP1 - fP0);
      fEntrySide = -1.0f;
    } else {
      continue;
    }
    if (fEntry > fFirst) {
      fFirst = fEntry;
      iAxis = s32(n);
      fSide = fEntrySide;
    }
  }
  fTime = fFirst;
  // No axis separated the boxes at time 0, so the time is 0 and kPoint keeps what the caller put
  // there; FindBoxPair relies on this for its midpoint.
  if (iAxis < 0) return 1;

  const NiOBBox& kA = m_kWorldBox;
  const NiOBBox& kB = kOther.m_kWorldBox;
  const auto& R = kPair.m_afR;
  const f32 s = fSide;
  f32 afX[3] = {0.0f, 0.0f, 0.0f};
  if (iAxis < 3) {
    // A face of A: the nearest feature of B.
    const u32 i = u32(iAxis);
    f32 afY[3];
    // B's nearest corner lies against the direction from A to B, hence the minus sign; the B-face
    // case below looks from A towards B and has none.
    for (u32 j = 0; j < 3; ++j) afY[j] = -s * Sign(R[i][j]) * kB.Extent(j);
    kPoint = BoxPoint(kB, kVelocityB * fFirst, afY);
    return 1;
  }
  if (iAxis < 6) {
    // A face of B: the nearest feature of A.
    const u32 j = u32(iAxis) - 3;
    for (u32 i = 0; i < 3; ++i) afX[i] = s * Sign(R[i][j]) * kA.Extent(i);
    kPoint = BoxPoint(kA, kVelocityA * fFirst, afX);
    return 1;
  }
  // Edge against edge: the point of A's edge closest to B's edge.
  const u32 i = (u32(iAxis) - 6) / 3, j = (u32(iAxis) - 6) % 3;
  const u32 i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
  // The signs follow from the components of A_i x B_j, which are -R[i2][j] on A_i1 and R[i1][j] on
  // A_i2. They choose which of A's four parallel edges faces B; fY1 and fY2 do the same for B.
  afX[i1] = -s * Sign(R[i2][j]) * kA.Extent(i1);
  afX[i2] = s * Sign(R[i1][j]) * kA.Extent(i2);
  const f32 fY1 = -s * Sign(R[i][j2]) * kB.Extent(j1);
  const f32 fY2 = s * Sign(R[i][j1]) * kB.Extent(j2);
  // This is the squared sine of the angle between the two edges. For nearly parallel edges the
  // closest point is not unique and the division would blow up, so afX[i] stays 0, the middle of
  // A's edge.
  const f32 fDen = 1.0f - R[i][j] * R[i][j];
  if (std::fabs(fDen) > 1e-6f) {
    const NiPoint3 kD = (kB.m_kCenter - kA.m_kCenter) + (kVelocityB - kVelocityA) * fFirst;
    // Solves the two conditions that the line joining the edges is perpendicular to both, with B's
    // position along its own edge eliminated. kD is the centre offset at the contact time.
    afX[i] = (kA.m_akAxis[i].Dot(kD) + R[i][j] * (R[i1][j] * afX[i1] + R[i2][j] * afX[i2] - kB.m_akAxis[j].Dot(kD)) +
              R[i][j1] * fY1 + R[i][j2] * fY2) /
             fDen;
  }
  kPoint = BoxPoint(kA, kVelocityA * fFirst, afX);
  return 1;
}

void NiOBBNode::ContactNormal(const NiPoint3& kPoint, NiPoint3& kNormal) const {
  const NiOBBox& kBox = m_kWorldBox;
  // Scaling the extents to unit length makes the flatness limit relative to the box's size.
  // Extents too small to normalise become zero and so answer axis 0.
  const NiPoint3 kE = OBBNodeUnitOrZero(kBox.m_kExtent, 1e-6f);
  // A flat box answers its flat axis.
  if (kE.x <= 1e-4f) {
    kNormal = kBox.m_akAxis[0];
    return;
  }
  if (kE.y <= 1e-4f) {
    kNormal = kBox.m_akAxis[1];
    return;
  }
  if (kE.z <= 1e-4f) {
    kNormal = kBox.m_akAxis[2];
    return;
  }
  const NiPoint3 kD = kPoint - kBox.m_kCenter;
  NiPoint3 kSum(0.0f, 0.0f, 0.0f);
  for (u32 k = 0; k < 3; ++k) {
    const f32 fExtent = kBox.Extent(k);
    // The sum is the gradient direction of the ellipsoid with the box's extents as half axes,
    // which varies smoothly between faces. For extents (4, 1, 1) and local offset (4, 1, 0) the
    // terms are 0.25 and 1, so the normal leans to axis 1. A point at the centre gives a zero
    // normal.
    kSum += kBox.m_akAxis[k] * (kBox.m_akAxis[k].Dot(kD) / (fExtent * fExtent));
  }
  kNormal = OBBNodeUnitOrZero(kSum, 1e-6f);
}

int NiOBBNode::RayHitsBox(const NiPoint3& kOrigin, const NiPoint3& kDirection) const {
  const NiOBBox& kBox = m_kWorldBox;
  const NiPoint3 kD = kBox.m_kCenter - kOrigin;
  f32 fEntry = -kOBBNodeMaxFloat;
  f32 fExit = kOBBNodeMaxFloat;
  for (u32 k = 0; k < 3; ++k) {
    const f32 e = std::fabs(kBox.Extent(k));
    const f32 f = kBox.m_akAxis[k].Dot(kDirection);
    const f32 g = kBox.m_akAxis[k].Dot(kD);
    if (std::fabs(f) > 1e-7f) {
      // Each pair of faces bounds an interval of ray parameters, and the ray hits if the three
      // intervals share a part that is not wholly behind the origin. A centre 10 ahead with extent
      // 2 and f = 1 gives 8 to 12.
      f32 t1 = (g - e) / f;
      f32 t2 = (g + e) / f;
      if (t1 > t2) std::swap(t1, t2);
      if (t1 > fEntry) fEntry = t1;
      if (t2 < fExit) fExit = t2;
      if (fEntry > fExit || fExit < 0.0f) return 0;
    } else if (std::fabs(g) > e) {
      return 0;
    }
  }
  return 1;
}

// Reports.

int NiOBBNode::ReportContact(NiCollisionRecord& kRecord) {
  return NiAVObject::InvokeCollisionCallbacks(kRecord) ? 1 : 0;
}

int NiOBBNode::FindBoxPair(NiOBBNode* pkB, NiAVObject* pkSelfMember, NiAVObject* pkOtherMember, NiAVObject* pkFirst,
                           NiAVObject* pkSecond) {
  NiCollisionRecord kRecord;
  kRecord.m_pkObject0 = pkSelfMember;
  kRecord.m_pkObject1 = pkOtherMember;
  kRecord.m_pkPart0 = pkFirst;
  kRecord.m_pkPart1 = pkSecond;
  // Boxes at rest, or moving boxes that already overlap: the midpoint of
  // the two centres at time 0.
  kRecord.m_fTime = 0.0f;
  kRecord.m_kPoint = (m_kWorldBox.m_kCenter + pkB->m_kWorldBox.m_kCenter) * 0.5f;
  const NiPoint3 kZero(0.0f, 0.0f, 0.0f);
  if (!(m_pkRoot->GetVelocity() == kZero && pkB->m_pkRoot->GetVelocity() == kZero)) {
    // A moving pair replaces the time and midpoint with the first contact, or reports nothing if
    // an axis separates the boxes for the whole span.
    if (!FindBoxContact(*pkB, kRecord.m_fTime, kRecord.m_kPoint)) return 0;
  }
  ContactNormal(kRecord.m_kPoint, kRecord.m_kNormal0);
  pkB->ContactNormal(kRecord.m_kPoint, kRecord.m_kNormal1);
  return ReportContact(kRecord);
}

// Tree recursions.

int NiOBBNode::TestTree(NiOBBNode* pkB, s32 iDepthA, s32 iDepthB) {
  if (pkB == nullptr) return 0;
  // Every box visited is brought to its root's current placement.
  Refresh(m_pkRoot->GetTransform(), m_pkRoot->GetChangeCount());
  pkB->Refresh(pkB->m_pkRoot->GetTransform(), pkB->m_pkRoot->GetChangeCount());
  if (!BoxesOverlap(*pkB)) return 0;
  // A spent depth limit accepts the box overlap as the answer. A negative limit only moves further
  // from zero and so does not stop the descent.
  if (iDepthA == 0 || iDepthB == 0) return 1;
  if (!HasChildren()) return 1;
  if (pkB->IsLeaf() || !pkB->HasChildren()) {
    // Only this side can descend.
    for (NiOBBNode* pkChild : m_apkChild) {
      if (pkChild->TestTree(pkB, iDepthA - 1, iDepthB) != 0) return 1;
    }
    return 0;
  }
  for (NiOBBNode* pkChild : m_apkChild) {
    for (NiOBBNode* pkOther : pkB->m_apkChild) {
      if (pkChild->TestTree(pkOther, iDepthA - 1, iDepthB - 1) != 0) return 1;
    }
  }
  return 0;
}

int NiOBBNode::FindTree(NiOBBNode* pkB, NiAVObject* pkSelfMember, NiAVObject* pkOtherMember, NiAVObject* pkFirst,
                        NiAVObject* pkSecond, s32 iDepthA, s32 iDepthB, u32 uiChangeA, u32 uiChangeB) {
  if (pkB == nullptr) return 0;
  Refresh(pkFirst->GetWorldTransform(), uiChangeA);
  pkB->Refresh(pkSecond->GetWorldTransform(), uiChangeB);
  if (!BoxesOverlap(*pkB)) return 0;
  // Where this side cannot or may not go deeper, the contact is reported from the boxes
  // themselves.
  if (iDepthA == 0 || iDepthB == 0 || !HasChildren()) {
    return FindBoxPair(pkB, pkSelfMember, pkOtherMember, pkFirst, pkSecond);
  }
  // This side descends until it reaches leaves; the leaves descend the
  // other side.
  for (NiOBBNode* pkChild : m_apkChild) {
    // iDepthB is passed on unchanged because the other tree has not moved down a level. A 1 from a
    // callback unwinds the whole recursion; other results let the search go on to the next child.
    if (pkChild->FindTree(pkB, pkSelfMember, pkOtherMember, pkFirst, pkSecond, iDepthA - 1, iDepthB, uiChangeA,
                          uiChangeB) == 1) {
      return 1;
    }
  }
  return 0;
}

int NiOBBNode::PickRay(const NiPoint3& kOrigin, const NiPoint3& kDirection, NiRayPick& kPick, int& iHit,
                       NiAVObject* pkObject, u32 uiChangeCount) {
  Refresh(pkObject->GetWorldTransform(), uiChangeCount);
  if (!RayHitsBox(kOrigin, kDirection)) return 0;
  for (NiOBBNode* pkChild : m_apkChild) {
    // The return value only asks to end the walk; hits are reported through iHit, which is passed
    // down untouched here.
    if (pkChild != nullptr && pkChild->PickRay(kOrigin, kDirection, kPick, iHit, pkObject, uiChangeCount) == 1) {
      return 1;
    }
  }
  return 0;
}

// Build.

void NiOBBNode::SetFromProjections(NiOBBox& kBox, const NiPoint3& kOrigin, const f32 afMin[3], const f32 afMax[3]) {
  kBox.m_kExtent = NiPoint3((afMax[0] - afMin[0]) / 2.0f, (afMax[1] - afMin[1]) / 2.0f, (afMax[2] - afMin[2]) / 2.0f);
  kBox.m_kCenter = kOrigin;
  // The axes must be set beforehand. A range of -1 to 3 gives extent 2 and moves the centre by 1
  // along that axis.
  for (u32 k = 0; k < 3; ++k) kBox.m_kCenter += kBox.m_akAxis[k] * ((afMax[k] + afMin[k]) / 2.0f);
}

void NiOBBNode::GrowRanges(const NiOBBox& kBox, const NiPoint3& kOffset, f32 afMin[3], f32 afMax[3]) {
  for (u32 k = 0; k < 3; ++k) {
    const f32 d = kBox.m_akAxis[k].Dot(kOffset);
    // One corner can move only one end, which is enough because the ranges start at 0 with minimum
    // not above maximum. Starting from an empty, inverted range would break this.
    if (d < afMin[k]) {
      afMin[k] = d;
    } else if (d > afMax[k]) {
      afMax[k] = d;
    }
  }
}

void NiOBBNode::FitBox(const BuildData& kData, u32 uiFirst, u32 uiLast, const u16* pusList) {
  auto corner = [&](u16 usTriangle, u32 c) -> const NiPoint3& {
    return kData.m_pkModel[kData.m_pusIndices[3u * usTriangle + c]];
  };
  f32 fArea = 0.0f;
  NiPoint3 kWeighted(0.0f, 0.0f, 0.0f);
  for (u32 i = uiFirst; i <= uiLast; ++i) {
    const u16 t = pusList[i];
    fArea += kData.m_pfArea[t];
    kWeighted += kData.m_pkCentroid[t] * kData.m_pfArea[t];
  }
  NiOBBox& kBox = m_kModelBox;
  // Written as a negation so that a NaN area also takes this branch instead of reaching the
  // division by fArea.
  if (!(fArea > 0.0f)) {
    // Only zero-area triangles: the axis-aligned box of their corners.
    NiPoint3 kMin = corner(pusList[uiFirst], 0);
    NiPoint3 kMax = kMin;
    for (u32 i = uiFirst; i <= uiLast; ++i) {
      for (u32 c = 0; c < 3; ++c) {
        const NiPoint3& p = corner(pusList[i], c);
        kMin = NiPoint3(std::fmin(kMin.x, p.x), std::fmin(kMin.y, p.y), std::fmin(kMin.z, p.z));
        kMax = NiPoint3(std::fmax(kMax.x, p.x), std::fmax(kMax.y, p.y), std::fmax(kMax.z, p.z));
      }
    }
    kBox.m_akAxis[0] = NiPoint3::kUnitX;
    kBox.m_akAxis[1] = NiPoint3::kUnitY;
    kBox.m_akAxis[2] = NiPoint3::kUnitZ;
    kBox.m_kCenter = (kMin + kMax) * 0.5f;
    kBox.m_kExtent = (kMax - kMin) * 0.5f;
  } else {
    const NiPoint3 kMean = kWeighted * (1.0f / fArea);
    // The area-weighted covariance of the triangles.
    f32 afC[3][3] = {};
    auto add = [&](const NiPoint3& p, f32 fWeight) {
      const f32 af[3] = {p.x, p.y, p.z};
      for (u32 r = 0; r < 3; ++r) {
        for (u32 c = 0; c < 3; ++c) afC[r][c] += fWeight * af[r] * af[c];
      }
    };
    for (u32 i = uiFirst; i <= uiLast; ++i) {
      const u16 t = pusList[i];
      const f32 a = kData.m_pfArea[t];
      // Each triangle counts as four equal samples, its centroid and its three corners, weighted
      // by its area. That is why the factor below is 0.25 / fArea.
      add(kData.m_pkCentroid[t], a);
      for (u32 c = 0; c < 3; ++c) add(corner(t, c), a);
    }
    const f32 fFactor = 0.25f / fArea;
    const f32 afMean[3] = {kMean.x, kMean.y, kMean.z};
    NiMatrix3 kCovariance;
    for (u32 r = 0; r < 3; ++r) {
      for (u32 c = 0; c < 3; ++c) kCovariance.SetEntry(int(r), int(c), fFactor * afC[r][c] - afMean[r] * afMean[c]);
    }
    f32 afValues[3];
    NiMatrix3 kVectors;
    kCovariance.EigenSolveSymmetric(afValues, kVectors);
    for (u32 k = 0; k < 3; ++k) {
      // Row k of the eigenvector matrix becomes axis k.
      kBox.m_akAxis[k] =
          NiPoint3(kVectors.GetEntry(int(k), 0), kVectors.GetEntry(int(k), 1), kVectors.GetEntry(int(k), 2));
    }
    // A negative triple product means a left-handed frame; flipping one axis makes it
    // right-handed. This must precede GrowRanges, which measures along the final axes.
    if (kBox.m_akAxis[0].Dot(kBox.m_akAxis[1].Cross(kBox.m_akAxis[2])) < 0.0f) kBox.m_akAxis[2] = -kBox.m_akAxis[2];
    f32 afMin[3] = {0.0f, 0.0f, 0.0f}, afMax[3] = {0.0f, 0.0f, 0.0f};
    for (u32 i = uiFirst; i <= uiLast; ++i) {
      for (u32 c = 0; c < 3; ++c) GrowRanges(kBox, corner(pusList[i], c) - kMean, afMin, afMax);
    }
    SetFromProjections(kBox, kMean, afMin, afMax);
  }
  m_kWorldBox = m_kModelBox;
}

u32 NiOBBNode::SplitTriangles(const BuildData& kData, u32 uiFirst, u32 uiLast, const u16* pusWork, u16* pusOut) const {
  const u32 uiMid = (uiFirst + uiLast) / 2;
  for (u32 k = 0; k < 3; ++k) {
    // Signed 64-bit, because uiFirst = 0 makes the starting value -1.
    s64 iLeft = s64(uiFirst) - 1;
    s64 iRight = s64(uiLast) + 1;
    for (u32 i = uiFirst; i <= uiLast; ++i) {
      const u16 t = pusWork[i];
      const f32 d = m_kModelBox.m_akAxis[k].Dot(kData.m_pkCentroid[t] - m_kModelBox.m_kCenter);
      // Left triangles fill the output from the front, right ones from the back in reverse order.
      // For positions 4 to 7 with sides left, right, left, right, they land at 4, 7, 5 and 6, and
      // 5 is returned. Centroids exactly on the plane are shared out by position, so coinciding
      // ones still divide.
      if (d > 0.0f || (d == 0.0f && i <= uiMid)) {
        pusOut[++iLeft] = t;
      } else {
        pusOut[--iRight] = t;
      }
    }
    // Accept the axis only if both parts are non-empty. Otherwise the next axis rewrites the whole
    // output range from the untouched input.
    if (iLeft >= s64(uiFirst) && iRight <= s64(uiLast)) return u32(iLeft);
  }
  // No axis divides the centroids: cut at the middle position.
  for (u32 i = uiFirst; i <= uiLast; ++i) pusOut[i] = pusWork[i];
  return uiMid;
}

NiOBBNode* NiOBBNode::MakeChild(const BuildData& kData, u32 uiFirst, u32 uiLast, u32 uiSingle, u16* pusWork,
                                u16* pusOut) {
  // A single triangle must become a leaf here, since Build would try to split it again when the
  // threshold is 0.
  if (uiLast == uiFirst) return MAVO_NEW NiOBBLeaf(m_pkRoot, kData, pusWork[uiSingle]);
  NiOBBNode* pkChild = MAVO_NEW NiOBBNode(m_pkRoot);
  pkChild->Build(kData, uiFirst, uiLast, pusWork, pusOut);
  return pkChild;
}

void NiOBBNode::Build(const BuildData& kData, u32 uiFirst, u32 uiLast, u16* pusWork, u16* pusOut) {
  FitBox(kData, uiFirst, uiLast, pusWork);
  // The difference is the triangle count minus one, so a threshold of 4 leaves ranges of up to 4
  // triangles unsplit, while 0 or 1 splits down to single triangles.
  if (kData.m_uiSplitThreshold > uiLast - uiFirst) return;
  const u32 uiLeft = SplitTriangles(kData, uiFirst, uiLast, pusWork, pusOut);
  // The children work on the split list and split into this one's.
  m_apkChild[0] = MakeChild(kData, uiFirst, uiLeft, uiFirst, pusOut, pusWork);
  m_apkChild[1] = MakeChild(kData, uiLeft + 1, uiLast, uiLast, pusOut, pusWork);
}
