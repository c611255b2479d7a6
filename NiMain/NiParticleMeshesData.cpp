/*
 * Keeps the container's child slots in step with the particle arrays of the base class. Where
 * particles are removed, the meshes are handled first, while m_usActive still holds the old count,
 * and the base call follows. The other methods use the container without a null test, so whatever
 * replaces it must be a real node.
 */
#include "NiMain/NiParticleMeshesData.h"

#include <cmath>

#include "NiMain/NiStream.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiParticleMeshesData, NiRotatingParticlesData);

NiParticleMeshesData::NiParticleMeshesData(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor)
    : NiRotatingParticlesData(usVertices, pkVertex, pkNormal, pkColor), m_spContainer(MAVO_NEW NiNode) {}

NiParticleMeshesData::NiParticleMeshesData() : m_spContainer(MAVO_NEW NiNode) {}

NiObject* NiParticleMeshesData::Create() { return MAVO_NEW NiParticleMeshesData; }

void NiParticleMeshesData::SetMeshAt(u16 usIndex, NiAVObject* pkMesh) {
  m_spContainer->SetChildAt(usIndex, pkMesh);
  // Tells NiParticleMeshes to pass its properties and effects to the new mesh at the next
  // world-transform update.
  m_bMeshesChanged = 1;
}

void NiParticleMeshesData::SetActiveCount(u16 usActive) {
  // Going from 5 live particles to 3 empties slots 3 and 4. When the count grows the loop does
  // nothing, and meshes already in the new slots stay.
  for (u32 i = usActive; i < m_usActive; ++i) m_spContainer->RemoveChildAt(i);
  NiRotatingParticlesData::SetActiveCount(usActive);
}

void NiParticleMeshesData::RemoveParticle(u16 usIndex) {
  // The zero test also keeps usLast from wrapping round to 65535.
  if (m_usActive == 0 || usIndex >= m_usActive) return;
  const u16 usLast = u16(m_usActive - 1);
  if (usIndex != usLast) {
    // The reference keeps the mesh alive while it is in neither slot. With 4 live particles and
    // index 1 removed, the mesh of slot 3 moves to slot 1 and slot 3 is left empty, so the order
    // of the particles is not kept.
    NiRefPtr<NiAVObject> spLast = m_spContainer->RemoveChildAt(usLast);
    m_spContainer->RemoveChildAt(usIndex);
    m_spContainer->SetChildAt(usIndex, spLast);
  } else {
    m_spContainer->RemoveChildAt(usIndex);
  }
  NiRotatingParticlesData::RemoveParticle(usIndex);
}

void NiParticleMeshesData::UpdateMeshes() {
  for (u32 i = 0; i < m_usActive; ++i) {
    NiAVObject* pkMesh = m_spContainer->GetAt(i);
    if (pkMesh == nullptr) continue;
    // A missing position or rotation array leaves that part of the mesh's placement as it was.
    if (m_pkVertex != nullptr) pkMesh->SetTranslate(m_pkVertex[i]);
    if (m_pkRotations != nullptr) {
      const NiQuaternion& q = m_pkRotations[i];
      const f32 w = q.w, x = q.x, y = q.y, z = q.z;
      // The formula holds for unit quaternions only. With w = z = 0.7071 and x = y = 0 the rows
      // are (0, -1, 0), (1, 0, 0) and (0, 0, 1), a quarter turn about z.
      pkMesh->SetRotate(NiMatrix3(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y),
                                  2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x),
                                  2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y)));
    }
    // Size 0.5 with radius 4 gives scale 2; a negative product loses its sign.
    pkMesh->SetScale(std::fabs(GetSize(u16(i)) * m_fRadius));
  }
}

// Stream.

void NiParticleMeshesData::ReadFromStream(NiStream& kStream) {
  NiRotatingParticlesData::ReadFromStream(kStream);
  kStream.ReadLinkID();
}

void NiParticleMeshesData::ResolveLinks(NiStream& kStream) {
  NiRotatingParticlesData::ResolveLinks(kStream);
  if (NiNode* pkContainer = NiKindCast<NiNode>(kStream.GetNextLinkedObject())) m_spContainer = pkContainer;
}

bool NiParticleMeshesData::RegisterForSave(NiStream& kStream) {
  if (!NiRotatingParticlesData::RegisterForSave(kStream)) return false;
  m_spContainer->RegisterForSave(kStream);
  return true;
}

void NiParticleMeshesData::WriteToStream(NiStream& kStream) {
  NiRotatingParticlesData::WriteToStream(kStream);
  kStream.WriteLinkID(m_spContainer);
}

bool NiParticleMeshesData::Equals(const NiObject* pkObject) const {
  if (!NiRotatingParticlesData::Equals(pkObject)) return false;
  // The cast relies on the base comparison having refused objects of other classes.
  return m_spContainer->Equals(static_cast<const NiParticleMeshesData*>(pkObject)->m_spContainer);
}

void NiParticleMeshesData::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiRotatingParticlesData::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiParticleMeshesData::ms_kRTTI.GetName()));
}
