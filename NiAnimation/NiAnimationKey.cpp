// The key helpers every key family shares: key times in the stream, the
// insert position and the common steps of key insertion, and the visibility
// lookup.
#include "NiMain/NiAnimationKey.h"

#include <cmath>
#include <cstring>

#include "NiAnimation/NiEulerRotKey.h"
#include "NiAnimation/NiKeyArray.h"
#include "NiMain/NiStream.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

void NiAnimationKey::LoadTime(NiStream& kStream, NiAnimationKey* pkKey) {
  NiBinaryLoad(kStream, pkKey->m_fTime);
  // Segment searches and insert positions mean nothing over a time that is
  // not a number: the array is refused.
  if (std::isnan(pkKey->m_fTime)) kStream.MarkCutShort();
}

void NiAnimationKey::SaveTime(NiStream& kStream, const NiAnimationKey* pkKey) { NiBinarySave(kStream, pkKey->m_fTime); }

bool NiAnimationKey::TimeEquals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB) {
  return pkKeyA->m_fTime == pkKeyB->m_fTime;
}

// Scans for the first key that is not earlier than fTime, so the keys must be in ascending time
// order. With keys at 0, 1 and 2, a time of 1.5 gives index 2 and true, while a time of 1 gives
// index 1 and false because that time is taken. A time past the last key gives uiCount.
bool NiAnimationKey::FindInsertPosition(const NiAnimationKey* pkKeys, u32 uiCount, u32& uiIndex, float fTime) {
  uiIndex = 0;
  while (uiIndex < uiCount && GetKeyAt(pkKeys, uiIndex)->m_fTime < fTime) ++uiIndex;
  return uiIndex == uiCount || GetKeyAt(pkKeys, uiIndex)->m_fTime != fTime;
}

// Makes an array one key longer with a gap at uiPosition, where only the time is filled in. It
// returns null, with the old array untouched, when a key at that time exists or the array can't be
// made. The old array stays alive so that the caller can evaluate the old curve for the new key's
// value before it calls EndInsert.
NiAnimationKey* NiAnimationKey::BeginInsert(const NiAnimationKey* pkKeys, u32 uiCount, float fTime, u32 uiRow,
                                            u32& uiPosition) {
  if (!FindInsertPosition(pkKeys, uiCount, uiPosition, fTime)) return nullptr;
  NiAnimationKey* pkNewKeys = FunctionTables.CreateArray[uiRow](uiCount + 1);
  if (pkNewKeys == nullptr) return nullptr;
  if (uiCount != 0) {
    // The old keys move bitwise, those from the position on one place up.
    const u32 uiStride = pkNewKeys->m_uiStride;
    // For three keys of 20 bytes and position 1, this copies 20 bytes to the front; the next copy
    // moves 40 bytes from offset 20 to offset 40.
    std::memcpy(pkNewKeys, pkKeys, std::size_t(uiPosition) * uiStride);
    std::memcpy(GetKeyAt(pkNewKeys, uiPosition + 1), GetKeyAt(pkKeys, uiPosition),
                std::size_t(uiCount - uiPosition) * uiStride);
  }
  GetKeyAt(pkNewKeys, uiPosition)->m_fTime = fTime;
  return pkNewKeys;
}

// Call this once the new key's value is set: derived data is worked out here from the finished
// keys. It covers the whole array, since a new key also changes the segments of its neighbours.
void NiAnimationKey::EndInsert(NiAnimationKey*& pkKeys, u32& uiCount, NiAnimationKey* pkNewKeys, u32 uiRow) {
  FunctionTables.DeleteArray[uiRow](pkKeys);
  pkKeys = pkNewKeys;
  ++uiCount;
  if (FunctionTables.PrepareDerived[uiRow] != nullptr) FunctionTables.PrepareDerived[uiRow](pkKeys, uiCount);
}

// Finds the last key at or before fTime and returns its flag. With keys at 0, 2 and 4, a time of 3
// returns the flag of key 1. A time before key 0 gives key 0's flag. An empty array, a single key,
// or a time at or past the last key gives 1.
u32 NiAnimationKey::FindBoolKey(const BoolKey* pkKeys, u32 uiCount, u32& uiLastIdx, float fTime) {
  if (uiCount == 0) return 1;
  // The index is the caller's cursor, so forward playback resumes where it stopped. It restarts
  // from 0 when it no longer fits the array or when time has moved back.
  if (uiLastIdx >= uiCount || fTime < pkKeys[uiLastIdx].m_fTime) uiLastIdx = 0;
  u32 i = uiLastIdx + 1;
  if (i > uiCount - 1) return 1;
  while (!(fTime < pkKeys[i].m_fTime)) {
    ++i;
    ++uiLastIdx;
    if (i > uiCount - 1) return 1;
  }
  return pkKeys[uiLastIdx].m_uiVisible;
}

