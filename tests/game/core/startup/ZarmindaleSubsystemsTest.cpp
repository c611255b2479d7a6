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

// Walks the live class registry next to a fixed table of 209 rows and reports where they differ.
// Each registration is reduced to a RegistryRow and then to a line of text, and the two sides are
// compared as text, so a mismatch prints in the same form as the table source. The classes must be
// registered before the walk starts, because the comparison only reads the registry. Both steps
// run in a child process, which passes the result back as its exit status and the details on
// stderr.
constexpr bool kRegistryNoCreate = false;  // a base class no script makes
// RegistryRowText prints the names of these two constants as string literals. Renaming either one
// means changing those literals too, or the printed rows no longer compile when pasted into the
// table.
constexpr bool kRegistryCreate = true;

// One shape serves both sides: the expected rows are written by hand in kProgramRegistry and the
// actual ones are built by RegistryRowOf. The table uses positional initialisers, so reordering
// the fields means reordering every row, the initialiser in RegistryRowOf and the arguments in
// RegistryRowText.
struct RegistryRow {
  // The table's ids run from 1 to 209 without a gap, so a row's id is its array index plus one. A
  // row inserted in the middle therefore means renumbering the rows after it.
  u32 id;
  // Borrowed, not copied: a string literal in the table, or the pointer GetName() returned for a
  // live registration. It must not be null, as it is printed with %s.
  const char* name;
  // Compared as a whole number, so any additional bit counts as a difference. Only rows 11 and 83
  // expect 1; the others expect 0.
  u32 flags;
  // Records only whether a create function is present, so replacing one function with another goes
  // unnoticed here. Rows 8, 10 and 45 are the ones that expect none.
  bool create;
};

