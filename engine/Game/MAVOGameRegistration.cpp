/*
 * Ties the game and particle classes to the script system in two calls, each of which does its
 * work once. A call fills the keyword tables first and then registers the classes, whose
 * InitScript functions hand those tables on. The game call also installs two hooks, one through
 * which world objects get their NIF scenes and one that copies effect lists.
 */
#include "engine/Game/MAVOGameRegistration.h"

#include "engine/Game/MAVOGameLOD.h"
#include "engine/Game/MAVOGameParticleEmitter.h"
#include "engine/Game/MAVOGameParticleSys.h"
#include "engine/Game/MAVOGameTriangleEmitter.h"
#include "engine/Game/MAVOGameTriangleSys.h"
#include "engine/Game/MAVOParticleEmitterRay.h"
#include "engine/Game/MAVOParticleSysRay.h"
#include "engine/Game/MAVOTimerCondition.h"
#include "engine/Game/mavocontextgame.h"
#include "engine/Game/mavogamecamera.h"
#include "engine/Game/mavogameworld.h"
#include "engine/Game/mavokelgame.h"
#include "engine/Plugin/AMAVOPlugin.h"
#include "engine/ResManager/MAVOResourceInstanceNIF.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

// World objects clone their NIF scenes from the resource manager's NIF
// resources, found or loaded at once by file name.
NiRefPtr<NiAVObject> CloneFromResources(const char* fileName, const char* objectName) {
  // Answers null when there is no manager, no file name or no resource, so the caller has to
  // expect an empty result.
  CMAVOResourceManager* manager = CMAVOResourceManager::Get();
  if (manager == nullptr || fileName == nullptr) return nullptr;
  // The cast relies on the class id passed in the lookup.
  auto* resource = static_cast<CMAVOResourceInstanceNIF*>(
      manager->FindOrLoadResource(CMAVOResourceInstanceNIF::ms_classId, fileName));
  if (resource == nullptr) return nullptr;
  // With an object name only that object is cloned, without one the whole scene.
  return objectName != nullptr ? resource->CloneObject(objectName) : resource->CloneScene();
}

}  // namespace

void MAVORegisterGameClasses() {
  static bool registered = false;
  if (registered) return;
  // Set before the work, so a call made from inside the registration returns at once.
  registered = true;
  MAVOGetKelGameHooks().nifClone = CloneFromResources;
  MAVOGetResourceInstanceNIFHooks().copyEffectLists = MAVOCopyEffectLists;
  CMAVOKelGame::RegisterWords();
  CMAVOGameLOD::RegisterWords();
  CMAVOContextGame::RegisterWords();
  CMAVOGameCamera::RegisterWords();
  CMAVOTimerCondition::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  // The base comes first: InitScript of CMAVOGameLOD passes on CMAVOKelGame::ms_classId, which
  // starts as 0. Keep a derived class below its base when adding one.
  MAVORegisterClass<CMAVOKelGame>(registry, "CMAVOKelGame");
  MAVORegisterClass<CMAVOGameWorld>(registry, "CMAVOGameWorld");
  MAVORegisterClass<CMAVOGameLOD>(registry, "CMAVOGameLOD");
  MAVORegisterClass<CMAVOContextGame>(registry, "CMAVOContextGame");
  MAVORegisterClass<CMAVOGameCamera>(registry, "CMAVOGameCamera");
  MAVORegisterClass<CMAVOTimerCondition>(registry, "CMAVOTimerCondition");
  MAVORegisterClass<CAMAVOPlugin>(registry, "CAMAVOPlugin");
}

void MAVORegisterParticleClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  // The point emitter and point system are not listed here because their InitScript passes no
  // table of their own.
  CAMAVOGameParticleSys::RegisterWords();
  CAMAVOGameParticleEmitter::RegisterWords();
  CMAVOParticleSysRay::RegisterWords();
  CMAVOGameTriangleEmitter::RegisterWords();
  CMAVOGameTriangleSys::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  // Both bases stand before the classes derived from them, for their class ids are read in the
  // derived InitScript functions.
  MAVORegisterClass<CAMAVOGameParticleSys>(registry, "CAMAVOGameParticleSys");
  MAVORegisterClass<CAMAVOGameParticleEmitter>(registry, "CAMAVOGameParticleEmitter");
  MAVORegisterClass<CMAVOGameParticleEmitter>(registry, "CMAVOGameParticleEmitter");
  MAVORegisterClass<CMAVOGameParticleSys>(registry, "CMAVOGameParticleSys");
  MAVORegisterClass<CMAVOParticleEmitterRay>(registry, "CMAVOParticleEmitterRay");
  MAVORegisterClass<CMAVOParticleSysRay>(registry, "CMAVOParticleSysRay");
  MAVORegisterClass<CMAVOGameTriangleEmitter>(registry, "CMAVOGameTriangleEmitter");
  MAVORegisterClass<CMAVOGameTriangleSys>(registry, "CMAVOGameTriangleSys");
}
