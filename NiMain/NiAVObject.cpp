/*
 * Implements the common behaviour of scene graph objects: placement, controllers, culling,
 * collision, properties, streaming and cloning. An update runs downward first, through
 * controllers, world transform and world bound, and then hands over to the parent's upward pass.
 * Culling and collision read the world data that this leaves behind, so an object has to be
 * updated before either gives a current answer. The property list feeds the property state handed
 * down the graph. Loading takes two steps, the record first and the property links later, and the
 * field order in reading and writing must stay the same.
 */
#include "NiMain/NiAVObject.h"

#include <cstring>

#include "NiMain/NiAVObjectWatcher.h"
#include "NiMain/NiBoundingVolume.h"
#include "NiMain/NiCamera.h"
#include "NiMain/NiDynamicEffectState.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTimeController.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiAVObject, NiObjectNET);

// Shared by all objects and off at the start. While it is off, an object with a parent does not
// get a new world velocity from UpdateWorldTransform.
u32 NiAVObject::ms_bPropagateVelocity = 0;

namespace {
// Stream versions that change the record.
constexpr u32 kVersionByteVolumeFlag = 0x04010000;       // 4.1.0.0: has-volume flag in one byte
constexpr u32 kVersionHeadInsertLinks = 0x04010008;      // 4.1.0.8: property links read with head inserts
constexpr u32 kVersionThreeBitPropagation = 0x0401000B;  // 4.1.0.11: three-bit propagation mode
constexpr u32 kVersionSelectiveFlags = 0x0401000C;       // 4.1.0.12: selective-update bits stored

using PropertyNode = NiTSimpleList<NiRefPtr<NiProperty>>::Node;
}  // namespace

NiAVObject::NiAVObject() = default;

// The watchers forget the object first, before its members are torn down. Both collision volumes
// belong to the object and go with it, while the properties are reference counted and merely lose
// this list's reference.
NiAVObject::~NiAVObject() {
  NiAVObjectWatcher::ForgetEverywhere(this);
  m_kPropertyList.RemoveAll();
  MAVODelete(m_pkModelABV);
  m_pkModelABV = nullptr;
  MAVODelete(m_pkWorldABV);
  m_pkWorldABV = nullptr;
}

// Controllers.

void NiAVObject::UpdatePropertyControllers(f32 fTime) {
  for (const PropertyNode* pkNode = m_kPropertyList.GetHead(); pkNode != nullptr; pkNode = pkNode->GetNext()) {
    NiProperty* pkProperty = pkNode->GetItem();
    if (pkProperty != nullptr && pkProperty->GetControllers() != nullptr) pkProperty->UpdateControllers(fTime);
  }
}

void NiAVObject::UpdateObjectControllers(f32 fTime) {
  for (NiTimeController* pkController = GetControllers(); pkController != nullptr;
       pkController = pkController->GetNext()) {
    pkController->Update(fTime);
  }
}

// Properties are animated before the object itself. UpdateDownward and UpdateSelectiveDownward
// keep the same order.
void NiAVObject::UpdateControllers(f32 fTime) {
  UpdatePropertyControllers(fTime);
  UpdateObjectControllers(fTime);
}

// Controllers that animate something else do not count here. SetSelectiveUpdateFlags uses the
// answer to decide whether the world transform can change between updates.
bool NiAVObject::HasTransformController() const {
  for (NiTimeController* pkController = GetControllers(); pkController != nullptr;
       pkController = pkController->GetNext()) {
    if (pkController->AnimatesTransform()) return true;
  }
  return false;
}

bool NiAVObject::HasPropertyController() const {
  for (const PropertyNode* pkNode = m_kPropertyList.GetHead(); pkNode != nullptr; pkNode = pkNode->GetNext()) {
    if (pkNode->GetItem() != nullptr && pkNode->GetItem()->GetControllers() != nullptr) return true;
  }
  return false;
}

// Update passes.

void NiAVObject::ApplyTransform(const NiMatrix3&, const NiPoint3&, bool) {}

