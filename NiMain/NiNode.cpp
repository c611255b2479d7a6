/*
 * Keeps a scene graph node's child slots and its effect list, and carries passes over the graph
 * from the node to its children. Parent pointers and child slots change together in the add,
 * remove and set methods, which the destructor, loading and cloning also go through. Updates
 * compute transforms on the way down and merge bounds on the way back; the selective passes depend
 * on flags from SetSelectiveUpdateFlags and on the bound stored by ComputeModelBound. Loading and
 * cloning attach effects in a second step, when the objects they refer to can be looked up.
 */
#include "NiMain/NiNode.h"

#include <cstdio>
#include <vector>

#include "NiMain/NiCollisionQuery.h"
#include "NiMain/NiDynamicEffect.h"
#include "NiMain/NiDynamicEffectState.h"
#include "NiMain/NiRayPick.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"
#include "platform/os/os.h"

NiImplementRTTI(NiNode, NiAVObject);

namespace {
constexpr u32 kNodeVersionHeadInsertLinks = 0x04010008;  // 4.1.0.8: effect links read with head inserts

using EffectNode = NiTSimpleList<NiDynamicEffect*>::Node;

// The children let go by the node destructors running on this thread, while
// the outermost of them frees them one by one: a deep chain of nodes is
// freed in a loop, never by a recursion as deep as the chain.
thread_local std::vector<NiRefPtr<NiAVObject>>* t_pkReleasedChildren = nullptr;
}  // namespace

NiNode::NiNode() { SetBit(true, WORLD_BOUND_VALID_MASK); }

// Take A holding B holding C, with no other holders: ~A lists B and frees it in its loop; ~B,
// running inside that, adds C to the same list and returns, and the loop of ~A then frees C.
NiNode::~NiNode() {
  RemoveAllEffects();
  std::vector<NiRefPtr<NiAVObject>> kReleased;
  const bool bOutermost = t_pkReleasedChildren == nullptr;
  if (bOutermost) t_pkReleasedChildren = &kReleased;
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    NiRefPtr<NiAVObject> spChild = RemoveChildAt(i);
    if (spChild != nullptr) t_pkReleasedChildren->push_back(std::move(spChild));
  }
  if (!bOutermost) return;
  while (!kReleased.empty()) {
    // Taken off the list first: its destructor may add its own children.
    NiRefPtr<NiAVObject> spLast = std::move(kReleased.back());
    kReleased.pop_back();
    spLast = nullptr;
  }
  // The list is a local of this call, so the thread's pointer to it must be cleared before it
  // goes; the next outermost destructor then sets up its own.
  t_pkReleasedChildren = nullptr;
}

NiObject* NiNode::Create() { return MAVO_NEW NiNode; }

void NiNode::RegisterLoaders() {
  NiStream::AddLoader("NiNode", NiNode::Create);
  NiGetStreamHooks().oldFileFixup = NiAVObject::FixUpOldFileFlags;
}

// Counts nodes only, a root being depth 1: a root holding a node that holds a shape gives 2. A
// node one past NiStream::kMaxNodeDepth is counted but not opened, so the result is at most the
// limit plus one, enough to show that it was passed.
u32 NiNode::NestingDepth(const NiTArray<NiRefPtr<NiObject>>& kObjects) {
  // From every node without a parent down, with a list for a stack; a
  // cycle (which AddChild refuses) could not make it run on: the depth
  // stops counting past the limit.
  u32 uiDeepest = 0;
  std::vector<std::pair<const NiNode*, u32>> kToVisit;
  for (u32 i = 0; i < kObjects.GetSize(); ++i) {
    const NiNode* pkRoot = NiKindCast<NiNode>(kObjects.GetAt(i).Get());
    if (pkRoot == nullptr || pkRoot->GetParent() != nullptr) continue;
    kToVisit.emplace_back(pkRoot, 1);
    while (!kToVisit.empty()) {
      const auto [pkNode, uiDepth] = kToVisit.back();
      kToVisit.pop_back();
      if (uiDepth > uiDeepest) uiDeepest = uiDepth;
      if (uiDepth > NiStream::kMaxNodeDepth) continue;
      for (u32 c = 0; c < pkNode->m_kChildren.GetSize(); ++c) {
        if (const NiNode* pkChild = NiKindCast<NiNode>(pkNode->m_kChildren.GetAt(c).Get())) {
          kToVisit.emplace_back(pkChild, uiDepth + 1);
        }
      }
    }
  }
  return uiDeepest;
}