// clang-format off
const RegistryRow kProgramRegistry[] = {
    {1, "CMAVOKel", 0, kRegistryCreate},
    {2, "CMAVOKelRoot", 0, kRegistryCreate},
    {3, "CMAVOKelScript", 0, kRegistryCreate},
    {4, "CAMAVOKelContext", 0, kRegistryCreate},
    {5, "CAMAVOEventCondition", 0, kRegistryCreate},
    {6, "CAMAVOEventDispatcher", 0, kRegistryCreate},
    {7, "CMAVOGeneralDispatcher", 0, kRegistryCreate},
    {8, "CAMAVOPadDevice", 0, kRegistryNoCreate},
    {9, "CMAVOPadConsole", 0, kRegistryCreate},
    {10, "CAMAVOPadManager", 0, kRegistryNoCreate},
    {11, "CMAVOPadManagerConsole", 1, kRegistryCreate},
    {12, "CMAVOPadMapper", 0, kRegistryCreate},
    {13, "CMAVOVirtualControllerMappingGroup", 0, kRegistryCreate},
    {14, "CMAVOPadEventDispatcher", 0, kRegistryCreate},
    {15, "CMAVOGUI", 0, kRegistryCreate},
    {16, "CMAVOGUIRoot", 0, kRegistryCreate},
    {17, "CMAVOGUIPoly", 0, kRegistryCreate},
    {18, "CMAVOGUIFXPoly", 0, kRegistryCreate},
    {19, "CMAVOGUICamera", 0, kRegistryCreate},
    {20, "CMAVOGUIText", 0, kRegistryCreate},
    {21, "CMAVOGUIPolyText", 0, kRegistryCreate},
    {22, "CMAVOGUIHoverText", 0, kRegistryCreate},
    {23, "CMAVOGUIAutoText", 0, kRegistryCreate},
    {24, "CMAVOGUIAutoIcon", 0, kRegistryCreate},
    {25, "CMAVOGUIPage", 0, kRegistryCreate},
    {26, "CMAVOGUIPageSwitch", 0, kRegistryCreate},
    {27, "CMAVOStringManager", 0, kRegistryCreate},
    {28, "CMAVOIScroller", 0, kRegistryCreate},
    {29, "CMAVOISlider", 0, kRegistryCreate},
    {30, "CMAVOCompFrame", 0, kRegistryCreate},
    {31, "CMAVOCompBar", 0, kRegistryCreate},
    {32, "CMAVOCompBarEntry", 0, kRegistryCreate},
    {33, "CMAVOCompListBox", 0, kRegistryCreate},
    {34, "CMAVOCompListBoxEntry", 0, kRegistryCreate},
    {35, "CMAVOCompTextEntry", 0, kRegistryCreate},
    {36, "CMAVOGUIConsole", 0, kRegistryCreate},
    {37, "CMAVOCompDialogFrame", 0, kRegistryCreate},
    {38, "CMAVOCompDialog", 0, kRegistryCreate},
    {39, "CAMAVOStorageDeviceManager", 0, kRegistryCreate},
    {40, "CMAVOStorageDeviceManagerConsole", 0, kRegistryCreate},
    {41, "CAMAVOStorageDevice", 0, kRegistryCreate},
    {42, "CMAVOStorageDeviceConsole", 0, kRegistryCreate},
    {43, "CMAVOStorageDeviceFile", 0, kRegistryCreate},
    {44, "CMAVOStorageDeviceSaveGame", 0, kRegistryCreate},
    {45, "CAMAVOResourceInstance", 0, kRegistryNoCreate},
    {46, "CMAVOResourceArena", 0, kRegistryCreate},
    {47, "CMAVOResourceManager", 0, kRegistryCreate},
    {48, "CMAVOResourceInstanceFont", 0, kRegistryCreate},
    {49, "CMAVOResourceInstanceNIF", 0, kRegistryCreate},
    {50, "CMAVOResourceInstanceTexture", 0, kRegistryCreate},
    {51, "CMAVOResourceInstanceTextureDictionary", 0, kRegistryCreate},
    {52, "CMAVOKelGame", 0, kRegistryCreate},
    {53, "CMAVOGameWorld", 0, kRegistryCreate},
    {54, "CMAVOGameLOD", 0, kRegistryCreate},
    {55, "CMAVOContextGame", 0, kRegistryCreate},
    {56, "CMAVOGameCamera", 0, kRegistryCreate},
    {57, "CMAVOTimerCondition", 0, kRegistryCreate},
    {58, "CAMAVOPlugin", 0, kRegistryCreate},
    {59, "CZMTrackPiece", 0, kRegistryCreate},
    {60, "CZMTrackLaneLinkList", 0, kRegistryCreate},
    {61, "CZMTrackPieceInstance", 0, kRegistryCreate},
    {62, "CZMChangeLaneAttributeEventDispatcher", 0, kRegistryCreate},
    {63, "CZMTrackManager", 0, kRegistryCreate},
    {64, "CZMTrackObject", 0, kRegistryCreate},
    {65, "CZMCar", 0, kRegistryCreate},
    {66, "CZMPickUpGlobalSetup", 0, kRegistryCreate},
    {67, "CZMPluginCarAI", 0, kRegistryCreate},
    {68, "CZMPluginCarPCont", 0, kRegistryCreate},
    {69, "CZMPluginCarRecorder", 0, kRegistryCreate},
    {70, "CZMDataItem", 0, kRegistryCreate},
    {71, "CZMDataList", 0, kRegistryCreate},
    {72, "CZMChampionship", 0, kRegistryCreate},
    {73, "CZMPlayerStatus", 0, kRegistryCreate},
    {74, "CZMGameDef", 0, kRegistryCreate},
    {75, "CZMGameStatus", 0, kRegistryCreate},
    {76, "CZMInfo", 0, kRegistryCreate},
    {77, "CZMSpecialRace", 0, kRegistryCreate},
    {78, "CZMWorld", 0, kRegistryCreate},
    {79, "CZMContextGame", 0, kRegistryCreate},
    {80, "CZMRaceStatus", 0, kRegistryCreate},
    {81, "CZMBridgeCountDown", 0, kRegistryCreate},
    {82, "CMAVOConsoleResetTest", 0, kRegistryCreate},
    {83, "CZMContextStartUp", 1, kRegistryCreate},
    {84, "CMAVOLight", 0, kRegistryCreate},
    {85, "CMAVOAmbientLight", 0, kRegistryCreate},
    {86, "CMAVODirectionalLight", 0, kRegistryCreate},
    {87, "CMAVOPointLight", 0, kRegistryCreate},
    {88, "CMAVOSpotLight", 0, kRegistryCreate},
    {89, "ZMPVSSpace", 0, kRegistryCreate},
    {90, "ZMPluginPVS", 0, kRegistryCreate},
    {91, "ZMFog", 0, kRegistryCreate},
    {92, "CZMConsole", 0, kRegistryCreate},
    {93, "CZMConsoleControl", 0, kRegistryCreate},
    {94, "CZMPluginCamera", 0, kRegistryCreate},
    {95, "CZMPluginCameraManager", 0, kRegistryCreate},
    {96, "CZMPluginCarFollowCam", 0, kRegistryCreate},
    {97, "CZMGameSubCamera", 0, kRegistryCreate},
    {98, "CZMCull", 0, kRegistryCreate},
    {99, "CMAVOSoundManager", 0, kRegistryCreate},
    {100, "CMAVOPluginSFXProducer", 0, kRegistryCreate},
    {101, "CMAVOPluginSFXListener", 0, kRegistryCreate},
    {102, "CMAVOPluginMusic", 0, kRegistryCreate},
    {103, "CMAVOGUISound", 0, kRegistryCreate},
    {104, "CMAVOResourceInstanceMusic", 0, kRegistryCreate},
    {105, "CMAVOResourceInstanceSFX", 0, kRegistryCreate},
    {106, "CZMPageHandler", 0, kRegistryCreate},
    {107, "CZMGUIRoot", 0, kRegistryCreate},
    {108, "CZMContextFrontEnd", 0, kRegistryCreate},
    {109, "CZMContextLoading", 0, kRegistryCreate},
    {110, "CZMFadeEffect", 0, kRegistryCreate},
    {111, "CZMPageFront", 0, kRegistryCreate},
    {112, "CZMPageMain", 0, kRegistryCreate},
    {113, "CZMPageGameMode", 0, kRegistryCreate},
    {114, "CZMPageVoltage", 0, kRegistryCreate},
    {115, "CZMPageRoom", 0, kRegistryCreate},
    {116, "CZMPageTrack", 0, kRegistryCreate},
    {117, "CZMPageBoxset", 0, kRegistryCreate},
    {118, "CZMPageCar", 0, kRegistryCreate},
    {119, "CZMPageSpecial", 0, kRegistryCreate},
    {120, "CZMPageTimeTrialTrack", 0, kRegistryCreate},
    {121, "CZMPageMultiPlayer", 0, kRegistryCreate},
    {122, "CZMPageMultiSelect", 0, kRegistryCreate},
    {123, "CZMPageOption", 0, kRegistryCreate},
    {124, "CZMPageOption1", 0, kRegistryCreate},
    {125, "CZMPageOption2", 0, kRegistryCreate},
    {126, "CZMPageOption3", 0, kRegistryCreate},
    {127, "CZMPageMemoryCards", 0, kRegistryCreate},
    {128, "CZMPageCheats", 0, kRegistryCreate},
    {129, "CZMPageUserCheats", 0, kRegistryCreate},
    {130, "CZMPageCustomArcade", 0, kRegistryCreate},
    {131, "CZMPageCustomChamp", 0, kRegistryCreate},
    {132, "CZMPageRecords", 0, kRegistryCreate},
    {133, "CMAVOPluginAction", 0, kRegistryCreate},
    {134, "CAMAVOGameParticleSys", 0, kRegistryCreate},
    {135, "CAMAVOGameParticleEmitter", 0, kRegistryCreate},
    {136, "CMAVOGameParticleEmitter", 0, kRegistryCreate},
    {137, "CMAVOGameParticleSys", 0, kRegistryCreate},
    {138, "CMAVOParticleEmitterRay", 0, kRegistryCreate},
    {139, "CMAVOParticleSysRay", 0, kRegistryCreate},
    {140, "CMAVOGameTriangleEmitter", 0, kRegistryCreate},
    {141, "CMAVOGameTriangleSys", 0, kRegistryCreate},
    {142, "CMAVOPluginFreeFlight", 0, kRegistryCreate},
    {143, "CMAVOPluginLookAt", 0, kRegistryCreate},
    {144, "CMAVOPluginPerformance", 0, kRegistryCreate},
    {145, "CZMCameraKeySet", 0, kRegistryCreate},
    {146, "CZMPluginPreviewCam", 0, kRegistryCreate},
    {147, "CZMPluginCircleCam", 0, kRegistryCreate},
    {148, "CZMPluginCrashCam", 0, kRegistryCreate},
    {149, "CZMPluginFirstPersonCam", 0, kRegistryCreate},
    {150, "CZMPluginLookatCam", 0, kRegistryCreate},
    {151, "CZMPluginReplayCam", 0, kRegistryCreate},
    {152, "CZMPluginFreeFlightCam", 0, kRegistryCreate},
    {153, "ZMEffectsUpdate", 0, kRegistryCreate},
    {154, "ZMExpandingBillBoard", 0, kRegistryCreate},
    {155, "ZMLensFlare", 0, kRegistryCreate},
    {156, "CZMPluginScreenCarPosition", 0, kRegistryCreate},
    {157, "ZMDistanceAffectPoly", 0, kRegistryCreate},
    {158, "CZMPluginCarShadowPoly", 0, kRegistryCreate},
    {159, "CZMPluginCarSpark", 0, kRegistryCreate},
    {160, "CZMCarPluginLightEffect", 0, kRegistryCreate},
    {161, "CZMParticleEmitter", 0, kRegistryCreate},
    {162, "CZMPluginCarBrakeLights", 0, kRegistryCreate},
    {163, "ZMPluginCarShield", 0, kRegistryCreate},
    {164, "CZMPluginTrail", 0, kRegistryCreate},
    {165, "CZMSmokingWheels", 0, kRegistryCreate},
    {166, "CZMPluginProximityAlarm", 0, kRegistryCreate},
    {167, "CZMPluginCarWarning", 0, kRegistryCreate},
    {168, "CZMPluginPlayerID", 0, kRegistryCreate},
    {169, "CZMPickUp", 0, kRegistryCreate},
    {170, "CZMPagePlayerCont", 0, kRegistryCreate},
    {171, "CZMPageOption4", 0, kRegistryCreate},
    {172, "CZMPageLanguage", 0, kRegistryCreate},
    {173, "CZMPageCustomSound", 0, kRegistryCreate},
    {174, "ZarminHUD", 0, kRegistryCreate},
    {175, "CZMCamSplitter", 0, kRegistryCreate},
    {176, "CZMFlashingMessage", 0, kRegistryCreate},
    {177, "ZarminResults", 0, kRegistryCreate},
    {178, "CZMChampionshipResults", 0, kRegistryCreate},
    {179, "CZMPodiumPage", 0, kRegistryCreate},
    {180, "CZMCredits", 0, kRegistryCreate},
    {181, "CZMPluginCarSFX", 0, kRegistryCreate},
    {182, "CZMEnvSound", 0, kRegistryCreate},
    {183, "CZMSound", 0, kRegistryCreate},
    {184, "BodgeTrackEditPlugin", 0, kRegistryCreate},
    {185, "CZMCharge", 0, kRegistryCreate},
    {186, "CZMChargeTrail", 0, kRegistryCreate},
    {187, "CZMMine", 0, kRegistryCreate},
    {188, "CZMContextBodgeEditor", 0, kRegistryCreate},
    {189, "CMAVOPieceEditor", 0, kRegistryCreate},
    {190, "CZMPluginTrackEditCam", 0, kRegistryCreate},
    {191, "CZMGUIRootHUD", 0, kRegistryCreate},
    {192, "CMAVONameEntry", 0, kRegistryCreate},
    {193, "CZMPageAutoSaveLoad", 0, kRegistryCreate},
    {194, "CZMPageLoad", 0, kRegistryCreate},
    {195, "CZMPageSave", 0, kRegistryCreate},
    {196, "CMAVOEventEditor", 0, kRegistryCreate},
    {197, "CMAVOPaddleEditor", 0, kRegistryCreate},
    {198, "CMAVOAttributeEditor", 0, kRegistryCreate},
    {199, "CZMTrackEditorLightPanel", 0, kRegistryCreate},
    {200, "CMAVOPagedGuiRoot", 0, kRegistryCreate},
    {201, "ZMSave", 0, kRegistryCreate},
    {202, "ZMLoad", 0, kRegistryCreate},
    {203, "CZMCopChase", 0, kRegistryCreate},
    {204, "CZMCountdown", 0, kRegistryCreate},
    {205, "CZMMineFChallenge", 0, kRegistryCreate},
    {206, "CZMH2HChallenge", 0, kRegistryCreate},
    {207, "CZMFreeForAll", 0, kRegistryCreate},
    {208, "ZMControllerChecker", 0, kRegistryCreate},
    {209, "ZMLoadTrack", 0, kRegistryCreate},
};
// clang-format on

