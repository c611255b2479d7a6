// A switch node that picks its child at display time by the camera's
// distance from its centre (level of detail). Each child slot has a range
// [near, far) of distances; the highest-numbered slot whose range holds the
// distance is shown, and nothing when none does. Ranges scale with the
// node's world scale and the distance with the camera's LOD adjust.
#pragma once

#include "NiMain/NiSwitchNode.h"

class NiLODNode : public NiSwitchNode {
  NiDeclareRTTI

      public : struct Range {
    f32 m_fNear = 0.0f;
    f32 m_fFar = 0.0f;
    f32 m_fWorldNearSqr = 0.0f;
    f32 m_fWorldFarSqr = 0.0f;
  };

  // Index 0 and one range [0, 0).
  NiLODNode();
  ~NiLODNode() override;

  static NiObject* Create() { return MAVO_NEW NiLODNode; }
  NiObject* NewClone() override;

  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  // The world placement, the world centre and the squared world ranges.
  void UpdateWorldTransform() override;
  // Selects the child for the camera, then displays it.
  void Display(NiCamera* pkCamera) override;
  int FindCollisions(f32 fTime, NiCollisionMember* pkRecord, NiCollisionMember* pkOther) override;
  int TestCollisions(f32 fTime, NiCollisionMember* pkRecord, NiCollisionMember* pkOther) override;

  // The index for the camera: the highest child slot whose world range
  // holds the scaled squared distance, else -1. A child slot without a
  // range entry never matches.
  void SelectChild(NiCamera* pkCamera);

  // Entry i gets near and far (the array grows to i + 1 entries when
  // needed); the squared values follow at the next world update.
  void SetRange(u32 uiIndex, f32 fNear, f32 fFar);
  // A new array of n entries keeping the first min(old, n) entries; the
  // rest have near and far 0. An array that cannot be had leaves the old
  // one.
  void SetRangeCount(u32 uiCount);
  u32 GetRangeCount() const { return m_uiRangeCount; }
  const Range* GetRange(u32 uiIndex) const { return uiIndex < m_uiRangeCount ? &m_pkRanges[uiIndex] : nullptr; }

  const NiPoint3& GetModelCenter() const { return m_kCenter; }
  void SetModelCenter(const NiPoint3& kCenter) { m_kCenter = kCenter; }
  const NiPoint3& GetWorldCenter() const { return m_kWorldCenter; }

 protected:
  void CopyMembersTo(NiLODNode* pkClone);

 private:
  // The collision query over the children; a called test counts only when
  // it answers exactly 1.
  int CollideChildren(f32 fTime, NiCollisionMember* pkRecord, NiCollisionMember* pkOther, bool bTest);

  NiPoint3 m_kCenter;
  NiPoint3 m_kWorldCenter;
  Range* m_pkRanges = nullptr;
  u32 m_uiRangeCount = 0;
};
