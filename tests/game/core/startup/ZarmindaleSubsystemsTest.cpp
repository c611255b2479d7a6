// The program's class registry after its whole registration: every class's
// id, name, flags (1: made at start-up) and whether it has a create
// function, in registration order, against the table below. The ids decide
// the order of the objects made at start-up and of the class tree, and
// scripts name the classes, so a registration moved, dropped, renamed or
// given other flags shows here. A class added on purpose adds its row (the
// failure prints the rows the registry holds, in the table's form).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/System/mavokelregistrationmanager.h"
#include "tests/support/TestSubsystems.h"

namespace {

constexpr bool kNoCreate = false;  // a base class no script makes
constexpr bool kCreate = true;

struct RegistryRow {
  u32 id;
  const char* name;
  u32 flags;
  bool create;
};

// clang-format off
const RegistryRow kProgramRegistry[] = {
    {1, "CMAVOKel", 0, kCreate},
    {2, "CMAVOKelRoot", 0, kCreate},
    {3, "CMAVOKelScript", 0, kCreate},
    {4, "CAMAVOKelContext", 0, kCreate},
    {5, "CAMAVOEventCondition", 0, kCreate},
    {6, "CAMAVOEventDispatcher", 0, kCreate},
    {7, "CMAVOGeneralDispatcher", 0, kCreate},
    {8, "CAMAVOPadDevice", 0, kNoCreate},
    {9, "CMAVOPadConsole", 0, kCreate},
    {10, "CAMAVOPadManager", 0, kNoCreate},
    {11, "CMAVOPadManagerConsole", 1, kCreate},
    {12, "CMAVOPadMapper", 0, kCreate},
    {13, "CMAVOVirtualControllerMappingGroup", 0, kCreate},
    {14, "CMAVOPadEventDispatcher", 0, kCreate},
    {15, "CMAVOGUI", 0, kCreate},
    {16, "CMAVOGUIRoot", 0, kCreate},
    {17, "CMAVOGUIPoly", 0, kCreate},
    {18, "CMAVOGUIFXPoly", 0, kCreate},
    {19, "CMAVOGUICamera", 0, kCreate},
    {20, "CMAVOGUIText", 0, kCreate},
    {21, "CMAVOGUIPolyText", 0, kCreate},
    {22, "CMAVOGUIHoverText", 0, kCreate},
    {23, "CMAVOGUIAutoText", 0, kCreate},
    {24, "CMAVOGUIAutoIcon", 0, kCreate},
    {25, "CMAVOGUIPage", 0, kCreate},
    {26, "CMAVOGUIPageSwitch", 0, kCreate},
    {27, "CMAVOStringManager", 0, kCreate},
    {28, "CMAVOIScroller", 0, kCreate},
    {29, "CMAVOISlider", 0, kCreate},
    {30, "CMAVOCompFrame", 0, kCreate},
    {31, "CMAVOCompBar", 0, kCreate},
    {32, "CMAVOCompBarEntry", 0, kCreate},
    {33, "CMAVOCompListBox", 0, kCreate},
    {34, "CMAVOCompListBoxEntry", 0, kCreate},
    {35, "CMAVOCompTextEntry", 0, kCreate},
    {36, "CMAVOGUIConsole", 0, kCreate},
    {37, "CMAVOCompDialogFrame", 0, kCreate},
    {38, "CMAVOCompDialog", 0, kCreate},
    {39, "CAMAVOStorageDeviceManager", 0, kCreate},
    {40, "CMAVOStorageDeviceManagerConsole", 0, kCreate},
    {41, "CAMAVOStorageDevice", 0, kCreate},
    {42, "CMAVOStorageDeviceConsole", 0, kCreate},
    {43, "CMAVOStorageDeviceFile", 0, kCreate},
    {44, "CMAVOStorageDeviceSaveGame", 0, kCreate},
    {45, "CAMAVOResourceInstance", 0, kNoCreate},
    {46, "CMAVOResourceArena", 0, kCreate},
    {47, "CMAVOResourceManager", 0, kCreate},
    {48, "CMAVOResourceInstanceFont", 0, kCreate},
    {49, "CMAVOResourceInstanceNIF", 0, kCreate},
    {50, "CMAVOResourceInstanceTexture", 0, kCreate},
    {51, "CMAVOResourceInstanceTextureDictionary", 0, kCreate},
    {52, "CMAVOKelGame", 0, kCreate},
    {53, "CMAVOGameWorld", 0, kCreate},
    {54, "CMAVOGameLOD", 0, kCreate},
    {55, "CMAVOContextGame", 0, kCreate},
    {56, "CMAVOGameCamera", 0, kCreate},
    {57, "CMAVOTimerCondition", 0, kCreate},
    {58, "CAMAVOPlugin", 0, kCreate},
    {59, "CZMTrackPiece", 0, kCreate},
    {60, "CZMTrackLaneLinkList", 0, kCreate},
    {61, "CZMTrackPieceInstance", 0, kCreate},
    {62, "CZMChangeLaneAttributeEventDispatcher", 0, kCreate},
    {63, "CZMTrackManager", 0, kCreate},
    {64, "CZMTrackObject", 0, kCreate},
    {65, "CZMCar", 0, kCreate},
    {66, "CZMPickUpGlobalSetup", 0, kCreate},
    {67, "CZMPluginCarAI", 0, kCreate},
    {68, "CZMPluginCarPCont", 0, kCreate},
    {69, "CZMPluginCarRecorder", 0, kCreate},
    {70, "CZMDataItem", 0, kCreate},
    {71, "CZMDataList", 0, kCreate},
    {72, "CZMChampionship", 0, kCreate},
    {73, "CZMPlayerStatus", 0, kCreate},
    {74, "CZMGameDef", 0, kCreate},
    {75, "CZMGameStatus", 0, kCreate},
    {76, "CZMInfo", 0, kCreate},
    {77, "CZMSpecialRace", 0, kCreate},
    {78, "CZMWorld", 0, kCreate},
    {79, "CZMContextGame", 0, kCreate},
    {80, "CZMRaceStatus", 0, kCreate},
    {81, "CZMBridgeCountDown", 0, kCreate},
    {82, "CMAVOConsoleResetTest", 0, kCreate},
    {83, "CZMContextStartUp", 1, kCreate},
    {84, "CMAVOLight", 0, kCreate},
    {85, "CMAVOAmbientLight", 0, kCreate},
    {86, "CMAVODirectionalLight", 0, kCreate},
    {87, "CMAVOPointLight", 0, kCreate},
    {88, "CMAVOSpotLight", 0, kCreate},
    {89, "ZMPVSSpace", 0, kCreate},
    {90, "ZMPluginPVS", 0, kCreate},
    {91, "ZMFog", 0, kCreate},
    {92, "CZMConsole", 0, kCreate},
    {93, "CZMConsoleControl", 0, kCreate},
    {94, "CZMPluginCamera", 0, kCreate},
    {95, "CZMPluginCameraManager", 0, kCreate},
    {96, "CZMPluginCarFollowCam", 0, kCreate},
    {97, "CZMGameSubCamera", 0, kCreate},
    {98, "CZMCull", 0, kCreate},
    {99, "CMAVOSoundManager", 0, kCreate},
    {100, "CMAVOPluginSFXProducer", 0, kCreate},
    {101, "CMAVOPluginSFXListener", 0, kCreate},
    {102, "CMAVOPluginMusic", 0, kCreate},
    {103, "CMAVOGUISound", 0, kCreate},
    {104, "CMAVOResourceInstanceMusic", 0, kCreate},
    {105, "CMAVOResourceInstanceSFX", 0, kCreate},
    {106, "CZMPageHandler", 0, kCreate},
    {107, "CZMGUIRoot", 0, kCreate},
    {108, "CZMContextFrontEnd", 0, kCreate},
    {109, "CZMContextLoading", 0, kCreate},
    {110, "CZMFadeEffect", 0, kCreate},
    {111, "CZMPageFront", 0, kCreate},
    {112, "CZMPageMain", 0, kCreate},
    {113, "CZMPageGameMode", 0, kCreate},
    {114, "CZMPageVoltage", 0, kCreate},
    {115, "CZMPageRoom", 0, kCreate},
    {116, "CZMPageTrack", 0, kCreate},
    {117, "CZMPageBoxset", 0, kCreate},
    {118, "CZMPageCar", 0, kCreate},
    {119, "CZMPageSpecial", 0, kCreate},
    {120, "CZMPageTimeTrialTrack", 0, kCreate},
    {121, "CZMPageMultiPlayer", 0, kCreate},
    {122, "CZMPageMultiSelect", 0, kCreate},
    {123, "CZMPageOption", 0, kCreate},
    {124, "CZMPageOption1", 0, kCreate},
    {125, "CZMPageOption2", 0, kCreate},
    {126, "CZMPageOption3", 0, kCreate},
    {127, "CZMPageMemoryCards", 0, kCreate},
    {128, "CZMPageCheats", 0, kCreate},
    {129, "CZMPageUserCheats", 0, kCreate},
    {130, "CZMPageCustomArcade", 0, kCreate},
    {131, "CZMPageCustomChamp", 0, kCreate},
    {132, "CZMPageRecords", 0, kCreate},
    {133, "CMAVOPluginAction", 0, kCreate},
    {134, "CAMAVOGameParticleSys", 0, kCreate},
    {135, "CAMAVOGameParticleEmitter", 0, kCreate},
    {136, "CMAVOGameParticleEmitter", 0, kCreate},
    {137, "CMAVOGameParticleSys", 0, kCreate},
    {138, "CMAVOParticleEmitterRay", 0, kCreate},
    {139, "CMAVOParticleSysRay", 0, kCreate},
    {140, "CMAVOGameTriangleEmitter", 0, kCreate},
    {141, "CMAVOGameTriangleSys", 0, kCreate},
    {142, "CMAVOPluginFreeFlight", 0, kCreate},
    {143, "CMAVOPluginLookAt", 0, kCreate},
    {144, "CMAVOPluginPerformance", 0, kCreate},
    {145, "CZMCameraKeySet", 0, kCreate},
    {146, "CZMPluginPreviewCam", 0, kCreate},
    {147, "CZMPluginCircleCam", 0, kCreate},
    {148, "CZMPluginCrashCam", 0, kCreate},
    {149, "CZMPluginFirstPersonCam", 0, kCreate},
    {150, "CZMPluginLookatCam", 0, kCreate},
    {151, "CZMPluginReplayCam", 0, kCreate},
    {152, "CZMPluginFreeFlightCam", 0, kCreate},
    {153, "ZMEffectsUpdate", 0, kCreate},
    {154, "ZMExpandingBillBoard", 0, kCreate},
    {155, "ZMLensFlare", 0, kCreate},
    {156, "CZMPluginScreenCarPosition", 0, kCreate},
    {157, "ZMDistanceAffectPoly", 0, kCreate},
    {158, "CZMPluginCarShadowPoly", 0, kCreate},
    {159, "CZMPluginCarSpark", 0, kCreate},
    {160, "CZMCarPluginLightEffect", 0, kCreate},
    {161, "CZMParticleEmitter", 0, kCreate},
    {162, "CZMPluginCarBrakeLights", 0, kCreate},
    {163, "ZMPluginCarShield", 0, kCreate},
    {164, "CZMPluginTrail", 0, kCreate},
    {165, "CZMSmokingWheels", 0, kCreate},
    {166, "CZMPluginProximityAlarm", 0, kCreate},
    {167, "CZMPluginCarWarning", 0, kCreate},
    {168, "CZMPluginPlayerID", 0, kCreate},
    {169, "CZMPickUp", 0, kCreate},
    {170, "CZMPagePlayerCont", 0, kCreate},
    {171, "CZMPageOption4", 0, kCreate},
    {172, "CZMPageLanguage", 0, kCreate},
    {173, "CZMPageCustomSound", 0, kCreate},
    {174, "ZarminHUD", 0, kCreate},
    {175, "CZMCamSplitter", 0, kCreate},
    {176, "CZMFlashingMessage", 0, kCreate},
    {177, "ZarminResults", 0, kCreate},
    {178, "CZMChampionshipResults", 0, kCreate},
    {179, "CZMPodiumPage", 0, kCreate},
    {180, "CZMCredits", 0, kCreate},
    {181, "CZMPluginCarSFX", 0, kCreate},
    {182, "CZMEnvSound", 0, kCreate},
    {183, "CZMSound", 0, kCreate},
    {184, "BodgeTrackEditPlugin", 0, kCreate},
    {185, "CZMCharge", 0, kCreate},
    {186, "CZMChargeTrail", 0, kCreate},
    {187, "CZMMine", 0, kCreate},
    {188, "CZMContextBodgeEditor", 0, kCreate},
    {189, "CMAVOPieceEditor", 0, kCreate},
    {190, "CZMPluginTrackEditCam", 0, kCreate},
    {191, "CZMGUIRootHUD", 0, kCreate},
    {192, "CMAVONameEntry", 0, kCreate},
    {193, "CZMPageAutoSaveLoad", 0, kCreate},
    {194, "CZMPageLoad", 0, kCreate},
    {195, "CZMPageSave", 0, kCreate},
    {196, "CMAVOEventEditor", 0, kCreate},
    {197, "CMAVOPaddleEditor", 0, kCreate},
    {198, "CMAVOAttributeEditor", 0, kCreate},
    {199, "CZMTrackEditorLightPanel", 0, kCreate},
    {200, "CMAVOPagedGuiRoot", 0, kCreate},
    {201, "ZMSave", 0, kCreate},
    {202, "ZMLoad", 0, kCreate},
    {203, "CZMCopChase", 0, kCreate},
    {204, "CZMCountdown", 0, kCreate},
    {205, "CZMMineFChallenge", 0, kCreate},
    {206, "CZMH2HChallenge", 0, kCreate},
    {207, "CZMFreeForAll", 0, kCreate},
    {208, "ZMControllerChecker", 0, kCreate},
    {209, "ZMLoadTrack", 0, kCreate},
};
// clang-format on

std::string RegistryRowText(u32 id, const char* name, u32 flags, bool create) {
  char line[160];
  std::snprintf(line, sizeof line, "{%u, \"%s\", %u, %s}", id, name, flags, create ? "kCreate" : "kNoCreate");
  return line;
}

// Compares the registry with the table; prints each difference and, when
// there is one, every row the registry holds. True when they agree.
bool RegistryMatchesTable() {
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  const u32 rows = sizeof kProgramRegistry / sizeof kProgramRegistry[0];
  bool same = registry->GetClassCount() == rows && registry->Count() == rows;
  if (!same) std::fprintf(stderr, "%u classes registered, %u in the table\n", registry->GetClassCount(), rows);
  u32 index = 0;
  for (CMAVOKelRegistration* r = registry->First(); r != nullptr; r = registry->Next(r), ++index) {
    const std::string actual =
        RegistryRowText(r->GetClassId(), r->GetName(), r->GetFlags(), r->GetCreateFunction() != nullptr);
    const std::string expected = index < rows
                                     ? RegistryRowText(kProgramRegistry[index].id, kProgramRegistry[index].name,
                                                       kProgramRegistry[index].flags, kProgramRegistry[index].create)
                                     : std::string("(none)");
    if (actual != expected) {
      std::fprintf(stderr, "registration %u is %s where the table has %s\n", index + 1, actual.c_str(),
                   expected.c_str());
      same = false;
    }
  }
  if (!same) {
    std::fprintf(stderr, "the registry holds:\n");
    for (CMAVOKelRegistration* r = registry->First(); r != nullptr; r = registry->Next(r)) {
      std::fprintf(
          stderr, "    %s,\n",
          RegistryRowText(r->GetClassId(), r->GetName(), r->GetFlags(), r->GetCreateFunction() != nullptr).c_str());
    }
  }
  return same;
}

// The registry is one per process and a test program registers once, so
// the whole registration runs in a process of its own.
TEST(ZarmindaleSubsystemsDeathTest, RegistryHoldsEveryClassInTheProgramsOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        zmtest::RegisterProgramClasses();
        std::exit(RegistryMatchesTable() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
