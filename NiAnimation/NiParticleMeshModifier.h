// A particle modifier that gives each new particle its own full copy of the
// template mesh of its generation (the last template for later
// generations) and plays that copy's animations from the particle's birth.
#pragma once

#include "NiAnimation/NiParticleModifier.h"
#include "NiMain/NiAVObject.h"

class NiParticleMeshModifier : public NiParticleModifier {
  NiDeclareRTTI

      public : NiParticleMeshModifier();
  static NiObject* Create();

  // The clone gets clones of the templates.
  NiObject* NewClone() override;
  void FixUpClone() override;
  // Record: the modifier part, then a list of template link ids.
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;

  u32 GetMeshCount() const { return m_kMeshes.GetSize(); }
  NiAVObject* GetMeshAt(u32 uiIndex) const { return m_kMeshes.GetAt(uiIndex); }
  void SetMeshAt(u32 uiIndex, NiAVObject* pkMesh) { m_kMeshes.SetAtAndGrow(uiIndex, pkMesh); }

 protected:
  // Without templates, or with an empty template for the generation, the
  // particle gets no mesh.
  void InitParticle(NiParticleRecord& kRecord) override;
  // Updates the particle's mesh, if it has one, at the particle's age.
  bool ApplyOwn(NiParticleRecord& kRecord, f32 fTime) override;

 private:
  NiTArray<NiRefPtr<NiAVObject>> m_kMeshes{1, 1};
};
