/*
 * Keeps a drawable's shared model data, its states and its world-space caches in step. Transform
 * updates and new model data mark the caches dirty, and UpdateWorldVertices and UpdateWorldNormals
 * refill them on demand. The downward passes store the property and effect states that
 * PrepareDisplay later hands to the renderer, so they must run before drawing. Cloning shares the
 * model data but gives the clone its own link to a cloned skin, made in FixUpClone.
 */
#include "NiMain/NiGeometry.h"

#include "NiMain/NiCamera.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiRenderer.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTimeController.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiGeometry, NiAVObject);

namespace {
// The vertices an operation may walk: the active count, but never more than
// the data's arrays or the cache being written hold (data may have grown
// in place since the cache was made).
u32 WalkableVertices(const NiGeometryData& kData, const NiPoint3* pkCache) {
  u32 uiCount = kData.GetActiveVertexCount();
  if (uiCount > kData.GetVertexCount()) uiCount = kData.GetVertexCount();
  if (pkCache != nullptr) {
    // The cache has no stored length, so the allocator is asked: a block of 1200 bytes holds 100
    // points of 12 bytes, and an active count of 150 is cut to 100.
    const u32 uiCached = MAVOBlockSize(pkCache) / sizeof(NiPoint3);
    if (uiCount > uiCached) uiCount = uiCached;
  }
  return uiCount;
}
}  // namespace

NiGeometry::NiGeometry(NiGeometryData* pkModelData) : m_spModelData(pkModelData) {}

NiGeometry::NiGeometry() = default;

// The caches are plain arrays owned by this object and need the explicit calls; the other members
// are counted references.
NiGeometry::~NiGeometry() {
  m_spModelData = nullptr;
  DestroyWorldVertices();
  DestroyWorldNormals();
  m_spSkinInstance = nullptr;
  m_spEffectState = nullptr;
  m_spPropertyState = nullptr;
}

// Model data.

void NiGeometry::SetModelData(NiGeometryData* pkModelData) {
  if (pkModelData == nullptr) return;
  // Holds the old data through the count comparison below, since the assignment may drop the last
  // other reference to it.
  NiRefPtr<NiGeometryData> spOld = m_spModelData;
  m_spModelData = pkModelData;
  // Caches made from other data hold other positions: refresh them even
  // when the transform has not changed since.
  if (spOld.Get() != pkModelData) {
    m_bWorldVerticesDirty = m_pkWorldVertex != nullptr;
    m_bWorldNormalsDirty = m_pkWorldNormal != nullptr;
  }
  // With an equal count the buffers are reused and just refilled. With another count they are made
  // anew at the right size, and for data with no vertices the Create calls leave no cache.
  if (spOld != nullptr && spOld->GetVertexCount() != pkModelData->GetVertexCount()) {
    if (m_pkWorldVertex != nullptr) {
      DestroyWorldVertices();
      CreateWorldVertices();
    }
    if (m_pkWorldNormal != nullptr) {
      DestroyWorldNormals();
      CreateWorldNormals();
    }
  }
  UpdateWorldVertices();
  UpdateWorldNormals();
}

// World caches.

void NiGeometry::CreateWorldVertices() {
  // Sized by the full vertex count, not the active one, so the active count can rise later without
  // a new cache. The contents mean nothing until UpdateWorldVertices has run, which the dirty flag
  // makes sure of.
  if (m_pkWorldVertex != nullptr || m_spModelData == nullptr || m_spModelData->GetVertexCount() == 0) return;
  m_pkWorldVertex = MAVO_NEW_ARRAY(NiPoint3, m_spModelData->GetVertexCount());
  m_bWorldVerticesDirty = m_pkWorldVertex != nullptr;
}

// The flag is cleared only after a real refill. A call that finds no positions leaves it set, so
// the cache is filled once positions are there.
void NiGeometry::UpdateWorldVertices() {
  if (m_pkWorldVertex == nullptr || !m_bWorldVerticesDirty) return;
  // Data without positions (baked for the renderer) leaves the cache as
  // it is; it has no triangles to offer.
  if (m_spModelData == nullptr || m_spModelData->GetVertices() == nullptr) return;
  NiTransformRecord::TransformPointsHook(WalkableVertices(*m_spModelData, m_pkWorldVertex),
                                         m_spModelData->GetVertices(), m_pkWorldVertex, GetWorldTransform());
  m_bWorldVerticesDirty = 0;
}

void NiGeometry::DestroyWorldVertices() {
  MAVODeleteArray(m_pkWorldVertex);
  m_pkWorldVertex = nullptr;
  m_bWorldVerticesDirty = 0;
}

void NiGeometry::CreateWorldNormals() {
  if (m_pkWorldNormal != nullptr || m_spModelData == nullptr || m_spModelData->GetVertexCount() == 0) return;
  m_pkWorldNormal = MAVO_NEW_ARRAY(NiPoint3, m_spModelData->GetVertexCount());
  m_bWorldNormalsDirty = m_pkWorldNormal != nullptr;
}

