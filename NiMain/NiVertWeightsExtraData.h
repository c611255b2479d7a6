// Extra data holding one float weight per vertex.
#pragma once

#include "NiMain/NiExtraData.h"

class NiVertWeightsExtraData : public NiExtraData {
  NiDeclareRTTI

      public : NiVertWeightsExtraData() = default;
  ~NiVertWeightsExtraData() override;

  static NiObject* Create();

  u16 GetVertexCount() const { return m_usVertexCount; }
  const f32* GetWeights() const { return m_pfWeights; }
  // Copies usCount weights; uiSize is the size the record keeps.
  void SetWeights(const f32* pfWeights, u16 usCount, u32 uiSize);

  NiObject* NewClone() override;
  void ReadFromStream(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

 private:
  void FreeWeights();

  u16 m_usVertexCount = 0;
  f32* m_pfWeights = nullptr;
};
