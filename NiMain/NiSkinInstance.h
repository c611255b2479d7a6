// Binds a skin data to one scene: the root parent node, whose world
// transform defines the space the skinned vertices are expressed in, and one
// bone node per bone of the skin data. It deforms the model vertices by the
// bones' world transforms and holds the renderer's deformation cache.
//
// The nodes are not counted: the scene graph that holds the skin keeps them
// alive, and a node being destroyed empties every slot that names it. A bone
// array read from a file may be shorter than the skin data's bone list
// (missing bones move nothing), a bone a file places outside the root
// parent's subtree is dropped the same way, and weights naming a vertex
// past the mesh's vertex count are passed over.
#pragma once

#include "NiMain/NiAVObject.h"
#include "NiMain/NiAVObjectWatcher.h"
#include "NiMain/NiSkinData.h"

class NiSkinInstance : public NiObject {
  NiDeclareRTTI

      public : NiSkinInstance();
  // Shares the data; the bone node array gets one empty slot per bone.
  NiSkinInstance(NiSkinData* pkSkinData, NiAVObject* pkRootParent);
  ~NiSkinInstance() override;
  NiSkinInstance(const NiSkinInstance&) = delete;
  NiSkinInstance& operator=(const NiSkinInstance&) = delete;

  static NiObject* Create();
  // Registers the loaders of the three skinning classes.
  static void RegisterLoaders();
  // This same instance unless the root parent or a bone node is being
  // cloned; then a new instance on the cloned nodes.
  NiObject* NewClone() override;
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  // Empties the slots of bones that are neither the root parent nor below
  // it (the parent links are known only once every link is resolved).
  void FinishLoading() override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  // Deforms uiVertices model vertices (packed) into the out arrays, whose
  // elements lie uiStride bytes apart. Normals are produced only when both
  // normal arrays are given; they come out unit length.
  void Deform(const NiPoint3* pkModelVerts, const NiPoint3* pkModelNorms, u32 uiVertices, NiPoint3* pkOutVerts,
              NiPoint3* pkOutNorms, u32 uiStride) const;
  // The skinned mesh's bound in the geometry's model space; false (bound
  // untouched) without skin data or without a placed bone.
  bool ComputeSkinnedBound(NiBound& kBound) const;

  NiSkinData* GetSkinData() const { return m_spSkinData; }
  NiAVObject* GetRootParent() const { return m_pkRootParent; }
  void SetRootParent(NiAVObject* pkRootParent) { m_pkRootParent = pkRootParent; }
  // The bone node slots: the skin data's bone count (or what a file gave).
  u32 GetBoneNodeCount() const { return m_uiBoneNodes; }
  NiAVObject* GetBoneNode(u32 uiBone) const { return uiBone < m_uiBoneNodes ? m_ppkBones[uiBone] : nullptr; }
  void SetBoneNode(u32 uiBone, NiAVObject* pkBone) {
    if (uiBone < m_uiBoneNodes) m_ppkBones[uiBone] = pkBone;
  }

  // The renderer's deformation cache: the frame of the last deformation
  // (-1 before the first), two buffer pairs used by turns and the index of
  // the current pair. The buffers are the renderer's to make (tracked array
  // allocations); the instance frees them.
  u32 m_uiDeformFrame = 0xFFFFFFFFu;
  NiPoint3* m_apkDeformedVerts[2] = {nullptr, nullptr};
  NiPoint3* m_apkDeformedNorms[2] = {nullptr, nullptr};
  u8 m_ucCurrentBuffer = 0;

 private:
  void AllocateBones(u32 uiCount);
  // World space to the geometry's model space: the inverse of the root
  // parent's world transform, then the skin transform.
  NiTransformRecord WorldToSkin() const;

  friend class NiAVObjectWatch<NiSkinInstance>;
  // Empties the root parent and the bone slots that name a node being
  // destroyed.
  void ForgetObject(const NiAVObject* pkObject);

  NiRefPtr<NiSkinData> m_spSkinData;
  NiAVObject* m_pkRootParent = nullptr;
  NiAVObject** m_ppkBones = nullptr;
  u32 m_uiBoneNodes = 0;
  NiAVObjectWatch<NiSkinInstance> m_kNodeWatch{this};
};
