/*
 * Keeps one extra-data record and the link to the next, and clones, saves and compares whole
 * chains in a loop instead of by recursion. The member that starts such an operation marks each
 * later member with an NiChainWalk before calling it, and a member for which OwnPartOnly answers
 * true handles itself alone. The size is held in every class, but bytes are copied, read and
 * written only where CarriesPayload is true. On loading, ReadFromStream must run before
 * ResolveLinks, which takes the link read there.
 */
#include "NiMain/NiExtraData.h"

#include <cstring>

#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiExtraData, NiObject);

namespace {
constexpr const char* kUnit = "NiMain/NiExtraData";
}

NiExtraData::NiExtraData() = default;

// The payload is owned here and freed directly. The chain goes through NiReleaseChain, because
// letting m_spNext release itself would nest one destructor inside another for each member it was
// the last to hold.
NiExtraData::~NiExtraData() {
  MAVOFree(m_pucPayload);
  NiReleaseChain(m_spNext, &NiExtraData::m_spNext);
}

NiObject* NiExtraData::Create() { return MAVO_NEW NiExtraData; }

u32 NiExtraData::CountChain(const NiExtraData* pkFirst) {
  u32 uiCount = 0;
  for (const NiExtraData* pkItem = pkFirst; pkItem != nullptr; pkItem = pkItem->GetNext()) ++uiCount;
  return uiCount;
}

// The old bytes go first, so pvData must not point into the current payload. The size is set last:
// a failed allocation leaves null and 0, never a size without bytes.
void NiExtraData::SetPayload(const void* pvData, u32 uiSize) {
  MAVOFree(m_pucPayload);
  m_pucPayload = nullptr;
  m_uiSize = 0;
  if (pvData == nullptr || uiSize == 0) return;
  m_pucPayload = static_cast<u8*>(MAVOAlloc(uiSize, __LINE__, kUnit));
  if (m_pucPayload == nullptr) return;
  std::memcpy(m_pucPayload, pvData, uiSize);
  m_uiSize = uiSize;
}

NiObject* NiExtraData::NewClone() {
  NiExtraData* pkClone = MAVO_NEW NiExtraData;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

void NiExtraData::CopyMembersTo(NiExtraData* pkClone) {
  AddToCloneMap(this, pkClone);
  if (CarriesPayload() && m_pucPayload != nullptr) {
    pkClone->SetPayload(m_pucPayload, m_uiSize);
  } else {
    // No bytes to copy: the clone keeps just the number, which a subclass still needs for its
    // record.
    pkClone->m_uiSize = m_uiSize;
  }
  pkClone->m_spNext = nullptr;
  if (NiChainWalk::OwnPartOnly(this)) return;
  NiExtraData* pkLast = pkClone;
  for (NiExtraData* pkItem = m_spNext; pkItem != nullptr && pkLast != nullptr; pkItem = pkItem->m_spNext) {
    // The mark makes the NewClone below copy this member alone; without it every member would
    // clone the rest of the chain again.
    NiChainWalk kWalk(pkItem);
    pkLast->m_spNext = NiKindCast<NiExtraData>(pkItem->NewClone());
    pkLast = pkLast->m_spNext;
  }
}

void NiExtraData::ReadFromStream(NiStream& kStream) {
  NiObject::ReadFromStream(kStream);
  kStream.ReadLinkID();
  NiBinaryLoad(kStream, m_uiSize);
  if (m_uiSize == 0 || !CarriesPayload()) return;
  // The payload is checked against what the file still holds before it is
  // allocated.
  if (!kStream.CheckAvailable(m_uiSize) ||
      (m_pucPayload = static_cast<u8*>(MAVOAlloc(m_uiSize, __LINE__, kUnit))) == nullptr) {
    // WriteToStream trusts a nonzero size to have bytes behind it, so the size is dropped together
    // with the payload.
    m_uiSize = 0;
    kStream.MarkCutShort();
    return;
  }
  NiBinaryLoad(kStream, m_pucPayload, m_uiSize);
}

void NiExtraData::ResolveLinks(NiStream& kStream) {
  NiObject::ResolveLinks(kStream);
  NiExtraData* pkNext = NiKindCast<NiExtraData>(kStream.GetNextLinkedObject());
  // A next link back into its own chain would make the chain endless.
  m_spNext = NiChainReaches<NiExtraData>(pkNext, this) ? nullptr : pkNext;
}

bool NiExtraData::RegisterForSave(NiStream& kStream) {
  const bool bOwnPartOnly = NiChainWalk::OwnPartOnly(this);
  if (!NiObject::RegisterForSave(kStream)) return false;
  if (bOwnPartOnly) return true;
  for (NiExtraData* pkItem = m_spNext; pkItem != nullptr; pkItem = pkItem->m_spNext) {
    NiChainWalk kWalk(pkItem);
    if (!pkItem->RegisterForSave(kStream)) break;  // the rest is registered already
  }
  return true;
}

void NiExtraData::WriteToStream(NiStream& kStream) {
  NiObject::WriteToStream(kStream);
  kStream.WriteLinkID(m_spNext);
  NiBinarySave(kStream, m_uiSize);
  if (m_uiSize != 0 && CarriesPayload()) NiBinarySave(kStream, m_pucPayload, m_uiSize);
}

bool NiExtraData::Equals(const NiObject* pkObject) const {
  const bool bOwnPartOnly = NiChainWalk::OwnPartOnly(this);
  if (!NiObject::Equals(pkObject)) return false;
  const NiExtraData* pkOther = NiKindCast<NiExtraData>(const_cast<NiObject*>(pkObject));
  if (pkOther == nullptr || m_uiSize != pkOther->m_uiSize) return false;
  // Presence is compared before the bytes so that memcmp gets two real blocks, whose sizes are
  // already known to match.
  if ((m_pucPayload == nullptr) != (pkOther->m_pucPayload == nullptr)) return false;
  if (m_pucPayload != nullptr && std::memcmp(m_pucPayload, pkOther->m_pucPayload, m_uiSize) != 0) return false;
  return bOwnPartOnly || RestOfChainEquals(pkOther);
}

bool NiExtraData::RestOfChainEquals(const NiExtraData* pkOther) const {
  const NiExtraData* pkTheirs = pkOther->m_spNext;
  for (const NiExtraData* pkMine = m_spNext; pkMine != nullptr; pkMine = pkMine->m_spNext) {
    if (pkTheirs == nullptr) return false;
    NiChainWalk kWalk(pkMine);
    if (!pkMine->Equals(pkTheirs)) return false;
    pkTheirs = pkTheirs->m_spNext;
  }
  // Both chains must end together: two further members here against three there leave pkTheirs
  // set, and the answer is false.
  return pkTheirs == nullptr;
}

void NiExtraData::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  pkStrings->Add(NiGetViewerHeaderString("NiExtraData"));
  pkStrings->Add(NiGetViewerString("m_uiSize", m_uiSize));
}
