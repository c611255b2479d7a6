#include "NiMain/NiCollisionRegistration.h"

#include "NiMain/NiCollisionQuery.h"
#include "NiMain/NiCollisionSwitch.h"
#include "NiMain/NiMovingTrianglePair.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTriBasedGeom.h"

namespace {
int TestTrianglePair(NiPoint3* const apkA[3], const NiPoint3& kVelocityA, NiPoint3* const apkB[3],
                     const NiPoint3& kVelocityB, f32 fTime) {
  NiMovingTrianglePair kPair(apkA[0], apkA[1], apkA[2], &kVelocityA, apkB[0], apkB[1], apkB[2], &kVelocityB);
  return kPair.Test(fTime);
}

int FindTrianglePair(NiPoint3* const apkA[3], const NiPoint3& kVelocityA, NiPoint3* const apkB[3],
                     const NiPoint3& kVelocityB, f32 fTime, f32& fContactTime, NiPoint3& kContact,
                     bool bComputeNormals, NiPoint3& kNormalA, NiPoint3& kNormalB) {
  NiMovingTrianglePair kPair(apkA[0], apkA[1], apkA[2], &kVelocityA, apkB[0], apkB[1], apkB[2], &kVelocityB);
  return kPair.Find(fTime, fContactTime, kContact, bComputeNormals, kNormalA, kNormalB);
}
}  // namespace

void NiRegisterCollisionClasses() {
  NiStream::AddLoader("NiCollisionSwitch", NiCollisionSwitch::Create);
  NiNode::SetCollisionQuery(NiCollisionQuery::Run);
  // Only the pair entries: the box-tree entries are installed elsewhere.
  NiTriBasedGeom::CollisionFunctions kFunctions = NiTriBasedGeom::GetCollisionFunctions();
  kFunctions.m_pfnTestTrianglePair = TestTrianglePair;
  kFunctions.m_pfnFindTrianglePair = FindTrianglePair;
  NiTriBasedGeom::SetCollisionFunctions(kFunctions);
}
