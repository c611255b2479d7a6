/*
 * Gives triangle geometry its ray picking and collision tests. A pick ray is tried against the
 * bound first, then goes through the box tree or triangle by triangle in model space, and hits
 * become records in the pick. The two collision entry points also start with the bounds, then
 * choose a bound, volume, triangle or tree test by the pair of collision modes; FindCollisions
 * only answers yes or no, while TestCollisions fills a record and runs the callbacks. Tree and
 * triangle-pair routines are reached through one shared hook table, and world vertices must be
 * refreshed before world triangles are read.
 */
#include "NiMain/NiTriBasedGeom.h"

#include <cmath>

#include "NiMain/NiBoundingVolume.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiRayPick.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiTriBasedGeom, NiGeometry);

// The table is built on the first call, so hooks can be installed even while static objects are
// being constructed. Callers get the one shared table by reference and change it in place.
NiTriBasedGeomHooks& NiGetTriBasedGeomHooks() {
  static NiTriBasedGeomHooks hooks;
  return hooks;
}

namespace {
const NiTriBasedGeomHooks& Collision() { return NiGetTriBasedGeomHooks(); }
// Compared with a determinant that has not been divided by any length, so it is no pure angle
// limit: it also depends on the size of the triangle and the length of the ray direction.
constexpr f32 kTriBasedGeomParallelTolerance = 1e-5f;
constexpr f32 kTriBasedGeomNormalTolerance = 1e-6f;

NiPoint3 TriBasedGeomUnitized(const NiPoint3& kVector) {
  const f32 fLength = kVector.Length();
  // A vector this short has no usable direction, and dividing by its length could give infinities
  // or NaN. A triangle collapsed to a line therefore gets a zero normal.
  if (fLength <= kTriBasedGeomNormalTolerance) return NiPoint3(0.0f, 0.0f, 0.0f);
  return NiPoint3(kVector.x / fLength, kVector.y / fLength, kVector.z / fLength);
}

// The collision modes as the entry points tell them apart; every stored
// value past USE_OBBS falls in with "other".
enum TriBasedGeomMode {
  kTriBasedGeomNone = 0,
  kTriBasedGeomTriangles = 1,
  kTriBasedGeomObbs = 2,
  kTriBasedGeomOther = 3
};

TriBasedGeomMode TriBasedGeomModeOf(const NiAVObject* pkObject) {
  const u32 uiMode = pkObject->GetCollisionPropagation();
  // The cast keeps the stored number, so the first three values of the enum above must stay
  // numbered like the modes of NiAVObject.
  return uiMode <= NiAVObject::USE_OBBS ? TriBasedGeomMode(uiMode) : kTriBasedGeomOther;
}
}  // namespace

NiTriBasedGeom::NiTriBasedGeom(NiTriBasedGeomData* pkModelData) : NiGeometry(pkModelData) {}

NiTriBasedGeom::NiTriBasedGeom() = default;

// The tree hangs on a plain pointer that nothing else here releases, so it has to be deleted
// explicitly.
NiTriBasedGeom::~NiTriBasedGeom() { DeleteCollisionData(); }

void NiTriBasedGeom::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiGeometry::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiTriBasedGeom::ms_kRTTI.GetName()));
  pkStrings->Add(NiGetViewerString("m_pkOBBRoot", static_cast<const void*>(m_pkOBBRoot)));
}

void NiTriBasedGeom::SetModelData(NiGeometryData* pkModelData) {
  NiGeometry::SetModelData(pkModelData);
  // The tree was built from the old vertices and indices. Dropping it lets the next build start
  // from the new data.
  DeleteCollisionData();
}

// Box tree.

void NiTriBasedGeom::DeleteCollisionData() {
  if (m_pkOBBRoot == nullptr) return;
  if (Collision().m_pfnDeleteTree != nullptr) Collision().m_pfnDeleteTree(m_pkOBBRoot);
  // BuildOBBRoot does nothing while a root is set, so clearing the pointer is what makes a rebuild
  // possible.
  m_pkOBBRoot = nullptr;
}

// Builds the tree once; a second call keeps the existing one whatever its threshold. When
// something needed is absent the root stays null, which PickRay and PrepareTrees check after
// asking for a tree.
void NiTriBasedGeom::BuildOBBRoot(u16 usTriangles, const u16* pusIndices, u32 uiSplitThreshold) {
  if (m_pkOBBRoot != nullptr) return;
  // The create hook receives the world vertex array as well as the model vertices, so the cache
  // must exist before the checks and the call below.
  CreateWorldVertices();
  NiTriBasedGeomData* pkData = GetTriData();
  if (Collision().m_pfnCreateTree == nullptr || pkData == nullptr || GetWorldVertices() == nullptr ||
      pusIndices == nullptr || pkData->GetQueryTriangleCount(false) == 0) {
    return;
  }
  m_pkOBBRoot =
      Collision().m_pfnCreateTree(usTriangles, pusIndices, pkData->GetVertices(), GetWorldVertices(), uiSplitThreshold);
}

