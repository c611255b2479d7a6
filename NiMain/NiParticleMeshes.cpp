/*
 * Drives the data's container node alongside the particles: property, effect and selective-update
 * passes run on the particles first and then on the container. The update passes store the time
 * before calling the base, because UpdateWorldTransform takes no time argument yet needs one to
 * update the container. Without mesh data the container work is skipped.
 */
#include "NiMain/NiParticleMeshes.h"

#include <cmath>

#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiParticleMeshes, NiRotatingParticles);

NiParticleMeshes::NiParticleMeshes(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor)
    : NiRotatingParticles(MAVO_NEW NiParticleMeshesData(usVertices, pkVertex, pkNormal, pkColor)) {}

NiParticleMeshes::NiParticleMeshes(NiParticleMeshesData* pkData) : NiRotatingParticles(pkData) {}

NiObject* NiParticleMeshes::Create() { return MAVO_NEW NiParticleMeshes; }

NiObject* NiParticleMeshes::NewClone() {
  NiParticleMeshes* pkClone = MAVO_NEW NiParticleMeshes;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

void NiParticleMeshes::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiRotatingParticles::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiParticleMeshes::ms_kRTTI.GetName()));
}

void NiParticleMeshes::SetSelectiveUpdateFlags(bool& bSelectiveUpdate, bool, bool& bRigid) {
  // Passes true whatever the caller said, since the meshes are placed anew at each transform
  // update.
  NiRotatingParticles::SetSelectiveUpdateFlags(bSelectiveUpdate, true, bRigid);
  NiParticleMeshesData* pkData = GetMeshesData();
  if (pkData != nullptr) pkData->GetContainer()->SetSelectiveUpdateFlags(bSelectiveUpdate, true, bRigid);
  // Cleared after both calls, as either may have set it; the container's own rigid flag is then
  // cleared separately.
  bRigid = false;
  if (pkData != nullptr) pkData->GetContainer()->SetSelectiveUpdateRigid(false);
}

void NiParticleMeshes::UpdateDownward(f32 fTime, bool bUpdateControllers) {
  m_fLastTime = fTime;
  m_bUpdateControllers = bUpdateControllers ? 1 : 0;
  NiRotatingParticles::UpdateDownward(fTime, bUpdateControllers);
}

void NiParticleMeshes::UpdateSelectiveDownward(f32 fTime) {
  m_fLastTime = fTime;
  NiRotatingParticles::UpdateSelectiveDownward(fTime);
}

void NiParticleMeshes::UpdateRigidDownward(f32 fTime) {
  m_fLastTime = fTime;
  NiRotatingParticles::UpdateRigidDownward(fTime);
}

void NiParticleMeshes::ApplyPropertyStateDownward(NiPropertyState* pkState) {
  NiRotatingParticles::ApplyPropertyStateDownward(pkState);
  if (NiParticleMeshesData* pkData = GetMeshesData()) {
    // Hands on the state the particles hold after the base call, not pkState, so the base call
    // must come first.
    pkData->GetContainer()->ApplyPropertyStateDownward(GetPropertyState());
  }
}

void NiParticleMeshes::ApplyEffectStateDownward(NiDynamicEffectState* pkState) {
  NiRotatingParticles::ApplyEffectStateDownward(pkState);
  if (NiParticleMeshesData* pkData = GetMeshesData()) {
    pkData->GetContainer()->ApplyEffectStateDownward(GetEffectState());
  }
}

void NiParticleMeshes::Display(NiCamera* pkCamera) {
  if (NiParticleMeshesData* pkData = GetMeshesData()) pkData->GetContainer()->Display(pkCamera);
}

void NiParticleMeshes::RecomputeWorldBound() {
  // The container has been given the particles' world placement, so its bound is already in world
  // space. Without data the old bound stays.
  if (NiParticleMeshesData* pkData = GetMeshesData()) SetWorldBound(pkData->GetContainer()->GetWorldBound());
}

void NiParticleMeshes::UpdateWorldTransform() {
  NiRotatingParticles::UpdateWorldTransform();
  NiParticleMeshesData* pkData = GetMeshesData();
  if (pkData == nullptr) return;
  // Sets the meshes' local placement, so it must come before the container update that carries it
  // into world space.
  pkData->UpdateMeshes();
  NiNode* pkContainer = pkData->GetContainer();
  // World values go into the container's local transform; a parent above the container would apply
  // its own transform on top.
  pkContainer->SetRotate(GetWorldRotate());
  pkContainer->SetTranslate(GetWorldTranslate());
  pkContainer->SetScale(std::fabs(GetWorldScale()));
  pkContainer->UpdateDownward(m_fLastTime, false);
  // Newly set meshes have not yet received the particles' properties and effects. Clearing the
  // flag afterwards makes this happen once per change, not at every update.
  if (pkData->GetMeshesChanged()) {
    PropagateProperties();
    PropagateEffects();
    pkData->ClearMeshesChanged();
  }
}
