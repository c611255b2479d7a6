// The data of a small race, written as a disc folder: a room (its script,
// a scene file with "static_root", "dynamic_root", "Light_Dummy",
// "trackdummy" and the start-light gantry, a texture dictionary), a track
// definition of two four-lane piece types, a closed track of four pieces,
// two cars with level-of-detail models and texture effects, human and
// computer drivers, the key map, camera scripts for one to four players,
// power-up and car-trail scripts, a mine script that leaves one "mine"
// object each time it runs, the race context script, a loading script, the
// front end's script and a start-up script with the game database and the
// game status (cheat 2: every race one lap).
//
// WriteRaceFixtureData writes the whole tree into a folder; the race tests
// use it as their disc, and the program can be run on it with a race
// definition written by RaceDefinitionText.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NiMain/NiLODNode.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTextureEffect.h"
#include "NiMain/NiTriShape.h"
#include "engine/Mem/MAVOAllocator.h"
#include "tests/NiMain/NiTriangleFixture.h"
#include "tests/support/SceneFiles.h"

namespace racefixture {

// Paths as the scripts name them (the disc matches names without case).
inline constexpr const char* kRoomScript = "data\\rooms\\room1.kec";
inline constexpr const char* kTrackDefScript = "data\\tracks\\scripts\\defs.kec";
inline constexpr const char* kTrackScript = "data\\tracks\\scripts\\track.kec";
inline constexpr const char* kHumanDriver1 = "data\\drivers\\human1.kec";
inline constexpr const char* kHumanDriver2 = "data\\drivers\\human2.kec";
inline constexpr const char* kComputerDriver = "data\\drivers\\computer.kec";
inline constexpr const char* kCar1Script = "data\\cars\\scripts\\car1.kec";
inline constexpr const char* kCar2Script = "data\\cars\\scripts\\car2.kec";
inline constexpr const char* kStartUpScript = "scripts\\zmstup.kec";

// ---- Scene files ----

// A one-triangle shape of that name.
inline NiTriShape* FixtureTriangle(const char* name) { return NiNamedTriangle(name); }

inline NiNode* FixtureNode(const char* name, NiNode* parent) {
  auto* node = MAVO_NEW NiNode;
  node->SetName(name);
  if (parent != nullptr) parent->AddChild(node);
  return node;
}

inline NiTextureEffect* FixtureTextureEffect(const char* name, u32 textureMode, u32 coordMode) {
  auto* effect = MAVO_NEW NiTextureEffect;
  effect->SetName(name);
  effect->m_eTextureMode = textureMode;
  effect->m_eCoordMode = coordMode;
  return effect;
}

// The bytes of a scene file holding the root.
inline std::vector<u8> SceneFileBytes(NiAVObject* root) {
  NiRefPtr<NiAVObject> keep(root);
  return zmtest::NifBytes(root);
}

// The room: under "static_root" the geometry "floor" and "wall", "flame"
// (a strips box over (-4, -3, -2) .. (4, 5, 2)) under a "firebox" node at
// (10, 20, 0), "sunbox", and "mirror" under "chrome", which
// carries a sphere-mapped environment effect; under "dynamic_root" the
// nodes "Light_Dummy" and "trackdummy" (with "marker"), the four start-light
// positions and the four start-light templates.
inline std::vector<u8> RoomSceneBytes() {
  NiNode* root = FixtureNode("Scene Root", nullptr);
  NiNode* still = FixtureNode("static_root", root);
  still->AddChild(FixtureTriangle("floor"));
  NiNode* firebox = FixtureNode("firebox", still);
  firebox->SetTranslate(NiPoint3(10.0f, 20.0f, 0.0f));
  firebox->AddChild(zmtest::NamedStripsBox("flame", NiPoint3(-4.0f, -3.0f, -2.0f), NiPoint3(4.0f, 5.0f, 2.0f)));
  still->AddChild(FixtureTriangle("sunbox"));
  NiNode* chrome = FixtureNode("chrome", still);
  chrome->AddChild(FixtureTriangle("mirror"));
  NiTextureEffect* shine = FixtureTextureEffect("shine", NiTextureEffect::ENVIRONMENT_MAP, NiTextureEffect::SPHERE_MAP);
  chrome->AddChild(shine);
  chrome->AttachEffect(shine);
  still->AddChild(FixtureTriangle("wall"));
  NiNode* moving = FixtureNode("dynamic_root", root);
  FixtureNode("Light_Dummy", moving);
  FixtureNode("trackdummy", moving)->AddChild(FixtureTriangle("marker"));
  NiNode* gantry = FixtureNode("gantry", moving);
  static const char* const kPositions[] = {"strartlightdummy01", "strartlightdummy02", "strartlightdummy03",
                                           "strartlightdummy04"};
  static const char* const kTemplates[] = {"TO-startlightgreen", "TO-startlightred", "TO-startlightoff",
                                           "TO-StartSignModel"};
  for (const char* name : kPositions) FixtureNode(name, gantry);
  for (const char* name : kTemplates) FixtureNode(name, gantry);
  return SceneFileBytes(root);
}

// A car: a level-of-detail node "NAME_lod" with the levels "NAME_hi" and
// "NAME_lo", and a texture effect "NAME_glow" beside it.
inline std::vector<u8> CarSceneBytes(const std::string& name) {
  NiNode* root = FixtureNode("Scene Root", nullptr);
  auto* lod = MAVO_NEW NiLODNode;
  lod->SetName((name + "_lod").c_str());
  lod->AddChild(FixtureTriangle((name + "_hi").c_str()));
  lod->AddChild(FixtureTriangle((name + "_lo").c_str()));
  lod->SetRangeCount(2);
  lod->SetRange(0, 0.0f, 50.0f);
  lod->SetRange(1, 50.0f, 1000.0f);
  root->AddChild(lod);
  root->AddChild(FixtureTextureEffect((name + "_glow").c_str(), NiTextureEffect::PROJECTED_LIGHT,
                                      NiTextureEffect::WORLD_PARALLEL));
  return SceneFileBytes(root);
}

// A scene holding only a texture effect of that name (the track's effects).
inline std::vector<u8> EffectSceneBytes(const char* effectName) {
  NiNode* root = FixtureNode("Scene Root", nullptr);
  root->AddChild(FixtureTextureEffect(effectName, NiTextureEffect::PROJECTED_LIGHT, NiTextureEffect::WORLD_PARALLEL));
  return SceneFileBytes(root);
}

// A texture dictionary without textures.
inline std::vector<u8> EmptyDictionaryBytes() { return SceneFileBytes(FixtureNode("dictionary", nullptr)); }

// ---- Scripts ----

// A piece type of four lanes (or as many as asked).
inline std::string FixturePieceType(int id, const char* name, const char* angle, const char* length, const char* radius,
                                    int lanes = 4) {
  return std::string("class CZMTrackPiece{\n  name \"") + name + "\"\n  id " + std::to_string(id) +
         "\n  numberoflanes " + std::to_string(lanes) + "\n  numberofslices 10\n  trackangle " + angle +
         "\n  tracklength " + length + "\n  trackradius " + radius +
         "\n  trackstartangle 0.0, 0.0, 0.0\n  construct\n}\n";
}

// A closed track: straight, half turn, straight, half turn; every lane runs
// into the same lane of the next piece. Four lanes, or as many as asked.
inline std::string FixtureTrack(int lanes = 4) {
  const int types[4] = {10000, 10001, 10000, 10001};
  std::string text = "! Four pieces in a closed loop.\n";
  for (int i = 0; i < 4; ++i) {
    const int next = i < 3 ? i + 2 : 1;
    text += "class CZMTrackPieceInstance{ id " + std::to_string(i + 1) + " trackpieceid " + std::to_string(types[i]);
    for (int lane = 0; lane < lanes; ++lane) {
      text += " tracklaneto " + std::to_string(lane) + ", " + std::to_string(next) + ", " + std::to_string(lane);
    }
    text += " }\n";
  }
  return text;
}

// The mapping group of player n (pad n): accelerate, brake, lane left and
// right.
inline std::string FixturePadGroup(int n) {
  const std::string pad = std::to_string(n);
  return "class CMAVOVirtualControllerMappingGroup{ id " + pad +
         "\n"
         "  class CMAVOPadMapper{ name \"digaccel\" device pad padnumber " +
         pad +
         " digital pad_button_a }\n"
         "  class CMAVOPadMapper{ name \"digdeccel\" device pad padnumber " +
         pad +
         " digital pad_button_b }\n"
         "  class CMAVOPadMapper{ name \"digleft\" device pad padnumber " +
         pad +
         " digital pad_button_lleft }\n"
         "  class CMAVOPadMapper{ name \"digright\" device pad padnumber " +
         pad + " digital pad_button_lright }\n}\n";
}

// A camera script of n views, ids 1000 + k, each with a camera manager;
// the views split the screen side by side.
inline std::string FixtureCameras(int n) {
  std::string text = "! " + std::to_string(n) + " views.\n";
  for (int k = 0; k < n; ++k) {
    const float left = float(k) / float(n);
    const float right = float(k + 1) / float(n);
    text += "class CZMGameSubCamera{ id " + std::to_string(1000 + k) + " viewport " + std::to_string(left) + ", " +
            std::to_string(right) + ", 1.0, 0.0 class CZMPluginCameraManager{ } }\n";
  }
  return text;
}

// The car script: its model, a chassis part with a model of its own, and
// its handling (nothing when run for the database's set-up).
inline std::string FixtureCarScript(const char* model, const char* chassis) {
  return std::string(
             "ifndef initkec\n"
             "nif \"") +
         model +
         "\"\n"
         "class CMAVOKelGame{ name \"chassis\" nif \"" +
         chassis +
         "\" }\n"
         "carhandlingparam carh_acceleration, 0.5 carhandlingparam carh_drag, 0 carhandlingparam carh_dragc, 0\n"
         "carhandlingparam carh_topspeed, 2\n"
         "endif\n";
}

// The start-up's content: box set 1 holds cars 1 and 2 (with their
// resource arenas "rescar11" and "rescar12", each with a chassis model that
// stays loaded), four drivers, a start grid of four slots (lane, offset)
// and the game status with cheat 2 on.
inline std::string FixtureStartUp() {
  return R"(! The fixture's game database and status.
class CMAVOResourceArena{ name "rescar11"
  res CMAVOResourceInstanceNIF "data\cars\car1.nif"
  res CMAVOResourceInstanceNIF "data\cars\car1_chassis.nif" }
class CMAVOResourceArena{ name "rescar12"
  res CMAVOResourceInstanceNIF "data\cars\car2.nif"
  res CMAVOResourceInstanceNIF "data\cars\car2_chassis.nif" }
class CZMInfo{ name "zarmin database"
  class CZMDataList{ name "boxsets"
    class CZMDataList{ id 1 datalist { 1, "Red", "data\cars\scripts\car1.kec" 2, "Blue", "data\cars\scripts\car2.kec" } } }
  class CZMDataList{ name "drivers" datalist {
    1, "data\drivers\human1.kec" 2, "data\drivers\human2.kec" 3, "data\drivers\computer.kec" } }
  class CZMDataList{ name "startgrid" datalist { 1, "", 0, 0.0 2, "", 1, 2.0 3, "", 2, 4.0 4, "", 3, 6.0 } }
}
class CZMGameStatus{
  cheats 0, 0, 1, 0, 0, 0, 0, 0, 0, 0
  class CZMDataList{ name "completed championships" }
  class CZMDataList{ name "completed races" }
  class CZMDataList{ name "completed special" }
}
)";
}

