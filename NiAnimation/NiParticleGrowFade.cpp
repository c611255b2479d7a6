/*
 * Works out a size factor for a particle from its age and writes it to the particle's slot in the
 * size array of the controller's particle data. The growing and shrinking factors are computed
 * apart, and the smaller one wins.
 */
#include "NiAnimation/NiParticleGrowFade.h"

#include "NiAnimation/NiPSysController.h"
#include "NiMain/NiParticlesData.h"
#include "NiMain/NiStream.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiParticleGrowFade, NiParticleModifier);

NiParticleGrowFade::NiParticleGrowFade() = default;

NiObject* NiParticleGrowFade::Create() { return MAVO_NEW NiParticleGrowFade; }

NiObject* NiParticleGrowFade::NewClone() {
  NiParticleGrowFade* pkClone = MAVO_NEW NiParticleGrowFade;
  if (pkClone == nullptr) return nullptr;
  CopyMembersTo(pkClone);
  pkClone->m_fGrow = m_fGrow;
  pkClone->m_fFade = m_fFade;
  return pkClone;
}

bool NiParticleGrowFade::ApplyOwn(NiParticleRecord& kRecord, f32) {
  NiParticlesData* pkData = TargetData();
  if (pkData == nullptr || pkData->GetSizes() == nullptr || kRecord.m_usVertexID >= pkData->GetVertexCount()) {
    return true;
  }
  f32 g = 1.0f;
  // A grow time of 2 gives an emitted particle of age 0.5 the factor 0.25. With a grow time of 0,
  // no age from 0 up passes the test, so nothing is divided by zero.
  if (kRecord.m_usGeneration == 0 && kRecord.m_fAge < m_fGrow) g = kRecord.m_fAge / m_fGrow;
  f32 f = 1.0f;
  const f32 fLeft = kRecord.m_fLifeSpan - kRecord.m_fAge;
  // TargetData() was not null above, so there is a controller here. Lifespan 4, age 3.5 and fade
  // time 1 give 0.5.
  if (kRecord.m_usGeneration == GetController()->GetSpawnGenerations() && fLeft < m_fFade) f = fLeft / m_fFade;
  f32 fSize = f < g ? f : g;
  if (fSize < kMinimumSize) fSize = kMinimumSize;
  pkData->GetSizes()[kRecord.m_usVertexID] = fSize;
  return true;
}

void NiParticleGrowFade::ReadFromStream(NiStream& kStream) {
  NiParticleModifier::ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_fGrow);
  NiBinaryLoad(kStream, m_fFade);
}

void NiParticleGrowFade::WriteToStream(NiStream& kStream) {
  NiParticleModifier::WriteToStream(kStream);
  NiBinarySave(kStream, m_fGrow);
  NiBinarySave(kStream, m_fFade);
}

bool NiParticleGrowFade::Equals(const NiObject* pkObject) const {
  if (!NiParticleModifier::Equals(pkObject)) return false;
  const NiParticleGrowFade* pkOther = static_cast<const NiParticleGrowFade*>(pkObject);
  return m_fGrow == pkOther->m_fGrow && m_fFade == pkOther->m_fFade;
}
