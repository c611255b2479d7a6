// Races built from the fixture data: the order of the build, the start
// grid and the cameras, mines and power-ups, the update groups, geometry
// preparation and texture effects, the cars' resources, the ghost cars, and a
// user track written to the memory card and raced from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiCollisionRegistration.h"
#include "NiMain/NiGeometry.h"
#include "NiMain/NiGeometryRegistration.h"
#include "NiMain/NiLODNode.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiRenderer.h"
#include "NiMain/NiSceneRegistration.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTextureEffect.h"
#include "engine/Controller/MAVOControllerRegistration.h"
#include "engine/Controller/MAVOPadManagerConsole.h"
#include "engine/Game/MAVOGameRegistration.h"
#include "engine/Game/MAVOGameTriangleEmitter.h"
#include "engine/Game/MAVOParticleEmitterRay.h"
#include "engine/Game/mavogamecamera.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/NDL/MAVONodeIterator.h"
#include "engine/ResManager/MAVOResourceInstanceNIF.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/ResManager/MAVOResourceRegistration.h"
#include "engine/Storage/CMAVOStorageDeviceConsole.h"
#include "engine/Storage/CMAVOStorageDeviceFile.h"
#include "engine/Storage/CMAVOStorageDeviceManagerConsole.h"
#include "engine/Storage/CMAVOStorageDeviceScriptWriter.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/Camera/CZMPluginCameraManager.h"
#include "game/Camera/ZMCameraRegistration.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/SceneEffects/ZMEffectsRegistration.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/TrackManager/ZMRacingRegistration.h"
#include "game/TrackManager/czmtrackmanager.h"
#include "game/TrackManager/czmtrackpiece.h"
#include "game/cars/CZMPluginCarRecorder.h"
#include "game/cars/zmcar.h"
#include "game/core/ZMGameStatus.h"
#include "game/core/ZMRaceFlowRegistration.h"
#include "game/core/ZMWorld.h"
#include "platform/card/CARDHost.h"
#include "platform/os/os.h"
#include "platform/pad/PADHost.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/engine/Controller/pad_test_support.h"
#include "tests/engine/ResManager/res_test_support.h"
#include "tests/game/Race/race_fixture_data.h"
#include "tests/support/HooksGuard.h"
#include "tests/support/RaceRoot.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace {

using racefixture::FixtureEntry;

// The build's log: the build's own steps, its steps on the loading screen
// and the fade among them, as its trace names them.
std::vector<std::string> g_raceBuildLog;
void RaceBuildNote(const char* line) { g_raceBuildLog.emplace_back(line); }

class ZMRaceBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zmtest::RaceRoot();
    racefixture::WriteRaceFixtureData(disc.dir());
    g_raceBuildLog.clear();
    raceHooks.emplace(ZMGetRaceHooks());
    ZMGetRaceHooks().raceBuildTrace = RaceBuildNote;
    renderer = MAVO_NEW restest::RendererDouble;
    savedRenderer = CMAVONDLInterface::Get()->renderer;
    CMAVONDLInterface::Get()->renderer = renderer;
    CMAVONDLInterface::Get()->frameStartTime = 0.0f;
    CMAVONDLInterface::Get()->frameStartTicks = 0;

    container = CMAVOKelScript::Create(zmtest::RaceRoot());
    Read("class CMAVOResourceManager{ }", zmtest::RaceRoot());
    {
      CMAVOCacheKelScriptCreator startUp(racefixture::kStartUpScript, container, CMAVOTokenCache::kSourceFile, 1000, 1);
    }
    // The fixture's status makes every race one lap; the tests choose.
    EXPECT_EQ(CZMGameStatus::GetCheat(2), 1u);
    CZMGameStatus::SetCheat(2, 0);
  }
  void TearDown() override {
    delete CZMContextGame::Get();
    delete container;
    if (CMAVOKel* loading = zmtest::RaceRoot()->FindByName(CMAVOString("Loading Context"))) delete loading;
    delete CMAVOResourceManager::Get();
    raceHooks.reset();
    CMAVONDLInterface::Get()->renderer = savedRenderer;
    g_raceBuildLog.clear();
  }

  static std::string Number(f32 value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
  }
  void Read(const std::string& text, CMAVOKel* current) { zmtest::ReadScript(text, current); }

  // Starts a race of the entries as the front end does; answers the race
  // context.
  CZMContextGame* Start(const std::vector<FixtureEntry>& entries, u32 raceType, u32 laps = 3) {
    Read(racefixture::RaceDefinitionText(entries, raceType, laps), container);
    auto* definition = static_cast<CZMGameDef*>(container->Last());
    CZMContextGame::StartRace(definition, 0);
    delete definition;
    return CZMContextGame::Get();
  }

  static std::vector<CZMCar*> Cars() {
    std::vector<CZMCar*> cars;
    CMAVOKelInstanceIterator all(CZMCar::ms_classId, 0);
    while (CMAVOKel* car = all.Next()) cars.push_back(static_cast<CZMCar*>(car));
    return cars;
  }
  static CZMWorld* World() {
    return static_cast<CZMWorld*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMWorld::ms_classId, 1));
  }
  static CMAVOKel* Named(const char* name) { return zmtest::RaceRoot()->FindByName(CMAVOString(name)); }
  static u32 CountNamed(CMAVOKel* parent, const char* name) {
    u32 n = 0;
    for (CMAVOKel* child = parent->First(); child != nullptr; child = parent->Next(child)) {
      if (child->GetName().c_str() != nullptr && std::string(child->GetName().c_str()) == name) ++n;
    }
    return n;
  }

  DiscRoot disc;
  NiRefPtr<NiRenderer> savedRenderer;
  // Records the geometry handed to it for preparation.
  restest::RendererDouble* renderer = nullptr;
  CMAVOKel* container = nullptr;
  std::optional<zmtest::HooksGuard<ZMRaceHooks>> raceHooks;
};

const FixtureEntry kHuman1{racefixture::kCar1Script, racefixture::kHumanDriver1};
const FixtureEntry kHuman2{racefixture::kCar2Script, racefixture::kHumanDriver2};
const FixtureEntry kComputer1{racefixture::kCar1Script, racefixture::kComputerDriver};
const FixtureEntry kComputer2{racefixture::kCar2Script, racefixture::kComputerDriver};
const FixtureEntry kHuman3{racefixture::kCar1Script, "data\\drivers\\human3.kec"};
const FixtureEntry kHuman4{racefixture::kCar2Script, "data\\drivers\\human4.kec"};
// Car 2 of box set 1 by its database id, with a computer driver.
const FixtureEntry kComputerCar12{"", racefixture::kComputerDriver, 12, 0};