// Has its own dirty flag, so the normals can be stale while the vertices are current, and the
// other way round.
void NiGeometry::UpdateWorldNormals() {
  if (m_pkWorldNormal == nullptr || !m_bWorldNormalsDirty) return;
  if (m_spModelData == nullptr || m_spModelData->GetNormals() == nullptr) return;
  NiTransformRecord::RotateVectorsHook(WalkableVertices(*m_spModelData, m_pkWorldNormal), m_spModelData->GetNormals(),
                                       m_pkWorldNormal, GetWorldTransform());
  m_bWorldNormalsDirty = 0;
}

void NiGeometry::DestroyWorldNormals() {
  MAVODeleteArray(m_pkWorldNormal);
  m_pkWorldNormal = nullptr;
  m_bWorldNormalsDirty = 0;
}

// The flags are set even when there are no caches; the update calls test the pointer first, and
// the Create calls set the flag afresh.
void NiGeometry::UpdateWorldTransform() {
  NiAVObject::UpdateWorldTransform();
  m_bWorldVerticesDirty = 1;
  m_bWorldNormalsDirty = 1;
}

// A skinned bound is stored in the model data first and then carried to world space like any
// other. When the skin yields none, the bound already in the data is used; without model data the
// world bound stays as it was.
void NiGeometry::RecomputeWorldBound() {
  if (m_spModelData == nullptr) return;
  if (m_spSkinInstance != nullptr) {
    NiBound kSkinned;
    if (m_spSkinInstance->ComputeSkinnedBound(kSkinned)) m_spModelData->SetBound(kSkinned);
  }
  NiBound kWorld;
  kWorld.Transformed(m_spModelData->GetBound(), GetWorldTransform());
  SetWorldBound(kWorld);
}

void NiGeometry::SetSelectiveUpdateFlags(bool& bSelectiveUpdate, bool bTransformsChange, bool& bRigid) {
  // The base call comes first so that the skin's demands override what it decides. The two
  // reference arguments carry the result back to the caller.
  NiAVObject::SetSelectiveUpdateFlags(bSelectiveUpdate, bTransformsChange, bRigid);
  if (m_spSkinInstance != nullptr) {
    SetSelectiveUpdateTransforms(true);
    SetSelectiveUpdate(true);
    bSelectiveUpdate = true;
    bRigid = false;
  }
}

void NiGeometry::ApplyTransform(const NiMatrix3& kRotate, const NiPoint3& kTranslate, bool bInParentSpace) {
  if (m_spModelData == nullptr) return;
  NiMatrix3 kPointMatrix = kRotate;
  NiPoint3 kPointOffset = kTranslate;
  // A local point p lies at s R p + t in the parent's space; applying M and T there and solving
  // for the new local point gives the formulas below. For example, with no rotation, s = 2, t =
  // (1,0,0) and T = (4,0,0), F is (1 + 4 - 1) / 2 = 2 along x, which the scale turns back into 4.
  // The local scale must not be 0, and R must be a pure rotation for its transpose to undo it.
  if (bInParentSpace) {
    // Re-expressed in this object's own frame: B = R^T M R and
    // F = R^T (M t + T - t) / s.
    const NiMatrix3& kLocal = GetRotate();
    const NiPoint3& kLocalT = GetTranslate();
    kPointMatrix = kLocal.TransposeTimes(kRotate * kLocal);
    const NiPoint3 kOffset = kLocal.VectorTimes(kRotate.TimesVector(kLocalT) + kTranslate - kLocalT);
    const f32 fScale = GetScale();
    kPointOffset = NiPoint3(kOffset.x / fScale, kOffset.y / fScale, kOffset.z / fScale);
  }
  // A singular matrix leaves the adjugate undivided; the normals go
  // through it as they are.
  NiMatrix3 kInverse;
  kPointMatrix.Invert(kInverse);

  const u32 uiCount = WalkableVertices(*m_spModelData, nullptr);
  NiPoint3* pkVertex = m_spModelData->GetVertices();
  NiPoint3* pkNormal = m_spModelData->GetNormals();
  if (pkVertex != nullptr) {
    for (u32 i = 0; i < uiCount; ++i) pkVertex[i] = kPointMatrix.TimesVector(pkVertex[i]) + kPointOffset;
  }
  if (pkNormal != nullptr) {
    // Normals take the transposed inverse, which keeps them at right angles to the surface under
    // uneven scaling. Stretching x by 2 turns the normal (1,1,0) into (0.5,1,0) and the surface
    // direction (1,-1,0) into (2,-1,0), whose dot product is still 0. Lengths are not restored to
    // 1.
    for (u32 i = 0; i < uiCount; ++i) pkNormal[i] = kInverse.VectorTimes(pkNormal[i]);
  }
  NiBound kBound;
  // The old bound no longer fits the moved points. Without positions a count of 0 is passed, so
  // the null pointer comes with no points to read.
  kBound.ComputeFromPoints(pkVertex != nullptr ? int(uiCount) : 0, pkVertex);
  m_spModelData->SetBound(kBound);
}

