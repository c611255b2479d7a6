// The track editor's test drive on the race side: a race built on an
// editor's world (the fixture's room read under a stand-in editor context)
// and the world handed back, with the failures that leave the editor as it
// was.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/Game/mavogamecamera.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/Camera/CZMPluginCameraManager.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/cars/zmcar.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMWorld.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/engine/ResManager/res_test_support.h"
#include "tests/game/Race/race_fixture_data.h"
#include "tests/support/HooksGuard.h"
#include "tests/support/RaceRoot.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace {

CMAVOKel* TestDriveRoot() { return zmtest::RaceRoot(); }

std::vector<std::string> g_testDrivePhases;
void NoteTestDrivePhase(const char* line) { g_testDrivePhases.emplace_back(line); }

std::vector<std::string> ChildNames(CMAVOKel* parent) {
  std::vector<std::string> names;
  for (CMAVOKel* child = parent->First(); child != nullptr; child = parent->Next(child)) {
    const char* name = child->GetName().c_str();
    names.emplace_back(name != nullptr ? name : "");
  }
  return names;
}

class ZMTestDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestDriveRoot();
    racefixture::WriteRaceFixtureData(disc.dir());
    // Two views: only the first may follow a car in a test drive.
    disc.Write("scripts/cameras/camfull.kec", racefixture::FixtureCameras(2));
    renderer = MAVO_NEW restest::RendererDouble;
    savedRenderer = CMAVONDLInterface::Get()->renderer;
    CMAVONDLInterface::Get()->renderer = renderer;
    CMAVONDLInterface::Get()->frameStartTime = 0.0f;
    CMAVONDLInterface::Get()->frameStartTicks = 0;
    container = CMAVOKelScript::Create(TestDriveRoot());
    zmtest::ReadScript("class CMAVOResourceManager{ }", TestDriveRoot());
    {
      CMAVOCacheKelScriptCreator startUp(racefixture::kStartUpScript, container, CMAVOTokenCache::kSourceFile, 1000, 1);
    }
    CZMGameStatus::SetCheat(2, 0);
    // The editor: its context with the room's world and the track in it.
    editorContext = CMAVOKelScript::Create(TestDriveRoot());
    editorContext->name = CMAVOString("mainloop");
    Run(racefixture::kRoomScript, editorContext);
    world = static_cast<CZMWorld*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMWorld::ms_classId, 1));
    ASSERT_NE(world, nullptr);
    manager =
        static_cast<CZMTrackManager*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMTrackManager::ms_classId, 1));
    ASSERT_NE(manager, nullptr);
    Run(racefixture::kTrackDefScript, manager);
    Run(racefixture::kTrackScript, manager);
    ASSERT_EQ(manager->Rebuild(1), 1);
    // A computer car on grid slot 1 and the player on slot 2 (lane 1, 2.0
    // back).
    zmtest::ReadScript(racefixture::RaceDefinitionText({{racefixture::kCar1Script, racefixture::kComputerDriver},
                                                        {racefixture::kCar2Script, racefixture::kHumanDriver1}},
                                                       ZM_RACETYPE_TESTDRIVE, 100),
                       container);
    definition = static_cast<CZMGameDef*>(container->Last());
    g_testDrivePhases.clear();
    raceHooks.emplace(ZMGetRaceHooks());
    ZMGetRaceHooks().raceTrace = NoteTestDrivePhase;
  }
  void TearDown() override {
    raceHooks.reset();
    delete CZMContextGame::Get();
    delete editorContext;
    delete container;
    if (CMAVOKel* loading = TestDriveRoot()->FindByName(CMAVOString("Loading Context"))) delete loading;
    delete CMAVOResourceManager::Get();
    CMAVONDLInterface::Get()->renderer = savedRenderer;
  }
  static void Run(const char* script, CMAVOKel* parent) {
    CMAVOCacheKelScriptCreator reader(script, parent, CMAVOTokenCache::kSourceFile, 1000, 1);
  }
  static CMAVOKel* Loading() { return TestDriveRoot()->FindByName(CMAVOString("Loading Context")); }
  static CZMCar* Car(s32 id) {
    return static_cast<CZMCar*>(CMAVOKelRegistrationManager::Get()->FindById(id, CZMCar::ms_classId, 1));
  }
  static u32 TargetOf(s32 cameraId) {
    CMAVOKel* camera = CMAVOKelRegistrationManager::Get()->FindById(cameraId, CMAVOGameCamera::ms_classId, 1);
    if (camera == nullptr) return 99;
    auto* cameras = static_cast<CZMPluginCameraManager*>(camera->FindChildByClass(CZMPluginCameraManager::ms_classId));
    return cameras != nullptr ? cameras->targetCarId : 99;
  }

  DiscRoot disc;
  NiRefPtr<NiRenderer> savedRenderer;
  restest::RendererDouble* renderer = nullptr;
  CMAVOKel* container = nullptr;
  CMAVOKel* editorContext = nullptr;
  CZMWorld* world = nullptr;
  CZMTrackManager* manager = nullptr;
  CZMGameDef* definition = nullptr;
  std::optional<zmtest::HooksGuard<ZMRaceHooks>> raceHooks;
};