TEST_F(ZMRaceBuildTest, BuildsInItsOrder) {
  // Car 1 by its database id (box set 1, car 1) with the first human
  // driver by id, car 2 by script name with a computer driver.
  FixtureEntry byId;
  byId.carId = 11;
  byId.driverId = 1;
  testing::internal::CaptureStderr();
  CZMContextGame* race = Start({byId, kComputer2}, ZM_RACETYPE_ARCADE);
  const std::string console = testing::internal::GetCapturedStderr();
  ASSERT_NE(race, nullptr);
  // The waits for loads, each done at its first poll.
  std::vector<std::string> waits;
  for (std::size_t at = console.find(" checking"); at != std::string::npos; at = console.find(" checking", at + 1)) {
    waits.push_back(console.substr(at, console.find('\n', at) - at));
  }
  EXPECT_EQ(waits, (std::vector<std::string>{
                       " checking loading before loading context c 0 ", " checking loading before loading context a 0 ",
                       " checking loading before loading context a 0 ", " checking loading room 0 ",
                       " checking loading room 0 ", " checking loading track & cars 0 "}));
  std::vector<std::string> flushAll;
  for (const char* arena : {"rescar11", "rescar12", "DEFAULT", "cars", "track", "room", "cam", "fx", "fx resources",
                            "cam resources", "trackOTextures"}) {
    flushAll.push_back(std::string("flush arena ") + arena);
  }
  std::vector<std::string> expected = {// The race start: loading screen, race context.
                                       "script scripts\\gui\\LoadingContext.kec", "fade black '' 1 0 1", "draw loading",
                                       "script SCRIPTS\\ZMCONTEXTGAME.KEC",
                                       // The build: loading screen, the last race's resources, no sorter.
                                       "progress scale 300", "draw loading", "draw loading"};
  expected.insert(expected.end(), flushAll.begin(), flushAll.end());
  const std::vector<std::string> rest = {
      "drop sorter", "delete Loading Context", "script scripts\\gui\\LoadingContext.kec",
      // Room, key map, the room's dictionaries.
      "script data\\rooms\\room1.kec", "script scripts\\keymaps\\keymap_game.kec",
      "apply dictionary DATA\\ROOMS\\ROOM.DCT", "flush arena room",
      // The track: piece types, placed pieces, the dictionary on the piece
      // types 10000 and 10001, the track's effects.
      "script data\\tracks\\scripts\\defs.kec", "script data\\tracks\\scripts\\track.kec",
      "apply dictionary DATA\\TRACKS\\PIECES.DCT", "apply dictionary DATA\\TRACKS\\PIECES.DCT",
      "texture effect track_glow", "flush arena track",
      // Car 1 by id: its arena released, its resources but the chassis
      // unloaded.
      "script data\\cars\\scripts\\car1.kec", "script data\\drivers\\human1.kec", "move CZMCar 1",
      "release arena rescar11", "unload DATA\\CARS\\CAR1.NIF",
      // Car 2 by name: no arena touched.
      "script data\\cars\\scripts\\car2.kec", "script data\\drivers\\computer.kec", "move CZMCar 2",
      // The cars' effects.
      "texture effect chassis1_glow", "flush arena rescar11", "texture effect car2_glow",
      "texture effect chassis2_glow", "flush arena rescar12",
      // Update groups.
      "stage1 group running order", "no-stage group straight", "no-stage group half turn",
      "no-stage group CZMTrackPieceInstance 1", "no-stage group CZMTrackPieceInstance 2",
      "no-stage group CZMTrackPieceInstance 3", "no-stage group CZMTrackPieceInstance 4",
      // One human: the full-screen camera.
      "script scripts\\cameras\\camfull.kec", "phase idle", "fade loading 0 1 1", "draw loading",
      "delete Loading Context", "fade black 'FadeEffect Gui Root' 1 0 2", "flush arena cars", "install sorter",
      "hide trackdummy", "hide Light_Dummy", "script data\\careffects\\cartrailsys.KEC",
      "script scripts\\ingame\\powerupsnormal.kec"};
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(g_raceBuildLog, expected);
  EXPECT_EQ(race->phase, CMAVOKel::StateIdB());
  EXPECT_NE(renderer->GetAccumulator(), nullptr);
  EXPECT_EQ(Named("Loading Context"), nullptr);
}

// Where a car of that slot stands: the fixture's grid gives slot s lane
// s - 1 and offset 2 (s - 1); piece 1 is a straight of 32.
struct RaceBuildSlot {
  s32 lane;
  f32 back;  // the distance back from the end of piece 1
};
RaceBuildSlot SlotPlace(u32 slot) {
  const s32 lane = static_cast<s32>(slot) - 1;
  return {lane, 2.0f * static_cast<f32>(lane) + static_cast<f32>(lane) / 10000.0f};
}