// Combines the parent's world transform with the local one, so the parent has to be up to date
// already. The local translation is rotated and scaled by the parent before being added: with a
// parent at x = 10, scale 2 and no rotation, a local x of 3 gives 10 + 2 * 3 = 16, and a local
// scale of 0.5 gives a world scale of 1.
void NiAVObject::UpdateWorldTransform() {
  if (m_pkParent != nullptr) {
    const NiTransformRecord& kParent = m_pkParent->GetWorldTransform();
    m_kWorld.m_fScale = kParent.m_fScale * m_kLocal.m_fScale;
    m_kWorld.m_kRotate = kParent.m_kRotate * m_kLocal.m_kRotate;
    m_kWorld.m_kTranslate =
        kParent.m_kTranslate + kParent.m_fScale * kParent.m_kRotate.TimesVector(m_kLocal.m_kTranslate);
    // The local velocity is turned into world axes by the parent's rotation but not multiplied by
    // its scale, then the parent's own velocity is added.
    if (ms_bPropagateVelocity != 0) {
      m_kWorldVelocity = kParent.m_kRotate.TimesVector(m_kLocalVelocity) + m_pkParent->GetWorldVelocity();
    }
  } else {
    m_kWorld = m_kLocal;
    m_kWorldVelocity = m_kLocalVelocity;
  }
}

// Controllers run first because they may change the local transform, and the bound comes last so
// that it is worked out after the new world transform.
void NiAVObject::UpdateDownward(f32 fTime, bool bUpdateControllers) {
  if (bUpdateControllers) {
    UpdatePropertyControllers(fTime);
    UpdateObjectControllers(fTime);
  }
  UpdateWorldTransform();
  RecomputeWorldBound();
}

// Relies on the flags worked out by SetSelectiveUpdateFlags. The object's own controllers run in
// any case, but without the transform flag the world transform and bound keep their earlier
// values. Moving such an object by hand therefore needs a full Update.
void NiAVObject::UpdateSelectiveDownward(f32 fTime) {
  if (GetSelectiveUpdatePropertyControllers()) UpdatePropertyControllers(fTime);
  UpdateObjectControllers(fTime);
  if (GetSelectiveUpdateTransforms()) {
    UpdateWorldTransform();
    RecomputeWorldBound();
  }
}

// The qualified name runs this class's selective pass directly, even for a subclass that has its
// own version.
void NiAVObject::UpdateRigidDownward(f32 fTime) { NiAVObject::UpdateSelectiveDownward(fTime); }

// The parent is called after the downward pass, when this object's world transform and bound are
// current.
void NiAVObject::Update(f32 fTime, bool bUpdateControllers) {
  UpdateDownward(fTime, bUpdateControllers);
  if (m_pkParent != nullptr) m_pkParent->UpdateUpward();
}

void NiAVObject::UpdateSelective(f32 fTime) {
  UpdateSelectiveDownward(fTime);
  if (m_pkParent != nullptr) m_pkParent->UpdateUpward();
}

// On entry bTransformsChange tells whether something above already moves this object; the two
// references are results for the caller. With no controllers at all and false passed in, the
// object needs no selective update. With true passed in, it needs one and its transforms are
// marked as changing, although it has no controller itself.
void NiAVObject::SetSelectiveUpdateFlags(bool& bSelectiveUpdate, bool bTransformsChange, bool& bRigid) {
  const bool bTransformController = HasTransformController();
  // The caller learns whether this object moves by itself, whereas the object's own rigid flag
  // below is set in either case.
  bRigid = !bTransformController;
  bTransformsChange = bTransformsChange || bTransformController;
  const bool bPropertyController = HasPropertyController();
  // A controller that leaves the transform alone still has to be run, so having one is enough to
  // need the selective pass.
  bSelectiveUpdate = bPropertyController || bTransformsChange || GetControllers() != nullptr;
  SetSelectiveUpdate(bSelectiveUpdate);
  SetSelectiveUpdateTransforms(bTransformsChange);
  SetSelectiveUpdatePropertyControllers(bPropertyController);
  SetSelectiveUpdateRigid(true);
}

