/*
 * Ties shared skin data to the scene nodes that act as its bones, and deforms a mesh's vertices
 * from those nodes' world transforms. The bone array holds plain pointers without ownership, so
 * ForgetObject has to clear them when a node goes away. Loading runs in order: ReadFromStream
 * collects links, ResolveLinks sizes and fills the bone array, and FinishLoading drops nodes that
 * are not under the root parent. Deform and ComputeSkinnedBound both bring results back through
 * WorldToSkin and skip bones whose node is null. They read world transforms as they stand, so
 * these must be up to date first.
 */
#include "NiMain/NiSkinInstance.h"

#include <cstring>

#include "NiMain/NiNode.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiSkinInstance, NiObject);

namespace {
// kSecond applied first, then kFirst.
NiTransformRecord Compose(const NiTransformRecord& kFirst, const NiTransformRecord& kSecond) {
  NiTransformRecord kResult;
  kResult.m_kRotate = kFirst.m_kRotate * kSecond.m_kRotate;
  kResult.m_fScale = kFirst.m_fScale * kSecond.m_fScale;
  // The second translation passes through the first transform's rotation and scale. With no
  // rotation, a first transform of scale 2 and x offset 1 and a second x offset of 3 give 1 + 2 *
  // 3 = 7.
  kResult.m_kTranslate = kFirst.m_kTranslate + kFirst.m_fScale * kFirst.m_kRotate.TimesVector(kSecond.m_kTranslate);
  return kResult;
}

// The stride is in bytes, so the points may sit inside larger vertex records.
NiPoint3& At(NiPoint3* pkFirst, u32 uiIndex, u32 uiStride) {
  return *reinterpret_cast<NiPoint3*>(reinterpret_cast<u8*>(pkFirst) + std::size_t(uiIndex) * uiStride);
}

void Clear(NiPoint3* pkFirst, u32 uiCount, u32 uiStride) {
  // Tightly packed points can be zeroed as one block, as all-zero bytes are 0.0f. With a wider
  // stride only the points are written, because the bytes between them belong to other vertex
  // data.
  if (uiStride == sizeof(NiPoint3)) {
    std::memset(static_cast<void*>(pkFirst), 0, std::size_t(uiCount) * sizeof(NiPoint3));
    return;
  }
  for (u32 i = 0; i < uiCount; ++i) At(pkFirst, i, uiStride) = NiPoint3(0.0f, 0.0f, 0.0f);
}
}  // namespace

NiSkinInstance::NiSkinInstance() = default;

NiSkinInstance::NiSkinInstance(NiSkinData* pkSkinData, NiAVObject* pkRootParent)
    : m_spSkinData(pkSkinData), m_pkRootParent(pkRootParent) {
  if (pkSkinData != nullptr) AllocateBones(pkSkinData->GetBoneCount());
}

// Frees the array of bone pointers and the deformed copies, but not the nodes the pointers lead
// to.
NiSkinInstance::~NiSkinInstance() {
  MAVODeleteArray(m_ppkBones);
  for (int i = 0; i < 2; ++i) {
    MAVODeleteArray(m_apkDeformedVerts[i]);
    MAVODeleteArray(m_apkDeformedNorms[i]);
  }
}

NiObject* NiSkinInstance::Create() { return MAVO_NEW NiSkinInstance; }

void NiSkinInstance::RegisterLoaders() {
  NiStream::AddLoader("NiSkinData", NiSkinData::Create);
  NiStream::AddLoader("NiSkinInstance", NiSkinInstance::Create);
  NiStream::AddLoader("NiSkinPartition", NiSkinPartition::Create);
}

// Replaces the array without keeping its entries. If the allocation fails the count is zero, so
// loops over the bones do nothing.
void NiSkinInstance::AllocateBones(u32 uiCount) {
  MAVODeleteArray(m_ppkBones);
  m_ppkBones = MAVO_NEW_ARRAY(NiAVObject*, uiCount);
  m_uiBoneNodes = m_ppkBones != nullptr ? uiCount : 0;
}

NiObject* NiSkinInstance::NewClone() {
  // A new instance is needed only if the root parent or at least one bone has a clone; otherwise
  // the skeleton is the same and this instance is shared. The skeleton's clones must therefore be
  // in the clone map before this call.
  bool bSkeletonCloned = NiObject::FindClone(m_pkRootParent) != nullptr;
  for (u32 b = 0; b < m_uiBoneNodes && !bSkeletonCloned; ++b) {
    bSkeletonCloned = NiObject::FindClone(m_ppkBones[b]) != nullptr;
  }
  if (!bSkeletonCloned) return this;

  NiSkinInstance* pkClone = MAVO_NEW NiSkinInstance;
  if (pkClone == nullptr) return nullptr;
  NiObject::AddToCloneMap(this, pkClone);
  pkClone->m_spSkinData = m_spSkinData;
  // A node without a clone stands for itself, so a partly cloned skeleton gives a mix of cloned
  // and original bones.
  auto Partner = [](NiAVObject* pkNode) -> NiAVObject* {
    NiAVObject* pkCloned = NiKindCast<NiAVObject>(NiObject::FindClone(pkNode));
    return pkCloned != nullptr ? pkCloned : pkNode;
  };
  pkClone->m_pkRootParent = Partner(m_pkRootParent);
  pkClone->AllocateBones(m_uiBoneNodes);
  // Uses the clone's own count, which is zero if its array could not be allocated.
  for (u32 b = 0; b < pkClone->m_uiBoneNodes; ++b) pkClone->m_ppkBones[b] = Partner(m_ppkBones[b]);
  return pkClone;
}

