#include "engine/ResManager/MAVOResourceRegistration.h"

#include "engine/ResManager/MAVOResourceInstanceFont.h"
#include "engine/ResManager/MAVOResourceInstanceNIF.h"
#include "engine/ResManager/MAVOResourceInstanceTexture.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/System/mavokelregistrationmanager.h"

void MAVORegisterResourceClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOResourceArena::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  CAMAVOResourceInstance::ms_classId =
      registry->Register("CAMAVOResourceInstance", nullptr, CAMAVOResourceInstance::InitScript, 0);
  CMAVOResourceArena::ms_classId =
      registry->Register("CMAVOResourceArena", CMAVOResourceArena::Create, CMAVOResourceArena::InitScript, 0);
  CMAVOResourceManager::ms_classId =
      registry->Register("CMAVOResourceManager", CMAVOResourceManager::Create, CMAVOResourceManager::InitScript, 0);
  CMAVOResourceInstanceFont::ms_classId = registry->Register(
      "CMAVOResourceInstanceFont", CMAVOResourceInstanceFont::Create, CMAVOResourceInstanceFont::InitScript, 0);
  CMAVOResourceInstanceNIF::ms_classId = registry->Register(
      "CMAVOResourceInstanceNIF", CMAVOResourceInstanceNIF::Create, CMAVOResourceInstanceNIF::InitScript, 0);
  CMAVOResourceInstanceTexture::ms_classId =
      registry->Register("CMAVOResourceInstanceTexture", CMAVOResourceInstanceTexture::Create,
                         CMAVOResourceInstanceTexture::InitScript, 0);
  CMAVOResourceInstanceTextureDictionary::ms_classId =
      registry->Register("CMAVOResourceInstanceTextureDictionary", CMAVOResourceInstanceTextureDictionary::Create,
                         CMAVOResourceInstanceTextureDictionary::InitScript, 0);
}