// Starts at objects without a parent and leaves the rest alone, as well as objects that are not a
// NiAVObject. The starting values say that nothing above the root changes; the results returned
// for the root are not used.
void NiAVObject::FixUpOldFileFlags(NiObject* pkObject) {
  NiAVObject* pkAVObject = NiKindCast<NiAVObject>(pkObject);
  if (pkAVObject == nullptr || pkAVObject->GetParent() != nullptr) return;
  bool bSelective = false;
  bool bRigid = true;
  pkAVObject->SetSelectiveUpdateFlags(bSelective, false, bRigid);
}

// Property and effect passes.

NiRefPtr<NiPropertyState> NiAVObject::GetCurrentPropertyState() { return nullptr; }

NiRefPtr<NiDynamicEffectState> NiAVObject::GetCurrentEffectState() { return nullptr; }

// Starts from the parent's stored state, so that must be current when a lower part of the graph is
// refreshed alone. A root starts from a newly made default state.
void NiAVObject::PropagateProperties() {
  NiRefPtr<NiPropertyState> spState =
      m_pkParent != nullptr ? m_pkParent->GetPropertyState() : NiRefPtr<NiPropertyState>(MAVO_NEW NiPropertyState);
  ApplyPropertyStateDownward(spState);
}

// The last state is shared by all objects. It is cleared before the pass so that nothing from an
// earlier one is picked up, and again afterwards so that no reference is kept. A root passes down
// a null state.
void NiAVObject::PropagateEffects() {
  NiDynamicEffectState::ms_spLastState = nullptr;
  NiRefPtr<NiDynamicEffectState> spState;
  if (m_pkParent != nullptr) spState = m_pkParent->GetEffectState();
  ApplyEffectStateDownward(spState);
  NiDynamicEffectState::ms_spLastState = nullptr;
}

// An object without properties hands back the very state it was given, so many objects can share
// one. With bCopy the properties are set in a copy and the incoming state stays as it was; without
// it they are written straight into pkState.
NiRefPtr<NiPropertyState> NiAVObject::ApplyPropertiesToState(NiPropertyState* pkState, bool bCopy) {
  if (m_kPropertyList.IsEmpty()) return pkState;
  NiRefPtr<NiPropertyState> spState = bCopy ? MAVO_NEW NiPropertyState(*pkState) : pkState;
  for (const PropertyNode* pkNode = m_kPropertyList.GetHead(); pkNode != nullptr; pkNode = pkNode->GetNext()) {
    if (pkNode->GetItem() == nullptr) break;
    spState->SetProperty(pkNode->GetItem());
  }
  return spState;
}

NiProperty* NiAVObject::GetPropertyByType(u32 uiType) const {
  for (const PropertyNode* pkNode = m_kPropertyList.GetHead(); pkNode != nullptr; pkNode = pkNode->GetNext()) {
    NiProperty* pkProperty = pkNode->GetItem();
    if (pkProperty != nullptr && pkProperty->GetType() == uiType) return pkProperty;
  }
  return nullptr;
}

// The smart pointer takes its reference before the list lets go, so the property survives the
// removal and passes to the caller. The first property of the type is taken; an unknown type, or
// one not in the list, gives null.
NiRefPtr<NiProperty> NiAVObject::RemovePropertyByType(u32 uiType) {
  if (uiType >= NiProperty::MAX_TYPES) return nullptr;
  NiRefPtr<NiProperty> spProperty = GetPropertyByType(uiType);
  if (spProperty != nullptr) m_kPropertyList.Remove(spProperty);
  return spProperty;
}

// Culling.

