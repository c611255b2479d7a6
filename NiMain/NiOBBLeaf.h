// A leaf of an oriented-box tree: one triangle, with the flat box around
// it and its corners in the geometry's world vertex cache. Two leaves reached
// with unlimited depth are resolved triangle against triangle: each
// triangle's edges are swept, moving relative to the other, across the
// other's plane, and the crossing is clipped against the other with
// barycentric weights; both take the moving role and the earlier contact
// wins.
#pragma once

#include "NiMain/NiOBBNode.h"

class NiOBBLeaf : public NiOBBNode {
 public:
  // The leaf over triangle usTriangle of the build's index list.
  NiOBBLeaf(NiOBBRoot* pkRoot, const BuildData& kData, u16 usTriangle);

  int IsLeaf() const override { return 1; }
  int TestTree(NiOBBNode* pkB, s32 iDepthA, s32 iDepthB) override;
  int FindTree(NiOBBNode* pkB, NiAVObject* pkSelfMember, NiAVObject* pkOtherMember, NiAVObject* pkFirst,
               NiAVObject* pkSecond, s32 iDepthA, s32 iDepthB, u32 uiChangeA, u32 uiChangeB) override;
  // Adds a record when the ray hits the triangle; always answers 0 so the
  // walk tries every triangle under a hit box.
  int PickRay(const NiPoint3& kOrigin, const NiPoint3& kDirection, NiRayPick& kPick, int& iHit, NiAVObject* pkObject,
              u32 uiChangeCount) override;

  // The triangles' contact reported to the members' callbacks.
  int FindTrianglePair(NiOBBLeaf* pkB, NiAVObject* pkSelfMember, NiAVObject* pkOtherMember, NiAVObject* pkFirst,
                       NiAVObject* pkSecond);
  // The first contact of the two triangles within the span: its time and
  // world point.
  int FindTriangleContact(NiOBBLeaf* pkB, f32& fTime, NiPoint3& kPoint);

  // A triangle moving with kVelocity against a still one: the earliest
  // crossing of its edges with the still triangle, kept in fBest and kPoint
  // when earlier than fBest. A degenerate still triangle meets nothing.
  static int SweptTriangleMeetsTriangle(const NiPoint3* const apkMoving[3], const NiPoint3* const apkStill[3],
                                        const NiPoint3& kVelocity, f32& fBest, NiPoint3& kPoint, f32 fSpan);
  static int SweptEdgeMeetsTriangle(const NiPoint3& kP, const NiPoint3& kQ, const NiPoint3* const apkStill[3],
                                    const NiPoint3& kNormal, const NiPoint3& kVelocity, f32& fBest, NiPoint3& kPoint,
                                    f32 fConstant, f32 fSpan);
  // Where the parallelogram swept by edge p-q crosses the plane n.x = c:
  // the ends of the crossing, ordered by time.
  static int SweptEdgeMeetsPlane(const NiPoint3& kNormal, const NiPoint3& kVelocity, const NiPoint3& kP,
                                 const NiPoint3& kQ, f32& fTime0, NiPoint3& kPoint0, f32& fTime1, NiPoint3& kPoint1,
                                 f32 fSpan, f32 fConstant);
  // The weights of a, b and c for a point in their plane; false for a
  // degenerate triangle.
  static bool Barycentric(const NiPoint3& kA, const NiPoint3& kB, const NiPoint3& kC, const NiPoint3& kPoint,
                          f32 afWeights[3]);

  const NiPoint3* GetCorner(u32 i) const { return m_apkCorner[i]; }

 private:
  const NiPoint3* m_apkCorner[3];
};
