// The abstract base of everything placed in the scene graph: nodes,
// geometry, lights, texture effects and cameras. It keeps a placement
// relative to its parent node and the world placement derived from it, a
// world bounding sphere, world velocities for moving collision tests, a list
// of properties and the collision hooks, and declares the operations that
// every traversal of the tree runs: the downward update passes, the passes
// that hand property and effect states down, culling, collision queries and
// ray picking. Every parent is an NiNode.
#pragma once

#include "NiMain/NiBound.h"
#include "NiMain/NiObjectNET.h"
#include "NiMain/NiPoint3.h"
#include "NiMain/NiProperty.h"
#include "NiMain/NiPropertyState.h"
#include "NiMain/NiTSimpleList.h"
#include "NiMain/NiTransformRecord.h"

class NiAVObject;
class NiBoundingVolume;
class NiCamera;
class NiDynamicEffectState;
class NiNode;
class NiRayPick;
struct NiCollisionMember;

// What the collision system fills for a found contact before it asks the
// two members' callbacks.
struct NiCollisionRecord {
  NiAVObject* m_pkObject0 = nullptr;
  NiAVObject* m_pkObject1 = nullptr;
  NiAVObject* m_pkPart0 = nullptr;
  NiAVObject* m_pkPart1 = nullptr;
  f32 m_fTime = 0.0f;
  NiPoint3 m_kPoint;
  NiPoint3 m_kNormal0;
  NiPoint3 m_kNormal1;
};

class NiAVObject : public NiObjectNET {
  NiDeclareRTTI
      // Nodes keep the parent links of their children.
      friend class NiNode;

 public:
  // Flag word.
  static constexpr u16 APP_CULLED_MASK = 0x0001;
  static constexpr u16 PROPAGATION_MASK = 0x000E;
  static constexpr u16 PROPAGATION_SHIFT = 1;
  static constexpr u16 SELECTIVE_UPDATE_MASK = 0x0010;
  static constexpr u16 SELECTIVE_XFORMS_MASK = 0x0020;
  static constexpr u16 SELECTIVE_PROP_CONTROLLER_MASK = 0x0040;
  static constexpr u16 SELECTIVE_RIGID_MASK = 0x0080;
  static constexpr u16 WORLD_BOUND_VALID_MASK = 0x0100;

  // Collision propagation modes (flag bits 1 to 3).
  enum PropagationMode : u32 { PROPAGATE_NONE = 0, USE_TRIANGLES = 1, USE_OBBS = 2, CONTINUE = 3 };

  // Called when this object takes part in a found collision; an answer of 1
  // lets the triangle walk stop searching the pair.
  using CollisionCallback = int (*)(NiCollisionRecord* pkRecord);

  NiAVObject();
  ~NiAVObject() override;

  // Object model and stream.
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  void FixUpClone() override;

  // The traversal operations, in their fixed order.
  virtual void UpdateControllers(f32 fTime);
  virtual void ComputeModelBound() {}
  virtual void ApplyTransform(const NiMatrix3& kRotate, const NiPoint3& kTranslate, bool bInParentSpace);
  virtual void CreateWorldVertices() {}
  virtual void UpdateWorldVertices() {}
  virtual void DestroyWorldVertices() {}
  virtual void CreateWorldNormals() {}
  virtual void UpdateWorldNormals() {}
  virtual void DestroyWorldNormals() {}
  virtual NiAVObject* FindObjectByName(const char* pcName);
  virtual void SetSelectiveUpdateFlags(bool& bSelectiveUpdate, bool bTransformsChange, bool& bRigid);
  virtual void CreateCollisionData(u32) {}
  virtual void DeleteCollisionData() {}
  virtual void UpdateDownward(f32 fTime, bool bUpdateControllers);
  virtual void UpdateSelectiveDownward(f32 fTime);
  virtual void UpdateRigidDownward(f32 fTime);
  virtual bool HasValidWorldBound() const { return true; }
  virtual void ApplyPropertyStateDownward(NiPropertyState*) {}
  virtual void ApplyEffectStateDownward(NiDynamicEffectState*) {}
  virtual NiRefPtr<NiPropertyState> GetCurrentPropertyState();
  virtual NiRefPtr<NiDynamicEffectState> GetCurrentEffectState();
  virtual void Display(NiCamera*) {}
  virtual void UpdateWorldCollisionVolume();
  virtual int FindCollisions(f32, NiCollisionMember*, NiCollisionMember*) { return 0; }
  virtual int TestCollisions(f32, NiCollisionMember*, NiCollisionMember*) { return 0; }
  virtual bool PickRay(const NiPoint3&, const NiPoint3&, NiRayPick&) { return false; }
  virtual void RecomputeWorldBound() {}
  virtual void UpdateWorldTransform();

