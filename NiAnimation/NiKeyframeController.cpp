/*
 * Evaluates up to three key tracks at a scaled time and writes rotation, translation and scale
 * into the target scene object. The keys live in a reference-counted data object that several
 * controllers can share, while the cached key indices belong to each controller. Loading takes two
 * steps: the read notes a link id, and ResolveLinks turns it into the data object and, for older
 * files, adds keys at the range ends. Editing goes through the track setters, which replace keys
 * in the data and can recompute the key range.
 */
#include "NiAnimation/NiKeyframeController.h"

#include <cfloat>
#include <cmath>

#include "NiAnimation/NiEulerRotKey.h"
#include "NiMain/NiAVObject.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiKeyframeController, NiTimeController);

namespace {
using K = NiAnimationKey;
// Files up to this version did not store keys at the ends of the key range.
constexpr u32 kRangeEndsVersion = 0x0401000C;  // 4.1.0.12
}  // namespace

NiKeyframeController::NiKeyframeController(NiKeyframeData* pkData) : m_spKeyframeData(pkData) {
  // Update calls ScaleTime itself, once it knows that there is data and a valid target.
  SetComputesScaledTime(false);
}

NiKeyframeController::~NiKeyframeController() = default;

NiObject* NiKeyframeController::Create() { return MAVO_NEW NiKeyframeController; }

// Answers null only when the allocation fails, which is why the setters test the result.
NiKeyframeData* NiKeyframeController::MakeData() {
  if (m_spKeyframeData == nullptr) m_spKeyframeData = MAVO_NEW NiKeyframeData;
  return m_spKeyframeData;
}

// The keys go into the data object, so a clone that shares it plays the new keys too. With
// bRecompute false the key range stays as it was, which lets a caller replace several tracks and
// call UpdateKeyTimeRange once at the end.
void NiKeyframeController::SetRotationKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType,
                                           bool bRecompute) {
  if (NiKeyframeData* pkData = MakeData()) pkData->ReplaceRotationKeys(pkKeys, uiNumKeys, eType);
  // The cached index refers to the old array and could lie past the end of a shorter new one.
  m_uiLastRotIdx = 0;
  if (bRecompute) UpdateKeyTimeRange();
}

void NiKeyframeController::SetPositionKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType,
                                           bool bRecompute) {
  if (NiKeyframeData* pkData = MakeData()) pkData->ReplacePositionKeys(pkKeys, uiNumKeys, eType);
  m_uiLastPosIdx = 0;
  if (bRecompute) UpdateKeyTimeRange();
}

void NiKeyframeController::SetScaleKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType,
                                        bool bRecompute) {
  if (NiKeyframeData* pkData = MakeData()) pkData->ReplaceScaleKeys(pkKeys, uiNumKeys, eType);
  m_uiLastScaleIdx = 0;
  if (bRecompute) UpdateKeyTimeRange();
}

// Widens one interval over all the tracks. With rotation keys from 0.5 to 2 and position keys from
// 0 to 1.5 the range becomes 0 to 2.
void NiKeyframeController::UpdateKeyTimeRange() {
  f32 fLo = FLT_MAX;
  f32 fHi = -FLT_MAX;
  // Looks at the first and last key only, so it relies on the keys being in time order. The count
  // is tested first because an empty track has a null array.
  auto TakePart = [&](const NiAnimationKey* pkKeys, u32 uiNumKeys) {
    if (uiNumKeys == 0) return;
    if (pkKeys->m_fTime < fLo) fLo = pkKeys->m_fTime;
    const f32 fLast = K::GetKeyAt(pkKeys, uiNumKeys - 1)->m_fTime;
    if (fLast > fHi) fHi = fLast;
  };
  if (m_spKeyframeData != nullptr) {
    u32 uiNumKeys = 0;
    K::KeyType eType = K::KEY_BASE;
    NiAnimationKey* pkKeys = m_spKeyframeData->GetRotAnim(uiNumKeys, eType);
    // The times of an Euler rotation sit in three separate angle tracks, each with its own count,
    // so they are taken from there and not from the Euler key itself.
    if (uiNumKeys != 0 && eType == K::KEY_EULER) {
      const NiEulerRotKey* pkEuler = static_cast<const NiEulerRotKey*>(pkKeys);
      for (u32 a = 0; a < 3; ++a) TakePart(pkEuler->m_apkKeys[a], pkEuler->m_auiNumKeys[a]);
    } else {
      TakePart(pkKeys, uiNumKeys);
    }
    pkKeys = m_spKeyframeData->GetPosAnim(uiNumKeys, eType);
    TakePart(pkKeys, uiNumKeys);
    pkKeys = m_spKeyframeData->GetScaleAnim(uiNumKeys, eType);
    TakePart(pkKeys, uiNumKeys);
  }
  // Without keys the begin is still FLT_MAX and the end -FLT_MAX; a begin above the end is what
  // marks the range as empty.
  SetKeyRange(fLo, fHi);
}

