/*
 * Runs a fixed set of point particles whose positions, colours and sizes lie in arrays shared with
 * an NiParticles geometry. BuildGeometry makes the arrays and one record per point, an emitter
 * fills slots and marks them alive, and PreStage1 then ages, moves and kills them each frame. The
 * array pointers are valid only while the geometry exists, so the update first asks SlotCount,
 * which answers 0 without them.
 */
#include "engine/Game/MAVOGameParticleSys.h"

#include "NiMain/NiParticles.h"
#include "NiMain/NiParticlesData.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelregistrationmanager.h"

MAVO_DEFINE_CREATE(CMAVOGameParticleSys)

void CMAVOGameParticleSys::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOGameParticleSys::ms_classId, nullptr);
}

CMAVOGameParticleSys::CMAVOGameParticleSys(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOGameParticleSys(parent, registration) {}

CMAVOGameParticleSys::~CMAVOGameParticleSys() { DestroyGeometry(); }

// The old geometry goes before the new one is allocated, so a failed allocation leaves the system
// with none and its updates are skipped. A count out of range returns earlier and keeps the old
// one.
void CMAVOGameParticleSys::BuildGeometry(s32 count) {
  if (count < 1 || count > kMAVOMaxParticles) return;
  DestroyGeometry();
  const u16 n = static_cast<u16>(count);
  NiPoint3* points = MAVO_NEW_ARRAY(NiPoint3, n);
  NiColorRGBA* pointColours = MAVO_NEW_ARRAY(NiColorRGBA, n);
  NiRefPtr<NiParticles> particles;
  if (points != nullptr && pointColours != nullptr) particles = MAVO_NEW NiParticles(n, points, nullptr, pointColours);
  NiParticlesData* data = particles != nullptr ? particles->GetParticlesData() : nullptr;
  if (data == nullptr || data->GetSizes() == nullptr) {
    // The geometry data owns the arrays once it was made.
    if (particles == nullptr) {
      MAVODeleteArray(points);
      MAVODeleteArray(pointColours);
    }
    return;
  }
  // Record i belongs to point i. UpdatePass and KillAll skip a null record.
  for (u32 i = 0; i < n; ++i) m_kParticles.Add(MAVO_NEW CMAVOParticle);
  positions = points;
  colours = pointColours;
  sizes = data->GetSizes();
  for (u32 i = 0; i < n; ++i) {
    positions[i] = NiPoint3(0.0f, 0.0f, 0.0f);
    sizes[i] = 0.0f;
    colours[i] = NiColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
  }

  m_spAlpha = MAVOAddParticleProperties(particles, m_spTexturing);
  data->SetRadius(2.0f);
  AttachGeometry(particles);

  // Each build overwrites the colours and sizes held before it.
  startColour = NiColorRGBA(1.0f, 0.8f, 0.0f, 1.0f);
  endColour = NiColorRGBA(1.0f, 0.7f, 0.0f, 0.3f);
  startSize = 0.3f;
  endSize = 0.2f;
  data->SetBound(NiBound(NiPoint3(0.0f, 0.0f, 0.0f), 1000.0f));
  // A ring rebuilt smaller must not be written past its end.
  m_uiNextSlot = 0;
  FinishBuild();
}

void CMAVOGameParticleSys::DestroyGeometry() {
  DeleteRecords();
  ReleaseGeometry();
}

// Only the life is taken away. The next update finds nothing left and sends the slot through
// KillSlot, so the particles vanish then and not during this call.
void CMAVOGameParticleSys::KillAll() {
  for (u32 i = 0; i < m_kParticles.GetSize(); ++i) {
    CMAVOParticle* particle = m_kParticles.GetAt(i);
    if (particle != nullptr && particle->alive != 0) particle->life = 0.0f;
  }
}

u32 CMAVOGameParticleSys::SlotCount() const {
  if (m_spGeometry == nullptr || positions == nullptr || colours == nullptr || sizes == nullptr) return 0;
  const u32 vertices = m_spGeometry->GetModelData() != nullptr ? m_spGeometry->GetModelData()->GetVertexCount() : 0;
  const u32 records = m_kParticles.GetSize();
  return records < vertices ? records : vertices;
}

void CMAVOGameParticleSys::MoveParticle(u32 slot, CMAVOParticle* particle, const NiColorRGBA& colour, f32 size,
                                        f32 dt) {
  colours[slot] = colour;
  sizes[slot] = size;
  // The velocity changes first and the position then uses the new value. From rest, with an
  // acceleration of -10 and a dt of 0.1, the velocity becomes -1 and the point drops 0.1 in the
  // same frame.
  particle->velocity += acceleration * dt;
  NiPoint3& position = positions[slot];
  position += particle->velocity * dt;
  if (bounceOn != 0) {
    // One floor for every particle: the height plus slot 0's current size.
    const f32 floor = bounceHeight + sizes[0];
    if (position.z < floor) {
      position.z = floor;
      // The bounce keeps nine tenths of the vertical speed: -10 becomes 9. Sideways speed is
      // untouched.
      particle->velocity.z = -0.9f * particle->velocity.z;
    }
  }
}

void CMAVOGameParticleSys::KillSlot(u32 slot, CMAVOParticle* particle) {
  sizes[slot] = 0.0f;
  colours[slot].a = 0.0f;
  positions[slot] = NiPoint3(0.0f, 0.0f, 0.0f);
  particle->alive = 0;
}

void CMAVOGameParticleSys::FinishPass(bool anyAlive) {
  if (anyAlive) {
    // Also needed on the frame the last particle dies, because KillSlot has just written to the
    // arrays.
    if (NiGeometryData* data = m_spGeometry->GetModelData()) {
      data->MarkAsChanged(NiGeometryData::VERTEX_MASK | NiGeometryData::COLOR_MASK);
    }
  }
  // Shown on the frame the last particle dies, hidden from the next.
  m_spGeometry->SetAppCulled(!anyAlive);
}

void CMAVOGameParticleSys::UpdateParticles() { UpdatePass(false); }

void CMAVOGameParticleSys::UpdateParticlesMidpoint() { UpdatePass(true); }

void CMAVOGameParticleSys::UpdatePass(bool withMidpoint) {
  const f32 dt = CMAVONDLInterface::Get()->frameTime;
  const u32 slots = SlotCount();
  // FinishPass uses m_spGeometry without a check and relies on this return. A dt of 0 leaves
  // everything as it is, the culled flag included.
  if (dt == 0.0f || slots == 0) return;
  bool anyAlive = false;
  for (u32 i = 0; i < slots; ++i) {
    CMAVOParticle* particle = m_kParticles.GetAt(i);
    if (particle == nullptr || particle->alive == 0) continue;
    anyAlive = true;
    // With a midpoint the life is spent first: the curves see what is left
    // after this frame, so the particle is drawn for one frame less.
    if (withMidpoint) particle->life -= dt;
    if (particle->life > 0.0f) {
      // The share of life left, near 1 at birth and falling towards 0. A particle born with life 2
      // has inverseLife 0.5, so at 1.5 left t is 0.75.
      const f32 t = particle->life * particle->inverseLife;
      if (withMidpoint) {
        MoveParticle(i, particle, MAVOParticleCurve(startColour, middleColour, endColour, t, midpoint),
                     MAVOParticleCurve(startSize, middleSize, endSize, t, midpoint), dt);
      } else {
        MoveParticle(i, particle, MAVOParticleCurve(startColour, endColour, t),
                     MAVOParticleCurve(startSize, endSize, t), dt);
      }
    } else {
      KillSlot(i, particle);
    }
    // Here the life is spent after drawing. With 0.05 left and a dt of 0.02, this order draws at
    // 0.05, 0.03 and 0.01, while the midpoint order draws only at 0.03 and 0.01.
    if (!withMidpoint) particle->life -= dt;
  }
  FinishPass(anyAlive);
}

int CMAVOGameParticleSys::PreStage1(u32) {
  if (midpoint != 0.0f) {
    UpdateParticlesMidpoint();
  } else {
    UpdateParticles();
  }
  return MAVO_STAGE_CONTINUE;
}