// Flattens the triangles into one index list, three entries each, and builds the tree from it.
// Triangle 2, for example, fills entries 6, 7 and 8.
void NiTriBasedGeom::BuildOBBRootFromTriangles(u32 uiSplitThreshold) {
  const NiTriBasedGeomData* pkData = GetTriData();
  // Checked here as well as in BuildOBBRoot so that no list is allocated when a tree already
  // exists.
  if (m_pkOBBRoot != nullptr || pkData == nullptr) return;
  const u16 usTriangles = pkData->GetQueryTriangleCount(false);
  u16* pusList = MAVO_NEW_ARRAY(u16, 3u * usTriangles);
  if (pusList == nullptr) return;
  for (u32 t = 0; t < usTriangles; ++t) {
    pkData->GetTriangleIndices(u16(t), pusList[3 * t], pusList[3 * t + 1], pusList[3 * t + 2]);
  }
  BuildOBBRoot(usTriangles, pusList, uiSplitThreshold);
  // The list lives only for the duration of the build, so a create hook that needs the indices
  // later has to copy them.
  MAVODeleteArray(pusList);
}

// Returns pointers into pkPoints, not copies, so they are good only as long as that array is. The
// array must reach as far as the triangle's indices. Without data or points all three come back
// null, which the world triangle walks below read as the end of the work.
void NiTriBasedGeom::GetIndexedCorners(const NiTriBasedGeomData* pkData, NiPoint3* pkPoints, u16 usTriangle,
                                       NiPoint3*& pkP0, NiPoint3*& pkP1, NiPoint3*& pkP2) {
  if (pkData == nullptr || pkPoints == nullptr) {
    pkP0 = pkP1 = pkP2 = nullptr;
    return;
  }
  u16 usI0 = 0;
  u16 usI1 = 0;
  u16 usI2 = 0;
  pkData->GetTriangleIndices(usTriangle, usI0, usI1, usI2);
  pkP0 = pkPoints + usI0;
  pkP1 = pkPoints + usI1;
  pkP2 = pkPoints + usI2;
}

void NiTriBasedGeom::CopyMembersTo(NiTriBasedGeom* pkClone) {
  NiGeometry::CopyMembersTo(pkClone);
  // The root is not copied: each object deletes its own tree, so two objects holding the same one
  // would delete it twice. The clone gets a tree only when the source has one.
  if (m_pkOBBRoot == nullptr) return;
  pkClone->CreateWorldVertices();
  // The clone's world vertices are filled before its tree is requested, because the tree is built
  // over them.
  pkClone->UpdateWorldVertices();
  pkClone->CreateCollisionData(1);
}

// Ray picking.

bool NiTriBasedGeom::IntersectRayTriangle(const NiPoint3& kOrigin, const NiPoint3& kDir, const NiPoint3& kV0,
                                          const NiPoint3& kV1, const NiPoint3& kV2, bool bCull, NiPoint3& kIntersect,
                                          f32& fT, f32& fU, f32& fV) {
  // Solves origin + t x dir = V0 + u x edge1 + v x edge2 by determinants. For corners (0,0,0),
  // (1,0,0), (0,1,0) and a ray from (0.25,0.25,1) along (0,0,-1), fDet is 1, u and v are 0.25 and
  // t is 1, which puts the hit at (0.25,0.25,0).
  const NiPoint3 kEdge1 = kV1 - kV0;
  const NiPoint3 kEdge2 = kV2 - kV0;
  const NiPoint3 kP = kDir.Cross(kEdge2);
  const f32 fDet = kEdge1.Dot(kP);
  const NiPoint3 kS = kOrigin - kV0;
  const NiPoint3 kQ = kS.Cross(kEdge1);
  // A positive determinant means the ray runs against the normal edge1 x edge2, so it meets the
  // front. u, v and t are still multiplied by fDet here, which is why the limits are 0 and fDet,
  // not 0 and 1.
  if (fDet >= kTriBasedGeomParallelTolerance) {
    fU = kS.Dot(kP);
    if (fU < 0.0f || fU > fDet) return false;
    fV = kDir.Dot(kQ);
    if (fV < 0.0f || fU + fV > fDet) return false;
    fT = kEdge2.Dot(kQ);
    // A negative t puts the triangle behind the ray's origin.
    if (fT < 0.0f) return false;
  } else if (fDet <= -kTriBasedGeomParallelTolerance && !bCull) {
    // On the back side fDet is negative and so are the scaled values, so each comparison is turned
    // round. With fDet -1, a scaled u of -0.25 passes and becomes 0.25 after the division.
    fU = kS.Dot(kP);
    if (fU > 0.0f || fU < fDet) return false;
    fV = kDir.Dot(kQ);
    if (fV > 0.0f || fU + fV < fDet) return false;
    fT = kEdge2.Dot(kQ);
    if (fT > 0.0f) return false;
  } else {
    // Reached when the ray is almost parallel to the triangle, and for back faces when bCull is
    // set.
    return false;
  }
  // The division waits until the hit is certain. After a false answer fT, fU and fV may be
  // untouched or still scaled, so callers must not read them.
  fT /= fDet;
  fU /= fDet;
  fV /= fDet;
  kIntersect = kOrigin + fT * kDir;
  return true;
}

