/*
 * Moves a scene object along a path of position keys and can turn it to follow the curve. Update
 * reads a path fraction from the percentage keys, FindSegment turns it into a segment (named by
 * its first key) and a parameter u within it, and ComputePosition and ComputeRotation evaluate the
 * curve there. In constant-speed mode the fraction is a share of the arc length, looked up in a
 * table of cumulative lengths that ComputePathLength builds and this object owns. Otherwise the
 * fraction is compared directly with the key times.
 */
#include "NiAnimation/NiPathController.h"

#include <cmath>
#include <cstring>

#include "NiMain/NiAVObject.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiPathController, NiTimeController);

namespace {
using K = NiAnimationKey;
constexpr f32 kEpsilon = 1e-6f;
constexpr u32 kMaxNewtonSteps = 32;
constexpr f32 kNewtonTolerance = 0.0001f;

// Five-point Gauss-Legendre rule on [0, 1].
constexpr f32 kGaussNodes[5] = {0.04691007733345032f, 0.23076534271240234f, 0.5f, 0.7692346572875977f,
                                0.9530898928642273f};
// The weights add up to 1, so a constant speed comes out of the sum unchanged.
constexpr f32 kGaussWeights[5] = {0.1184634417295456f, 0.23931433260440826f, 0.2844444513320923f, 0.23931433260440826f,
                                  0.1184634417295456f};

// (0, 3, 4) becomes (0, 0.6, 0.8). A vector too short to have a usable direction gives zero
// instead of a division by almost nothing.
NiPoint3 Normalised(const NiPoint3& kPoint) {
  const f32 fLength = kPoint.Length();
  return fLength > kEpsilon ? NiPoint3(kPoint.x / fLength, kPoint.y / fLength, kPoint.z / fLength) : NiPoint3::kZero;
}
}  // namespace

NiPathController::NiPathController(NiPosData* pkPathData, NiFloatData* pkPctData)
    : m_spPathData(pkPathData), m_spPctData(pkPctData) {
  // The length table does not exist yet, so the length starts out stale. The path counts as open
  // until the flag is cleared, which keeps ComputeRotation from blending the last segment with the
  // first.
  SetFlags(u16(GetFlags() | kLengthStaleMask | kOpenPathMask));
}

NiPathController::~NiPathController() { MAVODeleteArray(m_pfLengths); }

NiObject* NiPathController::Create() { return MAVO_NEW NiPathController; }

// Update relies on this check for its static_cast of the target.
bool NiPathController::TargetIsValid() const { return IsKindOf(GetTarget(), NiAVObject::ms_kRTTI); }

// Fills uiKey and fU on every way out; with fewer than two keys both stay 0. In the ordinary mode,
// key times 0, 0.25 and 1 and a fraction of 0.4 give segment 1 and u = 0.15 / 0.75 = 0.2.
void NiPathController::FindSegment(f32 fPct, u32& uiKey, f32& fU) {
  uiKey = 0;
  fU = 0.0f;
  const u32 uiNumKeys = GetNumPathKeys();
  if (uiNumKeys < 2) return;
  if (GetOption(kConstantSpeedMask)) {
    FindSegmentConstantSpeed(fPct, uiKey, fU);
    m_uiLastPathIdx = uiKey;
    return;
  }
  u32 uiCount = 0;
  K::KeyType eType = K::KEY_BASE;
  NiAnimationKey* pkKeys = m_spPathData->GetAnim(uiCount, eType);
  auto Time = [pkKeys](u32 i) { return K::GetKeyAt(pkKeys, i)->m_fTime; };
  const u32 uiSegments = uiNumKeys - 1;
  if (fPct <= Time(0)) return;
  // No segment starts at the last key, so the end of the path is the last segment at u = 1.
  if (fPct >= Time(uiSegments)) {
    uiKey = uiSegments - 1;
    fU = 1.0f;
    return;
  }
  // Walk on from the cached segment, wrapping once; every segment is looked
  // at no more than once, so keys out of order cannot keep the search going.
  u32 uiSeg = m_uiLastPathIdx < uiSegments ? m_uiLastPathIdx : 0;
  for (u32 uiVisited = 0; uiVisited < uiSegments; ++uiVisited) {
    const f32 fT0 = Time(uiSeg);
    const f32 fT1 = Time(uiSeg + 1);
    if (fPct == fT0 || (fT0 < fPct && fPct < fT1)) {
      m_uiLastPathIdx = uiSeg;
      uiKey = uiSeg;
      fU = (fPct - fT0) / (fT1 - fT0);
      return;
    }
    uiSeg = uiSeg + 1 < uiSegments ? uiSeg + 1 : 0;
  }
}

