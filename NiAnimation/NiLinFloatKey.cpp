/*
 * Supplies the operations for float keys joined by straight lines: streaming, inserting, blending
 * and registration. RegisterFunctions files them under float content and linear type, and
 * inserting uses the same row number.
 */
#include "NiAnimation/NiLinFloatKey.h"

#include "NiAnimation/NiKeyArray.h"
#include "NiAnimation/NiKeyInterp.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

namespace {
// Has to name the same content and type as RegisterFunctions, because BeginInsert and EndInsert
// are given this row.
constexpr u32 kRow = NiAnimationKey::TableRow(NiAnimationKey::CONTENT_FLOAT, NiAnimationKey::KEY_LINEAR);
}

void NiLinFloatKey::LoadKey(NiStream& kStream, NiLinFloatKey& kKey) {
  LoadTime(kStream, &kKey);
  NiBinaryLoad(kStream, kKey.m_fValue);
}

void NiLinFloatKey::SaveKey(NiStream& kStream, const NiLinFloatKey& kKey) {
  SaveTime(kStream, &kKey);
  NiBinarySave(kStream, kKey.m_fValue);
}

NiImplementKeyArrayFunctions(NiLinFloatKey)

    bool NiLinFloatKey::InsertKeyAtTime(NiAnimationKey*& pkKeys, u32& uiCount, float fTime) {
  u32 uiPosition = 0;
  NiAnimationKey* pkNewKeys = BeginInsert(pkKeys, uiCount, fTime, kRow, uiPosition);
  if (pkNewKeys == nullptr) return false;
  // The value is sampled from the old keys, so the new key lies on the existing line: between 0 at
  // time 0 and 20 at time 10, a key at 2.5 gets 5.
  static_cast<NiLinFloatKey*>(GetKeyAt(pkNewKeys, uiPosition))->m_fValue =
      NiFloatContentKey::ValueAtTime(pkKeys, KEY_LINEAR, uiCount, fTime);
  // Comes last because the sampling above still needs the old array and its count.
  EndInsert(pkKeys, uiCount, pkNewKeys, kRow);
  return true;
}

void NiLinFloatKey::Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult,
                                float fTime) {
  *static_cast<float*>(pvResult) = NiKeyInterp::Lerp(fTime, static_cast<const NiLinFloatKey*>(pkKey0)->m_fValue,
                                                     static_cast<const NiLinFloatKey*>(pkKey1)->m_fValue);
}

bool NiLinFloatKey::RegisterFunctions() {
  static bool s_bRegistered = false;
  return NiKeyArray::RegisterRow(
      s_bRegistered, CONTENT_FLOAT, KEY_LINEAR,
      {DeleteArray, LoadArray, SaveArray, CopyKey, CreateArray, InsertKeyAtTime, Interpolate, nullptr,
       NiFloatContentKey::Equals, NiFloatContentKey::PrepareDerived, nullptr, nullptr});
}
