/*
 * Owns a heap array of one float per vertex and copies, loads, saves and compares it. SetWeights
 * and ReadFromStream both begin with FreeWeights, which resets pointer and count together, and
 * raise the count only once the new array exists. A non-zero count therefore goes with a non-null
 * array, and the loops and the save rely on that. Cloning runs through SetWeights, so each object
 * frees an array of its own.
 */
#include "NiMain/NiVertWeightsExtraData.h"

#include <cstring>

#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiVertWeightsExtraData, NiExtraData);

namespace {
constexpr const char* kVertWeightsExtraDataUnit = "NiMain/NiVertWeightsExtraData";
}

NiVertWeightsExtraData::~NiVertWeightsExtraData() { FreeWeights(); }

NiObject* NiVertWeightsExtraData::Create() { return MAVO_NEW NiVertWeightsExtraData; }

void NiVertWeightsExtraData::FreeWeights() {
  MAVOFree(m_pfWeights);
  m_pfWeights = nullptr;
  m_usVertexCount = 0;
}

void NiVertWeightsExtraData::SetWeights(const f32* pfWeights, u16 usCount, u32 uiSize) {
  // The old array goes first, so pfWeights must not point into this object's own weights.
  FreeWeights();
  SetSize(uiSize);
  if (pfWeights == nullptr || usCount == 0) return;
  m_pfWeights = static_cast<f32*>(MAVOAlloc(std::size_t(usCount) * sizeof(f32), __LINE__, kVertWeightsExtraDataUnit));
  if (m_pfWeights == nullptr) return;
  std::memcpy(m_pfWeights, pfWeights, std::size_t(usCount) * sizeof(f32));
  m_usVertexCount = usCount;
}

NiObject* NiVertWeightsExtraData::NewClone() {
  NiVertWeightsExtraData* pkClone = MAVO_NEW NiVertWeightsExtraData;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  pkClone->SetWeights(m_pfWeights, m_usVertexCount, GetSize());
  return pkClone;
}

void NiVertWeightsExtraData::ReadFromStream(NiStream& kStream) {
  NiExtraData::ReadFromStream(kStream);
  FreeWeights();
  u16 usCount = 0;
  NiBinaryLoad(kStream, usCount);
  if (usCount == 0) return;
  const std::size_t uiBytes = std::size_t(usCount) * sizeof(f32);
  // The bytes left are checked before any memory is taken: a count of 1000 needs 4000 bytes in the
  // stream. On either failure the count is still 0, so the object stays valid but empty.
  if (!kStream.CheckAvailable(uiBytes) ||
      (m_pfWeights = static_cast<f32*>(MAVOAlloc(uiBytes, __LINE__, kVertWeightsExtraDataUnit))) == nullptr) {
    kStream.MarkCutShort();
    return;
  }
  m_usVertexCount = usCount;
  NiBinaryLoad(kStream, m_pfWeights, usCount);
}

void NiVertWeightsExtraData::WriteToStream(NiStream& kStream) {
  NiExtraData::WriteToStream(kStream);
  // The count goes first because ReadFromStream sizes its array from it.
  NiBinarySave(kStream, m_usVertexCount);
  NiBinarySave(kStream, m_pfWeights, m_usVertexCount);
}

bool NiVertWeightsExtraData::Equals(const NiObject* pkObject) const {
  if (!NiExtraData::Equals(pkObject)) return false;
  const NiVertWeightsExtraData* pkOther = NiKindCast<NiVertWeightsExtraData>(const_cast<NiObject*>(pkObject));
  if (pkOther == nullptr || m_usVertexCount != pkOther->m_usVertexCount) return false;
  for (u16 i = 0; i < m_usVertexCount; ++i) {
    // Weights are compared exactly, so a NaN weight makes an object unequal even to its own clone.
    if (m_pfWeights[i] != pkOther->m_pfWeights[i]) return false;
  }
  return true;
}

void NiVertWeightsExtraData::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiExtraData::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString("NiVertWeightsExtraData"));
}