TEST_F(ZMRaceBuildTest, StartGridCamerasAndPlayerTargets) {
  const struct {
    const char* name;
    std::vector<FixtureEntry> entries;
    u32 raceType;
    u32 specialRace;
    std::vector<u32> slots;  // by car id 1, 2 ...
    const char* cameraScript;
    std::vector<u32> targets;  // of the cameras 1000, 1001 ...
    const char* cameras;       // a camera script of our own, or null
  } cases[] = {
      {"two humans among four cars: the first human last",
       {kHuman1, kComputer2, kHuman2, kComputerCar12},
       2,
       0,
       {4, 1, 3, 2},
       "camsplit2",
       {1, 3},
       nullptr},
      {"one human", {kComputer1, kHuman2}, 2, 0, {1, 2}, "camfull", {2}, nullptr},
      // The split-screen races of three and four players: the humans on
      // the last slots in player order, each view following its player.
      {"four humans: slots 4 to 1",
       {kHuman1, kHuman2, kHuman3, kHuman4},
       2,
       0,
       {4, 3, 2, 1},
       "camsplit4",
       {1, 2, 3, 4},
       nullptr},
      {"three humans and a computer car on slot 1",
       {kHuman1, kHuman2, kHuman3, kComputer2},
       2,
       0,
       {4, 3, 2, 1},
       "camsplit3",
       {1, 2, 3},
       nullptr},
      {"the cop chase moves the human 40 back", {kHuman1, kComputer2}, 4, 11, {2, 1}, "camfull", {1}, nullptr},
      // Five views over two cars: the second entry's car, then no car for
      // the views no entry filled; the fifth view keeps its first car.
      {"more views than targets",
       {kHuman1, kComputer2},
       2,
       0,
       {2, 1},
       "camfull",
       {1, 2, 0, 0, 1},
       "class CZMGameSubCamera{ id 1000 class CZMPluginCameraManager{ } }\n"
       "class CZMGameSubCamera{ id 1001 class CZMPluginCameraManager{ } }\n"
       "class CZMGameSubCamera{ id 1002 class CZMPluginCameraManager{ } }\n"
       "class CZMGameSubCamera{ id 1003 class CZMPluginCameraManager{ } }\n"
       "class CZMGameSubCamera{ id 1004 class CZMPluginCameraManager{ } }\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    racefixture::WriteRaceFixtureData(disc.dir());
    if (c.cameras != nullptr) disc.Write("scripts/cameras/camfull.kec", c.cameras);
    CZMGameStatus::Get()->currentSpecialRace = c.specialRace;
    g_raceBuildLog.clear();
    CZMContextGame* race = Start(c.entries, c.raceType);
    ASSERT_NE(race, nullptr);
    const std::string script = std::string("script scripts\\cameras\\") + c.cameraScript + ".kec";
    EXPECT_NE(std::find(g_raceBuildLog.begin(), g_raceBuildLog.end(), script), g_raceBuildLog.end());
    const std::vector<CZMCar*> cars = Cars();
    ASSERT_EQ(cars.size(), c.slots.size());
    for (CZMCar* car : cars) {
      SCOPED_TRACE(car->id);
      const RaceBuildSlot place = SlotPlace(c.slots[std::size_t(car->id - 1)]);
      EXPECT_EQ(car->laneCoord, static_cast<f32>(place.lane));
      ASSERT_NE(car->piece, nullptr);
      if (c.specialRace == 11 && car->HasPlayerController()) {
        // The grid place walked 40 further back along its lane (the lane
        // walk alone: a probe car would meet the car standing there).
        auto* at = static_cast<CZMTrackPieceInstance*>(
            CMAVOKelRegistrationManager::Get()->FindById(1, CZMTrackPieceInstance::ms_classId, 1));
        f32 fraction = 1.0f;
        f32 lane = static_cast<f32>(place.lane);
        at->MoveAlongLane(&at, &fraction, &lane, -place.back);
        at->MoveAlongLane(&at, &fraction, &lane, -40.0f);
        EXPECT_NE(car->piece->id, 1);
        EXPECT_EQ(car->piece, at);
        EXPECT_NEAR(car->fraction, fraction, 1e-6f);
      } else {
        EXPECT_EQ(car->piece->id, 1);
        EXPECT_NEAR(car->fraction * 32.0f, 32.0f - place.back, 2e-5f);
      }
      // The grid place is the car's restart point.
      EXPECT_EQ(car->initialTrackPiece, car->piece->id);
      EXPECT_EQ(car->initialTrackFraction, car->fraction);
      EXPECT_EQ(car->initialLane, car->laneCoord);
    }
    for (std::size_t k = 0; k < c.targets.size(); ++k) {
      SCOPED_TRACE(k);
      CMAVOKel* view =
          CMAVOKelRegistrationManager::Get()->FindById(static_cast<s32>(1000 + k), CMAVOGameCamera::ms_classId, 1);
      ASSERT_NE(view, nullptr);
      auto* manager = static_cast<CZMPluginCameraManager*>(view->FindChildByClass(CZMPluginCameraManager::ms_classId));
      ASSERT_NE(manager, nullptr);
      EXPECT_EQ(manager->targetCarId, c.targets[k]);
    }
    delete race;
    CZMGameStatus::Get()->currentSpecialRace = 0;
  }
}

// A track of fewer lanes than the start grid names (a user track of
// two-lane pieces): every car starts on a lane the first piece has, the
// grid's lane taken round the piece's lanes, so none starts off the track.
TEST_F(ZMRaceBuildTest, AGridLaneTheFirstPieceLacksIsTakenRoundItsLanes) {
  disc.Write("data/tracks/scripts/defs.kec",
             racefixture::FixturePieceType(10000, "straight", "0.0, 0.0, 0.0", "0.0, 32.0, 0.0", "0.0, 0.0, 0.0", 2) +
                 racefixture::FixturePieceType(10001, "half turn", "0.0, 0.0, 3.14159265", "0.0, 0.0, 0.0",
                                               "0.0, 0.0, 10.0", 2));
  disc.Write("data/tracks/scripts/track.kec", racefixture::FixtureTrack(2));
  CZMContextGame* race = Start({kHuman1, kComputer2, kHuman2, kComputerCar12}, 2);
  ASSERT_NE(race, nullptr);
  const std::vector<CZMCar*> cars = Cars();
  ASSERT_EQ(cars.size(), 4u);
  for (CZMCar* car : cars) {
    SCOPED_TRACE(car->id);
    const u32 slot = std::vector<u32>{4, 1, 3, 2}[std::size_t(car->id - 1)];
    const RaceBuildSlot place = SlotPlace(slot);
    ASSERT_NE(car->piece, nullptr);
    EXPECT_EQ(car->piece->id, 1);
    EXPECT_EQ(car->laneCoord, static_cast<f32>(place.lane % 2));
    EXPECT_EQ(car->initialLane, car->laneCoord);
  }
}

TEST_F(ZMRaceBuildTest, MinesPowerUpsAndCheats) {
  const struct {
    const char* name;
    u32 raceType;
    u32 specialRace;
    u32 cheat2;
    u32 mines;
    const char* powerUps;
    u32 laps;
  } cases[] = {
      {"mine field", 4, 13, 0, 46, "powerups normal", 3},
      {"free-for-all", 11, 0, 0, 10, "powerups free-for-all", 3},
      {"cop chase", 4, 11, 0, 0, "powerups normal", 3},
      {"arcade, one lap by cheat 2", 2, 0, 1, 0, "powerups normal", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CZMGameStatus::Get()->currentSpecialRace = c.specialRace;
    CZMGameStatus::SetCheat(1, 1);
    CZMGameStatus::SetCheat(2, c.cheat2);
    CZMContextGame* race = Start({kComputer1}, c.raceType);
    ASSERT_NE(race, nullptr);
    auto* manager =
        static_cast<CMAVOKel*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMTrackManager::ms_classId, 1));
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(CountNamed(manager, "mine"), c.mines);
    CMAVOKel* setup = Named("power-ups");
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->Count(), 1u);
    EXPECT_EQ(CountNamed(setup, c.powerUps), 1u);
    EXPECT_EQ(CZMGameStatus::GetCheat(1), 0u) << "the preview skip is not left over";
    EXPECT_EQ(race->skipPreview, 1u) << "the race keeps it";
    EXPECT_EQ(race->raceDefinition->GetLaps(), c.laps);
    delete race;
  }
  CZMGameStatus::Get()->currentSpecialRace = 0;
}

