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
  CMAVOPluginFreeFlight::ms_classId =
      registry->Register("CMAVOPluginFreeFlight", CMAVOPluginFreeFlight::Create, CMAVOPluginFreeFlight::InitScript, 0);
  CMAVOPluginLookAt::ms_classId =
      registry->Register("CMAVOPluginLookAt", CMAVOPluginLookAt::Create, CMAVOPluginLookAt::InitScript, 0);
  CMAVOPluginPerformance::ms_classId = registry->Register("CMAVOPluginPerformance", CMAVOPluginPerformance::Create,
                                                          CMAVOPluginPerformance::InitScript, 0);
}