void NiAVObject::Cull(NiCamera* pkCamera) {
  if (GetAppCulled()) return;
  // No active plane left means that an enclosing bound was found fully inside all of them, so this
  // object is drawn without a test.
  if (pkCamera->GetActivePlaneCount() == 0) {
    Display(pkCamera);
    return;
  }
  // Testing marks planes as passed for whatever is drawn below this object. The marks and the
  // count are put back afterwards, also when the object was rejected halfway, so that the next
  // sibling starts from its parent's set. Four words of 32 bits cover the 128 planes.
  u32 auiSaved[4];
  std::memcpy(auiSaved, pkCamera->GetPassedPlanes(), sizeof(auiSaved));
  const u32 uiSavedActive = pkCamera->GetActivePlaneCount();
  if (!IsOutsideFrustum(pkCamera)) Display(pkCamera);
  std::memcpy(pkCamera->GetPassedPlanes(), auiSaved, sizeof(auiSaved));
  pkCamera->SetActivePlaneCount(uiSavedActive);
}

// One plane with the whole bound behind it settles the matter. A plane with the whole bound in
// front is marked as passed and taken off the active count, and a plane that cuts the bound stays
// active. With 6 active planes and a bound fully inside 4 of them, 2 remain to be tested further
// down. The camera is changed, so callers must save and restore as Cull does.
bool NiAVObject::IsOutsideFrustum(NiCamera* pkCamera) {
  // The passed-plane set holds 128 planes; a plane index beyond it, or one
  // with no plane behind it, is not tested.
  u32 uiCount = pkCamera->GetPlaneCount();
  if (uiCount > NiCamera::kMaxPlanes) uiCount = NiCamera::kMaxPlanes;
  for (u32 i = uiCount; i-- > 0;) {
    if (pkCamera->IsPlanePassed(i)) continue;
    const NiPlane* pkPlane = pkCamera->GetCullingPlane(i);
    if (pkPlane == nullptr) continue;
    const int iSide = m_kWorldBound.WhichSide(*pkPlane);
    if (iSide == NiBound::NEGATIVE_SIDE) return true;
    if (iSide == NiBound::POSITIVE_SIDE) {
      pkCamera->SetPlanePassed(i);
      pkCamera->SetActivePlaneCount(pkCamera->GetActivePlaneCount() - 1);
    }
  }
  return false;
}

// Solves the ray and sphere equation without a square root, and the direction need not have unit
// length. For a ray from z = -5 along (0, 0, 1) and a radius of 3 at the origin, fC is 25 - 9 = 16
// and fB is -5, so 25 >= 1 * 16 is a hit.
bool NiAVObject::RayHitsBound(const NiPoint3& kOrigin, const NiPoint3& kDirection) const {
  const NiPoint3 kDiff = kOrigin - m_kWorldBound.m_kCenter;
  const f32 fC = kDiff.Dot(kDiff) - m_kWorldBound.m_fRadius * m_kWorldBound.m_fRadius;
  // The origin lies inside the sphere or on it, which is a hit in any direction.
  if (fC <= 0.0f) return true;
  const f32 fB = kDirection.Dot(kDiff);
  // From outside, a ray that does not point towards the centre cannot reach the sphere. Without
  // this test the squared fB below would also accept spheres behind the origin.
  if (fB >= 0.0f) return false;
  return fB * fB >= kDirection.Dot(kDirection) * fC;
}

NiAVObject* NiAVObject::FindObjectByName(const char* pcName) {
  if (pcName == nullptr || GetName() == nullptr) return nullptr;
  return std::strcmp(GetName(), pcName) == 0 ? this : nullptr;
}

// Writes the upward link and leaves the old parent's child list, but does not enter the object
// into the new parent's children; that is up to the caller.
void NiAVObject::SetParent(NiNode* pkParent) {
  if (m_pkParent != nullptr) {
    // The old parent's slot may hold the only reference: keep the object
    // alive until its link is written (it goes when nothing else holds it).
    NiRefPtr<NiAVObject> spHold = this;
    // The new link is written after the removal, so nothing the old parent does to the link while
    // letting go can overwrite it.
    m_pkParent->RemoveChild(this);
    m_pkParent = pkParent;
    return;
  }
  m_pkParent = pkParent;
}

// Collision hooks.