// Turns the fraction into a distance along the path, finds the segment holding it, then solves for
// the u at which the arc length from the segment's start equals the rest. With segment lengths 2
// and 6 the table is 0, 2, 8. A fraction of 0.5 is distance 4, which lies 2 into segment 1, and
// the search starts at u = 2 / 6.
void NiPathController::FindSegmentConstantSpeed(f32 fPct, u32& uiKey, f32& fU) {
  uiKey = 0;
  fU = 0.0f;
  const u32 uiNumKeys = GetNumPathKeys();
  // A percentage that is not a number lands here too: the path's start.
  if (uiNumKeys < 2 || !(fPct > 0.0f)) return;
  if (fPct >= 1.0f) {
    uiKey = uiNumKeys - 2;
    fU = 1.0f;
    return;
  }
  if (m_pfLengths == nullptr) {
    // A negative total marks the length as unknown, and it stays that way if the table cannot be
    // allocated.
    m_fTotalLength = -1.0f;
    ComputePathLength();
  }
  // Without a table the answer is the path's start, already set above.
  if (m_pfLengths == nullptr) return;
  const f32 fDistance = fPct * m_fTotalLength;
  // A distance just past the table's end (rounding) takes the last segment.
  u32 j = 0;
  while (j + 2 < uiNumKeys && !(fDistance <= m_pfLengths[j + 1])) ++j;
  const f32 fInSegment = fDistance - m_pfLengths[j];
  const f32 fSegmentLength = m_pfLengths[j + 1] - m_pfLengths[j];
  uiKey = j;
  // A segment without length has nowhere to go.
  if (fSegmentLength == 0.0f) return;
  // The share of the segment's length is exact only where the speed is constant, so it serves as
  // the first guess.
  f32 u = fInSegment / fSegmentLength;
  // Newton's method: the derivative of the arc length by u is the speed, so each step moves u by
  // error / speed. A speed of 0 would divide by zero and ends the search with the u reached so
  // far. The step limit ends it where the steps do not settle.
  for (u32 uiStep = 0; uiStep < kMaxNewtonSteps; ++uiStep) {
    const f32 fError = SegmentLength(j, u) - fInSegment;
    if (std::fabs(fError) <= kNewtonTolerance) break;
    const f32 fSpeed = SegmentSpeed(j, u);
    if (fSpeed == 0.0f) break;
    u = u - fError / fSpeed;
  }
  fU = u;
}

// Builds the table in which entry i is the distance from key 0 to key i, so the last entry is the
// total. An existing table with a known total is returned as it is, without looking at the keys
// again.
f32 NiPathController::ComputePathLength() {
  if (m_fTotalLength >= 0.0f && m_pfLengths != nullptr) return m_fTotalLength;
  const u32 uiNumKeys = GetNumPathKeys();
  MAVODeleteArray(m_pfLengths);
  m_pfLengths = nullptr;
  if (uiNumKeys == 0) {
    m_fTotalLength = 0.0f;
    return m_fTotalLength;
  }
  m_pfLengths = MAVO_NEW_ARRAY(f32, uiNumKeys);
  // The total is left untouched when the allocation fails, so callers must test m_pfLengths and
  // not only the result.
  if (m_pfLengths == nullptr) return m_fTotalLength;
  m_pfLengths[0] = 0.0f;
  for (u32 j = 0; j + 1 < uiNumKeys; ++j) m_pfLengths[j + 1] = m_pfLengths[j] + SegmentLength(j, 1.0f);
  m_fTotalLength = m_pfLengths[uiNumKeys - 1];
  return m_fTotalLength;
}

