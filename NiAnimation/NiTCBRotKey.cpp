/*
 * Streams, inserts, compares and interpolates rotation keys through spherical quadrangle
 * interpolation. PrepareDerived gives each key two control quaternions, worked out from the
 * logarithms of the rotations to its neighbours and from its tension, continuity and bias.
 * Interpolate then combines the outgoing control of one key with the incoming control of the next,
 * so the keys must be prepared after loading or changing them.
 */
#include "NiAnimation/NiTCBRotKey.h"

#include "NiAnimation/NiKeyArray.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

namespace {
constexpr u32 kTCBRotKeyRow = NiAnimationKey::TableRow(NiAnimationKey::CONTENT_ROTATION, NiAnimationKey::KEY_TCB);

// Compares the components exactly, so q and -q count as different although they stand for the same
// rotation.
bool QuatEquals(const NiQuaternion& kA, const NiQuaternion& kB) {
  return kA.w == kB.w && kA.x == kB.x && kA.y == kB.y && kA.z == kB.z;
}
}  // namespace

void NiTCBRotKey::LoadKey(NiStream& kStream, NiTCBRotKey& kKey) {
  LoadTime(kStream, &kKey);
  kKey.m_kQuat.ReadFromStream(kStream);
  NiBinaryLoad(kStream, kKey.m_fTension);
  NiBinaryLoad(kStream, kKey.m_fContinuity);
  NiBinaryLoad(kStream, kKey.m_fBias);
}

void NiTCBRotKey::SaveKey(NiStream& kStream, const NiTCBRotKey& kKey) {
  SaveTime(kStream, &kKey);
  kKey.m_kQuat.WriteToStream(kStream);
  NiBinarySave(kStream, kKey.m_fTension);
  NiBinarySave(kStream, kKey.m_fContinuity);
  NiBinarySave(kStream, kKey.m_fBias);
}

NiImplementKeyArrayFunctions(NiTCBRotKey)

    bool NiTCBRotKey::InsertKeyAtTime(NiAnimationKey*& pkKeys, u32& uiCount, float fTime) {
  u32 uiPosition = 0;
  NiAnimationKey* pkNewKeys = BeginInsert(pkKeys, uiCount, fTime, kTCBRotKeyRow, uiPosition);
  if (pkNewKeys == nullptr) return false;
  // The rotation is sampled from the old array before EndInsert. Only the quaternion is set here;
  // tension, continuity and bias are not assigned.
  NiRotContentKey::ValueAtTime(static_cast<NiTCBRotKey*>(GetKeyAt(pkNewKeys, uiPosition))->m_kQuat, pkKeys, KEY_TCB,
                               uiCount, fTime);
  EndInsert(pkKeys, uiCount, pkNewKeys, kTCBRotKeyRow);
  return true;
}

void NiTCBRotKey::Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime) {
  const auto* pkA = static_cast<const NiTCBRotKey*>(pkKey0);
  const auto* pkB = static_cast<const NiTCBRotKey*>(pkKey1);
  *static_cast<NiQuaternion*>(pvResult) = NiQuaternion::Squad(fTime, pkA->m_kQuat, pkA->m_kA, pkB->m_kB, pkB->m_kQuat);
}

bool NiTCBRotKey::Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB) {
  const auto* pkA = static_cast<const NiTCBRotKey*>(pkKeyA);
  const auto* pkB = static_cast<const NiTCBRotKey*>(pkKeyB);
  return NiRotContentKey::Equals(pkA, pkB) && pkA->m_fTension == pkB->m_fTension &&
         pkA->m_fContinuity == pkB->m_fContinuity && pkA->m_fBias == pkB->m_fBias && QuatEquals(pkA->m_kA, pkB->m_kA) &&
         QuatEquals(pkA->m_kB, pkB->m_kB);
}

void NiTCBRotKey::PrepareDerived(NiAnimationKey* pkKeys, u32 uiCount) {
  // With a single key there is no segment to shape, so its control quaternions keep the values
  // they had.
  if (uiCount < 2) return;
  // Signs have to be aligned before the logarithms are taken: q and -q are the same rotation, but
  // a flipped neighbour would make Log describe the long way round.
  NiRotContentKey::PrepareDerived(pkKeys, uiCount);
  auto* pkTyped = static_cast<NiTCBRotKey*>(pkKeys);
  // The loop writes only m_kA and m_kB and reads only quaternions, times and parameters, so
  // working in place does not disturb the neighbours still to come.
  for (u32 i = 0; i < uiCount; ++i) {
    NiTCBRotKey& kKey = pkTyped[i];
    // The end keys are their own missing neighbour.
    const NiTCBRotKey& kPrev = pkTyped[i == 0 ? 0 : i - 1];
    const NiTCBRotKey& kNext = pkTyped[i + 1 == uiCount ? i : i + 1];
    const NiQuaternion& kQ = kKey.m_kQuat;
    const NiQuaternion kL1 = (kPrev.m_kQuat.Conjugate() * kQ).Log();
    const NiQuaternion kL2 = (kQ.Conjugate() * kNext.m_kQuat).Log();

    // The outgoing control point is weighted by the previous span and the
    // incoming one by the next span. Neighbours that share one time weigh
    // as equal spans.
    const float fSpan = kNext.m_fTime - kPrev.m_fTime;
    // Keys at times 0, 2 and 10 give ratios of 0.2 and 0.8 for the middle one. The first key is
    // its own predecessor, so its ratios are 0 and 1 if the next key is later.
    const float fPrevRatio = fSpan != 0.0f ? (kKey.m_fTime - kPrev.m_fTime) / fSpan : 0.5f;
    const float fNextRatio = fSpan != 0.0f ? (kNext.m_fTime - kKey.m_fTime) / fSpan : 0.5f;

    // A tension of 1 makes fT 0, which removes both kOut and kIn.
    const float fT = 1.0f - kKey.m_fTension;
    const float fC = kKey.m_fContinuity;
    const float fB = kKey.m_fBias;
    const NiQuaternion kOut =
        (kL1.Scaled((1.0f + fC) * (1.0f + fB)) + kL2.Scaled((1.0f - fC) * (1.0f - fB))).Scaled(fPrevRatio * fT);
    const NiQuaternion kIn =
        (kL1.Scaled((1.0f - fC) * (1.0f + fB)) + kL2.Scaled((1.0f + fC) * (1.0f - fB))).Scaled(fNextRatio * fT);
    // With all parameters 0 and equal spans, kOut and kIn are both (kL1 + kL2) / 2, so both
    // controls become kQ times the exponential of (kL1 - kL2) / 4, and the curve passes the key
    // smoothly.
    kKey.m_kA = kQ * (kOut - kL2).Scaled(0.5f).Exp();
    kKey.m_kB = kQ * (kL1 - kIn).Scaled(0.5f).Exp();
  }
}

bool NiTCBRotKey::RegisterFunctions() {
  static bool s_bRegistered = false;
  return NiKeyArray::RegisterRow(s_bRegistered, CONTENT_ROTATION, KEY_TCB,
                                 {DeleteArray, LoadArray, SaveArray, CopyKey, CreateArray, InsertKeyAtTime, Interpolate,
                                  nullptr, Equals, PrepareDerived, nullptr, nullptr});
}
