// The trail system naming and the wheel smoke, on races built from the
// fixture data (the world given id 1, as the disc's rooms give it) with car
// scripts that carry trail and skid emitters, the two smoke emitters, the
// "smoke" system and the smoke plug-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/Game/MAVOGameParticleEmitter.h"
#include "engine/Game/MAVOGameParticleSys.h"
#include "engine/Game/MAVOGameTriangleEmitter.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/CarEffects/CZMPluginTrail.h"
#include "game/CarEffects/CZMSmokingWheels.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/cars/zmcar.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/engine/ResManager/res_test_support.h"
#include "tests/engine/System/kec_test_support.h"
#include "tests/game/Race/race_fixture_data.h"
#include "tests/support/HooksGuard.h"
#include "tests/support/RaceRoot.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace {

using racefixture::FixtureEntry;

// Runs races whose cars carry trail, skid and smoke parts, then checks what the plug-ins did to
// the emitters around them. The trail plug-in takes names from two static counters, so its results
// depend on how many were read before it, and each test starts both at 1. The smoke plug-in takes
// a world box from a named object in the room, and its stage method restarts the car's two smoke
// emitters while the car is inside that box. The fixture writes the scripts to a scratch disc,
// starts the race through a shared container and takes all of it down again after each test.
constexpr const char* kSmokeCarScript = "data\\cars\\scripts\\smokecar.kec";

// Car 1 of the fixture with a trail emitter named by `setsystem`, two skid
// emitters, the smoke emitters and system, and the smoke plug-in reading
// the box `box`.
std::string SmokeCarScript(const std::string& box) {
  // The class blocks become children of the car in this order. The tests find them again by the
  // names given here, so a renamed emitter must be renamed in the tests too. The trail block
  // carries both `color` and `setsystem`, which shows that the one word does not stop the other
  // from being read.
  return "ifndef initkec\n"
         "nif \"data\\cars\\car1.nif\"\n"
         "ifndef carmodelonly\n"
         "class CMAVOGameTriangleEmitter{ name \"trail\" class CZMPluginTrail{ color setsystem } }\n"
         "class CMAVOGameTriangleEmitter{ name \"skid1\" class CZMPluginTrail{ setsystemskid 1 } }\n"
         "class CMAVOGameTriangleEmitter{ name \"skid2\" class CZMPluginTrail{ setsystemskid 2 } }\n"
         "class CMAVOGameParticleSys{ name \"smoke\" particles 8 }\n"
         "class CMAVOGameParticleEmitter{ name \"smokeemmiterL\" system \"smoke\" }\n"
         "class CMAVOGameParticleEmitter{ name \"smokeemmiterR\" system \"smoke\" }\n"
         "class CZMSmokingWheels{ box \"" +
         box +
         "\" }\n"
         "endif\n"
         "endif\n";
}