void NiPathController::RefreshPathLength() {
  if (!GetOption(kLengthStaleMask)) return;
  m_fTotalLength = ComputePathLength();
  SetOption(kLengthStaleMask, false);
}

// The length of the curve's first derivative by u, so it is distance per unit of u and not per
// second. Without path data uiCount stays 0, and the range check below then answers 0 for that
// case too.
f32 NiPathController::SegmentSpeed(u32 uiKey, f32 fU) const {
  u32 uiCount = 0;
  K::KeyType eType = K::KEY_BASE;
  NiAnimationKey* pkKeys = m_spPathData != nullptr ? m_spPathData->GetAnim(uiCount, eType) : nullptr;
  if (uiKey + 1 >= uiCount || u32(eType) > K::KEY_EULER) return 0.0f;
  const K::InterpFunction pfnDerivative = K::FunctionTables.FirstDerivative[K::TableRow(K::CONTENT_POSITION, eType)];
  if (pfnDerivative == nullptr) return 0.0f;
  NiPoint3 kD1 = NiPoint3::kZero;
  pfnDerivative(K::GetKeyAt(pkKeys, uiKey), K::GetKeyAt(pkKeys, uiKey + 1), &kD1, fU);
  return f32(std::sqrt(double(kD1.SqrLength())));
}

// Integrates the speed from 0 to fU. The nodes lie on [0, 1], so they are scaled by fU and the sum
// is multiplied by fU again: a constant speed of 8 and u = 0.25 give 0.25 x 8 = 2.
f32 NiPathController::SegmentLength(u32 uiKey, f32 fU) const {
  f32 fSum = 0.0f;
  for (u32 m = 0; m < 5; ++m) fSum += kGaussWeights[m] * SegmentSpeed(uiKey, fU * kGaussNodes[m]);
  return fU * fSum;
}

NiPoint3 NiPathController::ComputePosition(u32 uiKey, f32 fU) const {
  u32 uiCount = 0;
  K::KeyType eType = K::KEY_BASE;
  NiAnimationKey* pkKeys = m_spPathData != nullptr ? m_spPathData->GetAnim(uiCount, eType) : nullptr;
  if (uiCount == 0) return NiPoint3::kZero;
  // This also serves a path with a single key, where FindSegment answers key 0 and there is no
  // second key to interpolate towards.
  if (uiKey + 1 >= uiCount) return static_cast<const NiPosContentKey*>(K::GetKeyAt(pkKeys, uiCount - 1))->m_kPos;
  NiPoint3 kPos = NiPoint3::kZero;
  if (u32(eType) <= K::KEY_EULER) {
    const K::InterpFunction pfnInterpolate = K::FunctionTables.Interpolate[K::TableRow(K::CONTENT_POSITION, eType)];
    if (pfnInterpolate != nullptr)
      pfnInterpolate(K::GetKeyAt(pkKeys, uiKey), K::GetKeyAt(pkKeys, uiKey + 1), &kPos, fU);
  }
  return kPos;
}