// Turns one triangle hit into a pick record. kPoint is in model space and fU and fV are the
// weights of the second and third corners, as IntersectRayTriangle leaves them. The model data
// must exist, which PickRay checks before its triangle loop.
void NiTriBasedGeom::AddPickRecord(NiRayPick& kPick, u16 usTriangle, u16 usI0, u16 usI1, u16 usI2,
                                   const NiPoint3& kPoint, f32 fT, f32 fU, f32 fV) {
  NiRayPickRecord* pkRecord = MAVO_NEW NiRayPickRecord;
  if (pkRecord == nullptr) return;
  const NiTriBasedGeomData* pkData = GetTriData();
  const NiTransformRecord& kWorld = GetWorldTransform();
  const bool bWorld = kPick.m_bWorldCoordinates == 1;
  // The three weights add up to 1, so the first corner takes the rest: u 0.25 and v 0.25 leave it
  // 0.5. The texture, normal and colour blends below all use this weighting.
  const f32 fW = 1.0f - fU - fV;

  pkRecord->m_spObject = this;
  // The scale is uniform, so applying it before the rotation gives the same point as applying it
  // after.
  pkRecord->m_kIntersect =
      bWorld ? kWorld.m_kRotate.TimesVector(kWorld.m_fScale * kPoint) + kWorld.m_kTranslate : kPoint;
  // fT counts lengths of the pick direction, so it is a distance in world units only when that
  // direction has length 1.
  pkRecord->m_fDistance = fT;
  pkRecord->m_usTriangleIndex = usTriangle;
  pkRecord->m_ausVertexIndex[0] = usI0;
  pkRecord->m_ausVertexIndex[1] = usI1;
  pkRecord->m_ausVertexIndex[2] = usI2;

  const NiPoint2* pkTexture = pkData->GetTextures();
  if (kPick.m_bWantTextureCoords && pkTexture != nullptr) {
    pkRecord->m_kTexture = NiPoint2(fW * pkTexture[usI0].x + fU * pkTexture[usI1].x + fV * pkTexture[usI2].x,
                                    fW * pkTexture[usI0].y + fU * pkTexture[usI1].y + fV * pkTexture[usI2].y);
  } else {
    pkRecord->m_kTexture = NiPoint2(0.0f, 0.0f);
  }

  if (kPick.m_bWantNormal) {
    const NiPoint3* pkNormal = pkData->GetNormals();
    NiPoint3 kNormal;
    if (kPick.m_bSmoothNormal && pkNormal != nullptr) {
      // Blending unit normals shortens them: halfway between (1,0,0) and (0,1,0) lies (0.5,0.5,0),
      // about 0.71 long. That is why the result is made unit length below.
      kNormal = fW * pkNormal[usI0] + fU * pkNormal[usI1] + fV * pkNormal[usI2];
    } else {
      const NiPoint3* pkVertex = pkData->GetVertices();
      // The flat normal follows the corner order, so it points to the side that
      // IntersectRayTriangle treats as the front. It also stands in when smooth normals are wanted
      // but the data has none.
      kNormal = (pkVertex[usI1] - pkVertex[usI0]).Cross(pkVertex[usI2] - pkVertex[usI0]);
    }
    kNormal = TriBasedGeomUnitized(kNormal);
    // Only the rotation is applied: a translation does not affect a direction, and a uniform scale
    // would only change its length.
    pkRecord->m_kNormal = bWorld ? kWorld.m_kRotate.TimesVector(kNormal) : kNormal;
  } else {
    pkRecord->m_kNormal = NiPoint3(0.0f, 0.0f, 0.0f);
  }

  const NiColorRGBA* pkColor = pkData->GetColors();
  if (kPick.m_bWantColour && pkColor != nullptr) {
    pkRecord->m_afColor[0] = fW * pkColor[usI0].r + fU * pkColor[usI1].r + fV * pkColor[usI2].r;
    pkRecord->m_afColor[1] = fW * pkColor[usI0].g + fU * pkColor[usI1].g + fV * pkColor[usI2].g;
    pkRecord->m_afColor[2] = fW * pkColor[usI0].b + fU * pkColor[usI1].b + fV * pkColor[usI2].b;
    pkRecord->m_afColor[3] = fW * pkColor[usI0].a + fU * pkColor[usI1].a + fV * pkColor[usI2].a;
  } else {
    // Opaque white stands for both colours not asked for and geometry without colours, so the
    // record alone does not tell the two apart.
    for (f32& fComponent : pkRecord->m_afColor) fComponent = 1.0f;
  }
  kPick.AddRecord(pkRecord);
}