TEST_F(ZMRaceBuildTest, RebuildingLeavesOneWorldWithHiddenPlaceholdersAndUpdateGroups) {
  CZMContextGame* race = Start({kHuman1, kComputer2}, ZM_RACETYPE_ARCADE);
  ASSERT_NE(race, nullptr);
  race->phase = CZMContextGame::StateRacing();
  race->BuildRace();
  EXPECT_EQ(race->phase, CMAVOKel::StateIdB());
  EXPECT_EQ(CMAVOKelRegistrationManager::Get()->CountInstances(CZMWorld::ms_classId, 1), 1u);
  EXPECT_EQ(Cars().size(), 2u);
  CZMWorld* world = World();
  ASSERT_NE(world, nullptr);
  for (const char* hidden : {"trackdummy", "Light_Dummy"}) {
    NiAVObject* node = world->GetNode()->FindObjectByName(hidden);
    ASSERT_NE(node, nullptr) << hidden;
    EXPECT_TRUE(node->GetAppCulled()) << hidden;
  }
  EXPECT_FALSE(world->GetNode()->FindObjectByName("floor")->GetAppCulled());
  // The running order is updated only; piece types and placed pieces are
  // never walked.
  EXPECT_EQ(Named("running order")->GetParent(), world->stage1Group);
  std::vector<CMAVOKel*> pieces;
  for (u32 classId : {CZMTrackPiece::ms_classId, CZMTrackPieceInstance::ms_classId}) {
    CMAVOKelInstanceIterator all(classId, 1);
    while (CMAVOKel* piece = all.Next()) pieces.push_back(piece);
  }
  EXPECT_EQ(pieces.size(), 6u);
  for (CMAVOKel* piece : pieces) EXPECT_EQ(piece->GetParent(), world->noStageGroup) << piece->GetClassName();
}

// The power-up tuning object of the race context (where the sample disc
// keeps it) outlives each race of a championship: what its script makes
// (the sample's pools of charges and mines) is the latest build's alone.
TEST_F(ZMRaceBuildTest, TheTuningOfTheRaceContextHoldsOneBuildsObjects) {
  disc.Write("scripts/zmcontextgame.kec",
             "class CZMContextGame{ name \"race\" class CZMPickUpGlobalSetup{ name \"context tuning\" } }\n");
  CZMContextGame* race = Start({kHuman1, kComputer2}, ZM_RACETYPE_ARCADE);
  ASSERT_NE(race, nullptr);
  CMAVOKel* setup = Named("context tuning");
  ASSERT_NE(setup, nullptr);
  ASSERT_EQ(setup->GetParent(), static_cast<CMAVOKelChildList*>(race));
  EXPECT_EQ(CountNamed(setup, "powerups normal"), 1u);
  for (int build = 0; build < 2; ++build) race->BuildRace();
  EXPECT_EQ(setup->Count(), 1u);
}

TEST_F(ZMRaceBuildTest, RoomParticleSystemsJoinTheUpdateGroupButCarOnesStay) {
  // The fixture with a point system in the room and one under car 1.
  auto replace = [this](const char* relative, const std::string& text) {
    std::ofstream(disc.dir() + "/" + relative, std::ios::binary) << text;
  };
  replace("data/rooms/room1.kec", R"(class CMAVOResourceArena{ name "room"
  res CMAVOResourceInstanceTextureDictionary "data\rooms\room.dct" }
class CZMWorld{ name "room world"
  nif "data\rooms\room.nif"
  class CZMTrackManager{ name "track manager" }
  class CZMRaceStatus{ name "running order" }
  class CMAVOGameParticleSys{ name "room sparks" particles 8 }
  class CMAVOGameTriangleSys{ name "room trail" triangles 8 }
}
)");
  replace("data/cars/scripts/car1.kec",
          racefixture::FixtureCarScript("data\\cars\\car1.nif", "data\\cars\\car1_chassis.nif") +
              "class CMAVOGameParticleSys{ name \"car sparks\" particles 4 }\n");
  CZMContextGame* race = Start({kHuman1, kComputer2}, ZM_RACETYPE_ARCADE);
  ASSERT_NE(race, nullptr);
  CZMWorld* world = World();
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(Named("room sparks")->GetParent(), world->stage1Group);
  CMAVOKel* carSparks = Named("car sparks");
  ASSERT_NE(carSparks, nullptr);
  ASSERT_TRUE(carSparks->GetParent()->IsObject());
  EXPECT_TRUE(static_cast<CMAVOKel*>(carSparks->GetParent())->IsA(CZMCar::ms_classId));
  EXPECT_NE(std::find(g_raceBuildLog.begin(), g_raceBuildLog.end(), "stage1 group room sparks"), g_raceBuildLog.end());
  EXPECT_EQ(Named("room trail")->GetParent(), world->stage1Group);
}

// A car's trail stops when it crashes and starts again when it is put back
// on the slot; a hard landing raises its dust. A car without them is left
// alone.
TEST_F(ZMRaceBuildTest, CrashReslotAndLandingReachTheCarsTrailAndDust) {
  std::ofstream(disc.dir() + "/data/cars/scripts/car1.kec", std::ios::binary)
      << racefixture::FixtureCarScript("data\\cars\\car1.nif", "data\\cars\\car1_chassis.nif") +
             "class CMAVOGameTriangleEmitter{ name \"car trail\" ejecttime 5 }\n"
             "class CMAVOParticleEmitterRay{ name \"car dust\" }\n";
  ASSERT_NE(Start({kHuman1, kComputer2}, ZM_RACETYPE_ARCADE), nullptr);
  auto* trail = static_cast<CMAVOGameTriangleEmitter*>(Named("car trail"));
  auto* dust = static_cast<CMAVOParticleEmitterRay*>(Named("car dust"));
  ASSERT_NE(trail, nullptr);
  ASSERT_NE(dust, nullptr);
  auto* car = static_cast<CZMCar*>(static_cast<CMAVOKel*>(trail->GetParent()));
  ASSERT_TRUE(car->IsA(CZMCar::ms_classId));
  car->CrashOut();
  EXPECT_EQ(trail->GetEjectionLeft(), 0.0f);
  car->Reslot(car->GetTrackPiece(), 0, 0.5f, 0.0f);
  EXPECT_EQ(trail->GetEjectionLeft(), 10000.0f);
  ZMCarLandingDust(car);
  EXPECT_NEAR(dust->GetEjectionLeft(), 0.1f, 1e-7f);
  for (CZMCar* other : Cars()) {
    if (other == car) continue;
    other->CrashOut();
    other->Reslot(other->GetTrackPiece(), 0, 0.5f, 0.0f);
    ZMCarLandingDust(other);
  }
  EXPECT_EQ(trail->GetEjectionLeft(), 10000.0f);
  EXPECT_NEAR(dust->GetEjectionLeft(), 0.1f, 1e-7f);
}

