// The common base of the triangle geometries: the box tree built on demand
// for collision, the ray pick against the triangles, and the two collision
// entry points through which collision groups reach a triangle geometry.
// The entry points choose, from the collision propagation modes of the two
// objects, between the bounding spheres, every pair of moving triangles,
// the two objects' box trees and the objects' collision volumes.
//
// The box trees and the moving-triangle test are reached through the hooks
// the collision library fills (NiTriBasedGeomHooks); while an entry is
// missing, no tree is built and no triangle pair touches.
#pragma once

#include "NiMain/NiCollisionMember.h"
#include "NiMain/NiGeometry.h"
#include "NiMain/NiTriBasedGeomData.h"

class NiOBBRoot;

// What the collision library provides, filled by its registration
// (NiRegisterCollisionClasses); tests put in doubles and keep the whole
// struct in a zmtest::HooksGuard. An unset entry skips its step: no tree
// is built and no triangle pair touches.
struct NiTriBasedGeomHooks {
  // A tree over usTriangles triangles (three indices each into the model
  // positions and the world vertex cache).
  NiOBBRoot* (*m_pfnCreateTree)(u16 usTriangles, const u16* pusIndices, const NiPoint3* pkModel, NiPoint3* pkWorld,
                                u32 uiSplitThreshold) = nullptr;
  void (*m_pfnDeleteTree)(NiOBBRoot* pkRoot) = nullptr;
  // The time span and world velocity of the coming question.
  void (*m_pfnSetMotion)(NiOBBRoot* pkRoot, f32 fTime, const NiPoint3& kVelocity) = nullptr;
  void (*m_pfnSetTransform)(NiOBBRoot* pkRoot, const NiTransformRecord& kWorld) = nullptr;
  u32 (*m_pfnGetChangeCount)(const NiOBBRoot* pkRoot) = nullptr;
  int (*m_pfnTestTrees)(NiOBBRoot* pkRoot, NiOBBRoot* pkOther, s32 iDepth, s32 iOtherDepth) = nullptr;
  int (*m_pfnFindTrees)(NiOBBRoot* pkRoot, NiOBBRoot* pkOther, NiAVObject* pkSelfMember, NiAVObject* pkOtherMember,
                        NiAVObject* pkFirst, NiAVObject* pkSecond, s32 iDepth, s32 iOtherDepth) = nullptr;
  int (*m_pfnPickRay)(NiOBBRoot* pkRoot, const NiPoint3& kOrigin, const NiPoint3& kDirection, NiRayPick& kPick,
                      int& iHit, NiAVObject* pkObject, u32 uiChangeCount) = nullptr;
  // Two triangles moving with constant velocities: whether they touch
  // within the span; the finding form also gives the first contact.
  int (*m_pfnTestTrianglePair)(NiPoint3* const apkA[3], const NiPoint3& kVelocityA, NiPoint3* const apkB[3],
                               const NiPoint3& kVelocityB, f32 fTime) = nullptr;
  int (*m_pfnFindTrianglePair)(NiPoint3* const apkA[3], const NiPoint3& kVelocityA, NiPoint3* const apkB[3],
                               const NiPoint3& kVelocityB, f32 fTime, f32& fContactTime, NiPoint3& kContact,
                               bool bComputeNormals, NiPoint3& kNormalA, NiPoint3& kNormalB) = nullptr;
};
NiTriBasedGeomHooks& NiGetTriBasedGeomHooks();

class NiTriBasedGeom : public NiGeometry {
  NiDeclareRTTI

      public : explicit NiTriBasedGeom(NiTriBasedGeomData* pkModelData);
  NiTriBasedGeom();
  ~NiTriBasedGeom() override;

  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  void DeleteCollisionData() override;
  int FindCollisions(f32 fTime, NiCollisionMember* pkMember0, NiCollisionMember* pkMember1) override;
  int TestCollisions(f32 fTime, NiCollisionMember* pkMember0, NiCollisionMember* pkMember1) override;
  bool PickRay(const NiPoint3& kOrigin, const NiPoint3& kDirection, NiRayPick& kPick) override;
  // NiGeometry's, then the box tree goes (also for a null argument).
  void SetModelData(NiGeometryData* pkModelData) override;