bool NiPathController::Frame(u32 uiKey, f32 fU, NiPoint3& kT, NiPoint3& kN, NiPoint3& kB, f32& fCurvature) const {
  u32 uiCount = 0;
  K::KeyType eType = K::KEY_BASE;
  NiAnimationKey* pkKeys = m_spPathData != nullptr ? m_spPathData->GetAnim(uiCount, eType) : nullptr;
  // Callers that ignore the result still get defined values: zero vectors when there is no
  // segment.
  kT = kN = kB = NiPoint3::kZero;
  fCurvature = 0.0f;
  if (uiKey + 1 >= uiCount) return false;
  NiPosContentKey::ValueAndDerivatives(K::GetKeyAt(pkKeys, uiKey), K::GetKeyAt(pkKeys, uiKey + 1), eType, kT, kN, kB,
                                       fCurvature, fU);
  return kT.SqrLength() > 0.0f;
}

// Builds a matrix from the curve's direction, then applies flip, axis choice and bank in that
// order. False means that there is no direction at this point, and Update then leaves the target's
// rotation alone.
bool NiPathController::ComputeRotation(u32 uiKey, f32 fU, NiMatrix3& kRotate) const {
  const u32 uiNumKeys = GetNumPathKeys();
  if (uiNumKeys < 2) {
    kRotate = NiMatrix3::kIdentity;
    return true;
  }
  NiPoint3 kT, kN, kB;
  f32 fCurvature = 0.0f;
  if (!Frame(uiKey, fU, kT, kN, kB, fCurvature)) return false;
  NiMatrix3 kM;
  if (GetOption(kCurveFrameMask)) {
    const f32 s = m_fSmoothing;
    const bool bClosed = !GetOption(kOpenPathMask);
    // Smoothing evens out the jump of the normal where two segments meet, within s of either end.
    // Zero is left out because the weights divide by 2s.
    if (s != 0.0f) {
      NiPoint3 kTa, kNa, kBa, kTb, kNb, kBb;
      f32 fKa = 0.0f;
      f32 fKb = 0.0f;
      const u32 j = uiKey;
      const u32 k = uiKey + 1;
      if (fU >= 1.0f - s) {
        // End zone: blend with the segment that starts at key k.
        const u32 m = bClosed && k == uiNumKeys - 1 ? 0 : k;
        // On an open path nothing follows the last key, so the frame stays unblended. On a closed
        // one m has wrapped to segment 0.
        if (m < uiNumKeys - 1) {
          // With s = 0.1, w falls from 1 at u = 0.9 to 0.5 at u = 1. The start zone of the next
          // segment takes over with the same two normals at half weight each, so the normal is
          // continuous across the key.
          const f32 w = ((1.0f - fU) + s) / (2.0f * s);
          Frame(j, 1.0f - s, kTa, kNa, kBa, fKa);
          Frame(m, s, kTb, kNb, kBb, fKb);
          kN = Normalised(kNa * w + kNb * (1.0f - w));
          fCurvature = w * fKa + (1.0f - w) * fKb;
          // The binormal is rebuilt from the tangent at fU itself, since only the normal is
          // blended.
          kB = kT.Cross(kN);
        }
      } else if (fU <= s) {
        // Start zone: blend with the segment that ends at key j.
        const u32 m = bClosed && j == 0 ? uiNumKeys - 1 : j;
        // On a closed path of 5 keys, segment 0 gets m = 4 and blends with segment 3, the last
        // one. On an open path m stays 0, and m - 1 would wrap.
        if (m != 0) {
          const f32 w = (s - fU) / (2.0f * s);
          Frame(j, s, kTa, kNa, kBa, fKa);
          Frame(m - 1, 1.0f - s, kTb, kNb, kBb, fKb);
          kN = Normalised(kNa * (1.0f - w) + kNb * w);
          fCurvature = (1.0f - w) * fKa + w * fKb;
          kB = kT.Cross(kN);
        }
      }
    }
    // Negating two columns keeps the matrix a rotation; negating just one would mirror the object.
    kM.SetColumns(kT, -kN, -kB);
  } else {
    // Upright frame: the second axis stays horizontal.
    const NiPoint3 kV = Normalised(NiPoint3(0.0f, 0.0f, 1.0f).Cross(kT));
    // For a tangent of (1, 0, 0) the second axis is (0, 1, 0) and the third (0, 0, 1), which is
    // the identity.
    kM.SetColumns(kT, kV, kT.Cross(kV));
  }
  // Reversing two columns is a half turn about the third axis, so the object faces backwards
  // without being mirrored.
  if (GetOption(kFlipMask)) {
    kM.SetColumn(0, -kM.GetColumn(0));
    kM.SetColumn(1, -kM.GetColumn(1));
  }
  // Moves the direction of travel from column 0 to column 1 or 2; other values leave it in column
  // 0. The column taking its place is negated to keep the handedness, and kC0 saves the old column
  // before it is overwritten.
  if (m_sFollowAxis == 1) {
    const NiPoint3 kC0 = kM.GetColumn(0);
    kM.SetColumn(0, -kM.GetColumn(1));
    kM.SetColumn(1, kC0);
  } else if (m_sFollowAxis == 2) {
    const NiPoint3 kC0 = kM.GetColumn(0);
    kM.SetColumn(0, -kM.GetColumn(2));
    kM.SetColumn(2, kC0);
  }
  if (GetOption(kBankMask)) {
    // No curvature limit is given anywhere: the full angle always applies.
    NiMatrix3 kBank;
    // The bank turns about kT, the tangent before flip and axis choice. It is multiplied from the
    // left because kT is given in the space the finished matrix maps into.
    kBank.MakeRotation(f32(m_iBankDir) * m_fMaxBankAngle, kT.x, kT.y, kT.z);
    kM = kBank * kM;
  }
  kRotate = kM;
  return true;
}

