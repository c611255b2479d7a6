#include "engine/Game/MAVOGameParticleEmitter.h"

#include <cmath>

#include "engine/Game/MAVOGameParticleSys.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelregistrationmanager.h"

MAVO_DEFINE_CREATE(CMAVOGameParticleEmitter)

void CMAVOGameParticleEmitter::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOGameParticleEmitter::ms_classId, nullptr);
}

CMAVOGameParticleEmitter::CMAVOGameParticleEmitter(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOGameParticleEmitter(parent, registration) {}

CMAVOGameParticleEmitter::~CMAVOGameParticleEmitter() = default;

void CMAVOGameParticleEmitter::Emit(CAMAVOGameParticleSys* system) {
  if (system == nullptr) return;
  // One vertex a particle: a system of another layout would get its slots
  // wrong.
  if (!system->IsA(CMAVOGameParticleSys::ms_classId)) {
    ReportOnce("its particle system is not a point particle system: nothing is emitted");
    return;
  }
  const f32 before = accumulator;
  accumulator += CMAVONDLInterface::Get()->frameTime;
  if (!std::isfinite(rate) || !(rate > 0.0f)) return;
  const f32 period = 1.0f / rate;
  const f32 due = before / period;
  if (!(due >= 1.0f)) return;
  // The whole of the due time is used up: the fraction of a particle is
  // dropped, not carried.
  accumulator -= due * period;
  const u32 count = system->GetParticleCount();
  if (count == 0 || system->GetGeometry() == nullptr || system->positions == nullptr || system->colours == nullptr ||
      system->sizes == nullptr) {
    return;
  }
  // Saturated before it becomes a whole number: one frame writes at most
  // the ring once.
  const u32 particles = due >= static_cast<f32>(count) ? count : static_cast<u32>(due);
  NiMatrix3 rotation;
  NiPoint3 translation;
  EmitterFrame(&rotation, &translation);
  u32 slot = system->GetNextSlot();
  for (u32 n = 0; n < particles; ++n) {
    if (slot >= count) slot = 0;
    NiPoint3 position;
    NiPoint3 velocity;
    Sample(ms_generator, rotation, translation, &position, &velocity);
    system->positions[slot] = position;
    CMAVOParticle* particle = system->GetParticle(slot);
    particle->velocity = velocity;
    particle->life = life;
    particle->inverseLife = life != 0.0f ? 1.0f / life : 0.0f;
    particle->alive = 1;
    // Shown from the system's next update on.
    system->colours[slot].a = 0.0f;
    system->sizes[slot] = 0.0f;
    ++slot;
    if (slot >= count) slot = 0;
  }
  system->SetNextSlot(slot);
}