// Answers whether the ray hit this object, adding records to kPick on the way. The ray is given in
// world space. The bound test comes before any triangle work, so a ray that misses the bound costs
// no more than that.
bool NiTriBasedGeom::PickRay(const NiPoint3& kOrigin, const NiPoint3& kDirection, NiRayPick& kPick) {
  if (kPick.m_bSkipAppCulled && GetAppCulled()) return false;
  if (!RayHitsBound(kOrigin, kDirection)) return false;

  if (!kPick.m_bTestTriangles) {
    NiRayPickRecord* pkRecord = MAVO_NEW NiRayPickRecord;
    if (pkRecord == nullptr) return false;
    // The bound hit is the whole answer in this mode, so the record names only the object; no
    // point, distance or triangle is filled in.
    pkRecord->m_spObject = this;
    kPick.AddRecord(pkRecord);
    return true;
  }

  if (kPick.m_bUseCollisionTrees && GetCollisionPropagation() == USE_OBBS) {
    CreateCollisionData(1);
    // If the tree or one of these three hooks is absent, control drops to the triangle loop below,
    // so picking still works without tree support.
    if (m_pkOBBRoot != nullptr && Collision().m_pfnSetTransform != nullptr && Collision().m_pfnPickRay != nullptr &&
        Collision().m_pfnGetChangeCount != nullptr) {
      // The tree is given the current placement before the ray is tested, since the object may
      // have moved since its last use.
      Collision().m_pfnSetTransform(m_pkOBBRoot, GetWorldTransform());
      UpdateWorldVertices();
      int iHit = 0;
      // The tree gets the ray in world space, unlike the loop below, and its answer is final: a
      // miss here does not go on to the triangle loop.
      return Collision().m_pfnPickRay(m_pkOBBRoot, kOrigin, kDirection, kPick, iHit, this,
                                      Collision().m_pfnGetChangeCount(m_pkOBBRoot)) != 0;
    }
  }

  const NiTriBasedGeomData* pkData = GetTriData();
  if (pkData == nullptr) return false;
  // The ray in model space; t is the same in both spaces.
  const NiTransformRecord& kWorld = GetWorldTransform();
  const f32 fScale = kWorld.m_fScale;
  // Undoes the placement in reverse order: translation, rotation, then scale. With scale 2, no
  // rotation and translation (4,0,0), a ray from (10,0,0) along (-1,0,0) becomes (3,0,0) along
  // (-0.5,0,0). It reaches model x = 1, which is world x = 6, at t = 4 in both spaces.
  const NiPoint3 kDiff = kWorld.m_kRotate.VectorTimes(kOrigin - kWorld.m_kTranslate);
  const NiPoint3 kDir = kWorld.m_kRotate.VectorTimes(kDirection);
  const NiPoint3 kModelOrigin(kDiff.x / fScale, kDiff.y / fScale, kDiff.z / fScale);
  // The direction is divided by the scale and not made unit length again; otherwise t would no
  // longer match the world ray.
  const NiPoint3 kModelDir(kDir.x / fScale, kDir.y / fScale, kDir.z / fScale);

  const NiPoint3* pkVertex = pkData->GetVertices();
  const u16 usVertices = pkData->GetVertexCount();
  const u16 usTriangles = pkData->GetQueryTriangleCount(true);
  const bool bCull = kPick.m_bFrontFacesOnly != 0;
  bool bHit = false;
  for (u16 i = 0; i < usTriangles; ++i) {
    u16 usI0 = 0;
    u16 usI1 = 0;
    u16 usI2 = 0;
    pkData->GetTriangleIndices(i, usI0, usI1, usI2);
    // Corner indices come from files: one past the vertices names nothing.
    if (usI0 >= usVertices || usI1 >= usVertices || usI2 >= usVertices) continue;
    NiPoint3 kPoint;
    f32 fT = 0.0f;
    f32 fU = 0.0f;
    f32 fV = 0.0f;
    if (!IntersectRayTriangle(kModelOrigin, kModelDir, pkVertex[usI0], pkVertex[usI1], pkVertex[usI2], bCull, kPoint,
                              fT, fU, fV)) {
      continue;
    }
    AddPickRecord(kPick, i, usI0, usI1, usI2, kPoint, fT, fU, fV);
    bHit = true;
    // Stopping early is allowed only for an unsorted pick. Triangles come in index order, not by
    // distance, so a sorted pick has to collect the hits of all of them.
    if (kPick.m_eFindMode == NiRayPick::FIND_FIRST && kPick.m_bUnsorted == 1) return true;
  }
  return bHit;
}

// Collision.