  // The full update of this subtree, then the bounds of the ancestors.
  void Update(f32 fTime, bool bUpdateControllers = true);
  // The selective update of this subtree, then the bounds of the ancestors.
  void UpdateSelective(f32 fTime);
  // Rebuild the property and effect states of the subtree; run again
  // whenever properties or effects are attached or removed below.
  void PropagateProperties();
  void PropagateEffects();
  // Displays this object through the camera unless it is app-culled or its
  // bound lies wholly outside an active frustum plane; planes passed here
  // count again for the siblings.
  void Cull(NiCamera* pkCamera);
  bool IsOutsideFrustum(NiCamera* pkCamera);
  // Whether the ray meets the world bound (an origin inside always does).
  bool RayHitsBound(const NiPoint3& kOrigin, const NiPoint3& kDirection) const;

  // Properties: attach with GetPropertyList().AddHead.
  NiTSimpleList<NiRefPtr<NiProperty>>& GetPropertyList() { return m_kPropertyList; }
  const NiTSimpleList<NiRefPtr<NiProperty>>& GetPropertyList() const { return m_kPropertyList; }
  // The first property of the type in list order (no reference added).
  NiProperty* GetPropertyByType(u32 uiType) const;
  // Unlinks the first property of the type and hands its reference over.
  NiRefPtr<NiProperty> RemovePropertyByType(u32 uiType);
  // The state with this object's properties stored over the given one: the
  // given state itself when the list is empty, else a copy (bCopy) or the
  // given state changed in place.
  NiRefPtr<NiPropertyState> ApplyPropertiesToState(NiPropertyState* pkState, bool bCopy);
  bool HasPropertyController() const;
  bool HasTransformController() const;

  // Leaves the current parent (which lets go of its reference) and records
  // the new one; no reference is taken on the parent.
  void SetParent(NiNode* pkParent);
  NiNode* GetParent() const { return m_pkParent; }

  // Flag word.
  u16 GetFlags() const { return m_usFlags; }
  void SetFlags(u16 usFlags) { m_usFlags = usFlags; }
  bool GetAppCulled() const { return (m_usFlags & APP_CULLED_MASK) != 0; }
  void SetAppCulled(bool bCulled) { SetBit(bCulled, APP_CULLED_MASK); }
  u32 GetCollisionPropagation() const { return u32(m_usFlags & PROPAGATION_MASK) >> PROPAGATION_SHIFT; }
  void SetCollisionPropagation(u32 uiMode) {
    m_usFlags = u16((m_usFlags & ~PROPAGATION_MASK) | (uiMode << PROPAGATION_SHIFT));
  }
  bool GetSelectiveUpdate() const { return (m_usFlags & SELECTIVE_UPDATE_MASK) != 0; }
  void SetSelectiveUpdate(bool b) { SetBit(b, SELECTIVE_UPDATE_MASK); }
  bool GetSelectiveUpdateTransforms() const { return (m_usFlags & SELECTIVE_XFORMS_MASK) != 0; }
  void SetSelectiveUpdateTransforms(bool b) { SetBit(b, SELECTIVE_XFORMS_MASK); }
  bool GetSelectiveUpdatePropertyControllers() const { return (m_usFlags & SELECTIVE_PROP_CONTROLLER_MASK) != 0; }
  void SetSelectiveUpdatePropertyControllers(bool b) { SetBit(b, SELECTIVE_PROP_CONTROLLER_MASK); }
  bool GetSelectiveUpdateRigid() const { return (m_usFlags & SELECTIVE_RIGID_MASK) != 0; }
  void SetSelectiveUpdateRigid(bool b) { SetBit(b, SELECTIVE_RIGID_MASK); }

