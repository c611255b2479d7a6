/*
 * Makes the resource classes known to the registration manager, once per run however often it is
 * called. The arena's keywords go in first, then the abstract instance base, and the concrete
 * kinds come last.
 */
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
  // Comes before the arena class is registered, since that class's InitScript hands over the
  // keyword table prepared here.
  CMAVOResourceArena::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  MAVORegisterBaseClass<CAMAVOResourceInstance>(registry, "CAMAVOResourceInstance");
  MAVORegisterClass<CMAVOResourceArena>(registry, "CMAVOResourceArena");
  MAVORegisterClass<CMAVOResourceManager>(registry, "CMAVOResourceManager");
  MAVORegisterClass<CMAVOResourceInstanceFont>(registry, "CMAVOResourceInstanceFont");
  MAVORegisterClass<CMAVOResourceInstanceNIF>(registry, "CMAVOResourceInstanceNIF");
  MAVORegisterClass<CMAVOResourceInstanceTexture>(registry, "CMAVOResourceInstanceTexture");
  MAVORegisterClass<CMAVOResourceInstanceTextureDictionary>(registry, "CMAVOResourceInstanceTextureDictionary");
}