NiObject* NiNode::NewClone() {
  NiNode* pkClone = MAVO_NEW NiNode;
  CopyMembersTo(pkClone);
  return pkClone;
}

// Child operations.

bool NiNode::RefusesChild(const NiAVObject* pkChild) const {
  // Only a node with children can be an ancestor: a child without any (a
  // node read from a file, a shape) is checked against this node alone, so
  // building a deep chain does not walk every ancestor at each level.
  const NiNode* pkChildNode = NiKindCast<NiNode>(const_cast<NiAVObject*>(pkChild));
  const bool bLeaf = pkChildNode == nullptr || pkChildNode->GetChildCount() == 0;
  // For a child with children of its own the walk goes up to the root: if A holds B and B holds C,
  // adding A to C meets C, B, then A and is refused. Adding a node to itself is caught in the
  // first step, also for a leaf.
  for (const NiAVObject* pkAt = this; pkAt != nullptr; pkAt = bLeaf ? nullptr : pkAt->GetParent()) {
    if (pkAt == pkChild) {
      OSReport("NiNode: refused a child that would make the scene graph cyclic (node \"%s\", child \"%s\")\n",
               GetName() != nullptr ? GetName() : "", pkChild->GetName() != nullptr ? pkChild->GetName() : "");
      return true;
    }
  }
  return false;
}

// A null or refused child changes nothing, and the caller gets no result to tell. With bFillGap
// the lowest empty slot is used; without a gap the child goes through Add as usual.
void NiNode::AddChild(NiAVObject* pkChild, bool bFillGap) {
  if (pkChild == nullptr || RefusesChild(pkChild)) return;
  // Held for the call: a child whose only holder is its old parent survives
  // the move.
  NiRefPtr<NiAVObject> spHold = pkChild;
  pkChild->SetParent(this);
  if (bFillGap) {
    for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
      if (m_kChildren.GetAt(i) == nullptr) {
        m_kChildren.SetAt(i, pkChild);
        return;
      }
    }
  }
  m_kChildren.Add(pkChild);
}

NiRefPtr<NiAVObject> NiNode::RemoveChild(NiAVObject* pkChild) {
  if (pkChild == nullptr) return nullptr;
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    if (m_kChildren.GetAt(i).Get() == pkChild) return RemoveChildAt(i);
  }
  return nullptr;
}

// The returned reference may be the last one, so a caller that drops it lets the child be
// destroyed. The destructor relies on this to choose when that happens.
NiRefPtr<NiAVObject> NiNode::RemoveChildAt(u32 uiIndex) {
  if (uiIndex >= m_kChildren.GetSize() || m_kChildren.GetAt(uiIndex) == nullptr) return nullptr;
  m_kChildren.GetAt(uiIndex)->m_pkParent = nullptr;
  return m_kChildren.RemoveAt(uiIndex);
}

NiRefPtr<NiAVObject> NiNode::SetChildAt(u32 uiIndex, NiAVObject* pkChild) {
  // A refused child leaves the slot empty.
  if (pkChild != nullptr && RefusesChild(pkChild)) pkChild = nullptr;
  NiRefPtr<NiAVObject> spHold = pkChild;
  NiRefPtr<NiAVObject> spOld;
  if (uiIndex < m_kChildren.GetSize()) {
    spOld = m_kChildren.GetAt(uiIndex);
    // The old child's parent pointer is cleared before the new child's is set. If both are the
    // same object, the other order would leave a child in the slot with no parent.
    if (spOld != nullptr) spOld->m_pkParent = nullptr;
  }
  if (pkChild != nullptr) pkChild->SetParent(this);
  m_kChildren.SetAtAndGrow(uiIndex, pkChild);
  return spOld;
}