void NiAVObject::SetModelCollisionVolume(NiBoundingVolume* pkVolume) {
  MAVODelete(m_pkModelABV);
  MAVODelete(m_pkWorldABV);
  m_pkModelABV = pkVolume;
  m_pkWorldABV = nullptr;
  if (pkVolume != nullptr) {
    m_pkWorldABV = pkVolume->Create();
    if (m_pkWorldABV != nullptr) m_pkWorldABV->UpdateWorldData(*m_pkModelABV, m_kWorld);
  }
}

// UpdateWorldTransform does not touch the world volume, so this has to run after the object has
// moved and before a collision test uses the volume.
void NiAVObject::UpdateWorldCollisionVolume() {
  if (m_pkModelABV != nullptr && m_pkWorldABV != nullptr) m_pkWorldABV->UpdateWorldData(*m_pkModelABV, m_kWorld);
}

namespace {
// The world volume of an object, or a sphere volume made from its world
// bound when it has none (owned by the caller through spMade).
struct PairVolume {
  const NiBoundingVolume* m_pkVolume;
  NiBoundingVolume* m_pkMade = nullptr;
  // The choice depends on the model volume. The sphere made as a replacement lasts as long as this
  // helper, so the pair test must finish within the same scope. Copying is forbidden because two
  // copies would delete the same sphere.
  explicit PairVolume(const NiAVObject& kObject) : m_pkVolume(kObject.GetWorldCollisionVolume()) {
    if (kObject.GetModelCollisionVolume() == nullptr) {
      m_pkMade = NiBoundingVolume::MakeSphere(kObject.GetWorldBound());
      m_pkVolume = m_pkMade;
    }
  }
  ~PairVolume() { MAVODelete(m_pkMade); }
  PairVolume(const PairVolume&) = delete;
  PairVolume& operator=(const PairVolume&) = delete;
};
}  // namespace

// Two objects without volumes are compared by their bounding spheres. As soon as one has a volume,
// the other joins in with a sphere volume made from its bound. The world velocities move both
// shapes over fSpan.
bool NiAVObject::TestBoundsCollision(NiAVObject* pkOther, f32 fSpan) {
  if (m_pkModelABV == nullptr && pkOther->m_pkModelABV == nullptr) {
    return NiBound::TestMovingIntersect(m_kWorldBound, m_kWorldVelocity, pkOther->m_kWorldBound,
                                        pkOther->m_kWorldVelocity, fSpan);
  }
  PairVolume kA(*this);
  PairVolume kB(*pkOther);
  return NiBoundingVolume::TestPair(kA.m_pkVolume, m_kWorldVelocity, kB.m_pkVolume, pkOther->m_kWorldVelocity, fSpan);
}

// Picks the shapes by the same rule as TestBoundsCollision, so both methods judge a pair by the
// same geometry. This one also passes the outputs for time, contact and normals on to the chosen
// test.
bool NiAVObject::FindBoundsCollision(NiAVObject* pkOther, f32 fSpan, f32& fTime, NiPoint3& kContact,
                                     bool bComputeNormals, NiPoint3& kNormal0, NiPoint3& kNormal1) {
  if (m_pkModelABV == nullptr && pkOther->m_pkModelABV == nullptr) {
    return NiBound::FindMovingIntersect(m_kWorldBound, m_kWorldVelocity, pkOther->m_kWorldBound,
                                        pkOther->m_kWorldVelocity, fSpan, fTime, kContact, bComputeNormals, kNormal0,
                                        kNormal1);
  }
  PairVolume kA(*this);
  PairVolume kB(*pkOther);
  return NiBoundingVolume::FindPair(kA.m_pkVolume, m_kWorldVelocity, kB.m_pkVolume, pkOther->m_kWorldVelocity, fSpan,
                                    fTime, kContact, bComputeNormals, kNormal0, kNormal1);
}