// Makes the missing folders first, then replaces the file if there is one. Binary mode keeps the
// line ends as they stand in the text. The same helper overwrites the fixture's room and writes
// the car script.
void WriteSmokeFile(const std::string& dir, const std::string& relative, const std::string& text) {
  const std::filesystem::path path = std::filesystem::path(dir) / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

class SmokeTrailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zmtest::RaceRoot();
    racefixture::WriteRaceFixtureData(disc.dir());
    // The room's world gets id 1, so that the car scripts find its scene.
    std::ifstream in(std::filesystem::path(disc.dir()) / "data/rooms/room1.kec");
    // The whole room is read into memory before the same path is written again, because the write
    // truncates the file.
    std::string room((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 17 is the length of the searched text, quotes included: 4 for the word, 1 for the space, 12
    // for the quoted name. If the fixture's room stops containing that text, find gives npos and
    // replace throws, so the test fails here and not later with a missing box.
    room.replace(room.find("name \"room world\""), 17, "name \"room world\" id 1");
    WriteSmokeFile(disc.dir(), "data/rooms/room1.kec", room);
    raceHooks.emplace(ZMGetRaceHooks());
    renderer = MAVO_NEW restest::RendererDouble;
    // The old renderer is kept in a counted pointer so that it outlives its replacement in the
    // interface, and TearDown can put it back.
    savedRenderer = CMAVONDLInterface::Get()->renderer;
    CMAVONDLInterface::Get()->renderer = renderer;
    CMAVONDLInterface::Get()->frameStartTime = 0.0f;
    // Definitions and loose emitters are read into this container, so container->Last() is the
    // object read most recently.
    container = CMAVOKelScript::Create(zmtest::RaceRoot());
    zmtest::ReadScript("class CMAVOResourceManager{ }", zmtest::RaceRoot());
    CMAVOCacheKelScriptCreator startUp(racefixture::kStartUpScript, container, CMAVOTokenCache::kSourceFile, 1000, 1);
    // The counters are static and keep their value from one test to the next. Without this reset
    // the expected names would depend on the order in which the tests run.
    CZMPluginTrail::ms_trailCounter = 1;
    CZMPluginTrail::ms_skidCounter = 1;
  }
  void TearDown() override {
    // The race goes first, while the container, the resource manager, the hooks and the test
    // renderer it was built with are still there. The renderer is put back at the very end for the
    // same reason.
    delete CZMContextGame::Get();
    delete container;
    // Some tests start no race, so this context is deleted just when it is found.
    if (CMAVOKel* loading = zmtest::RaceRoot()->FindByName(CMAVOString("Loading Context"))) delete loading;
    delete CMAVOResourceManager::Get();
    raceHooks.reset();
    CMAVONDLInterface::Get()->renderer = savedRenderer;
    // One test sets the frame time to half a second. The interface is shared, so the value is
    // cleared for the tests that follow.
    CMAVONDLInterface::Get()->frameTime = 0.0f;
  }

  // A race of `cars` smoke cars with the box name, the first one human.
  std::vector<CZMCar*> StartSmokeRace(u32 cars, const std::string& box = "firebox") {
    // The car script has to be on the disc before the race starts, since the entries below name it
    // by path. Each entry uses the same script, so each car gets its own full set of emitters.
    WriteSmokeFile(disc.dir(), "data/cars/scripts/smokecar.kec", SmokeCarScript(box));
    std::vector<FixtureEntry> entries;
    for (u32 k = 0; k < cars; ++k) {
      entries.push_back({kSmokeCarScript, k == 0 ? racefixture::kHumanDriver1 : racefixture::kComputerDriver});
    }
    zmtest::ReadScript(racefixture::RaceDefinitionText(entries, 0, 1), container);
    // The definition is the container's last child right after the read. It is deleted once the
    // race has started, and a later BuildRace on the context works without it.
    auto* definition = static_cast<CZMGameDef*>(container->Last());
    CZMContextGame::StartRace(definition, 0);
    delete definition;
    return Cars();
  }
  // Collects the cars through the class's registered instances and not through the race. The tests
  // rely on the order being that of the grid.
  static std::vector<CZMCar*> Cars() {
    std::vector<CZMCar*> cars;
    CMAVOKelInstanceIterator all(CZMCar::ms_classId, 0);
    while (CMAVOKel* car = all.Next()) cars.push_back(static_cast<CZMCar*>(car));
    return cars;
  }
  // Gives an empty string both for a missing emitter and for one without a system name, because
  // building a std::string from a null pointer is undefined. The cast is unchecked, so the name
  // must belong to a triangle emitter.
  static std::string SystemOf(CZMCar* car, const char* emitter) {
    auto* found = static_cast<CMAVOGameTriangleEmitter*>(car->FindByName(CMAVOString(emitter)));
    return found != nullptr && found->GetSystemName().c_str() != nullptr ? found->GetSystemName().c_str() : "";
  }
  static CMAVOGameParticleEmitter* Emitter(CZMCar* car, const char* name) {
    return static_cast<CMAVOGameParticleEmitter*>(car->FindByName(CMAVOString(name)));
  }
  static CZMSmokingWheels* Smoke(CZMCar* car) {
    return static_cast<CZMSmokingWheels*>(car->FindChildByClass(CZMSmokingWheels::ms_classId));
  }

  DiscRoot disc;
  std::optional<zmtest::HooksGuard<ZMRaceHooks>> raceHooks;
  NiRefPtr<NiRenderer> savedRenderer;
  restest::RendererDouble* renderer = nullptr;
  CMAVOKel* container = nullptr;
};

// ---- Trail names ------------------------------------------------------------------

TEST_F(SmokeTrailTest, TrailAndSkidNamesComeInTurn) {
  // Trails run through four names: six of them from count 1 use 1, 2, 3, 4, 1, 2 and leave 3.
  // Skids run through twelve counts, two for each of six names, the odd count for variant 1 and
  // the even one for variant 2. So counts 5 and 6 give the third pair, and 11 and 12 the sixth. A
  // variant other than 1 is taken as the second. When the count does not fit the variant, or lies
  // outside the cycle, the naming starts again at the first name.
  const struct {
    const char* name;
    s32 trail, skid;                   // the counters before
    std::string lines;                 // the emitters' plug-in lines, one emitter each
    std::vector<std::string> systems;  // their system names after
    s32 trailAfter, skidAfter;
  } rows[] = {
      {"six trails since the start",
       1,
       1,
       "setsystem|setsystem|setsystem|setsystem|setsystem|setsystem",
       {"FirstTSys", "SecondTSys", "ThirdTSys", "FourthTSys", "FirstTSys", "SecondTSys"},
       3,
       1},
      {"three cars' two skids",
       1,
       1,
       "setsystemskid 1|setsystemskid 2|setsystemskid 1|setsystemskid 2|setsystemskid 1|setsystemskid 2",
       {"FirstTSysSkid", "FirstTSysSkid2", "SecondTSysSkid", "SecondTSysSkid2", "ThirdTSysSkid", "ThirdTSysSkid2"},
       1,
       7},
      {"the sixth car's skids, then the cycle again",
       1,
       11,
       "setsystemskid 1|setsystemskid 3|setsystemskid 1",
       {"SixthTSysSkid", "SixthTSysSkid2", "FirstTSysSkid"},
       1,
       2},
      {"variant 1 at an even count", 1, 2, "setsystemskid 1", {"FirstTSysSkid"}, 1, 2},
      {"variant 2 at an odd count", 1, 5, "setsystemskid 2", {"FirstTSysSkid2"}, 1, 2},
      {"a trail count out of its cycle", 9, 1, "setsystem", {"FirstTSys"}, 2, 1},
      {"color alone", 1, 1, "color", {"keep"}, 1, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Set for each row, since the row before leaves its own counts behind.
    CZMPluginTrail::ms_trailCounter = row.trail;
    CZMPluginTrail::ms_skidCounter = row.skid;
    std::vector<CMAVOGameTriangleEmitter*> emitters;
    std::string lines = row.lines;
    // Walks the pieces between the bars. With "setsystem|setsystem" the first bar is at 9, so the
    // next piece starts at 10; there no bar is found, the rest is taken whole and `at` becomes
    // npos, which ends the loop.
    for (std::size_t at = 0; at != std::string::npos;) {
      const std::size_t bar = lines.find('|', at);
      const std::string line = lines.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
      // The emitter gets the system "keep" before the plug-in is read. A plug-in line that names
      // nothing therefore leaves "keep" in place, which is what the last row expects.
      zmtest::ReadScript("class CMAVOGameTriangleEmitter{ system \"keep\" class CZMPluginTrail{ " + line + " } }",
                         container);
      emitters.push_back(static_cast<CMAVOGameTriangleEmitter*>(container->Last()));
      at = bar == std::string::npos ? bar : bar + 1;
    }
    ASSERT_EQ(emitters.size(), row.systems.size());
    for (std::size_t i = 0; i < emitters.size(); ++i) {
      EXPECT_STREQ(emitters[i]->GetSystemName().c_str(), row.systems[i].c_str()) << i;
      auto* plugin = emitters[i]->FindChildByClass(CZMPluginTrail::ms_classId);
      ASSERT_NE(plugin, nullptr);
      // Stage 0 means the plug-in asks for no stage calls: its work is finished once its lines are
      // read.
      EXPECT_EQ(plugin->GetEnableStage(), 0u);
      delete emitters[i];
    }
    EXPECT_EQ(CZMPluginTrail::ms_trailCounter, row.trailAfter);
    EXPECT_EQ(CZMPluginTrail::ms_skidCounter, row.skidAfter);
  }
}

TEST_F(SmokeTrailTest, OutsideATriangleEmitterTheNamingDoesNothing) {
  kectest::ErrorLog errors;
  zmtest::ReadScript("class CMAVOKelScript{ class CZMPluginTrail{ setsystem setsystemskid 2 color } }", container);
  // Three words are read but two errors come out. The counters stay at 1, so a naming that found
  // no emitter uses up no turn for the next one.
  EXPECT_EQ(errors.lines.size(), 2u);
  EXPECT_EQ(CZMPluginTrail::ms_trailCounter, 1);
  EXPECT_EQ(CZMPluginTrail::ms_skidCounter, 1);
}

TEST_F(SmokeTrailTest, TheCountersRunOnIntoTheNextRace) {
  std::vector<CZMCar*> cars = StartSmokeRace(3);
  ASSERT_EQ(cars.size(), 3u);
  const char* const trails[] = {"FirstTSys", "SecondTSys", "ThirdTSys"};
  const char* const skids[][2] = {
      {"FirstTSysSkid", "FirstTSysSkid2"}, {"SecondTSysSkid", "SecondTSysSkid2"}, {"ThirdTSysSkid", "ThirdTSysSkid2"}};
  for (u32 k = 0; k < 3; ++k) {
    // Cars are built in grid order; the k-th car of the definition.
    CZMCar* car = cars[k];
    EXPECT_EQ(SystemOf(car, "trail"), trails[k]) << k;
    EXPECT_EQ(SystemOf(car, "skid1"), skids[k][0]) << k;
    EXPECT_EQ(SystemOf(car, "skid2"), skids[k][1]) << k;
  }
  EXPECT_EQ(CZMPluginTrail::ms_trailCounter, 4);
  // The next race's first car.
  CZMContextGame::Get()->BuildRace();
  cars = Cars();
  ASSERT_EQ(cars.size(), 3u);
  EXPECT_EQ(SystemOf(cars[0], "trail"), "FourthTSys");
  EXPECT_EQ(SystemOf(cars[1], "trail"), "FirstTSys");
  EXPECT_EQ(SystemOf(cars[0], "skid1"), "FourthTSysSkid");
}

// ---- Wheel smoke ------------------------------------------------------------------

TEST_F(SmokeTrailTest, TheBoxComesFromTheFireboxStripsAfterTheBuild) {
  std::vector<CZMCar*> cars = StartSmokeRace(1);
  ASSERT_EQ(cars.size(), 1u);
  CZMSmokingWheels* smoke = Smoke(cars[0]);
  ASSERT_NE(smoke, nullptr);
  EXPECT_EQ(smoke->GetEnableStage(), MAVO_PRESTAGE1);
  // "flame" over (-4, -3, -2) .. (4, 5, 2) under "firebox" at (10, 20, 0).
  EXPECT_EQ(smoke->boxMinimum, NiPoint3(6, 17, -2));
  EXPECT_EQ(smoke->boxMaximum, NiPoint3(14, 25, 2));
  // The name may be that of the node or of the strips below it, with the same box as the result.
  // The other three rows give no box, whether the object is of the wrong kind or is not there.
  const struct {
    const char* name;
    const char* object;
    bool box;
  } rows[] = {
      {"the firebox node", "firebox", true},       {"its strips", "flame", true},
      {"a triangle shape", "floor", false},        {"a node holding a triangle shape first", "chrome", false},
      {"a name the room lacks", "nothing", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    zmtest::ReadScript(std::string("class CZMSmokingWheels{ box \"") + row.object + "\" }", cars[0]);
    auto* fresh = static_cast<CZMSmokingWheels*>(cars[0]->Last());
    EXPECT_EQ(fresh->HasBox(), row.box);
    if (row.box) {
      EXPECT_EQ(fresh->boxMaximum, NiPoint3(14, 25, 2));
    }
    // A box that cannot be read leaves the one read before.
    zmtest::ReadScript(std::string("box \"") + row.object + "\"", smoke);
    EXPECT_EQ(smoke->boxMinimum, NiPoint3(6, 17, -2));
    // Removed so that the plug-in under test is the car's sole one again before the next row.
    delete fresh;
  }
}

TEST_F(SmokeTrailTest, InsideTheBoxBothEmittersRestartAndSmokeForTwoAndAHalfSeconds) {
  std::vector<CZMCar*> cars = StartSmokeRace(1);
  ASSERT_EQ(cars.size(), 1u);
  CZMCar* car = cars[0];
  CZMSmokingWheels* smoke = Smoke(car);
  CMAVOGameParticleEmitter* left = Emitter(car, "smokeemmiterL");
  CMAVOGameParticleEmitter* right = Emitter(car, "smokeemmiterR");
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  const struct {
    const char* name;
    NiPoint3 at;
    bool smokes;
  } rows[] = {
      {"inside", NiPoint3(10, 20, 0), true},
      {"on the low x face", NiPoint3(6, 20, 0), false},
      {"on the high z face", NiPoint3(10, 20, 2), false},
      {"beside", NiPoint3(30, 20, 0), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Cleared before each row, or the 2.5 s left by the inside row would pass for smoke in the
    // rows after it.
    left->SetEjectionLeft(0.0f);
    right->SetEjectionLeft(0.0f);
    car->GetNode()->SetTranslate(row.at);
    // 0 keeps the plug-in alive. The box's faces count as outside: x = 6 is its minimum and z = 2
    // its maximum, and neither starts smoke.
    EXPECT_EQ(smoke->PreStage1(CZMContextGame::StateRacing()), 0);
    EXPECT_EQ(left->GetEjectionLeft(), row.smokes ? 2.5f : 0.0f);
    EXPECT_EQ(right->GetEjectionLeft(), row.smokes ? 2.5f : 0.0f);
  }
  // Out of the box, the smoke lasts 2.5 s of frame time: five frames of
  // half a second.
  car->GetNode()->SetTranslate(NiPoint3(10, 20, 0));
  smoke->PreStage1(CZMContextGame::StateRacing());
  car->GetNode()->SetTranslate(NiPoint3(30, 20, 0));
  CMAVONDLInterface::Get()->frameTime = 0.5f;
  u32 smoking = 0;
  for (int frame = 0; frame < 10; ++frame) {
    smoke->PreStage1(CZMContextGame::StateRacing());
    // Counted before the emitter's own stage takes off the frame time, so the values seen are 2.5,
    // 2.0, 1.5, 1.0 and 0.5. Counting afterwards would give four. The remaining frames show that
    // nothing restarts the smoke outside the box.
    if (left->GetEjectionLeft() > 0.0f) ++smoking;
    left->PreStage1(CZMContextGame::StateRacing());
  }
  EXPECT_EQ(smoking, 5u);

  // Without its left emitter (and with a stand-in of that name that is no
  // emitter) the right one still restarts.
  delete left;
  // The name alone now leads to an object of another class, so the plug-in has to check what it
  // found before it uses it as an emitter.
  zmtest::ReadScript("class CMAVOKelScript{ name \"smokeemmiterL\" }", car);
  right->SetEjectionLeft(0.0f);
  car->GetNode()->SetTranslate(NiPoint3(10, 20, 0));
  EXPECT_EQ(smoke->PreStage1(CZMContextGame::StateRacing()), 0);
  EXPECT_EQ(right->GetEjectionLeft(), 2.5f);
}

TEST_F(SmokeTrailTest, WithoutABoxTheIdleRaceTakesTheSmokeAway) {
  std::vector<CZMCar*> cars = StartSmokeRace(1, "nothing");
  ASSERT_EQ(cars.size(), 1u);
  CZMCar* car = cars[0];
  CZMSmokingWheels* smoke = Smoke(car);
  ASSERT_NE(smoke, nullptr);
  EXPECT_FALSE(smoke->HasBox());
  // Racing, nothing happens.
  EXPECT_EQ(smoke->PreStage1(CZMContextGame::StateRacing()), 0);
  EXPECT_NE(Emitter(car, "smokeemmiterL"), nullptr);
  // Idle: the system, both emitters and the plug-in go.
  EXPECT_EQ(smoke->PreStage1(CMAVOKel::StateIdB()), 1);
  delete smoke;
  EXPECT_EQ(Emitter(car, "smokeemmiterL"), nullptr);
  EXPECT_EQ(Emitter(car, "smokeemmiterR"), nullptr);
  // The system is looked up through the registration manager and not below the car, so one left
  // over elsewhere would be noticed too.
  EXPECT_EQ(CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString("smoke"), CMAVOGameParticleSys::ms_classId, 1),
            nullptr);
  // The trail's triangle emitter stays.
  EXPECT_NE(car->FindByName(CMAVOString("trail")), nullptr);
}

}  // namespace