// Update passes.

void NiNode::MergeChildBounds() {
  NiBound kBound;
  bool bAny = false;
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    NiAVObject* pkChild = m_kChildren.GetAt(i);
    if (pkChild == nullptr || !pkChild->HasValidWorldBound()) continue;
    // The first valid bound is copied rather than merged, so that the default value of kBound
    // takes no part in the result.
    if (bAny) {
      kBound.Merge(pkChild->GetWorldBound());
    } else {
      kBound = pkChild->GetWorldBound();
      bAny = true;
    }
  }
  // With no contributing child the world bound keeps its previous value.
  if (bAny) SetWorldBound(kBound);
  SetBit(bAny, WORLD_BOUND_VALID_MASK);
}

void NiNode::UpdateControllers(f32 fTime) {
  NiAVObject::UpdateControllers(fTime);
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    if (NiAVObject* pkChild = m_kChildren.GetAt(i)) pkChild->UpdateControllers(fTime);
  }
}

// The order matters: controllers may change the local transform, the world transform is built from
// it, children need their parent's world transform, and the merge needs the children's finished
// bounds.
void NiNode::UpdateDownward(f32 fTime, bool bUpdateControllers) {
  if (bUpdateControllers) {
    UpdatePropertyControllers(fTime);
    UpdateObjectControllers(fTime);
  }
  UpdateWorldTransform();
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    if (NiAVObject* pkChild = m_kChildren.GetAt(i)) pkChild->UpdateDownward(fTime, bUpdateControllers);
  }
  MergeChildBounds();
}

// Works only where the flags ask for it, so SetSelectiveUpdateFlags must have run since
// controllers or children last changed.
void NiNode::UpdateSelectiveDownward(f32 fTime) {
  if (GetSelectiveUpdatePropertyControllers()) UpdatePropertyControllers(fTime);
  UpdateObjectControllers(fTime);
  if (GetSelectiveUpdateTransforms()) UpdateWorldTransform();
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    NiAVObject* pkChild = m_kChildren.GetAt(i);
    // A skipped child keeps its last world bound, which MergeChildBounds below still takes in.
    if (pkChild == nullptr || !pkChild->GetSelectiveUpdate()) continue;
    if (pkChild->GetSelectiveUpdateRigid()) {
      pkChild->UpdateRigidDownward(fTime);
    } else {
      pkChild->UpdateSelectiveDownward(fTime);
    }
  }
  MergeChildBounds();
}

// The bound is not merged from the children but taken from m_kModelBound and moved with the world
// transform, so ComputeModelBound must have run before. Without changing transforms the world
// bound simply stays.
void NiNode::UpdateRigidDownward(f32 fTime) {
  if (GetSelectiveUpdatePropertyControllers()) UpdatePropertyControllers(fTime);
  UpdateObjectControllers(fTime);
  if (GetSelectiveUpdateTransforms()) {
    UpdateWorldTransform();
    NiBound kBound;
    kBound.Transformed(m_kModelBound, GetWorldTransform());
    SetWorldBound(kBound);
  }
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    NiAVObject* pkChild = m_kChildren.GetAt(i);
    if (pkChild != nullptr && pkChild->GetSelectiveUpdate()) pkChild->UpdateRigidDownward(fTime);
  }
}

void NiNode::RecomputeWorldBound() { MergeChildBounds(); }

// Each ancestor merges again from its direct children only, so a changed subtree costs a walk to
// the root and no new descent. This node's children must have correct bounds first.
void NiNode::UpdateUpward() {
  RecomputeWorldBound();
  if (GetParent() != nullptr) GetParent()->UpdateUpward();
}