// A nonzero result from the first callback does not keep the second from running. Either one being
// nonzero makes the answer true, and an object without a callback counts as 0.
bool NiAVObject::InvokeCollisionCallbacks(NiCollisionRecord& kRecord) {
  int iResult0 = 0;
  if (kRecord.m_pkObject0 != nullptr && kRecord.m_pkObject0->m_pfnCollisionCallback != nullptr) {
    iResult0 = kRecord.m_pkObject0->m_pfnCollisionCallback(&kRecord);
  }
  int iResult1 = 0;
  if (kRecord.m_pkObject1 != nullptr && kRecord.m_pkObject1->m_pfnCollisionCallback != nullptr) {
    std::swap(kRecord.m_pkObject0, kRecord.m_pkObject1);
    std::swap(kRecord.m_kNormal0, kRecord.m_kNormal1);
    iResult1 = kRecord.m_pkObject0->m_pfnCollisionCallback(&kRecord);
    std::swap(kRecord.m_pkObject0, kRecord.m_pkObject1);
  }
  return iResult0 != 0 || iResult1 != 0;
}

// Stream.

void NiAVObject::ReadFromStream(NiStream& kStream) {
  NiObjectNET::ReadFromStream(kStream);
  const u32 uiVersion = kStream.GetVersion();
  NiBinaryLoad(kStream, m_usFlags);
  // Files older than both changes go through both steps, and the order matters because the second
  // expects the layout left by the first. Old flags of 0x000E become 0x0016 here and 0x0176 in the
  // next step, so old bit 3 ends up as bit 8.
  if (uiVersion < kVersionThreeBitPropagation) {
    // The propagation mode had two bits; every bit from 3 up moves up one.
    m_usFlags = u16((m_usFlags & 0x0007) | ((m_usFlags << 1) & 0xFFF0));
  }
  if (uiVersion < kVersionSelectiveFlags) {
    // Bits 4 to 11 move to 8 to 15, and an old scene counts as changing
    // everywhere until its selective-update flags are worked out.
    m_usFlags = u16((m_usFlags & 0x000F) | ((m_usFlags << 4) & 0xFF00) | 0x0070);
  }
  NiBinaryLoad(kStream, &m_kLocal.m_kTranslate.x, 3);
  NiBinaryLoad(kStream, &m_kLocal.m_kRotate.m_pEntry[0][0], 9);
  NiBinaryLoad(kStream, m_kLocal.m_fScale);
  NiBinaryLoad(kStream, &m_kLocalVelocity.x, 3);
  // Just the link ids are read here; the properties themselves are attached in ResolveLinks.
  kStream.ReadLinkIDList();
  // Older files hold this flag in four bytes and newer ones in one. Reading the wrong width would
  // shift everything that follows in the stream.
  u32 uiHasVolume = 0;
  if (uiVersion < kVersionByteVolumeFlag) {
    NiBinaryLoad(kStream, uiHasVolume);
  } else {
    u8 ucHasVolume = 0;
    NiBinaryLoad(kStream, ucHasVolume);
    uiHasVolume = ucHasVolume;
  }
  // The world transform is not part of the record, so the world volume made here is provisional
  // until the object has been updated.
  if (uiHasVolume != 0) SetModelCollisionVolume(NiBoundingVolume::CreateFromStream(kStream));
}

void NiAVObject::ResolveLinks(NiStream& kStream) {
  NiObjectNET::ResolveLinks(kStream);
  // Newer files store the last property first: a list A, B, C is written as C, B, A, and inserting
  // each at the head gives A, B, C again. Older files are appended in the order they are read.
  const bool bAppend = kStream.GetVersion() < kVersionHeadInsertLinks;
  const u32 uiCount = kStream.GetNextLinkCount();
  for (u32 i = 0; i < uiCount; ++i) {
    NiProperty* pkProperty = NiKindCast<NiProperty>(kStream.GetNextLinkedObject());
    if (bAppend) {
      m_kPropertyList.AddTail(pkProperty);
    } else {
      m_kPropertyList.AddHead(pkProperty);
    }
  }
}