void NiPathController::Update(f32 fTime) {
  // Without percentage keys or path keys there is no position to compute, and the target keeps its
  // place.
  if (m_spPctData == nullptr || m_spPctData->GetNumKeys() == 0 || GetNumPathKeys() == 0) return;
  if (!PassesUpdateGate(fTime) || !TargetIsValid()) return;
  NiAVObject* pkTarget = static_cast<NiAVObject*>(GetTarget());
  u32 uiCount = 0;
  K::KeyType eType = K::KEY_BASE;
  NiAnimationKey* pkPct = m_spPctData->GetAnim(uiCount, eType);
  // m_uiLastPctIdx carries the key position from one update to the next, as m_uiLastPathIdx does
  // for the path.
  const f32 fPct = NiFloatContentKey::InterpolateAtTime(pkPct, eType, uiCount, m_uiLastPctIdx, GetScaledTime());
  u32 uiKey = 0;
  f32 fU = 0.0f;
  FindSegment(fPct, uiKey, fU);
  if (GetOption(kFollowMask)) {
    NiMatrix3 kRotate;
    if (ComputeRotation(uiKey, fU, kRotate)) pkTarget->SetRotate(kRotate);
  }
  pkTarget->SetTranslate(ComputePosition(uiKey, fU));
}

NiObject* NiPathController::NewClone() {
  NiPathController* pkClone = MAVO_NEW NiPathController;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  // The clone gets key data of its own, so later changes to one path do not reach the other.
  pkClone->m_spPathData = m_spPathData ? NiKindCast<NiPosData>(m_spPathData->NewClone()) : nullptr;
  pkClone->m_spPctData = m_spPctData ? NiKindCast<NiFloatData>(m_spPctData->NewClone()) : nullptr;
  pkClone->m_iBankDir = m_iBankDir;
  pkClone->m_fMaxBankAngle = m_fMaxBankAngle;
  pkClone->m_fSmoothing = m_fSmoothing;
  pkClone->m_sFollowAxis = m_sFollowAxis;
  const u32 uiNumKeys = GetNumPathKeys();
  if (m_pfLengths != nullptr && uiNumKeys != 0) {
    pkClone->m_pfLengths = MAVO_NEW_ARRAY(f32, uiNumKeys);
    if (pkClone->m_pfLengths != nullptr) std::memcpy(pkClone->m_pfLengths, m_pfLengths, uiNumKeys * sizeof(f32));
  }
  // The total is taken over only together with its table. Otherwise -1 makes ComputePathLength
  // work it out again.
  pkClone->m_fTotalLength = pkClone->m_pfLengths != nullptr ? m_fTotalLength : -1.0f;
  if (GetOption(kConstantSpeedMask) && pkClone->m_pfLengths != nullptr) pkClone->SetOption(kLengthStaleMask, false);
  return pkClone;
}

