/*
 * Feeds particles into a system looked up by name and turns the emitter's node from a script. The
 * first emission searches for the system and keeps the match as an owned reference, which later
 * emissions follow without searching again. While that target lives, a change of systemName
 * therefore has no effect.
 */
#include "game/CarEffects/CZMParticleEmitter.h"

#include <iterator>

#include "engine/Game/MAVOGameParticleSys.h"
#include "engine/Game/MAVOParticleEmitterRay.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

constexpr MAVOScriptKeyword kEmitterKeywords[] = {
    {"angle", CZMParticleEmitter::ReadAngle},
};
MAVOKelScriptMethod s_emitterMethods[std::size(kEmitterKeywords) + 1] = {};

// The object when it is a particle system, else null.
CAMAVOGameParticleSys* AsSystem(CMAVOKel* object) {
  return object != nullptr && object->IsA(CAMAVOGameParticleSys::ms_classId)
             ? static_cast<CAMAVOGameParticleSys*>(object)
             : nullptr;
}

}  // namespace

MAVO_DEFINE_CREATE(CZMParticleEmitter)

void CZMParticleEmitter::InitScript(CMAVOKelRegistration* registration) {
  // The registry parent is not the C++ base, so passing an is-a test on the ray emitter does not
  // make a cast to that class valid.
  MAVOKelScriptInitClass(registration, CMAVOParticleEmitterRay::ms_classId, s_emitterMethods);
}

void CZMParticleEmitter::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_emitterMethods, kEmitterKeywords);
}

CZMParticleEmitter::CZMParticleEmitter(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGameParticleEmitter(parent, registration) {}

CZMParticleEmitter::~CZMParticleEmitter() = default;

void CZMParticleEmitter::SetAngle(f32 degrees, const NiPoint3& axis) {
  if (m_spNode == nullptr) return;
  // Turning about no axis is no rotation at all (it would scale the node).
  if (axis.x == 0.0f && axis.y == 0.0f && axis.z == 0.0f) return;
  NiMatrix3 rotation;
  rotation.MakeRotation(degrees * 3.14f / 180.0f, axis.x, axis.y, axis.z);
  // Replaces the node's rotation, so repeated calls do not add up: 90 degrees gives 1.57 radians
  // each time.
  m_spNode->SetRotate(rotation);
}

void CZMParticleEmitter::EmitIntoSystem() {
  CMAVOKelReference* link = FirstOwnedReference();
  // A system that has gone: forget it and look again.
  if (link != nullptr && link->GetTarget() == nullptr) {
    // The link dies with the owned references, so it is nulled to lead into the search below.
    DeleteOwnedReferences();
    link = nullptr;
  }
  if (link == nullptr) {
    CAMAVOGameParticleSys* found = nullptr;
    CMAVOKelChildList* parent = GetParent();
    if (parent != nullptr && parent->IsObject())
      found = AsSystem(static_cast<CMAVOKel*>(parent)->FindByName(systemName));
    if (found == nullptr) {
      // Also reached when the parent's object of that name is not a particle system, since
      // AsSystem then gives null.
      found = AsSystem(CMAVOKelRegistrationManager::Get()->FindByName(systemName, CMAVOGameParticleSys::ms_classId, 1));
    }
    // Nothing is stored on a miss, so the next call searches again.
    if (found == nullptr) return;
    link = CreateReference(found);
    if (link == nullptr) return;
  }
  if (CAMAVOGameParticleSys* system = AsSystem(link->GetTarget())) CMAVOGameParticleEmitter::Emit(system);
}

int CZMParticleEmitter::ReadAngle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  f32 v[4] = {};
  // A short line leaves the rotation unchanged.
  if (!MAVOReadScriptNumbers(reader, v, 4)) return 1;
  static_cast<CZMParticleEmitter*>(reader->GetCurrentObject())->SetAngle(v[0], NiPoint3(v[1], v[2], v[3]));
  return 1;
}
