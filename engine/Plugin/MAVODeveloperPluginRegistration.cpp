/*
 * Makes three developer plugin classes available to the registry: all three register their words
 * first, then each class is registered under its name string. A static flag, set before that work
 * starts, makes later calls return at once.
 */
#include "engine/Plugin/MAVODeveloperPluginRegistration.h"

#include "engine/Plugin/MAVOPluginLookAt.h"
#include "engine/Plugin/mavopluginfreeflight.h"
#include "engine/Plugin/mavopluginperformance.h"
#include "engine/System/mavokelregistrationmanager.h"

void MAVORegisterDeveloperPluginClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CMAVOPluginFreeFlight::RegisterWords();
  CMAVOPluginLookAt::RegisterWords();
  CMAVOPluginPerformance::RegisterWords();
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  MAVORegisterClass<CMAVOPluginFreeFlight>(registry, "CMAVOPluginFreeFlight");
  MAVORegisterClass<CMAVOPluginLookAt>(registry, "CMAVOPluginLookAt");
  MAVORegisterClass<CMAVOPluginPerformance>(registry, "CMAVOPluginPerformance");
}