// Stores the current world bound in the node's own frame for UpdateRigidDownward, so world
// transform and bound must be up to date. For a node at x = 10, unrotated and unscaled, with its
// bound centred at x = 12, the stored centre is x = 2; once the node is at x = 30, the rigid pass
// puts the centre at x = 32.
void NiNode::ComputeModelBound() {
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    if (NiAVObject* pkChild = m_kChildren.GetAt(i)) pkChild->ComputeModelBound();
  }
  NiTransformRecord kInverse;
  GetWorldTransform().Invert(kInverse);
  m_kModelBound.Transformed(GetWorldBound(), kInverse);
}

// bTransformsChange comes in as whether an ancestor moves; this node's own transform controller is
// added before it goes on to the children, since their world transforms depend on both.
// bSelectiveUpdate and bRigid are results for the parent: one selective child makes this node
// selective, or the selective pass would never reach that child.
void NiNode::SetSelectiveUpdateFlags(bool& bSelectiveUpdate, bool bTransformsChange, bool& bRigid) {
  const bool bTransformController = HasTransformController();
  bTransformsChange = bTransformsChange || bTransformController;
  bSelectiveUpdate = bTransformsChange;
  bRigid = true;
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    NiAVObject* pkChild = m_kChildren.GetAt(i);
    if (pkChild == nullptr) continue;
    bool bChildSelective = false;
    bool bChildRigid = true;
    pkChild->SetSelectiveUpdateFlags(bChildSelective, bTransformsChange, bChildRigid);
    if (bChildSelective) bSelectiveUpdate = true;
    if (!bChildRigid) bRigid = false;
  }
  const bool bPropertyController = HasPropertyController();
  // Such a controller alone makes the node selective without marking its transforms as changing,
  // so the passes leave its world transform as it is.
  if (bPropertyController || GetControllers() != nullptr) bSelectiveUpdate = true;
  SetSelectiveUpdate(bSelectiveUpdate);
  SetSelectiveUpdateTransforms(bTransformsChange);
  SetSelectiveUpdatePropertyControllers(bPropertyController);
  // A still node over a child with a transform controller stores false, since the child moves
  // against its siblings and the bound must be merged anew. That child itself stores true if
  // nothing beneath it moves on its own.
  SetSelectiveUpdateRigid(bRigid);
  // Animated by its own controller, the node keeps its shape for its own
  // rigid pass but is not rigid in its parent's view.
  if (bTransformController) bRigid = false;
}

// A motion R, T in the parent's space becomes transpose(L) R L and transpose(L) (R t + T - t) / s
// under this node's rotation L, translation t and scale s, which must not be zero. With no
// rotations, t = (1, 0, 0), s = 2 and T = (4, 0, 0), children move by (2, 0, 0): one at x = 1 goes
// to 3, which in the parent's space is from 3 to 7, the wanted 4.
void NiNode::GetChildMotion(const NiMatrix3& kRotate, const NiPoint3& kTranslate, bool bInParentSpace,
                            NiMatrix3& kChildRotate, NiPoint3& kChildTranslate) const {
  kChildRotate = kRotate;
  kChildTranslate = kTranslate;
  if (bInParentSpace) {
    // The same motion expressed in this node's own frame.
    const NiMatrix3& kLocalRotate = GetRotate();
    const NiPoint3& kLocalTranslate = GetTranslate();
    const f32 fScale = GetScale();
    kChildRotate = kLocalRotate.TransposeTimes(kRotate) * kLocalRotate;
    const NiPoint3 kMoved =
        kLocalRotate.VectorTimes(kRotate.TimesVector(kLocalTranslate) + kTranslate - kLocalTranslate);
    kChildTranslate = NiPoint3(kMoved.x / fScale, kMoved.y / fScale, kMoved.z / fScale);
  }
}