int NiTriBasedGeom::FindSphereContact(NiAVObject* pkOther, NiCollisionRecord& kRecord, f32 fTime) {
  // The bound test writes the time, point and both normals straight into the record, which must
  // already name its objects. The result is 1 only when a callback asks to stop, so 0 can mean no
  // contact or a contact that was reported and passed over.
  if (!FindBoundsCollision(pkOther, fTime, kRecord.m_fTime, kRecord.m_kPoint, true, kRecord.m_kNormal0,
                           kRecord.m_kNormal1)) {
    return 0;
  }
  return InvokeCollisionCallbacks(kRecord) ? 1 : 0;
}

bool NiTriBasedGeom::PrepareTrees(NiTriBasedGeom* pkOther, f32 fTime, NiCollisionMember* pkMember0,
                                  NiCollisionMember* pkMember1) {
  // Each side's tree is asked for with that side's own split threshold. A tree that already exists
  // is kept by BuildOBBRoot.
  CreateCollisionData(pkMember0->ObbSplitThreshold);
  pkOther->CreateCollisionData(pkMember1->ObbSplitThreshold);
  if (m_pkOBBRoot == nullptr || pkOther->m_pkOBBRoot == nullptr || Collision().m_pfnSetMotion == nullptr ||
      Collision().m_pfnSetTransform == nullptr) {
    return false;
  }
  // Both trees need their motion and placement for this time step before they are compared; values
  // left from an earlier step would describe old positions. This must be repeated for each tree
  // test.
  Collision().m_pfnSetMotion(m_pkOBBRoot, fTime, GetWorldVelocity());
  Collision().m_pfnSetMotion(pkOther->m_pkOBBRoot, fTime, pkOther->GetWorldVelocity());
  Collision().m_pfnSetTransform(m_pkOBBRoot, GetWorldTransform());
  Collision().m_pfnSetTransform(pkOther->m_pkOBBRoot, pkOther->GetWorldTransform());
  UpdateWorldVertices();
  pkOther->UpdateWorldVertices();
  return true;
}

namespace {
// Brings an object's world vertex cache up to date before its world
// triangles are read; an object that joined a group's subtree after the
// group made the caches gets its cache here.
void Refresh(NiAVObject* pkObject) {
  pkObject->CreateWorldVertices();
  pkObject->UpdateWorldVertices();
}

// When the geometry has no model collision volume, asks the create hook for
// one from its model positions and gives it to the geometry. True when a
// volume was made.
bool MakeVolume(NiGeometry* pkGeometry) {
  // False covers two cases, a volume that was already there and one that could not be made. A
  // caller that must tell them apart has to look for the volume first, as VolumeBoundAnswer does.
  if (pkGeometry->GetModelCollisionVolume() != nullptr) return false;
  NiGeometryData* pkData = pkGeometry->GetModelData();
  if (pkData == nullptr) return false;
  NiBoundingVolume* pkVolume = NiBoundingVolume::CallCreateHook(pkData->GetVertexCount(), pkData->GetVertices());
  if (pkVolume == nullptr) return false;
  pkGeometry->SetModelCollisionVolume(pkVolume);
  return true;
}
}  // namespace

// The yes/no answer for a box-tree object judged by a volume: 1 when it
// already had one or none could be made, else the bound test with the new
// volume.
int NiTriBasedGeom::VolumeBoundAnswer(NiGeometry* pkOwner, NiAVObject* pkOther, f32 fTime) {
  // MakeVolume is reached only when the volume is absent, so its false here can only mean that
  // none could be made.
  if (pkOwner->GetModelCollisionVolume() != nullptr || !MakeVolume(pkOwner)) return 1;
  return TestBoundsCollision(pkOther, fTime) ? 1 : 0;
}

