// Helpers for the float arrays of model-file records: presence flags, arrays
// of float records (points, colours, texture coordinates) read and written
// element by element, and element-wise array equality.
#pragma once

#include "NiMain/NiStream.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"
#include "engine/Mem/MAVONew.h"

namespace NiStreamArrays {

// A presence flag: a u32 word in old records (bOld), else one byte.
inline bool ReadPresence(NiStream& kStream, bool bOld) {
  if (bOld) {
    u32 uiPresent = 0;
    NiBinaryLoad(kStream, uiPresent);
    return uiPresent != 0;
  }
  u8 ucPresent = 0;
  NiBinaryLoad(kStream, ucPresent);
  return ucPresent != 0;
}

// A new array of uiCount elements of uiFloats floats each, read from the
// stream; null (and the stream marked) when the file cannot hold it or no
// memory can be had.
template <class T>
T* ReadArray(NiStream& kStream, u32 uiCount, u32 uiFloats) {
  if (uiCount == 0) return nullptr;
  if (!kStream.CheckAvailable(u64(uiCount) * uiFloats * 4)) return nullptr;
  T* pkArray = MAVO_NEW_ARRAY(T, uiCount);
  if (pkArray == nullptr) {
    kStream.MarkCutShort();
    return nullptr;
  }
  NiBinaryLoad(kStream, reinterpret_cast<f32*>(pkArray), uiCount * uiFloats);
  return pkArray;
}

// The presence byte, then the array when there is one.
template <class T>
void WriteArray(NiStream& kStream, const T* pkArray, u32 uiCount, u32 uiFloats) {
  NiBinarySave(kStream, u8(pkArray != nullptr ? 1 : 0));
  if (pkArray != nullptr) NiBinarySave(kStream, reinterpret_cast<const f32*>(pkArray), uiCount * uiFloats);
}

// Both absent, or both present with equal elements.
template <class T>
bool ArraysEqual(const T* pkA, const T* pkB, u32 uiCount) {
  if ((pkA == nullptr) != (pkB == nullptr)) return false;
  if (pkA == nullptr) return true;
  for (u32 i = 0; i < uiCount; ++i) {
    if (!(pkA[i] == pkB[i])) return false;
  }
  return true;
}

}  // namespace NiStreamArrays
