/*
 * Keeps an owned name string and two chains linked through next pointers, extra data and time
 * controllers, holding a reference to the head of each. Loading takes two passes: ReadFromStream
 * reads the name and queues two link IDs, and ResolveLinks later collects the two objects in that
 * same order, which WriteToStream must also follow. Registration, clone fix-up and cloning call
 * only a chain's head and leave the walk to it, while equality and the viewer strings step through
 * the members here.
 */
#include "NiMain/NiObjectNET.h"

#include <cstring>

#include "NiMain/NiExtraData.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTimeController.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiObjectNET, NiObject);

namespace {
constexpr const char* kObjectNETUnit = "NiMain/NiObjectNET";

// The result comes from MAVOAlloc, so the caller owns it and frees it with MAVOFree; it is null
// for a null name or a failed allocation. For "Tree" with suffix 'C', n is 4: six bytes are
// allocated, 'C' goes to index 4 and the terminator to index 5. Without a suffix, five bytes do
// and the terminator sits at index 4.
char* CopyName(const char* pcName, char cSuffix) {
  if (pcName == nullptr) return nullptr;
  const std::size_t n = std::strlen(pcName);
  char* pcCopy = static_cast<char*>(MAVOAlloc(n + (cSuffix != '\0' ? 2 : 1), __LINE__, kObjectNETUnit));
  if (pcCopy == nullptr) return nullptr;
  std::memcpy(pcCopy, pcName, n);
  if (cSuffix != '\0') pcCopy[n] = cSuffix;
  pcCopy[n + (cSuffix != '\0' ? 1 : 0)] = '\0';
  return pcCopy;
}

// Both null, or both the same bytes.
bool SameText(const char* a, const char* b) {
  // At least one is null here, so the pointers are equal just when both are.
  if (a == nullptr || b == nullptr) return a == b;
  return std::strcmp(a, b) == 0;
}
}  // namespace

NiObjectNET::NiObjectNET() = default;

NiObjectNET::~NiObjectNET() {
  NiTimeController::ForgetTarget(this);
  MAVOFree(m_pName);
  RemoveAllExtraData();
  RemoveAllControllers();
}

void NiObjectNET::SetName(const char* pcName) {
  // The copy is made before the old name is freed, so the object's own GetName() may be passed in.
  // A failed copy leaves the object without a name.
  char* pcCopy = CopyName(pcName, '\0');
  MAVOFree(m_pName);
  m_pName = pcCopy;
}

void NiObjectNET::AddExtraData(NiExtraData* pkExtra) {
  if (pkExtra == nullptr) return;
  // The old head is linked behind the new item before the head moves. In the other order the item
  // would link to itself and the old chain would be lost.
  pkExtra->SetNext(m_spExtraData);
  m_spExtraData = pkExtra;
}

NiExtraData* NiObjectNET::GetExtraData() const { return m_spExtraData; }

void NiObjectNET::RemoveAllExtraData() { m_spExtraData = nullptr; }

void NiObjectNET::PrependController(NiTimeController* pkController) {
  if (pkController == nullptr) return;
  pkController->SetNext(m_spControllers);
  m_spControllers = pkController;
}

// Replaces the whole chain, not just its head: the controller arrives with whatever already
// follows it.
void NiObjectNET::SetControllers(NiTimeController* pkController) { m_spControllers = pkController; }

NiTimeController* NiObjectNET::GetControllers() const { return m_spControllers; }

void NiObjectNET::RemoveController(NiTimeController* pkController) {
  if (pkController == nullptr || !m_spControllers) return;
  // Held until the end, so that taking it out of the chain cannot destroy
  // it half way.
  NiRefPtr<NiTimeController> spHold = pkController;
  if (m_spControllers.Get() == pkController) {
    // The head moves on before the next link is cleared; clearing it first would drop the rest of
    // the chain.
    m_spControllers = pkController->GetNext();
    pkController->SetNext(nullptr);
    return;
  }
  // The links run one way only, so the loop stops at the item before the one sought. With A, B, C
  // and B to remove, it stops at A, links A to C and then clears B's link.
  for (NiTimeController* pkItem = m_spControllers; pkItem->GetNext() != nullptr; pkItem = pkItem->GetNext()) {
    if (pkItem->GetNext() == pkController) {
      pkItem->SetNext(pkController->GetNext());
      pkController->SetNext(nullptr);
      return;
    }
  }
}

void NiObjectNET::RemoveAllControllers() { m_spControllers = nullptr; }