// One entry of a race definition: the car and the driver, each a script
// name or (when the name is empty) a database id.
struct FixtureEntry {
  std::string car;
  std::string driver;
  unsigned carId = 0;
  unsigned driverId = 0;
};

// The text of a race definition on the fixture's room and track.
inline std::string RaceDefinitionText(const std::vector<FixtureEntry>& entries, unsigned raceType, unsigned laps) {
  std::string text = std::string("class CZMGameDef{ room \"") + kRoomScript + "\" track \"" + kTrackDefScript +
                     "\", \"" + kTrackScript + "\" cars {";
  for (const FixtureEntry& e : entries) {
    text += " " + (e.car.empty() ? std::to_string(e.carId) : "\"" + e.car + "\"") + ", ";
    text += e.driver.empty() ? std::to_string(e.driverId) : "\"" + e.driver + "\"";
  }
  text += " } laps " + std::to_string(laps) + " racetype " + std::to_string(raceType) + " }\n";
  return text;
}

// Every file of the fixture, path relative to the folder and contents.
inline std::vector<std::pair<std::string, std::vector<u8>>> FixtureFiles() {
  std::vector<std::pair<std::string, std::vector<u8>>> files;
  auto text = [&files](const std::string& path, const std::string& body) {
    files.emplace_back(path, std::vector<u8>(body.begin(), body.end()));
  };
  text("scripts/zmcontextgame.kec", "class CZMContextGame{ name \"race\" }\n");
  text("scripts/gui/loadingcontext.kec", "class CMAVOKelScript{ name \"Loading Context\" }\n");
  text("scripts/gui/front_end.kec", "! The front end is not part of the fixture.\n");
  text("scripts/userinit.kec", "! Nothing to set up.\n");
  text("scripts/zmstup.kec", FixtureStartUp());
  text("scripts/keymaps/keymap_game.kec",
       FixturePadGroup(1) + FixturePadGroup(2) + FixturePadGroup(3) + FixturePadGroup(4));
  text("scripts/cameras/camfull.kec", FixtureCameras(1));
  text("scripts/cameras/camsplit2.kec", FixtureCameras(2));
  text("scripts/cameras/camsplit3.kec", FixtureCameras(3));
  text("scripts/cameras/camsplit4.kec", FixtureCameras(4));
  text("scripts/ingame/powerupsnormal.kec", "class CMAVOKelScript{ name \"powerups normal\" }\n");
  text("scripts/ingame/powerupsffa.kec", "class CMAVOKelScript{ name \"powerups free-for-all\" }\n");
  text("data/careffects/cartrailsys.kec", "class CMAVOKelScript{ name \"car trails\" }\n");
  text("data/rooms/room1.kec", R"(! The room: its resources, the race world with the track manager, the
! running order, the power-up set-up and the object the cars hang under.
class CMAVOResourceArena{ name "room"
  res CMAVOResourceInstanceTextureDictionary "data\rooms\room.dct" }
class CZMWorld{ name "room world"
  nif "data\rooms\room.nif"
  class CMAVOKelGame{ name "Light_Dummy" node }
  class CZMTrackManager{ name "track manager" }
  class CZMRaceStatus{ name "running order" }
  class CZMPickUpGlobalSetup{ name "power-ups" }
}
)");
  files.emplace_back("data/rooms/room.nif", RoomSceneBytes());
  files.emplace_back("data/rooms/room.dct", EmptyDictionaryBytes());
  text("data/tracks/scripts/defs.kec",
       "! The track's resources and two piece types: a straight and a half turn.\n"
       "class CMAVOResourceArena{ name \"track\"\n"
       "  res CMAVOResourceInstanceTextureDictionary \"data\\tracks\\pieces.dct\"\n"
       "  res CMAVOResourceInstanceNIF \"data\\tracks\\trackfx.nif\" }\n" +
           FixturePieceType(10000, "straight", "0.0, 0.0, 0.0", "0.0, 32.0, 0.0", "0.0, 0.0, 0.0") +
           FixturePieceType(10001, "half turn", "0.0, 0.0, 3.14159265", "0.0, 0.0, 0.0", "0.0, 0.0, 10.0"));
  text("data/tracks/scripts/track.kec", FixtureTrack());
  text("data/tracks/scripts/mine.kec", "class CMAVOKelScript{ name \"mine\" }\n");
  files.emplace_back("data/tracks/pieces.dct", EmptyDictionaryBytes());
  files.emplace_back("data/tracks/trackfx.nif", EffectSceneBytes("track_glow"));
  text("data/cars/scripts/car1.kec", FixtureCarScript("data\\cars\\car1.nif", "data\\cars\\car1_chassis.nif"));
  text("data/cars/scripts/car2.kec", FixtureCarScript("data\\cars\\car2.nif", "data\\cars\\car2_chassis.nif"));
  files.emplace_back("data/cars/car1.nif", CarSceneBytes("car1"));
  files.emplace_back("data/cars/car2.nif", CarSceneBytes("car2"));
  files.emplace_back("data/cars/car1_chassis.nif", CarSceneBytes("chassis1"));
  files.emplace_back("data/cars/car2_chassis.nif", CarSceneBytes("chassis2"));
  text("data/drivers/human1.kec", "class CZMPluginCarPCont{ controllerid 1 }\n");
  text("data/drivers/human2.kec", "class CZMPluginCarPCont{ controllerid 2 }\n");
  text("data/drivers/human3.kec", "class CZMPluginCarPCont{ controllerid 3 }\n");
  text("data/drivers/human4.kec", "class CZMPluginCarPCont{ controllerid 4 }\n");
  text("data/drivers/computer.kec", "class CZMPluginCarAI{ }\n");
  return files;
}

// Writes the fixture into the folder (made if missing).
inline void WriteRaceFixtureData(const std::string& dir) {
  for (const auto& [relative, bytes] : FixtureFiles()) {
    const std::filesystem::path path = std::filesystem::path(dir) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
}

}  // namespace racefixture
