/*
 * Reads, writes, compares and frees one array of animation keys by calling through per-type
 * function tables. The row in those tables comes from the content, which the caller passes in, and
 * the key type stored with the array. Loading goes from Read to ReadArray, which checks the type
 * before it is used as an index. NiKeyTrackData wraps one track as a streamable object and passes
 * its template argument as the content each time.
 */
#include "NiAnimation/NiKeyTrack.h"

#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

namespace {
u32 Row(NiAnimationKey::KeyContent eContent, NiAnimationKey::KeyType eType) {
  return NiAnimationKey::TableRow(eContent, eType);
}
}  // namespace

void NiKeyTrack::Free(NiAnimationKey::KeyContent eContent) {
  // The cast to u32 turns a negative type into a large number, so one comparison keeps the table
  // index in range at both ends.
  if (m_pkKeys != nullptr && u32(m_eType) <= NiAnimationKey::KEY_EULER) {
    if (const NiAnimationKey::DeleteArrayFunction pfnDelete =
            NiAnimationKey::FunctionTables.DeleteArray[Row(eContent, m_eType)]) {
      pfnDelete(m_pkKeys);
    }
  }
  Set(nullptr, 0, NiAnimationKey::KEY_BASE);
}

void NiKeyTrack::Set(NiAnimationKey* pkKeys, u32 uiCount, NiAnimationKey::KeyType eType) {
  // An array that comes with a count of 0 is not kept, and this method does not free it.
  const bool bTake = pkKeys != nullptr && uiCount != 0;
  m_pkKeys = bTake ? pkKeys : nullptr;
  m_uiNumKeys = bTake ? uiCount : 0;
  m_eType = bTake ? eType : NiAnimationKey::KEY_BASE;
}

NiAnimationKey* NiKeyTrack::Read(NiStream& kStream, NiAnimationKey::KeyContent eContent, u32& uiCount,
                                 NiAnimationKey::KeyType& eType) {
  uiCount = 0;
  eType = NiAnimationKey::KEY_BASE;
  // After a failed track the rest of the record is not read.
  if (kStream.IsCutShort()) return nullptr;
  u32 uiNumKeys = 0;
  NiBinaryLoad(kStream, uiNumKeys);
  // A count of 0 ends the record: no type word follows, just as Write leaves it out.
  if (uiNumKeys == 0 || kStream.IsCutShort()) return nullptr;
  u32 uiType = 0;
  NiBinaryLoad(kStream, uiType);
  if (kStream.IsCutShort()) return nullptr;
  return ReadArray(kStream, eContent, uiNumKeys, uiType, uiCount, eType);
}

NiAnimationKey* NiKeyTrack::ReadArray(NiStream& kStream, NiAnimationKey::KeyContent eContent, u32 uiNumKeys, u32 uiType,
                                      u32& uiCount, NiAnimationKey::KeyType& eType) {
  uiCount = 0;
  eType = NiAnimationKey::KEY_BASE;
  if (kStream.IsCutShort()) return nullptr;
  // The file's type indexes the tables: only a type whose loader makes keys
  // of this content is taken (a base type's loader makes none).
  const NiAnimationKey::KeyFunctionTables& kTables = NiAnimationKey::FunctionTables;
  // Row 0 is a mere placeholder for a type out of range. The check before the load keeps it from
  // being used, and the null array then leaves before PrepareDerived is looked up.
  const u32 uiRow = uiType <= NiAnimationKey::KEY_EULER ? Row(eContent, NiAnimationKey::KeyType(uiType)) : 0;
  NiAnimationKey* pkKeys = nullptr;
  if (uiType <= NiAnimationKey::KEY_EULER && kTables.LoadArray[uiRow] != nullptr) {
    pkKeys = kTables.LoadArray[uiRow](kStream, uiNumKeys);
  }
  if (pkKeys == nullptr) {
    kStream.MarkCutShort();
    return nullptr;
  }
  // Preparation needs the whole array, so it runs once after loading, and just for types that have
  // such a function.
  if (kTables.PrepareDerived[uiRow] != nullptr) kTables.PrepareDerived[uiRow](pkKeys, uiNumKeys);
  uiCount = uiNumKeys;
  eType = NiAnimationKey::KeyType(uiType);
  return pkKeys;
}

void NiKeyTrack::Write(NiStream& kStream, NiAnimationKey::KeyContent eContent) const {
  NiBinarySave(kStream, m_uiNumKeys);
  if (m_uiNumKeys == 0) return;
  NiBinarySave(kStream, u32(m_eType));
  // The table entry is called without a null check, so a filled track must hold a type that has a
  // saver for this content.
  NiAnimationKey::FunctionTables.SaveArray[Row(eContent, m_eType)](kStream, m_pkKeys, m_uiNumKeys);
}

bool NiKeyTrack::Equals(const NiKeyTrack& kOther, NiAnimationKey::KeyContent eContent) const {
  // The types must match before the loop, because one equality function is used on the keys of
  // both arrays.
  if (m_uiNumKeys != kOther.m_uiNumKeys || m_eType != kOther.m_eType) return false;
  if (m_uiNumKeys == 0) return true;
  const NiAnimationKey::EqualsFunction pfnEquals = NiAnimationKey::FunctionTables.Equals[Row(eContent, m_eType)];
  for (u32 i = 0; i < m_uiNumKeys; ++i) {
    if (!pfnEquals(NiAnimationKey::GetKeyAt(m_pkKeys, i), NiAnimationKey::GetKeyAt(kOther.m_pkKeys, i))) return false;
  }
  return true;
}

// Read hands back null, 0 and KEY_BASE on failure, so a failed load still frees the old keys and
// leaves the track empty.
template <NiAnimationKey::KeyContent eContent>
void NiKeyTrackData<eContent>::ReadFromStream(NiStream& kStream) {
  NiObject::ReadFromStream(kStream);
  u32 uiNumKeys = 0;
  NiAnimationKey::KeyType eType = NiAnimationKey::KEY_BASE;
  NiAnimationKey* pkKeys = NiKeyTrack::Read(kStream, eContent, uiNumKeys, eType);
  ReplaceKeys(pkKeys, uiNumKeys, eType);
}

template <NiAnimationKey::KeyContent eContent>
void NiKeyTrackData<eContent>::WriteToStream(NiStream& kStream) {
  NiObject::WriteToStream(kStream);
  m_kKeys.Write(kStream, eContent);
}

template <NiAnimationKey::KeyContent eContent>
bool NiKeyTrackData<eContent>::Equals(const NiObject* pkObject) const {
  // Same class name, so the other object holds a track of the same content.
  return NiObject::Equals(pkObject) && m_kKeys.Equals(static_cast<const NiKeyTrackData*>(pkObject)->m_kKeys, eContent);
}

template <NiAnimationKey::KeyContent eContent>
void NiKeyTrackData<eContent>::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiObject::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(GetTypeRecord()->GetName()));
  pkStrings->Add(NiGetViewerString("m_uiNumKeys", m_kKeys.m_uiNumKeys));
}

// The member templates are defined in this source file, so each content in use needs its
// instantiation here and the matching extern line in the header.
template class NiKeyTrackData<NiAnimationKey::CONTENT_FLOAT>;
template class NiKeyTrackData<NiAnimationKey::CONTENT_POSITION>;
template class NiKeyTrackData<NiAnimationKey::CONTENT_COLOR>;
