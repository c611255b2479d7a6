// A node of an oriented-box tree over the triangles of one triangle
// geometry: a box fitted to its triangles in model space, the same box
// carried to the geometry's world placement, and two children splitting
// its triangles (or none where the build stopped at the split threshold).
// Leaves (NiOBBLeaf) cover one triangle each. The box operations here are
// the geometry of oriented boxes the trees rely on: placing a box, the
// swept overlap of two boxes moving linearly over the root's time span,
// their first contact, the contact normal of a box and a ray against a box.
#pragma once

#include "NiMain/NiPoint3.h"
#include "NiMain/NiTransformRecord.h"
#include "engine/Mem/MAVONew.h"

class NiAVObject;
class NiOBBRoot;
class NiRayPick;
struct NiCollisionRecord;

// An oriented box: centre + x0 axis0 + x1 axis1 + x2 axis2 with |x_k| at
// most extent k. A fitted box has unit, perpendicular, right-handed axes;
// a degenerate leaf box may hold a zero axis.
struct NiOBBox {
  NiPoint3 m_kCenter;
  NiPoint3 m_akAxis[3];
  NiPoint3 m_kExtent;

  f32 Extent(u32 k) const { return k == 0 ? m_kExtent.x : k == 1 ? m_kExtent.y : m_kExtent.z; }
};

class NiOBBNode {
 public:
  MAVO_ALLOC_OPERATORS

  // What the build reads: the index list (three per triangle), the model
  // positions and world cache, each triangle's area and centroid, and the
  // split threshold.
  struct BuildData {
    const u16* m_pusIndices;
    const NiPoint3* m_pkModel;
    NiPoint3* m_pkWorld;
    const f32* m_pfArea;
    const NiPoint3* m_pkCentroid;
    u32 m_uiSplitThreshold;
  };

  explicit NiOBBNode(NiOBBRoot* pkRoot) : m_pkRoot(pkRoot) {}
  virtual ~NiOBBNode();
  NiOBBNode(const NiOBBNode&) = delete;
  NiOBBNode& operator=(const NiOBBNode&) = delete;

  virtual int IsLeaf() const { return 0; }
  // Yes/no: whether the subtrees touch within the span (boxes only).
  virtual int TestTree(NiOBBNode* pkB, s32 iDepthA, s32 iDepthB);
  // Reports every touching pair reached, depth first with child 0 first;
  // 1 when a callback asked to stop.
  virtual int FindTree(NiOBBNode* pkB, NiAVObject* pkSelfMember, NiAVObject* pkOtherMember, NiAVObject* pkFirst,
                       NiAVObject* pkSecond, s32 iDepthA, s32 iDepthB, u32 uiChangeA, u32 uiChangeB);
  // Tries the ray on the triangles under every box it meets.
  virtual int PickRay(const NiPoint3& kOrigin, const NiPoint3& kDirection, NiRayPick& kPick, int& iHit,
                      NiAVObject* pkObject, u32 uiChangeCount);

  // The recursive build over positions first..last of the working list.
  void Build(const BuildData& kData, u32 uiFirst, u32 uiLast, u16* pusWork, u16* pusOut);

  // Box operations.
  void TransformBox(const NiTransformRecord& kTransform);
  int BoxesOverlap(const NiOBBNode& kOther) const;
  // The first contact of the swept boxes; the point is written only when
  // they do not overlap already at time 0.
  int FindBoxContact(const NiOBBNode& kOther, f32& fTime, NiPoint3& kPoint) const;
  void ContactNormal(const NiPoint3& kPoint, NiPoint3& kNormal) const;
  int RayHitsBox(const NiPoint3& kOrigin, const NiPoint3& kDirection) const;

  // A box-level contact reported to the members' callbacks.
  int FindBoxPair(NiOBBNode* pkB, NiAVObject* pkSelfMember, NiAVObject* pkOtherMember, NiAVObject* pkFirst,
                  NiAVObject* pkSecond);
  static int ReportContact(NiCollisionRecord& kRecord);

  // The world box for the placement with this change count.
  void Refresh(const NiTransformRecord& kTransform, u32 uiChangeCount);

  bool HasChildren() const { return m_apkChild[0] != nullptr || m_apkChild[1] != nullptr; }
  NiOBBNode* GetChild(u32 i) const { return m_apkChild[i]; }
  const NiOBBox& GetModelBox() const { return m_kModelBox; }
  const NiOBBox& GetWorldBox() const { return m_kWorldBox; }
  NiOBBRoot* GetRoot() const { return m_pkRoot; }
  u32 GetSeenChangeCount() const { return m_uiSeenChange; }

 protected:
  // Finishes a box from its frame and the extreme projections of its
  // corners (both ranges start at 0).
  static void SetFromProjections(NiOBBox& kBox, const NiPoint3& kOrigin, const f32 afMin[3], const f32 afMax[3]);
  // Widens the ranges by a corner's projections on the box's axes: below
  // the minimum it becomes the minimum, else above the maximum the maximum.
  static void GrowRanges(const NiOBBox& kBox, const NiPoint3& kOffset, f32 afMin[3], f32 afMax[3]);

  NiOBBox m_kModelBox;
  NiOBBox m_kWorldBox;
  NiOBBRoot* m_pkRoot;
  NiOBBNode* m_apkChild[2] = {nullptr, nullptr};
  u32 m_uiSeenChange = 0;

 private:
  void FitBox(const BuildData& kData, u32 uiFirst, u32 uiLast, const u16* pusList);
  // Splits the range into the output list; answers the left part's last
  // position.
  u32 SplitTriangles(const BuildData& kData, u32 uiFirst, u32 uiLast, const u16* pusWork, u16* pusOut) const;
  NiOBBNode* MakeChild(const BuildData& kData, u32 uiFirst, u32 uiLast, u32 uiSingle, u16* pusWork, u16* pusOut);
};
