/*
 * Keeps two lists of member records and runs the pairwise collision pass over them. Adding
 * allocates a record and removing frees it, so a record lives exactly as long as it stands in its
 * list. The pass reads each object's stored mode when a pair comes up, then hands both records to
 * the collider's own TestCollisions.
 */
#include "NiMain/NiCollisionGroup.h"

#include "NiMain/NiAVObject.h"

namespace {
// A stored mode that takes part in nothing.
constexpr u32 kModeSkipped = 4;

bool TakesPart(const NiCollisionMember* pkRecord) {
  return pkRecord->m_pkObject->GetCollisionPropagation() != kModeSkipped;
}
}  // namespace

NiCollisionGroup::~NiCollisionGroup() { RemoveAll(); }

void NiCollisionGroup::AddMember(NiAVObject* pkObject, List eList, s32 iDepthLimit, u32 uiSplitThreshold) {
  if (pkObject == nullptr) return;
  pkObject->CreateWorldVertices();
  // Member and object under test start out the same; 0 and 2 mean that no self test is running and
  // the bound test is still to be made.
  NiCollisionMember* pkRecord = MAVO_NEW NiCollisionMember{0, 2, pkObject, pkObject, iDepthLimit, uiSplitThreshold};
  if (pkRecord != nullptr) ListOf(eList).Add(pkRecord);
}

void NiCollisionGroup::RemoveMember(List eList, NiAVObject* pkObject) {
  NiTArray<NiCollisionMember*>& kList = ListOf(eList);
  for (u32 i = 0; i < kList.GetSize(); ++i) {
    NiCollisionMember* pkRecord = kList.GetAt(i);
    if (pkRecord == nullptr || pkRecord->m_pkObject != pkObject) continue;
    // The last record moves into the freed slot.
    NiCollisionMember* pkLast = kList.RemoveAt(kList.GetSize() - 1);
    // A match at the end of the list is already out; putting it back would leave a freed pointer
    // in the list. Removing A from A, B, C gives C, B.
    if (pkLast != pkRecord) kList.SetAt(i, pkLast);
    MAVODelete(pkRecord);
    return;
  }
}

void NiCollisionGroup::FreeRecords(NiTArray<NiCollisionMember*>& kList) {
  while (kList.GetSize() != 0) MAVODelete(kList.RemoveAt(kList.GetSize() - 1));
}

void NiCollisionGroup::RemoveAll() {
  FreeRecords(m_kColliders);
  FreeRecords(m_kCollidees);
}

void NiCollisionGroup::UpdateWorldCollisionVolumes() {
  for (u32 i = 0; i < m_kColliders.GetSize(); ++i) {
    if (NiCollisionMember* pkRecord = m_kColliders.GetAt(i)) pkRecord->m_pkObject->UpdateWorldCollisionVolume();
  }
}

void NiCollisionGroup::TestCollisions(f32 fTime) {
  const u32 uiColliders = m_kColliders.GetSize();
  const u32 uiCollidees = m_kCollidees.GetSize();
  for (u32 i = 0; i < uiColliders; ++i) {
    NiCollisionMember* pkRecord = m_kColliders.GetAt(i);
    if (pkRecord == nullptr || !TakesPart(pkRecord)) continue;
    NiAVObject* pkObject = pkRecord->m_pkObject;
    // A collider is never second against an earlier one.
    for (u32 j = i + 1; j < uiColliders; ++j) {
      NiCollisionMember* pkOther = m_kColliders.GetAt(j);
      // The answer is dropped, so a callback that asks to stop does not end the group's pass.
      // Three colliders and two collidees give 3 + 6 = 9 pairs.
      if (pkOther != nullptr && TakesPart(pkOther)) pkObject->TestCollisions(fTime, pkRecord, pkOther);
    }
    for (u32 k = 0; k < uiCollidees; ++k) {
      NiCollisionMember* pkOther = m_kCollidees.GetAt(k);
      if (pkOther != nullptr && TakesPart(pkOther)) pkObject->TestCollisions(fTime, pkRecord, pkOther);
    }
  }
}
