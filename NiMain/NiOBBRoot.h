// The root of a geometry's oriented-box tree: builds the whole tree at once
// and holds what a collision question sets for it: the time span, the
// geometry's world velocity and world placement, and a count of placement
// changes by which every node brings its world box up to date lazily.
#pragma once

#include "NiMain/NiOBBNode.h"

class NiOBBRoot {
 public:
  MAVO_ALLOC_OPERATORS

  // A tree over the triangles of the index list (three model-position and
  // world-cache indices each); a single leaf for one triangle.
  NiOBBRoot(u16 usTriangles, const u16* pusIndices, const NiPoint3* pkModel, NiPoint3* pkWorld, u32 uiSplitThreshold);
  virtual ~NiOBBRoot();
  NiOBBRoot(const NiOBBRoot&) = delete;
  NiOBBRoot& operator=(const NiOBBRoot&) = delete;

  // Keeps a placement that differs from the stored one, and counts it.
  void SetTransform(const NiTransformRecord& kTransform);
  void SetMotion(f32 fTime, const NiPoint3& kVelocity) {
    m_fTime = fTime;
    m_kVelocity = kVelocity;
  }

  // Whether the two trees touch within the span (0 against itself).
  virtual int TestTrees(NiOBBRoot* pkOther, s32 iDepth, s32 iOtherDepth);
  // Reports the contacts found; 1 when a callback asked to stop (0 against
  // itself).
  virtual int FindTrees(NiOBBRoot* pkOther, NiAVObject* pkSelfMember, NiAVObject* pkOtherMember, NiAVObject* pkFirst,
                        NiAVObject* pkSecond, s32 iDepth, s32 iOtherDepth);
  // Adds a record for every triangle hit; 1 (and iHit 1) when any was.
  virtual int PickRay(const NiPoint3& kOrigin, const NiPoint3& kDirection, NiRayPick& kPick, int& iHit,
                      NiAVObject* pkObject, u32 uiChangeCount);

  f32 GetTime() const { return m_fTime; }
  const NiPoint3& GetVelocity() const { return m_kVelocity; }
  const NiTransformRecord& GetTransform() const { return m_kTransform; }
  u32 GetChangeCount() const { return m_uiChangeCount; }
  bool GetDirty() const { return m_bDirty != 0; }
  NiOBBNode* GetTree() const { return m_pkTree; }

 private:
  f32 m_fTime = 0.0f;
  NiOBBNode* m_pkTree = nullptr;
  u32 m_bDirty = 0;
  NiPoint3 m_kVelocity;
  NiTransformRecord m_kTransform;
  u32 m_uiChangeCount = 0;
};