// A room that makes no world (or a track with no pieces) gives no race a
// player could drive or leave: the start is given up and the front end comes
// back, with one console line saying why.
TEST_F(ZMRaceBuildTest, RoomWithoutWorldGoesBackToTheFrontEnd) {
  Read(
      "class CZMGameDef{ room \"data\\rooms\\none.kec\" track \"data\\tracks\\scripts\\defs.kec\", "
      "\"data\\tracks\\scripts\\track.kec\" cars { \"data\\cars\\scripts\\car1.kec\", "
      "\"data\\drivers\\human1.kec\" } racetype 2 }",
      container);
  auto* definition = static_cast<CZMGameDef*>(container->Last());
  CZMContextGame::StartRace(definition, 0);
  EXPECT_EQ(CZMContextGame::Get(), nullptr);
  EXPECT_EQ(World(), nullptr);
  EXPECT_TRUE(Cars().empty());
  EXPECT_NE(renderer->GetAccumulator(), nullptr);
  EXPECT_EQ(Named("Loading Context"), nullptr);
  // The build ran to its end before the start was given up; then the race's
  // resources went.
  const std::vector<std::string> buildEnd = {"delete Loading Context", "fade black 'FadeEffect Gui Root' 1 0 2",
                                             "flush arena cars", "install sorter"};
  EXPECT_NE(std::search(g_raceBuildLog.begin(), g_raceBuildLog.end(), buildEnd.begin(), buildEnd.end()),
            g_raceBuildLog.end());
  EXPECT_EQ(g_raceBuildLog.back(), "flush arena trackOTextures");
}

// A car whose script cannot be read has no model or handling: the start is
// given up as when the room makes no world, naming the script.
TEST_F(ZMRaceBuildTest, CarScriptThatCannotBeReadGoesBackToTheFrontEnd) {
  testing::internal::CaptureStderr();
  CZMContextGame* race =
      Start({kHuman1, {"data\\cars\\scripts\\none.kec", racefixture::kComputerDriver}}, ZM_RACETYPE_ARCADE);
  const std::string console = testing::internal::GetCapturedStderr();
  EXPECT_EQ(race, nullptr);
  EXPECT_EQ(World(), nullptr);
  EXPECT_TRUE(Cars().empty());
  EXPECT_EQ(Named("Loading Context"), nullptr);
  EXPECT_NE(console.find("Race start: the car script \"data\\cars\\scripts\\none.kec\" could not be read; back to "
                         "the front end\n"),
            std::string::npos)
      << console;
  // A second start with both cars' scripts races.
  EXPECT_NE(Start({kHuman1, kComputer2}, ZM_RACETYPE_ARCADE), nullptr);
  EXPECT_EQ(Cars().size(), 2u);
}

