/*
 * Finds a particle's earliest collision in a step and carries out the response to it.
 * FindCollision walks the chain while each member's own test lowers a shared end time, and the
 * collider it answers keeps the point and time that ApplyOwn then uses. Since a collider holds
 * just one point and time, ApplyOwn has to run for that particle before the collider is tested
 * against another.
 */
#include "NiAnimation/NiParticleCollider.h"

#include "NiAnimation/NiPSysController.h"
#include "NiMain/NiParticlesData.h"
#include "NiMain/NiStream.h"
#include "NiSystem/Console/NiBinaryLoadSave.h"

NiImplementRTTI(NiParticleCollider, NiParticleModifier);

namespace {
// Files from this version on store the two collision options.
constexpr u32 kOptionsVersion = 0x04020002;  // 4.2.0.2
}  // namespace

NiParticleCollider::NiParticleCollider() = default;

// The reference is to the controller's own head pointer, so an assignment through it changes the
// chain.
NiRefPtr<NiParticleModifier>& NiParticleCollider::ChainOf(NiParticleSystemController& kController) const {
  return kController.m_spColliders;
}

NiParticleCollider* NiParticleCollider::FindCollision(f32 fStart, f32& fEnd, NiParticleRecord& kRecord) {
  // Each member tests against the end time its predecessors lowered, so the
  // last one that hits has the earliest collision.
  NiParticleCollider* pkFound = nullptr;
  for (NiParticleCollider* pkItem = this; pkItem != nullptr;
       pkItem = NiKindCast<NiParticleCollider>(pkItem->GetNext())) {
    const Collision eCollision = pkItem->FindOwnCollision(fStart, fEnd, kRecord);
    // This answer wins even over a hit that an earlier member has already found.
    if (eCollision == kHitAtOnce) return pkItem;
    // In a step from 0 to 1, a hit at 0.6 lowers the end to 0.6; a later member hitting at 0.4
    // then replaces it, while one that would hit at 0.8 finds nothing.
    if (eCollision == kHit) pkFound = pkItem;
  }
  return pkFound;
}

bool NiParticleCollider::ApplyOwn(NiParticleRecord& kRecord, f32 fTime) {
  // Deflect runs before the move, so it still sees the vertex where the step left it.
  Deflect(kRecord, fTime);
  NiParticlesData* pkData = TargetData();
  if (pkData != nullptr && kRecord.m_usVertexID < pkData->GetVertexCount()) {
    pkData->GetVertices()[kRecord.m_usVertexID] = m_kCollisionPoint;
  }
  NiParticleSystemController* pkController = GetController();
  if (pkController == nullptr) return true;
  // Spawning has to come before the removal, which moves the last live particle into this slot:
  // afterwards kRecord would describe another particle.
  if (m_bSpawnOnCollide) pkController->SpawnParticles(kRecord, fTime, m_fCollisionTime);
  if (m_bDieOnCollide) {
    pkController->RemoveParticle(kRecord);
    return false;
  }
  return true;
}

void NiParticleCollider::CopyMembersTo(NiParticleCollider* pkClone) {
  NiParticleModifier::CopyMembersTo(pkClone);
  pkClone->m_fBounce = m_fBounce;
  pkClone->m_bSpawnOnCollide = m_bSpawnOnCollide;
  pkClone->m_bDieOnCollide = m_bDieOnCollide;
}

void NiParticleCollider::ReadFromStream(NiStream& kStream) {
  NiParticleModifier::ReadFromStream(kStream);
  NiBinaryLoad(kStream, m_fBounce);
  // An older stream has no option bytes, so both options keep the values they had, false for a new
  // collider.
  if (kStream.GetVersion() >= kOptionsVersion) {
    u8 ucFlag = 0;
    NiBinaryLoad(kStream, ucFlag);
    m_bSpawnOnCollide = ucFlag != 0;
    NiBinaryLoad(kStream, ucFlag);
    m_bDieOnCollide = ucFlag != 0;
  }
}

void NiParticleCollider::WriteToStream(NiStream& kStream) {
  NiParticleModifier::WriteToStream(kStream);
  NiBinarySave(kStream, m_fBounce);
  NiBinarySave(kStream, u8(m_bSpawnOnCollide ? 1 : 0));
  NiBinarySave(kStream, u8(m_bDieOnCollide ? 1 : 0));
}

bool NiParticleCollider::Equals(const NiObject* pkObject) const {
  return NiParticleModifier::Equals(pkObject) &&
         m_fBounce == static_cast<const NiParticleCollider*>(pkObject)->m_fBounce;
}