// Stream.

void NiSkinInstance::ReadFromStream(NiStream& kStream) {
  NiObject::ReadFromStream(kStream);
  // The links are the skin data, the root parent and then the list of bones; ResolveLinks must
  // take them in this order.
  kStream.ReadLinkID();
  kStream.ReadLinkID();
  kStream.ReadLinkIDList();
}

void NiSkinInstance::ResolveLinks(NiStream& kStream) {
  NiObject::ResolveLinks(kStream);
  m_spSkinData = NiKindCast<NiSkinData>(kStream.GetNextLinkedObject());
  m_pkRootParent = NiKindCast<NiAVObject>(kStream.GetNextLinkedObject());
  const u32 uiStreamBones = kStream.GetNextLinkCount();
  // The deformation walks the skin data's bones: the node array has exactly
  // one slot per bone of the data, whatever count the file gave. Links past
  // the data's bones are read and dropped; bones the file left out have no
  // node and move nothing.
  const u32 uiBones = m_spSkinData != nullptr ? m_spSkinData->GetBoneCount() : 0;
  AllocateBones(uiBones);
  for (u32 b = 0; b < uiStreamBones; ++b) {
    NiAVObject* pkBone = NiKindCast<NiAVObject>(kStream.GetNextLinkedObject());
    // With five links in the file and three bones in the data, slots 0 to 2 are filled and the
    // last two links are still taken, so that the next object's links stay in step.
    if (b < m_uiBoneNodes) m_ppkBones[b] = pkBone;
  }
}

// Climbs from each bone through its parents and clears the slot if the root parent is not met. The
// root parent itself passes as a bone; with no root parent, every slot is cleared. The climb needs
// the parent pointers to be set already.
void NiSkinInstance::FinishLoading() {
  NiObject::FinishLoading();
  for (u32 b = 0; b < m_uiBoneNodes; ++b) {
    const NiAVObject* pkNode = m_ppkBones[b];
    while (pkNode != nullptr && pkNode != m_pkRootParent) pkNode = pkNode->GetParent();
    if (pkNode == nullptr) m_ppkBones[b] = nullptr;
  }
}

// Compares addresses only and never reads the object, which may be in the middle of its
// destruction.
void NiSkinInstance::ForgetObject(const NiAVObject* pkObject) {
  if (m_pkRootParent == pkObject) m_pkRootParent = nullptr;
  for (u32 b = 0; b < m_uiBoneNodes; ++b) {
    if (m_ppkBones[b] == pkObject) m_ppkBones[b] = nullptr;
  }
}

bool NiSkinInstance::RegisterForSave(NiStream& kStream) {
  if (!NiObject::RegisterForSave(kStream)) return false;
  if (m_spSkinData != nullptr) m_spSkinData->RegisterForSave(kStream);
  if (m_pkRootParent != nullptr) m_pkRootParent->RegisterForSave(kStream);
  for (u32 b = 0; b < m_uiBoneNodes; ++b) {
    if (m_ppkBones[b] != nullptr) m_ppkBones[b]->RegisterForSave(kStream);
  }
  return true;
}

void NiSkinInstance::WriteToStream(NiStream& kStream) {
  NiObject::WriteToStream(kStream);
  kStream.WriteLinkID(m_spSkinData);
  kStream.WriteLinkID(m_pkRootParent);
  // The count is taken from the skin data and not from the node array, to match how ResolveLinks
  // sizes the array.
  const u32 uiBones = m_spSkinData != nullptr ? m_spSkinData->GetBoneCount() : 0;
  NiBinarySave(kStream, uiBones);
  for (u32 b = 0; b < uiBones; ++b) kStream.WriteLinkID(GetBoneNode(b));
}

bool NiSkinInstance::Equals(const NiObject* pkObject) const {
  if (!NiObject::Equals(pkObject)) return false;
  const NiSkinInstance* pkOther = static_cast<const NiSkinInstance*>(pkObject);
  // Only the skin data is compared: two instances with equal data but different skeletons count as
  // equal.
  if (m_spSkinData == nullptr || pkOther->m_spSkinData == nullptr) return m_spSkinData == pkOther->m_spSkinData;
  return m_spSkinData->Equals(pkOther->m_spSkinData);
}