NiObject* NiKeyframeController::NewClone() {
  NiKeyframeController* pkClone = MAVO_NEW NiKeyframeController;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  if (m_spKeyframeData != nullptr) {
    pkClone->m_spKeyframeData = m_spKeyframeData;
    // The clone's range is taken from the keys themselves, whatever range this controller was
    // given.
    pkClone->UpdateKeyTimeRange();
  }
  return pkClone;
}

void NiKeyframeController::ReadFromStream(NiStream& kStream) {
  NiTimeController::ReadFromStream(kStream);
  // Only the id is consumed here. ResolveLinks must take exactly one linked object in return, or
  // the links of later objects would shift.
  kStream.ReadLinkID();
}

void NiKeyframeController::ResolveLinks(NiStream& kStream) {
  NiTimeController::ResolveLinks(kStream);
  m_spKeyframeData = NiKindCast<NiKeyframeData>(kStream.GetNextLinkedObject());
  if (kStream.GetVersion() <= kRangeEndsVersion && m_spKeyframeData != nullptr) {
    // Uses the controller's own key range, so this has to wait until the base part is read and the
    // data is linked.
    AddKeysAtTimes(TimeRange{GetBeginKeyTime(), GetEndKeyTime(), 0});
  }
}

bool NiKeyframeController::RegisterForSave(NiStream& kStream) {
  if (!NiTimeController::RegisterForSave(kStream)) return false;
  // WriteToStream stores the data as a link id, so the data has to be registered with the stream
  // beforehand.
  if (m_spKeyframeData) m_spKeyframeData->RegisterForSave(kStream);
  return true;
}

void NiKeyframeController::WriteToStream(NiStream& kStream) {
  NiTimeController::WriteToStream(kStream);
  kStream.WriteLinkID(m_spKeyframeData);
}

bool NiKeyframeController::Equals(const NiObject* pkObject) const {
  if (!NiTimeController::Equals(pkObject)) return false;
  const NiKeyframeData* pkOther = static_cast<const NiKeyframeController*>(pkObject)->m_spKeyframeData;
  // Two controllers with separate data objects are still equal when the keys match, since the data
  // is compared by value and not by pointer.
  if (m_spKeyframeData == nullptr || pkOther == nullptr) return m_spKeyframeData == nullptr && pkOther == nullptr;
  return m_spKeyframeData->Equals(pkOther);
}

void NiKeyframeController::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiTimeController::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiKeyframeController"));
}

bool NiKeyframeController::TargetIsValid() const { return IsKindOf(GetTarget(), NiAVObject::ms_kRTTI); }

void NiKeyframeController::Update(f32 fTime) {
  if (!PassesUpdateGate(fTime) && !(GetActive() && m_uiForceUpdate != 0)) return;
  // Leaving here does not clear the force flag, so a forced update stays pending until there is
  // data and a valid target.
  if (m_spKeyframeData == nullptr || !TargetIsValid()) return;
  const f32 fScaled = ScaleTime(fTime);
  SetScaledTime(fScaled);
  NiAVObject* pkTarget = static_cast<NiAVObject*>(GetTarget());

  u32 uiNumKeys = 0;
  K::KeyType eType = K::KEY_BASE;
  // A track without keys leaves its part of the target's transform untouched. Each track passes
  // its own cached index, because the key times of the three tracks need not agree.
  if (NiAnimationKey* pkKeys = m_spKeyframeData->GetRotAnim(uiNumKeys, eType); uiNumKeys != 0) {
    NiQuaternion q;
    NiRotContentKey::InterpolateAtTime(q, pkKeys, eType, uiNumKeys, m_uiLastRotIdx, fScaled);
    // The quaternion's matrix as it stands, not normalised.
    const NiMatrix3 kRotate(
        1.0f - 2.0f * (q.y * q.y + q.z * q.z), 2.0f * (q.x * q.y - q.w * q.z), 2.0f * (q.x * q.z + q.w * q.y),
        2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z), 2.0f * (q.y * q.z - q.w * q.x),
        2.0f * (q.x * q.z - q.w * q.y), 2.0f * (q.y * q.z + q.w * q.x), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    // For w = z = 0.7071 and x = y = 0 the first row comes out as 0, -1, 0 and the second as 1, 0,
    // 0, a quarter turn about z. The terms assume unit length: w = 0 and z = 2 would give 1 - 2 *
    // 4 = -7 in the first element.
    pkTarget->SetRotate(kRotate);
  }
  if (NiAnimationKey* pkKeys = m_spKeyframeData->GetPosAnim(uiNumKeys, eType); uiNumKeys != 0) {
    NiPoint3 kTranslate;
    NiPosContentKey::InterpolateAtTime(kTranslate, pkKeys, eType, uiNumKeys, m_uiLastPosIdx, fScaled);
    pkTarget->SetTranslate(kTranslate);
  }
  if (NiAnimationKey* pkKeys = m_spKeyframeData->GetScaleAnim(uiNumKeys, eType); uiNumKeys != 0) {
    // The sign is dropped, so an interpolated value of -0.5 sets a scale of 0.5.
    pkTarget->SetScale(
        std::fabs(NiFloatContentKey::InterpolateAtTime(pkKeys, eType, uiNumKeys, m_uiLastScaleIdx, fScaled)));
  }
  m_uiForceUpdate = 0;
}