// A track that cannot be raced gives the start up with one line and the
// player goes back to the front end: one without pieces, and one whose
// pieces run into a loop of their own that never leads back to piece 1 (no
// car could finish a lap). A track whose last piece is left open still
// races: its end is tied to piece 1.
TEST_F(ZMRaceBuildTest, ATrackWithoutALapGoesBackToTheFrontEnd) {
  const auto piece = [](int id, int type, int to) {
    std::string text =
        "class CZMTrackPieceInstance{ id " + std::to_string(id) + " trackpieceid " + std::to_string(type);
    for (int lane = 0; to != 0 && lane < 4; ++lane) {
      text += " tracklaneto " + std::to_string(lane) + ", " + std::to_string(to) + ", " + std::to_string(lane);
    }
    return text + " }\n";
  };
  const struct {
    const char* what;
    std::string track;
    const char* line;  // the console's line, or null when the race starts
  } cases[] = {
      {"no pieces", "! nothing\n", "the track \"data\\tracks\\scripts\\track.kec\" has no pieces"},
      {"never back to piece 1", piece(1, 10000, 2) + piece(2, 10001, 3) + piece(3, 10000, 4) + piece(4, 10001, 2),
       "the track \"data\\tracks\\scripts\\track.kec\" never leads back to piece 1"},
      {"the last piece left open", piece(1, 10000, 2) + piece(2, 10001, 3) + piece(3, 10000, 4) + piece(4, 10001, 0),
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    disc.Write("data/tracks/scripts/track.kec", c.track);
    testing::internal::CaptureStderr();
    CZMContextGame* race = Start({kHuman1, kComputer2}, ZM_RACETYPE_ARCADE);
    const std::string console = testing::internal::GetCapturedStderr();
    if (c.line == nullptr) {
      ASSERT_NE(race, nullptr);
      EXPECT_EQ(console.find("Race start: "), std::string::npos) << console;
      delete race;
      continue;
    }
    EXPECT_EQ(race, nullptr);
    EXPECT_EQ(World(), nullptr);
    EXPECT_TRUE(Cars().empty());
    EXPECT_NE(console.find(std::string("Race start: ") + c.line + "; back to the front end\n"), std::string::npos)
        << console;
  }
}

TEST_F(ZMRaceBuildTest, GeometryPreparationAndTextureEffects) {
  CZMContextGame* race = Start({kComputer1, kComputer2}, ZM_RACETYPE_ARCADE);
  ASSERT_NE(race, nullptr);
  NiNode* scene = NiKindCast<NiNode>(World()->GetNode());
  ASSERT_NE(scene, nullptr);
  auto timesPrepared = [&](NiAVObject* object) {
    NiGeometry* geometry = NiKindCast<NiGeometry>(object);
    return geometry != nullptr
               ? std::count(renderer->geometry.begin(), renderer->geometry.end(), geometry->GetModelData())
               : -1;
  };
  const struct {
    const char* name;
    long times;
  } geometry[] = {{"floor", 1},   {"wall", 1},    {"flame", 0},       {"sunbox", 0},
                  {"mirror", 0},  {"marker", 0},  {"car1_hi", 1},     {"car1_lo", 0},
                  {"car2_hi", 1}, {"car2_lo", 0}, {"chassis1_hi", 1}, {"chassis1_lo", 0}};
  for (const auto& g : geometry) EXPECT_EQ(timesPrepared(scene->FindObjectByName(g.name)), g.times) << g.name;
  // Each placed piece: every level but the last of its model.
  u32 lods = 0;
  CMAVOKelInstanceIterator pieces(CZMTrackPieceInstance::ms_classId, 1);
  while (CMAVOKel* piece = pieces.Next()) {
    CMAVONodeIterator walk(static_cast<CZMTrackPieceInstance*>(piece)->GetNode());
    while (NiAVObject* object = walk.Next()) {
      NiLODNode* lod = NiKindCast<NiLODNode>(object);
      if (lod == nullptr) continue;
      ++lods;
      ASSERT_EQ(lod->GetArrayCount(), 2u);
      CMAVONodeIterator first(lod->GetAt(0));
      while (NiAVObject* level = first.Next()) {
        if (NiKindCast<NiGeometry>(level) != nullptr) {
          EXPECT_GE(timesPrepared(level), 1);
        }
      }
      CMAVONodeIterator last(lod->GetAt(1));
      while (NiAVObject* level = last.Next()) {
        if (NiKindCast<NiGeometry>(level) != nullptr) {
          EXPECT_EQ(timesPrepared(level), 0);
        }
      }
    }
  }
  EXPECT_EQ(lods, 4u);
  // The texture effects of the track's and the cars' scene files hang
  // under the world's node.
  std::set<std::string> effects;
  for (u32 i = 0; i < scene->GetArrayCount(); ++i) {
    if (NiKindCast<NiTextureEffect>(scene->GetAt(i)) != nullptr) effects.insert(scene->GetAt(i)->GetName());
  }
  EXPECT_EQ(effects, (std::set<std::string>{"track_glow", "car1_glow", "chassis1_glow", "car2_glow", "chassis2_glow"}));
}

TEST_F(ZMRaceBuildTest, OnlyACarGivenByIdLetsItsResourcesGo) {
  const struct {
    const char* name;
    FixtureEntry entry;
    std::vector<std::string> lines;
  } cases[] = {
      {"by id", kComputerCar12, {"release arena rescar12", "unload DATA\\CARS\\CAR2.NIF"}},
      {"by script name", kComputer2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_raceBuildLog.clear();
    CZMContextGame* race = Start({c.entry}, ZM_RACETYPE_ARCADE);
    ASSERT_NE(race, nullptr);
    std::vector<std::string> lines;
    for (const std::string& line : g_raceBuildLog) {
      if (line.rfind("release", 0) == 0 || line.rfind("unload", 0) == 0) lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines);
    delete race;
  }
}

// ---- Ghost cars ----

// The ghost-look properties on a node: the count of materials of alpha 0.3
// and of alpha properties with the flag word 0x160D, and whether the list
// begins with the two.
struct RaceBuildLook {
  int materials = 0;
  int alphas = 0;
  bool first = false;
};
RaceBuildLook LookOf(NiAVObject* node) {
  RaceBuildLook look;
  int index = 0;
  for (const auto* entry = node->GetPropertyList().GetHead(); entry != nullptr; entry = entry->GetNext(), ++index) {
    NiProperty* property = entry->GetItem();
    if (property == nullptr) continue;
    if (auto* material = NiKindCast<NiMaterialProperty>(property);
        material != nullptr && material->GetAlpha() == 0.3f) {
      ++look.materials;
      if (index == 0) look.first = true;
    }
    if (property->GetType() == NiProperty::ALPHA && property->GetFlags() == 0x160D) {
      ++look.alphas;
      look.first = look.first && index == 1;
    }
  }
  return look;
}

std::vector<CZMPluginCarRecorder*> RecordersUnder(CMAVOKel* owner) {
  std::vector<CZMPluginCarRecorder*> found;
  for (CMAVOKel* child = owner->First(); child != nullptr; child = owner->Next(child)) {
    if (child->IsA(CZMPluginCarRecorder::ms_classId)) found.push_back(static_cast<CZMPluginCarRecorder*>(child));
  }
  return found;
}

TEST_F(ZMRaceBuildTest, TimeTrialGhostByOption) {
  for (u16 option : {0, 1, 2}) {
    SCOPED_TRACE(option);
    CZMGameStatus::Get()->ghostCar = option;
    CZMContextGame* race = Start({kHuman1, kComputer2}, ZM_RACETYPE_TIMETRIAL);
    ASSERT_NE(race, nullptr);
    race->Update(0);
    CMAVOKel* lightDummy = World()->FindByName(CMAVOString("Light_Dummy"));
    ASSERT_NE(lightDummy, nullptr);
    auto* ghost = static_cast<CMAVOKelGame*>(lightDummy->FindChildByName(CMAVOString("ghost_car")));
    CZMCar* first = Cars().front();
    if (option == 2) {
      EXPECT_EQ(ghost, nullptr);
      EXPECT_EQ(CMAVOKelRegistrationManager::Get()->CountInstances(CZMPluginCarRecorder::ms_classId, 1), 0u);
      delete race;
      continue;
    }
    ASSERT_NE(ghost, nullptr);
    ASSERT_NE(ghost->GetNode(), nullptr);
    EXPECT_TRUE(ghost->GetNode()->GetAppCulled());
    EXPECT_EQ(ghost->GetNode()->GetParent(), World()->GetDynamicRoot());
    const RaceBuildLook look = LookOf(ghost->GetNode());
    EXPECT_EQ(look.materials, option == 0 ? 1 : 0);
    EXPECT_EQ(look.alphas, option == 0 ? 1 : 0);
    EXPECT_EQ(look.first, option == 0);
    const auto ghostRecorders = RecordersUnder(ghost);
    const auto carRecorders = RecordersUnder(first);
    ASSERT_EQ(ghostRecorders.size(), 1u);
    ASSERT_EQ(carRecorders.size(), 1u);
    EXPECT_EQ(ghostRecorders[0]->minimumInterval, 0.05f);
    EXPECT_EQ(carRecorders[0]->minimumInterval, 0.05f);
    EXPECT_EQ(ghostRecorders[0]->mode, CZMPluginCarRecorder::kModeIdle);
    EXPECT_EQ(carRecorders[0]->mode, CZMPluginCarRecorder::kModeRecording);
    EXPECT_EQ(first->ghostFlag, 0);
    delete race;
  }
  CZMGameStatus::Get()->ghostCar = 0;
}

TEST_F(ZMRaceBuildTest, GhostCheatMarksHumanCarsOnly) {
  CZMGameStatus::SetCheat(9, 1);
  CZMContextGame* race = Start({kHuman1, kComputer2}, ZM_RACETYPE_ARCADE);
  ASSERT_NE(race, nullptr);
  race->Update(0);
  for (CZMCar* car : Cars()) {
    SCOPED_TRACE(car->id);
    const bool human = car->id == 1;
    EXPECT_EQ(car->ghostFlag, human ? 1 : 0);
    const RaceBuildLook look = LookOf(car->GetNode());
    EXPECT_EQ(look.alphas, human ? 1 : 0);
    EXPECT_EQ(look.first, human);
  }
  EXPECT_EQ(World()->FindByName(CMAVOString("ghost_car")), nullptr);
  CZMGameStatus::SetCheat(9, 0);
}

// Only the idle step sets the ghost cars up, and it lets the display run
// again: the time trial's ghost car, the ghost look of the human cars under
// the cheat, neither otherwise.
TEST_F(ZMRaceBuildTest, IdleStepClearsPauseAndSetsUpGhostCars) {
  const struct {
    u32 raceType;
    u32 cheat9;
    bool ghostCar;
    bool ghostHumans;
  } cases[] = {{ZM_RACETYPE_TIMETRIAL, 1, true, false},
               {ZM_RACETYPE_ARCADE, 1, false, true},
               {ZM_RACETYPE_ARCADE, 0, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raceType * 10 + c.cheat9);
    CZMGameStatus::SetCheat(9, c.cheat9);
    CZMContextGame* race = Start({kHuman1, kComputer2}, c.raceType);
    ASSERT_NE(race, nullptr);
    auto* human = static_cast<CZMCar*>(CMAVOKelRegistrationManager::Get()->FindById(1, CZMCar::ms_classId, 0));
    ASSERT_NE(human, nullptr);
    CMAVONDLInterface::Get()->paused = 1;
    race->Update(0);
    EXPECT_EQ(CMAVONDLInterface::Get()->paused, 0u);
    auto* ghost = static_cast<CMAVOKelGame*>(World()->FindByName(CMAVOString("ghost_car")));
    EXPECT_EQ(ghost != nullptr, c.ghostCar);
    EXPECT_EQ(human->ghostFlag, c.ghostHumans ? 1 : 0);
    // Only the idle step does it: a second set-up would hide the ghost
    // again and mark the human car again.
    if (ghost != nullptr) ghost->GetNode()->SetAppCulled(false);
    human->ghostFlag = 0;
    race->Update(0);
    EXPECT_NE(race->phase, CMAVOKel::StateIdB());
    if (ghost != nullptr) {
      EXPECT_FALSE(ghost->GetNode()->GetAppCulled());
    }
    EXPECT_EQ(human->ghostFlag, 0);
    delete race;
  }
  CZMGameStatus::SetCheat(9, 0);
  CMAVONDLInterface::Get()->paused = 0;
}

// Restarts through idle (a time-trial retry, a restart from the results)
// reuse the ghost and its recorders, and give a car the look only once.
TEST_F(ZMRaceBuildTest, RestartsThroughIdleKeepOneGhost) {
  for (u32 raceType : {ZM_RACETYPE_TIMETRIAL, ZM_RACETYPE_ARCADE}) {
    SCOPED_TRACE(raceType);
    CZMGameStatus::SetCheat(9, raceType == ZM_RACETYPE_ARCADE ? 1 : 0);
    CZMContextGame* race = Start({kHuman1, kComputer2}, raceType);
    ASSERT_NE(race, nullptr);
    for (int pass = 0; pass < 3; ++pass) {
      race->phase = CMAVOKel::StateIdB();
      race->Update(0);
      if (CMAVOKel* ghost = World()->FindByName(CMAVOString("ghost_car"))) {
        // The last pass shows the ghost as a lap would; the next hides it.
        static_cast<CMAVOKelGame*>(ghost)->GetNode()->SetAppCulled(pass == 2 ? false : true);
      }
    }
    CZMCar* first = Cars().front();
    if (raceType == ZM_RACETYPE_TIMETRIAL) {
      u32 ghosts = 0;
      CMAVOKelInstanceIterator all(CMAVOKelGame::ms_classId, 1);
      while (CMAVOKel* object = all.Next()) {
        if (object->GetName().c_str() != nullptr && std::string(object->GetName().c_str()) == "ghost_car") ++ghosts;
      }
      EXPECT_EQ(ghosts, 1u);
      EXPECT_EQ(CMAVOKelRegistrationManager::Get()->CountInstances(CZMPluginCarRecorder::ms_classId, 1), 2u);
      EXPECT_EQ(RecordersUnder(first).at(0)->mode, CZMPluginCarRecorder::kModeRecording);
      auto* ghost = static_cast<CMAVOKelGame*>(World()->FindByName(CMAVOString("ghost_car")));
      EXPECT_EQ(LookOf(ghost->GetNode()).alphas, 1);
      EXPECT_EQ(LookOf(ghost->GetNode()).materials, 1);
      race->phase = CMAVOKel::StateIdB();
      race->Update(0);
      EXPECT_TRUE(ghost->GetNode()->GetAppCulled());
    } else {
      EXPECT_EQ(LookOf(first->GetNode()).alphas, 1);
      EXPECT_EQ(LookOf(first->GetNode()).materials, 1);
    }
    delete race;
  }
  CZMGameStatus::SetCheat(9, 0);
}

}  // namespace
namespace {

// A built race runs: the pads of the key map drive the two human cars
// through the phases and round their lap.
TEST_F(ZMRaceBuildTest, TheBuiltRaceRunsOnItsPads) {
  HostPadResetForTest();
  padtest::TestPads pads;
  HostPadSetSource(&pads);
  pads.Connect(0, PAD_BUTTON_A);
  pads.Connect(1, PAD_BUTTON_A);
  while (CAMAVOPadManager* old = CAMAVOPadManager::Find()) delete old;
  CMAVOKel* padManager = CMAVOPadManagerConsole::Create(zmtest::RaceRoot());
  zmtest::RaceRoot()->MoveToFront(padManager);
  CZMContextGame* race = Start({kHuman1, kHuman2}, ZM_RACETYPE_ARCADE, 1);
  ASSERT_NE(race, nullptr);
  CMAVONDLInterface* ndl = CMAVONDLInterface::Get();
  ndl->scaledFrameSteps = 1.0f;
  ndl->frameTime = 1.0f / 60.0f;
  std::vector<std::string> phases;
  int lappedAt = -1;
  for (int frame = 0; frame < 1200 && lappedAt < 0; ++frame) {
    ndl->frameStartTime = static_cast<f32>(frame) / 60.0f;
    ndl->frameStartTicks = frame * s64(OS_TIMER_CLOCK / 60);
    zmtest::RaceRoot()->RunStage1(MAVO_ALLSTAGES, 0);
    const char* phase = CZMContextGame::PhaseName(race->phase);
    if (phases.empty() || phases.back() != phase) phases.emplace_back(phase);
    const std::vector<CZMCar*> cars = Cars();
    if (std::all_of(cars.begin(), cars.end(), [](CZMCar* car) { return car->lapCount >= 2; })) lappedAt = frame;
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"Start", "Preview", "Countdown", "Go", "Racing"}));
  EXPECT_GT(lappedAt, 0);
  delete padManager;
  HostPadResetForTest();
}

