// The interior object of the scene graph: holds child objects at stable
// indices (removal leaves an empty slot) and the dynamic effects that act on
// its subtree, and turns every traversal into a walk over its children. It
// is the only parent type. A node refuses a child that would make the graph
// cyclic (the node itself or one of its ancestors).
#pragma once

#include "NiMain/NiAVObject.h"
#include "NiMain/NiTArray.h"

class NiDynamicEffect;

class NiNode : public NiAVObject {
  NiDeclareRTTI

      public : NiNode();
  // Detaches every effect and removes every child (each loses its parent
  // link and, unless held elsewhere, is destroyed).
  ~NiNode() override;

  static NiObject* Create();
  NiObject* NewClone() override;
  // Registers the scene graph's loaders and installs the flag pass that
  // files older than the stored update flags need after loading.
  static void RegisterLoaders();

  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  void FixUpClone() override;

  void UpdateControllers(f32 fTime) override;
  void ComputeModelBound() override;
  void ApplyTransform(const NiMatrix3& kRotate, const NiPoint3& kTranslate, bool bInParentSpace) override;
  void CreateWorldVertices() override;
  void UpdateWorldVertices() override;
  void DestroyWorldVertices() override;
  void CreateWorldNormals() override;
  void UpdateWorldNormals() override;
  void DestroyWorldNormals() override;
  NiAVObject* FindObjectByName(const char* pcName) override;
  void SetSelectiveUpdateFlags(bool& bSelectiveUpdate, bool bTransformsChange, bool& bRigid) override;
  void CreateCollisionData(u32 uiParameter) override;
  void DeleteCollisionData() override;
  void UpdateDownward(f32 fTime, bool bUpdateControllers) override;
  void UpdateSelectiveDownward(f32 fTime) override;
  void UpdateRigidDownward(f32 fTime) override;
  bool HasValidWorldBound() const override { return (GetFlags() & WORLD_BOUND_VALID_MASK) != 0; }
  void ApplyPropertyStateDownward(NiPropertyState* pkState) override;
  void ApplyEffectStateDownward(NiDynamicEffectState* pkState) override;
  void Display(NiCamera* pkCamera) override;
  void UpdateWorldCollisionVolume() override;
  // The node-level collision query over this node (the first record's
  // object) and the second record's object: yes/no, or reporting (1 only
  // when a callback asked to stop).
  int FindCollisions(f32 fTime, NiCollisionMember* pkFirst, NiCollisionMember* pkSecond) override;
  int TestCollisions(f32 fTime, NiCollisionMember* pkFirst, NiCollisionMember* pkSecond) override;
  bool PickRay(const NiPoint3& kOrigin, const NiPoint3& kDirection, NiRayPick& kPick) override;
  void RecomputeWorldBound() override;

  // Child operations. A child that is this node or one of its ancestors is
  // refused (reported on the debug console).
  // Moves the child here (from any node that holds it, this one included):
  // into the lowest empty slot when bFillGap, else after the last used one.
  virtual void AddChild(NiAVObject* pkChild, bool bFillGap = false);
  // Empties the first slot holding the child and hands its reference over;
  // null when no slot holds it.
  virtual NiRefPtr<NiAVObject> RemoveChild(NiAVObject* pkChild);
  virtual NiRefPtr<NiAVObject> RemoveChildAt(u32 uiIndex);
  // Stores the child at the index (growing the array) and answers the child
  // that was there.
  virtual NiRefPtr<NiAVObject> SetChildAt(u32 uiIndex, NiAVObject* pkChild);
  // The world bound again from the children, then the same up to the root.
  virtual void UpdateUpward();

  // The used size of the child array (empty slots included) and a slot.
  u32 GetArrayCount() const { return m_kChildren.GetSize(); }
  u32 GetChildCount() const { return m_kChildren.GetEffectiveSize(); }
  NiAVObject* GetAt(u32 uiIndex) const { return m_kChildren.GetAt(uiIndex); }
  const NiTArray<NiRefPtr<NiAVObject>>& GetChildren() const { return m_kChildren; }

  // Effects (newest first; no references held). Each side of the pairing
  // checks for presence first, so the mutual calls end after one exchange.
  void AttachEffect(NiDynamicEffect* pkEffect);
  void DetachEffect(NiDynamicEffect* pkEffect);
  void RemoveAllEffects();
  const NiTSimpleList<NiDynamicEffect*>& GetEffectList() const { return m_kEffectList; }

  // The states in force at this node, built from the root down.
  NiRefPtr<NiPropertyState> GetPropertyState();
  NiRefPtr<NiDynamicEffectState> GetEffectState();
  NiRefPtr<NiDynamicEffectState> ApplyEffectsToState(NiDynamicEffectState* pkState, bool bCopy);

  const NiBound& GetModelBound() const { return m_kModelBound; }
  void SetModelBound(const NiBound& kBound) { m_kModelBound = kBound; }

  // The deepest nesting of nodes among a file's loaded objects (the
  // stream's limit check).
  static u32 NestingDepth(const NiTArray<NiRefPtr<NiObject>>& kObjects);

 protected:
  void CopyMembersTo(NiNode* pkClone);
  // The motion that ApplyTransform hands the children: the given one, or
  // (in parent space) the same motion expressed in this node's own frame.
  void GetChildMotion(const NiMatrix3& kRotate, const NiPoint3& kTranslate, bool bInParentSpace,
                      NiMatrix3& kChildRotate, NiPoint3& kChildTranslate) const;
  void AttachClonedEffects(NiNode* pkClone);
  // True when the child would make the graph cyclic; reports it.
  bool RefusesChild(const NiAVObject* pkChild) const;
  // Merges the world bounds of the children that have one and sets
  // WorldBoundValid by whether any did.
  void MergeChildBounds();

 private:
  NiTArray<NiRefPtr<NiAVObject>> m_kChildren{1, 1};
  NiTSimpleList<NiDynamicEffect*> m_kEffectList;
  NiBound m_kModelBound;
};
