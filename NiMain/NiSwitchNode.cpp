/*
 * Narrows the node's update, bound and collision passes to the child at m_iIndex while the
 * only-active flag is set, and hands them to NiNode when it is not. Display and PickRay keep to
 * the active child whatever the flag says. The downward passes save their time and raise
 * m_uiUpdateStamp; Display compares that count with the child's slot in m_kChildStamps and replays
 * the saved update when they differ. Changes to the child array must therefore go through the
 * methods here, which keep the stamps in step.
 */
#include "NiMain/NiSwitchNode.h"

#include "NiMain/NiCollisionMember.h"
#include "NiMain/NiRayPick.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiSwitchNode, NiNode);

NiSwitchNode::NiSwitchNode() { SetUpdateOnlyActive(true); }

NiObject* NiSwitchNode::NewClone() {
  NiSwitchNode* pkClone = MAVO_NEW NiSwitchNode;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

// Only the index is added to the base copy here; the stamps and the last update time are not
// carried over.
void NiSwitchNode::CopyMembersTo(NiSwitchNode* pkClone) {
  NiNode::CopyMembersTo(pkClone);
  pkClone->m_iIndex = m_iIndex;
}

// Child management.

void NiSwitchNode::ClampIndexAfterRemoval() {
  // With index 2 and two children left the index becomes 1; with none left it becomes -1, which
  // shows nothing.
  const s32 iHeld = s32(GetChildCount());
  if (m_iIndex != -1 && m_iIndex >= iHeld) m_iIndex = iHeld - 1;
}

void NiSwitchNode::AddChild(NiAVObject* pkChild, bool bFillGap) {
  NiNode::AddChild(pkChild, bFillGap);
  // Stamp 0 differs from the restarted count of 1, so the new child is updated before it is first
  // shown.
  m_kChildStamps.Add(0);
  m_uiUpdateStamp = 1;
}

NiRefPtr<NiAVObject> NiSwitchNode::RemoveChild(NiAVObject* pkChild) {
  // The null test keeps a null pkChild from matching an empty slot. When nothing matches, the
  // count is still restarted and the index still clamped.
  for (u32 i = 0; pkChild != nullptr && i < GetArrayCount(); ++i) {
    if (GetAt(i) == pkChild) return RemoveChildAt(i);
  }
  m_uiUpdateStamp = 1;
  ClampIndexAfterRemoval();
  return nullptr;
}

NiRefPtr<NiAVObject> NiSwitchNode::RemoveChildAt(u32 uiIndex) {
  // Emptying the last stamp shrinks the stamp array by that one slot.
  if (uiIndex < GetArrayCount()) m_kChildStamps.RemoveAt(uiIndex);
  NiRefPtr<NiAVObject> spRemoved = NiNode::RemoveChildAt(uiIndex);
  m_uiUpdateStamp = 1;
  // Must follow the base removal, because it counts the children still held.
  ClampIndexAfterRemoval();
  return spRemoved;
}

NiRefPtr<NiAVObject> NiSwitchNode::SetChildAt(u32 uiIndex, NiAVObject* pkChild) {
  // Clears the stamp of the child that was in the slot, so that its replacement does not pass for
  // updated. The index is not clamped here.
  m_kChildStamps.SetAtAndGrow(uiIndex, 0);
  m_uiUpdateStamp = 1;
  return NiNode::SetChildAt(uiIndex, pkChild);
}

// Update passes.

void NiSwitchNode::EndOnlyActivePass(NiAVObject* pkChild) {
  // Callers have already turned away a negative index and updated the child; run earlier, this
  // would copy the child's old bound.
  m_kChildStamps.SetAtAndGrow(u32(m_iIndex), m_uiUpdateStamp);
  SetBit(pkChild->HasValidWorldBound(), WORLD_BOUND_VALID_MASK);
  SetWorldBound(pkChild->GetWorldBound());
}

void NiSwitchNode::UpdateDownward(f32 fTime, bool bUpdateControllers) {
  // Saved before any return, because Display needs both values to catch a child up later.
  m_fLastUpdateTime = fTime;
  m_uiLastUpdateControllers = bUpdateControllers ? 1 : 0;
  if (!GetUpdateOnlyActive()) {
    NiNode::UpdateDownward(fTime, bUpdateControllers);
    return;
  }
  // Counted even when nothing is shown, which makes the stamps of the other children old. For
  // example, a pass raises 1 to 2 and marks child 0 with 2; after SetIndex(1), Display finds 0
  // against 2, updates child 1 and marks it, and the next Display only culls.
  ++m_uiUpdateStamp;
  if (m_iIndex < 0) return;
  if (bUpdateControllers) {
    UpdatePropertyControllers(fTime);
    UpdateObjectControllers(fTime);
  }
  // Comes after the node's own controllers and before the child's update, so that the child works
  // from this pass's transform.
  UpdateWorldTransform();
  NiAVObject* pkChild = GetActiveChild();
  if (pkChild == nullptr) return;
  pkChild->UpdateDownward(fTime, bUpdateControllers);
  EndOnlyActivePass(pkChild);
}

void NiSwitchNode::UpdateSelectiveDownward(f32 fTime) { SelectivePass(fTime, false); }

void NiSwitchNode::UpdateRigidDownward(f32 fTime) { SelectivePass(fTime, true); }

void NiSwitchNode::SelectivePass(f32 fTime, bool bRigid) {
  // m_uiLastUpdateControllers is not touched, so a catch-up after this pass uses the choice of the
  // last UpdateDownward.
  m_fLastUpdateTime = fTime;
  if (!GetUpdateOnlyActive()) {
    if (bRigid) {
      NiNode::UpdateRigidDownward(fTime);
    } else {
      NiNode::UpdateSelectiveDownward(fTime);
    }
    return;
  }
  ++m_uiUpdateStamp;
  if (m_iIndex < 0) return;
  if (GetSelectiveUpdatePropertyControllers()) UpdatePropertyControllers(fTime);
  UpdateObjectControllers(fTime);
  UpdateWorldTransform();
  NiAVObject* pkChild = GetActiveChild();
  if (pkChild == nullptr) return;
  // A child that is not selective is passed over, yet it is still stamped and its bound still
  // taken below.
  if (pkChild->GetSelectiveUpdate()) {
    // The rigid pass keeps to rigid passes below it.
    if (bRigid || pkChild->GetSelectiveUpdateRigid()) {
      pkChild->UpdateRigidDownward(fTime);
    } else {
      pkChild->UpdateSelectiveDownward(fTime);
    }
  }
  EndOnlyActivePass(pkChild);
}

void NiSwitchNode::UpdateControllers(f32 fTime) {
  if (!GetUpdateOnlyActive()) {
    NiNode::UpdateControllers(fTime);
    return;
  }
  if (m_iIndex < 0) return;
  UpdatePropertyControllers(fTime);
  UpdateObjectControllers(fTime);
  if (NiAVObject* pkChild = GetActiveChild()) pkChild->UpdateControllers(fTime);
}

void NiSwitchNode::SetSelectiveUpdateFlags(bool& bSelectiveUpdate, bool bTransformsChange, bool& bRigid) {
  NiNode::SetSelectiveUpdateFlags(bSelectiveUpdate, bTransformsChange, bRigid);
  // Set after the base call, which may have answered false for a subtree with nothing selective in
  // it. bRigid stays as the base left it.
  bSelectiveUpdate = true;
  SetSelectiveUpdate(true);
}

void NiSwitchNode::RecomputeWorldBound() {
  if (!GetUpdateOnlyActive()) {
    NiNode::RecomputeWorldBound();
    return;
  }
  NiAVObject* pkChild = GetActiveChild();
  if (pkChild != nullptr && pkChild->HasValidWorldBound()) {
    SetWorldBound(pkChild->GetWorldBound());
    SetBit(true, WORLD_BOUND_VALID_MASK);
  } else {
    // Only the flag is cleared; the old bound values stay in place.
    SetBit(false, WORLD_BOUND_VALID_MASK);
  }
}

// Display, collisions and picking.

void NiSwitchNode::Display(NiCamera* pkCamera) {
  NiAVObject* pkChild = GetActiveChild();
  if (pkChild == nullptr) return;
  // A slot that was never stamped reads as 0 and so counts as old. With the only-active flag off
  // the count stands still, so a child is caught up here once and then just culled.
  if (m_kChildStamps.GetAt(u32(m_iIndex)) != m_uiUpdateStamp) {
    m_kChildStamps.SetAtAndGrow(u32(m_iIndex), m_uiUpdateStamp);
    pkChild->UpdateDownward(m_fLastUpdateTime, m_uiLastUpdateControllers != 0);
  }
  pkChild->Cull(pkCamera);
}

NiCollisionMember NiSwitchNode::ChildRecord(const NiCollisionMember& kRecord, NiAVObject* pkChild) {
  NiCollisionMember kChild = kRecord;
  kChild.m_bInSelfTest = 0;
  kChild.m_uiBoundResult = 2;
  kChild.m_pkObject = pkChild;
  return kChild;
}

int NiSwitchNode::FindCollisions(f32 fTime, NiCollisionMember* pkRecord, NiCollisionMember* pkOther) {
  if (!GetUpdateOnlyActive()) return NiNode::FindCollisions(fTime, pkRecord, pkOther);
  NiAVObject* pkChild = GetActiveChild();
  if (pkChild == nullptr || pkOther == nullptr || pkOther->m_pkObject == nullptr) return 0;
  NiCollisionMember kChild = ChildRecord(*pkRecord, pkChild);
  // The records change places: the other object leads the walk and meets the child in this node's
  // stead. Any nonzero answer becomes 1, while TestCollisions passes the answer on as it is.
  return pkOther->m_pkObject->FindCollisions(fTime, pkOther, &kChild) != 0 ? 1 : 0;
}

int NiSwitchNode::TestCollisions(f32 fTime, NiCollisionMember* pkRecord, NiCollisionMember* pkOther) {
  if (!GetUpdateOnlyActive()) return NiNode::TestCollisions(fTime, pkRecord, pkOther);
  NiAVObject* pkChild = GetActiveChild();
  if (pkChild == nullptr || pkOther == nullptr || pkOther->m_pkObject == nullptr) return 0;
  NiCollisionMember kChild = ChildRecord(*pkRecord, pkChild);
  return pkOther->m_pkObject->TestCollisions(fTime, pkOther, &kChild);
}

bool NiSwitchNode::PickRay(const NiPoint3& kOrigin, const NiPoint3& kDirection, NiRayPick& kPick) {
  NiAVObject* pkChild = GetActiveChild();
  if (pkChild == nullptr) return false;
  if (kPick.m_bSkipAppCulled && GetAppCulled()) return false;
  // A ray that misses this node's bound never reaches the child, so the pick depends on the bound
  // taken over in the last pass.
  if (!RayHitsBound(kOrigin, kDirection)) return false;
  if (!kPick.m_bTestTriangles && kPick.m_eFindMode == NiRayPick::FIND_FIRST) {
    // At bound level a first-hit pick reports the highest node the ray meets.
    NiRayPickRecord* pkRecord = MAVO_NEW NiRayPickRecord;
    if (pkRecord == nullptr) return false;
    pkRecord->m_spObject = this;
    kPick.AddRecord(pkRecord);
    return true;
  }
  return pkChild->PickRay(kOrigin, kDirection, kPick);
}

// Stream.

void NiSwitchNode::ReadFromStream(NiStream& kStream) {
  NiNode::ReadFromStream(kStream);
  // Read after the base part, in the order WriteToStream uses. The value is not checked;
  // GetActiveChild answers null for an index outside the children.
  NiBinaryLoad(kStream, m_iIndex);
}

void NiSwitchNode::WriteToStream(NiStream& kStream) {
  NiNode::WriteToStream(kStream);
  NiBinarySave(kStream, m_iIndex);
}

bool NiSwitchNode::Equals(const NiObject* pkObject) const {
  if (!NiNode::Equals(pkObject)) return false;
  const NiSwitchNode* pkOther = static_cast<const NiSwitchNode*>(pkObject);
  // Stamps and update times are left out, so two nodes updated at different times can still be
  // equal.
  return m_iIndex == pkOther->m_iIndex && GetUpdateOnlyActive() == pkOther->GetUpdateOnlyActive();
}

void NiSwitchNode::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiNode::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiSwitchNode::ms_kRTTI.GetName()));
  pkStrings->Add(NiGetViewerString("m_iIndex", int(m_iIndex)));
  pkStrings->Add(NiGetViewerString("m_bUpdateOnlyActive", GetUpdateOnlyActive()));
}
