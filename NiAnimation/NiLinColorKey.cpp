// The linear colour key's row beyond its equality.
#include "NiAnimation/NiKeyArray.h"
#include "NiAnimation/NiKeyInterp.h"

// The time goes first and the colour after it. SaveKey writes the same order, so the two have to
// change together.
void NiLinColorKey::LoadKey(NiStream& kStream, NiLinColorKey& kKey) {
  LoadTime(kStream, &kKey);
  kKey.m_kColor.ReadFromStream(kStream);
}

void NiLinColorKey::SaveKey(NiStream& kStream, const NiLinColorKey& kKey) {
  SaveTime(kStream, &kKey);
  kKey.m_kColor.WriteToStream(kStream);
}

NiImplementKeyArrayFunctions(NiLinColorKey)

    void NiLinColorKey::Interpolate(const NiAnimationKey* pkKey0, const NiAnimationKey* pkKey1, void* pvResult,
                                    float fTime) {
  // Both keys are cast unchecked and must be linear colour keys. Alpha is blended like the other
  // channels: at fTime 0.25, a channel going from 0 to 1 gives 0.25.
  const NiColorRGBA& kA = static_cast<const NiLinColorKey*>(pkKey0)->m_kColor;
  const NiColorRGBA& kB = static_cast<const NiLinColorKey*>(pkKey1)->m_kColor;
  *static_cast<NiColorRGBA*>(pvResult) =
      NiColorRGBA(NiKeyInterp::Lerp(fTime, kA.r, kB.r), NiKeyInterp::Lerp(fTime, kA.g, kB.g),
                  NiKeyInterp::Lerp(fTime, kA.b, kB.b), NiKeyInterp::Lerp(fTime, kA.a, kB.a));
}

bool NiLinColorKey::RegisterFunctions() {
  static bool s_bRegistered = false;
  // The position in this list decides which operation a function serves. Null entries mark
  // operations this row does not supply, inserting a key among them.
  return NiKeyArray::RegisterRow(s_bRegistered, CONTENT_COLOR, KEY_LINEAR,
                                 {DeleteArray, LoadArray, SaveArray, CopyKey, CreateArray, nullptr, Interpolate,
                                  nullptr, Equals, nullptr, nullptr, nullptr});
}