// When the base class declines, the properties are not registered either. Otherwise they join the
// save here, so that WriteToStream can ask the stream for their link ids.
bool NiAVObject::RegisterForSave(NiStream& kStream) {
  if (!NiObjectNET::RegisterForSave(kStream)) return false;
  for (const PropertyNode* pkNode = m_kPropertyList.GetHead(); pkNode != nullptr; pkNode = pkNode->GetNext()) {
    if (pkNode->GetItem() != nullptr) pkNode->GetItem()->RegisterForSave(kStream);
  }
  return true;
}

// Writes the newest layout whatever version the object was loaded from: the flags go out
// unconverted and the volume flag takes one byte.
void NiAVObject::WriteToStream(NiStream& kStream) {
  NiObjectNET::WriteToStream(kStream);
  NiBinarySave(kStream, m_usFlags);
  NiBinarySave(kStream, &m_kLocal.m_kTranslate.x, 3);
  NiBinarySave(kStream, &m_kLocal.m_kRotate.m_pEntry[0][0], 9);
  NiBinarySave(kStream, m_kLocal.m_fScale);
  NiBinarySave(kStream, &m_kLocalVelocity.x, 3);

  // The links go out last property first, so that a reader's head inserts
  // give back the list in its order.
  const u32 uiCount = m_kPropertyList.Count();
  NiBinarySave(kStream, s32(uiCount));
  NiTArray<u32> kLinks(uiCount, 1);
  for (const PropertyNode* pkNode = m_kPropertyList.GetHead(); pkNode != nullptr; pkNode = pkNode->GetNext()) {
    if (pkNode->GetItem() != nullptr) kLinks.Add(kStream.GetLinkID(pkNode->GetItem()));
  }
  for (u32 i = kLinks.GetSize(); i-- > 0;) NiBinarySave(kStream, kLinks.GetAt(i));

  NiBinarySave(kStream, u8(m_pkModelABV != nullptr ? 1 : 0));
  if (m_pkModelABV != nullptr) m_pkModelABV->WriteToStream(kStream);
}

bool NiAVObject::Equals(const NiObject* pkObject) const {
  if (!NiObjectNET::Equals(pkObject)) return false;
  // The cast comes after the base class has accepted the other object as equal.
  const NiAVObject* pkOther = static_cast<const NiAVObject*>(pkObject);
  // Of the flags, app-culling and collision propagation are compared, not the whole word, so
  // differing selective-update bits do not make objects unequal. World data is left out because it
  // follows from the parent and the local values.
  if (GetAppCulled() != pkOther->GetAppCulled()) return false;
  if (m_kLocal != pkOther->m_kLocal) return false;
  if (!(m_kLocalVelocity == pkOther->m_kLocalVelocity)) return false;
  if (m_kPropertyList.Count() != pkOther->m_kPropertyList.Count()) return false;
  const PropertyNode* pkA = m_kPropertyList.GetHead();
  const PropertyNode* pkB = pkOther->m_kPropertyList.GetHead();
  // Properties are compared by content and by position, so the same ones in another order count as
  // different.
  for (; pkA != nullptr && pkB != nullptr; pkA = pkA->GetNext(), pkB = pkB->GetNext()) {
    NiProperty* pkPropA = pkA->GetItem();
    NiProperty* pkPropB = pkB->GetItem();
    if (pkPropA == nullptr && pkPropB == nullptr) continue;
    if (pkPropA == nullptr || pkPropB == nullptr || !pkPropA->Equals(pkPropB)) return false;
  }
  if (GetCollisionPropagation() != pkOther->GetCollisionPropagation()) return false;
  // With a volume missing on either side, the objects match if both lack one.
  if (m_pkModelABV == nullptr || pkOther->m_pkModelABV == nullptr) {
    return m_pkModelABV == pkOther->m_pkModelABV;
  }
  return !(*m_pkModelABV != *pkOther->m_pkModelABV);
}