  // The corners of a triangle in the model positions, or in the world
  // vertex cache (all three null without a cache).
  virtual void GetModelTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) = 0;
  virtual void GetWorldTriangle(u16 usTriangle, NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) = 0;

  // The model data as triangle data; null when there is none or a file
  // linked data of another kind.
  NiTriBasedGeomData* GetTriData() const { return NiKindCast<NiTriBasedGeomData>(GetModelData()); }
  NiOBBRoot* GetOBBRoot() const { return m_pkOBBRoot; }

  // Every triangle of this object against every triangle of the other
  // (world space, world velocities): yes/no, or each contact reported.
  int TestTrianglePairs(NiTriBasedGeom* pkOther, f32 fTime);
  int FindTrianglePairs(NiTriBasedGeom* pkOther, bool bComputeNormals, NiCollisionRecord& kRecord, f32 fTime);
  // This object's world triangles against the other's world collision
  // volume.
  int TestTrianglesAgainstVolume(NiAVObject* pkOther, f32 fTime);
  int FindTrianglesAgainstVolume(NiAVObject* pkOther, bool bComputeNormals, NiCollisionRecord& kRecord, f32 fTime);

  // The ray against triangle (a, b, c). On a hit: the point, the ray
  // parameter t and the weights u of b and v of c (a has 1 - u - v). Edges
  // count as inside; |det| < 1e-5 never hits; bCull refuses back faces
  // (the front's normal is (b - a) x (c - a)).
  static bool IntersectRayTriangle(const NiPoint3& kOrigin, const NiPoint3& kDir, const NiPoint3& kV0,
                                   const NiPoint3& kV1, const NiPoint3& kV2, bool bCull, NiPoint3& kIntersect, f32& fT,
                                   f32& fU, f32& fV);

 protected:
  void CopyMembersTo(NiTriBasedGeom* pkClone);
  // The box tree over the given index list, made once (a later call keeps
  // the tree whatever threshold it passes); the world vertex cache is made
  // first, since the tree's leaves point into it.
  void BuildOBBRoot(u16 usTriangles, const u16* pusIndices, u32 uiSplitThreshold);
  // The same over a temporary list of the data's GetTriangleIndices for
  // every triangle, freed after the build (for data without a list of
  // three indices per triangle).
  void BuildOBBRootFromTriangles(u32 uiSplitThreshold);
  // The corners of a triangle as the data's GetTriangleIndices names them,
  // in pkPoints (model positions or the world cache); all three null when
  // either is missing.
  static void GetIndexedCorners(const NiTriBasedGeomData* pkData, NiPoint3* pkPoints, u16 usTriangle, NiPoint3*& pkP0,
                                NiPoint3*& pkP1, NiPoint3*& pkP2);

 private:
  // Both objects' trees for a box-tree question, placed and refreshed;
  // false when either could not be built.
  bool PrepareTrees(NiTriBasedGeom* pkOther, f32 fTime, NiCollisionMember* pkMember0, NiCollisionMember* pkMember1);
  // For a box-tree object without a model volume: 1 unless the create hook
  // makes one, then the bound test with it.
  int VolumeBoundAnswer(NiGeometry* pkOwner, NiAVObject* pkOther, f32 fTime);
  // The sphere contact of the two objects, reported to the callbacks.
  int FindSphereContact(NiAVObject* pkOther, NiCollisionRecord& kRecord, f32 fTime);
  void AddPickRecord(NiRayPick& kPick, u16 usTriangle, u16 usI0, u16 usI1, u16 usI2, const NiPoint3& kPoint, f32 fT,
                     f32 fU, f32 fV);

  NiOBBRoot* m_pkOBBRoot = nullptr;
};
