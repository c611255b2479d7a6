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
  CMAVOResourceManager* manager = CMAVOResourceManager::Get();
  if (manager == nullptr || fileName == nullptr) return nullptr;
  auto* resource = static_cast<CMAVOResourceInstanceNIF*>(
      manager->FindOrLoadResource(CMAVOResourceInstanceNIF::ms_classId, fileName));
  if (resource == nullptr) return nullptr;
  return objectName != nullptr ? resource->CloneObject(objectName) : resource->CloneScene();
}

}  // namespace

void MAVORegisterGameClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  MAVOGetKelGameHooks().nifClone = CloneFromResources;
  MAVOGetResourceInstanceNIFHooks().copyEffectLists = MAVOCopyEffectLists;
  CMAVOKelGame::RegisterWords();
  CMAVOGameLOD::RegisterWords();
  CMAVOContextGame::RegisterWords();
  CMAVOGameCamera::RegisterWords();
  CMAVOTimerCondition::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  CMAVOKelGame::ms_classId = registry->Register("CMAVOKelGame", CMAVOKelGame::Create, CMAVOKelGame::InitScript, 0);
  CMAVOGameWorld::ms_classId =
      registry->Register("CMAVOGameWorld", CMAVOGameWorld::Create, CMAVOGameWorld::InitScript, 0);
  CMAVOGameLOD::ms_classId = registry->Register("CMAVOGameLOD", CMAVOGameLOD::Create, CMAVOGameLOD::InitScript, 0);
  CMAVOContextGame::ms_classId =
      registry->Register("CMAVOContextGame", CMAVOContextGame::Create, CMAVOContextGame::InitScript, 0);
  CMAVOGameCamera::ms_classId =
      registry->Register("CMAVOGameCamera", CMAVOGameCamera::Create, CMAVOGameCamera::InitScript, 0);
  CMAVOTimerCondition::ms_classId =
      registry->Register("CMAVOTimerCondition", CMAVOTimerCondition::Create, CMAVOTimerCondition::InitScript, 0);
  CAMAVOPlugin::ms_classId = registry->Register("CAMAVOPlugin", CAMAVOPlugin::Create, CAMAVOPlugin::InitScript, 0);
}

void MAVORegisterParticleClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CAMAVOGameParticleSys::RegisterWords();
  CAMAVOGameParticleEmitter::RegisterWords();
  CMAVOParticleSysRay::RegisterWords();
  CMAVOGameTriangleEmitter::RegisterWords();
  CMAVOGameTriangleSys::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  CAMAVOGameParticleSys::ms_classId =
      registry->Register("CAMAVOGameParticleSys", CAMAVOGameParticleSys::Create, CAMAVOGameParticleSys::InitScript, 0);
  CAMAVOGameParticleEmitter::ms_classId = registry->Register(
      "CAMAVOGameParticleEmitter", CAMAVOGameParticleEmitter::Create, CAMAVOGameParticleEmitter::InitScript, 0);
  CMAVOGameParticleEmitter::ms_classId = registry->Register(
      "CMAVOGameParticleEmitter", CMAVOGameParticleEmitter::Create, CMAVOGameParticleEmitter::InitScript, 0);
  CMAVOGameParticleSys::ms_classId =
      registry->Register("CMAVOGameParticleSys", CMAVOGameParticleSys::Create, CMAVOGameParticleSys::InitScript, 0);
  CMAVOParticleEmitterRay::ms_classId = registry->Register("CMAVOParticleEmitterRay", CMAVOParticleEmitterRay::Create,
                                                           CMAVOParticleEmitterRay::InitScript, 0);
  CMAVOParticleSysRay::ms_classId =
      registry->Register("CMAVOParticleSysRay", CMAVOParticleSysRay::Create, CMAVOParticleSysRay::InitScript, 0);
  CMAVOGameTriangleEmitter::ms_classId = registry->Register(
      "CMAVOGameTriangleEmitter", CMAVOGameTriangleEmitter::Create, CMAVOGameTriangleEmitter::InitScript, 0);
  CMAVOGameTriangleSys::ms_classId =
      registry->Register("CMAVOGameTriangleSys", CMAVOGameTriangleSys::Create, CMAVOGameTriangleSys::InitScript, 0);
}