// The node's own transform stays as it is and only the children are moved. They get bInParentSpace
// as true because the motion is now expressed in this node's frame, which is their parent space.
void NiNode::ApplyTransform(const NiMatrix3& kRotate, const NiPoint3& kTranslate, bool bInParentSpace) {
  NiMatrix3 kChildRotate;
  NiPoint3 kChildTranslate;
  GetChildMotion(kRotate, kTranslate, bInParentSpace, kChildRotate, kChildTranslate);
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    if (NiAVObject* pkChild = m_kChildren.GetAt(i)) pkChild->ApplyTransform(kChildRotate, kChildTranslate, true);
  }
}

#define NI_NODE_FORWARD(name)                                          \
  void NiNode::name() {                                                \
    for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {                  \
      if (NiAVObject* pkChild = m_kChildren.GetAt(i)) pkChild->name(); \
    }                                                                  \
  }
NI_NODE_FORWARD(CreateWorldVertices)
NI_NODE_FORWARD(UpdateWorldVertices)
NI_NODE_FORWARD(DestroyWorldVertices)
NI_NODE_FORWARD(CreateWorldNormals)
NI_NODE_FORWARD(UpdateWorldNormals)
NI_NODE_FORWARD(DestroyWorldNormals)
NI_NODE_FORWARD(DeleteCollisionData)
#undef NI_NODE_FORWARD

void NiNode::CreateCollisionData(u32 uiParameter) {
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    if (NiAVObject* pkChild = m_kChildren.GetAt(i)) pkChild->CreateCollisionData(uiParameter);
  }
}

void NiNode::UpdateWorldCollisionVolume() {
  NiAVObject::UpdateWorldCollisionVolume();
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    if (NiAVObject* pkChild = m_kChildren.GetAt(i)) pkChild->UpdateWorldCollisionVolume();
  }
}

NiAVObject* NiNode::FindObjectByName(const char* pcName) {
  if (NiAVObject* pkFound = NiAVObject::FindObjectByName(pcName)) return pkFound;
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    NiAVObject* pkChild = m_kChildren.GetAt(i);
    if (pkChild == nullptr) continue;
    if (NiAVObject* pkFound = pkChild->FindObjectByName(pcName)) return pkFound;
  }
  return nullptr;
}

// The valid bit is the one MergeChildBounds leaves, so a node whose last merge had no contributing
// child draws nothing.
void NiNode::Display(NiCamera* pkCamera) {
  if (!HasValidWorldBound()) return;
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    if (NiAVObject* pkChild = m_kChildren.GetAt(i)) pkChild->Cull(pkCamera);
  }
}

int NiNode::FindCollisions(f32 fTime, NiCollisionMember* pkFirst, NiCollisionMember* pkSecond) {
  return NiCollisionQuery::Run(fTime, pkFirst, pkSecond, false);
}

// Only a result of 1 counts as a hit here; any other value becomes 0, while FindCollisions hands
// it on unchanged.
int NiNode::TestCollisions(f32 fTime, NiCollisionMember* pkFirst, NiCollisionMember* pkSecond) {
  return NiCollisionQuery::Run(fTime, pkFirst, pkSecond, true) == 1 ? 1 : 0;
}

bool NiNode::PickRay(const NiPoint3& kOrigin, const NiPoint3& kDirection, NiRayPick& kPick) {
  if (kPick.m_bSkipAppCulled && GetAppCulled()) return false;
  if (!RayHitsBound(kOrigin, kDirection)) return false;
  const bool bFindFirst = kPick.m_eFindMode == NiRayPick::FIND_FIRST;
  if (!kPick.m_bTestTriangles && bFindFirst) {
    // At bound level a first-hit pick reports the highest node the ray meets.
    NiRayPickRecord* pkRecord = MAVO_NEW NiRayPickRecord;
    pkRecord->m_spObject = this;
    kPick.AddRecord(pkRecord);
    return true;
  }
  bool bHit = false;
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    // One record is enough for an unsorted first-hit pick, so the remaining children are skipped.
    // A sorted pick goes on, as a later child may be hit nearer to the origin.
    if (bFindFirst && kPick.m_bUnsorted && kPick.GetResultCount() != 0) return true;
    NiAVObject* pkChild = m_kChildren.GetAt(i);
    if (pkChild != nullptr && pkChild->PickRay(kOrigin, kDirection, kPick)) bHit = true;
  }
  return bHit;
}