// The two entry points decide by the pair of collision modes. Where a mode
// asks for a model collision volume that the object lacks, the create hook
// is asked for one; without a volume the bound test or the triangle steps
// against the other's volume, which answer nothing without one, decide.
int NiTriBasedGeom::FindCollisions(f32 fTime, NiCollisionMember* pkMember0, NiCollisionMember* pkMember1) {
  NiAVObject* pkOther = pkMember1->m_pkObject;
  // Without a second object there is nothing to test the bound against.
  if (pkOther == nullptr) return 1;
  // Bounds that do not meet settle the answer before any vertices are refreshed or volumes made.
  if (!TestBoundsCollision(pkOther, fTime)) return 0;
  const TriBasedGeomMode eA = TriBasedGeomModeOf(this);
  const TriBasedGeomMode eB = TriBasedGeomModeOf(pkOther);

  if (IsKindOf(pkOther, NiNode::ms_kRTTI)) {
    // A node in one of these modes takes over the test. The members change places with the
    // objects, so that each object keeps its own member.
    if (eB == kTriBasedGeomTriangles || eB == kTriBasedGeomObbs)
      return pkOther->FindCollisions(fTime, pkMember1, pkMember0);
    switch (eA) {
      case kTriBasedGeomNone:
        return 1;
      case kTriBasedGeomTriangles:
        Refresh(this);
        // The node counts as a single volume here. Without a model volume on it the triangles have
        // nothing to meet and the answer is 0.
        return TestTrianglesAgainstVolume(pkOther, fTime);
      case kTriBasedGeomObbs:
        return VolumeBoundAnswer(this, pkOther, fTime);
      case kTriBasedGeomOther:
        break;
    }
    return 1;
  }
  NiTriBasedGeom* pkTri = NiKindCast<NiTriBasedGeom>(pkOther);
  // For an object that is neither a node nor triangle geometry, the bounds that met above are the
  // whole test.
  if (pkTri == nullptr) return 1;

  switch (eA) {
    case kTriBasedGeomNone:
      switch (eB) {
        case kTriBasedGeomNone:
          return TestBoundsCollision(pkOther, fTime) ? 1 : 0;
        case kTriBasedGeomTriangles:
          Refresh(pkTri);
          // The side with the triangles makes the call and the other side supplies the volume, so
          // the roles are reversed when only the other object is in triangle mode.
          return pkTri->TestTrianglesAgainstVolume(this, fTime);
        case kTriBasedGeomObbs:
          return VolumeBoundAnswer(pkTri, pkOther, fTime);
        case kTriBasedGeomOther:
          Refresh(this);
          return 1;
      }
      break;
    case kTriBasedGeomTriangles:
      switch (eB) {
        case kTriBasedGeomNone:
          Refresh(this);
          return TestTrianglesAgainstVolume(pkOther, fTime);
        case kTriBasedGeomTriangles:
          Refresh(this);
          Refresh(pkTri);
          return TestTrianglePairs(pkTri, fTime);
        case kTriBasedGeomObbs:
          Refresh(this);
          // The result is not needed: if there is still no volume, TestTrianglesAgainstVolume
          // finds none and answers 0.
          MakeVolume(pkTri);
          return TestTrianglesAgainstVolume(pkOther, fTime);
        case kTriBasedGeomOther:
          Refresh(this);
          return 1;
      }
      break;
    case kTriBasedGeomObbs:
      switch (eB) {
        case kTriBasedGeomNone:
          return VolumeBoundAnswer(this, pkOther, fTime);
        case kTriBasedGeomTriangles:
          Refresh(pkTri);
          MakeVolume(this);
          return pkTri->TestTrianglesAgainstVolume(this, fTime);
        case kTriBasedGeomObbs:
          // With both sides in tree mode there is no fallback: if the trees cannot be prepared or
          // the hook is not installed, the answer is 0 even though the bounds met.
          if (!PrepareTrees(pkTri, fTime, pkMember0, pkMember1) || Collision().m_pfnTestTrees == nullptr) return 0;
          return Collision().m_pfnTestTrees(m_pkOBBRoot, pkTri->m_pkOBBRoot, pkMember0->ObbDepthLimit,
                                            pkMember1->ObbDepthLimit);
        case kTriBasedGeomOther:
          return 1;
      }
      break;
    case kTriBasedGeomOther:
      return 1;
  }
  return 1;
}

