// A set of scene objects that collide with each other: colliders, tested
// against every later collider and against every collidee, and collidees,
// tested only against colliders. Once per call every such pair is tested
// over a time span in which each object moves with its world velocity; the
// contacts go to the objects' collision callbacks. The group owns its
// member records and holds plain, uncounted pointers to their objects.
#pragma once

#include "NiMain/NiCollisionMember.h"
#include "NiMain/NiTArray.h"

class NiAVObject;

class NiCollisionGroup {
 public:
  enum List : u32 { COLLIDERS = 0, COLLIDEES = 1 };

  NiCollisionGroup() = default;
  ~NiCollisionGroup();
  NiCollisionGroup(const NiCollisionGroup&) = delete;
  NiCollisionGroup& operator=(const NiCollisionGroup&) = delete;

  void AddCollider(NiAVObject* pkObject, s32 iDepthLimit, u32 uiSplitThreshold) {
    AddMember(pkObject, COLLIDERS, iDepthLimit, uiSplitThreshold);
  }
  void AddCollidee(NiAVObject* pkObject, s32 iDepthLimit, u32 uiSplitThreshold) {
    AddMember(pkObject, COLLIDEES, iDepthLimit, uiSplitThreshold);
  }
  // Makes the object's world vertex caches, then appends a new record (an
  // object added twice has two).
  void AddMember(NiAVObject* pkObject, List eList, s32 iDepthLimit, u32 uiSplitThreshold);
  // Frees the list's first record for the object; the last record takes
  // its place. An absent object changes nothing.
  void RemoveMember(List eList, NiAVObject* pkObject);
  // Frees every record; both lists keep their capacity.
  void RemoveAll();
  // The world collision volumes of the colliders' objects.
  void UpdateWorldCollisionVolumes();
  // Every collider against each later collider, then against each
  // collidee; objects whose stored mode is 4 take no part.
  void TestCollisions(f32 fTime);

  const NiTArray<NiCollisionMember*>& GetList(List eList) const {
    return eList == COLLIDERS ? m_kColliders : m_kCollidees;
  }

 private:
  NiTArray<NiCollisionMember*>& ListOf(List eList) { return eList == COLLIDERS ? m_kColliders : m_kCollidees; }
  static void FreeRecords(NiTArray<NiCollisionMember*>& kList);

  NiTArray<NiCollisionMember*> m_kColliders{1, 1};
  NiTArray<NiCollisionMember*> m_kCollidees{1, 1};
};