// Property and effect passes.

void NiGeometry::ApplyPropertyStateDownward(NiPropertyState* pkState) {
  NiRefPtr<NiPropertyState> spState = ApplyPropertiesToState(pkState, true);
  if (spState.Get() != m_spPropertyState.Get()) m_spPropertyState = spState;
}

void NiGeometry::ApplyEffectStateDownward(NiDynamicEffectState* pkState) {
  if (pkState == nullptr) {
    m_spEffectState = nullptr;
    return;
  }
  NiDynamicEffectState* pkLast = NiDynamicEffectState::ms_spLastState;
  // Only the latest state is compared, so sharing works for runs of equal states. In a run A, B, A
  // the second A is compared with B and stays an object of its own.
  if (pkLast != nullptr && pkState->Equals(pkLast)) {
    m_spEffectState = pkLast;
  } else {
    m_spEffectState = pkState;
    NiDynamicEffectState::ms_spLastState = pkState;
  }
}

// Display.

NiRenderer* NiGeometry::PrepareDisplay(NiCamera* pkCamera) {
  NiRenderer* pkRenderer = pkCamera->GetRenderer();
  if (pkRenderer == nullptr) return nullptr;
  // The states are set before the accumulator is asked. A deferred geometry leaves at the next
  // line, so its controllers' display-time work and the cull planes wait for a later call that is
  // not deferred.
  pkRenderer->SetStates(m_spPropertyState, m_spEffectState);
  if (pkRenderer->DeferToAccumulator(this)) return nullptr;
  for (NiTimeController* pkController = GetControllers(); pkController != nullptr;
       pkController = pkController->GetNext()) {
    pkController->ApplyDeferred();
  }
  pkCamera->SendCullPlanesToRenderer();
  return pkRenderer;
}

// Cloning.

void NiGeometry::CopyMembersTo(NiGeometry* pkClone) {
  // The clone refers to the same model data. The skin is left to FixUpClone, and the property and
  // effect states are not copied here, as the downward passes set them.
  pkClone->SetModelData(m_spModelData);
  NiAVObject::CopyMembersTo(pkClone);
}

void NiGeometry::FixUpClone() {
  NiAVObject::FixUpClone();
  if (m_spSkinInstance == nullptr) return;
  NiGeometry* pkClone = NiKindCast<NiGeometry>(NiObject::FindClone(this));
  if (pkClone == nullptr) return;
  NiObject* pkSkin = NiObject::FindClone(m_spSkinInstance);
  // A clone of the skin that already exists is preferred, so that geometries sharing one skin can
  // share its clone as well; a new one is made only when none is found.
  if (pkSkin == nullptr) pkSkin = m_spSkinInstance->NewClone();
  pkClone->m_spSkinInstance = NiKindCast<NiSkinInstance>(pkSkin);
}

// Stream.

void NiGeometry::ReadFromStream(NiStream& kStream) {
  // Two links follow the base record, model data and then skin. ResolveLinks takes them back in
  // the same order, and WriteToStream must keep to it.
  NiAVObject::ReadFromStream(kStream);
  kStream.ReadLinkID();
  kStream.ReadLinkID();
}

void NiGeometry::ResolveLinks(NiStream& kStream) {
  NiAVObject::ResolveLinks(kStream);
  m_spModelData = NiKindCast<NiGeometryData>(kStream.GetNextLinkedObject());
  m_spSkinInstance = NiKindCast<NiSkinInstance>(kStream.GetNextLinkedObject());
}

bool NiGeometry::RegisterForSave(NiStream& kStream) {
  // A false answer from the base ends the walk here, so the data and the skin are not visited
  // again through this object.
  if (!NiAVObject::RegisterForSave(kStream)) return false;
  if (m_spModelData != nullptr) m_spModelData->RegisterForSave(kStream);
  if (m_spSkinInstance != nullptr) m_spSkinInstance->RegisterForSave(kStream);
  return true;
}

void NiGeometry::WriteToStream(NiStream& kStream) {
  NiAVObject::WriteToStream(kStream);
  kStream.WriteLinkID(m_spModelData);
  kStream.WriteLinkID(m_spSkinInstance);
}

bool NiGeometry::Equals(const NiObject* pkObject) const {
  if (!NiAVObject::Equals(pkObject)) return false;
  const NiGeometry* pkOther = static_cast<const NiGeometry*>(pkObject);
  if ((m_spSkinInstance == nullptr) != (pkOther->m_spSkinInstance == nullptr)) return false;
  if (m_spSkinInstance != nullptr && !m_spSkinInstance->Equals(pkOther->m_spSkinInstance)) return false;
  // Two geometries without data are equal, and one with data never equals one without. Past this
  // line both pointers can be followed.
  if (m_spModelData == nullptr || pkOther->m_spModelData == nullptr) return m_spModelData == pkOther->m_spModelData;
  return m_spModelData->Equals(pkOther->m_spModelData);
}

void NiGeometry::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiAVObject::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiGeometry::ms_kRTTI.GetName()));
}