void NiObjectNET::ReadFromStream(NiStream& kStream) {
  NiObject::ReadFromStream(kStream);
  MAVOFree(m_pName);
  kStream.ReadString(m_pName);
  kStream.ReadLinkID();  // extra data
  kStream.ReadLinkID();  // controllers
}

void NiObjectNET::ResolveLinks(NiStream& kStream) {
  NiObject::ResolveLinks(kStream);
  // Must match the order of the two ReadLinkID calls. If they were swapped, each kind cast would
  // meet an object of the wrong class and both chains would end up null.
  m_spExtraData = NiKindCast<NiExtraData>(kStream.GetNextLinkedObject());
  m_spControllers = NiKindCast<NiTimeController>(kStream.GetNextLinkedObject());
}

bool NiObjectNET::RegisterForSave(NiStream& kStream) {
  // An object reached a second time, perhaps round a loop of links, stops here, which ends the
  // recursion.
  if (!NiObject::RegisterForSave(kStream)) return false;
  if (m_spExtraData) m_spExtraData->RegisterForSave(kStream);
  if (m_spControllers) m_spControllers->RegisterForSave(kStream);
  return true;
}

void NiObjectNET::WriteToStream(NiStream& kStream) {
  NiObject::WriteToStream(kStream);
  kStream.WriteString(m_pName);
  kStream.WriteLinkID(m_spExtraData);
  kStream.WriteLinkID(m_spControllers);
}

bool NiObjectNET::Equals(const NiObject* pkObject) const {
  if (!NiObject::Equals(pkObject)) return false;
  const NiObjectNET* pkOther = NiKindCast<NiObjectNET>(const_cast<NiObject*>(pkObject));
  if (pkOther == nullptr || !SameText(m_pName, pkOther->m_pName)) return false;

  // The loop below watches only this object's chain. Without the count check, two items that match
  // the first two of another object's three would pass as equal. Order matters too, as items are
  // compared pair by pair.
  if (NiExtraData::CountChain(m_spExtraData) != NiExtraData::CountChain(pkOther->m_spExtraData)) return false;
  for (const NiExtraData *a = m_spExtraData, *b = pkOther->m_spExtraData; a != nullptr;
       a = a->GetNext(), b = b->GetNext()) {
    if (!a->Equals(b)) return false;
  }
  if (NiTimeController::CountChain(m_spControllers) != NiTimeController::CountChain(pkOther->m_spControllers)) {
    return false;
  }
  for (const NiTimeController *a = m_spControllers, *b = pkOther->m_spControllers; a != nullptr;
       a = a->GetNext(), b = b->GetNext()) {
    if (!a->Equals(b)) return false;
  }
  return true;
}

void NiObjectNET::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiObject::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiObjectNET"));
  pkStrings->Add(NiGetViewerString("m_pName", static_cast<const char*>(m_pName)));
  for (NiExtraData* pkExtra = m_spExtraData; pkExtra != nullptr; pkExtra = pkExtra->GetNext()) {
    pkExtra->AppendViewerStrings(pkStrings);
  }
  for (NiTimeController* pkItem = m_spControllers; pkItem != nullptr; pkItem = pkItem->GetNext()) {
    pkItem->AppendViewerStrings(pkStrings);
  }
}

void NiObjectNET::FixUpClone() {
  NiObject::FixUpClone();
  if (m_spControllers) m_spControllers->FixUpClone();
}

void NiObjectNET::CopyMembersTo(NiObjectNET* pkClone) {
  // Recorded before the chains are cloned, so that anything cloned below can find this object's
  // clone with FindClone.
  AddToCloneMap(this, pkClone);
  // Mode 0 falls through both tests and leaves the clone's name as it is, which is null for a new
  // object. In mode 2 "Tree" with suffix 'C' becomes "TreeC".
  if (cloneNameMode == 1) {
    pkClone->SetName(m_pName);
  } else if (cloneNameMode == 2) {
    MAVOFree(pkClone->m_pName);
    pkClone->m_pName = CopyName(m_pName, cloneNameSuffix);
  }
  // The head's own member copy clones the rest of the chain, so the clone's
  // chain keeps the source's order.
  if (m_spExtraData) pkClone->m_spExtraData = NiKindCast<NiExtraData>(m_spExtraData->NewClone());
  if (m_spControllers) pkClone->SetControllers(NiKindCast<NiTimeController>(m_spControllers->NewClone()));
}
