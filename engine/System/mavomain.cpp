#include "engine/System/mavomain.h"

#include "engine/Mem/MAVOSystemAllocator.h"
#include "engine/System/mavokelsystem.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"

namespace mavo {

int main(const MAVORegisterFunction* registrations, u32 count) {
  static bool registered = false;
  if (!registered) {
    registered = true;
    MAVORegisterKelClasses();
    for (u32 i = 0; i < count; ++i) {
      if (registrations[i] != nullptr) registrations[i]();
    }
  }
  MAVOMemoryInit();
  OSReport("\nConsole main..\n");
  CMAVOKelSystem* system = CMAVOKelSystem::Get();
  system->Startup();
  OSReport("Start up done...\n");
  while (!HostStopRequested()) {
    system->RunFrame();
    HostNoteFrame();
  }
  return 0;
}

}  // namespace mavo
