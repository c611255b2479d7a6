/*
 * Keeps an array of template objects indexed by particle generation and puts a clone of one of
 * them into the particle's slot of the mesh particle data. InitParticle makes that clone when a
 * particle is set up, and ApplyOwn then drives it with the particle's age. The remaining methods
 * carry the templates through cloning, streaming and comparison, each after the base class has
 * done its part.
 */
#include "NiAnimation/NiParticleMeshModifier.h"

#include "NiMain/NiParticleMeshesData.h"
#include "NiMain/NiStream.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiParticleMeshModifier, NiParticleModifier);

NiParticleMeshModifier::NiParticleMeshModifier() = default;

NiObject* NiParticleMeshModifier::Create() { return MAVO_NEW NiParticleMeshModifier; }

NiObject* NiParticleMeshModifier::NewClone() {
  NiParticleMeshModifier* pkClone = MAVO_NEW NiParticleMeshModifier;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  for (u32 i = 0; i < m_kMeshes.GetSize(); ++i) {
    if (NiAVObject* pkMesh = m_kMeshes.GetAt(i)) {
      // The clone goes to the same index, because the index is the generation the template serves.
      pkClone->m_kMeshes.SetAtAndGrow(i, NiKindCast<NiAVObject>(pkMesh->NewClone()));
    }
  }
  return pkClone;
}

void NiParticleMeshModifier::FixUpClone() {
  NiParticleModifier::FixUpClone();
  for (u32 i = 0; i < m_kMeshes.GetSize(); ++i) {
    // NewClone copies the templates without fixing them up, so the second pass has to reach them
    // from here.
    if (NiAVObject* pkMesh = m_kMeshes.GetAt(i)) pkMesh->FixUpClone();
  }
}

void NiParticleMeshModifier::InitParticle(NiParticleRecord& kRecord) {
  auto* pkData = NiKindCast<NiParticleMeshesData>(TargetData());
  const u32 uiSlots = m_kMeshes.GetSize();
  if (pkData == nullptr || uiSlots == 0 || kRecord.m_usVertexID >= pkData->GetVertexCount()) return;
  // With 3 templates, generation 1 takes slot 1 and generation 5 is held at slot 2. uiSlots is at
  // least 1 here, so the subtraction cannot wrap.
  const u32 uiSlot = kRecord.m_usGeneration < uiSlots ? kRecord.m_usGeneration : uiSlots - 1;
  NiAVObject* pkTemplate = m_kMeshes.GetAt(uiSlot);
  if (pkTemplate == nullptr) return;
  NiAVObject* pkMesh = NiKindCast<NiAVObject>(pkTemplate->MakeClone());
  if (pkMesh != nullptr) pkData->SetMeshAt(kRecord.m_usVertexID, pkMesh);
}

bool NiParticleMeshModifier::ApplyOwn(NiParticleRecord& kRecord, f32) {
  auto* pkData = NiKindCast<NiParticleMeshesData>(TargetData());
  if (pkData == nullptr) return true;
  // The age serves as the time, so particles born at different moments each play from their own
  // zero.
  if (NiAVObject* pkMesh = pkData->GetContainer()->GetAt(kRecord.m_usVertexID)) pkMesh->Update(kRecord.m_fAge, true);
  return true;
}

void NiParticleMeshModifier::ReadFromStream(NiStream& kStream) {
  NiParticleModifier::ReadFromStream(kStream);
  kStream.ReadLinkIDList();
}

void NiParticleMeshModifier::ResolveLinks(NiStream& kStream) {
  NiParticleModifier::ResolveLinks(kStream);
  // The base call must come first: it takes the next-member and controller links, which precede
  // this list in the record.
  const u32 uiCount = kStream.GetNextLinkCount();
  if (m_kMeshes.GetAllocatedSize() != uiCount) m_kMeshes.Resize(uiCount);
  for (u32 i = 0; i < uiCount; ++i) m_kMeshes.SetAtAndGrow(i, NiKindCast<NiAVObject>(kStream.GetNextLinkedObject()));
}

bool NiParticleMeshModifier::RegisterForSave(NiStream& kStream) {
  if (!NiParticleModifier::RegisterForSave(kStream)) return false;
  for (u32 i = 0; i < m_kMeshes.GetSize(); ++i) {
    if (NiAVObject* pkMesh = m_kMeshes.GetAt(i)) pkMesh->RegisterForSave(kStream);
  }
  return true;
}

void NiParticleMeshModifier::WriteToStream(NiStream& kStream) {
  NiParticleModifier::WriteToStream(kStream);
  const u32 uiCount = m_kMeshes.GetSize();
  NiBinarySave(kStream, uiCount);
  // Empty slots get a link id too, so that the ids match the count and later templates keep their
  // index.
  for (u32 i = 0; i < uiCount; ++i) kStream.WriteLinkID(m_kMeshes.GetAt(i));
}

bool NiParticleMeshModifier::Equals(const NiObject* pkObject) const {
  if (!NiParticleModifier::Equals(pkObject)) return false;
  const NiParticleMeshModifier* pkOther = static_cast<const NiParticleMeshModifier*>(pkObject);
  if (m_kMeshes.GetSize() != pkOther->m_kMeshes.GetSize()) return false;
  for (u32 i = 0; i < m_kMeshes.GetSize(); ++i) {
    NiAVObject* pkMine = m_kMeshes.GetAt(i);
    NiAVObject* pkTheirs = pkOther->m_kMeshes.GetAt(i);
    if (pkMine == nullptr || pkTheirs == nullptr) {
      // At least one side is null here, so the slots match only if both are.
      if (pkMine != pkTheirs) return false;
    } else if (!pkMine->Equals(pkTheirs)) {
      return false;
    }
  }
  return true;
}