// The flag belongs to the calling key class, so a second call returns false before it touches the
// tables. Null entries are stored as they are and mark operations the row lacks; EndInsert, for
// one, tests for that.
bool NiKeyArray::RegisterRow(bool& bRegistered, NiAnimationKey::KeyContent eContent, NiAnimationKey::KeyType eType,
                             const RowEntries& kEntries) {
  if (bRegistered) return false;
  bRegistered = true;
  NiAnimationKey::KeyFunctionTables& kTables = NiAnimationKey::FunctionTables;
  const u32 uiRow = NiAnimationKey::TableRow(eContent, eType);
  kTables.DeleteArray[uiRow] = kEntries.pfnDeleteArray;
  kTables.LoadArray[uiRow] = kEntries.pfnLoadArray;
  kTables.SaveArray[uiRow] = kEntries.pfnSaveArray;
  kTables.CopyKey[uiRow] = kEntries.pfnCopyKey;
  kTables.CreateArray[uiRow] = kEntries.pfnCreateArray;
  kTables.InsertKeyAtTime[uiRow] = kEntries.pfnInsertKeyAtTime;
  kTables.Interpolate[uiRow] = kEntries.pfnInterpolate;
  kTables.SecondDerivative[uiRow] = kEntries.pfnSecondDerivative;
  kTables.Equals[uiRow] = kEntries.pfnEquals;
  kTables.PrepareDerived[uiRow] = kEntries.pfnPrepareDerived;
  kTables.MaxCurvature[uiRow] = kEntries.pfnMaxCurvature;
  kTables.FirstDerivative[uiRow] = kEntries.pfnFirstDerivative;
  return true;
}

// ---------------------------------------------------------------- range editing

namespace {

bool IsEuler(NiAnimationKey::KeyContent eContent, NiAnimationKey::KeyType eType) {
  return eContent == NiAnimationKey::CONTENT_ROTATION && eType == NiAnimationKey::KEY_EULER;
}

}  // namespace

// Copies the keys from fBegin to fEnd, both included, and shifts their times to start from fBegin.
// Keys at 0, 1, 2 and 3 cut from 1 to 2 give two keys at 0 and 1. The new array is separate from
// the source; when no key falls inside, the result is null with a count of 0.
void NiAnimationKey::ExtractRange(KeyContent eContent, KeyType eType, const NiAnimationKey* pkKeys, u32 uiCount,
                                  float fBegin, float fEnd, NiAnimationKey*& pkNewKeys, u32& uiNewCount) {
  pkNewKeys = nullptr;
  uiNewCount = 0;
  // A Euler array is one key that holds three float tracks, so the range applies to each track and
  // the result is still one key, even from an empty source.
  if (IsEuler(eContent, eType)) {
    NiEulerRotKey* pkEuler = static_cast<NiEulerRotKey*>(NiEulerRotKey::CreateArray(1));
    if (pkEuler == nullptr) return;
    if (uiCount != 0) {
      const NiEulerRotKey* pkSource = static_cast<const NiEulerRotKey*>(pkKeys);
      pkEuler->m_eOrder = pkSource->m_eOrder;
      for (u32 a = 0; a < 3; ++a) {
        NiAnimationKey* pkTrack = nullptr;
        u32 uiTrackCount = 0;
        ExtractRange(CONTENT_FLOAT, pkSource->m_aeKeyType[a], pkSource->m_apkKeys[a], pkSource->m_auiNumKeys[a], fBegin,
                     fEnd, pkTrack, uiTrackCount);
        pkEuler->SetTrack(NiEulerRotKey::Axis(a), pkTrack, uiTrackCount, pkSource->m_aeKeyType[a]);
      }
    }
    pkNewKeys = pkEuler;
    uiNewCount = 1;
    return;
  }

  u32 uiFirst = 0;
  while (uiFirst < uiCount && GetKeyAt(pkKeys, uiFirst)->m_fTime < fBegin) ++uiFirst;
  u32 uiEnd = uiFirst;
  while (uiEnd < uiCount && !(GetKeyAt(pkKeys, uiEnd)->m_fTime > fEnd)) ++uiEnd;
  const u32 uiTaken = uiEnd - uiFirst;
  // The type is checked before it goes into a table row; the unsigned cast also turns a negative
  // value into one that is too large.
  if (uiTaken == 0 || u32(eType) > KEY_EULER) return;
  const u32 uiRow = TableRow(eContent, eType);
  if (FunctionTables.CreateArray[uiRow] == nullptr) return;
  pkNewKeys = FunctionTables.CreateArray[uiRow](uiTaken);
  if (pkNewKeys == nullptr) return;
  for (u32 i = 0; i < uiTaken; ++i) {
    NiAnimationKey* pkCopy = GetKeyAt(pkNewKeys, i);
    FunctionTables.CopyKey[uiRow](pkCopy, GetKeyAt(pkKeys, uiFirst + i));
    pkCopy->m_fTime -= fBegin;
  }
  uiNewCount = uiTaken;
}

