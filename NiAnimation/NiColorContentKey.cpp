// The colour content's base row beyond the fixed entries, its register
// function and the colour lookup.
#include "NiAnimation/NiKeyArray.h"

// Base-type colour keys have no stream form: loading yields no array and SaveArray writes nothing.
NiAnimationKey* NiColorContentKey::LoadArray(NiStream&, u32) { return nullptr; }
void NiColorContentKey::SaveArray(NiStream&, NiAnimationKey*, u32) {}

bool NiColorContentKey::RegisterFunctions() {
  static bool s_bRegistered = false;
  return NiKeyArray::RegisterRow(s_bRegistered, CONTENT_COLOR, KEY_BASE,
                                 {DeleteArray, LoadArray, SaveArray, CopyKey, CreateArray, nullptr, Interpolate,
                                  nullptr, Equals, nullptr, nullptr, nullptr});
}

// The result starts as all zeros, so an empty array, a type past KEY_EULER or a row without an
// interpolator gives that.
void NiColorContentKey::InterpolateAtTime(NiColorRGBA& kResult, NiAnimationKey* pkKeys, KeyType eType, u32 uiCount,
                                          u32& uiLastIdx, float fTime) {
  kResult = NiColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
  if (uiCount == 0 || u32(eType) > KEY_EULER) return;
  // Indexed only after the range check above, which keeps eType inside the table.
  const InterpFunction pfnInterpolate = FunctionTables.Interpolate[TableRow(CONTENT_COLOR, eType)];
  if (pfnInterpolate == nullptr) return;
  float fT = 0.0f;
  const NiAnimationKey* pkKey0 = NiKeyArray::FindSegment(pkKeys, uiCount, uiLastIdx, fTime, fT);
  // Without a segment to blend, the key that uiLastIdx names after the search is returned
  // unchanged.
  if (pkKey0 == nullptr) {
    kResult = static_cast<const NiColorContentKey*>(GetKeyAt(pkKeys, uiLastIdx))->m_kColor;
    return;
  }
  pfnInterpolate(pkKey0, NiKeyArray::NextKey(pkKey0), &kResult, fT);
}
