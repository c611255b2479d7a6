/*
 * Ties a drawable particle object to NiAutoNormalParticlesData and sends it to the renderer.
 * Display fetches the data, lets PrepareParticleDisplay choose the renderer, then draws with the
 * current world transform and bound.
 */
#include "NiMain/NiAutoNormalParticles.h"

#include "NiMain/NiRenderer.h"
#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiAutoNormalParticles, NiParticles);

NiAutoNormalParticles::NiAutoNormalParticles(u16 usVertices, NiPoint3* pkVertex, NiColorRGBA* pkColor)
    : NiParticles(MAVO_NEW NiAutoNormalParticlesData(usVertices, pkVertex, pkColor)) {}

// The narrow parameter type keeps plain NiParticlesData out of this constructor.
NiAutoNormalParticles::NiAutoNormalParticles(NiAutoNormalParticlesData* pkData) : NiParticles(pkData) {}

NiObject* NiAutoNormalParticles::Create() { return MAVO_NEW NiAutoNormalParticles; }

NiObject* NiAutoNormalParticles::NewClone() {
  // The clone starts from the default constructor, so its contents come from CopyMembersTo.
  NiAutoNormalParticles* pkClone = MAVO_NEW NiAutoNormalParticles;
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

void NiAutoNormalParticles::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiParticles::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiAutoNormalParticles::ms_kRTTI.GetName()));
}

void NiAutoNormalParticles::Display(NiCamera* pkCamera) {
  NiParticlesData* pkData = GetParticlesData();
  if (pkData == nullptr) return;
  // A null renderer means there is nothing to draw for this camera.
  if (NiRenderer* pkRenderer = PrepareParticleDisplay(pkCamera, true)) {
    pkRenderer->DrawParticles(pkData, GetWorldTransform(), GetWorldBound());
  }
}
