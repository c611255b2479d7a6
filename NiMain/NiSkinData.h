// What an artist authored for a skinned mesh: the skin's overall transform
// and, per bone, the skin-to-bone transform, a bounding sphere in the bone's
// space and the vertices the bone moves with their weights. Shared by every
// skin instance (and every clone) that uses it.
#pragma once

#include "NiMain/NiBound.h"
#include "NiMain/NiObject.h"
#include "NiMain/NiSkinPartition.h"
#include "NiMain/NiTransformRecord.h"

class NiSkinData : public NiObject {
  NiDeclareRTTI

      public : struct VertexWeight {
    u16 m_usVert = 0;
    f32 m_fWeight = 0.0f;
  };

  struct BoneData {
    MAVO_ALLOC_OPERATORS

    BoneData() = default;
    ~BoneData() { MAVODeleteArray(m_pkBoneVertData); }
    BoneData(const BoneData&) = delete;
    BoneData& operator=(const BoneData&) = delete;

    NiTransformRecord m_kSkinToBone;
    NiBound m_kBound;
    // Null when the file stored no weights: the bone then moves nothing.
    VertexWeight* m_pkBoneVertData = nullptr;
    u16 m_usVerts = 0;
  };

  NiSkinData();
  // Takes ownership of the bone array (uiBones entries).
  NiSkinData(const NiTransformRecord& kSkinTransform, u32 uiBones, BoneData* pkBones);
  ~NiSkinData() override;
  NiSkinData(const NiSkinData&) = delete;
  NiSkinData& operator=(const NiSkinData&) = delete;

  static NiObject* Create();
  // Skin data is shared by clones: cloning answers the same object.
  NiObject* NewClone() override { return this; }

  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;

  const NiTransformRecord& GetSkinTransform() const { return m_kSkinTransform; }
  void SetSkinTransform(const NiTransformRecord& kTransform) { m_kSkinTransform = kTransform; }
  u32 GetBoneCount() const { return m_uiBones; }
  BoneData* GetBoneData() const { return m_pkBones; }
  NiSkinPartition* GetSkinPartition() const { return m_spSkinPartition; }
  void SetSkinPartition(NiSkinPartition* pkPartition) { m_spSkinPartition = pkPartition; }

 private:
  void FreeBones();

  NiRefPtr<NiSkinPartition> m_spSkinPartition;
  NiTransformRecord m_kSkinTransform;
  u32 m_uiBones = 0;
  BoneData* m_pkBones = nullptr;
};
