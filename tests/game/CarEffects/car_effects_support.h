// What the car effect tests share: races built from the race fixture data
// with a car script of the test's own (written on the fixture's disc with
// any further files: small test textures and models), the registration
// of everything a race with its effects needs, and a few finders.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "NiMain/NiDevImageConverter.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/Camera/CZMGameSubCamera.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/SceneEffects/ZMEffectsUpdate.h"
#include "game/cars/zmcar.h"
#include "game/core/ZMWorld.h"
#include "platform/os/OSRandom.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/engine/ResManager/res_test_support.h"
#include "tests/game/Race/race_fixture_data.h"
#include "tests/support/HooksGuard.h"
#include "tests/support/RaceRoot.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace careffects {

// The registrations a race with the car effects needs.
inline CMAVOKel* Root() { return zmtest::RaceRoot(); }

// A 16 x 16 opaque picture of one colour.
inline std::vector<u8> SolidTga(u8 r, u8 g, u8 b) {
  std::vector<u8> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 0, 24, 0};
  for (int i = 0; i < 16 * 16; ++i) tga.insert(tga.end(), {b, g, r});
  return tga;
}

inline void WriteDiscFile(const std::string& dir, const std::string& relative, const std::vector<u8>& bytes) {
  const std::filesystem::path path = std::filesystem::path(dir) / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void WriteDiscText(const std::string& dir, const std::string& relative, const std::string& text) {
  WriteDiscFile(dir, relative, std::vector<u8>(text.begin(), text.end()));
}

// A car script: car 1's model and handling, and the effect lines (inside
// "ifndef carmodelonly", as the disc's cars carry them).
inline std::string CarScript(const std::string& effects) {
  return "ifndef initkec\n"
         "nif \"data\\cars\\car1.nif\"\n"
         "carhandlingparam carh_acceleration, 0.5 carhandlingparam carh_drag, 0 carhandlingparam carh_dragc, 0\n"
         "ifndef carmodelonly\n" +
         effects +
         "\nendif\n"
         "endif\n";
}

// The signs over a player's car: the proximity alarm, the sliding warning
// (with a distance line, which changes nothing) and the player
// identification, with the test textures of WriteSignTextures.
inline std::string SignLines() {
  return "class CZMPluginProximityAlarm { tif \"data\\careffects\\testalarmm\", \"data\\careffects\\testalarml\", "
         "\"data\\careffects\\testalarmr\" }\n"
         "class CZMPluginCarWarning { tif \"data\\careffects\\testwarning\" distance 50 }\n"
         "class CZMPluginPlayerID { tga \"data\\careffects\\testid\" }\n";
}

// The signs' test textures and the four pad numbers' (each its own
// colour).
inline void WriteSignTextures(const std::string& dir) {
  WriteDiscFile(dir, "data/careffects/testalarmm.tga", SolidTga(255, 0, 0));
  WriteDiscFile(dir, "data/careffects/testalarml.tga", SolidTga(0, 255, 0));
  WriteDiscFile(dir, "data/careffects/testalarmr.tga", SolidTga(0, 0, 255));
  WriteDiscFile(dir, "data/careffects/testwarning.tga", SolidTga(255, 255, 0));
  WriteDiscFile(dir, "data/careffects/testid.tga", SolidTga(128, 128, 128));
  for (int k = 1; k <= 4; ++k) {
    WriteDiscFile(dir, "data/careffects/player" + std::to_string(k) + ".tga", SolidTga(u8(k * 60), 10, 10));
  }
}

// A human driver script: a player controller with the name and pad
// (controller id).
inline std::string NamedDriverScript(const std::string& name, int controllerId) {
  return "class CZMPluginCarPCont{ name \"" + name + "\" controllerid " + std::to_string(controllerId) + " }\n";
}

// The fixture: the race data on a disc folder, the resource manager and a
// renderer double, the start-up script read; races start from a car
// script of the test's own.
class Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Root();
    racefixture::WriteRaceFixtureData(disc.dir());
    raceHooks.emplace(ZMGetRaceHooks());
    // As the game context does: textures are read through it.
    NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
    renderer = MAVO_NEW restest::RendererDouble;
    savedRenderer = CMAVONDLInterface::Get()->renderer;
    CMAVONDLInterface::Get()->renderer = renderer;
    CMAVONDLInterface::Get()->frameStartTime = 0.0f;
    savedSteps = CMAVONDLInterface::Get()->scaledFrameSteps;
    container = CMAVOKelScript::Create(Root());
    zmtest::ReadScript("class CMAVOResourceManager{ }", Root());
    CMAVOCacheKelScriptCreator startUp(racefixture::kStartUpScript, container, CMAVOTokenCache::kSourceFile, 1000, 1);
  }
  void TearDown() override {
    OSSetRandomSource(nullptr);
    NiImageConverter::SetDefault(nullptr);
    delete CZMContextGame::Get();
    delete container;
    if (CMAVOKel* loading = Root()->FindByName(CMAVOString("Loading Context"))) delete loading;
    delete CMAVOResourceManager::Get();
    raceHooks.reset();
    CMAVONDLInterface::Get()->renderer = savedRenderer;
    CMAVONDLInterface::Get()->scaledFrameSteps = savedSteps;
  }

  // Writes the car script (data/cars/scripts/<name>.kec) and builds a race
  // of it with a human driver and, given, a second car; the world gets id
  // 1 (as the disc's rooms give it). The first car, or null.
  CZMCar* StartRace(const std::string& name, const std::string& script, const char* secondCar = nullptr) {
    WriteDiscText(disc.dir(), "data/cars/scripts/" + name + ".kec", script);
    const std::string path = "data\\cars\\scripts\\" + name + ".kec";
    std::vector<racefixture::FixtureEntry> entries = {{path.c_str(), racefixture::kHumanDriver1}};
    if (secondCar != nullptr) entries.push_back({secondCar, racefixture::kComputerDriver});
    zmtest::ReadScript(racefixture::RaceDefinitionText(entries, 0, 1), container);
    auto* definition = static_cast<CZMGameDef*>(container->Last());
    CZMContextGame::StartRace(definition, 0);
    delete definition;
    if (World() != nullptr) World()->id = 1;
    return static_cast<CZMCar*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMCar::ms_classId, 1));
  }
  // Writes the car script and the named human drivers (a name "" gives a
  // computer driver) and builds a race of one car of that script per
  // driver, in grid order; the world gets id 1. The cars by id (1 up).
  std::vector<CZMCar*> StartRaceOfDrivers(const std::string& name, const std::string& script,
                                          const std::vector<std::string>& driverNames) {
    WriteDiscText(disc.dir(), "data/cars/scripts/" + name + ".kec", script);
    const std::string path = "data\\cars\\scripts\\" + name + ".kec";
    std::vector<racefixture::FixtureEntry> entries;
    for (std::size_t i = 0; i < driverNames.size(); ++i) {
      const std::string driver = "data/drivers/named" + std::to_string(i + 1) + ".kec";
      if (!driverNames[i].empty()) WriteDiscText(disc.dir(), driver, NamedDriverScript(driverNames[i], int(i) + 1));
      entries.push_back({path, driverNames[i].empty() ? std::string(racefixture::kComputerDriver)
                                                      : "data\\drivers\\named" + std::to_string(i + 1) + ".kec"});
    }
    zmtest::ReadScript(racefixture::RaceDefinitionText(entries, 0, 1), container);
    auto* definition = static_cast<CZMGameDef*>(container->Last());
    CZMContextGame::StartRace(definition, 0);
    delete definition;
    if (World() != nullptr) World()->id = 1;
    std::vector<CZMCar*> cars(driverNames.size(), nullptr);
    CMAVOKelInstanceIterator all(CZMCar::ms_classId, 0);
    while (CMAVOKel* object = all.Next()) {
      const s32 id = object->GetId();
      if (id >= 1 && std::size_t(id) <= cars.size()) cars[std::size_t(id) - 1] = static_cast<CZMCar*>(object);
    }
    return cars;
  }
  static CZMWorld* World() {
    return static_cast<CZMWorld*>(CMAVOKelRegistrationManager::Get()->FindFirst(CZMWorld::ms_classId, 1));
  }
  static ZMEffectsUpdate* EffectsUpdate() {
    return static_cast<ZMEffectsUpdate*>(CMAVOKelRegistrationManager::Get()->FindFirst(ZMEffectsUpdate::ms_classId, 1));
  }
  // The car's first child of exactly the class.
  template <class T>
  static T* ExactChild(CMAVOKel* parent) {
    return static_cast<T*>(parent->FindChildByClassId(T::ms_classId));
  }
  // The car on the track at rest, on the slot, level.
  static void Settle(CZMCar* car) {
    car->carState = CZMCar::kStateOnSlot;
    car->heightAboveTrack = 0.0f;
    car->rollAngle = 0.0f;
    car->speed = 0.0f;
    car->throttle = 0.0f;
  }

  DiscRoot disc;
  std::optional<zmtest::HooksGuard<ZMRaceHooks>> raceHooks;
  NiRefPtr<NiRenderer> savedRenderer;
  restest::RendererDouble* renderer = nullptr;
  CMAVOKel* container = nullptr;
  f32 savedSteps = 0.0f;
};

