/*
 * Builds the controllers and text keys the sequence tests start from, and makes file bytes that
 * can be given another version. The builders return new objects as raw pointers, so the caller
 * must hold or attach them.
 */
#include "NiSequenceTestSupport.h"

#include <cstring>
#include <string>

#include "NiMain/NiStream.h"
#include "tests/support/SceneFiles.h"

NiKeyframeController* NiMoveController(float fT0, const NiPoint3& kFrom, float fT1, const NiPoint3& kTo) {
  NiKeyframeController* pkController = MAVO_NEW NiKeyframeController;
  NiAnimationKey* pkKeys = NiLinPosKey::CreateArray(2);
  static_cast<NiLinPosKey*>(pkKeys)[0].m_fTime = fT0;
  static_cast<NiLinPosKey*>(pkKeys)[0].m_kPos = kFrom;
  static_cast<NiLinPosKey*>(pkKeys)[1].m_fTime = fT1;
  static_cast<NiLinPosKey*>(pkKeys)[1].m_kPos = kTo;
  pkController->SetPositionKeys(pkKeys, 2, NiAnimationKey::KEY_LINEAR, true);
  return pkController;
}

NiTextKeyExtraData* NiMakeTextKeys(std::initializer_list<std::pair<float, const char*>> kKeys) {
  NiTextKey* pkKeys = MAVO_NEW_ARRAY(NiTextKey, u32(kKeys.size()));
  u32 i = 0;
  for (const auto& kKey : kKeys) {
    pkKeys[i].m_fTime = kKey.first;
    // The index moves on here, after the time was stored under the same value.
    pkKeys[i++].SetText(kKey.second);
  }
  NiTextKeyExtraData* pkData = MAVO_NEW NiTextKeyExtraData;
  pkData->ReplaceKeys(pkKeys, u32(kKeys.size()));
  return pkData;
}

std::vector<u8> NiSaveTops(std::initializer_list<NiObject*> kObjects) { return zmtest::NifBytes(kObjects); }

void NiSetFileVersion(std::vector<u8>& kFile, u32 uiVersion) {
  const std::size_t uiAt = std::strlen(NiStream::kHeaderLine);
  // Little-endian, right behind the header line: 0x01020304 is written as 04 03 02 01. A file too
  // short for the whole word is left unchanged.
  for (int i = 0; i < 4 && uiAt + 4 <= kFile.size(); ++i) kFile[uiAt + std::size_t(i)] = u8(uiVersion >> (8 * i));
}