// Property and effect states.

NiRefPtr<NiPropertyState> NiNode::GetPropertyState() {
  NiRefPtr<NiPropertyState> spState =
      GetParent() != nullptr ? GetParent()->GetPropertyState() : NiRefPtr<NiPropertyState>(MAVO_NEW NiPropertyState);
  return ApplyPropertiesToState(spState, false);
}

void NiNode::ApplyPropertyStateDownward(NiPropertyState* pkState) {
  NiRefPtr<NiPropertyState> spState = ApplyPropertiesToState(pkState, true);
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    if (NiAVObject* pkChild = m_kChildren.GetAt(i)) pkChild->ApplyPropertyStateDownward(spState);
  }
}

NiRefPtr<NiDynamicEffectState> NiNode::GetEffectState() {
  NiRefPtr<NiDynamicEffectState> spState;
  if (GetParent() != nullptr) spState = GetParent()->GetEffectState();
  return ApplyEffectsToState(spState, false);
}

// Returns pkState itself when the node has no effects, so null stays null until a node with
// effects creates a state. The downward pass asks for a copy, as otherwise one child's effects
// would show up in its siblings; GetEffectState builds a state of its own from the root down and
// can add to it in place.
NiRefPtr<NiDynamicEffectState> NiNode::ApplyEffectsToState(NiDynamicEffectState* pkState, bool bCopy) {
  if (m_kEffectList.IsEmpty()) return pkState;
  NiRefPtr<NiDynamicEffectState> spState;
  if (pkState == nullptr) {
    spState = MAVO_NEW NiDynamicEffectState;
  } else {
    spState = bCopy ? pkState->Copy() : pkState;
  }
  for (const EffectNode* pkNode = m_kEffectList.GetHead(); pkNode != nullptr; pkNode = pkNode->GetNext()) {
    if (pkNode->GetItem() == nullptr) break;
    spState->AddEffect(pkNode->GetItem());
  }
  return spState;
}

void NiNode::ApplyEffectStateDownward(NiDynamicEffectState* pkState) {
  NiRefPtr<NiDynamicEffectState> spState = ApplyEffectsToState(pkState, true);
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    if (NiAVObject* pkChild = m_kChildren.GetAt(i)) pkChild->ApplyEffectStateDownward(spState);
  }
}

// The link has two sides that must change together: this list of plain pointers and the effect's
// own record of the node. A second attach of the same effect does nothing.
void NiNode::AttachEffect(NiDynamicEffect* pkEffect) {
  if (pkEffect == nullptr || m_kEffectList.Contains(pkEffect)) return;
  m_kEffectList.AddHead(pkEffect);
  pkEffect->AttachAffectedNode(this);
}

void NiNode::DetachEffect(NiDynamicEffect* pkEffect) {
  if (pkEffect == nullptr || !m_kEffectList.Contains(pkEffect)) return;
  m_kEffectList.Remove(pkEffect);
  pkEffect->DetachAffectedNode(this);
}

// The head is fetched afresh each round because Remove changes the list. Telling the effect
// matters in the destructor, where it would otherwise go on listing a node that is gone.
void NiNode::RemoveAllEffects() {
  while (!m_kEffectList.IsEmpty()) {
    NiDynamicEffect* pkEffect = m_kEffectList.GetHead()->GetItem();
    m_kEffectList.Remove(pkEffect);
    pkEffect->DetachAffectedNode(this);
  }
}