void NiPathController::ReadFromStream(NiStream& kStream) {
  NiTimeController::ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_iBankDir);
  NiBinaryLoad(kStream, m_fMaxBankAngle);
  NiBinaryLoad(kStream, m_fSmoothing);
  NiBinaryLoad(kStream, m_sFollowAxis);
  // The first link is the path data, the second the percentage data; ResolveLinks and
  // WriteToStream depend on this order.
  kStream.ReadLinkID();
  kStream.ReadLinkID();
}

void NiPathController::ResolveLinks(NiStream& kStream) {
  NiTimeController::ResolveLinks(kStream);
  m_spPathData = NiKindCast<NiPosData>(kStream.GetNextLinkedObject());
  m_spPctData = NiKindCast<NiFloatData>(kStream.GetNextLinkedObject());
  // The record holds no lengths, so they have to come from the keys just linked. Only
  // constant-speed mode needs them at once.
  SetOption(kLengthStaleMask, true);
  if (GetOption(kConstantSpeedMask)) RefreshPathLength();
}

bool NiPathController::RegisterForSave(NiStream& kStream) {
  if (!NiTimeController::RegisterForSave(kStream)) return false;
  if (m_spPathData) m_spPathData->RegisterForSave(kStream);
  if (m_spPctData) m_spPctData->RegisterForSave(kStream);
  return true;
}

void NiPathController::WriteToStream(NiStream& kStream) {
  NiTimeController::WriteToStream(kStream);
  NiBinarySave(kStream, m_iBankDir);
  NiBinarySave(kStream, m_fMaxBankAngle);
  NiBinarySave(kStream, m_fSmoothing);
  NiBinarySave(kStream, m_sFollowAxis);
  kStream.WriteLinkID(m_spPathData);
  kStream.WriteLinkID(m_spPctData);
}

bool NiPathController::Equals(const NiObject* pkObject) const {
  if (!NiTimeController::Equals(pkObject)) return false;
  const NiPathController* pkOther = static_cast<const NiPathController*>(pkObject);
  auto DataEqual = [](const NiObject* pkA, const NiObject* pkB) {
    return pkA == nullptr || pkB == nullptr ? pkA == pkB : pkA->Equals(pkB);
  };
  if (!DataEqual(m_spPathData, pkOther->m_spPathData) || !DataEqual(m_spPctData, pkOther->m_spPctData)) return false;
  // A built table differs from a missing one, so two controllers with the same keys can be unequal
  // if only one has worked out its lengths.
  if ((m_pfLengths == nullptr) != (pkOther->m_pfLengths == nullptr)) return false;
  // Reads the same number of floats from both tables, which relies on the path data having
  // compared equal above.
  if (m_pfLengths != nullptr && std::memcmp(m_pfLengths, pkOther->m_pfLengths, GetNumPathKeys() * sizeof(f32)) != 0) {
    return false;
  }
  return m_fTotalLength == pkOther->m_fTotalLength &&
         (GetFlags() & kOptionMask) == (pkOther->GetFlags() & kOptionMask) && m_iBankDir == pkOther->m_iBankDir &&
         m_fMaxBankAngle == pkOther->m_fMaxBankAngle && m_fSmoothing == pkOther->m_fSmoothing &&
         m_sFollowAxis == pkOther->m_sFollowAxis;
}

void NiPathController::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiTimeController::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiPathController"));
}