// A user track is a save on the memory card holding the track's text, named
// after the track. Written by the track writer from a track as the editor
// holds it (its piece types and placed pieces under a manager, rebuilt
// without the race's steps), read back as a race reads a track named
// "MEM0:\" + the name, it is the same track: the same pieces and links;
// written again, the same bytes; and a race on it is built as on the track
// it was written from, with the same numbering and lengths (which only a
// race's rebuild works out).
TEST_F(ZMRaceBuildTest, AUserTrackWrittenToTheCardReadsBackAndRacesAsTheSameTrack) {
  // The card device reads the disc's opening banner when it is made.
  std::string banner(CMAVOStorageDeviceConsole::kOpeningBannerSize, '\0');
  std::memcpy(banner.data(), "BNR1", 4);
  disc.Write("opening.bnr", banner);
  HostCardSetFolder("");
  auto* storage = static_cast<CMAVOStorageDeviceManagerConsole*>(CMAVOStorageDeviceManagerConsole::Create(container));
  auto* device = static_cast<CMAVOStorageDeviceConsole*>(storage->GetDevice(0));
  storage->Refresh();

  // Each placed piece: id, type, start distance, each lane's start
  // distance and link; then the track's length.
  auto describe = [](CZMTrackManager* manager) {
    std::vector<std::string> pieces;
    CMAVOKelInstanceIterator all(CZMTrackPieceInstance::ms_classId, 0);
    while (CMAVOKel* object = all.Next()) {
      auto* piece = static_cast<CZMTrackPieceInstance*>(object);
      std::string text = std::to_string(piece->id) + " type " + std::to_string(piece->GetPieceTypeId()) + " at " +
                         Number(piece->GetStartDistance());
      for (s32 lane = 0; lane < piece->GetLaneCount(); ++lane) {
        const CZMTrackLaneLink* link = piece->GetLink(lane);
        text += " | " + Number(piece->GetLaneStartDistance(lane)) + " to " + std::to_string(link->toInstanceId) + ":" +
                std::to_string(link->toLane) + " from " + std::to_string(link->fromInstanceId) + ":" +
                std::to_string(link->fromLane) + " attribute " + std::to_string(link->attribute);
      }
      pieces.push_back(text);
    }
    std::sort(pieces.begin(), pieces.end());
    pieces.push_back("length " + Number(manager->GetTrackLength()));
    return pieces;
  };
  // A track as the editor holds it: the piece types and the track read
  // under a manager of its own, rebuilt without the race's steps.
  auto editorTrack = [&](const char* track) {
    auto* manager =
        static_cast<CZMTrackManager*>(CMAVOKelSystem::Get()->CreateObject(CZMTrackManager::ms_classId, container));
    for (const char* script : {racefixture::kTrackDefScript, track}) {
      CMAVOCacheKelScriptCreator reader(script, manager, CMAVOTokenCache::kSourceFile, 1000, 1);
    }
    EXPECT_EQ(manager->Rebuild(0), 1) << track;
    return manager;
  };
  // Saves the track under the save name; answers the save's text.
  auto save = [&](CZMTrackManager* manager, const char* name) {
    device->SetComment(name);
    CMAVOStorageDeviceScriptWriter writer;
    EXPECT_EQ(writer.Write(name, manager, device, CZMTrackManager::kTrackWriterMode), u32(MAVO_FILE_OK)) << name;
    device->SetComment("ZarmindaleSave");
    char* text = CMAVOStorageDeviceManagerConsole::LoadCardScript(0, name);
    const std::string out = text != nullptr ? text : "";
    MAVOFree(text);
    return out;
  };

  CZMTrackManager* written = editorTrack(racefixture::kTrackScript);
  const std::vector<std::string> track = describe(written);
  ASSERT_EQ(track.size(), 5u);
  char* text = written->WriteTrack();
  const std::string expected = text != nullptr ? text : "";
  MAVOFree(text);
  // The save holds the text the track writer gives, with the pieces at the
  // top level.
  EXPECT_EQ(save(written, "LOOP"), expected);
  EXPECT_EQ(expected.find("CZMTrackManager"), std::string::npos) << expected;
  delete written;

  CZMTrackManager* read = editorTrack("MEM0:\\LOOP");
  EXPECT_EQ(describe(read), track);
  EXPECT_EQ(save(read, "LOOP2"), expected);
  delete read;

  // A race on the user track, beside one on the disc's track.
  CZMContextGame* race = Start({kHuman1, kComputer2}, ZM_RACETYPE_ARCADE);
  ASSERT_NE(race, nullptr);
  const std::vector<std::string> raced = describe(
      static_cast<CZMTrackManager*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMTrackManager::ms_classId, 1)));
  EXPECT_EQ(raced.size(), track.size());
  delete race;
  std::string definition = racefixture::RaceDefinitionText({kHuman1, kComputer2}, ZM_RACETYPE_ARCADE, 3);
  definition.replace(definition.find(racefixture::kTrackScript), std::strlen(racefixture::kTrackScript), "MEM0:\\LOOP");
  Read(definition, container);
  auto* onCard = static_cast<CZMGameDef*>(container->Last());
  CZMContextGame::StartRace(onCard, 0);
  delete onCard;
  ASSERT_NE(CZMContextGame::Get(), nullptr);
  EXPECT_EQ(describe(static_cast<CZMTrackManager*>(
                CMAVOKelRegistrationManager::Get()->FindFirst(CZMTrackManager::ms_classId, 1))),
            raced);
  delete storage;
}

}  // namespace
