// Particles drawn as mesh objects: the data's container node holds one
// mesh per particle, placed at every world-transform update and drawn as
// ordinary scene objects. Mesh particles always update as moving objects.
#pragma once

#include "NiMain/NiParticleMeshesData.h"
#include "NiMain/NiRotatingParticles.h"

class NiParticleMeshes : public NiRotatingParticles {
  NiDeclareRTTI

      public : NiParticleMeshes(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor);
  explicit NiParticleMeshes(NiParticleMeshesData* pkData);
  NiParticleMeshes() = default;

  static NiObject* Create();
  NiObject* NewClone() override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  void SetSelectiveUpdateFlags(bool& bSelectiveUpdate, bool bTransformsChange, bool& bRigid) override;
  void UpdateDownward(f32 fTime, bool bUpdateControllers) override;
  void UpdateSelectiveDownward(f32 fTime) override;
  void UpdateRigidDownward(f32 fTime) override;
  void ApplyPropertyStateDownward(NiPropertyState* pkState) override;
  void ApplyEffectStateDownward(NiDynamicEffectState* pkState) override;
  void Display(NiCamera* pkCamera) override;
  void RecomputeWorldBound() override;
  // The own world transform, then the meshes placed and the container
  // carried to the particles' world placement and updated; a changed mesh
  // set gets the particles' properties and effects afresh.
  void UpdateWorldTransform() override;

  NiParticleMeshesData* GetMeshesData() const { return NiKindCast<NiParticleMeshesData>(GetModelData()); }
  f32 GetLastTime() const { return m_fLastTime; }

 private:
  f32 m_fLastTime = 0.0f;
  u32 m_bUpdateControllers = 1;
};
