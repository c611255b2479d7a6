/*
 * Owns an array of timed visibility flags and moves it to and from a stream. Loading builds a
 * whole new array and hands it to ReplaceKeys only at the end, so a failed load leaves the object
 * empty, not half filled. The count is 0 exactly when the pointer is null; ReplaceKeys keeps this
 * rule and the loops over the keys rely on it.
 */
#include "NiAnimation/NiVisData.h"

#include <cmath>

#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiVisData, NiObject);

namespace {
// Counts bytes in the stream, not in memory, and must change together with the loads and saves
// below.
constexpr u32 kKeyStreamSize = 5;  // f32 time, u8 visible
}

NiVisData::~NiVisData() { MAVODeleteArray(m_pkKeys); }

NiObject* NiVisData::Create() { return MAVO_NEW NiVisData; }

// pkKeys must not be the current array, which is freed first. An array passed with a count of 0 is
// not taken and stays the caller's to free.
void NiVisData::ReplaceKeys(VisKey* pkKeys, u32 uiNumKeys) {
  MAVODeleteArray(m_pkKeys);
  const bool bTake = pkKeys != nullptr && uiNumKeys != 0;
  m_pkKeys = bTake ? pkKeys : nullptr;
  m_uiNumKeys = bTake ? uiNumKeys : 0;
}

void NiVisData::ReadFromStream(NiStream& kStream) {
  NiObject::ReadFromStream(kStream);
  u32 uiNumKeys = 0;
  NiBinaryLoad(kStream, uiNumKeys);
  VisKey* pkKeys = nullptr;
  // The count is checked against the data left before anything is allocated. The product needs 64
  // bits: 0x40000000 keys take 5368709120 bytes, which would wrap to 1073741824 in 32 bits.
  if (uiNumKeys != 0 && kStream.CheckAvailable(u64(uiNumKeys) * kKeyStreamSize)) {
    pkKeys = MAVO_NEW_ARRAY(VisKey, uiNumKeys);
    if (pkKeys == nullptr) kStream.MarkCutShort();
  }
  for (u32 i = 0; pkKeys != nullptr && i < uiNumKeys; ++i) {
    u8 ucVisible = 0;
    NiBinaryLoad(kStream, pkKeys[i].m_fTime);
    NiBinaryLoad(kStream, ucVisible);
    pkKeys[i].m_uiVisible = ucVisible != 0 ? 1 : 0;
    // Lookups over a time that is not a number mean nothing: the record is
    // refused.
    if (std::isnan(pkKeys[i].m_fTime)) kStream.MarkCutShort();
  }
  // A short stream, a failed allocation and a NaN time all end here. With the pointer null,
  // ReplaceKeys stores a count of 0 although uiNumKeys may not be 0.
  if (kStream.IsCutShort()) {
    MAVODeleteArray(pkKeys);
    pkKeys = nullptr;
  }
  ReplaceKeys(pkKeys, uiNumKeys);
}

void NiVisData::WriteToStream(NiStream& kStream) {
  NiObject::WriteToStream(kStream);
  NiBinarySave(kStream, m_uiNumKeys);
  for (u32 i = 0; i < m_uiNumKeys; ++i) {
    NiBinarySave(kStream, m_pkKeys[i].m_fTime);
    NiBinarySave(kStream, u8(m_pkKeys[i].m_uiVisible != 0 ? 1 : 0));
  }
}

bool NiVisData::Equals(const NiObject* pkObject) const {
  if (!NiObject::Equals(pkObject)) return false;
  const auto* pkOther = static_cast<const NiVisData*>(pkObject);
  if (m_uiNumKeys != pkOther->m_uiNumKeys) return false;
  for (u32 i = 0; i < m_uiNumKeys; ++i) {
    // Times must match exactly, and flags compare as stored numbers: 1 and 2 differ here although
    // both save as 1.
    if (m_pkKeys[i].m_fTime != pkOther->m_pkKeys[i].m_fTime ||
        m_pkKeys[i].m_uiVisible != pkOther->m_pkKeys[i].m_uiVisible) {
      return false;
    }
  }
  return true;
}

void NiVisData::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiObject::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiVisData"));
  pkStrings->Add(NiGetViewerString("m_uiNumVisKeys", m_uiNumKeys));
}
