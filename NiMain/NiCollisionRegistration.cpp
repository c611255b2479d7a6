/*
 * Connects triangle geometry and the stream loader to the collision code. Small free functions
 * wrap the moving-triangle pair and the box tree, and one call stores their addresses in a shared
 * hook table and registers the switch's loader. That call has to come before streams with
 * collision switches are read or geometry uses these hooks. Tree roots made through the table are
 * freed through it as well.
 */
#include "NiMain/NiCollisionRegistration.h"

#include "NiMain/NiCollisionSwitch.h"
#include "NiMain/NiMovingTrianglePair.h"
#include "NiMain/NiOBBRoot.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTriBasedGeom.h"

namespace {
int TestTrianglePair(NiPoint3* const apkA[3], const NiPoint3& kVelocityA, NiPoint3* const apkB[3],
                     const NiPoint3& kVelocityB, f32 fTime) {
  // The pair object lives for this one call and takes the velocities by address.
  NiMovingTrianglePair kPair(apkA[0], apkA[1], apkA[2], &kVelocityA, apkB[0], apkB[1], apkB[2], &kVelocityB);
  return kPair.Test(fTime);
}

int FindTrianglePair(NiPoint3* const apkA[3], const NiPoint3& kVelocityA, NiPoint3* const apkB[3],
                     const NiPoint3& kVelocityB, f32 fTime, f32& fContactTime, NiPoint3& kContact, bool bComputeNormals,
                     NiPoint3& kNormalA, NiPoint3& kNormalB) {
  NiMovingTrianglePair kPair(apkA[0], apkA[1], apkA[2], &kVelocityA, apkB[0], apkB[1], apkB[2], &kVelocityB);
  return kPair.Find(fTime, fContactTime, kContact, bComputeNormals, kNormalA, kNormalB);
}

// The box-tree entries.
NiOBBRoot* CreateTree(u16 usTriangles, const u16* pusIndices, const NiPoint3* pkModel, NiPoint3* pkWorld,
                      u32 uiSplitThreshold) {
  // A geometry without triangles gets no tree.
  if (usTriangles == 0) return nullptr;
  NiOBBRoot* pkRoot = MAVO_NEW NiOBBRoot(usTriangles, pusIndices, pkModel, pkWorld, uiSplitThreshold);
  // A root without a tree counts as a failure and is freed here, so the caller gets either a root
  // with a tree or null.
  if (pkRoot != nullptr && pkRoot->GetTree() == nullptr) {
    delete pkRoot;
    return nullptr;
  }
  return pkRoot;
}

// Null, which CreateTree can return, is accepted, as deleting null does nothing.
void DeleteTree(NiOBBRoot* pkRoot) { delete pkRoot; }

// This and the wrappers below are free functions because an ordinary function pointer cannot hold
// a member function.
void SetMotion(NiOBBRoot* pkRoot, f32 fTime, const NiPoint3& kVelocity) { pkRoot->SetMotion(fTime, kVelocity); }

void SetTransform(NiOBBRoot* pkRoot, const NiTransformRecord& kWorld) { pkRoot->SetTransform(kWorld); }

u32 GetChangeCount(const NiOBBRoot* pkRoot) { return pkRoot->GetChangeCount(); }

int TestTrees(NiOBBRoot* pkRoot, NiOBBRoot* pkOther, s32 iDepth, s32 iOtherDepth) {
  return pkRoot->TestTrees(pkOther, iDepth, iOtherDepth);
}

int FindTrees(NiOBBRoot* pkRoot, NiOBBRoot* pkOther, NiAVObject* pkSelfMember, NiAVObject* pkOtherMember,
              NiAVObject* pkFirst, NiAVObject* pkSecond, s32 iDepth, s32 iOtherDepth) {
  return pkRoot->FindTrees(pkOther, pkSelfMember, pkOtherMember, pkFirst, pkSecond, iDepth, iOtherDepth);
}

int PickRay(NiOBBRoot* pkRoot, const NiPoint3& kOrigin, const NiPoint3& kDirection, NiRayPick& kPick, int& iHit,
            NiAVObject* pkObject, u32 uiChangeCount) {
  return pkRoot->PickRay(kOrigin, kDirection, kPick, iHit, pkObject, uiChangeCount);
}
}  // namespace

void NiRegisterCollisionClasses() {
  // The text is the key for the creating function, which makes a new switch with its propagate
  // flag set.
  NiStream::AddLoader("NiCollisionSwitch", NiCollisionSwitch::Create);
  NiTriBasedGeomHooks& kFunctions = NiGetTriBasedGeomHooks();
  // The table is held by reference, so these assignments change the shared one; running them again
  // stores the same addresses.
  kFunctions.m_pfnCreateTree = CreateTree;
  kFunctions.m_pfnDeleteTree = DeleteTree;
  kFunctions.m_pfnSetMotion = SetMotion;
  kFunctions.m_pfnSetTransform = SetTransform;
  kFunctions.m_pfnGetChangeCount = GetChangeCount;
  kFunctions.m_pfnTestTrees = TestTrees;
  kFunctions.m_pfnFindTrees = FindTrees;
  kFunctions.m_pfnPickRay = PickRay;
  kFunctions.m_pfnTestTrianglePair = TestTrianglePair;
  kFunctions.m_pfnFindTrianglePair = FindTrianglePair;
}
