/*
 * Keeps an array of timed texts as extra data, with copying, streaming and comparison. Each key
 * owns its text but has no destructor to free it, so FreeKeys clears the texts before it deletes
 * the array. Loading and cloning both build a fresh array and hand it to ReplaceKeys, which keeps
 * the pointer and the count in step: with no keys, they are null and 0.
 */
#include "NiAnimation/NiTextKeyExtraData.h"

#include <cstring>

#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiTextKeyExtraData, NiExtraData);

namespace {
constexpr const char* kUnit = "NiAnimation/NiTextKeyExtraData";
// The smallest stream form of a key: its time and an empty text.
constexpr u32 kTextKeyExtraDataMinimumKeyBytes = 8;
}  // namespace

void NiTextKey::SetText(const char* pcText) {
  // The old text goes before the new one is copied, so pcText must not point into the key's own
  // text. If the allocation fails, the key is left without a text.
  MAVOFree(m_pcText);
  m_pcText = nullptr;
  if (pcText == nullptr) return;
  const std::size_t uiSize = std::strlen(pcText) + 1;
  m_pcText = static_cast<char*>(MAVOAlloc(uiSize, __LINE__, kUnit));
  if (m_pcText != nullptr) std::memcpy(m_pcText, pcText, uiSize);
}

void NiTextKey::ReadFromStream(NiStream& kStream) {
  NiBinaryLoad(kStream, m_fTime);
  MAVOFree(m_pcText);
  m_pcText = nullptr;
  kStream.ReadString(m_pcText);
}

void NiTextKey::WriteToStream(NiStream& kStream) const {
  NiBinarySave(kStream, m_fTime);
  kStream.WriteString(m_pcText);
}

NiTextKeyExtraData::~NiTextKeyExtraData() { FreeKeys(); }

NiObject* NiTextKeyExtraData::Create() { return MAVO_NEW NiTextKeyExtraData; }

void NiTextKeyExtraData::FreeKeys() {
  for (u32 i = 0; i < m_uiNumKeys; ++i) m_pkKeys[i].SetText(nullptr);
  MAVODeleteArray(m_pkKeys);
  m_pkKeys = nullptr;
  m_uiNumKeys = 0;
}

void NiTextKeyExtraData::ReplaceKeys(NiTextKey* pkKeys, u32 uiNumKeys) {
  // Frees the held array first, so pkKeys must not be the array this object already owns.
  FreeKeys();
  if (pkKeys == nullptr || uiNumKeys == 0) {
    MAVODeleteArray(pkKeys);
    return;
  }
  m_pkKeys = pkKeys;
  m_uiNumKeys = uiNumKeys;
}

void NiTextKeyExtraData::CopyMembersTo(NiTextKeyExtraData* pkClone) {
  NiExtraData::CopyMembersTo(pkClone);
  NiTextKey* pkKeys = MAVO_NEW_ARRAY(NiTextKey, m_uiNumKeys);
  for (u32 i = 0; pkKeys != nullptr && i < m_uiNumKeys; ++i) {
    pkKeys[i].m_fTime = m_pkKeys[i].m_fTime;
    // Each object frees its own texts, so the clone needs copies instead of the same pointers.
    pkKeys[i].SetText(m_pkKeys[i].m_pcText);
  }
  pkClone->ReplaceKeys(pkKeys, pkKeys != nullptr ? m_uiNumKeys : 0);
}

NiObject* NiTextKeyExtraData::NewClone() {
  NiTextKeyExtraData* pkClone = MAVO_NEW NiTextKeyExtraData;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

void NiTextKeyExtraData::ReadFromStream(NiStream& kStream) {
  NiExtraData::ReadFromStream(kStream);
  FreeKeys();
  u32 uiNumKeys = 0;
  NiBinaryLoad(kStream, uiNumKeys);
  // The product is taken in 64 bits because a count of 0x20000000 times 8 would wrap to 0 in 32
  // and pass the check. A count too large for the stream is turned away before anything is
  // allocated, and the object stays without keys.
  if (uiNumKeys == 0 || !kStream.CheckAvailable(u64(uiNumKeys) * kTextKeyExtraDataMinimumKeyBytes)) return;
  NiTextKey* pkKeys = MAVO_NEW_ARRAY(NiTextKey, uiNumKeys);
  if (pkKeys == nullptr) {
    // The key bytes have not been read, so whatever follows in the stream could no longer be read
    // at the right place.
    kStream.MarkCutShort();
    return;
  }
  // If the stream ends early, the remaining keys keep time 0 and no text, yet they still count
  // towards uiNumKeys.
  for (u32 i = 0; i < uiNumKeys && !kStream.IsCutShort(); ++i) pkKeys[i].ReadFromStream(kStream);
  ReplaceKeys(pkKeys, uiNumKeys);
}

void NiTextKeyExtraData::WriteToStream(NiStream& kStream) {
  NiExtraData::WriteToStream(kStream);
  NiBinarySave(kStream, m_uiNumKeys);
  for (u32 i = 0; i < m_uiNumKeys; ++i) m_pkKeys[i].WriteToStream(kStream);
}

bool NiTextKeyExtraData::Equals(const NiObject* pkObject) const {
  const bool bOwnPartOnly = NiChainWalk::OwnPartOnly(this);
  // Goes straight to NiObject and checks the extra-data part by hand below: any size or payload,
  // on either side, makes the objects unequal.
  if (!NiObject::Equals(pkObject)) return false;
  const auto* pkOther = static_cast<const NiTextKeyExtraData*>(pkObject);
  if (GetSize() != 0 || pkOther->GetSize() != 0 || GetPayload() != nullptr || pkOther->GetPayload() != nullptr) {
    return false;
  }
  if (!bOwnPartOnly && !RestOfChainEquals(pkOther)) return false;
  if (m_uiNumKeys != pkOther->m_uiNumKeys) return false;
  for (u32 i = 0; i < m_uiNumKeys; ++i) {
    const NiTextKey& kA = m_pkKeys[i];
    const NiTextKey& kB = pkOther->m_pkKeys[i];
    if (kA.m_fTime != kB.m_fTime) return false;
    // strcmp must not be given null, so missing texts are settled first: null equals only null,
    // not an empty text.
    if (kA.m_pcText == nullptr || kB.m_pcText == nullptr) {
      if (kA.m_pcText != kB.m_pcText) return false;
    } else if (std::strcmp(kA.m_pcText, kB.m_pcText) != 0) {
      return false;
    }
  }
  return true;
}

void NiTextKeyExtraData::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiExtraData::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiTextKeyExtraData"));
  pkStrings->Add(NiGetViewerString("m_uiNumKeys", m_uiNumKeys));
}