// The parent link, world data and collision callback are not copied here, so a clone needs an
// update before its world values mean anything.
void NiAVObject::CopyMembersTo(NiAVObject* pkClone) {
  NiObjectNET::CopyMembersTo(pkClone);
  pkClone->m_usFlags = m_usFlags;
  pkClone->m_kLocal = m_kLocal;
  pkClone->m_kLocalVelocity = m_kLocalVelocity;

  // From the last property to the first, each inserted at the head of the
  // clone's list, so the clone keeps the order. A property already cloned in
  // this operation is shared, as the sources share it.
  const u32 uiCount = m_kPropertyList.Count();
  if (uiCount != 0) {
    NiTArray<NiProperty*> kProperties(uiCount, 1);
    for (const PropertyNode* pkNode = m_kPropertyList.GetHead(); pkNode != nullptr; pkNode = pkNode->GetNext()) {
      if (pkNode->GetItem() != nullptr) kProperties.Add(pkNode->GetItem());
    }
    for (u32 i = kProperties.GetSize(); i-- > 0;) {
      NiProperty* pkProperty = kProperties.GetAt(i);
      NiObject* pkCloned = NiObject::FindClone(pkProperty);
      if (pkCloned == nullptr) pkCloned = pkProperty->NewClone();
      pkClone->m_kPropertyList.AddHead(NiKindCast<NiProperty>(pkCloned));
    }
  }

  // The clone gets a model volume of its own, since both objects delete theirs. Its world volume
  // is built from the clone's world transform, not from this object's.
  if (m_pkModelABV != nullptr) pkClone->SetModelCollisionVolume(m_pkModelABV->Clone());
}

void NiAVObject::FixUpClone() { NiObjectNET::FixUpClone(); }

void NiAVObject::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiObjectNET::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiAVObject::ms_kRTTI.GetName()));
  pkStrings->Add(NiGetViewerString("m_bAppCulled", GetAppCulled()));
  pkStrings->Add(m_kLocal.m_kTranslate.GetViewerString("m_localTranslate"));
  pkStrings->Add(m_kLocal.m_kRotate.GetViewerString("m_localRotate"));
  pkStrings->Add(NiGetViewerString("m_fLocalScale", m_kLocal.m_fScale));
  pkStrings->Add(m_kLocalVelocity.GetViewerString("m_kLocalVelocity"));
  pkStrings->Add(m_kWorld.m_kTranslate.GetViewerString("m_worldTranslate"));
  pkStrings->Add(m_kWorld.m_kRotate.GetViewerString("m_worldRotate"));
  pkStrings->Add(NiGetViewerString("m_worldScale", m_kWorld.m_fScale));
  pkStrings->Add(m_kWorldVelocity.GetViewerString("m_kWorldVelocity"));
  pkStrings->Add(m_kWorldBound.GetViewerString("m_kWorldBound"));
  pkStrings->Add(GetPropagationViewerString("m_ePropagate", GetCollisionPropagation()));
  if (m_pkModelABV != nullptr) m_pkModelABV->AddViewerStrings("m_pkModelABV->Type", pkStrings);
  for (const PropertyNode* pkNode = m_kPropertyList.GetHead(); pkNode != nullptr; pkNode = pkNode->GetNext()) {
    NiProperty* pkProperty = pkNode->GetItem();
    if (pkProperty == nullptr) continue;
    pkStrings->Add(NiGetViewerString(pkProperty->GetTypeRecord()->GetName(), static_cast<const void*>(pkProperty)));
  }
}

char* NiAVObject::GetPropagationViewerString(const char* pcLabel, u32 uiMode) {
  static const char* const s_apcModes[8] = {"NONE",  "USE_TRIANGLES", "USE_OBBS", "CONTINUE",
                                            "MODE4", "MODE5",         "MODE6",    "MODE7"};
  // The extra 17 characters are 3 for " = ", 13 for the longest name, USE_TRIANGLES, and 1 for the
  // terminator; a longer mode name needs a larger number. The mask keeps the index within the
  // eight names.
  return NiFormatViewerString(u32(std::strlen(pcLabel)) + 17, "%s = %s", pcLabel, s_apcModes[uiMode & 7]);
}