// Stream.

void NiNode::ReadFromStream(NiStream& kStream) {
  NiAVObject::ReadFromStream(kStream);
  // Child links come first, then effect links; ResolveLinks takes them back in this same order.
  kStream.ReadLinkIDList();
  kStream.ReadLinkIDList();
}

void NiNode::ResolveLinks(NiStream& kStream) {
  NiAVObject::ResolveLinks(kStream);
  const u32 uiChildCount = kStream.GetNextLinkCount();
  if (uiChildCount > 0) m_kChildren.Resize(uiChildCount);
  // Slot by slot, so an empty slot of the file stays empty; a child that
  // would close a cycle is refused there.
  for (u32 i = 0; i < uiChildCount; ++i) SetChildAt(i, NiKindCast<NiAVObject>(kStream.GetNextLinkedObject()));

  // WriteToStream stores a list A, B, C as C, B, A, and head inserts bring back A, B, C. Older
  // files are read with tail inserts, which keep the order of the file.
  const bool bAppend = kStream.GetVersion() < kNodeVersionHeadInsertLinks;
  const u32 uiEffectCount = kStream.GetNextLinkCount();
  for (u32 i = 0; i < uiEffectCount; ++i) {
    // The link is taken before the checks, so a skipped effect still uses up its place and the
    // later links stay aligned.
    NiDynamicEffect* pkEffect = NiKindCast<NiDynamicEffect>(kStream.GetNextLinkedObject());
    // An effect linked twice is attached once: the effect and the node
    // each list the other at most once.
    if (pkEffect == nullptr || m_kEffectList.Contains(pkEffect)) continue;
    if (bAppend) {
      m_kEffectList.AddTail(pkEffect);
    } else {
      m_kEffectList.AddHead(pkEffect);
    }
    pkEffect->AttachAffectedNode(this);
  }
}

bool NiNode::RegisterForSave(NiStream& kStream) {
  if (!NiAVObject::RegisterForSave(kStream)) return false;
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    if (NiAVObject* pkChild = m_kChildren.GetAt(i)) pkChild->RegisterForSave(kStream);
  }
  for (const EffectNode* pkNode = m_kEffectList.GetHead(); pkNode != nullptr; pkNode = pkNode->GetNext()) {
    if (pkNode->GetItem() != nullptr) pkNode->GetItem()->RegisterForSave(kStream);
  }
  return true;
}

void NiNode::WriteToStream(NiStream& kStream) {
  NiAVObject::WriteToStream(kStream);
  NiBinarySave(kStream, m_kChildren.GetSize());
  // Empty slots are written too, so the entries match the count and each child comes back at its
  // index.
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) NiBinarySave(kStream, kStream.GetLinkID(m_kChildren.GetAt(i)));

  // Last effect first, so that a reader's head inserts keep the order.
  const u32 uiCount = m_kEffectList.Count();
  NiBinarySave(kStream, uiCount);
  NiTArray<NiDynamicEffect*> kEffects(uiCount, 1);
  for (const EffectNode* pkNode = m_kEffectList.GetHead(); pkNode != nullptr; pkNode = pkNode->GetNext()) {
    if (pkNode->GetItem() != nullptr) kEffects.Add(pkNode->GetItem());
  }
  for (u32 i = kEffects.GetSize(); i-- > 0;) NiBinarySave(kStream, kStream.GetLinkID(kEffects.GetAt(i)));
}

