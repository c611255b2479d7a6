/*
 * Blends morph targets by the weight keys each one carries, and decides when that blend is due.
 * Update merely raises a pending flag; MorphVertices later does the summing into an array handed
 * in by its caller, at the scaled time of the last update. The targets, their keys and their
 * cached key indices live in the shared morph data, so clones read the same tracks. Loading reads
 * the link first and fetches the data in ResolveLinks, where older files also get their range-end
 * keys.
 */
#include "NiAnimation/NiMorpherController.h"

#include <cfloat>

#include "NiMain/NiAVObject.h"
#include "NiMain/NiStream.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiMorpherController, NiTimeController);

namespace {
using K = NiAnimationKey;
// Files from this version on carry the always-update byte.
constexpr u32 kAlwaysUpdateVersion = 0x04000002;  // 4.0.0.2
// Files up to this version did not store keys at the ends of the key range.
constexpr u32 kMorpherControllerRangeEndsVersion = 0x0401000C;  // 4.1.0.12
}  // namespace

NiMorpherController::NiMorpherController(NiMorphData* pkData) : m_spMorphData(pkData) {
  if (pkData != nullptr) UpdateKeyTimeRange();
}

NiMorpherController::~NiMorpherController() = default;

// Starts from an inverted range so that the first keyed target replaces both ends. Tracks running
// 0 to 2 and 1 to 5 give 0 to 5. Just the first and last key of a track are looked at, which
// relies on keys being in time order.
void NiMorpherController::UpdateKeyTimeRange() {
  f32 fLo = FLT_MAX;
  f32 fHi = -FLT_MAX;
  for (u32 i = 0; m_spMorphData != nullptr && i < m_spMorphData->GetNumTargets(); ++i) {
    u32 uiNumKeys = 0;
    K::KeyType eType = K::KEY_BASE;
    const NiAnimationKey* pkKeys = m_spMorphData->GetTarget(i)->GetKeys(uiNumKeys, eType);
    if (uiNumKeys == 0) continue;
    if (pkKeys->m_fTime < fLo) fLo = pkKeys->m_fTime;
    const f32 fLast = K::GetKeyAt(pkKeys, uiNumKeys - 1)->m_fTime;
    if (fLast > fHi) fHi = fLast;
  }
  SetKeyRange(fLo, fHi);
}

void NiMorpherController::CopyMembersTo(NiMorpherController* pkClone) {
  NiTimeController::CopyMembersTo(pkClone);
  pkClone->m_spMorphData = m_spMorphData;
}

bool NiMorpherController::MorphVertices(NiPoint3* pkDest, u16 usVertices) {
  if (m_spMorphData == nullptr || pkDest == nullptr || usVertices == 0) return false;
  // Every target must cover the destination: a file can make the geometry
  // larger than its targets.
  if (m_spMorphData->GetNumVertsPerTarget() < usVertices) return false;
  // The sums below accumulate into the destination, so it has to start at zero. The checks come
  // first so that a refused call leaves the array untouched.
  for (u16 k = 0; k < usVertices; ++k) pkDest[k] = NiPoint3(0.0f, 0.0f, 0.0f);
  const bool bRelative = m_spMorphData->GetRelativeTargets();
  for (u32 i = 0; i < m_spMorphData->GetNumTargets(); ++i) {
    NiMorphData::MorphTarget* pkTarget = m_spMorphData->GetTarget(i);
    float fWeight = 1.0f;
    // Relative data takes target 0 at full weight and ignores its keys: a base of 10 and an offset
    // of 4 at weight 0.5 give 12. Otherwise target 0 is weighted like the rest: 10 at 0.25 and 20
    // at 0.75 give 17.5.
    if (i != 0 || !bRelative) {
      u32 uiNumKeys = 0;
      K::KeyType eType = K::KEY_BASE;
      NiAnimationKey* pkKeys = pkTarget->GetKeys(uiNumKeys, eType);
      // A target without keys adds nothing; it does not count as weight 1.
      if (uiNumKeys == 0) continue;
      fWeight = NiFloatContentKey::InterpolateAtTime(pkKeys, eType, uiNumKeys, pkTarget->LastIndex(), GetScaledTime());
    }
    if (fWeight == 0.0f) continue;
    const NiPoint3* pkVertices = pkTarget->GetVertices();
    for (u16 k = 0; k < usVertices; ++k) pkDest[k] = pkDest[k] + fWeight * pkVertices[k];
  }
  return true;
}

