/*
 * Keeps an own heap copy of one C string beside the size that the base class holds, and clones,
 * streams, compares and lists it. SetValue makes the copy, and NewClone goes through it so that
 * two objects do not share a buffer that each destructor frees.
 */
#include "NiMain/NiStringExtraData.h"

#include <cstring>

#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiStringExtraData, NiExtraData);

namespace {
constexpr const char* kStringExtraDataUnit = "NiMain/NiStringExtraData";
}

NiStringExtraData::~NiStringExtraData() { MAVOFree(m_pString); }

NiObject* NiStringExtraData::Create() { return MAVO_NEW NiStringExtraData; }

void NiStringExtraData::SetValue(const char* pcString, u32 uiSize) {
  MAVOFree(m_pString);
  m_pString = nullptr;
  // The size is stored as given, not worked out from the text, so it is set for null text too.
  SetSize(uiSize);
  if (pcString == nullptr) return;
  // Counts the closing zero: "abc" takes 4 bytes. If the allocation fails, the string stays null
  // but the size is kept.
  const std::size_t n = std::strlen(pcString) + 1;
  m_pString = static_cast<char*>(MAVOAlloc(n, __LINE__, kStringExtraDataUnit));
  if (m_pString != nullptr) std::memcpy(m_pString, pcString, n);
}

NiObject* NiStringExtraData::NewClone() {
  NiStringExtraData* pkClone = MAVO_NEW NiStringExtraData;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  pkClone->SetValue(m_pString, GetSize());
  return pkClone;
}

void NiStringExtraData::ReadFromStream(NiStream& kStream) {
  NiExtraData::ReadFromStream(kStream);
  MAVOFree(m_pString);
  kStream.ReadString(m_pString);
}

void NiStringExtraData::WriteToStream(NiStream& kStream) {
  NiExtraData::WriteToStream(kStream);
  kStream.WriteString(m_pString);
}

bool NiStringExtraData::Equals(const NiObject* pkObject) const {
  // Only another string extra data has a string to compare.
  const NiStringExtraData* pkOther = NiKindCast<NiStringExtraData>(const_cast<NiObject*>(pkObject));
  if (pkOther == nullptr || GetSize() != pkOther->GetSize()) return false;
  // Two nulls are equal and one null is not; strcmp must not be given a null.
  if (m_pString == nullptr || pkOther->m_pString == nullptr) return m_pString == pkOther->m_pString;
  return std::strcmp(m_pString, pkOther->m_pString) == 0;
}

void NiStringExtraData::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiExtraData::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiStringExtraData"));
  pkStrings->Add(NiGetViewerString("m_pString", static_cast<const char*>(m_pString)));
}
