/*
 * Draws particles through the camera's renderer and narrows the dynamic effects that reach them to
 * lights. Display draws only when PrepareParticleDisplay returns a renderer; by then states,
 * deferred controllers and culling planes have been dealt with. RegisterLoaders gives the stream a
 * creator for each particle class and its data, so that files can name them.
 */
#include "NiMain/NiParticles.h"

#include "NiMain/NiAutoNormalParticles.h"
#include "NiMain/NiCamera.h"
#include "NiMain/NiParticleMeshes.h"
#include "NiMain/NiRenderer.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTimeController.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiParticles, NiGeometry);

NiParticles::NiParticles(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor)
    : NiGeometry(MAVO_NEW NiParticlesData(usVertices, pkVertex, pkNormal, pkColor)) {}

NiParticles::NiParticles(NiParticlesData* pkData) : NiGeometry(pkData) {}

NiParticles::NiParticles() = default;

NiObject* NiParticles::Create() { return MAVO_NEW NiParticles; }

void NiParticles::RegisterLoaders() {
  // Each string must equal the class name in the type record, because that is the name
  // WriteToStream puts in the file.
  NiStream::AddLoader("NiParticles", NiParticles::Create);
  NiStream::AddLoader("NiParticlesData", NiParticlesData::Create);
  NiStream::AddLoader("NiAutoNormalParticles", NiAutoNormalParticles::Create);
  NiStream::AddLoader("NiAutoNormalParticlesData", NiAutoNormalParticlesData::Create);
  NiStream::AddLoader("NiRotatingParticles", NiRotatingParticles::Create);
  NiStream::AddLoader("NiRotatingParticlesData", NiRotatingParticlesData::Create);
  NiStream::AddLoader("NiParticleMeshes", NiParticleMeshes::Create);
  NiStream::AddLoader("NiParticleMeshesData", NiParticleMeshesData::Create);
}

NiObject* NiParticles::NewClone() {
  NiParticles* pkClone = MAVO_NEW NiParticles;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

void NiParticles::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiGeometry::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiParticles::ms_kRTTI.GetName()));
}

void NiParticles::ApplyEffectStateDownward(NiDynamicEffectState* pkState) {
  NiRefPtr<NiDynamicEffectState>& spLast = NiDynamicEffectState::ms_spLastState;
  // Null releases the state; one equal to the last state shares that; one
  // of lights only is kept as it is and becomes the last state.
  if (pkState == nullptr || !pkState->HasTextureEffects() || (spLast != nullptr && pkState->Equals(spLast))) {
    NiGeometry::ApplyEffectStateDownward(pkState);
    return;
  }
  // Builds a second state from the light list alone, which leaves the texture effects out and
  // pkState unchanged. If the allocation fails, the particles keep the state they had.
  NiRefPtr<NiDynamicEffectState> spLights = MAVO_NEW NiDynamicEffectState;
  if (spLights == nullptr) return;
  for (const NiDynamicEffectState::ListItem* pkItem = pkState->GetLightList(); pkItem != nullptr;
       pkItem = pkItem->m_pkNext) {
    spLights->AddEffect(pkItem->m_pkItem);
  }
  // spLast refers to the static last state, so clearing it takes effect inside the base call too:
  // nothing is left there to compare the new state with.
  spLast = nullptr;
  NiGeometry::ApplyEffectStateDownward(spLights);
}

NiRenderer* NiParticles::PrepareParticleDisplay(NiCamera* pkCamera, bool bFaceCamera) {
  NiRenderer* pkRenderer = pkCamera->GetRenderer();
  if (pkRenderer == nullptr) return nullptr;
  pkRenderer->SetStates(GetPropertyState(), GetEffectState());
  // A null return tells the caller not to draw now, either because the camera has no renderer or
  // because the accumulator has taken the object. Deferred controllers and normals are left alone
  // in that case.
  if (pkRenderer->DeferToAccumulator(this)) return nullptr;
  // Runs before the data is read below, so that a live count or normals changed by a controller
  // count in this draw.
  for (NiTimeController* pkController = GetControllers(); pkController != nullptr;
       pkController = pkController->GetNext()) {
    pkController->ApplyDeferred();
  }
  NiParticlesData* pkData = GetParticlesData();
  if (bFaceCamera && pkData != nullptr && pkData->GetNormals() != nullptr) {
    // Points from the particles back towards the camera: a view direction of (0, 1, 0) gives
    // normals of (0, -1, 0). The stored normals of the live particles are overwritten.
    const NiPoint3 kFacing = -pkCamera->GetWorldDirection();
    NiPoint3* pkNormals = pkData->GetNormals();
    const u32 uiLive = pkData->GetActiveCount();
    for (u32 i = 0; i < uiLive; ++i) pkNormals[i] = kFacing;
  }
  pkCamera->SendCullPlanesToRenderer();
  return pkRenderer;
}

void NiParticles::Display(NiCamera* pkCamera) {
  NiParticlesData* pkData = GetParticlesData();
  if (pkData == nullptr) return;
  if (NiRenderer* pkRenderer = PrepareParticleDisplay(pkCamera, false)) {
    pkRenderer->DrawParticles(pkData, GetWorldTransform(), GetWorldBound());
  }
}

void NiParticles::RecomputeWorldBound() {
  NiGeometryData* pkData = GetModelData();
  if (pkData == nullptr) return;
  NiBound kWorld;
  kWorld.Transformed(pkData->GetBound(), GetWorldTransform());
  // Moves the centre by the offset from the particles to the anchor and leaves the radius alone.
  // With the particles at x = 10 and the anchor at x = 13, the centre shifts by 3 along x.
  if (m_pkBoundAnchor != nullptr) kWorld.m_kCenter += m_pkBoundAnchor->GetWorldTranslate() - GetWorldTranslate();
  SetWorldBound(kWorld);
}
