/*
 * Ties particle geometry to data that carries rotations: the array constructor builds a
 * NiRotatingParticlesData and passes it to NiParticles, which also receives ready-made data
 * unchanged.
 */
#include "NiMain/NiRotatingParticles.h"

#include "NiMain/NiViewerStrings.h"

NiImplementRTTI(NiRotatingParticles, NiParticles);

NiRotatingParticles::NiRotatingParticles(u16 usVertices, NiPoint3* pkVertex, NiPoint3* pkNormal, NiColorRGBA* pkColor)
    : NiParticles(MAVO_NEW NiRotatingParticlesData(usVertices, pkVertex, pkNormal, pkColor)) {}

NiRotatingParticles::NiRotatingParticles(NiRotatingParticlesData* pkData) : NiParticles(pkData) {}

NiObject* NiRotatingParticles::Create() { return MAVO_NEW NiRotatingParticles; }

NiObject* NiRotatingParticles::NewClone() {
  NiRotatingParticles* pkClone = MAVO_NEW NiRotatingParticles;
  // Members are copied only into a clone that was really allocated; otherwise the caller gets
  // null.
  if (pkClone != nullptr) CopyMembersTo(pkClone);
  return pkClone;
}

void NiRotatingParticles::AppendViewerStrings(NiTArray<char*>* pkStrings) {
  NiParticles::AppendViewerStrings(pkStrings);
  pkStrings->Add(NiGetViewerHeaderString(NiRotatingParticles::ms_kRTTI.GetName()));
}