// Puts a key at each end of the range, so that ExtractRange with the same times starts and ends
// exactly on a key.
void NiAnimationKey::InsertRangeEnds(KeyContent eContent, KeyType eType, NiAnimationKey*& pkKeys, u32& uiCount,
                                     float fBegin, float fEnd) {
  if (u32(eType) > KEY_EULER) return;
  const InsertKeyFunction pfnInsert = FunctionTables.InsertKeyAtTime[TableRow(eContent, eType)];
  if (pfnInsert == nullptr) return;
  pfnInsert(pkKeys, uiCount, fBegin);
  pfnInsert(pkKeys, uiCount, fEnd);
  DropRedundantKeys(eContent, eType, pkKeys, uiCount);
}

// Rewrites the array only when its first two keys share a time or it has a single key. Times 0, 0,
// 1, 1, 2 become 0, 1, 2. A single key, or keys that all share one time, leave a null array and a
// count of 0.
void NiAnimationKey::DropRedundantKeys(KeyContent eContent, KeyType eType, NiAnimationKey*& pkKeys, u32& uiCount) {
  if (IsEuler(eContent, eType)) {
    if (uiCount == 0) return;
    NiEulerRotKey* pkEuler = static_cast<NiEulerRotKey*>(pkKeys);
    for (u32 a = 0; a < 3; ++a) {
      DropRedundantKeys(CONTENT_FLOAT, pkEuler->m_aeKeyType[a], pkEuler->m_apkKeys[a], pkEuler->m_auiNumKeys[a]);
      // An axis that has lost its keys also loses its key type, so the type never describes an
      // empty track.
      if (pkEuler->m_auiNumKeys[a] == 0) pkEuler->SetTrack(NiEulerRotKey::Axis(a), nullptr, 0, KEY_BASE);
    }
    return;
  }
  if (uiCount == 0 || u32(eType) > KEY_EULER) return;
  const u32 uiRow = TableRow(eContent, eType);
  if (uiCount >= 2 && GetKeyAt(pkKeys, 0)->m_fTime != GetKeyAt(pkKeys, 1)->m_fTime) return;

  // Key 0 stays, key 1 goes, and each later key goes when it repeats the
  // time of the last key kept.
  u32 uiKept = 1;
  float fLastKept = GetKeyAt(pkKeys, 0)->m_fTime;
  for (u32 i = 2; i < uiCount; ++i) {
    if (GetKeyAt(pkKeys, i)->m_fTime != fLastKept) {
      ++uiKept;
      fLastKept = GetKeyAt(pkKeys, i)->m_fTime;
    }
  }
  NiAnimationKey* pkNewKeys = nullptr;
  if (uiKept > 1) {
    pkNewKeys = FunctionTables.CreateArray[uiRow](uiKept);
    // Nothing has been freed yet, so a failed creation leaves the caller's keys and count as they
    // were.
    if (pkNewKeys == nullptr) return;
    FunctionTables.CopyKey[uiRow](pkNewKeys, pkKeys);
    u32 uiNext = 1;
    fLastKept = GetKeyAt(pkKeys, 0)->m_fTime;
    // This pass repeats the test of the counting pass above, which is what keeps uiNext within the
    // uiKept places of the new array.
    for (u32 i = 2; i < uiCount; ++i) {
      if (GetKeyAt(pkKeys, i)->m_fTime == fLastKept) continue;
      fLastKept = GetKeyAt(pkKeys, i)->m_fTime;
      FunctionTables.CopyKey[uiRow](GetKeyAt(pkNewKeys, uiNext++), GetKeyAt(pkKeys, i));
    }
  }
  FunctionTables.DeleteArray[uiRow](pkKeys);
  pkKeys = pkNewKeys;
  uiCount = pkNewKeys != nullptr ? uiKept : 0;
}
