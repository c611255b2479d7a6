// A node that shows one child at a time: the child at its index (-1 shows
// nothing). By default (flag 0x400) it also updates only that child; a
// child that becomes active later is brought up to date with the last
// update's time when it is first displayed. Each only-active pass counts up
// an update stamp and marks the child it updated with it; any change of
// children starts the count again, so the next display catches up.
#pragma once

#include "NiMain/NiNode.h"

class NiSwitchNode : public NiNode {
  NiDeclareRTTI

      public : static constexpr u16 UPDATE_ONLY_ACTIVE_MASK = 0x0400;

  NiSwitchNode();
  ~NiSwitchNode() override = default;

  static NiObject* Create() { return MAVO_NEW NiSwitchNode; }
  NiObject* NewClone() override;

  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  void UpdateControllers(f32 fTime) override;
  // The node's answer, then always selective (flag 0x10 set).
  void SetSelectiveUpdateFlags(bool& bSelectiveUpdate, bool bTransformsChange, bool& bRigid) override;
  void UpdateDownward(f32 fTime, bool bUpdateControllers) override;
  void UpdateSelectiveDownward(f32 fTime) override;
  void UpdateRigidDownward(f32 fTime) override;
  // Catches the active child up when its stamp is old, then culls it.
  void Display(NiCamera* pkCamera) override;
  int FindCollisions(f32 fTime, NiCollisionMember* pkRecord, NiCollisionMember* pkOther) override;
  int TestCollisions(f32 fTime, NiCollisionMember* pkRecord, NiCollisionMember* pkOther) override;
  // The node's ray pick over the active child alone.
  bool PickRay(const NiPoint3& kOrigin, const NiPoint3& kDirection, NiRayPick& kPick) override;
  void RecomputeWorldBound() override;

  void AddChild(NiAVObject* pkChild, bool bFillGap = false) override;
  NiRefPtr<NiAVObject> RemoveChild(NiAVObject* pkChild) override;
  NiRefPtr<NiAVObject> RemoveChildAt(u32 uiIndex) override;
  NiRefPtr<NiAVObject> SetChildAt(u32 uiIndex, NiAVObject* pkChild) override;

  // The index is a plain field: nothing checks it against the children.
  s32 GetIndex() const { return m_iIndex; }
  void SetIndex(s32 iIndex) { m_iIndex = iIndex; }
  // The active child (null for a negative index, an index beyond the
  // children or an empty slot).
  NiAVObject* GetActiveChild() const { return m_iIndex < 0 ? nullptr : GetAt(u32(m_iIndex)); }
  bool GetUpdateOnlyActive() const { return (GetFlags() & UPDATE_ONLY_ACTIVE_MASK) != 0; }
  void SetUpdateOnlyActive(bool bOnlyActive) { SetBit(bOnlyActive, UPDATE_ONLY_ACTIVE_MASK); }
  u32 GetUpdateStamp() const { return m_uiUpdateStamp; }
  u32 GetChildStamp(u32 uiIndex) const { return m_kChildStamps.GetAt(uiIndex); }
  f32 GetLastUpdateTime() const { return m_fLastUpdateTime; }

 protected:
  void CopyMembersTo(NiSwitchNode* pkClone);
  // The member record of a child, made the way the collision walk makes
  // one: not in a self test, bound test to do, the child under test, the
  // other words as in the node's record.
  static NiCollisionMember ChildRecord(const NiCollisionMember& kRecord, NiAVObject* pkChild);
  // After a removal: an index at or beyond the children held moves to the
  // last one held.
  void ClampIndexAfterRemoval();

  s32 m_iIndex = -1;
  f32 m_fLastUpdateTime = 0.0f;
  u32 m_uiUpdateStamp = 1;
  NiTArray<u32> m_kChildStamps{1, 1};
  u32 m_uiLastUpdateControllers = 1;

 private:
  // The selective (or rigid) downward pass.
  void SelectivePass(f32 fTime, bool bRigid);
  // The end of an only-active pass over the active child: the child's
  // stamp, and the node's bound and bound flag from the child.
  void EndOnlyActivePass(NiAVObject* pkChild);
};
