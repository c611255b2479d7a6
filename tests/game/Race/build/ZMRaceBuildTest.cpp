// Races built from the fixture data: the order of the build, the start
// grid and the cameras, mines and power-ups, the update groups, geometry
// preparation and texture effects, the cars' resources, and the ghost cars.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "engine/Controller/MAVOControllerRegistration.h"
#include "engine/Game/MAVOGameRegistration.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/NDL/MAVONodeIterator.h"
#include "engine/ResManager/MAVOResourceInstanceNIF.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/ResManager/MAVOResourceRegistration.h"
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
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/game/Race/race_fixture_data.h"

namespace {

using racefixture::FixtureEntry;

CMAVOKel* RaceBuildRoot() {
  static bool done = false;
  if (!done) {
    done = true;
    NiRegisterCollisionClasses();
    MAVORegisterKelClasses();
    MAVORegisterKelScriptClasses();
    MAVORegisterControllerClasses();
    NiStream::RegisterObjectLoaders();
    NiRegisterSceneClasses();
    NiRegisterGeometryClasses();
    MAVORegisterResourceClasses();
    MAVORegisterGameClasses();
    ZMRegisterRacingClasses();
    MAVORegisterRaceFlowClasses();
    ZMRegisterEffectsClasses();
    ZMRegisterCameraClasses();
    CMAVOKelSystem::Get()->Startup();
  }
  return CMAVOKelSystem::Get()->root;
}

// The build's log: the build's own steps and the calls of the loading
// screen and the fade that the test's hooks stand in for.
std::vector<std::string> g_raceBuildLog;
void RaceBuildNote(const char* line) { g_raceBuildLog.emplace_back(line); }

// A renderer that records the geometry handed to it for preparation.
class RaceBuildRenderer : public NiRenderer {
 public:
  NiObject* NewClone() override { return nullptr; }
  const char* GetDriverDescription() const override { return "race build double"; }
  u32 GetFlags() const override { return 0; }
  bool SetRenderTarget(NiRenderedTexture*) override { return true; }
  void PresentFrame() override {}
  void ClearBuffers(const NiRect*, u32) override {}
  u32 GetScreenWidth() const override { return 640; }
  u32 GetScreenHeight() const override { return 480; }
  u32 GetBitDepth() const override { return 24; }
  NiPixelData* TakeScreenshot() override { return nullptr; }
  const NiPixelFormatDesc* FindPixelFormat(const NiTexture::FormatPrefs&) override { return nullptr; }
  void BlitPixelData(NiBltSource*, const NiRect*, u32, u32) override {}
  void SetBackgroundColor(const NiColor&) override {}
  void SetCameraData(const NiPoint3&, const NiPoint3&, const NiPoint3&, const NiPoint3&, const NiCameraFrustum&,
                     const NiRect&) override {}
  void DrawTriShape(NiTriShapeData*, NiSkinInstance*, const NiTransformRecord&, const NiBound&) override {}
  void DrawTriangles(NiTrianglesData*, const NiTransformRecord&, const NiBound&) override {}
  void DrawTriStrip(NiTriStripData*, const NiTransformRecord&, const NiBound&) override {}
  void DrawTriStrips(NiTriStripsData*, NiSkinInstance*, const NiTransformRecord&, const NiBound&) override {}
  void DrawParticles(NiParticlesData*, const NiTransformRecord&, const NiBound&) override {}
  void DrawLines(NiLinesData*, const NiTransformRecord&, const NiBound&) override {}
  void DrawScreenPolygon(NiScreenPolygon*) override {}
  void DrawScreenTexture(NiScreenTexture*) override {}
  void SetActivePlanes(u32, u32, u32, u32) override {}
  bool PrecacheTexture(NiSourceTexture*) override { return true; }
  bool CreateRenderTarget(NiRenderedTexture*) override { return true; }
  void PreparePalette(NiPalette*) override {}
  u32 PrecacheGeometry(NiGeometryData* data) override {
    prepared.push_back(data);
    return 1;
  }
  std::vector<NiGeometryData*> prepared;
};

class ZMRaceBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RaceBuildRoot();
    racefixture::WriteRaceFixtureData(disc.dir());
    savedHooks = ZMGetRaceHooks();
    ZMRaceHooks& hooks = ZMGetRaceHooks();
    hooks.drawLoadingScreen = [](CMAVOKel*) { g_raceBuildLog.emplace_back("draw loading"); };
    hooks.fadeLoadingScreen = [](CMAVOKel*, f32 from, f32 to, f32 duration) {
      g_raceBuildLog.push_back("fade loading " + Number(from) + " " + Number(to) + " " + Number(duration));
    };
    hooks.setLoadingProgressScale = [](CMAVOKel*, f32 scale) {
      g_raceBuildLog.push_back("progress scale " + Number(scale));
    };
    hooks.fadeBlack = [](const char* root, f32 from, f32 to, f32 duration) {
      g_raceBuildLog.push_back("fade black '" + std::string(root) + "' " + Number(from) + " " + Number(to) + " " +
                               Number(duration));
    };
    g_raceBuildLog.clear();
    ZMSetRaceBuildTraceFunction(RaceBuildNote);
    renderer = MAVO_NEW RaceBuildRenderer;
    savedRenderer = CMAVONDLInterface::Get()->renderer;
    CMAVONDLInterface::Get()->renderer = renderer;
    CMAVONDLInterface::Get()->frameStartTime = 0.0f;

