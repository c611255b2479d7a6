/*
 * Builds a box tree from indexed triangles and starts the overlap, contact and ray queries at its
 * top node. SetTransform advances a change count that nodes compare with their own, so moving the
 * geometry touches no box until a query reaches it.
 */
#include "NiMain/NiOBBRoot.h"

#include "NiMain/NiOBBLeaf.h"

NiOBBRoot::NiOBBRoot(u16 usTriangles, const u16* pusIndices, const NiPoint3* pkModel, NiPoint3* pkWorld,
                     u32 uiSplitThreshold) {
  // An early return leaves m_pkTree null, which the query methods answer with 0.
  if (usTriangles == 0 || pusIndices == nullptr || pkModel == nullptr || pkWorld == nullptr) return;
  // Areas and centroids of every triangle, and the two lists the split
  // moves triangle numbers between.
  f32* pfArea = MAVO_NEW_ARRAY(f32, usTriangles);
  NiPoint3* pkCentroid = MAVO_NEW_ARRAY(NiPoint3, usTriangles);
  u16* pusWork = MAVO_NEW_ARRAY(u16, usTriangles);
  u16* pusOut = MAVO_NEW_ARRAY(u16, usTriangles);
  if (pfArea != nullptr && pkCentroid != nullptr && pusWork != nullptr && pusOut != nullptr) {
    for (u32 t = 0; t < usTriangles; ++t) {
      const NiPoint3& p0 = pkModel[pusIndices[3 * t]];
      const NiPoint3& p1 = pkModel[pusIndices[3 * t + 1]];
      const NiPoint3& p2 = pkModel[pusIndices[3 * t + 2]];
      // Half the cross product's length: perpendicular sides of 3 and 4 give 6. A degenerate
      // triangle gets 0 and so has no weight in FitBox.
      pfArea[t] = 0.5f * (p1 - p0).Cross(p2 - p0).Length();
      pkCentroid[t] = (p0 + p1 + p2) * 0.33333334f;
      pusWork[t] = u16(t);
    }
    const NiOBBNode::BuildData kData{pusIndices, pkModel, pkWorld, pfArea, pkCentroid, uiSplitThreshold};
    // Build expects at least two triangles, as it would split a lone one when the threshold is 0.
    if (usTriangles < 2) {
      m_pkTree = MAVO_NEW NiOBBLeaf(this, kData, 0);
    } else {
      m_pkTree = MAVO_NEW NiOBBNode(this);
      m_pkTree->Build(kData, 0, usTriangles - 1u, pusWork, pusOut);
    }
  }
  // These arrays serve only the build, so no node may keep pointers to them.
  MAVODeleteArray(pfArea);
  MAVODeleteArray(pkCentroid);
  MAVODeleteArray(pusWork);
  MAVODeleteArray(pusOut);
}

NiOBBRoot::~NiOBBRoot() { delete m_pkTree; }

void NiOBBRoot::SetTransform(const NiTransformRecord& kTransform) {
  // An unchanged placement must not advance the count, or the nodes would recompute their boxes
  // for nothing.
  if (!(m_kTransform != kTransform)) return;
  m_kTransform = kTransform;
  m_bDirty = 1;
  ++m_uiChangeCount;
}

int NiOBBRoot::TestTrees(NiOBBRoot* pkOther, s32 iDepth, s32 iOtherDepth) {
  if (pkOther == this || pkOther == nullptr || m_pkTree == nullptr) return 0;
  for (NiOBBRoot* pkRoot : {this, pkOther}) {
    if (pkRoot->m_bDirty == 0) continue;
    // Only the top box is brought up to date here; deeper nodes refresh themselves when TestTree
    // reaches them.
    if (pkRoot->m_pkTree != nullptr) pkRoot->m_pkTree->Refresh(pkRoot->m_kTransform, pkRoot->m_uiChangeCount);
    pkRoot->m_bDirty = 0;
  }
  return m_pkTree->TestTree(pkOther->m_pkTree, iDepth, iOtherDepth);
}

int NiOBBRoot::FindTrees(NiOBBRoot* pkOther, NiAVObject* pkSelfMember, NiAVObject* pkOtherMember, NiAVObject* pkFirst,
                         NiAVObject* pkSecond, s32 iDepth, s32 iOtherDepth) {
  if (pkOther == this || pkOther == nullptr || m_pkTree == nullptr || pkFirst == nullptr || pkSecond == nullptr) {
    return 0;
  }
  // The counts passed here stand for the world placements of pkFirst and pkSecond, which the nodes
  // read instead of m_kTransform.
  return m_pkTree->FindTree(pkOther->m_pkTree, pkSelfMember, pkOtherMember, pkFirst, pkSecond, iDepth, iOtherDepth,
                            m_uiChangeCount, pkOther->m_uiChangeCount);
}

int NiOBBRoot::PickRay(const NiPoint3& kOrigin, const NiPoint3& kDirection, NiRayPick& kPick, int& iHit,
                       NiAVObject* pkObject, u32 uiChangeCount) {
  iHit = 0;
  if (m_pkTree == nullptr || pkObject == nullptr) return 0;
  // The tree's return value is ignored because it only signals an early end; iHit, cleared above,
  // tells whether anything was hit.
  m_pkTree->PickRay(kOrigin, kDirection, kPick, iHit, pkObject, uiChangeCount);
  return iHit != 0 ? 1 : 0;
}