// Races of cars carrying the signs, one per driver name ("" a computer
// driver), with the sign textures on the disc.
class SignsFixture : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    WriteSignTextures(disc.dir());
  }
  std::vector<CZMCar*> StartSignsRace(const std::vector<std::string>& drivers) {
    std::vector<CZMCar*> cars = StartRaceOfDrivers("signcar", CarScript(SignLines()), drivers);
    for (CZMCar* car : cars) {
      if (car != nullptr) Settle(car);
    }
    return cars;
  }
  // A signs race of the drivers into `cars`, and the plug-in T of the
  // first car: null unless every car is there and the first has one.
  template <class T>
  T* StartSignsRaceFor(const std::vector<std::string>& drivers) {
    cars = StartSignsRace(drivers);
    EXPECT_EQ(cars.size(), drivers.size());
    if (cars.size() != drivers.size()) return nullptr;
    for (CZMCar* car : cars) {
      if (car == nullptr) return nullptr;
    }
    return ExactChild<T>(cars[0]);
  }
  // The mask of the holder's cull plug-in (its first child); -1 without.
  static s64 CullMask(CMAVOKel* holder) {
    CMAVOKel* cull = holder != nullptr ? holder->First() : nullptr;
    if (cull == nullptr || cull->GetClassId() != CZMCull::ms_classId) return -1;
    return static_cast<CZMCull*>(cull)->passMask;
  }

  std::vector<CZMCar*> cars;
};

}  // namespace careffects