// Compares by position, not as sets: the same children in other slots are unequal, and an empty
// slot matches only an empty slot. Effects are compared through their own Equals, so distinct
// objects with equal content match.
bool NiNode::Equals(const NiObject* pkObject) const {
  if (!NiAVObject::Equals(pkObject)) return false;
  const NiNode* pkOther = static_cast<const NiNode*>(pkObject);
  if (HasValidWorldBound() != pkOther->HasValidWorldBound()) return false;
  if (m_kChildren.GetSize() != pkOther->m_kChildren.GetSize()) return false;
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    NiAVObject* pkA = m_kChildren.GetAt(i);
    NiAVObject* pkB = pkOther->m_kChildren.GetAt(i);
    if (pkA == nullptr && pkB == nullptr) continue;
    if (pkA == nullptr || pkB == nullptr || !pkA->Equals(pkB)) return false;
  }
  if (m_kEffectList.Count() != pkOther->m_kEffectList.Count()) return false;
  const EffectNode* pkA = m_kEffectList.GetHead();
  const EffectNode* pkB = pkOther->m_kEffectList.GetHead();
  for (; pkA != nullptr && pkB != nullptr; pkA = pkA->GetNext(), pkB = pkB->GetNext()) {
    if (pkA->GetItem() == nullptr && pkB->GetItem() == nullptr) continue;
    if (pkA->GetItem() == nullptr || pkB->GetItem() == nullptr || !pkA->GetItem()->Equals(pkB->GetItem())) {
      return false;
    }
  }
  return true;
}

void NiNode::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiAVObject::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiNode::ms_kRTTI.GetName()));
  pkStrings->Add(NiGetViewerString("m_bVisual", HasValidWorldBound()));
  int i = 0;
  for (const EffectNode* pkNode = m_kEffectList.GetHead(); pkNode != nullptr; pkNode = pkNode->GetNext()) {
    if (pkNode->GetItem() == nullptr) continue;
    char acLabel[32];
    // The number counts the effects listed so far, so null entries leave no gap in the labels.
    std::snprintf(acLabel, sizeof(acLabel), "effect[%d]", i++);
    pkStrings->Add(NiGetViewerString(acLabel, static_cast<const void*>(pkNode->GetItem())));
  }
}

// Cloning.

void NiNode::CopyMembersTo(NiNode* pkClone) {
  NiAVObject::CopyMembersTo(pkClone);
  // Each child's NewClone copies its own subtree, and the copy goes to the same index as its
  // source. Effects wait for FixUpClone, since the clone of an effect elsewhere in the subtree may
  // not exist yet.
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    if (NiAVObject* pkChild = m_kChildren.GetAt(i)) {
      pkClone->SetChildAt(i, NiKindCast<NiAVObject>(pkChild->NewClone()));
    }
  }
}

// Called on the source, not on the clone, which it finds through FindClone; the whole subtree must
// therefore be cloned before this runs.
void NiNode::FixUpClone() {
  NiAVObject::FixUpClone();
  if (!m_kEffectList.IsEmpty()) {
    if (NiNode* pkClone = NiKindCast<NiNode>(NiObject::FindClone(this))) AttachClonedEffects(pkClone);
  }
  for (u32 i = 0; i < m_kChildren.GetSize(); ++i) {
    if (NiAVObject* pkChild = m_kChildren.GetAt(i)) pkChild->FixUpClone();
  }
}

void NiNode::AttachClonedEffects(NiNode* pkClone) {
  // Last to first with head inserts: the clone's list has the source order.
  // An effect outside the cloned subtree acts on the clone as well.
  NiTArray<NiDynamicEffect*> kEffects(m_kEffectList.Count(), 1);
  for (const EffectNode* pkNode = m_kEffectList.GetHead(); pkNode != nullptr; pkNode = pkNode->GetNext()) {
    if (pkNode->GetItem() != nullptr) kEffects.Add(pkNode->GetItem());
  }
  for (u32 i = kEffects.GetSize(); i-- > 0;) {
    NiDynamicEffect* pkEffect = kEffects.GetAt(i);
    NiDynamicEffect* pkCloned = NiKindCast<NiDynamicEffect>(NiObject::FindClone(pkEffect));
    pkClone->AttachEffect(pkCloned != nullptr ? pkCloned : pkEffect);
  }
}