TEST_F(ZMTestDriveTest, RacesOnTheEditorsWorldAndHandsItBackAsItWas) {
  const std::vector<std::string> before = ChildNames(world);
  ASSERT_EQ(CZMContextGame::BuildTestDrive(definition), 1u);
  CZMContextGame* race = CZMContextGame::Get();
  ASSERT_NE(race, nullptr);
  EXPECT_EQ(Loading(), nullptr);
  // The race's own copy of the definition.
  ASSERT_NE(race->raceDefinition, nullptr);
  definition->SetLaps(3);
  EXPECT_EQ(race->raceDefinition->GetRaceType(), ZM_RACETYPE_TESTDRIVE);
  EXPECT_EQ(race->raceDefinition->GetLaps(), 100u);
  EXPECT_EQ(race->raceDefinition->GetCarCount(), 2u);
  // The world races under the race context, the editor's objects parked.
  EXPECT_EQ(world->GetParent(), static_cast<CMAVOKelChildList*>(race));
  ASSERT_EQ(ChildNames(world).front(), "dummybodgeroot");
  EXPECT_EQ(ChildNames(world->First()), before);
  // Only view 1000 is given a car: the player's (car 2, target 0 after the
  // grid); view 1001 keeps its manager's own default (car 1), where a race
  // would give it player target 1 (car 2 again).
  EXPECT_EQ(TargetOf(1000), 2u);
  EXPECT_EQ(TargetOf(1001), 1u);
  // The player stands 2.0 back on lane 1 from the start of piece 1, with no
  // lane stagger.
  CZMCar* player = Car(2);
  ASSERT_NE(player, nullptr);
  auto* at = static_cast<CZMTrackPieceInstance*>(
      CMAVOKelRegistrationManager::Get()->FindById(1, CZMTrackPieceInstance::ms_classId, 1));
  f32 fraction = 1.0f;
  f32 lane = 1.0f;
  at->MoveAlongLane(&at, &fraction, &lane, -2.0f);
  EXPECT_EQ(player->piece, at);
  EXPECT_EQ(player->fraction, fraction);
  // From the start straight into racing.
  for (int frame = 0; frame < 5; ++frame) race->Update(0);
  EXPECT_EQ(race->phase, CZMContextGame::StateRacing());
  for (const std::string& line : g_testDrivePhases) {
    EXPECT_EQ(line.find("Preview"), std::string::npos) << line;
    EXPECT_EQ(line.find("Countdown"), std::string::npos) << line;
  }

  CZMContextGame::ReturnTrackToEditor(editorContext);
  EXPECT_EQ(world->GetParent(), static_cast<CMAVOKelChildList*>(editorContext));
  EXPECT_EQ(ChildNames(world), before);
  EXPECT_EQ(Car(1), nullptr);
  EXPECT_EQ(Car(2), nullptr);
  // The empty park goes with the race context.
  ASSERT_NE(race->FindChildByName(CMAVOString("dummybodgeroot")), nullptr);
  EXPECT_EQ(race->FindChildByName(CMAVOString("dummybodgeroot"))->First(), nullptr);
}

TEST_F(ZMTestDriveTest, WithoutARaceContextOrTrackManagerTheEditorStaysAsItWas) {
  const std::vector<std::string> before = ChildNames(world);
  disc.Write("scripts/zmcontextgame.kec", "! No race context.\n");
  EXPECT_EQ(CZMContextGame::BuildTestDrive(definition), 0u);
  EXPECT_EQ(CZMContextGame::Get(), nullptr);
  EXPECT_EQ(Loading(), nullptr);
  EXPECT_EQ(world->GetParent(), static_cast<CMAVOKelChildList*>(editorContext));
  EXPECT_EQ(ChildNames(world), before);
  EXPECT_EQ(Car(1), nullptr);

  delete manager;
  racefixture::WriteRaceFixtureData(disc.dir());
  EXPECT_EQ(CZMContextGame::BuildTestDrive(definition), 0u);
  EXPECT_EQ(CZMContextGame::Get(), nullptr);
  EXPECT_EQ(Loading(), nullptr);
}

TEST_F(ZMTestDriveTest, HandingBackWithoutTheParkedObjectsKeepsTheEditorsTrackManager) {
  // A race context whose world was never parked (as a broken build would
  // leave it): nothing in the world is the race's to delete.
  Run("SCRIPTS\\ZMCONTEXTGAME.KEC", TestDriveRoot());
  CZMContextGame* race = CZMContextGame::Get();
  ASSERT_NE(race, nullptr);
  race->MoveToBack(world);
  CZMContextGame::ReturnTrackToEditor(editorContext);
  EXPECT_EQ(world->GetParent(), static_cast<CMAVOKelChildList*>(editorContext));
  EXPECT_EQ(CMAVOKelRegistrationManager::Get()->FindFirst(CZMTrackManager::ms_classId, 1),
            static_cast<CMAVOKel*>(manager));
}

}  // namespace
