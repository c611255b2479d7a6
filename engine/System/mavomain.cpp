/*
 * Takes the program from class registration through start-up and an optional script to the frame
 * loop. CompileScriptFile counts script errors by pointing the shared token-cache hooks at a local
 * counter while the reader runs, then puts the earlier hooks back.
 */
#include "engine/System/mavomain.h"

#include "engine/Mem/MAVOSystemAllocator.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "platform/os/OSHost.h"
#include "platform/os/os.h"

namespace {

// Shows each script error on the debug console and counts it.
void CountScriptError(const char* text, void* context) {
  OSReport("%s", text);
  ++*static_cast<u32*>(context);
}

}  // namespace

namespace mavo {

bool CompileScriptFile(const char* fileName, CMAVOKel* parent) {
  u32 errors = 0;
  // Counted for this read only: the hooks set before come back after it.
  MAVOTokenCacheHooks& hooks = MAVOGetTokenCacheHooks();
  const MAVOTokenCacheHooks before = hooks;
  hooks.scriptError = CountScriptError;
  hooks.scriptErrorContext = &errors;
  bool opened = false;
  {
    // The block ends the reader's life before the earlier hooks return, so an error reported
    // during its destruction would count too; IsOpen has to be asked inside.
    CMAVOCacheKelScriptCreator script(fileName, parent, CMAVOTokenCache::kSourceFile, 1000, 1);
    opened = script.IsOpen();
  }
  hooks.scriptError = before.scriptError;
  hooks.scriptErrorContext = before.scriptErrorContext;
  if (!opened) {
    OSReport("zarmindale: script '%s' cannot be opened\n", fileName);
    return false;
  }
  if (errors != 0) {
    OSReport("zarmindale: script '%s' has %u error(s)\n", fileName, errors);
    return false;
  }
  return true;
}

int main(const MAVORegisterFunction* registrations, u32 count, const char* scriptFile) {
  // Class ids come from registration order, so a second call must not register again; null table
  // entries are skipped.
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
  // Has to follow Startup, since system->root is null until then.
  if (scriptFile != nullptr && !CompileScriptFile(scriptFile, system->root)) return 1;
  while (!HostStopRequested()) {
    system->RunFrame();
    HostNoteFrame();
  }
  return 0;
}

}  // namespace mavo