int NiTriBasedGeom::TestCollisions(f32 fTime, NiCollisionMember* pkMember0, NiCollisionMember* pkMember1) {
  NiAVObject* pkOther = pkMember1->m_pkObject;
  // No second object means no contact to report, so the answer is 0 where FindCollisions gives 1.
  // The same difference holds for the other cases that neither function can test further.
  if (pkOther == nullptr) return 0;
  if (!TestBoundsCollision(pkOther, fTime)) return 0;
  NiCollisionRecord kRecord;
  // The objects come from the members, while the parts are the two pieces of geometry actually
  // tested. FindTrianglesAgainstVolume later compares m_pkPart0 with itself to sort the normals.
  kRecord.m_pkObject0 = pkMember0->m_pkMember;
  kRecord.m_pkObject1 = pkMember1->m_pkMember;
  kRecord.m_pkPart0 = this;
  kRecord.m_pkPart1 = pkOther;
  const TriBasedGeomMode eA = TriBasedGeomModeOf(this);
  const TriBasedGeomMode eB = TriBasedGeomModeOf(pkOther);

  if (IsKindOf(pkOther, NiNode::ms_kRTTI)) {
    if (eB == kTriBasedGeomTriangles || eB == kTriBasedGeomObbs)
      return pkOther->TestCollisions(fTime, pkMember1, pkMember0);
    switch (eA) {
      case kTriBasedGeomNone:
        return FindSphereContact(pkOther, kRecord, fTime);
      case kTriBasedGeomTriangles:
        Refresh(this);
        return FindTrianglesAgainstVolume(pkOther, true, kRecord, fTime);
      case kTriBasedGeomObbs:
        // The contact itself comes from the bounds, whether or not a volume could be made.
        MakeVolume(this);
        return FindSphereContact(pkOther, kRecord, fTime);
      case kTriBasedGeomOther:
        break;
    }
    return 0;
  }
  NiTriBasedGeom* pkTri = NiKindCast<NiTriBasedGeom>(pkOther);
  if (pkTri == nullptr) return 0;

  switch (eA) {
    case kTriBasedGeomNone:
      switch (eB) {
        case kTriBasedGeomNone:
          return FindSphereContact(pkOther, kRecord, fTime);
        case kTriBasedGeomTriangles:
          Refresh(pkTri);
          // pkTri makes the call, but the record still has this object as part 0, so the triangle
          // normal ends up on side 1.
          return pkTri->FindTrianglesAgainstVolume(this, true, kRecord, fTime);
        case kTriBasedGeomObbs:
          MakeVolume(pkTri);
          return FindSphereContact(pkOther, kRecord, fTime);
        case kTriBasedGeomOther:
          Refresh(this);
          return 0;
      }
      break;
    case kTriBasedGeomTriangles:
      switch (eB) {
        case kTriBasedGeomNone:
          Refresh(this);
          return FindTrianglesAgainstVolume(pkOther, true, kRecord, fTime);
        case kTriBasedGeomTriangles:
          Refresh(this);
          Refresh(pkTri);
          return FindTrianglePairs(pkTri, true, kRecord, fTime);
        case kTriBasedGeomObbs:
          Refresh(this);
          MakeVolume(pkTri);
          return FindTrianglesAgainstVolume(pkOther, true, kRecord, fTime);
        case kTriBasedGeomOther:
          Refresh(this);
          return 0;
      }
      break;
    case kTriBasedGeomObbs:
      switch (eB) {
        case kTriBasedGeomNone:
          MakeVolume(this);
          return FindSphereContact(pkOther, kRecord, fTime);
        case kTriBasedGeomTriangles:
          MakeVolume(this);
          Refresh(pkTri);
          return pkTri->FindTrianglesAgainstVolume(this, true, kRecord, fTime);
        case kTriBasedGeomObbs:
          if (!PrepareTrees(pkTri, fTime, pkMember0, pkMember1) || Collision().m_pfnFindTrees == nullptr) return 0;
          // Only an answer of exactly 1 from the hook is passed on as 1; other values become 0.
          return Collision().m_pfnFindTrees(m_pkOBBRoot, pkTri->m_pkOBBRoot, pkMember0->m_pkMember,
                                            pkMember1->m_pkMember, this, pkTri, pkMember0->ObbDepthLimit,
                                            pkMember1->ObbDepthLimit) == 1
                     ? 1
                     : 0;
        case kTriBasedGeomOther:
          return 0;
      }
      break;
    case kTriBasedGeomOther:
      return 0;
  }
  return 0;
}

namespace {
// Every world triangle of A against every world triangle of B, A's outer;
// answers 1 at the first pair for which kVisit answers non-zero. Without a
// world vertex cache on either side there are no world triangles.
template <class Visit>
int ForEachWorldTrianglePair(NiTriBasedGeom& kA, NiTriBasedGeom& kB, const Visit& kVisit) {
  NiTriBasedGeomData* pkDataA = kA.GetTriData();
  NiTriBasedGeomData* pkDataB = kB.GetTriData();
  if (pkDataA == nullptr || pkDataB == nullptr) return 0;
  // The cost is the product of the two counts: 100 triangles against 200 can mean 20,000 visits.
  // This is why the entry points test the bounds first.
  const u16 usTrianglesA = pkDataA->GetQueryTriangleCount(false);
  const u16 usTrianglesB = pkDataB->GetQueryTriangleCount(false);
  for (u16 i = 0; i < usTrianglesA; ++i) {
    NiPoint3* apkA[3] = {nullptr, nullptr, nullptr};
    kA.GetWorldTriangle(i, apkA[0], apkA[1], apkA[2]);
    // Ends the whole walk instead of skipping one triangle, because an absent vertex cache would
    // leave the remaining triangles without corners too.
    if (apkA[0] == nullptr || apkA[1] == nullptr || apkA[2] == nullptr) return 0;
    for (u16 j = 0; j < usTrianglesB; ++j) {
      NiPoint3* apkB[3] = {nullptr, nullptr, nullptr};
      kB.GetWorldTriangle(j, apkB[0], apkB[1], apkB[2]);
      if (apkB[0] == nullptr || apkB[1] == nullptr || apkB[2] == nullptr) return 0;
      if (kVisit(apkA, apkB)) return 1;
    }
  }
  return 0;
}
}  // namespace

int NiTriBasedGeom::TestTrianglePairs(NiTriBasedGeom* pkOther, f32 fTime) {
  const auto pfnTest = Collision().m_pfnTestTrianglePair;
  // Without an installed hook the pairs cannot be judged, and the answer is 0 before any triangle
  // is read.
  if (pfnTest == nullptr) return 0;
  return ForEachWorldTrianglePair(*this, *pkOther, [&](NiPoint3* const apkA[3], NiPoint3* const apkB[3]) {
    return pfnTest(apkA, GetWorldVelocity(), apkB, pkOther->GetWorldVelocity(), fTime) != 0;
  });
}

