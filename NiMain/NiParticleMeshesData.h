// Rotating particle data whose particles are mesh objects: child i of the
// mesh container is particle i's mesh (empty slots are null), placed by the
// particle's position, rotation and size.
#pragma once

#include "NiMain/NiNode.h"
#include "NiMain/NiRotatingParticlesData.h"

class NiParticleMeshesData : public NiRotatingParticlesData {
  NiDeclareRTTI

      public :
      // As rotating particle data, plus a new empty container.
      NiParticleMeshesData(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor);
  // A new empty container too (a file's link replaces it).
  NiParticleMeshesData();

  static NiObject* Create();
  void ReadFromStream(NiStream& kStream) override;
  // A link to anything but a node keeps the current container, as does a
  // null link: the operations always need one.
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  // Removes the meshes of the particles that stop being live.
  void SetActiveCount(u16 usActive) override;
  // The last live mesh moves into the slot; the removed one is released.
  void RemoveParticle(u16 usIndex) override;

  // The container's child at the index becomes the mesh; flags the change.
  void SetMeshAt(u16 usIndex, NiAVObject* pkMesh);
  // Places every live particle's mesh: translation the position, rotation
  // the quaternion's matrix, scale |size x radius|.
  void UpdateMeshes();

  NiNode* GetContainer() const { return m_spContainer; }
  bool GetMeshesChanged() const { return m_bMeshesChanged != 0; }
  void ClearMeshesChanged() { m_bMeshesChanged = 0; }

 private:
  NiRefPtr<NiNode> m_spContainer;
  u32 m_bMeshesChanged = 0;
};