// Builds a separate controller with its own data object, which the setters create when the first
// track is stored. If no track has keys, the result carries only the timing.
NiTimeController* NiKeyframeController::ExtractTimeRange(const TimeRange& kRange) {
  NiKeyframeController* pkNew = MAVO_NEW NiKeyframeController;
  if (pkNew == nullptr) return nullptr;
  // The timing is copied before the tracks are stored, so the key range computed from the
  // extracted keys is the one that remains.
  CopyTimingForRange(this, pkNew, kRange);
  if (m_spKeyframeData == nullptr) return pkNew;
  u32 uiNumKeys = 0;
  K::KeyType eType = K::KEY_BASE;
  NiAnimationKey* pkNewKeys = nullptr;
  u32 uiNewCount = 0;
  if (NiAnimationKey* pkKeys = m_spKeyframeData->GetRotAnim(uiNumKeys, eType); uiNumKeys != 0) {
    K::ExtractRange(K::CONTENT_ROTATION, eType, pkKeys, uiNumKeys, kRange.m_fBegin, kRange.m_fEnd, pkNewKeys,
                    uiNewCount);
    // Hands the new array over to the new controller's data. The range is recomputed after each
    // track, so the last call covers all the tracks stored by then.
    pkNew->SetRotationKeys(pkNewKeys, uiNewCount, eType, true);
  }
  if (NiAnimationKey* pkKeys = m_spKeyframeData->GetPosAnim(uiNumKeys, eType); uiNumKeys != 0) {
    K::ExtractRange(K::CONTENT_POSITION, eType, pkKeys, uiNumKeys, kRange.m_fBegin, kRange.m_fEnd, pkNewKeys,
                    uiNewCount);
    pkNew->SetPositionKeys(pkNewKeys, uiNewCount, eType, true);
  }
  if (NiAnimationKey* pkKeys = m_spKeyframeData->GetScaleAnim(uiNumKeys, eType); uiNumKeys != 0) {
    K::ExtractRange(K::CONTENT_FLOAT, eType, pkKeys, uiNumKeys, kRange.m_fBegin, kRange.m_fEnd, pkNewKeys, uiNewCount);
    pkNew->SetScaleKeys(pkNewKeys, uiNewCount, eType, true);
  }
  return pkNew;
}

// Changes the keys inside the shared data object, so the added keys appear in each controller that
// uses it.
void NiKeyframeController::AddKeysAtTimes(const TimeRange& kRange) {
  if (m_spKeyframeData == nullptr) return;
  u32 uiNumKeys = 0;
  K::KeyType eType = K::KEY_BASE;
  if (NiAnimationKey* pkKeys = m_spKeyframeData->GetRotAnim(uiNumKeys, eType); uiNumKeys != 0) {
    K::InsertRangeEnds(K::CONTENT_ROTATION, eType, pkKeys, uiNumKeys, kRange.m_fBegin, kRange.m_fEnd);
    // Stores the array and count as InsertRangeEnds left them. The Replace methods would be wrong
    // here: they would free the old array a second time, or free the one being stored.
    m_spKeyframeData->SetRotationKeys(pkKeys, uiNumKeys, eType);
  }
  if (NiAnimationKey* pkKeys = m_spKeyframeData->GetPosAnim(uiNumKeys, eType); uiNumKeys != 0) {
    K::InsertRangeEnds(K::CONTENT_POSITION, eType, pkKeys, uiNumKeys, kRange.m_fBegin, kRange.m_fEnd);
    m_spKeyframeData->SetPositionKeys(pkKeys, uiNumKeys, eType);
  }
  if (NiAnimationKey* pkKeys = m_spKeyframeData->GetScaleAnim(uiNumKeys, eType); uiNumKeys != 0) {
    K::InsertRangeEnds(K::CONTENT_FLOAT, eType, pkKeys, uiNumKeys, kRange.m_fBegin, kRange.m_fEnd);
    m_spKeyframeData->SetScaleKeys(pkKeys, uiNumKeys, eType);
  }
}
