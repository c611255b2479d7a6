/*
 * Stores a set of morph targets, each with a float key track and its own vertex array, where all
 * arrays share one vertex count. SetTargets is the one place that sizes the set, and loading goes
 * through it after checking that the stream can hold what its counts claim. Each target owns its
 * keys and vertices and frees them when the set is replaced or destroyed.
 */
#include "NiAnimation/NiMorphData.h"

#include <cstdint>

#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiMorphData, NiObject);

namespace {
constexpr NiAnimationKey::KeyContent kMorphDataContent = NiAnimationKey::CONTENT_FLOAT;
// The fewest bytes a target takes: key count, key type and the vertices.
constexpr u64 kTargetHeaderBytes = 8;
constexpr u64 kVertexBytes = 12;
}  // namespace

NiMorphData::MorphTarget::~MorphTarget() {
  // Freeing needs the content kind as well as the track, so keys of any other content must not be
  // stored here.
  m_kKeys.Free(kMorphDataContent);
  MAVODeleteArray(m_pkVertices);
}

// Takes ownership of the array, which must hold the shared vertex count and must not be the one
// already held, as that is deleted first.
void NiMorphData::MorphTarget::ReplaceVertices(NiPoint3* pkVertices) {
  MAVODeleteArray(m_pkVertices);
  m_pkVertices = pkVertices;
  m_uiLastIdx = 0;
}

void NiMorphData::MorphTarget::ReplaceKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType) {
  // The old keys are freed before the new ones are stored, so pkKeys must not be the current
  // array.
  m_kKeys.Free(kMorphDataContent);
  SetKeys(pkKeys, uiNumKeys, eType);
}

void NiMorphData::MorphTarget::SetKeys(NiAnimationKey* pkKeys, u32 uiNumKeys, NiAnimationKey::KeyType eType) {
  m_kKeys.Set(pkKeys, uiNumKeys, eType);
  // An index remembered from the old track could lie past the end of a shorter new one.
  m_uiLastIdx = 0;
}

NiMorphData::~NiMorphData() { MAVODeleteArray(m_pkTargets); }

NiObject* NiMorphData::Create() { return MAVO_NEW NiMorphData; }

bool NiMorphData::SetTargets(u32 uiNumTargets, u32 uiNumVertsPerTarget) {
  MAVODeleteArray(m_pkTargets);
  m_pkTargets = nullptr;
  // The count stays zero until the new array exists, so a failed allocation leaves an empty set
  // and not a count without targets.
  m_uiNumTargets = 0;
  m_uiNumVertsPerTarget = uiNumVertsPerTarget;
  if (uiNumTargets == 0) return true;
  m_pkTargets = MAVO_NEW_ARRAY(MorphTarget, uiNumTargets);
  if (m_pkTargets == nullptr) return false;
  m_uiNumTargets = uiNumTargets;
  for (u32 i = 0; i < uiNumTargets && uiNumVertsPerTarget != 0; ++i) {
    m_pkTargets[i].m_pkVertices = MAVO_NEW_ARRAY(NiPoint3, uiNumVertsPerTarget);
    if (m_pkTargets[i].m_pkVertices == nullptr) {
      // Drops the targets built so far along with their vertices and leaves both counts at zero.
      SetTargets(0, 0);
      return false;
    }
  }
  return true;
}