void NiSkinInstance::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiObject::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiSkinInstance::ms_kRTTI.GetName()));
  if (m_pkRootParent != nullptr) pkStrings->Add(NiGetViewerString("Root Parent", m_pkRootParent->GetName()));
  if (m_spSkinData != nullptr) pkStrings->Add(NiGetViewerString("Bone Count", m_spSkinData->GetBoneCount()));
}

// Deformation.

NiTransformRecord NiSkinInstance::WorldToSkin() const {
  // Without a root parent the default transform stands in for its inverse. The skin data must not
  // be null here; both callers test it first.
  NiTransformRecord kRootInverse;
  if (m_pkRootParent != nullptr) m_pkRootParent->GetWorldTransform().Invert(kRootInverse);
  return Compose(m_spSkinData->GetSkinTransform(), kRootInverse);
}

void NiSkinInstance::Deform(const NiPoint3* pkModelVerts, const NiPoint3* pkModelNorms, u32 uiVertices,
                            NiPoint3* pkOutVerts, NiPoint3* pkOutNorms, u32 uiStride) const {
  // Each output point is the sum, over its bones, of weight times the model point as that bone
  // places it. Weights of 0.75 and 0.25 on bones that place it at x = 4 and x = 8 give 3 + 2 = 5.
  // The model arrays are read tightly packed; the stride applies to the output only.
  if (m_spSkinData == nullptr || pkModelVerts == nullptr || pkOutVerts == nullptr) return;
  const bool bNormals = pkModelNorms != nullptr && pkOutNorms != nullptr;
  const NiTransformRecord kWorldToSkin = WorldToSkin();

  // The loop below adds to the output, so it must start at zero. A vertex that no bone names stays
  // at the origin.
  Clear(pkOutVerts, uiVertices, uiStride);
  if (bNormals) Clear(pkOutNorms, uiVertices, uiStride);

  const NiSkinData::BoneData* pkBones = m_spSkinData->GetBoneData();
  // The skin data can be given a different bone count than the node array, so the smaller one
  // bounds both.
  const u32 uiBones = m_spSkinData->GetBoneCount() < m_uiBoneNodes ? m_spSkinData->GetBoneCount() : m_uiBoneNodes;
  for (u32 b = 0; b < uiBones; ++b) {
    const NiSkinData::BoneData& kBone = pkBones[b];
    if (m_ppkBones[b] == nullptr || kBone.m_pkBoneVertData == nullptr) continue;
    // Read from right to left: skin to bone, bone to world, world back to skin.
    const NiTransformRecord kBoneToSkin =
        Compose(Compose(kWorldToSkin, m_ppkBones[b]->GetWorldTransform()), kBone.m_kSkinToBone);
    // Folds the scale into the matrix once per bone instead of once per vertex. Normals use the
    // plain rotation below, as they need only a direction.
    const NiMatrix3 kScaled = kBoneToSkin.m_kRotate.Scaled(kBoneToSkin.m_fScale);
    for (u32 w = 0; w < kBone.m_usVerts; ++w) {
      const NiSkinData::VertexWeight& kWeight = kBone.m_pkBoneVertData[w];
      // A weight naming a vertex past the mesh would write past the arrays.
      if (kWeight.m_usVert >= uiVertices) continue;
      const u32 i = kWeight.m_usVert;
      At(pkOutVerts, i, uiStride) +=
          kWeight.m_fWeight * (kScaled.TimesVector(pkModelVerts[i]) + kBoneToSkin.m_kTranslate);
      if (bNormals) {
        At(pkOutNorms, i, uiStride) += kWeight.m_fWeight * kBoneToSkin.m_kRotate.TimesVector(pkModelNorms[i]);
      }
    }
  }
  // A weighted sum of unit normals pointing different ways is shorter than one, so the length is
  // restored at the end.
  if (bNormals) NiPoint3::UnitizeArray(pkOutNorms, uiVertices, uiStride);
}

// Merges the bones' spheres in world space and converts the result to skin space once. Without
// skin data or any bone node it answers false and leaves kBound untouched.
bool NiSkinInstance::ComputeSkinnedBound(NiBound& kBound) const {
  if (m_spSkinData == nullptr) return false;
  const NiSkinData::BoneData* pkBones = m_spSkinData->GetBoneData();
  const u32 uiBones = m_spSkinData->GetBoneCount() < m_uiBoneNodes ? m_spSkinData->GetBoneCount() : m_uiBoneNodes;
  bool bAny = false;
  NiBound kWorld;
  for (u32 b = 0; b < uiBones; ++b) {
    if (m_ppkBones[b] == nullptr) continue;
    NiBound kBoneBound;
    kBoneBound.Transformed(pkBones[b].m_kBound, m_ppkBones[b]->GetWorldTransform());
    // The first sphere is copied, not merged, because merging with the default sphere would
    // stretch the bound towards the world origin.
    if (bAny) {
      kWorld.Merge(kBoneBound);
    } else {
      kWorld = kBoneBound;
      bAny = true;
    }
  }
  if (!bAny) return false;
  kBound.Transformed(kWorld, WorldToSkin());
  return true;
}