void NiMorpherController::Update(f32 fTime) {
  if (m_spMorphData == nullptr) return;
  // The gate is asked before the always-update flag is looked at, so it runs on each update that
  // has data.
  const bool bChanged = PassesUpdateGate(fTime);
  if ((bChanged || m_uiAlwaysUpdate != 0) && TargetIsValid()) m_uiMorphPending = 1;
}

void NiMorpherController::AddKeysAtTimes(const TimeRange& kRange) {
  for (u32 i = 0; m_spMorphData != nullptr && i < m_spMorphData->GetNumTargets(); ++i) {
    NiMorphData::MorphTarget* pkTarget = m_spMorphData->GetTarget(i);
    u32 uiNumKeys = 0;
    K::KeyType eType = K::KEY_BASE;
    NiAnimationKey* pkKeys = pkTarget->GetKeys(uiNumKeys, eType);
    if (uiNumKeys == 0) continue;
    K::InsertRangeEnds(K::CONTENT_FLOAT, eType, pkKeys, uiNumKeys, kRange.m_fBegin, kRange.m_fEnd);
    // The insertion has already disposed of the old keys, hence SetKeys; ReplaceKeys would free
    // them a second time.
    pkTarget->SetKeys(pkKeys, uiNumKeys, eType);
  }
}

bool NiMorpherController::TargetIsValid() const { return IsKindOf(GetTarget(), NiAVObject::ms_kRTTI); }

void NiMorpherController::ReadFromStream(NiStream& kStream) {
  NiTimeController::ReadFromStream(kStream);
  kStream.ReadLinkID();
  if (kStream.GetVersion() >= kAlwaysUpdateVersion) {
    u8 ucAlways = 0;
    NiBinaryLoad(kStream, ucAlways);
    m_uiAlwaysUpdate = ucAlways != 0 ? 1 : 0;
  }
}

void NiMorpherController::ResolveLinks(NiStream& kStream) {
  NiTimeController::ResolveLinks(kStream);
  // Links come back in the order their ids were read, so the base part has to take its own first.
  // The data must be in place before the bound and the keys are worked on.
  m_spMorphData = NiKindCast<NiMorphData>(kStream.GetNextLinkedObject());
  UpdateModelBound();
  if (m_spMorphData != nullptr && kStream.GetVersion() <= kMorpherControllerRangeEndsVersion) {
    AddKeysAtTimes(TimeRange{GetBeginKeyTime(), GetEndKeyTime(), 0});
  }
}

bool NiMorpherController::RegisterForSave(NiStream& kStream) {
  if (!NiTimeController::RegisterForSave(kStream)) return false;
  if (m_spMorphData) m_spMorphData->RegisterForSave(kStream);
  return true;
}

void NiMorpherController::WriteToStream(NiStream& kStream) {
  NiTimeController::WriteToStream(kStream);
  kStream.WriteLinkID(m_spMorphData);
  NiBinarySave(kStream, u8(m_uiAlwaysUpdate != 0 ? 1 : 0));
}

bool NiMorpherController::Equals(const NiObject* pkObject) const {
  if (!NiTimeController::Equals(pkObject)) return false;
  const NiMorphData* pkOther = static_cast<const NiMorpherController*>(pkObject)->m_spMorphData;
  if (m_spMorphData == nullptr || pkOther == nullptr) return m_spMorphData == nullptr && pkOther == nullptr;
  return m_spMorphData->Equals(pkOther);
}