void NiMorphData::ReadFromStream(NiStream& kStream) {
  NiObject::ReadFromStream(kStream);
  u32 uiNumTargets = 0;
  u32 uiNumVerts = 0;
  NiBinaryLoad(kStream, uiNumTargets);
  NiBinaryLoad(kStream, uiNumVerts);
  u8 ucRelative = 0;
  NiBinaryLoad(kStream, ucRelative);
  // Only a stored 1 turns this on; any other byte reads as 0.
  m_uiRelativeTargets = ucRelative == 1 ? 1 : 0;
  if (kStream.IsCutShort()) return;

  // Computed in 64 bits, as a 32-bit product could wrap. With 100 vertices a target takes at least
  // 8 + 1200 = 1208 bytes, so two need 2416.
  const u64 uiTargetBytes = kTargetHeaderBytes + u64(uiNumVerts) * kVertexBytes;
  // Dividing the limit tests the product below for overflow without forming it.
  if (uiNumTargets != 0 && uiTargetBytes > UINT64_MAX / uiNumTargets) {
    kStream.MarkCutShort();
    return;
  }
  // Checked before anything is allocated, so a damaged count cannot ask for a huge array. Keys are
  // not included in this minimum, hence the further checks in the loops.
  if (!kStream.CheckAvailable(uiTargetBytes * uiNumTargets)) return;
  if (!SetTargets(uiNumTargets, uiNumVerts)) {
    kStream.MarkCutShort();
    return;
  }
  for (u32 i = 0; i < m_uiNumTargets && !kStream.IsCutShort(); ++i) {
    MorphTarget& kTarget = m_pkTargets[i];
    u32 uiNumKeys = 0;
    u32 uiType = 0;
    NiBinaryLoad(kStream, uiNumKeys);
    NiBinaryLoad(kStream, uiType);
    // Count and type are present even for an empty track, so both are read before this test.
    if (uiNumKeys != 0) {
      u32 uiCount = 0;
      NiAnimationKey::KeyType eType = NiAnimationKey::KEY_BASE;
      NiAnimationKey* pkKeys = NiKeyTrack::ReadArray(kStream, kMorphDataContent, uiNumKeys, uiType, uiCount, eType);
      // Uses the count and type that ReadArray hands back, not the raw numbers from the record.
      kTarget.ReplaceKeys(pkKeys, uiCount, eType);
    }
    for (u32 v = 0; v < m_uiNumVertsPerTarget && !kStream.IsCutShort(); ++v) {
      kTarget.m_pkVertices[v].ReadFromStream(kStream);
    }
  }
}

void NiMorphData::WriteToStream(NiStream& kStream) {
  NiObject::WriteToStream(kStream);
  NiBinarySave(kStream, m_uiNumTargets);
  NiBinarySave(kStream, m_uiNumVertsPerTarget);
  NiBinarySave(kStream, u8(m_uiRelativeTargets != 0 ? 1 : 0));
  for (u32 i = 0; i < m_uiNumTargets; ++i) {
    const NiKeyTrack& kKeys = m_pkTargets[i].m_kKeys;
    NiBinarySave(kStream, kKeys.m_uiNumKeys);
    // An empty track is written with the base type whatever type it holds, and the reader ignores
    // the type when the count is zero.
    NiBinarySave(kStream, u32(kKeys.m_uiNumKeys != 0 ? kKeys.m_eType : NiAnimationKey::KEY_BASE));
    if (kKeys.m_uiNumKeys != 0) {
      // The key type picks the row, so the save function matches the layout of the keys in the
      // array.
      NiAnimationKey::FunctionTables.SaveArray[NiAnimationKey::TableRow(kMorphDataContent, kKeys.m_eType)](
          kStream, kKeys.m_pkKeys, kKeys.m_uiNumKeys);
    }
    for (u32 v = 0; v < m_uiNumVertsPerTarget; ++v) m_pkTargets[i].m_pkVertices[v].WriteToStream(kStream);
  }
}

bool NiMorphData::Equals(const NiObject* pkObject) const {
  if (!NiObject::Equals(pkObject)) return false;
  const auto* pkOther = static_cast<const NiMorphData*>(pkObject);
  // The counts have to match first, because the loops below index both objects with this one's
  // counts.
  if (m_uiNumTargets != pkOther->m_uiNumTargets || m_uiNumVertsPerTarget != pkOther->m_uiNumVertsPerTarget ||
      m_uiRelativeTargets != pkOther->m_uiRelativeTargets) {
    return false;
  }
  for (u32 i = 0; i < m_uiNumTargets; ++i) {
    const MorphTarget& kMine = m_pkTargets[i];
    const MorphTarget& kTheirs = pkOther->m_pkTargets[i];
    if (!kMine.m_kKeys.Equals(kTheirs.m_kKeys, kMorphDataContent)) return false;
    for (u32 v = 0; v < m_uiNumVertsPerTarget; ++v) {
      if (!(kMine.m_pkVertices[v] == kTheirs.m_pkVertices[v])) return false;
    }
  }
  return true;
}

void NiMorphData::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiObject::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerString("m_uiNumTargets", m_uiNumTargets));
  pkStrings->Add(NiGetViewerString("m_uiNumVertsPerTarget", m_uiNumVertsPerTarget));
}
