// Particle geometry: each live particle of its data is drawn as a
// camera-facing square. Particles are lit only by the lights in force and
// take no part in collisions or ray picks.
#pragma once

#include "NiMain/NiGeometry.h"
#include "NiMain/NiParticlesData.h"

class NiParticles : public NiGeometry {
  NiDeclareRTTI

      public :
      // Makes particle data over the given arrays.
      NiParticles(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor);
  explicit NiParticles(NiParticlesData* pkData);
  NiParticles();

  static NiObject* Create();
  // Enters every particle geometry and data class in the model-file loader.
  static void RegisterLoaders();

  NiObject* NewClone() override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  // Keeps only the lights of the state: a state with texture effects is
  // replaced by a new state of its lights, which becomes the shared last
  // state.
  void ApplyEffectStateDownward(NiDynamicEffectState* pkState) override;
  void Display(NiCamera* pkCamera) override;
  // The data's bound carried to the world, moved by the bound anchor's
  // world translation minus the particles' own when an anchor is set.
  void RecomputeWorldBound() override;

  NiParticlesData* GetParticlesData() const { return NiKindCast<NiParticlesData>(GetModelData()); }
  // Not held, not streamed, not cloned.
  void SetBoundAnchor(NiAVObject* pkAnchor) { m_pkBoundAnchor = pkAnchor; }
  NiAVObject* GetBoundAnchor() const { return m_pkBoundAnchor; }

 protected:
  // The display steps up to the draw; when bFaceCamera, the live normals
  // are turned to face the camera before the cull planes go out. Answers
  // the renderer to draw with, or null.
  NiRenderer* PrepareParticleDisplay(NiCamera* pkCamera, bool bFaceCamera);

 private:
  NiAVObject* m_pkBoundAnchor = nullptr;
};