    container = CMAVOKelScript::Create(RaceBuildRoot());
    Read("class CMAVOResourceManager{ }", RaceBuildRoot());
    {
      CMAVOCacheKelScriptCreator startUp(racefixture::kStartUpScript, container, CMAVOTokenCache::kSourceFile, 1000,
                                         1);
    }
    // The fixture's status makes every race one lap; the tests choose.
    CZMGameStatus::SetCheat(2, 0);
  }
  void TearDown() override {
    delete CZMContextGame::Get();
    delete container;
    if (CMAVOKel* loading = RaceBuildRoot()->FindByName(CMAVOString("Loading Context"))) delete loading;
    delete CMAVOResourceManager::Get();
    ZMSetRaceBuildTraceFunction(nullptr);
    ZMGetRaceHooks() = savedHooks;
    CMAVONDLInterface::Get()->renderer = savedRenderer;
    g_raceBuildLog.clear();
  }

  static std::string Number(f32 value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
  }
  void Read(const std::string& text, CMAVOKel* current) {
    CMAVOCacheKelScriptCreator reader(text.c_str(), current, CMAVOTokenCache::kSourceText, 1000, 1);
  }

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
  static CMAVOKel* Named(const char* name) { return RaceBuildRoot()->FindByName(CMAVOString(name)); }
  static u32 CountNamed(CMAVOKel* parent, const char* name) {
    u32 n = 0;
    for (CMAVOKel* child = parent->First(); child != nullptr; child = parent->Next(child)) {
      if (child->GetName().c_str() != nullptr && std::string(child->GetName().c_str()) == name) ++n;
    }
    return n;
  }

  DiscRoot disc;
  ZMRaceHooks savedHooks;
  NiRefPtr<NiRenderer> savedRenderer;
  RaceBuildRenderer* renderer = nullptr;
  CMAVOKel* container = nullptr;
};

const FixtureEntry kHuman1{racefixture::kCar1Script, racefixture::kHumanDriver1};
const FixtureEntry kHuman2{racefixture::kCar2Script, racefixture::kHumanDriver2};
const FixtureEntry kComputer1{racefixture::kCar1Script, racefixture::kComputerDriver};
const FixtureEntry kComputer2{racefixture::kCar2Script, racefixture::kComputerDriver};

TEST_F(ZMRaceBuildTest, BuildsInItsOrder) {
  // Car 1 by its database id (box set 1, car 1) with the first human
  // driver by id, car 2 by script name with a computer driver.
  FixtureEntry byId;
  byId.carId = 11;
  byId.driverId = 1;
  CZMContextGame* race = Start({byId, kComputer2}, ZM_RACETYPE_ARCADE);
  ASSERT_NE(race, nullptr);
  std::vector<std::string> flushAll;
  for (const char* arena : {"rescar11", "rescar12", "DEFAULT", "cars", "track", "room", "cam", "fx", "fx resources",
                            "cam resources", "trackOTextures"}) {
    flushAll.push_back(std::string("flush arena ") + arena);
  }
  std::vector<std::string> expected = {
      // The race start: loading screen, race context.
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

}  // namespace
