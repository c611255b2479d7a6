/*
 * Owns the rotation, position and scale keys of a transform and streams them as three track
 * records in that order. Position and scale rely on NiKeyTrack for freeing, but rotation needs its
 * own path because Euler keys own further arrays. The Replace methods free the old keys before
 * they store new ones, while the Set methods only store, for callers that have already dealt with
 * the old array.
 */
#include "NiAnimation/NiKeyframeData.h"

#include "NiAnimation/NiEulerRotKey.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiKeyframeData, NiObject);

namespace {
using K = NiAnimationKey;
}

NiKeyframeData::~NiKeyframeData() {
  // NiKeyTrack::Free would delete the Euler keys without clearing their angle tracks, so rotation
  // does not use it.
  DeleteRotationKeys(m_kRotKeys.m_pkKeys, m_kRotKeys.m_uiNumKeys, m_kRotKeys.m_eType);
  m_kPosKeys.Free(K::CONTENT_POSITION);
  m_kScaleKeys.Free(K::CONTENT_FLOAT);
}

NiObject* NiKeyframeData::Create() { return MAVO_NEW NiKeyframeData; }

void NiKeyframeData::DeleteRotationKeys(NiAnimationKey* pkKeys, u32, NiAnimationKey::KeyType eType) {
  // The type is part of a table index below, so a value past KEY_EULER is turned away first.
  if (pkKeys == nullptr || u32(eType) > K::KEY_EULER) return;
  // This must come before the delete, since the angle tracks are reached only through the keys in
  // the array.
  if (eType == K::KEY_EULER) NiEulerRotKey::ClearTracks(pkKeys);
  if (const K::DeleteArrayFunction pfnDelete = K::FunctionTables.DeleteArray[K::TableRow(K::CONTENT_ROTATION, eType)];
      pfnDelete != nullptr) {
    pfnDelete(pkKeys);
  }
}

// The old array is freed first, so the keys passed in must not be the array the track already
// holds.
void NiKeyframeData::ReplaceRotationKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType) {
  DeleteRotationKeys(m_kRotKeys.m_pkKeys, m_kRotKeys.m_uiNumKeys, m_kRotKeys.m_eType);
  m_kRotKeys.Set(pkKeys, uiNumKeys, eType);
}

void NiKeyframeData::ReplacePositionKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType) {
  m_kPosKeys.Free(K::CONTENT_POSITION);
  m_kPosKeys.Set(pkKeys, uiNumKeys, eType);
}

void NiKeyframeData::ReplaceScaleKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType) {
  m_kScaleKeys.Free(K::CONTENT_FLOAT);
  m_kScaleKeys.Set(pkKeys, uiNumKeys, eType);
}

// Used after an edit such as NiKeyframeController::AddKeysAtTimes, where the array may have been
// exchanged for another.
void NiKeyframeData::SetRotationKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType) {
  m_kRotKeys.Set(pkKeys, uiNumKeys, eType);
}

void NiKeyframeData::SetPositionKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType) {
  m_kPosKeys.Set(pkKeys, uiNumKeys, eType);
}

void NiKeyframeData::SetScaleKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType) {
  m_kScaleKeys.Set(pkKeys, uiNumKeys, eType);
}

// If the stream fails in one track, the later Read calls answer null at once. The tracks before
// the failure keep their keys and the others end up empty.
void NiKeyframeData::ReadFromStream(NiStream& kStream) {
  NiObject::ReadFromStream(kStream);
  u32 uiNumKeys = 0;
  K::KeyType eType = K::KEY_BASE;
  NiAnimationKey* pkKeys = NiKeyTrack::Read(kStream, K::CONTENT_ROTATION, uiNumKeys, eType);
  ReplaceRotationKeys(pkKeys, uiNumKeys, eType);
  // The two locals can be used again as they are, because Read resets both before it does anything
  // else.
  pkKeys = NiKeyTrack::Read(kStream, K::CONTENT_POSITION, uiNumKeys, eType);
  ReplacePositionKeys(pkKeys, uiNumKeys, eType);
  pkKeys = NiKeyTrack::Read(kStream, K::CONTENT_FLOAT, uiNumKeys, eType);
  ReplaceScaleKeys(pkKeys, uiNumKeys, eType);
}

// The order must match ReadFromStream, as nothing in the record tells the tracks apart. Data
// without keys writes just three zero counts.
void NiKeyframeData::WriteToStream(NiStream& kStream) {
  NiObject::WriteToStream(kStream);
  m_kRotKeys.Write(kStream, K::CONTENT_ROTATION);
  m_kPosKeys.Write(kStream, K::CONTENT_POSITION);
  m_kScaleKeys.Write(kStream, K::CONTENT_FLOAT);
}

bool NiKeyframeData::Equals(const NiObject* pkObject) const {
  if (!NiObject::Equals(pkObject)) return false;
  // The cast relies on the base comparison having turned away objects of another class.
  const auto* pkOther = static_cast<const NiKeyframeData*>(pkObject);
  return m_kRotKeys.Equals(pkOther->m_kRotKeys, K::CONTENT_ROTATION) &&
         m_kPosKeys.Equals(pkOther->m_kPosKeys, K::CONTENT_POSITION) &&
         m_kScaleKeys.Equals(pkOther->m_kScaleKeys, K::CONTENT_FLOAT);
}

void NiKeyframeData::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiObject::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiKeyframeData"));
  pkStrings->Add(NiGetViewerString("m_uiNumRotKeys", m_kRotKeys.m_uiNumKeys));
  pkStrings->Add(NiGetViewerString("m_uiNumPosKeys", m_kPosKeys.m_uiNumKeys));
  pkStrings->Add(NiGetViewerString("m_uiNumScaleKeys", m_kScaleKeys.m_uiNumKeys));
}
