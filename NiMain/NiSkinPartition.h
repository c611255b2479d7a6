// The mesh of a skin split into partitions, each with its own small set of
// bones, its vertex map, weights and triangles or strips. Loaded, saved and
// compared; the deformation works from the skin data's per-bone weights.
#pragma once

#include "NiMain/NiObject.h"

// One partition; it owns its six arrays.
class NiSkinPartitionEntry {
 public:
  MAVO_ALLOC_OPERATORS

  NiSkinPartitionEntry() = default;
  virtual ~NiSkinPartitionEntry();
  NiSkinPartitionEntry(const NiSkinPartitionEntry&) = delete;
  NiSkinPartitionEntry& operator=(const NiSkinPartitionEntry&) = delete;

  // The corner indices held: the strip lengths summed with strips, else
  // three per triangle.
  u32 GetIndexCount() const;

  u16* m_pusBones = nullptr;
  f32* m_pfWeights = nullptr;
  u16* m_pusVertexMap = nullptr;
  u8* m_pucBonePalette = nullptr;
  u16* m_pusTriList = nullptr;
  u16* m_pusStripLengths = nullptr;
  u16 m_usVertices = 0;
  u16 m_usTriangles = 0;
  u16 m_usBones = 0;
  u16 m_usStrips = 0;
  u16 m_usBonesPerVertex = 0;
};

class NiSkinPartition : public NiObject {
  NiDeclareRTTI

      public : NiSkinPartition() = default;
  ~NiSkinPartition() override;
  NiSkinPartition(const NiSkinPartition&) = delete;
  NiSkinPartition& operator=(const NiSkinPartition&) = delete;

  static NiObject* Create();
  // Partitions are shared by clones.
  NiObject* NewClone() override { return this; }

  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;

  u32 GetPartitionCount() const { return m_uiPartitions; }
  NiSkinPartitionEntry* GetPartitions() const { return m_pkPartitions; }
  // Takes ownership of an array of uiCount entries made with
  // MAVO_NEW_ARRAY (the old one is freed).
  void SetPartitions(u32 uiCount, NiSkinPartitionEntry* pkPartitions);

 private:
  void FreePartitions();

  u32 m_uiPartitions = 0;
  NiSkinPartitionEntry* m_pkPartitions = nullptr;
};
