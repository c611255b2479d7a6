// The linear position key's row beyond its equality and preparation.
#include "NiAnimation/NiKeyArray.h"

namespace {
// Passed to both halves of an insertion, so it must match the content and type registered at the
// end.
constexpr u32 kLinPosKeyRow = NiAnimationKey::TableRow(NiAnimationKey::CONTENT_POSITION, NiAnimationKey::KEY_LINEAR);
}

void NiLinPosKey::LoadKey(NiStream& kStream, NiLinPosKey& kKey) {
  LoadTime(kStream, &kKey);
  kKey.m_kPos.ReadFromStream(kStream);
}

void NiLinPosKey::SaveKey(NiStream& kStream, const NiLinPosKey& kKey) {
  SaveTime(kStream, &kKey);
  kKey.m_kPos.WriteToStream(kStream);
}

NiImplementKeyArrayFunctions(NiLinPosKey)

    bool NiLinPosKey::InsertKeyAtTime(NiAnimationKey*& pkKeys, u32& uiCount, float fTime) {
  u32 uiPosition = 0;
  NiAnimationKey* pkNewKeys = BeginInsert(pkKeys, uiCount, fTime, kLinPosKeyRow, uiPosition);
  // Without a new array the insertion stops here and EndInsert is not reached.
  if (pkNewKeys == nullptr) return false;
  // Samples the curve through the old array and old count, straight into the new key's position;
  // this has to happen before EndInsert.
  NiPosContentKey::ValueAtTime(static_cast<NiLinPosKey*>(GetKeyAt(pkNewKeys, uiPosition))->m_kPos, pkKeys, KEY_LINEAR,
                               uiCount, fTime);
  EndInsert(pkKeys, uiCount, pkNewKeys, kLinPosKeyRow);
  return true;
}

void NiLinPosKey::Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float fTime) {
  // The weights are 1 - fTime and fTime, so fTime is the fraction of the way between the keys, not
  // a time in key units: x from 2 to 8 at 0.5 gives 5.
  const NiPoint3& kA = static_cast<const NiLinPosKey*>(pkKey0)->m_kPos;
  const NiPoint3& kB = static_cast<const NiLinPosKey*>(pkKey1)->m_kPos;
  *static_cast<NiPoint3*>(pvResult) = kA * (1.0f - fTime) + kB * fTime;
}

// The difference is not divided by the time between the keys, so it is a rate per whole interval:
// x from 2 to 8 gives 6 however far apart the keys are.
void NiLinPosKey::FirstDerivative(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult, float) {
  *static_cast<NiPoint3*>(pvResult) =
      static_cast<const NiLinPosKey*>(pkKey1)->m_kPos - static_cast<const NiLinPosKey*>(pkKey0)->m_kPos;
}

bool NiLinPosKey::RegisterFunctions() {
  static bool s_bRegistered = false;
  return NiKeyArray::RegisterRow(
      s_bRegistered, CONTENT_POSITION, KEY_LINEAR,
      {DeleteArray, LoadArray, SaveArray, CopyKey, CreateArray, InsertKeyAtTime, Interpolate,
       NiPosContentKey::SecondDerivative, Equals, PrepareDerived, NiPosContentKey::MaxCurvature, FirstDerivative});
}
