// What the car effect tests share: races built from the race fixture data
// with a car script of the test's own (written on the fixture's disc with
// any further files: small test textures and models), the registration
// of everything a race with its effects needs, and a few finders.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "NiMain/NiCollisionRegistration.h"
#include "NiMain/NiDevImageConverter.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/ResManager/MAVOResourceManager.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/Race/ZMContextGame.h"
#include "game/Race/ZMGameDef.h"
#include "game/SceneEffects/ZMEffectsUpdate.h"
#include "game/cars/zmcar.h"
#include "game/core/ZMWorld.h"
#include "platform/os/OSRandom.h"
#include "tests/NiSystem/Console/DiscRoot.h"
#include "tests/engine/ResManager/res_test_support.h"
#include "tests/game/Race/race_fixture_data.h"
#include "tests/support/ScriptText.h"
#include "tests/support/TestSubsystems.h"

namespace careffects {

// The registrations a race with the car effects needs.
inline CMAVOKel* Root() {
  if (!zmtest::RegistryStarted()) NiRegisterCollisionClasses();
  return zmtest::StartUp<ZMSubsystem::Scripts, ZMSubsystem::Pads, ZMSubsystem::Objects, ZMSubsystem::Scene,
                         ZMSubsystem::Geometry, ZMSubsystem::Storage, ZMSubsystem::Resources, ZMSubsystem::Game,
                         ZMSubsystem::Racing, ZMSubsystem::RaceFlow, ZMSubsystem::Effects, ZMSubsystem::Cameras,
                         ZMSubsystem::Particles, ZMSubsystem::ParticleEffects, ZMSubsystem::SceneEffects,
                         ZMSubsystem::CarEffects>();
}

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

// The fixture: the race data on a disc folder, the resource manager and a
// renderer double, the start-up script read; races start from a car
// script of the test's own.
class Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Root();
    racefixture::WriteRaceFixtureData(disc.dir());
    savedRaceHooks = ZMGetRaceHooks();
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
    ZMGetRaceHooks() = savedRaceHooks;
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
  ZMRaceHooks savedRaceHooks;
  NiRefPtr<NiRenderer> savedRenderer;
  restest::RendererDouble* renderer = nullptr;
  CMAVOKel* container = nullptr;
  f32 savedSteps = 0.0f;
};

}  // namespace careffects
