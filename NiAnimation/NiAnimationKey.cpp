// The key helpers every key family shares: key times in the stream, the
// insert position and the common steps of key insertion, and the visibility
// lookup.
#include "NiMain/NiAnimationKey.h"

#include <cmath>
#include <cstring>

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

bool NiAnimationKey::FindInsertPosition(const NiAnimationKey* pkKeys, u32 uiCount, u32& uiIndex, float fTime) {
  uiIndex = 0;
  while (uiIndex < uiCount && GetKeyAt(pkKeys, uiIndex)->m_fTime < fTime) ++uiIndex;
  return uiIndex == uiCount || GetKeyAt(pkKeys, uiIndex)->m_fTime != fTime;
}

NiAnimationKey* NiAnimationKey::BeginInsert(const NiAnimationKey* pkKeys, u32 uiCount, float fTime, u32 uiRow,
                                            u32& uiPosition) {
  if (!FindInsertPosition(pkKeys, uiCount, uiPosition, fTime)) return nullptr;
  NiAnimationKey* pkNewKeys = FunctionTables.CreateArray[uiRow](uiCount + 1);
  if (pkNewKeys == nullptr) return nullptr;
  if (uiCount != 0) {
    // The old keys move bitwise, those from the position on one place up.
    const u32 uiStride = pkNewKeys->m_uiStride;
    std::memcpy(pkNewKeys, pkKeys, std::size_t(uiPosition) * uiStride);
    std::memcpy(GetKeyAt(pkNewKeys, uiPosition + 1), GetKeyAt(pkKeys, uiPosition),
                std::size_t(uiCount - uiPosition) * uiStride);
  }
  GetKeyAt(pkNewKeys, uiPosition)->m_fTime = fTime;
  return pkNewKeys;
}

void NiAnimationKey::EndInsert(NiAnimationKey*& pkKeys, u32& uiCount, NiAnimationKey* pkNewKeys, u32 uiRow) {
  FunctionTables.DeleteArray[uiRow](pkKeys);
  pkKeys = pkNewKeys;
  ++uiCount;
  if (FunctionTables.PrepareDerived[uiRow] != nullptr) FunctionTables.PrepareDerived[uiRow](pkKeys, uiCount);
}

u32 NiAnimationKey::FindBoolKey(const BoolKey* pkKeys, u32 uiCount, u32& uiLastIdx, float fTime) {
  if (uiCount == 0) return 1;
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
