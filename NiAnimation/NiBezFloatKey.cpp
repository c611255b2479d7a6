/*
 * Implements the Bezier row of the float key tables: streaming, insertion, evaluation and
 * comparison of keys with an in- and an out-tangent. RegisterFunctions puts the handlers into the
 * tables, and the shared key code calls them from there. Insertion runs between BeginInsert and
 * EndInsert, with the value and tangents filled in while the old array still exists.
 */
#include "NiAnimation/NiBezFloatKey.h"

#include "NiAnimation/NiKeyArray.h"
#include "NiAnimation/NiKeyInterp.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

namespace {
// This must name the same content and type as RegisterFunctions below, because BeginInsert creates
// the new array and EndInsert frees the old one through this row.
constexpr u32 kBezFloatKeyRow = NiAnimationKey::TableRow(NiAnimationKey::CONTENT_FLOAT, NiAnimationKey::KEY_BEZIER);
}

void NiBezFloatKey::LoadKey(NiStream& kStream, NiBezFloatKey& kKey) {
  LoadTime(kStream, &kKey);
  NiBinaryLoad(kStream, kKey.m_fValue);
  NiBinaryLoad(kStream, kKey.m_fInTan);
  NiBinaryLoad(kStream, kKey.m_fOutTan);
}

void NiBezFloatKey::SaveKey(NiStream& kStream, const NiBezFloatKey& kKey) {
  SaveTime(kStream, &kKey);
  NiBinarySave(kStream, kKey.m_fValue);
  NiBinarySave(kStream, kKey.m_fInTan);
  NiBinarySave(kStream, kKey.m_fOutTan);
}

NiImplementKeyArrayFunctions(NiBezFloatKey)

    bool NiBezFloatKey::InsertKeyAtTime(NiAnimationKey*& pkKeys, u32& uiCount, float fTime) {
  u32 uiPosition = 0;
  NiAnimationKey* pkNewKeys = BeginInsert(pkKeys, uiCount, fTime, kBezFloatKeyRow, uiPosition);
  if (pkNewKeys == nullptr) return false;
  auto* pkNew = static_cast<NiBezFloatKey*>(pkNewKeys);
  // The value is read from the old array with the old count, so this has to come before EndInsert
  // frees that array.
  pkNew[uiPosition].m_fValue = NiFloatContentKey::ValueAtTime(pkKeys, KEY_BEZIER, uiCount, fTime);
  // Before the first key or after the last there is no segment to split, and the new key keeps its
  // zero tangents.
  if (uiPosition != 0 && uiPosition != uiCount) {
    NiBezFloatKey& kPrev = pkNew[uiPosition - 1];
    NiBezFloatKey& kNext = pkNew[uiPosition + 1];
    NiKeyInterp::SplitHermiteSegment(kPrev.m_fOutTan, kNext.m_fInTan, pkNew[uiPosition].m_fInTan,
                                     pkNew[uiPosition].m_fOutTan, kPrev.m_fValue, kPrev.m_fTime, kNext.m_fValue,
                                     kNext.m_fTime, fTime);
  }
  EndInsert(pkKeys, uiCount, pkNewKeys, kBezFloatKeyRow);
  return true;
}

// Here fTime is the place within the segment, not a key time, as no key times reach the curve.
// With values 0 and 1 and zero tangents, 0.5 gives 0.5.
void NiBezFloatKey::Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult,
                                float fTime) {
  const auto* pkA = static_cast<const NiBezFloatKey*>(pkKey0);
  const auto* pkB = static_cast<const NiBezFloatKey*>(pkKey1);
  *static_cast<float*>(pvResult) =
      NiKeyInterp::Hermite(fTime, pkA->m_fValue, pkA->m_fOutTan, pkB->m_fValue, pkB->m_fInTan);
}

bool NiBezFloatKey::Equals(const NiAnimationKey* pkKeyA, const NiAnimationKey* pkKeyB) {
  const auto* pkA = static_cast<const NiBezFloatKey*>(pkKeyA);
  const auto* pkB = static_cast<const NiBezFloatKey*>(pkKeyB);
  return NiFloatContentKey::Equals(pkA, pkB) && pkA->m_fInTan == pkB->m_fInTan && pkA->m_fOutTan == pkB->m_fOutTan;
}

bool NiBezFloatKey::RegisterFunctions() {
  static bool s_bRegistered = false;
  return NiKeyArray::RegisterRow(s_bRegistered, CONTENT_FLOAT, KEY_BEZIER,
                                 {DeleteArray, LoadArray, SaveArray, CopyKey, CreateArray, InsertKeyAtTime, Interpolate,
                                  nullptr, Equals, NiFloatContentKey::PrepareDerived, nullptr, nullptr});
}
