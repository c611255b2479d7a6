// The work every key type does the same way, written once over the key
// record K: arrays as one engine block of count x stride with each key
// constructed in place, loading and saving key by key in the stream form,
// copying, and the segment search of the content lookups.
//
// K provides kStreamSize (the bytes of one key in a file) and the static
// LoadKey (stream, key) and SaveKey (stream, key), which move the streamed
// fields only.
#pragma once

#include <new>

#include "NiMain/NiAnimationKey.h"
#include "NiMain/NiStream.h"
#include "engine/Mem/MAVONew.h"

namespace NiKeyArray {

// Count keys with their strides set and every other field zero; null for 0
// keys or no memory.
template <class K>
NiAnimationKey* Create(u32 uiCount) {
  if (uiCount == 0) return nullptr;
  void* pvBlock = MAVOAlloc(std::size_t(uiCount) * sizeof(K), __LINE__, __FILE__);
  if (pvBlock == nullptr) return nullptr;
  K* pkKeys = static_cast<K*>(pvBlock);
  for (u32 i = 0; i < uiCount; ++i) ::new (static_cast<void*>(pkKeys + i)) K();
  return pkKeys;
}

// Key records hold plain numbers only: freeing the block is all there is.
inline void Delete(NiAnimationKey* pkKeys) { MAVOFree(pkKeys); }

// Count keys read from the stream. The stream must hold count x the stream
// size before anything is made; a short stream, a bad key time or no memory
// fail the load (the stream is marked) and answer null.
template <class K>
NiAnimationKey* Load(NiStream& kStream, u32 uiCount) {
  if (uiCount == 0 || !kStream.CheckAvailable(u64(uiCount) * K::kStreamSize)) return nullptr;
  K* pkKeys = static_cast<K*>(Create<K>(uiCount));
  if (pkKeys == nullptr) {
    kStream.MarkCutShort();
    return nullptr;
  }
  for (u32 i = 0; i < uiCount && !kStream.IsCutShort(); ++i) K::LoadKey(kStream, pkKeys[i]);
  if (kStream.IsCutShort()) {
    Delete(pkKeys);
    return nullptr;
  }
  return pkKeys;
}

template <class K>
void Save(NiStream& kStream, NiAnimationKey* pkKeys, u32 uiCount) {
  const K* pkTyped = static_cast<const K*>(pkKeys);
  for (u32 i = 0; i < uiCount; ++i) K::SaveKey(kStream, pkTyped[i]);
}

// Every field but the destination's stride.
template <class K>
void Copy(NiAnimationKey* pkDest, const NiAnimationKey* pkSrc) {
  const u32 uiStride = pkDest->m_uiStride;
  *static_cast<K*>(pkDest) = *static_cast<const K*>(pkSrc);
  pkDest->m_uiStride = uiStride;
}

// The segment of a content lookup (count above 0). The cached index walks
// on from the last segment and restarts at 0 when the time runs back or the
// index lies past the array (key data shared with a controller that has
// since replaced the keys). Answers the key that starts the segment, with
// fT the normalised time (0 when both keys share a time), or null when the
// time is at or after the last key or there is a single key: the lookup
// then yields the key at the cached index (the last) as it is.
inline const NiAnimationKey* FindSegment(const NiAnimationKey* pkKeys, u32 uiCount, u32& uiLastIdx, float fTime,
                                         float& fT) {
  const std::size_t uiStride = pkKeys->m_uiStride;
  const u8* pucKeys = reinterpret_cast<const u8*>(pkKeys);
  auto TimeAt = [](const u8* pucKey) { return reinterpret_cast<const NiAnimationKey*>(pucKey)->m_fTime; };

  u32 i = uiLastIdx < uiCount ? uiLastIdx : 0;
  const u8* pucKey = pucKeys + i * uiStride;
  // Written as a loop (it runs at most once) so that it stays a predicted
  // branch: frames mostly run forward, and a select would chain each
  // lookup's index to the key time it loads.
  while (i != 0 && fTime < TimeAt(pucKey)) {
    i = 0;
    pucKey = pucKeys;
  }
  const u32 uiLast = uiCount - 1;
  while (i < uiLast && TimeAt(pucKey + uiStride) < fTime) {
    ++i;
    pucKey += uiStride;
  }
  uiLastIdx = i;
  if (i == uiLast) return nullptr;
  const float fT0 = TimeAt(pucKey);
  const float fSpan = TimeAt(pucKey + uiStride) - fT0;
  fT = fSpan != 0.0f ? (fTime - fT0) / fSpan : 0.0f;
  return reinterpret_cast<const NiAnimationKey*>(pucKey);
}

// The key after the given one in its array.
inline const NiAnimationKey* NextKey(const NiAnimationKey* pkKey) {
  return reinterpret_cast<const NiAnimationKey*>(reinterpret_cast<const u8*>(pkKey) + pkKey->m_uiStride);
}

// One row's entries, in table order; null where the row has none.
struct RowEntries {
  NiAnimationKey::DeleteArrayFunction pfnDeleteArray;
  NiAnimationKey::LoadArrayFunction pfnLoadArray;
  NiAnimationKey::SaveArrayFunction pfnSaveArray;
  NiAnimationKey::CopyKeyFunction pfnCopyKey;
  NiAnimationKey::CreateArrayFunction pfnCreateArray;
  NiAnimationKey::InsertKeyFunction pfnInsertKeyAtTime;
  NiAnimationKey::InterpFunction pfnInterpolate;
  NiAnimationKey::InterpFunction pfnSecondDerivative;
  NiAnimationKey::EqualsFunction pfnEquals;
  NiAnimationKey::PrepareDerivedFunction pfnPrepareDerived;
  NiAnimationKey::CurvatureFunction pfnMaxCurvature;
  NiAnimationKey::InterpFunction pfnFirstDerivative;
};

// Writes the row of all twelve tables the first time (answering true) and
// nothing on later calls (false); bRegistered is the key type's own guard.
bool RegisterRow(bool& bRegistered, NiAnimationKey::KeyContent eContent, NiAnimationKey::KeyType eType,
                 const RowEntries& kEntries);

}  // namespace NiKeyArray

// Defines the array entries declared by NiDeclareKeyArrayFunctions over
// the templates above.
#define NiImplementKeyArrayFunctions(classname)                                       \
  void classname::DeleteArray(NiAnimationKey* pkKeys) { NiKeyArray::Delete(pkKeys); } \
  NiAnimationKey* classname::LoadArray(NiStream& kStream, u32 uiCount) {              \
    return NiKeyArray::Load<classname>(kStream, uiCount);                             \
  }                                                                                   \
  void classname::SaveArray(NiStream& kStream, NiAnimationKey* pkKeys, u32 uiCount) { \
    NiKeyArray::Save<classname>(kStream, pkKeys, uiCount);                            \
  }                                                                                   \
  void classname::CopyKey(NiAnimationKey* pkDest, const NiAnimationKey* pkSrc) {      \
    NiKeyArray::Copy<classname>(pkDest, pkSrc);                                       \
  }                                                                                   \
  NiAnimationKey* classname::CreateArray(u32 uiCount) { return NiKeyArray::Create<classname>(uiCount); }