int NiTriBasedGeom::FindTrianglePairs(NiTriBasedGeom* pkOther, bool bComputeNormals, NiCollisionRecord& kRecord,
                                      f32 fTime) {
  const auto pfnFind = Collision().m_pfnFindTrianglePair;
  if (pfnFind == nullptr) return 0;
  // Every contact is reported until a callback asks to stop.
  return ForEachWorldTrianglePair(*this, *pkOther, [&](NiPoint3* const apkA[3], NiPoint3* const apkB[3]) {
    // The callbacks run only after the hook has reported a contact and filled the record. The same
    // record serves all pairs, so the next contact overwrites this one.
    return pfnFind(apkA, GetWorldVelocity(), apkB, pkOther->GetWorldVelocity(), fTime, kRecord.m_fTime,
                   kRecord.m_kPoint, bComputeNormals, kRecord.m_kNormal0, kRecord.m_kNormal1) != 0 &&
           InvokeCollisionCallbacks(kRecord);
  });
}

namespace {
// The other object's world collision volume brought up to date from its
// model volume; null when it has no model volume.
const NiBoundingVolume* PlacedWorldVolume(NiAVObject* pkOther) {
  NiBoundingVolume* pkModel = pkOther->GetModelCollisionVolume();
  NiBoundingVolume* pkWorld = pkOther->GetWorldCollisionVolume();
  if (pkModel == nullptr || pkWorld == nullptr) return nullptr;
  // The world volume is placed anew on each call because the object may have moved. Callers do
  // this once, before the triangle walk, and use the result for all triangles.
  pkWorld->UpdateWorldData(*pkModel, pkOther->GetWorldTransform());
  return pkWorld;
}

// Each world triangle of the object in turn; answers 1 at the first for
// which kVisit answers true. No world vertex cache: no triangles.
template <class Visit>
int ForEachWorldTriangle(NiTriBasedGeom& kGeom, const Visit& kVisit) {
  NiTriBasedGeomData* pkData = kGeom.GetTriData();
  if (pkData == nullptr) return 0;
  const u16 usTriangles = pkData->GetQueryTriangleCount(false);
  for (u16 i = 0; i < usTriangles; ++i) {
    NiPoint3* apk[3] = {nullptr, nullptr, nullptr};
    kGeom.GetWorldTriangle(i, apk[0], apk[1], apk[2]);
    // As in the pair walk, a null corner ends the walk with 0.
    if (apk[0] == nullptr || apk[1] == nullptr || apk[2] == nullptr) return 0;
    if (kVisit(*apk[0], *apk[1], *apk[2])) return 1;
  }
  return 0;
}
}  // namespace

int NiTriBasedGeom::TestTrianglesAgainstVolume(NiAVObject* pkOther, f32 fTime) {
  const NiBoundingVolume* pkVolume = PlacedWorldVolume(pkOther);
  if (pkVolume == nullptr) return 0;
  return ForEachWorldTriangle(*this, [&](const NiPoint3& kP0, const NiPoint3& kP1, const NiPoint3& kP2) {
    // The volume moves with the other object's velocity and the triangle with this object's, so
    // the two velocities must not change places.
    return NiBoundingVolume::TestByType(pkVolume, pkOther->GetWorldVelocity(), kP0, kP1, kP2, GetWorldVelocity(),
                                        fTime);
  });
}

int NiTriBasedGeom::FindTrianglesAgainstVolume(NiAVObject* pkOther, bool bComputeNormals, NiCollisionRecord& kRecord,
                                               f32 fTime) {
  const NiBoundingVolume* pkVolume = PlacedWorldVolume(pkOther);
  if (pkVolume == nullptr) return 0;
  // The triangle's normal goes to the side of the report this object is on.
  const bool bSelfFirst = kRecord.m_pkPart0 == this;
  // These are references into the record, so the volume test writes each normal directly to its
  // side. When this object is part 1, the triangle normal goes to m_kNormal1 and the volume normal
  // to m_kNormal0.
  NiPoint3& kVolumeNormal = bSelfFirst ? kRecord.m_kNormal1 : kRecord.m_kNormal0;
  NiPoint3& kTriangleNormal = bSelfFirst ? kRecord.m_kNormal0 : kRecord.m_kNormal1;
  return ForEachWorldTriangle(*this, [&](const NiPoint3& kP0, const NiPoint3& kP1, const NiPoint3& kP2) {
    // As with triangle pairs, the callbacks see the record only after a contact, and the walk goes
    // on until one of them asks to stop. A final 0 therefore does not mean that nothing was
    // reported.
    return NiBoundingVolume::FindByType(pkVolume, pkOther->GetWorldVelocity(), kP0, kP1, kP2, GetWorldVelocity(), fTime,
                                        kRecord.m_fTime, kRecord.m_kPoint, bComputeNormals, kVolumeNormal,
                                        kTriangleNormal) &&
           InvokeCollisionCallbacks(kRecord);
  });
}