  // Local and world placement.
  const NiMatrix3& GetRotate() const { return m_kLocal.m_kRotate; }
  void SetRotate(const NiMatrix3& kRotate) { m_kLocal.m_kRotate = kRotate; }
  const NiPoint3& GetTranslate() const { return m_kLocal.m_kTranslate; }
  void SetTranslate(const NiPoint3& kTranslate) { m_kLocal.m_kTranslate = kTranslate; }
  f32 GetScale() const { return m_kLocal.m_fScale; }
  void SetScale(f32 fScale) { m_kLocal.m_fScale = fScale; }
  const NiTransformRecord& GetLocalTransform() const { return m_kLocal; }
  void SetLocalTransform(const NiTransformRecord& kLocal) { m_kLocal = kLocal; }
  const NiMatrix3& GetWorldRotate() const { return m_kWorld.m_kRotate; }
  const NiPoint3& GetWorldTranslate() const { return m_kWorld.m_kTranslate; }
  f32 GetWorldScale() const { return m_kWorld.m_fScale; }
  const NiTransformRecord& GetWorldTransform() const { return m_kWorld; }
  void SetWorldTransform(const NiTransformRecord& kWorld) { m_kWorld = kWorld; }
  const NiBound& GetWorldBound() const { return m_kWorldBound; }
  void SetWorldBound(const NiBound& kBound) { m_kWorldBound = kBound; }
  const NiPoint3& GetVelocity() const { return m_kLocalVelocity; }
  void SetVelocity(const NiPoint3& kVelocity) { m_kLocalVelocity = kVelocity; }
  const NiPoint3& GetWorldVelocity() const { return m_kWorldVelocity; }
  void SetWorldVelocity(const NiPoint3& kVelocity) { m_kWorldVelocity = kVelocity; }

  // Collision hooks.
  // The object takes ownership; also makes the world volume from it.
  void SetModelCollisionVolume(NiBoundingVolume* pkVolume);
  NiBoundingVolume* GetModelCollisionVolume() const { return m_pkModelABV; }
  NiBoundingVolume* GetWorldCollisionVolume() const { return m_pkWorldABV; }
  bool TestBoundsCollision(NiAVObject* pkOther, f32 fSpan);
  bool FindBoundsCollision(NiAVObject* pkOther, f32 fSpan, f32& fTime, NiPoint3& kContact, bool bComputeNormals,
                           NiPoint3& kNormal0, NiPoint3& kNormal1);
  // Calls the callbacks of both objects of the record, each with itself as
  // object 0 and its own normal as normal 0 (the normals stay exchanged
  // when object 1 was asked). True when either answered nonzero.
  static bool InvokeCollisionCallbacks(NiCollisionRecord& kRecord);
  void SetCollisionCallback(CollisionCallback pfnCallback) { m_pfnCollisionCallback = pfnCallback; }
  CollisionCallback GetCollisionCallback() const { return m_pfnCollisionCallback; }
  void SetCollisionData(void* pvData) { m_pvCollisionData = pvData; }
  void* GetCollisionData() const { return m_pvCollisionData; }

  // "label = NONE", "USE_TRIANGLES", "USE_OBBS", "CONTINUE" (modes 4 to 7
  // as "MODE4" ... "MODE7").
  static char* GetPropagationViewerString(const char* pcLabel, u32 uiMode);

  // While zero, the world velocity of an object with a parent is left as
  // it was by the world-transform update.
  static u32 ms_bPropagateVelocity;

  // The flag pass that old files need after loading (installed in the
  // stream by the scene graph's registration).
  static void FixUpOldFileFlags(NiObject* pkObject);

 protected:
  // The member copy of every derived class's NewClone; this is the source.
  void CopyMembersTo(NiAVObject* pkClone);
  // Property controllers (those of every property that has a chain), then
  // own controllers.
  void UpdatePropertyControllers(f32 fTime);
  void UpdateObjectControllers(f32 fTime);

  void SetBit(bool bSet, u16 usMask) { m_usFlags = u16(bSet ? (m_usFlags | usMask) : (m_usFlags & ~usMask)); }

 private:
  u16 m_usFlags = 0x0084;
  NiNode* m_pkParent = nullptr;
  NiBound m_kWorldBound;
  NiTransformRecord m_kLocal;
  NiTransformRecord m_kWorld;
  NiPoint3 m_kLocalVelocity;
  NiBoundingVolume* m_pkModelABV = nullptr;
  NiPoint3 m_kWorldVelocity;
  NiBoundingVolume* m_pkWorldABV = nullptr;
  CollisionCallback m_pfnCollisionCallback = nullptr;
  void* m_pvCollisionData = nullptr;
  NiTSimpleList<NiRefPtr<NiProperty>> m_kPropertyList;
};