RegistryRow RegistryRowOf(const CMAVOKelRegistration* r) {
  // The values follow the field order of RegistryRow. The function pointer is reduced to a bool
  // because its address could not be written into a table. The registration is dereferenced
  // unchecked, so callers pass only non-null entries from their walk.
  return {r->GetClassId(), r->GetName(), r->GetFlags(), r->GetCreateFunction() != nullptr};
}

// A row as the table writes it.
std::string RegistryRowText(const RegistryRow& row) {
  // Room for 159 characters and the terminator. The longest row in the table, number 51, takes 66.
  // Even with two ten-digit numbers and the longer constant name, a class name of up to 112
  // characters fits.
  char line[160];
  // Both sides of the comparison pass through this one format, so a change here cannot cause a
  // mismatch by itself, but it must stay valid as a table row. A longer line would be cut at the
  // buffer's end, and the flags and create fields at its tail would then drop out of the
  // comparison.
  std::snprintf(line, sizeof line, "{%u, \"%s\", %u, %s}", row.id, row.name, row.flags,
                row.create ? "kRegistryCreate" : "kRegistryNoCreate");
  // The conversion to std::string copies the text, so nothing refers to the local buffer after the
  // return.
  return line;
}

// Compares the registry with the table; prints each difference and, when
// there is one, every row the registry holds. True when they agree.
bool RegistryMatchesTable() {
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  // Taken from the array itself, now 209, so adding a row needs no separate count to be updated.
  const u32 rows = sizeof kProgramRegistry / sizeof kProgramRegistry[0];
  // The walk below visits only what the registry holds, so it cannot notice table rows missing at
  // the end. If just the first 200 classes were registered, every visited row would match, and
  // only this check would fail. The registry's two counts are tested separately and both must
  // equal the table's size.
  bool same = registry->GetClassCount() == rows && registry->Count() == rows;
  // Shows GetClassCount() only. If the two printed numbers are equal, it was Count() that
  // differed.
  if (!same) std::fprintf(stderr, "%u classes registered, %u in the table\n", registry->GetClassCount(), rows);
  u32 index = 0;
  // Goes on to the end of the registry, not of the table, so surplus registrations are reported as
  // well. The index advances with the entry and stays its zero-based position.
  for (CMAVOKelRegistration* r = registry->First(); r != nullptr; r = registry->Next(r), ++index) {
    const std::string actual = RegistryRowText(RegistryRowOf(r));
    // Guards the array against a registry longer than the table: a 210th class has index 209,
    // which is past the last row, and is compared with "(none)", a text no formatted row can
    // equal.
    const std::string expected = index < rows ? RegistryRowText(kProgramRegistry[index]) : "(none)";
    // Comparing text means names are matched by their characters, not by pointer.
    if (actual != expected) {
      // Adding one turns the index into the table's numbering, so index 10 is reported as
      // registration 11. Rows are paired by position, so one dropped class shifts all that follow:
      // without row 100, positions 100 to 208 all differ, giving 109 messages. The first one
      // points at the cause.
      std::fprintf(stderr, "registration %u is %s where the table has %s\n", index + 1, actual.c_str(),
                   expected.c_str());
      // No early return, so that one run lists every difference.
      same = false;
    }
  }
  if (!same) {
    std::fprintf(stderr, "the registry holds:\n");
    // A second walk from the start, since the first one left its pointer at null and printed only
    // the rows that differed.
    for (CMAVOKelRegistration* r = registry->First(); r != nullptr; r = registry->Next(r)) {
      // The indent and trailing comma match the table's layout, so the output can replace its rows
      // directly.
      std::fprintf(stderr, "    %s,\n", RegistryRowText(RegistryRowOf(r)).c_str());
    }
  }
  return same;
}

// The registry is one per process and a test program registers once, so
// the whole registration runs in a process of its own.
TEST(ZarmindaleSubsystemsDeathTest, RegistryHoldsEveryClassInTheProgramsOrder) {
  // In this style the child starts the test program afresh and runs only this test up to the
  // statement, so it does not inherit classes registered by the parent. Registration must stay
  // inside the statement, because code before it runs in the parent too. The child's memory is
  // invisible to the parent, so the bool becomes exit code 0 or 1, and std::exit is needed because
  // a statement that merely finishes counts as a failure. On a wrong exit code GoogleTest shows
  // the child's stderr, which holds the printed differences.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        zmtest::RegisterProgramClasses();
        std::exit(RegistryMatchesTable() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
