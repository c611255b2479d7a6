#include "engine/Game/MAVOParticleEmitterRay.h"

#include <cmath>

#include "engine/Game/MAVOParticleSysRay.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelregistrationmanager.h"

MAVO_DEFINE_CREATE(CMAVOParticleEmitterRay)

void CMAVOParticleEmitterRay::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOGameParticleEmitter::ms_classId, nullptr);
}

CMAVOParticleEmitterRay::CMAVOParticleEmitterRay(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOGameParticleEmitter(parent, registration) {}

CMAVOParticleEmitterRay::~CMAVOParticleEmitterRay() = default;

void CMAVOParticleEmitterRay::Emit(CAMAVOGameParticleSys* system) {
  if (system == nullptr) return;
  // Three vertices a particle: a system of another layout has arrays of
  // one a particle, and the writes would run past their end.
  if (!system->IsA(CMAVOParticleSysRay::ms_classId)) {
    ReportOnce("its particle system is not a ray particle system: nothing is emitted");
    return;
  }
  if (!std::isfinite(rate) || !(rate > 0.0f)) return;
  accumulator += CMAVONDLInterface::Get()->frameTime;
  const f32 period = 1.0f / rate;
  const f32 due = std::floor(accumulator / period);
  if (!(due >= 1.0f)) return;
  // The fraction of a particle is carried to the next frame.
  accumulator -= due * period;
  auto* rays = static_cast<CMAVOParticleSysRay*>(system);
  const u32 count = rays->SlotCount();
  if (count == 0) return;
  // Saturated before it becomes a whole number: one frame writes at most
  // the ring once.
  const u32 particles = due >= static_cast<f32>(count) ? count : static_cast<u32>(due);
  NiMatrix3 rotation;
  NiPoint3 translation;
  EmitterFrame(&rotation, &translation);
  u32 slot = rays->GetNextSlot();
  for (u32 n = 0; n < particles; ++n) {
    if (slot >= count) slot = 0;
    NiPoint3 position;
    NiPoint3 velocity;
    Sample(ms_generator, rotation, translation, &position, &velocity);
    for (u32 v = 0; v < 3; ++v) {
      rays->positions[3 * slot + v] = position;
      rays->colours[3 * slot + v].a = 0.0f;
    }
    CMAVOParticle* particle = rays->GetParticle(slot);
    particle->velocity = velocity;
    particle->life = life;
    particle->inverseLife = life != 0.0f ? 1.0f / life : 0.0f;
    particle->alive = 1;
    rays->sizes[slot] = 0.0f;
    ++slot;
    if (slot >= count) slot = 0;
  }
  rays->SetNextSlot(slot);
}
